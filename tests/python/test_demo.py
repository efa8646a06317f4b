"""The demo experiment as a user runs it: a run replayed from the seed it
printed prints the same lines, whatever the pace; Escape and Q end it early;
both demos take their options as their help says; its window shows the
floor, the agents and the information panel with the demo's own figures.
The world runs once per process, so every run is a child interpreter under
Xvfb."""

import json
import os
import re
import subprocess
import sys

import pytest

import _quarvel
from testkit import X11_CHILD, needs_xvfb, run_in_xvfb

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.abspath(os.path.join(HERE, "..", "..", "examples"))
DEMO = os.path.join(EXAMPLES, "demo.py")

pytestmark = needs_xvfb


def run_demo(*args, seed=None):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    env.pop("QUARVEL_SEED", None)
    if seed is not None:
        env["QUARVEL_SEED"] = str(seed)
    proc = subprocess.run(["xvfb-run", "-a", sys.executable, DEMO] + list(args), capture_output=True,
                          text=True, timeout=120, env=env)
    assert proc.returncode == 0, proc.stderr
    assert proc.stderr == ""
    return proc.stdout


SUMMARY = [r"ran (\d+) frames; engine time (\d+\.\d\d)",
           r"agents: 6 at the start, (\d+) born, (\d+) starved, (\d+) alive at the end",
           r"food: (\d+) bites eaten; per agent (\d+\.\d{4}) energy collected and (\d+\.\d{4}) reproductions",
           r"ball: bounced (\d+) times? off the floor"]


def summary(lines):
    """The four summary lines' numbers."""
    assert len(lines) == 4, lines
    found = []
    for pattern, line in zip(SUMMARY, lines):
        m = re.fullmatch(pattern, line)
        assert m, (pattern, line)
        found.append([float(g) if "." in g else int(g) for g in m.groups()])
    return found


def test_a_run_replayed_from_its_printed_seed_prints_the_same_lines():
    first = run_demo("--frames", "400", "--fps", "0")
    seed = re.match(r"seed: (\d+)\n", first)
    assert seed, first
    # Paced this time: only frames count, not the wall clock.
    again = run_demo("--frames", "400", "--fps", "400", seed=seed.group(1))
    assert again == first

    lines = first.splitlines()
    for n, line in zip((100, 200, 300, 400), lines[1:5]):
        assert re.fullmatch(r"frame %d: \d+ agents, \d+ bites eaten" % n, line), line
    (frames, time), (born, starved, alive), (bites, energy, reproductions), (bounces,) = summary(lines[5:])
    assert (frames, time) == (400, 8.0)
    assert alive == 6 + born - starved and alive == int(lines[4].split()[2])
    assert bites == int(lines[4].split()[4])
    # The foragers really eat and reproduce, and the figures say so.
    assert bites > 0 and born > 0
    lived = 6 + born
    assert energy == round(2.0 * bites / lived, 4) and reproductions == round(born / lived, 4)
    assert bounces > 0


def test_the_same_seed_given_twice_replays():
    assert run_demo("--frames", "150", "--fps", "0", seed=31337) == \
        run_demo("--frames", "150", "--fps", "0", seed=31337)


# The module is built into <build>/python, the C++ demo into <build>/examples.
BUILD = os.path.dirname(os.path.dirname(os.path.abspath(_quarvel.__file__)))
VIVARION_DEMO = os.path.join(BUILD, "examples", "vivarion_demo")


def run_options(demo, args, display=False):
    if demo != "demo.py" and not os.path.exists(VIVARION_DEMO):
        pytest.skip("the C++ examples are not built")
    command = ([sys.executable, DEMO] if demo == "demo.py" else [VIVARION_DEMO]) + list(args)
    if display:
        command = ["xvfb-run", "-a"] + command
    return subprocess.run(command, capture_output=True, text=True, timeout=60,
                          env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))


PY, CPP = "demo.py", "vivarion_demo"


