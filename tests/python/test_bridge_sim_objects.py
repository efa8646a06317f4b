"""Script subclasses of the six simulated-object kinds: unmarked hooks reach
Python with their texts and conversions, base calls run the kind's own
initialisation and teardown (calling the script's hooks from inside), and
(under Xvfb) the frame loop calls the hooks in its order."""

import gc
import sys

import pytest

import quarvel
import _quarvel as q
from testkit import CUBE_CHILD, X11_CHILD, hand_over, logging_method, needs_xvfb, printed_tuples, run_in_xvfb

MISMATCH = "PyDirector type mismatch"
METHOD = "PyDirector method error"

KINDS = ["CSimObject", "CPhysicsObject", "CAgent", "CThing", "CPhysicsAgent", "CPhysicsThing"]
COMMON = ["Destroy", "OnDelete", "Init", "CreateGraphics", "RemoveGraphics", "SetPos", "SetRotation",
          "OnBeforeRender", "OnObjectUpdate"]
ARGS = {"SetPos": (1, 2, 3), "SetRotation": (10, 20, 30)}
W = quarvel.CWorld


def ops(kind):
    return COMMON + (["Reproduce"] if kind in ("CAgent", "CPhysicsAgent") else [])


def script(kind, log, **answers):
    """An object of a subclass of the kind whose hooks log and answer what is given."""
    return type("Script" + kind, (getattr(quarvel, kind),),
                {op: logging_method(op, log, answers) for op in ops(kind)})()


def base(kind, op):
    """The base call of a hook: the kind's own module function, marked."""
    fn = getattr(q, "%s_%s" % (kind, op), None) or getattr(q, "CSimObject_" + op)
    return lambda self, *a: fn(self, *a)


CASES = [(kind, op) for kind in KINDS for op in ops(kind)]


@pytest.mark.parametrize("kind,op", CASES, ids=["%s.%s" % c for c in CASES])
def test_method_error_names_the_kind(kind, op):
    o = script(kind, [], **{op: ValueError("hook")})
    with pytest.raises(ValueError) as e:
        getattr(q, "CSimObject_" + op if op != "Reproduce" else kind + "_Reproduce")(o.this, *ARGS.get(op, ()))
    assert str(e.value) == "hook %s Error detected when calling '%s.%s'" % (METHOD, kind, op)


@pytest.mark.parametrize("kind", KINDS)
def test_collected_script_object_is_an_uninitialised_self(kind):
    o = script(kind, [])
    view = o.this
    view.disown()
    del o
    gc.collect()
    with pytest.raises(RuntimeError) as e:
        q.CSimObject_OnObjectUpdate(view)
    assert str(e.value) == "'self' unitialized, maybe you forgot to call %s.__init__." % kind
    getattr(q, "delete_" + kind)(view)


@pytest.mark.parametrize("kind", KINDS)
def test_unmarked_hooks_get_three_floats_and_drop_their_answers(kind):
    log = []
    o = script(kind, log, SetPos="dropped", SetRotation=7, OnObjectUpdate=[1])
    assert q.CSimObject_SetPos(o.this, 1, 2, 3) is None
    assert q.CSimObject_SetRotation(o.this, 10, 20.5, -30) is None
    assert q.CSimObject_OnObjectUpdate(o.this) is None
    assert log == [("SetPos", 1.0, 2.0, 3.0), ("SetRotation", 10.0, 20.5, -30.0), ("OnObjectUpdate",)]
    assert all(type(v) is float for entry in log[:2] for v in entry[1:])
    assert (o.GetX(), o.GetRotationY()) == (0.0, 0.0)  # the script made no base call


@pytest.mark.parametrize("op", ["Init", "CreateGraphics"])
@pytest.mark.parametrize("answer,expected", [(1, True), (0, False), (True, True), (None, TypeError),
                                             ("yes", TypeError)])
def test_bool_hooks_answer_conversion(op, answer, expected):
    o = script("CThing", [], **{op: answer})
    fn = getattr(q, "CSimObject_" + op)
    if expected is TypeError:
        with pytest.raises(TypeError) as e:
            fn(o.this)
        assert str(e.value) == "%s in output value of type 'bool'" % MISMATCH
    else:
        assert fn(o.this) is expected


def engine_object(o):
    return quarvel.QVWorld.GetInstance().GetObject(o.GetID())


