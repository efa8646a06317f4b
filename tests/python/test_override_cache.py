"""A redirected operation that the script's class leaves to the library runs
natively; the moment the class, a base or the object itself gains a method
of that name, Python's own lookup decides again, and the script's method is
called exactly where it would be without any shortcut. Vision over plain,
subclass and overriding agents gives the rule's lists."""

import math
import random

import pytest

import _quarvel as q
import quarvel
from testkit import f32

# A redirected call of each operation from native code (the object's proxy,
# not its Python object, so the call is not marked), a way to give the
# native implementation its value, and that value.


def agent_setup(obj):
    q.QVAgent_SetPosition(obj, 1.5, 2.5, 3.5)


def perception_setup(obj):
    q.QVNLPerception_SetValue(obj, 0.25)


CASES = [
    # base class, operation, its flat function, setup, native answer, script answer
    (quarvel.QVAgent, "GetX", q.QVAgent_GetX, agent_setup, 1.5, 7.0),
    (quarvel.QVAgent, "GetID", q.QVAgent_GetID, agent_setup, None, 77),
    (quarvel.QVNLPerception, "GetValue", q.QVNLPerception_GetValue, perception_setup, 0.25, 0.75),
]
IDS = [c[1] for c in CASES]
_next_id = [70000]


def make(cls):
    if issubclass(cls, quarvel.QVAgent):
        _next_id[0] += 1
        return cls(_next_id[0])
    return cls()


def native_answer(obj, native):
    """The native implementation's answer (a base call runs it)."""
    return native if native is not None else q.QVAgent_GetID(obj)


def call(flat, obj):
    return flat(obj.this)


def vision_list(agent):
    seen = []
    agent.RewindVisionList()
    while not agent.EndOfVisionList():
        seen.append(agent.NextVisionListItem())
    return seen


@pytest.mark.parametrize("base,op,flat,setup,native,answer", CASES, ids=IDS)
def test_method_assigned_and_deleted_on_the_class_is_called_exactly_while_it_is_there(
        base, op, flat, setup, native, answer):
    cls = type("Leaves" + op, (base,), {})
    objs = [make(cls) for _ in range(3)]
    for o in objs:
        setup(o)
    expected = [native_answer(o, native) for o in objs]
    assert [call(flat, o) for o in objs] == expected  # decided and kept for the class
    log = []
    setattr(cls, op, lambda self: log.append(self) or answer)
    assert [call(flat, o) for o in objs] == [answer] * 3
    assert log == objs
    delattr(cls, op)
    assert [call(flat, o) for o in objs] == expected
    assert len(log) == 3


@pytest.mark.parametrize("base,op,flat,setup,native,answer", CASES, ids=IDS)
def test_method_assigned_on_a_base_reaches_every_subclass(base, op, flat, setup, native, answer):
    middle = type("Middle" + op, (base,), {})
    leaf = type("Leaf" + op, (middle,), {})
    objs = [make(middle), make(leaf)]
    for o in objs:
        setup(o)
    expected = [native_answer(o, native) for o in objs]
    assert [call(flat, o) for o in objs] == expected
    setattr(middle, op, lambda self: answer)
    assert [call(flat, o) for o in objs] == [answer, answer]
    # The library's own class: its method replaced, then given back.
    original = base.__dict__[op]
    delattr(middle, op)
    try:
        setattr(base, op, lambda self: answer)
        assert [call(flat, o) for o in objs] == [answer, answer]
    finally:
        setattr(base, op, original)
    assert [call(flat, o) for o in objs] == expected


@pytest.mark.parametrize("base,op,flat,setup,native,answer", CASES, ids=IDS)
def test_instance_attribute_of_the_name_is_called(base, op, flat, setup, native, answer):
    cls = type("Plainly" + op, (base,), {})
    obj = make(cls)
    setup(obj)
    expected = native_answer(obj, native)
    assert call(flat, obj) == expected
    setattr(obj, op, lambda: answer)
    assert call(flat, obj) == answer
    delattr(obj, op)
    assert call(flat, obj) == expected


def test_another_operation_s_library_method_under_the_name_runs_that_operation():
    class Swapped(quarvel.QVAgent):
        GetX = quarvel.QVAgent.GetY

    a = Swapped(70500)
    q.QVAgent_SetPosition(a, 1.0, 2.0, 3.0)
    assert q.QVAgent_GetX(a.this) == 2.0


def test_an_object_carrying_another_object_s_proxy_reaches_that_object():
    # The library's method called on it converts its "this": the other one.
    class Leaves(quarvel.QVAgent):
        pass

    a, b = Leaves(70502), quarvel.QVAgent(70503)
    q.QVAgent_SetPosition(a, 1.0, 0.0, 0.0)
    q.QVAgent_SetPosition(b, 2.0, 0.0, 0.0)
    own = a.this
    assert q.QVAgent_GetX(own) == 1.0
    a.this = b.this
    try:
        assert q.QVAgent_GetX(own) == 2.0
    finally:
        a.this = own
    assert q.QVAgent_GetX(own) == 1.0


def test_a_class_with_its_own_attribute_lookup_is_always_asked():
    class Intercepting(quarvel.QVAgent):
        def __getattribute__(self, name):
            if name == "GetX":
                return lambda: 42.0
            return object.__getattribute__(self, name)

    a = Intercepting(70501)
    q.QVAgent_SetPosition(a, 1.0, 2.0, 3.0)
    assert q.QVAgent_GetX(a.this) == 42.0
    assert q.QVAgent_GetY(a.this) == 2.0


