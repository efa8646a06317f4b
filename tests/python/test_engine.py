"""The engine driven from a script: points, objects, features, things, the
engine world's registry and clock, and schedules stepped by the script."""

import pytest

import quarvel
import _quarvel as q


def test_points():
    p = quarvel.QVPoint(1, 2.5, -3)
    assert (p.GetX(), p.GetY(), p.GetZ()) == (1.0, 2.5, -3.0)
    p.Set(4, 5, 6)
    p.SetY(0.1)
    assert p.GetY() == pytest.approx(0.1) and p.GetY() != 0.1  # stored as a float
    with pytest.raises(TypeError, match="in method 'new_QVPoint', argument 1 of type 'float'"):
        quarvel.QVPoint("1", 2, 3)


def test_objects_position_rotation_and_types():
    o = quarvel.QVObject()
    o.SetPosition(1, 2, 3)
    o.SetRotation(10, 20, 30)
    assert (o.GetX(), o.GetY(), o.GetZ(), o.GetXrot(), o.GetYrot(), o.GetZrot()) == (1, 2, 3, 10, 20, 30)
    assert o.GetRotation().GetZ() == 30.0
    o.SetType(5)
    assert o.IsType(5) and not o.IsType(6)
    o.SetActive(False)
    assert o.IsActive() is False
    other = quarvel.QVObject()
    other.SetPosition(1, 2, 13)
    rel = o.GetRelativePosition(other)
    assert isinstance(rel, quarvel.QVPoint)


FEATURES = [
    ("number", lambda o: o.CreateFeatureNumber("energy", 2.5), "2.50"),
    ("number rounded", lambda o: o.CreateFeatureNumber("energy", 1.005), "1.00"),
    ("boolean true", lambda o: o.CreateFeatureBoolean("alive", True), "true"),
    ("boolean false", lambda o: o.CreateFeatureBoolean("alive", 0), "false"),
]


@pytest.mark.parametrize("label,make,text", FEATURES, ids=[f[0] for f in FEATURES])
def test_feature_texts(label, make, text):
    o = quarvel.QVObject()
    make(o)
    name = "energy" if "number" in label else "alive"
    f = o.GetFeature(name)
    assert isinstance(f, quarvel.QVFeature)
    assert f.HumanReadable() == text
    assert f.GetName() == name


def test_feature_values_and_lookups():
    o = quarvel.QVObject()
    o.CreateFeatureNumber("n", 1.5)
    o.CreateFeatureNumber("n", 9.0)  # the name is taken: the old feature stays
    assert o.GetFeatureNumber("n") == 1.5
    assert o.SetFeatureNumber("n", 3.0) is True and o.GetFeatureNumber("n") == 3.0
    assert o.SetFeatureNumber("missing", 1.0) is False
    assert o.GetFeatureNumber("missing") == 0.0
    assert o.GetFeature("missing") is None
    o.CreateFeatureBoolean("b", True)
    assert o.SetFeatureBoolean("b", False) is True and o.GetFeatureBoolean("b") is False


def test_things_and_the_registry():
    w = quarvel.QVWorld.GetInstance()
    t = quarvel.QVThing(601)
    t.Init()
    assert w.GetObject(601).GetID() == 601
    # A second world proxy is the same world.
    assert quarvel.QVWorld.GetInstance().GetObject(601) is not None
    other = quarvel.QVThing(601)
    w.RegisterThing(other)  # the first keeps the identifier
    assert w.GetObject(601).GetX() == t.GetX()
    q.QVObject_SetPosition(t, 7, 0, 0)
    assert w.GetObject(601).GetX() == 7.0
    w.RemoveObject(12345)  # absent: nothing happens
    t.this.disown()
    w.RemoveThing(601)
    assert w.GetObject(601) is None


