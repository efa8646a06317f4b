"""The world runner with a real window under Xvfb: start-up, handles, meshes
and fonts, graphics and bodies of objects, the frame loop ended by a stopper
hook, the dead-agent sweep and the tear-down. The world runs once per
process, so each check runs in a child interpreter."""

import math

from testkit import CUBE_CHILD, STOPPER_CHILD, needs_xvfb, run_in_xvfb

pytestmark = needs_xvfb


PRELUDE = CUBE_CHILD + STOPPER_CHILD + r'''
import ctypes, gc, os, sys, tempfile
import _quarvel as q
import quarvel
W = quarvel.CWorld

def cell_value(proxy):
    cell = ctypes.c_void_p.from_address(id(proxy) + object.__basicsize__).value
    return ctypes.c_void_p.from_address(cell).value
'''


def test_start_up_handles_meshes_and_graphics():
    out = run_in_xvfb(PRELUDE + r'''
W.SetTimeStep(0.5)
assert W.GetQVWorld() is None
W.Init()
assert W.GetSceneManager() is not None and W.GetDriver() is not None
ew = W.GetQVWorld()
assert ew is not None and ew.this == quarvel.QVWorld.GetInstance().this
t0 = ew.GetTime()
ew.UpdateTime()
assert ew.GetTime() == t0 + 0.5, "the step given before start-up"
W.SetTimeStep(0.25)
ew.UpdateTime()
assert ew.GetTime() == t0 + 0.75, "a new step reaches the engine world at once"
assert W.GetTime() == ew.GetTime()

for get in (W.GetSpace, W.GetWorld, W.GetJointGroup):
    a, b = get(), get()
    assert a is not b and cell_value(a) == cell_value(b) and cell_value(a) is not None

assert W.AddMesh(cube_path) == 0 and W.AddMesh(cube_path) == 1
assert W.AddMesh(os.path.join(media, "missing.obj")) == -1
assert W.AddTexture(os.path.join(media, "missing.png")) == -1
assert W.GetMesh(0) is not None and W.GetMesh(2) is None and W.GetTexture(0) is None
W.SetFont("#DefaultFont")
assert W.GetFont() is not None
W.AddLight(0, 10, 0, 1, 1, 1, 50)

o = quarvel.CAgent()
o.SetMesh(0)
o.SetScale(2, 2, 2)
o.SetPos(1, 2, 3)
assert o.Init() is True and o.GetNode() is not None
assert W.GetObject(o.GetID()).GetID() == o.GetID()
o.AddFeatureLabel("energy")
o.GetQVAgent().CreateFeatureNumber("energy", 2.5)
o.OnBeforeRender()
o.SetFrameLoop(0, 0)
W.SetLighting(False)
W.SetDrawFeatureLabels(False)
W.SetDrawFeatureLabels(True)
o.DrawBoundingBox()
o.RemoveGraphics()
assert o.GetNode() is None
assert o.CreateGraphics() is True and o.GetNode() is not None

static = quarvel.CPhysicsObject()
static.SetMesh(0)
static.SetSize(2, 2, 2)
assert static.Init() is True
assert cell_value(static.GetGeom()) is not None and cell_value(static.GetBody()) is None
body = quarvel.CPhysicsThing()
body.SetMesh(0)
body.SetSize(2, 2, 2)
body.SetMass(3)
assert body.Init() is True
geom = body.GetGeom()
assert cell_value(geom) is not None and cell_value(body.GetBody()) is not None
body.SetMass(5)
assert body.GetMass() == 5.0
W.NearCollisionCallback(None, geom, static.GetGeom())
bad = quarvel.CPhysicsObject()
bad.SetMesh(0)
bad.SetGeometry(7)
assert bad.Init() is False, "an unknown geometry code"
W.DestroyWorld()
assert W.GetObject(o.GetID()) is None
assert cell_value(body.GetGeom()) is None, "tear-down forgets the shapes"
print("done")
''')
    assert out.splitlines()[0].startswith("seed: ")
    assert "done" in out.splitlines()


