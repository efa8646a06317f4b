"""Values that the physics world or the window system would end the process
on, or that would poison the engine clock, are refused at the call with
ValueError naming the value and its range; nothing changes."""

import math

import pytest

import quarvel
import _quarvel as q
from testkit import CUBE_CHILD, STOPPER_CHILD, needs_xvfb, run_in_xvfb

NAN, INF = float("nan"), float("inf")

# (function, arguments after the object, argument number, declared type, refusal)
REFUSED = [
    ("CWorld_SetTimeStep", (0,), 1, "double", "time step 0 is outside [1e-09, 1e+06]"),
    ("CWorld_SetTimeStep", (-0.01,), 1, "double", "time step -0.01 is outside [1e-09, 1e+06]"),
    ("CWorld_SetTimeStep", (NAN,), 1, "double", "time step nan is outside [1e-09, 1e+06]"),
    ("CWorld_SetTimeStep", (INF,), 1, "double", "time step inf is outside [1e-09, 1e+06]"),
    ("CWorld_SetGravity", (-1e150,), 1, "double", "gravity -1e+150 is outside [-1e+09, 1e+09]"),
    ("CWorld_SetWindowSize", (0, 0), 1, "int", "window side 0 is outside [1, 65535]"),
    ("CWorld_SetWindowSize", (800, -1), 2, "int", "window side -1 is outside [1, 65535]"),
    ("CWorld_SetWindowSize", (65536, 600), 1, "int", "window side 65536 is outside [1, 65535]"),
    ("CPhysicsObject_SetSize", (1e-100, 1, 1), 2, "double",
     "size 1e-100 is above 0 and outside [1e-09, 1e+09]"),
    ("CPhysicsObject_SetSize", (1, 1, INF), 4, "double", "size inf is above 0 and outside [1e-09, 1e+09]"),
    ("CPhysicsObject_SetMass", (1e200,), 2, "double", "mass 1e+200 is above 0 and outside [1e-12, 1e+24]"),
    ("CPhysicsObject_SetDensity", (1e300,), 2, "double",
     "density 1e+300 is above 0 and outside [1e-12, 1e+12]"),
    ("QVWorld_SetComputacionalTimeDelta", (NAN,), 2, "quarvel::QVTime",
     "engine time delta nan is not a finite number"),
    ("QVWorld_SetComputacionalTimeDelta", (-INF,), 2, "quarvel::QVTime",
     "engine time delta -inf is not a finite number"),
    ("QVWorld_SetTimeMultiplier", (INF,), 2, "double", "time multiplier inf is not a finite number"),
]


def physics_object():
    o = quarvel.CPhysicsObject()
    o.SetSize(2, 3, 4)
    o.SetMass(5)
    o.SetDensity(0.5)
    return o


def physics_settings(o):
    return (o.GetSizeX(), o.GetSizeY(), o.GetSizeZ(), o.GetMass(), o.GetDensity())


def engine_step(w):
    before = w.GetTime()
    w.UpdateTime()
    return w.GetTime() - before


@pytest.mark.parametrize("fn,args,argn,decl,refusal", REFUSED, ids=["%s%r" % (r[0], r[1]) for r in REFUSED])
def test_value_out_of_range_raises_naming_value_and_range(fn, args, argn, decl, refusal):
    kind = fn.split("_")[0]
    target = ()
    if kind == "CPhysicsObject":
        target = (physics_object(),)
    elif kind == "QVWorld":
        target = (quarvel.QVWorld.GetInstance(),)
    with pytest.raises(ValueError) as e:
        getattr(q, fn)(*(target + args))
    assert str(e.value) == "in method '%s', argument %d of type '%s': %s" % (fn, argn, decl, refusal)
    if kind == "CPhysicsObject":
        assert physics_settings(target[0]) == (2, 3, 4, 5, 0.5)


