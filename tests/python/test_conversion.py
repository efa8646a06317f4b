"""Values across the boundary: one matrix of declared type x offered value,
run through real module functions, then overloads and abstract classes."""

import math

import pytest

import _quarvel as q

FLT_MAX = 3.4028234663852886e38


def obj():
    return q.new_QVObject(None)


def sched():
    return q.new_QVScheduleScriptable(None, 0.0)


def world():
    return q.new_QVWorld(None)


# Each declared type: (call that stores v and returns what was stored,
# function name, argument number, declared text).
def store_int(v):
    o = obj()
    q.QVObject_SetType(o, v)
    return v if q.QVObject_IsType(o, v) else None


def store_float(v):
    p = q.new_QVPoint(0.0, 0.0, 0.0)
    q.QVPoint_SetX(p, v)
    return q.QVPoint_GetX(p)


def store_double(v):
    o = obj()
    q.QVObject_CreateFeatureNumber(o, "n", v)
    return q.QVObject_GetFeatureNumber(o, "n")


def store_time(v):
    w = world()
    q.QVWorld_m_dPROFILEVision_set(w, v)
    return q.QVWorld_m_dPROFILEVision_get(w)


def store_bool(v):
    o = obj()
    q.QVObject_SetActive(o, v)
    return q.QVObject_IsActive(o)


def store_string(v):
    s = sched()
    q.QVSchedule_SetName(s, v)
    return q.QVSchedule_GetName(s)


def store_uint(v):
    c = q.new_QVNLConnection(None)
    q.QVNLConnection_SetGroup(c, v)
    return q.QVNLConnection_GetGroup(c)


KINDS = {
    "int": (store_int, "QVObject_SetType", 2, "int"),
    "float": (store_float, "QVPoint_SetX", 2, "float"),
    "double": (store_double, "QVObject_CreateFeatureNumber", 3, "double"),
    "QVTime": (store_time, "QVWorld_m_dPROFILEVision_set", 2, "quarvel::QVTime"),
    "bool": (store_bool, "QVObject_SetActive", 2, "bool"),
    "string": (store_string, "QVSchedule_SetName", 2, "std::string"),
    "unsigned int": (store_uint, "QVNLConnection_SetGroup", 2, "unsigned int"),
}

OK, TE, OE = "ok", TypeError, OverflowError

MATRIX = [
    # kind, offered, expected stored value or exception type
    ("int", 7, (OK, 7)),
    ("int", True, (OK, 1)),
    ("int", False, (OK, 0)),
    ("int", -2 ** 31, (OK, -2 ** 31)),
    ("int", 2 ** 31 - 1, (OK, 2 ** 31 - 1)),
    ("int", 2 ** 31, (TE,)),
    ("int", -2 ** 31 - 1, (TE,)),
    ("int", 2.0, (TE,)),
    ("int", "1", (TE,)),
    ("int", None, (TE,)),
    ("unsigned int", 0, (OK, 0)),
    ("unsigned int", 4294967295, (OK, 4294967295)),
    ("unsigned int", -1, (OE,)),
    ("unsigned int", -2 ** 31, (OE,)),
    ("unsigned int", -2 ** 31 - 1, (TE,)),
    ("unsigned int", 4294967296, (TE,)),
    ("unsigned int", 1.0, (TE,)),
    ("float", 1.5, (OK, 1.5)),
    ("float", 3, (OK, 3.0)),
    ("float", 3.4e38, (OK, pytest.approx(3.4e38, rel=1e-6))),
    ("float", FLT_MAX, (OK, pytest.approx(FLT_MAX))),
    ("float", 1e39, (OE,)),
    ("float", -1e39, (OE,)),
    ("float", float("inf"), (OE,)),
    ("float", "1.0", (TE,)),
    ("double", 2.5, (OK, 2.5)),
    ("double", 2, (OK, 2.0)),
    ("double", 2 ** 62, (OK, float(2 ** 62))),
    ("double", 1e300, (OK, 1e300)),
    ("double", 10 ** 400, (TE,)),
    ("double", "2", (TE,)),
    ("double", None, (TE,)),
    ("QVTime", 3, (OK, 3.0)),
    ("QVTime", 0.25, (OK, 0.25)),
    ("QVTime", [], (TE,)),
    ("bool", True, (OK, True)),
    ("bool", False, (OK, False)),
    ("bool", 7, (OK, True)),
    ("bool", 0, (OK, False)),
    ("bool", 0.0, (TE,)),
    ("bool", 2 ** 31, (TE,)),
    ("bool", None, (TE,)),
    ("string", "scout", (OK, "scout")),
    ("string", "a\0b", (OK, "a\0b")),
    ("string", "Grüße", (OK, "Grüße")),
    ("string", b"raw\xff", (OK, "raw\udcff")),
    ("string", "\udcff", (OK, "\udcff")),
    ("string", None, (TE,)),
    ("string", 5, (TE,)),
]


