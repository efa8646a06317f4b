"""Module functions reaching the right native operation: an agent's vision
and reach lists read through both function families, its pose through the
object, agent and interface functions, the order of a thought's brains, the
engine world's data members and a schedule moved on by hand."""

import pytest

import quarvel
import _quarvel as q

# Far from the origin, where other tests of this file place nothing.
BASE = (500.0, 0.0, 0.0)
THING, AGENT = 1, 0


def registered_thing(n_id, dz):
    t = q.new_QVThing(None, n_id)
    q.QVObject_SetPosition(t, BASE[0], BASE[1], BASE[2] + dz)
    t.disown()  # the world destroys what it removes
    q.QVThing_Init(t)
    return t


@pytest.fixture(scope="module")
def seer():
    """An agent looking along +Z with range 10, angle 90 and reach 3:
    -5 (thing, distance 2) is seen, reachable and nearest; 31 (thing,
    distance 5) is only seen; 32 (agent, distance 2.5) is reachable but not
    nearest; 33 (thing, behind) is in neither list."""
    w = q.QVWorld_GetInstance()
    things = [registered_thing(-5, 2.0), registered_thing(31, 5.0), registered_thing(33, -2.0)]
    other = q.new_QVAgent(None, 32)
    q.QVObject_SetPosition(other, BASE[0], BASE[1], BASE[2] + 2.5)
    other.disown()
    q.QVAgent_Init(other)
    a = q.new_QVAgent(None, 30)
    q.QVAgent_SetPosition(a, *BASE)
    q.QVAgent_SetVisionRange(a, 10)
    q.QVAgent_SetVisionAngle(a, 90)
    q.QVAgent_SetReach(a, 3)
    q.QVAgent_UpdateVision(a)
    yield a
    for n_id in (-5, 31, 32, 33):
        q.QVWorld_RemoveObject(w, n_id)
    del things


def walk(rewind, end, nxt, agent):
    rewind(agent)
    got = []
    while not end(agent):
        got.append(nxt(agent))
    return got


@pytest.mark.parametrize("family", ["QVAgent", "QVAgentInterface"])
def test_vision_and_reach_cursors_give_identifiers_as_unsigned(seer, family):
    def f(name):
        return getattr(q, "%s_%s" % (family, name))

    vision = walk(f("RewindVisionList"), f("EndOfVisionList"), f("NextVisionListItem"), seer)
    reach = walk(f("RewindReachList"), f("EndOfReachList"), f("NextReachListItem"), seer)
    assert vision == [2 ** 32 - 5, 31, 32], "vision list in ascending identifier order"
    assert reach == [2 ** 32 - 5, 32], "reach list: the seen objects within reach"
    assert f("GetNearestReachable")(seer) == -5
    assert [f("IsReachable")(seer, n) for n in (-5, 31, 32, 33)] == [True, False, True, False]
    assert f("GetReachableObjectByType")(seer, THING) == -5
    assert f("GetReachableObjectByType")(seer, AGENT) == 32
    for name in ("GetVisionList", "GetReachList"):
        lst = f(name)(seer)
        assert type(lst).__name__ == "PyProxyObject" and lst.own() is False


def test_vision_lists_of_both_families_are_the_agents_own(seer):
    for name in ("GetVisionList", "GetReachList"):
        a, b = getattr(q, "QVAgent_" + name)(seer), getattr(q, "QVAgentInterface_" + name)(seer)
        assert a == b, name  # the same native list, not copies


def test_printed_lists(seer, capsys):
    q.QVAgent_PrintVisionList(seer)
    q.QVAgent_PrintReachList(seer)
    lonely = q.new_QVAgent(None, 34)
    q.QVAgent_PrintReachList(lonely)
    assert capsys.readouterr().out == \
        "Vision List:  -5  31  32 \nReach List:  -5  32 \nReach List: \n"


POSE = [  # function suffix, expected for position (1, 2, 3) and rotation (10, 20, 30)
    ("GetX", 1.0), ("GetY", 2.0), ("GetZ", 3.0),
    ("GetXrot", 10.0), ("GetYrot", 20.0), ("GetZrot", 30.0),
]


@pytest.mark.parametrize("family", ["QVObject", "QVAgent", "QVAgentInterface"])
def test_pose_getters_read_their_own_component(family):
    a = q.new_QVAgent(None, 40)
    q.QVAgent_SetPosition(a, 1, 2, 3)
    q.QVAgent_SetRotation(a, 10, 20, 30)
    got = [(name, getattr(q, "%s_%s" % (family, name))(a)) for name, _ in POSE]
    assert got == POSE
    p, r = q.QVObject_GetPosition(a), q.QVObject_GetRotation(a)
    assert [q.QVPoint_GetX(p), q.QVPoint_GetY(p), q.QVPoint_GetZ(p)] == [1.0, 2.0, 3.0]
    assert [q.QVPoint_GetX(r), q.QVPoint_GetY(r), q.QVPoint_GetZ(r)] == [10.0, 20.0, 30.0]