def test_classes_sharing_a_base_are_decided_apart():
    class Plain(quarvel.QVAgent):
        pass

    class Overriding(quarvel.QVAgent):
        def GetX(self):
            return -1.0

    agents = [Plain(70510), Overriding(70511), Plain(70512), Overriding(70513)]
    for a in agents:
        q.QVAgent_SetPosition(a, 5.0, 0.0, 0.0)
    assert [q.QVAgent_GetX(a.this) for a in agents] == [5.0, -1.0, 5.0, -1.0]


# ---- the engine's own calls ----------------------------------------------------------

QUERIES = ("GetID", "GetX", "GetY", "GetZ", "GetXrot", "GetYrot", "GetZrot")


def logging_class(log, names):
    def logged(name):
        base = getattr(quarvel.QVAgent, name)

        def method(self):
            log.append(name)
            return base(self)
        return method
    return type("Logging", (quarvel.QVAgent,), {n: logged(n) for n in names})


def step_world(world):
    world.SetRealTime(False)
    world.SetThinkProbability(100)
    world.ProcessAgents()


def test_overriding_agent_receives_every_query_vision_reads():
    # Three others within range in front: the rule reads the identity once
    # per active object (itself too), the position once per other object and
    # the rotation once; the engine step itself asks the identity once more.
    world = quarvel.QVWorld.GetInstance()
    log = []
    seer = logging_class(log, QUERIES)(70600)
    others = [quarvel.QVThing(70601 + i) for i in range(3)]
    for i, t in enumerate(others):
        t.SetPosition(0.0, 0.0, 1.0 + i)
        t.Init()
    seer.SetVisionRange(100.0)
    seer.SetVisionAngle(90.0)
    seer.Init()
    try:
        step_world(world)
        counts = {n: log.count(n) for n in QUERIES}
        assert counts == {"GetID": 5, "GetX": 3, "GetY": 3, "GetZ": 3, "GetXrot": 1, "GetYrot": 1, "GetZrot": 1}
        assert vision_list(seer) == [70601, 70602, 70603]
        # Overriding one query: only that one reaches Python.
        del log[:]
        only_x = logging_class(log, ["GetX"])
        seer.__class__ = only_x
        step_world(world)
        assert log == ["GetX"] * 3
        # And a class that gains the override between two steps.
        del log[:]
        plain = type("Later", (quarvel.QVAgent,), {})
        seer.__class__ = plain
        step_world(world)
        assert log == []
        plain.GetY = lambda self: log.append("GetY") or quarvel.QVAgent.GetY(self)
        step_world(world)
        assert log == ["GetY"] * 3
    finally:
        world.RemoveAgent(70600)
        for t in others:
            world.RemoveThing(t.GetID())


# ---- vision lists against the rule ------------------------------------------------------

DEG_TO_RAD = f32(0.017453292)


def rule_sees(viewer, others):
    """The identifiers the rule gives, in identifier order."""
    (x, y, z), (xr, yr, zr), rng, angle = viewer
    quad_range = f32(f32(rng) * f32(rng))
    half = DEG_TO_RAD * f32(angle) * 0.5
    ax, ay, az = xr * DEG_TO_RAD, yr * DEG_TO_RAD, zr * DEG_TO_RAD
    cx, sx, cy, sy, cz, sz = math.cos(ax), math.sin(ax), math.cos(ay), math.sin(ay), math.cos(az), math.sin(az)
    fx, fy, fz = cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy
    seen = []
    for n_id, (ox, oy, oz) in others:
        dx, dy, dz = ox - x, oy - y, oz - z
        d2 = dx * dx + dy * dy + dz * dz
        if not d2 < quad_range:
            continue
        ratio = (fx * dx + fy * dy + fz * dz) / math.sqrt(d2) if d2 > 0.0 else math.nan
        if -1.0 <= ratio <= 1.0 and math.acos(ratio) < half:
            seen.append(n_id)
    return seen


class Subclass(quarvel.QVAgent):
    pass


class OverridesPosition(quarvel.QVAgent):
    # Answers what the native implementation answers, through Python.
    def GetX(self):
        return quarvel.QVAgent.GetX(self)

    def GetYrot(self):
        return quarvel.QVAgent.GetYrot(self)


@pytest.mark.parametrize("seed", range(6))
def test_vision_lists_of_every_kind_of_agent_follow_the_rule(seed):
    rng = random.Random(seed)
    world = quarvel.QVWorld.GetInstance()
    kinds = [quarvel.QVAgent, Subclass, OverridesPosition]
    first = 71000 + 100 * seed
    agents, placed = [], []
    for i in range(30):
        a = kinds[i % 3](first + i)
        pos = tuple(f32(rng.uniform(-10.0, 10.0)) for _ in range(3))
        rot = tuple(f32(rng.uniform(0.0, 360.0)) for _ in range(3))
        reach, angle = f32(rng.choice([3.0, 8.0, 15.0, 40.0])), f32(rng.choice([30.0, 90.0, 181.0, 270.0, 360.0]))
        a.SetPosition(*pos)
        a.SetRotation(*rot)
        a.SetVisionRange(reach)
        a.SetVisionAngle(angle)
        a.Init()
        agents.append(a)
        placed.append((first + i, pos, rot, reach, angle))
    try:
        step_world(world)
        for a, (n_id, pos, rot, reach, angle) in zip(agents, placed):
            others = [(m, p) for m, p, _, _, _ in placed if m != n_id]
            assert vision_list(a) == rule_sees((pos, rot, reach, angle), others), (n_id, type(a).__name__)
    finally:
        for n_id, *_ in placed:
            world.RemoveAgent(n_id)