def test_values_meaning_none_and_the_ends_of_the_ranges_are_taken():
    o = quarvel.CPhysicsObject()
    o.SetSize(0, -1, NAN)  # no extent: Init makes the shape static or refuses it
    o.SetMass(-5)
    o.SetDensity(0)
    assert (o.GetSizeX(), o.GetSizeY(), o.GetMass(), o.GetDensity()) == (0, -1, -5, 0)
    assert math.isnan(o.GetSizeZ())
    o.SetSize(1e-9, 1e9, 1)
    o.SetMass(1e24)
    o.SetDensity(1e-12)
    assert physics_settings(o) == (1e-9, 1e9, 1, 1e24, 1e-12)
    quarvel.CWorld.SetWindowSize(1, 65535)
    quarvel.CWorld.SetWindowSize(800, 600)
    for step in (1e-9, 1e6, 1.0):
        quarvel.CWorld.SetTimeStep(step)
    quarvel.CWorld.SetGravity(1e9)
    quarvel.CWorld.SetGravity(0)


def test_engine_clock_refuses_non_finite_rates_and_goes_on():
    w = quarvel.QVWorld.GetInstance()
    w.SetRealTime(False)
    w.SetComputacionalTimeDelta(0.5)
    for bad in (NAN, INF, -INF):
        with pytest.raises(ValueError):
            w.SetComputacionalTimeDelta(bad)
        with pytest.raises(ValueError):
            w.SetTimeMultiplier(bad)
    assert engine_step(w) == 0.5
    ran = []

    class Tick(quarvel.QVScheduleScriptable):
        def Execute(self):
            ran.append(w.GetTime())

    tick = Tick(w.GetTime() + 0.5, 0.5)
    tick.Register()
    for _ in range(3):
        w.UpdateTime()
        w.Scheduler()
    assert len(ran) == 3 and all(math.isfinite(t) for t in ran)
    tick.this.disown()  # the world keeps listing it until the process ends
    q.disown_QVScheduleScriptable(tick)


@needs_xvfb
def test_script_with_every_refused_value_runs_its_world_to_the_end():
    # Before the refusals these calls ended the process: in Xlib at Init, or
    # with the physics world's abort at Init or at the first steps.
    out = run_in_xvfb(CUBE_CHILD + STOPPER_CHILD + r'''
W = quarvel.CWorld
refused = []
def attempt(call, *args):
    try:
        call(*args)
    except ValueError as e:
        refused.append(str(e).split(": ", 1)[1])

attempt(W.SetWindowSize, 0, 0)
attempt(W.SetWindowSize, -1, 600)
attempt(W.SetTimeStep, 0)
attempt(W.SetTimeStep, float("nan"))
attempt(W.SetGravity, -1e150)
W.SetGravity(-10)
W.SetTimeStep(0.01)
W.Init()
cube = W.AddMesh(cube_path)
ball = quarvel.CPhysicsThing()
ball.SetMesh(cube)
attempt(ball.SetSize, 1e-100, 1, 1)
attempt(ball.SetDensity, 1e300)
attempt(ball.SetMass, 1e200)
ball.SetSize(1, 1, 1)
ball.SetDensity(1)
ball.SetPos(0, 10, 0)
assert ball.Init()
heights = []

class Steps(Stopper):
    def OnObjectUpdate(self):
        attempt(W.SetTimeStep, float("inf") if self.frames % 2 else -1)
        attempt(W.GetQVWorld().SetComputacionalTimeDelta, float("nan"))
        heights.append(ball.GetY())
        Stopper.OnObjectUpdate(self)

stopper = Steps(20)
assert stopper.Init()
t0 = W.GetTime()
W.Run()
print(len(refused), refused[:8])
print(round(W.GetTime() - t0, 6), heights[0] > heights[-1] > 0)
''')
    lines = out.splitlines()
    assert lines[-2] == str(8 + 2 * 20) + " " + str([
        "window side 0 is outside [1, 65535]", "window side -1 is outside [1, 65535]",
        "time step 0 is outside [1e-09, 1e+06]", "time step nan is outside [1e-09, 1e+06]",
        "gravity -1e+150 is outside [-1e+09, 1e+09]", "size 1e-100 is above 0 and outside [1e-09, 1e+09]",
        "density 1e+300 is above 0 and outside [1e-12, 1e+12]", "mass 1e+200 is above 0 and outside [1e-12, 1e+24]"])
    # The step stayed 0.01 for the engine clock, and the ball fell under the gravity kept.
    assert lines[-1] == "0.2 True"
