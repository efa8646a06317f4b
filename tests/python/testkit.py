"""Helpers the Python tests share: single-precision values, handing script
objects over to native code, script methods that log and answer, and child
interpreters under Xvfb with the pieces of code they start from."""

import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import textwrap

import pytest

import _quarvel as q


def f32(x):
    """x as the engine keeps it, in single precision."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def hand_over(obj, kind):
    """Native code will destroy it: Python gives it up."""
    obj.this.disown()
    getattr(q, "disown_" + kind)(obj)
    return obj


def never(name):
    """A method that must not be reached."""

    def method(self, *args):
        raise AssertionError("Python reached for %s%r" % (name, args))
    return method


def logging_method(op, log, answers):
    """A method that logs (op, *args) and answers answers[op]: raised if an
    exception, called with self and the arguments if callable, else as is."""

    def method(self, *args):
        log.append((op,) + args)
        value = answers.get(op)
        if isinstance(value, BaseException):
            raise value
        return value(self, *args) if callable(value) else value
    return method


# ---- child interpreters under Xvfb ---------------------------------------------------
# The world runs once per process, so checks with a window run in a child.

needs_xvfb = pytest.mark.skipif(shutil.which("xvfb-run") is None, reason="needs xvfb-run")


def run_child(code, *args, display=False, env=None):
    """Runs the code in a fresh interpreter that imports the module under test
    (on a virtual display when asked), with the given command-line arguments
    and environment variables; answers the finished process."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), **(env or {}))
    command = [sys.executable, "-c", textwrap.dedent(code)] + list(args)
    if display:
        command = ["xvfb-run", "-a"] + command
    # A session of its own, so a timeout ends the interpreter under xvfb-run too.
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          env=env, start_new_session=True) as child:
        try:
            out, err = child.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            child.communicate()
            raise
    return subprocess.CompletedProcess(command, child.returncode, out, err)


def run_ok(code, *args, display=False, env=None):
    """run_child that must succeed; answers what the child printed."""
    proc = run_child(code, *args, display=display, env=env)
    assert proc.returncode == 0, "child failed (%d):\n%s\n%s" % (proc.returncode, proc.stdout, proc.stderr)
    return proc.stdout


def run_in_xvfb(code, *args):
    """Runs the code in a child interpreter on a virtual display, with the given
    command-line arguments, and answers what it printed; it must succeed."""
    return run_ok(code, *args, display=True)


def printed_tuples(out):
    """The tuples a child printed, one a line, read back."""
    return [eval(line) for line in out.splitlines() if line.startswith("(")]


# Child code: the engine world `w` in fixed steps of 1, every agent thinking
# at every step, and an empty `log`.
ENGINE_CHILD = r'''
import gc
import weakref
import quarvel
import _quarvel as q
w = quarvel.QVWorld.GetInstance()
w.SetRealTime(False)
w.SetComputacionalTimeDelta(1.0)
w.SetThinkProbability(100)
log = []
'''


# Child code: a stopper that ends the frame loop after pass `frames`; inactive,
# so it needs no mesh.
STOPPER_CHILD = r'''
import quarvel

class Stopper(quarvel.CSimObject):
    def __init__(self, frames):
        quarvel.CSimObject.__init__(self)
        self.SetActive(False)
        self.frames, self.last = 0, frames

    def OnObjectUpdate(self):
        self.frames += 1
        if self.frames == self.last:
            quarvel.CWorld.Stop()
'''


# Child code: a cube mesh at cube_path, in a fresh folder media.
CUBE_CHILD = r'''
import os, tempfile
media = tempfile.mkdtemp()
cube_path = os.path.join(media, "cube.obj")
with open(cube_path, "w") as f:
    f.write("v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n")
    f.write("f 1 2 3 4\nf 5 8 7 6\nf 1 5 6 2\nf 4 3 7 8\nf 1 4 8 5\nf 2 6 7 3\n")
'''

# Child code: the display's library x11; newest_window(dpy), the newest
# top-level window (the world's, once it is open); focus_newest_window(),
# which opens the display, gives that window the focus and answers the display; and press_key(dpy, keysym, down),
# which presses or releases a key there as if typed.
X11_CHILD = r'''
import ctypes
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

def newest_window(dpy):
    r, p, ch, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    x11.XQueryTree(dpy, x11.XDefaultRootWindow(dpy), ctypes.byref(r), ctypes.byref(p), ctypes.byref(ch),
                   ctypes.byref(n))
    return ch[n.value - 1]

def focus_newest_window():
    dpy = x11.XOpenDisplay(None)
    x11.XSetInputFocus(dpy, newest_window(dpy), 2, 0)
    x11.XSync(dpy, 0)
    return dpy

xt = ctypes.CDLL("libXtst.so.6")
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
xt.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

def press_key(dpy, keysym, down):
    xt.XTestFakeKeyEvent(dpy, x11.XKeysymToKeycode(dpy, keysym), down, 0)
'''


def project(x, y, z, width=800, height=600):
    """Window pixel of a world point: the start camera sits at the origin and
    looks along +Z, with the 3D engine's default field of view."""
    y_scale = 1 / math.tan(math.pi / 2.5 / 2)
    x_scale = y_scale / (width / height)
    return (int(round((1 + x * x_scale / z) * width / 2)), int(round((1 - y * y_scale / z) * height / 2)))


# ---- the README ---------------------------------------------------------------------

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


def readme_block(containing):
    """The README's one code block that holds the text."""
    with open(README) as f:
        blocks = re.findall(r"^```[a-z]*\n(.*?)^```$", f.read(), re.S | re.M)
    found = [b for b in blocks if containing in b]
    assert len(found) == 1, (containing, found)
    return found[0]


# ---- the generators ----------------------------------------------------------------

WRAPPERS_DIR = os.environ.get(
    "QUARVEL_WRAPPERS_DIR",
    os.path.join(os.path.dirname(__file__), "..", "..", "vivarion", "wrappers"))


def generator(name):
    """The generator module `name` (generate, table_reader, generate_bridges, ...) of the source tree."""
    sys.path.insert(0, WRAPPERS_DIR)
    try:
        return __import__(name)
    finally:
        sys.path.pop(0)


def bridge_max_args():
    """The most arguments a redirected operation passes, as the generator reads it."""
    return generator("generate_bridges").MAX_ARGS
