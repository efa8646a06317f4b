"""Simulated objects, their agent and thing kinds and the event handler,
driven from a script without a window: identifiers, kinds, poses, the engine
objects they are bound to, registration, argument errors, and the hooks of
Python subclasses."""

import gc

import pytest

import quarvel
import _quarvel as q

KINDS = [
    (quarvel.CSimObject, 0), (quarvel.CPhysicsObject, 1), (quarvel.CPhysicsAgent, 2),
    (quarvel.CAgent, 3), (quarvel.CThing, 4), (quarvel.CPhysicsThing, 5),
]


@pytest.fixture
def registered():
    """Objects a test registers with the world runner; they live until the
    registry is emptied, so it never holds a destroyed object."""
    keep = []
    yield keep
    q.CWorld_DestroyWorld()
    del keep[:]
    gc.collect()


def engine_world():
    return quarvel.QVWorld.GetInstance()


def bridge_or_skip(cls_name):
    holder = object()
    try:
        p = getattr(q, "new_" + cls_name)(holder)
    except NotImplementedError as e:
        pytest.skip("no bridge class yet: %s" % e)
    getattr(q, "delete_" + cls_name)(p)


def test_identifiers_count_up_whatever_the_kind():
    ids = [cls().GetID() for cls, _ in KINDS]
    assert ids == list(range(ids[0], ids[0] + len(KINDS)))
    a, b = q.new_CSimObject(None), q.new_CAgent(None)
    assert q.CSimObject_GetID(b) == q.CSimObject_GetID(a) + 1


@pytest.mark.parametrize("cls,code", KINDS, ids=[k[0].__name__ for k in KINDS])
def test_kind_codes_and_initial_state(cls, code):
    o = cls()
    assert o.GetType() == code
    assert (o.GetX(), o.GetY(), o.GetZ()) == (0.0, 0.0, 0.0)
    assert (o.GetRotationX(), o.GetRotationY(), o.GetRotationZ()) == (0.0, 0.0, 0.0)
    assert o.IsActive() is True and o.IsInitialized() is False
    assert o.GetNode() is None


def test_set_type_takes_any_int():
    o = quarvel.CSimObject()
    o.SetType(42)
    assert o.GetType() == 42
    o.SetType(-3)
    assert q.CSimObject_GetType(o) == -3


def test_pose_ints_and_floats_mixed():
    o = quarvel.CSimObject()
    q.CSimObject_SetPos(o, 1, 2.5, 3)
    assert (o.GetX(), o.GetY(), o.GetZ()) == (1.0, 2.5, 3.0)
    assert type(o.GetX()) is float
    o.SetRotation(10, 20.25, -30)
    assert (o.GetRotationX(), o.GetRotationY(), o.GetRotationZ()) == (10.0, 20.25, -30.0)


@pytest.mark.parametrize("cls,get_engine", [
    (quarvel.CAgent, "GetQVAgent"), (quarvel.CThing, "GetQVThing"),
    (quarvel.CPhysicsAgent, "GetQVAgent"), (quarvel.CPhysicsThing, "GetQVThing"),
], ids=["CAgent", "CThing", "CPhysicsAgent", "CPhysicsThing"])
def test_kinds_copy_their_pose_into_the_engine_object_as_floats(cls, get_engine):
    o = cls()
    o.SetPos(0.1, 2, -3)
    o.SetRotation(45, 0.3, 0)
    e = getattr(o, get_engine)()
    assert e.GetID() == o.GetID()
    assert o.GetX() == 0.1  # the object keeps the double
    assert e.GetX() == pytest.approx(0.1) and e.GetX() != 0.1
    assert (e.GetY(), e.GetZ(), e.GetXrot()) == (2.0, -3.0, 45.0)
    assert e.GetYrot() == pytest.approx(0.3)


def test_plain_object_moves_no_engine_object():
    o = quarvel.CSimObject()
    o.SetPos(5, 5, 5)
    assert o.GetQVObject() is None


