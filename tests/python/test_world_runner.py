"""The world runner's class-wide functions without a window: settings and
switches, the registry, removal by object and by identifier, text helpers,
handles, argument errors, and the device functions failing cleanly before
start-up. Start-up and the frame loop run under a display in
test_world_runner_window.py."""

import ctypes
import gc

import pytest

import quarvel
import _quarvel as q

W = quarvel.CWorld


@pytest.fixture
def registered():
    """Objects a test registers; they live until the registry is emptied."""
    keep = []
    yield keep
    q.CWorld_DestroyWorld()
    del keep[:]
    gc.collect()


def cell_value(proxy):
    """The handle a cell proxy holds (the proxy's pointer follows the object
    header and points to the cell)."""
    cell = ctypes.c_void_p.from_address(id(proxy) + object.__basicsize__).value
    return ctypes.c_void_p.from_address(cell).value


def inactive(cls):
    o = cls()
    o.SetActive(False)  # registers without a scene node
    return o


def test_methods_are_class_wide():
    assert q.CWorld_GetDrawInfo() is False
    assert W.GetDrawInfo() is False
    h = W()  # a handle only
    assert h.GetDrawInfo() is False
    assert type(h.this).__name__ == "PyProxyObject" and h.this.own() is True
    q.delete_CWorld(h)
    assert q.CWorld_GetDrawInfo() is False
    with pytest.raises(TypeError, match="CWorld_GetDrawInfo"):
        q.CWorld_GetDrawInfo(h)  # no object argument


SWITCHES = [
    # getter, setter, default
    ("GetDrawGraphics", "SetDrawGraphics", True),
    ("GetDrawInfo", "SetDrawInfo", False),
    ("GetDrawFeatureLabels", "SetDrawFeatureLabels", True),
    ("GetLighting", "SetLighting", True),
]


@pytest.mark.parametrize("get,set_,default", SWITCHES, ids=[s[0] for s in SWITCHES])
def test_switches_default_and_round_trip(get, set_, default):
    getter, setter = getattr(q, "CWorld_" + get), getattr(q, "CWorld_" + set_)
    assert getter() is default
    setter(not default)
    assert getter() is (not default)
    setter(7)  # any int: true
    assert getter() is True
    setter(default)
    assert getter() is default


def test_setters_without_a_getter_accept_their_values():
    for fn, args in [("SetGravity", (-9.81,)), ("SetDrawBoundingBox", (True,)),
                     ("SetUsePhysics", (True,)), ("SetWindowSize", (320, 240)),
                     ("SetFullScreen", (False,)), ("SetAverageEnergy", (1.5,)),
                     ("SetAverageReproductions", (2,)), ("SetTimeStep", (1.0,)),
                     ("SetDrawBoundingBox", (False,)), ("SetWindowSize", (800, 600))]:
        assert getattr(q, "CWorld_" + fn)(*args) is None, fn


def test_time_step_before_start_up_leaves_the_engine_world_alone():
    ew = quarvel.QVWorld.GetInstance()
    ew.SetRealTime(False)
    ew.SetComputacionalTimeDelta(0.25)
    W.SetTimeStep(0.5)
    t0 = W.GetTime()
    ew.UpdateTime()
    assert W.GetTime() == t0 + 0.25 == ew.GetTime()
    assert type(W.GetTime()) is float
    W.SetTimeStep(1.0)


def test_before_start_up_device_results_are_none(capsys):
    assert W.GetQVWorld() is None
    assert W.GetSceneManager() is None and W.GetDriver() is None and W.GetFont() is None
    assert W.GetElapsedTime() == 0.0
    # The functions that need the window do nothing without one.
    W.SetFont("no-such-font.xml")
    assert W.GetFont() is None
    assert W.AddMesh("no-such-mesh.obj") == -1
    assert W.AddTexture("no-such-texture.png") == -1
    assert W.GetMesh(0) is None and W.GetTexture(-1) is None and W.GetMesh(12345) is None
    W.AddLight(0, 10, 0, 1, 1, 1, 100)
    W.SetEventHandler(quarvel.CEventHandler())
    W.SetEventHandler(None)
    W.UpdateEntitiesAfterPhysics()
    W.CreateFeatureLabels()
    W.RemoveFeatureLabels()
    W.Run()  # reports on stderr and returns
    assert capsys.readouterr().out == ""


def test_physics_handles_are_owned_cells():
    for fn, name in [(W.GetSpace, "dSpaceID *"), (W.GetWorld, "dWorldID *"),
                     (W.GetJointGroup, "dJointGroupID *")]:
        a, b = fn(), fn()
        assert name in repr(a)
        assert a.own() is True and a is not b and a != b
        assert cell_value(a) == cell_value(b) is None  # no physics world yet