@pytest.mark.parametrize("kind,value,expected", MATRIX, ids=lambda x: repr(x)[:20])
def test_conversion_matrix(kind, value, expected):
    store, fn, argn, decl = KINDS[kind]
    if expected[0] == OK:
        assert store(value) == expected[1]
    else:
        with pytest.raises(expected[0]) as e:
            store(value)
        assert type(e.value) is expected[0]
        assert str(e.value) == "in method '%s', argument %d of type '%s'" % (fn, argn, decl)


def test_float_accepts_nan():
    assert math.isnan(store_float(float("nan")))


def test_results_by_type():
    assert type(q.QVOS_GetRandomSeed()) is int
    assert type(q.QVOS_GetTime()) is float
    assert q.QVObject_IsActive(obj()) is True
    s = sched()
    assert q.QVSchedule_GetName(s) == "" and type(q.QVSchedule_GetName(s)) is str


POINTER_CASES = [
    # function, args, exception, text
    ("QVWorld_RegisterThing", lambda: (world(), q.new_QVAgent(None)), TypeError,
     "in method 'QVWorld_RegisterThing', argument 2 of type 'quarvel::QVThing *'"),
    ("QVWorld_RegisterThing", lambda: (world(), "thing"), TypeError,
     "in method 'QVWorld_RegisterThing', argument 2 of type 'quarvel::QVThing *'"),
    ("QVObject_GetRelativePosition", lambda: (obj(), None), ValueError,
     "invalid null reference in method 'QVObject_GetRelativePosition', argument 2 of type 'quarvel::QVObject &'"),
    ("QVWorld_GetRandomValidLocation", lambda: (world(), q.new_QVPoint(0, 0, 0), None), ValueError,
     "invalid null reference in method 'QVWorld_GetRandomValidLocation', argument 3 of type 'quarvel::QVPoint &'"),
    ("QVObject_GetX", lambda: (None,), ValueError,
     "invalid null reference in method 'QVObject_GetX', argument 1 of type 'quarvel::QVObject *'"),
    ("QVObject_GetX", lambda: (q.new_QVPoint(0, 0, 0),), TypeError,
     "in method 'QVObject_GetX', argument 1 of type 'quarvel::QVObject *'"),
    ("QVThing_Init", lambda: (q.new_QVAgent(None),), TypeError,
     "in method 'QVThing_Init', argument 1 of type 'quarvel::QVThing *'"),
    ("QVWorld_AddSchedule", lambda: (world(), None), ValueError,
     "invalid null reference in method 'QVWorld_AddSchedule', argument 2 of type 'quarvel::QVSchedule *'"),
]


@pytest.mark.parametrize("fn,args,exc,text", POINTER_CASES, ids=[c[0] for c in POINTER_CASES])
def test_pointer_arguments(fn, args, exc, text):
    with pytest.raises(exc) as e:
        getattr(q, fn)(*args())
    assert type(e.value) is exc and str(e.value) == text


def test_derived_objects_convert_to_their_bases():
    agent, thing = q.new_QVAgent(None), q.new_QVThing(None)
    q.QVObject_SetPosition(agent, 1.0, 2.0, 3.0)
    assert q.QVObject_GetY(agent) == 2.0
    assert q.QVObject_GetID(thing) >= 0
    # The agent's interface part is another address: the conversion adjusts.
    q.QVObject_SetPosition(agent, 4.0, 5.0, 6.0)
    assert q.QVAgentInterface_GetX(agent) == 4.0
    sim = q.new_CPhysicsAgent(None)
    import _quarvel_peer
    assert _quarvel_peer.peer_address(sim) != 0  # CSimObject * accepts it
    with pytest.raises(TypeError):
        q.disown_CAgent(sim)  # CAgent * does not
    assert q.CSimObject_GetType(sim) == q.cvar.CSimObject_TYPE_PHYSICSAGENT
    assert q.CPhysicsObject_GetMass(sim) == 0.0
    with pytest.raises(TypeError, match="in method 'CAgent_IsDead', argument 1 of type 'CAgent \\*'"):
        q.CAgent_IsDead(sim)
    with pytest.raises(TypeError, match="argument 1 of type 'quarvel::QVThing \\*'"):
        q.QVThing_Init(q.new_QVAgent(None))


def test_pointer_results_are_typed_as_declared_never_as_the_actual_class():
    agent = q.new_CAgent(None)
    q.CWorld_AddObject(agent)
    got = q.CWorld_GetObject(q.CSimObject_GetID(agent))
    assert repr(got).startswith("<PyProxyObject of type 'CSimObject *'")
    assert q.CSimObject_GetType(got) == q.cvar.CSimObject_TYPE_AGENT
    with pytest.raises(TypeError, match="in method 'CAgent_IsDead', argument 1 of type 'CAgent \\*'"):
        q.CAgent_IsDead(got)
    assert q.CAgent_IsDead(agent) is False
    agent.disown()
    q.CWorld_RemoveObject(q.CSimObject_GetID(agent))