def test_frame_loop_stopper_physics_and_dead_agent_sweep():
    out = run_in_xvfb(PRELUDE + r'''
W.SetGravity(-10)
W.SetTimeStep(0.01)
W.Init()
cube = W.AddMesh(cube_path)
ew = W.GetQVWorld()
t0 = ew.GetTime()

class Mortal(quarvel.CAgent):
    seen = []
    def OnObjectUpdate(self):
        Mortal.seen.append(stopper.frames)
        if stopper.frames == 2:
            self.Die()

ball = quarvel.CPhysicsThing()
ball.SetMesh(cube)
ball.SetGeometry(0)
ball.SetSize(2, 2, 2)
ball.SetDensity(1)
ball.SetPos(0, 10, 0)
assert ball.Init()

mortal = Mortal()
mortal.SetMesh(cube)
assert mortal.Init()
mortal_id = mortal.GetID()
mortal.this.disown()        # the sweep destroys it
q.disown_CAgent(mortal)     # and its Python object must outlive it

# An engine agent that dies on its own: the engine step destroys it, and the
# world-runner agent bound to it is swept without reaching it.
orphan = quarvel.CAgent()
orphan.SetMesh(cube)
assert orphan.Init()
orphan_id = orphan.GetID()
q.QVAgentInterface_Die(orphan.GetQVAgent())
orphan.this.disown()

stopper = Stopper(30)  # identifiers ascend: it runs after the agents
assert stopper.Init()
W.Run()
assert stopper.frames == 30, stopper.frames
assert abs(ew.GetTime() - (t0 + 0.30)) < 1e-9, ew.GetTime()
assert Mortal.seen == [0, 1, 2], Mortal.seen
assert ew.GetObject(mortal_id) is None, "the engine agent went with it"
assert W.GetObject(orphan_id) is None and ew.GetObject(orphan_id) is None
assert ball.GetY() < 10 and ball.GetLinearVelocityY() < 0
assert ball.GetQVThing().GetY() == ball.GetY() or abs(ball.GetQVThing().GetY() - ball.GetY()) < 1e-5
assert W.GetElapsedTime() >= 0
assert W.GetObject(ball.GetID()) is None and W.GetObject(stopper.GetID()) is None
print("ball y %.3f" % ball.GetY())
''')
    assert "ball y " in out


def test_failing_hook_ends_the_run_with_its_error_and_the_loop_can_go_on():
    out = run_in_xvfb(PRELUDE + r'''
W.Init()

class Hook(quarvel.CSimObject):
    def __init__(self):
        quarvel.CSimObject.__init__(self)
        self.SetActive(False)
        self.frames = 0
    def OnObjectUpdate(self):
        self.frames += 1
        if self.frames == 3:
            raise KeyError("hook failed")
        if self.frames == 5:
            W.Stop()

h = Hook()
assert h.Init()
try:
    W.Run()
    raise AssertionError("Run returned without the hook's error")
except KeyError as e:
    assert "hook failed" in str(e), e
assert h.frames == 3 and W.GetObject(h.GetID()) is not None
W.Run()  # the registry and the loop are intact
assert h.frames == 5 and W.GetObject(h.GetID()) is None
print("done")
''')
    assert "done" in out.splitlines()


def test_physical_objects_do_what_their_help_says():
    """The surprises their one-line descriptions state: the physics step puts
    a moved object back where its body or shape is, a velocity setter only
    writes the kept value, GetMass is only what SetMass stored, and every
    body's mass is a sphere's of half the X size."""
    out = run_in_xvfb(PRELUDE + r'''
import math
W.SetTimeStep(0.01)  # no gravity
W.Init()
cube = W.AddMesh(cube_path)

def body(geometry, x, density=0.0, mass=0.0):
    o = quarvel.CPhysicsObject()
    o.SetMesh(cube)
    o.SetGeometry(geometry)
    o.SetSize(2, 2, 2)
    o.SetDensity(density)
    o.SetMass(mass)
    o.SetPos(x, 0, 0)
    assert o.Init()
    return o

SPHERE, BOX = q.cvar.CPhysicsObject_SPHERE_GEOMETRY, q.cvar.CPhysicsObject_BOX_GEOMETRY
sphere, box, heavy = body(SPHERE, 0, density=1), body(BOX, 10, density=1), body(BOX, 20, mass=5)
moved, still = body(SPHERE, 30, density=1), body(BOX, 40)
seen = {}

class Driver(Stopper):
    def OnObjectUpdate(self):  # after each physics step
        Stopper.OnObjectUpdate(self)
        if self.frames == 1:
            seen["mass"] = [o.GetMass() for o in (sphere, box, heavy)]
            for o in (sphere, box, heavy):
                o.ApplyForce(10, 0, 0)
            for o in (moved, still):
                o.SetPos(o.GetX(), 5, 0)
                o.SetRotation(0, 45, 0)
            moved.SetLinearVelocityX(3)
            seen["set"] = [moved.GetY(), still.GetY(), moved.GetRotationY(), still.GetRotationY(),
                           moved.GetLinearVelocityX()]
        if self.frames == 2:
            seen["after"] = [moved.GetY(), still.GetY(), moved.GetRotationY(), still.GetRotationY(),
                             moved.GetX(), moved.GetLinearVelocityX()]
            seen["dv"] = [o.GetLinearVelocityX() for o in (sphere, box, heavy)]

driver = Driver(2)
assert driver.Init()
W.Run()
print(seen)
''')
    seen = eval(out.splitlines()[-1])
    assert seen["mass"] == [0.0, 0.0, 5.0], "GetMass: the stored mass, 0 for a body built from a density"
    assert seen["set"] == [5.0, 5.0, 45.0, 45.0, 3.0], seen
    assert seen["after"] == [0.0, 0.0, 0.0, 0.0, 30.0, 0.0], seen
    # A force of 10 for 0.01 s: dv = 0.1 / mass, with a sphere's mass of radius 1
    # (4/3 pi at density 1) for the box as well, not the box's own 8.
    sphere_mass = 4 / 3 * math.pi
    assert [round(v, 6) for v in seen["dv"]] == [round(0.1 / sphere_mass, 6)] * 2 + [0.02], seen["dv"]