@pytest.mark.parametrize("demo, args, message", [
    (PY, ["--frames", "0"], "needs at least 1 frame"),
    (PY, ["--fps", "-1"], "needs at least 1 frame"),
    (PY, ["--frames", "many"], "invalid int value"),
    (PY, ["--speed", "2"], "unrecognized arguments"),
    (CPP, ["--frames"], ""),
    (CPP, ["--frames", "ten"], ""),
    (CPP, ["--frames", "5x"], ""),
    (CPP, ["--fps", "-1"], ""),
    (CPP, ["--fps", "nan"], ""),
    (CPP, ["--frames", "5", "--speed", "2"], ""),
])
def test_bad_options_are_refused_before_any_window(demo, args, message):
    proc = run_options(demo, args)
    assert proc.returncode == 2 and proc.stdout == "", proc
    usage = re.match(r"usage: (\S+) \[", proc.stderr)
    assert usage and os.path.basename(usage.group(1)) == demo, proc.stderr
    assert message in proc.stderr and proc.stderr.endswith("\n"), proc.stderr


def words(text):
    return " ".join(text.split())


@pytest.mark.parametrize("demo", [PY, CPP])
def test_help_names_both_options_and_says_what_the_demo_is(demo):
    proc = run_options(demo, ["--help"])
    assert proc.returncode == 0 and proc.stderr == "", proc
    assert proc.stdout.endswith("\n") and "--frames" in proc.stdout and "--fps" in proc.stdout
    if demo == PY:
        with open(DEMO) as f:
            first_paragraph = f.read().split('"""')[1].split("\n\n")[0]
        assert words(first_paragraph) in words(proc.stdout)  # not cut off mid-sentence


@pytest.mark.parametrize("demo", [PY, CPP])
def test_the_frame_count_and_the_pace_are_taken(demo):
    proc = run_options(demo, ["--fps", "2000", "--frames", "30"], display=True)
    assert proc.returncode == 0, proc.stderr
    assert re.search(r"^ran 30 frames; engine time 0\.60$", proc.stdout, re.M), proc.stdout


DEMO_CHILD = X11_CHILD + r'''
import json, sys
sys.path.insert(0, %r)
import demo
''' % EXAMPLES


@pytest.mark.parametrize("keysym", [0xff1b, 0x71], ids=["Escape", "q"])
def test_escape_and_q_end_the_run_early(keysym):
    out = run_in_xvfb(DEMO_CHILD + r'''
keysym = int(sys.argv[1])

def on_frame(n, census):
    global dpy
    if n == 1:
        dpy = focus_newest_window()  # keys go where the focus is
    if n == 3:
        press_key(dpy, keysym, True)
        press_key(dpy, keysym, False)
        x11.XSync(dpy, 0)

demo.main(["--frames", "3000", "--fps", "0"], on_frame)
''', str(keysym))
    ran = re.search(r"^ran (\d+) frames", out, re.M)
    assert ran, out
    assert 3 <= int(ran.group(1)) < 3000


def test_l_hides_the_signs_with_their_labels_and_shows_them_again():
    out = run_in_xvfb(DEMO_CHILD + r'''
seen = []

def on_frame(n, census):
    global dpy
    if n == 1:
        dpy = focus_newest_window()
    if n in (3, 33):
        press_key(dpy, 0x6c, True)  # l
        press_key(dpy, 0x6c, False)
        x11.XSync(dpy, 0)
    if n in (2, 30, 60):  # the key reaches the window within a few frames
        signs = [f.sign for f in census.food.values()]
        seen.append((demo.W.GetDrawFeatureLabels(), all(s.GetY() > demo.FLOOR_TOP for s in signs),
                     any(s.GetY() > demo.FLOOR_TOP for s in signs)))

demo.main(["--frames", "60", "--fps", "0"], on_frame)
print(seen)
''')
    assert eval(out.splitlines()[-1]) == [(True, True, True), (False, False, False), (True, True, True)]