def test_object_argument_from_attribute_this():
    class Holder:
        pass

    h = Holder()
    h.this = q.new_QVPoint(1.0, 2.0, 3.0)
    assert q.QVPoint_GetY(h) == 2.0
    nested = Holder()
    nested.this = h
    assert q.QVPoint_GetZ(nested) == 3.0

    class ClassAttribute:
        this = h.this

    with pytest.raises(TypeError):
        q.QVPoint_GetX(ClassAttribute())
    elsewhere = Holder()
    elsewhere.that = h.this  # the one attribute, under another name
    with pytest.raises(TypeError):
        q.QVPoint_GetX(elsewhere)
    import weakref
    assert q.QVPoint_GetX(weakref.proxy(h)) == 1.0


OVERLOADS = [
    ("new_QVObject", (None, "x")), ("new_QVObject", (None, 1, 2)), ("new_QVObject", ()),
    ("new_QVObject", (None, 1.0)), ("new_QVThing", (None, "7")),
    ("new_QVAgent", (None, "scout")), ("new_QVSchedule", (None, "x")), ("new_QVSchedule", (None,)),
    ("new_QVSchedule", (None, 1.0, 2.0, 3.0)), ("new_QVScheduleScriptable", (None, None)),
    ("CWorld_RemoveObject", ("3",)), ("CWorld_RemoveObject", (1, 2)), ("CWorld_RemoveObject", ()),
    ("CWorld_RemoveObject", (1.0,)), ("QVAction_Activate", (None, "1")),
]


@pytest.mark.parametrize("fn,args", OVERLOADS)
def test_no_matching_overload(fn, args):
    with pytest.raises(NotImplementedError) as e:
        getattr(q, fn)(*args)
    assert str(e.value) == "No matching function for overloaded '%s'" % fn


def test_overload_candidates_by_count():
    o1, o2 = q.new_QVObject(None), q.new_QVObject(None)
    assert q.QVObject_GetID(o2) == q.QVObject_GetID(o1) + 1
    o42 = q.new_QVObject(None, 42)
    assert q.QVObject_GetID(o42) == 42
    assert q.QVObject_GetID(q.new_QVObject(None)) == q.QVObject_GetID(o2) + 1
    assert q.QVObject_GetID(q.new_QVThing(None, True)) == 1
    one_shot = q.new_QVScheduleScriptable(None, 3)
    assert (q.QVSchedule_IsRepeatable(one_shot), q.QVSchedule_GetRepeatTime(one_shot),
            q.QVSchedule_GetNextTime(one_shot), q.QVSchedule_GetStartTime(one_shot)) == (False, 0.0, 3.0, 3.0)
    assert q.QVSchedule_GetOwnedByLib(one_shot) is False
    repeating = q.new_QVScheduleScriptable(None, 1.0, 0.5)
    assert (q.QVSchedule_IsRepeatable(repeating), q.QVSchedule_GetRepeatTime(repeating)) == (True, 0.5)


def test_overload_with_a_proxy_of_a_destroyed_object_picks_its_candidate():
    t = q.new_CThing(None)
    q.delete_CThing(t)
    with pytest.raises(RuntimeError, match="in method 'CWorld_RemoveObject', argument 1 of type 'CSimObject \\*'"):
        q.CWorld_RemoveObject(t)


ABSTRACT = [
    ("new_QVSchedule", (None, 1.0)), ("new_QVSchedule", (None, 1.0, 2.0)), ("new_QVFeature", (None,)),
    ("new_QVAgentInterface", (None,)), ("new_QVAction", (None,)), ("new_QVPerception", (None,)),
    ("new_QVBrain", (None,)), ("new_QVNLAction", (None,)), ("new_QVNLPerception", (None,)),
    ("new_QVNLPerceptionWithParameter", (None,)),
]


@pytest.mark.parametrize("fn,args", ABSTRACT)
def test_classes_used_only_through_subclasses_refuse_none(fn, args):
    with pytest.raises(RuntimeError) as e:
        getattr(q, fn)(*args)
    assert str(e.value) == "accessing abstract class or protected constructor"


def test_wrong_argument_count_is_the_interpreters_error():
    with pytest.raises(TypeError, match="QVPoint_SetX"):
        q.QVPoint_SetX(q.new_QVPoint(0, 0, 0))
    with pytest.raises(TypeError, match="QVOS_GetTime"):
        q.QVOS_GetTime(1)


@pytest.mark.parametrize("fn, count, given", [
    ("QVObject_GetX", 1, 0), ("QVObject_GetX", 1, 2),
    ("QVPoint_SetX", 2, 0), ("QVPoint_SetX", 2, 1), ("QVPoint_SetX", 2, 3),
    ("QVObject_SetPosition", 4, 3), ("QVObject_SetPosition", 4, 5),
    ("QVWorld_GetInstance", 0, 1), ("QVWorld_GetInstance", 0, 2),
])
def test_wrong_argument_count_text(fn, count, given):
    with pytest.raises(TypeError) as e:
        getattr(q, fn)(*[0.0] * given)
    assert str(e.value) == "%s() takes exactly %d argument%s (%d given)" % (fn, count, "" if count == 1 else "s", given)