class Recording(quarvel.QVBrain):
    def __init__(self, label, log):
        quarvel.QVBrain.__init__(self)
        self.label, self.log = label, log

    def Think(self):
        self.log.append(self.label)
        return None  # no actions


class Sense(quarvel.QVPerception):
    def __init__(self, log):
        quarvel.QVPerception.__init__(self)
        self.log = log

    def Update(self, agent):
        self.log.append("perception")


def handed_over(obj, cls_name):
    obj.this.disown()
    getattr(q, "disown_" + cls_name)(obj)
    return obj


def test_thought_runs_perceptions_then_mandatory_then_main_brain():
    log = []
    a = q.new_QVAgent(None, 41)
    q.QVAgent_AddPerception(a, handed_over(Sense(log), "QVPerception"))
    q.QVAgent_SetMandatoryBrain(a, handed_over(Recording("mandatory", log), "QVBrain"))
    q.QVAgent_SetBrain(a, handed_over(Recording("main", log), "QVBrain"))
    q.QVAgent_Think(a)
    assert log == ["perception", "mandatory", "main"]
    del log[:]
    q.QVAgent_MandatoryThink(a)
    assert log == ["mandatory"], "MandatoryThink runs the mandatory brain alone"
    assert q.QVAgent_GetTimeSinceLastThink(a) >= 0.0
    del log[:]
    q.QVAgent_Die(a)
    q.QVAgent_Think(a)
    q.QVAgent_MandatoryThink(a)
    assert log == [], "a dead agent neither thinks nor runs its mandatory brain"


@pytest.mark.parametrize("member", ["m_dPROFILEVision", "m_dPROFILEUpdatePerceptions", "m_dPROFILEThink"])
def test_world_data_members_store_their_own_field(member):
    w = q.new_QVWorld(None)
    others = [m for m in ("m_dPROFILEVision", "m_dPROFILEUpdatePerceptions", "m_dPROFILEThink") if m != member]
    getattr(q, "QVWorld_%s_set" % member)(w, 2)
    assert getattr(q, "QVWorld_%s_get" % member)(w) == 2.0
    assert [getattr(q, "QVWorld_%s_get" % m)(w) for m in others] == [0.0, 0.0]
    assert getattr(q, "QVWorld_%s_set" % member)(None, 7.0) is None
    assert getattr(q, "QVWorld_%s_get" % member)(w) == 2.0
    with pytest.raises(TypeError) as e:
        getattr(q, "QVWorld_%s_set" % member)(None, "7")
    assert str(e.value) == "in method 'QVWorld_%s_set', argument 2 of type 'quarvel::QVTime'" % member


@pytest.mark.parametrize("times,after", [((2.0,), 2.0), ((1.0, 0.5), 1.5), ((3, 2), 5.0)])
def test_reschedule_moves_only_a_repeating_schedule_on(times, after):
    s = q.new_QVScheduleScriptable(None, *times)
    q.QVSchedule_ReSchedule(s)
    assert q.QVSchedule_GetNextTime(s) == after
    assert q.QVSchedule_GetStartTime(s) == float(times[0])


def test_position_and_rotation_are_views_and_the_relative_position_a_copy():
    class Overriding(quarvel.QVAgent):
        def GetX(self):
            return -99.0

    a, b = Overriding(42), q.new_QVAgent(None, 43)
    q.QVPoint_SetX(q.QVObject_GetPosition(a), 4.0)
    q.QVPoint_Set(q.QVObject_GetRotation(a), 0, 0, 0)
    assert q.QVObject_GetX(a) == 4.0 and q.QVObject_GetX(a.this) == 4.0, "the object's own point, natively read"
    q.QVObject_SetPosition(b, 6, 1, 0)
    rel = q.QVObject_GetRelativePosition(a, b)
    assert rel.this.own() is True and (rel.GetX(), rel.GetY(), rel.GetZ()) == (2.0, 1.0, 0.0)
    rel.SetX(100)
    q.QVObject_SetPosition(b, 0, 0, 0)
    assert (rel.GetX(), q.QVObject_GetX(a), q.QVObject_GetX(b)) == (100.0, 4.0, 0.0)
    view = q.QVObject_GetPosition(b)
    assert view.this.own() is False
    q.QVObject_SetPosition(b, 7, 8, 9)
    assert (view.GetX(), view.GetY(), view.GetZ()) == (7.0, 8.0, 9.0)