@pytest.mark.parametrize("kind", ["CSimObject", "CAgent", "CThing"])
@pytest.mark.parametrize("graphics", [True, False])
def test_base_init_calls_the_scripts_create_graphics_and_registers_on_true(kind, graphics):
    log = []
    o = hand_over(script(kind, log, Init=base(kind, "Init"), CreateGraphics=graphics), kind)
    assert q.CSimObject_Init(o.this) is graphics  # unmarked: Python Init, which calls its base
    assert log == [("Init",), ("CreateGraphics",)]
    assert (W.GetObject(o.GetID()) is o) is graphics and o.IsInitialized() is graphics
    if kind != "CSimObject":
        assert (engine_object(o) is not None) is graphics  # the kind's own Init: the engine object too
    if graphics:
        W.RemoveObject(o.GetID())


@pytest.mark.parametrize("kind", KINDS)
def test_inactive_object_initialises_without_create_graphics(kind):
    log = []
    o = hand_over(script(kind, log), kind)
    o.SetActive(False)
    assert getattr(q, kind + "_Init", q.CSimObject_Init)(o) is True  # marked: the kind's own Init
    assert log == [] and W.GetObject(o.GetID()) is o
    W.RemoveObject(o.GetID())
    assert log == [("Destroy",)]  # the world runner asks the script to tear itself down


def test_create_graphics_that_answers_none_fails_the_base_init():
    o = script("CAgent", [], CreateGraphics=None)
    with pytest.raises(TypeError) as e:
        q.CAgent_Init(o)
    assert str(e.value) == "%s in output value of type 'bool'" % MISMATCH
    assert W.GetObject(o.GetID()) is None and engine_object(o) is None


@pytest.mark.parametrize("kind", KINDS)
def test_base_destroy_calls_on_delete_then_remove_graphics(kind):
    log = []
    o = script(kind, log, Destroy=base(kind, "Destroy"))
    q.CSimObject_Destroy(o.this)
    assert log == [("Destroy",), ("OnDelete",), ("RemoveGraphics",)]


def test_failing_on_delete_stops_the_base_destroy():
    log = []
    o = script("CPhysicsThing", log, Destroy=base("CPhysicsThing", "Destroy"), OnDelete=KeyError("gone"))
    with pytest.raises(KeyError):
        q.CSimObject_Destroy(o.this)
    assert log == [("Destroy",), ("OnDelete",)]  # the graphics are left


@pytest.mark.parametrize("kind", ["CAgent", "CThing", "CPhysicsAgent", "CPhysicsThing"])
def test_removal_destroys_a_script_object_without_its_base_destroy(kind):
    log = []
    o = hand_over(script(kind, log), kind)
    o.SetActive(False)
    assert getattr(q, kind + "_Init")(o)
    engine_id = o.GetID()
    before = sys.getrefcount(o)
    W.RemoveObject(o)
    assert log == [("Destroy",)]  # no OnDelete nor RemoveGraphics: the script did not call its base
    assert sys.getrefcount(o) == before - 1  # the bridge released its Python object
    assert quarvel.QVWorld.GetInstance().GetObject(engine_id) is None


@pytest.mark.parametrize("kind", ["CAgent", "CPhysicsAgent"])
def test_reproduce_is_a_hook_only_scripts_call(kind):
    log = []
    o = script(kind, log)
    assert getattr(q, kind + "_Reproduce")(o.this) is None
    assert getattr(q, kind + "_Reproduce")(o) is None  # marked: nothing
    assert log == [("Reproduce",)]


def test_base_set_pos_of_an_agent_moves_its_engine_agent():
    log = []
    o = script("CAgent", log, SetPos=base("CAgent", "SetPos"), SetRotation=base("CAgent", "SetRotation"))
    q.CSimObject_SetPos(o.this, 1, 2, 3)
    q.CSimObject_SetRotation(o.this, 0, 90, 0)
    assert (o.GetX(), o.GetZ(), o.GetRotationY()) == (1.0, 3.0, 90.0)
    agent = o.GetQVAgent()
    assert (agent.GetX(), agent.GetY(), agent.GetZ(), agent.GetYrot()) == (1.0, 2.0, 3.0, 90.0)


# ---- the frame loop under Xvfb ------------------------------------------------------------