def test_world_clock_fixed_step_and_angles():
    w = quarvel.QVWorld()
    w.SetRealTime(0)
    assert w.GetRealTime() is False
    w.SetComputacionalTimeDelta(0.25)
    for _ in range(4):
        w.UpdateTime()
    assert w.GetTime() == 1.0
    assert [w.NormalizeAngle(a) for a in (-90, 360, 725.5)] == [270.0, 0.0, 5.5]
    assert w.GetRandomValidLocation(quarvel.QVPoint(0, 0, 0), quarvel.QVPoint(1, 1, 1)) is None
    assert type(w.GetObjectMap()).__name__ == "PyProxyObject"


def test_profiling_members():
    w = quarvel.QVWorld()
    w.m_dPROFILEThink = 2.0
    assert w.m_dPROFILEThink == 2.0
    assert q.QVWorld_m_dPROFILEThink_set(None, 5.0) is None
    assert q.QVWorld_m_dPROFILEThink_get(w) == 2.0
    w.ProcessAgents()  # the step clears the sums
    assert (w.m_dPROFILEVision, w.m_dPROFILEUpdatePerceptions, w.m_dPROFILEThink) == (0.0, 0.0, 0.0)


def test_schedules_stepped_from_a_script():
    w = quarvel.QVWorld()
    w.SetRealTime(False)
    w.SetComputacionalTimeDelta(1.0)
    repeating = quarvel.QVScheduleScriptable(1.0, 2.0)
    repeating.SetName("tick")
    once = quarvel.QVScheduleScriptable(2.0)
    once.this.disown()  # the world destroys it once it has run
    w.AddSchedule(repeating)
    w.AddSchedule(once)
    assert repeating.Check(1.0) and not repeating.Check(0.5)
    next_times = []
    for _ in range(5):
        w.UpdateTime()
        w.Scheduler()
        next_times.append(repeating.GetNextTime())
    assert next_times == [3.0, 3.0, 5.0, 5.0, 7.0]
    with pytest.raises(RuntimeError):
        once.GetName()
    assert repeating.GetName() == "tick" and repeating.IsRepeatable()
    repeating.Execute()  # the scriptable schedule's own Execute does nothing


def test_schedule_register_lists_in_the_process_wide_world():
    w = quarvel.QVWorld.GetInstance()
    w.SetRealTime(False)
    w.SetComputacionalTimeDelta(1.0)
    s = quarvel.QVScheduleScriptable(w.GetTime() + 1.0, 1.0)
    s.Register()
    before = s.GetNextTime()
    w.UpdateTime()
    w.Scheduler()
    assert s.GetNextTime() == before + 1.0
    s.this.disown()  # the world keeps listing it until the process ends


def test_platform_layer():
    seed = quarvel.QVOS.GetRandomSeed()
    assert 0 <= seed <= 999999
    t = quarvel.QVOS.GetTime()
    assert t > 1.6e9
    assert isinstance(quarvel.QVOS(), quarvel.QVOS)


def test_agent_through_the_interface_functions():
    a = quarvel.QVAgent(650)
    q.QVObject_SetPosition(a, 3.0, 4.0, 5.0)
    assert q.QVAgentInterface_GetX(a) == 3.0
    assert q.QVAgentInterface_GetID(a) == 650
    assert q.QVAgentInterface_IsDead(a) is False
    q.QVAgentInterface_Die(a)
    assert q.QVAgentInterface_IsDead(a) is True
    assert type(q.QVAgentInterface_GetVisionList(a)).__name__ == "PyProxyObject"
    q.QVAgentInterface_RewindVisionList(a)
    assert q.QVAgentInterface_EndOfVisionList(a) is True
    assert q.QVAgentInterface_GetNearestReachable(a) == -1


def test_library_output_goes_to_sys_stdout(capsys):
    print("before")
    m = q.QVWorld_GetObjectMap(q.QVWorld_GetInstance())
    m.acquire()
    del m
    print("after")
    out = capsys.readouterr().out.splitlines()
    assert out[0] == "before" and out[-1] == "after"
    assert out[1].startswith("pyproxy detected a memory leak")