def test_double2string_and_wide_text():
    cases = [(1.0, "1.0000"), (-2.5, "-2.5000"), (0.00005, "0.0001"), (3, "3.0000"),
             (123456789.123456, "123456789.1235"), (float("inf"), "inf")]
    assert [W.Double2String(v) for v, _ in cases] == [t for _, t in cases]
    w = W.String2wchar("héllo")
    assert "wchar_t *" in repr(w) and w.own() is True  # the copy goes with its proxy
    assert ctypes.wstring_at(ctypes.c_void_p.from_address(id(w) + object.__basicsize__).value) == "héllo"


def test_print_message_goes_to_standard_output(capsys):
    W.PrintMessage("frame 10")
    W.PrintMessage("")
    assert capsys.readouterr().out == "frame 10\n\n"


def test_registry_add_get_and_taken_identifiers(registered):
    a, b = quarvel.CAgent(), quarvel.CThing()
    registered += [a, b]
    assert W.GetObject(a.GetID()) is None
    W.AddObject(a)
    W.AddObject(a)
    got = W.GetObject(a.GetID())
    # Typed as declared: a plain agent comes back as a simulated object.
    assert type(got) is quarvel.CSimObject and got.GetID() == a.GetID()
    assert got.this.own() is False
    with pytest.raises(TypeError, match="in method 'CAgent_IsDead', argument 1 of type 'CAgent \\*'"):
        q.CAgent_IsDead(got)
    # A taken identifier is ignored: the first object stays.
    b.SetType(99)
    q.CSimObject_SetType(a, 77)
    impostor = quarvel.CSimObject()
    registered.append(impostor)
    impostor_id = impostor.GetID()
    W.AddObject(b)
    assert W.GetObject(b.GetID()).GetType() == 99
    assert W.GetObject(a.GetID()).GetType() == 77
    assert W.GetObject(impostor_id) is None
    # The registry does not own: the proxies keep their flags.
    assert a.this.own() is True and b.this.own() is True


def test_add_object_refuses_none_and_non_objects():
    with pytest.raises(ValueError, match="invalid null reference in method 'CWorld_AddObject', "
                                         "argument 1 of type 'CSimObject \\*'"):
        W.AddObject(None)
    with pytest.raises(TypeError, match="in method 'CWorld_AddObject', argument 1 of type 'CSimObject \\*'"):
        W.AddObject(quarvel.CEventHandler())


def test_remove_by_identifier_that_is_not_registered_prints(capsys):
    assert W.RemoveObject(987654) is None
    assert capsys.readouterr().out == "Error removing object.\n"


def test_remove_by_identifier_destroys_the_object_and_its_engine_object():
    a = inactive(quarvel.CAgent)
    assert a.Init() is True
    n = a.GetID()
    assert quarvel.QVWorld.GetInstance().GetObject(n) is not None
    a.this.disown()
    W.RemoveObject(n)
    assert W.GetObject(n) is None and quarvel.QVWorld.GetInstance().GetObject(n) is None
    with pytest.raises(RuntimeError):
        a.GetX()


def test_remove_by_object_also_when_not_registered(capsys):
    t = quarvel.CThing()  # never registered: its engine thing is still its own
    t.this.disown()
    W.RemoveObject(t)
    with pytest.raises(RuntimeError):
        t.GetID()
    o = inactive(quarvel.CSimObject)
    o.Init()
    n = o.GetID()
    o.this.disown()
    W.RemoveObject(o)
    assert W.GetObject(n) is None
    assert capsys.readouterr().out == ""


def test_removing_an_unregistered_object_leaves_the_registry_alone(registered):
    a = inactive(quarvel.CAgent)
    registered.append(a)
    a.Init()
    t = quarvel.CThing()
    t.this.disown()
    q.CWorld_RemoveObject(t)
    assert W.GetObject(a.GetID()).GetID() == a.GetID()


REMOVE_DISPATCH = [
    ((7.0,), NotImplementedError, "No matching function for overloaded 'CWorld_RemoveObject'"),
    (("7",), NotImplementedError, "No matching function for overloaded 'CWorld_RemoveObject'"),
    ((), NotImplementedError, "No matching function for overloaded 'CWorld_RemoveObject'"),
    ((1, 2), NotImplementedError, "No matching function for overloaded 'CWorld_RemoveObject'"),
    ((None,), ValueError, "invalid null reference in method 'CWorld_RemoveObject', "
                          "argument 1 of type 'CSimObject \\*'"),
]