FRAME_CHILD = CUBE_CHILD + X11_CHILD + r'''
import _quarvel as q
import quarvel
W = quarvel.CWorld

W.SetGravity(-10)
W.SetTimeStep(0.01)
W.Init()
mesh = W.AddMesh(cube_path)
focus_newest_window()  # an active window draws, and calls OnBeforeRender

log = []

def hooks(tag, base_kind, calls_base):
    def make(op):
        def method(self, *args):
            log.append((tag, op) + args)
            if op in calls_base:
                fn = getattr(q, "%s_%s" % (base_kind, op), None) or getattr(q, "CSimObject_" + op)
                return fn(self, *args)
        return method
    return {op: make(op) for op in ("Destroy", "OnDelete", "Init", "CreateGraphics", "RemoveGraphics",
                                    "SetPos", "SetRotation", "OnBeforeRender", "OnObjectUpdate",
                                    "Reproduce")}

Kept = type("Kept", (quarvel.CPhysicsThing,), hooks("kept", "CSimObject", ("CreateGraphics",)))
Moved = type("Moved", (quarvel.CPhysicsThing,),
             hooks("moved", "CPhysicsThing", ("CreateGraphics", "SetPos", "SetRotation")))
Mortal = type("Mortal", (quarvel.CAgent,), hooks("mortal", "CSimObject", ("CreateGraphics",)))
Mortal.Destroy = lambda self: (log.append(("mortal", "Destroy")), q.CSimObject_Destroy(self))

class Stopper(quarvel.CSimObject):
    def __init__(self):
        quarvel.CSimObject.__init__(self)
        self.SetActive(False)
        self.frames = 0
    def OnObjectUpdate(self):
        self.frames += 1
        log.append(("frame", self.frames))
        if self.frames == 2:
            mortal.Die()
        if self.frames == 4:
            W.Stop()

bodies = []
for cls in (Kept, Moved):
    b = cls()
    b.SetMesh(mesh)
    b.SetGeometry(0)
    b.SetSize(1, 1, 1)
    b.SetDensity(1)
    q.CPhysicsThing_SetPos(b, 0, 10, 0)  # marked: the native position, whatever the script's SetPos does
    assert q.CPhysicsThing_Init(b)
    bodies.append(b)
mortal = Mortal()
mortal.SetMesh(mesh)
assert q.CAgent_Init(mortal)
mortal_id = mortal.GetID()
mortal.this.disown()
q.disown_CAgent(mortal)
stopper = Stopper()
assert stopper.Init()
del log[:]
W.Run()
for entry in log:
    print(repr(entry))
print(repr(("kept at", bodies[0].GetY(), bodies[0].GetQVThing().GetY())))
print(repr(("moved at", bodies[1].GetY(), bodies[1].GetQVThing().GetY())))
print(repr(("mortal", W.GetObject(mortal_id) is None, quarvel.QVWorld.GetInstance().GetObject(mortal_id) is None)))
'''


@needs_xvfb
def test_frame_loop_calls_the_hooks_in_its_order():
    out = run_in_xvfb(FRAME_CHILD)
    got = printed_tuples(out)
    info = {e[0]: e[1:] for e in got if e[0] in ("kept at", "moved at", "mortal")}
    frames = []
    for entry in got[:-3]:
        if entry == ("kept", "OnBeforeRender"):
            frames.append([])
        frames[-1].append(entry[:2])
    # A frame: every object's OnBeforeRender (the window is active), then the
    # physical objects' SetPos and SetRotation after the physics step, then
    # every OnObjectUpdate, then the removal of the agent that died in it.
    walk = lambda names, op: [(n, op) for n in names]
    frame = lambda n, alive: (walk(alive, "OnBeforeRender")
                              + [("kept", "SetPos"), ("kept", "SetRotation"), ("moved", "SetPos"), ("moved", "SetRotation")]
                              + walk(alive, "OnObjectUpdate") + [("frame", n)])
    everyone, survivors = ["kept", "moved", "mortal"], ["kept", "moved"]
    assert frames == [frame(1, everyone),
                      frame(2, everyone) + [("mortal", "Destroy"), ("mortal", "OnDelete"), ("mortal", "RemoveGraphics")],
                      frame(3, survivors), frame(4, survivors)]
    moves = [e for e in got if e[:2] in (("kept", "SetPos"), ("kept", "SetRotation"))]
    assert all(len(e) == 5 and all(type(v) is float for v in e[2:]) for e in moves)
    assert all(e[2:] == (0.0, 0.0, 0.0) for e in moves if e[1] == "SetRotation")  # degrees of an unturned body
    # The physics step hands each body its falling position; only the base
    # call passes it on to the scene and the engine object.
    falls = [e[3] for e in got if e[:2] == ("kept", "SetPos")]
    assert falls == sorted(falls, reverse=True) and falls[-1] < 10.0
    assert info["kept at"] == (10.0, 10.0)
    moved = [e[3] for e in got if e[:2] == ("moved", "SetPos")]
    assert info["moved at"] == (moved[-1], pytest.approx(moved[-1], rel=1e-6))
    assert info["mortal"] == (True, True)