def test_engine_objects_come_back_typed_as_declared():
    a = quarvel.CAgent()
    as_object = a.GetQVObject()
    as_agent = a.GetQVAgent()
    assert type(as_object) is quarvel.QVObject
    assert type(as_agent) is quarvel.QVAgent
    assert as_object.GetID() == as_agent.GetID() == a.GetID()
    assert as_agent.this.own() is False
    t = quarvel.CThing()
    assert type(t.GetQVThing()) is quarvel.QVThing and type(t.GetQVObject()) is quarvel.QVObject


def test_die_marks_only_the_world_runner_agent():
    a = quarvel.CAgent()
    assert a.IsDead() is False
    a.Die()
    assert a.IsDead() is True
    assert q.QVAgentInterface_IsDead(a.GetQVAgent()) is False


def test_set_name_names_the_engine_agent():
    if not hasattr(q, "QVAgent_GetName"):
        pytest.skip("QVAgent_GetName is not in the table yet")
    a = quarvel.CAgent()
    a.SetName("scout")
    assert q.QVAgent_GetName(a.GetQVAgent()) == "scout"
    a.SetName("with\0zero")
    assert q.QVAgent_GetName(a.GetQVAgent()) == "with\0zero"


def test_set_active_reaches_the_engine_object():
    a = quarvel.CAgent()
    a.SetActive(False)
    assert a.IsActive() is False and a.GetQVAgent().IsActive() is False
    a.SetActive(1)
    assert a.GetQVAgent().IsActive() is True


def test_without_a_window_graphics_fail_and_the_rest_is_harmless(registered):
    o = quarvel.CAgent()
    assert o.CreateGraphics() is False
    assert o.Init() is False  # active: it needs a scene node
    assert o.IsInitialized() is False and quarvel.CWorld.GetObject(o.GetID()) is None
    # None of these needs a scene; none may fail without one.
    o.SetMesh(0)
    o.SetMesh(-5)
    o.SetTexture(99)
    o.SetScale(2, 2, 2)
    o.SetColor(1, 0.5, 0)
    o.SetFrameLoop(0, 10)
    o.AddFeatureLabel("energy")
    o.CreateFeatureLabels()
    o.RemoveFeatureLabels()
    o.DrawBoundingBox()
    o.OnBeforeRender()
    o.OnObjectUpdate()
    o.RemoveGraphics()
    o.OnDelete()
    o.Reproduce()
    o.Destroy()
    assert o.GetNode() is None


@pytest.mark.parametrize("cls", [quarvel.CSimObject, quarvel.CAgent, quarvel.CThing],
                         ids=["CSimObject", "CAgent", "CThing"])
def test_inactive_objects_register_without_graphics(cls, registered):
    o = cls()
    registered.append(o)
    o.SetActive(False)
    assert o.Init() is True and o.IsInitialized() is True
    assert quarvel.CWorld.GetObject(o.GetID()).GetID() == o.GetID()
    engine = engine_world().GetObject(o.GetID())
    if cls is quarvel.CSimObject:
        assert engine is None
    else:
        assert engine.GetID() == o.GetID()
        assert o.Init() is True  # a second Init registers nothing twice


def test_removing_a_registered_agent_destroys_it_and_its_engine_agent():
    a = quarvel.CAgent()
    a.SetActive(False)
    a.Init()
    n = a.GetID()
    assert engine_world().GetObject(n) is not None
    a.this.disown()  # the world runner destroys it
    quarvel.CWorld.RemoveObject(n)
    assert quarvel.CWorld.GetObject(n) is None
    assert engine_world().GetObject(n) is None
    with pytest.raises(RuntimeError):
        a.GetID()