@pytest.mark.parametrize("args,exc,text", REMOVE_DISPATCH, ids=[repr(a[0]) for a in REMOVE_DISPATCH])
def test_remove_object_dispatch_refusals(args, exc, text):
    with pytest.raises(exc, match=text):
        q.CWorld_RemoveObject(*args)


def test_remove_object_true_is_identifier_one(capsys, registered):
    held = W.GetObject(1)
    if held is not None:
        pytest.skip("identifier 1 is registered in this process")
    W.RemoveObject(True)
    assert capsys.readouterr().out == "Error removing object.\n"


def test_remove_object_picks_the_object_candidate_for_an_agent():
    a = quarvel.CAgent()
    a.this.disown()
    W.RemoveObject(a)  # not the int candidate: no line printed, the agent is gone
    with pytest.raises(RuntimeError):
        a.IsDead()


def test_feature_labels_and_lighting_walk_the_registered_objects(registered):
    objs = [inactive(c) for c in (quarvel.CAgent, quarvel.CThing, quarvel.CSimObject)]
    registered += objs
    for o in objs:
        o.AddFeatureLabel("energy")
        assert o.Init() is True
    W.SetDrawFeatureLabels(False)
    W.SetDrawFeatureLabels(True)
    W.SetLighting(False)
    W.SetLighting(True)
    W.CreateFeatureLabels()
    W.RemoveFeatureLabels()
    assert [W.GetObject(o.GetID()).GetID() for o in objs] == [o.GetID() for o in objs]


def test_destroy_world_empties_the_registry_without_destroying():
    o = inactive(quarvel.CThing)
    o.Init()
    W.DestroyWorld()
    assert W.GetObject(o.GetID()) is None
    assert o.GetID() >= 0 and o.GetQVThing() is not None


def test_near_collision_callback():
    o = quarvel.CPhysicsObject()
    g = o.GetGeom()
    W.NearCollisionCallback(None, g, g)  # null shapes, no world: nothing happens
    W.NearCollisionCallback(o, g, g)  # the data pointer takes any proxy
    for args, n in [((None, None, g), 2), ((None, g, None), 3)]:
        with pytest.raises(ValueError, match="invalid null reference in method "
                           "'CWorld_NearCollisionCallback', argument %d of type 'dGeomID'" % n):
            W.NearCollisionCallback(*args)
    with pytest.raises(TypeError, match="argument 1 of type 'void \\*'"):
        W.NearCollisionCallback(5, g, g)
    with pytest.raises(TypeError, match="argument 3 of type 'dGeomID'"):
        W.NearCollisionCallback(None, g, o.GetBody())


ARG_ERRORS = [
    ("CWorld_SetWindowSize", ("800", 600), TypeError, "argument 1 of type 'int'"),
    ("CWorld_SetWindowSize", (800, 600.0), TypeError, "argument 2 of type 'int'"),
    ("CWorld_SetSkyBox", ("u", "d", "l", 4, "f", "b"), TypeError, "argument 4 of type 'std::string'"),
    ("CWorld_SetSkyBox", ("u", "d", "l", "r", "f"), TypeError, "CWorld_SetSkyBox"),
    ("CWorld_AddLight", (0, 0, 0, 1, "1", 1, 10), TypeError, "argument 5 of type 'double'"),
    ("CWorld_AddMesh", (None,), TypeError, "in method 'CWorld_AddMesh', argument 1 of type 'std::string'"),
    ("CWorld_GetObject", (1.0,), TypeError, "argument 1 of type 'int'"),
    ("CWorld_GetObject", (2 ** 31,), TypeError, "argument 1 of type 'int'"),
    ("CWorld_SetDrawInfo", (0.0,), TypeError, "argument 1 of type 'bool'"),
    ("CWorld_SetEventHandler", (quarvel.CAgent,), TypeError, "argument 1 of type 'CEventHandler \\*'"),
    ("CWorld_Double2String", ("1",), TypeError, "argument 1 of type 'double'"),
    ("CWorld_Init", (1,), TypeError, "CWorld_Init"),
]


@pytest.mark.parametrize("fn,args,exc,text", ARG_ERRORS,
                         ids=["%s-%d" % (e[0], i) for i, e in enumerate(ARG_ERRORS)])
def test_argument_errors(fn, args, exc, text):
    with pytest.raises(exc, match=text):
        getattr(q, fn)(*args)
    assert q.CWorld_GetQVWorld() is None  # nothing was started


def test_init_refuses_keywords():
    with pytest.raises(TypeError, match="keyword"):
        q.CWorld_Init(x=1)
