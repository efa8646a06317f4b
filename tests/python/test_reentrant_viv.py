"""World-runner objects removed from inside the hooks that the frame loop and
the physics copy-back call: each case runs the world in a child interpreter,
where a crash would otherwise take the test runner down."""

import pytest

from testkit import CUBE_CHILD, STOPPER_CHILD, X11_CHILD, needs_xvfb, printed_tuples, run_in_xvfb

pytestmark = needs_xvfb

PRELUDE = CUBE_CHILD + STOPPER_CHILD + r'''
import gc
import _quarvel as q
import quarvel
from testkit import hand_over
W = quarvel.CWorld
W.SetGravity(-9.81)
W.SetTimeStep(0.01)
W.Init()
mesh = W.AddMesh(cube_path)
log = []


def falling(cls, x=0.0):
    """A sphere of the class with a body, entered into the world."""
    b = cls()
    b.SetMesh(mesh)
    b.SetGeometry(0)
    b.SetSize(1, 1, 1)
    b.SetDensity(1)
    q.CSimObject_SetPos(b, x, 10, 0)  # marked: the native SetPos, not the script's
    assert b.Init()
    return b

def remove(obj, how):
    W.RemoveObject(obj.GetID() if how == "id" else obj)

stopper = Stopper(3)
assert stopper.Init()
'''


def child_lines(code):
    return printed_tuples(run_in_xvfb(PRELUDE + code))


COPY_BACK = [("CPhysicsObject", "SetPos", "id"), ("CPhysicsObject", "SetRotation", "object"),
             ("CPhysicsAgent", "SetPos", "object"), ("CPhysicsThing", "SetRotation", "id")]


# Before, the copy-back went on to read the destroyed shape: "ODE INTERNAL
# ERROR 2: geom must be placeable", then an abort.
@pytest.mark.parametrize("kind,hook,how", COPY_BACK, ids=["-".join(c) for c in COPY_BACK])
def test_a_copy_back_hook_removing_its_own_object(kind, hook, how):
    got = child_lines(r'''
kind, hook, how = %r, %r, %r
def moved(self, *args):
    log.append((hook, self.GetID()))
    if not self.removed:
        self.removed = True
        remove(self, how)
        log.append(("still here", self.GetID(), W.GetObject(self.GetID()) is None))
Body = type("Body", (getattr(quarvel, kind),), {
    hook: moved,
    "OnDelete": lambda self: log.append(("OnDelete", self.GetID())),
})
b = falling(Body)
b.removed = False
hand_over(b, kind)
bid = b.GetID()
W.Run()
for entry in log:
    print(repr(entry))
print(repr(("after", W.GetObject(bid) is None, quarvel.QVWorld.GetInstance().GetObject(bid) is None)))
''' % (kind, hook, how))
    bid = got[0][1]
    # Called once by the first copy-back, destroyed when it returns, and
    # never reached again; gone from both worlds.
    assert got == [(hook, bid), ("still here", bid, True), ("OnDelete", bid), ("after", True, True)]


def test_a_copy_back_hook_removing_a_later_object_destroys_it_at_once():
    got = child_lines(r'''
def logged(tag):
    def method(self, *args):
        log.append((tag, "SetPos"))
        if tag == "first" and W.GetObject(second_id) is not None:
            remove(second, "id")
            log.append(("first", "removed second"))
    return method
First = type("First", (quarvel.CPhysicsObject,), {"SetPos": logged("first")})
Second = type("Second", (quarvel.CPhysicsObject,), {
    "SetPos": logged("second"), "OnDelete": lambda self: log.append(("second", "OnDelete"))})
first = falling(First)
second = falling(Second, 3.0)
hand_over(second, "CPhysicsObject")
second_id = second.GetID()
W.Run()
for entry in log:
    print(repr(entry))
''')
    assert got[:3] == [("first", "SetPos"), ("second", "OnDelete"), ("first", "removed second")]
    assert got[3:] == [("first", "SetPos")] * 2