ARG_ERRORS = [
    (q.CSimObject_SetPos, lambda o: (o, 1, 2, "3"), TypeError,
     "in method 'CSimObject_SetPos', argument 4 of type 'double'"),
    (q.CSimObject_SetPos, lambda o: (o, "1", 2, 3), TypeError,
     "in method 'CSimObject_SetPos', argument 2 of type 'double'"),
    (q.CSimObject_SetType, lambda o: (o, 2.0), TypeError,
     "in method 'CSimObject_SetType', argument 2 of type 'int'"),
    (q.CSimObject_AddFeatureLabel, lambda o: (o, None), TypeError,
     "in method 'CSimObject_AddFeatureLabel', argument 2 of type 'std::string'"),
    (q.CSimObject_SetActive, lambda o: (o, 0.0), TypeError,
     "in method 'CSimObject_SetActive', argument 2 of type 'bool'"),
    (q.CSimObject_GetX, lambda o: (None,), ValueError,
     "in method 'CSimObject_GetX', argument 1 of type 'CSimObject \\*'"),
    (q.CSimObject_GetX, lambda o: ("obj",), TypeError,
     "in method 'CSimObject_GetX', argument 1 of type 'CSimObject \\*'"),
    (q.CAgent_SetName, lambda o: (o, 5), TypeError,
     "in method 'CAgent_SetName', argument 2 of type 'std::string'"),
    (q.CAgent_SetRotation, lambda o: (o, 1, 2), TypeError, "CAgent_SetRotation"),
]


@pytest.mark.parametrize("fn,args,exc,text", ARG_ERRORS,
                         ids=["%s-%d" % (e[0].__name__, i) for i, e in enumerate(ARG_ERRORS)])
def test_argument_errors(fn, args, exc, text):
    a = quarvel.CAgent()
    with pytest.raises(exc, match=text):
        fn(*args(a))
    assert a.GetX() == 0.0  # nothing was called


KIND_REFUSALS = [
    (q.CAgent_IsDead, quarvel.CPhysicsAgent, "CAgent"),
    (q.CAgent_GetQVAgent, quarvel.CSimObject, "CAgent"),
    (q.CThing_GetQVThing, quarvel.CAgent, "CThing"),
    (q.CThing_SetPos, quarvel.CPhysicsThing, "CThing"),
]


@pytest.mark.parametrize("fn,cls,declared", KIND_REFUSALS,
                         ids=[f[0].__name__ for f in KIND_REFUSALS])
def test_kinds_share_only_the_simulated_object(fn, cls, declared):
    o = cls()
    args = (o, 1, 2, 3) if fn is q.CThing_SetPos else (o,)
    with pytest.raises(TypeError, match="in method '%s', argument 1 of type '%s \\*'"
                       % (fn.__name__, declared)):
        fn(*args)
    # Every kind is a simulated object.
    assert q.CSimObject_GetID(o) == o.GetID()


# ---- the event handler ----------------------------------------------------------

HANDLERS = [
    ("OnKeyDown", (27, 0, False, True)), ("OnKeyUp", (65, 97, True, False)),
    ("OnLeftMouseDown", (1, 2)), ("OnRightMouseDown", (3, 4)), ("OnMiddleMouseDown", (0, 0)),
    ("OnLeftMouseUp", (-1, 5)), ("OnRightMouseUp", (7, 8)), ("OnMiddleMouseUp", (9, 9)),
    ("OnMouseMove", (640, 480)), ("OnMouseWheel", (-1.5,)),
]


@pytest.mark.parametrize("name,args", HANDLERS, ids=[h[0] for h in HANDLERS])
def test_plain_handlers_handle_nothing(name, args):
    h = quarvel.CEventHandler()
    assert getattr(h, name)(*args) is False
    assert getattr(q, "CEventHandler_" + name)(h.this, *args) is False


