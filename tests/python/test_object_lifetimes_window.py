"""Object lifetimes in the frame loop, under Xvfb, each in a child
interpreter: Ctrl-C stops CWorld.Run and raises KeyboardInterrupt after the
tear-down, whether it lands between passes or inside a Python hook; a hook's
error leaves Run with the hook's own traceback; objects the script dropped
stay registered, and the registry gives them back when the world goes."""

import pytest

from testkit import STOPPER_CHILD, needs_xvfb, run_in_xvfb

pytestmark = needs_xvfb

PRELUDE = STOPPER_CHILD + r'''
import faulthandler, gc, os, signal, subprocess, sys, traceback
import _quarvel as q
import quarvel
W = quarvel.CWorld

W.SetUsePhysics(False)
W.Init()

def registered():
    """Inactive objects register without a mesh; none is kept by the script."""
    ids = []
    for _ in range(3):
        a = quarvel.CAgent()
        a.SetActive(False)
        a.Init()
        ids.append(a.GetID())
    gc.collect()
    return ids

def finish(ids):
    # The loop tore the world down: the registry is empty, the objects gone.
    print("registered after:", [W.GetObject(i) is not None for i in ids])
'''


def test_ctrl_c_between_passes_stops_the_loop_and_raises_keyboard_interrupt():
    out = run_in_xvfb(PRELUDE + r'''
ids = registered()
pid = os.getpid()

class Arm(quarvel.QVSchedule):
    def Execute(self):
        # Ctrl-C arrives a little later, while the loop runs without Python.
        subprocess.Popen(["sh", "-c", "sleep 0.2; kill -INT %d" % pid])
        print("armed", flush=True)

W.GetQVWorld().AddSchedule(Arm(0.0))
try:
    W.Run()
    print("returned")
except KeyboardInterrupt as e:
    print("KeyboardInterrupt", repr(str(e)))
finish(ids)
''')
    assert out.splitlines()[-3:] == ["armed", "KeyboardInterrupt ''", "registered after: [False, False, False]"]


def test_ctrl_c_inside_a_hook_also_tears_down_and_raises_keyboard_interrupt():
    out = run_in_xvfb(PRELUDE + r'''
ids = registered()

class Hook(quarvel.CSimObject):
    def OnObjectUpdate(self):
        signal.raise_signal(signal.SIGINT)

h = Hook()
h.SetActive(False)
h.Init()
del h
try:
    W.Run()
    print("returned")
except KeyboardInterrupt as e:
    print("KeyboardInterrupt", repr(str(e)))
finish(ids)
''')
    # It passes as it was raised, without the bridge's text.
    assert out.splitlines()[-2:] == ["KeyboardInterrupt ''", "registered after: [False, False, False]"]


# A script's own signal handler runs at the start of a pass, outside any hook:
# (case, the handler's last line, what Run ends with)
SIGNAL_HANDLERS = [
    ("raises", "raise LookupError('no food', 7)", "LookupError ('no food', 7)"),
    ("stops", "W.Stop()", "returned"),
]


@pytest.mark.parametrize("body,ending", [h[1:] for h in SIGNAL_HANDLERS], ids=[h[0] for h in SIGNAL_HANDLERS])
def test_a_signal_handler_runs_between_passes_and_its_error_ends_run(body, ending):
    out = run_in_xvfb(PRELUDE + r'''
ids = registered()

def handler(signum, frame):
    print("handled in", frame.f_code.co_name)
    %s

signal.signal(signal.SIGALRM, handler)
signal.setitimer(signal.ITIMER_REAL, 0.2)  # arrives while the loop runs without Python
faulthandler.dump_traceback_later(30, exit=True)  # the child ends should the handler never run
try:
    W.Run()
    print("returned")
except LookupError as e:
    print("LookupError", e.args)
faulthandler.cancel_dump_traceback_later()
finish(ids)
''' % body)
    assert out.splitlines()[-3:] == ["handled in <module>", ending, "registered after: [False, False, False]"]


def test_a_hook_error_leaves_run_with_the_hook_s_traceback():
    out = run_in_xvfb(PRELUDE + r'''
class Hook(quarvel.CSimObject):
    def OnObjectUpdate(self):
        raise LookupError("no food")

h = Hook()
h.SetActive(False)
h.Init()
try:
    W.Run()
except LookupError as e:
    print(str(e))
    frame, line = list(traceback.walk_tb(e.__traceback__))[-1]
    print(frame.f_code.co_name, line == Hook.OnObjectUpdate.__code__.co_firstlineno + 1)
''')
    assert out.splitlines()[-2:] == ["no food PyDirector method error Error detected when calling "
                                     "'CSimObject.OnObjectUpdate'", "OnObjectUpdate True"]


def test_a_dropped_stopper_still_stops_the_loop():
    out = run_in_xvfb(PRELUDE + r'''
class Loud(Stopper):
    def OnObjectUpdate(self):
        Stopper.OnObjectUpdate(self)
        if self.frames == self.last:
            print("stopping after", self.frames, "passes")

s = Loud(3)
s.Init()
del s  # the registry keeps it
gc.collect()
W.Run()
print("returned")
''')
    assert out.splitlines()[-2:] == ["stopping after 3 passes", "returned"]


def test_the_engine_agent_of_an_agent_swept_by_the_frame_loop_is_refused_afterwards():
    out = run_in_xvfb(PRELUDE + r'''
a = quarvel.CAgent()
a.SetActive(False)
a.Init()
engine, point = a.GetQVAgent(), a.GetQVAgent().GetPosition()

class Sweeper(Stopper):
    def OnObjectUpdate(self):
        Stopper.OnObjectUpdate(self)
        if self.frames == 1:
            a.Die()  # swept at the end of this pass

s = Sweeper(3)
s.Init()
W.Run()
for use in (engine.GetX, point.GetX, a.GetID):
    try:
        use()
        print("reached")
    except RuntimeError as e:
        print("refused", str(e).endswith("(its native object was destroyed)"))
''')
    assert out.splitlines()[-3:] == ["refused True"] * 3