FRAME_HOOKS = [("OnObjectUpdate", "id"), ("OnBeforeRender", "object")]


@pytest.mark.parametrize("hook,how", FRAME_HOOKS, ids=["-".join(c) for c in FRAME_HOOKS])
def test_a_frame_loop_hook_removing_its_own_agent(hook, how):
    got = child_lines(X11_CHILD + r'''
hook, how = %r, %r
def hooked(self):
    log.append((hook, self.GetID()))
    remove(self, how)
    # The object and its engine agent stay usable until the hook returns.
    log.append(("inside", W.GetObject(self.GetID()) is None, self.GetX(), self.GetQVAgent().GetX()))
Mortal = type("Mortal", (quarvel.CAgent,), {
    hook: hooked, "OnDelete": lambda self: log.append(("OnDelete", self.GetID()))})
a = Mortal()
a.SetMesh(mesh)
a.SetPos(4, 0, 0)
assert a.Init()
hand_over(a, "CAgent")
aid = a.GetID()
focus_newest_window()
W.Run()
for entry in log:
    print(repr(entry))
print(repr(("after", quarvel.QVWorld.GetInstance().GetObject(aid) is None)))
''' % (hook, how))
    aid = got[0][1]
    assert got == [(hook, aid), ("inside", True, 4.0, 4.0), ("OnDelete", aid), ("after", True)]


def test_a_removal_whose_hook_then_raises_is_finished_by_the_tear_down():
    got = child_lines(r'''
class Doomed(quarvel.CPhysicsAgent):
    def OnObjectUpdate(self):
        remove(self, "id")
        raise ValueError("after the removal")
    def OnDelete(self):
        log.append(("OnDelete",))
d = falling(Doomed)
hand_over(d, "CPhysicsAgent")
did = d.GetID()
try:
    W.Run()
except ValueError as e:
    log.append(("raised", str(e).startswith("after the removal")))
log.append(("registered", W.GetObject(did) is not None))
W.DestroyWorld()
for entry in log:
    print(repr(entry))
print(repr(("engine agent", quarvel.QVWorld.GetInstance().GetObject(did) is None)))
''')
    assert got == [("raised", True), ("registered", False), ("OnDelete",), ("engine agent", True)]


ENDS = {
    "its Die in its update": ("CAgent", "OnObjectUpdate", "self.Die()"),
    "its removal in its update": ("CAgent", "OnObjectUpdate", "remove(self, 'id')"),
    "its removal in the copy-back": ("CPhysicsAgent", "SetPos", "remove(self, 'object')"),
    "its engine agent's own Die": ("CPhysicsAgent", "OnObjectUpdate", "self.GetQVAgent().Die()"),
}


# Whichever way the frame loop ends a world-runner agent, what a script kept
# of its engine agent is refused afterwards instead of read from freed memory.
@pytest.mark.parametrize("kind,hook,end", ENDS.values(), ids=list(ENDS))
def test_the_engine_agent_of_an_agent_the_frame_loop_ended_is_gone(kind, hook, end):
    got = child_lines(r'''
def ending(self, *args):
    if not self.ended:
        self.ended = True
        %s
Mortal = type("Mortal", (getattr(quarvel, %r),), {%r: ending})
if %r.startswith("CPhysics"):
    a = falling(Mortal)
else:
    a = Mortal()
    a.SetMesh(mesh)
    assert a.Init()
a.ended = False
aid = a.GetID()
engine, position = a.GetQVAgent(), a.GetQVAgent().GetPosition()
engine.GetX(), position.GetX()
del a
W.Run()
for name, use in (("engine agent", engine.GetX), ("position", position.GetX)):
    try:
        use()
        print(repr((name, "read")))
    except RuntimeError as e:
        print(repr((name, "refused", "destroyed" in str(e))))
print(repr(("registered", W.GetObject(aid) is not None, quarvel.QVWorld.GetInstance().GetObject(aid) is not None)))
''' % (end, kind, hook, kind))
    assert got == [("engine agent", "refused", True), ("position", "refused", True),
                   ("registered", False, False)]