HANDLER_ERRORS = [
    ("CEventHandler_OnKeyDown", (27, 0, False, 0.5), TypeError, "argument 5 of type 'bool'"),
    ("CEventHandler_OnKeyUp", (27.0, 0, False, False), TypeError, "argument 2 of type 'int'"),
    ("CEventHandler_OnMouseMove", (1, "2"), TypeError, "argument 3 of type 'int'"),
    ("CEventHandler_OnMouseWheel", (1e39,), OverflowError, "argument 2 of type 'float'"),
    ("CEventHandler_OnMouseWheel", (None,), TypeError, "argument 2 of type 'float'"),
    ("CEventHandler_OnEvent", (None,), ValueError,
     "invalid null reference in method 'CEventHandler_OnEvent', argument 2 of type 'irr::SEvent'"),
    ("CEventHandler_OnEvent", (5,), TypeError,
     "in method 'CEventHandler_OnEvent', argument 2 of type 'irr::SEvent'"),
]


@pytest.mark.parametrize("fn,args,exc,text", HANDLER_ERRORS,
                         ids=["%s-%d" % (e[0], i) for i, e in enumerate(HANDLER_ERRORS)])
def test_handler_argument_errors(fn, args, exc, text):
    h = q.new_CEventHandler(None)
    with pytest.raises(exc, match=text):
        getattr(q, fn)(h, *args)


def test_handler_refuses_other_objects_and_wheel_keeps_single_precision():
    with pytest.raises(TypeError, match="argument 1 of type 'CEventHandler \\*'"):
        q.CEventHandler_OnKeyDown(quarvel.CAgent(), 1, 1, False, False)
    h = quarvel.CEventHandler()
    assert h.OnMouseWheel(3.4e38) is False and h.OnMouseWheel(float("nan")) is False


# ---- Python subclasses (through the bridge) -------------------------------------


def test_override_calling_its_base_runs_the_native_setpos_once():
    bridge_or_skip("CAgent")
    calls = []

    class Walker(quarvel.CAgent):
        def SetPos(self, x, y, z):
            calls.append((x, y, z))
            quarvel.CAgent.SetPos(self, x, y, z)  # marked: the native SetPos

    w = Walker()
    q.CSimObject_SetPos(w.this, 1, 2, 3)  # unmarked: native code's view
    assert calls == [(1.0, 2.0, 3.0)]
    assert (w.GetX(), w.GetQVAgent().GetZ()) == (1.0, 3.0)
    w.SetPos(4, 5, 6)  # the override once; its base call does not re-enter it
    assert calls == [(1.0, 2.0, 3.0), (4, 5, 6)] and w.GetX() == 4.0
    q.CAgent_SetPos(w, 7, 8, 9)  # marked from outside: native only
    assert len(calls) == 2 and w.GetQVAgent().GetX() == 7.0


def test_failing_override_below_a_native_hook_is_the_functions_error():
    bridge_or_skip("CSimObject")

    class Fragile(quarvel.CSimObject):
        def OnDelete(self):
            raise KeyError("boom")

    f = Fragile()
    with pytest.raises(KeyError, match="boom"):
        f.Destroy()  # the native Destroy calls the Python OnDelete
    assert f.GetID() >= 0  # still usable


def test_subclassed_handler_answers_through_its_python_method():
    bridge_or_skip("CEventHandler")

    class Keys(quarvel.CEventHandler):
        def OnKeyDown(self, key, char, control, shift):
            return key == 27

    k = Keys()
    assert q.CEventHandler_OnKeyDown(k.this, 27, 0, False, False) is True
    assert q.CEventHandler_OnKeyDown(k.this, 28, 0, False, False) is False
    assert k.OnKeyDown(27, 0, False, False) is True  # the Python method itself
    assert q.CEventHandler_OnKeyDown(k, 27, 0, False, False) is False  # marked: native


def test_subclassed_agent_is_returned_as_itself(registered):
    bridge_or_skip("CAgent")

    class Scout(quarvel.CAgent):
        pass

    s = Scout()
    registered.append(s)
    s.SetActive(False)
    assert s.Init() is True
    assert quarvel.CWorld.GetObject(s.GetID()) is s
    assert q.CWorld_GetObject(s.GetID()) is s