SCREEN_CHILD = DEMO_CHILD + r'''
import os, struct, zlib
from testkit import project

class XImage(ctypes.Structure):
    _fields_ = [(n, ctypes.c_int) for n in ("width", "height", "xoffset", "format")] + [
        ("data", ctypes.c_void_p)] + [(n, ctypes.c_int) for n in (
        "byte_order", "bitmap_unit", "bitmap_bit_order", "bitmap_pad", "depth", "bytes_per_line",
        "bits_per_pixel")]

x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
WIDTH, HEIGHT = 800, 600

def grab(dpy):
    """The window's pixels as rows of (r, g, b); read after the frame's endScene."""
    image = x11.XGetImage(dpy, newest_window(dpy), 0, 0, WIDTH, HEIGHT, 0xFFFFFFFF, 2).contents
    assert image.bits_per_pixel == 32, image.bits_per_pixel
    raw, stride = ctypes.string_at(image.data, image.bytes_per_line * HEIGHT), image.bytes_per_line
    return [[(raw[y * stride + 4 * x + 2], raw[y * stride + 4 * x + 1], raw[y * stride + 4 * x])
             for x in range(WIDTH)] for y in range(HEIGHT)]

def save_png(path, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

shots, out_dir = {}, sys.argv[1]
world = {}

def on_frame(n, census):
    global dpy
    if n == 1:
        dpy = focus_newest_window()  # drawn only while it has the focus
    if n in (10, 300):
        rows = grab(dpy)
        save_png(os.path.join(out_dir, "demo_%d.png" % n), rows)
        shots[n] = rows
    if n == 10:
        world["agents"] = [(a.GetX(), a.GetY(), a.GetZ()) for a in census.alive.values()]
        # The bottom bite of each stack, eaten last.
        world["food"] = [(f.stack[0].GetX(), f.stack[0].GetY(), f.stack[0].GetZ())
                         for f in census.food.values()]

demo.main(["--frames", "300", "--fps", "0"], on_frame)
early, late = shots[10], shots[300]

def pixel(rows, at):
    return rows[at[1]][at[0]]

report = {
    "agents": [pixel(early, project(*p)) for p in world["agents"]],
    "food": [pixel(early, project(*p)) for p in world["food"]],
    # The floor in front of the field, where no object goes; the sky above it.
    "floor": pixel(early, (10, 595)),
    "sky": pixel(early, (10, 200)),
    "clear": [0x64, 0x65, 0x65],
    "patches": len(demo.FOOD_SPOTS),
}
for name, top in [("title", 10), ("energy", 70), ("reproductions", 90)]:
    band = range(top, top + 20)
    # The panel's own pixels: those that differ from the sky at the same height.
    report[name] = [sum(1 for y in band for x in range(10, 300)
                        if max(abs(a - b) for a, b in zip(rows[y][x], rows[y][600])) > 60)
                    for rows in (early, late)]
    report[name + "_changed"] = any(early[y][x] != late[y][x] for y in band for x in range(10, 300))
print(json.dumps(report))
'''


def far(a, b, margin=60):
    """Colours apart by more than the margin, summed over the channels."""
    return sum(abs(x - y) for x, y in zip(a, b)) > margin


def test_the_window_shows_floor_agents_food_and_the_panels_live_figures(tmp_path):
    out = run_in_xvfb(SCREEN_CHILD, str(tmp_path))
    report = json.loads(out.splitlines()[-1])
    floor, sky, clear = report["floor"], report["sky"], report["clear"]
    assert far(floor, sky) and far(floor, clear), (floor, sky)
    assert len(report["agents"]) == 6 and len(report["food"]) == report["patches"]
    for seen in report["agents"] + report["food"]:
        assert far(seen, floor) and far(seen, sky), (seen, floor, sky)
    # Blue agents; food is yellow where no agent in front hides it.
    assert all(b > r + 60 for r, g, b in report["agents"]), report["agents"]
    assert any(r > b + 60 for r, g, b in report["food"]), report["food"]
    for line in ("title", "energy", "reproductions"):
        assert min(report[line]) > 40, (line, report[line])
    assert not report["title_changed"], "the heading stays as it is"
    # Both averages start at 0 and have grown by frame 300: the demo sets them.
    assert report["energy_changed"] and report["reproductions_changed"]
