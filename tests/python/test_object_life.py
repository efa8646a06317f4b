"""Object life: owning proxies, delete_, disown/acquire/own, the leak line,
views of other objects' parts and objects destroyed by native code."""

import gc
import weakref

import pytest

import _quarvel as q


def world():
    return q.QVWorld_GetInstance()


def proxy(x):
    """The proxy of a result, whether or not a Python class is bound."""
    return getattr(x, "this", x)


def test_new_gives_a_bare_owning_proxy():
    import quarvel  # binds the classes: new_ still returns bare proxies
    p = q.new_QVObject(None)
    assert type(p).__name__ == "PyProxyObject" and p.own() is True
    assert isinstance(q.QVObject_GetPosition(p), quarvel.QVPoint)
    assert isinstance(quarvel.QVObject().this, type(p))


def held_brain(agent):
    """A weak reference to a Python brain that only `agent` holds: it dies
    when the native agent is destroyed."""
    import quarvel

    class Brain(quarvel.QVBrain):
        pass

    brain = Brain()
    q.QVAgent_SetBrain(agent, brain)
    return weakref.ref(brain)


def test_collecting_an_owning_proxy_destroys_its_object():
    a = q.new_QVAgent(None, 501)
    brain = held_brain(a)
    pos = q.QVObject_GetPosition(a)  # keeps the agent alive
    del a
    gc.collect()
    assert brain() is not None and q.QVPoint_GetX(pos) == 0
    del pos
    gc.collect()
    assert brain() is None


# (kind, registration through the object's Init or the world's Register<Kind>)
REGISTRATIONS = [
    ("QVThing", lambda o: q.QVThing_Init(o)),
    ("QVAgent", lambda o: q.QVAgent_Init(o)),
    ("QVThing", lambda o: q.QVWorld_RegisterThing(world(), o)),
    ("QVAgent", lambda o: q.QVWorld_RegisterAgent(world(), o)),
]


@pytest.mark.parametrize("kind,register", REGISTRATIONS, ids=["thing Init", "agent Init", "RegisterThing",
                                                               "RegisterAgent"])
def test_registration_hands_the_object_to_the_engine_world(kind, register):
    ids = range(510, 513)
    for n in ids:
        o = getattr(q, "new_" + kind)(None, n)
        register(o)
        assert o.own() is False
    del o
    gc.collect()
    # An agent that sees all sees every one of them, not only the last.
    assert [q.QVWorld_GetObject(world(), n) is not None for n in ids] == [True] * 3
    for n in ids:
        q.QVWorld_RemoveObject(world(), n)  # the world destroys what it removes
        assert q.QVWorld_GetObject(world(), n) is None


def test_a_second_registration_under_a_taken_identifier_hands_nothing_over():
    first, second = q.new_QVAgent(None, 514), q.new_QVAgent(None, 514)
    q.QVAgent_Init(first)
    q.QVAgent_Init(second)  # ignored: 514 is taken
    assert (first.own(), second.own()) == (False, True)
    brain = held_brain(second)
    del second
    gc.collect()  # Python's: collected, it is destroyed
    assert brain() is None
    q.QVWorld_RemoveAgent(world(), 514)


def test_disowned_proxy_leaves_its_object_alive():
    t = q.new_QVThing(None, 502)
    q.QVThing_Init(t)
    t.disown()
    assert t.own() is False
    del t
    gc.collect()
    assert q.QVWorld_GetObject(world(), 502) is not None
    q.QVWorld_RemoveThing(world(), 502)
    assert q.QVWorld_GetObject(world(), 502) is None


def test_own_reports_and_sets_the_flag():
    p = q.new_QVPoint(0, 0, 0)
    assert p.own() is True
    assert p.own(False) is True and p.own() is False
    assert p.own(1) is False and p.own() is True
    p.disown()
    assert p.own() is False
    p.acquire()
    assert p.own() is True


def test_delete_destroys_at_once_and_clears_the_flag():
    t = q.new_QVThing(None, 503)
    q.QVThing_Init(t)
    assert q.delete_QVThing(t) is None
    assert t.own() is False
    assert q.QVWorld_GetObject(world(), 503) is None
    assert q.delete_QVThing(None) is None


def test_delete_destroys_also_through_a_non_owning_proxy():
    t = q.new_QVThing(None, 504)
    q.QVThing_Init(t)
    view = q.QVWorld_GetObject(world(), 504)
    assert proxy(view).own() is False
    q.delete_QVObject(view)
    assert q.QVWorld_GetObject(world(), 504) is None
    t.disown()


def test_a_proxy_of_a_destroyed_object_is_refused_not_reached():
    t = q.new_QVThing(None, 505)
    q.QVThing_Init(t)
    q.delete_QVThing(t)
    with pytest.raises(RuntimeError, match="argument 1 of type 'quarvel::QVObject \\*'"):
        q.QVObject_GetID(t)
    with pytest.raises(RuntimeError):
        q.delete_QVThing(t)  # no second destruction


def test_agent_removed_by_the_engine_world_is_not_destroyed_again():
    a = q.new_QVAgent(None, 506)
    q.QVWorld_RegisterAgent(world(), a)
    q.QVWorld_RemoveAgent(world(), 506)  # the world destroys it
    with pytest.raises(RuntimeError):
        q.QVObject_GetX(a)
    assert a.own() is False  # the world took it at registration
    a.acquire()
    del a
    gc.collect()  # must destroy nothing


def test_one_shot_schedule_that_ran():
    w = q.new_QVWorld(None)
    q.QVWorld_SetRealTime(w, False)
    s = q.new_QVScheduleScriptable(None, 0.5)
    q.QVWorld_AddSchedule(w, s)
    q.QVWorld_UpdateTime(w)
    q.QVWorld_Scheduler(w)  # due: runs, and the world destroys it
    with pytest.raises(RuntimeError):
        q.QVSchedule_GetName(s)
    del s
    gc.collect()


def test_static_world_is_never_deleted():
    with pytest.raises(ValueError):
        q.delete_QVWorld(q.QVWorld_GetInstance())
    w = proxy(q.QVWorld_GetInstance())
    assert q.QVWorld_GetTime(w) == q.QVWorld_GetTime(q.QVWorld_GetInstance())
    w.acquire()
    del w
    gc.collect()  # the refusal is reported as unraisable, the world lives
    assert q.QVWorld_GetObject(q.QVWorld_GetInstance(), -12345) is None


def test_owning_proxy_without_destroy_function_prints_the_leak_line(capsys):
    m = q.QVWorld_GetObjectMap(world())
    assert m.own() is False
    m.acquire()
    del m
    gc.collect()
    assert capsys.readouterr().out == (
        "pyproxy detected a memory leak of type 'std::map<int,quarvel::QVObject *,std::less<int >,"
        "std::allocator<std::pair<int const,quarvel::QVObject * > > > *', no destructor found.\n")
    q.QVWorld_GetObjectMap(world())  # the map is intact
    del_silently = q.QVWorld_GetObjectMap(world())
    del del_silently
    gc.collect()
    assert capsys.readouterr().out == ""


def test_owned_copy_and_views_of_parts():
    a, b = q.new_QVObject(None), q.new_QVObject(None)
    q.QVObject_SetPosition(a, 1, 2, 3)
    q.QVObject_SetPosition(b, 4, 6, 8)
    rel = q.QVObject_GetRelativePosition(a, b)
    assert proxy(rel).own() is True
    pos = q.QVObject_GetPosition(a)
    assert proxy(pos).own() is False
    q.QVPoint_SetX(pos, 10.0)
    assert q.QVObject_GetX(a) == 10.0
    x = q.QVPoint_GetX(rel)
    q.QVObject_SetPosition(a, 0, 0, 0)
    assert q.QVPoint_GetX(rel) == x  # the copy is independent
    del pos
    gc.collect()
    assert q.QVObject_GetX(a) == 0.0  # collecting the view destroyed nothing


def test_bound_class_gets_results_and_destroys_through_py_destroy():
    import quarvel
    a = quarvel.QVObject()
    a.SetPosition(1.0, 2.0, 3.0)
    rel = a.GetRelativePosition(quarvel.QVObject())
    assert type(rel) is quarvel.QVPoint and rel.this.own() is True
    assert quarvel.QVPoint.__py_destroy__ is q.delete_QVPoint
    assert type(quarvel.QVWorld.GetInstance()) is quarvel.QVWorld
    assert quarvel.QVWorld.GetInstance().this.own() is False
    # A pointer result is typed as declared: an agent comes back as QVObject.
    ag = quarvel.QVAgent(507)
    quarvel.QVWorld.GetInstance().RegisterAgent(ag)
    got = quarvel.QVWorld.GetInstance().GetObject(507)
    assert type(got) is quarvel.QVObject
    quarvel.QVWorld.GetInstance().RemoveAgent(507)


def test_disown_of_plain_objects_and_none_does_nothing():
    o = q.new_QVObject(None)
    assert q.disown_QVObject(o) is None and o.own() is True
    assert q.disown_QVObject(None) is None
    with pytest.raises(TypeError, match="in method 'disown_QVObject', argument 1 of type 'quarvel::QVObject \\*'"):
        q.disown_QVObject("x")
    with pytest.raises(TypeError, match="in method 'delete_QVAgent', argument 1 of type 'quarvel::QVAgent \\*'"):
        q.delete_QVAgent(q.new_QVThing(None))


def test_register_binds_and_replaces():
    class First:
        __py_destroy__ = q.delete_QVPoint

    class Second:
        pass

    assert q.QVPoint_register(First) is None
    o = q.new_QVObject(None)
    assert type(q.QVObject_GetPosition(o)) is First
    q.QVPoint_register(Second)
    assert type(q.QVObject_GetPosition(o)) is Second
    with pytest.raises(TypeError):
        q.QVPoint_register()
    import quarvel
    q.QVPoint_register(quarvel.QVPoint)


def test_collection_calls_the_destroy_function_with_a_non_owning_proxy(capsys):
    seen = []

    def destroy(p):
        seen.append((type(p).__name__, p.own(), repr(p)))
        return q.delete_QVPoint(p)

    class Recorded:
        __py_destroy__ = destroy

    class NoDestroy:
        pass

    class FailingNew:
        def __new__(cls, *args):
            raise RuntimeError("no instances")

    import quarvel
    a, b = q.new_QVObject(None), q.new_QVObject(None)
    try:
        q.QVPoint_register(Recorded)
        rel = q.QVObject_GetRelativePosition(a, b)
        assert type(rel) is Recorded and rel.this.own() is True
        shown = repr(rel.this)
        del rel
        gc.collect()
        assert seen == [("PyProxyObject", False, shown)]

        q.QVPoint_register(NoDestroy)
        rel = q.QVObject_GetRelativePosition(a, b)
        assert type(rel) is NoDestroy
        del rel
        gc.collect()
        assert capsys.readouterr().out == (
            "pyproxy detected a memory leak of type 'quarvel::QVPoint *', no destructor found.\n")

        # A class that cannot make an instance: the bare proxy, no error left.
        q.QVPoint_register(FailingNew)
        pos = q.QVObject_GetPosition(a)
        assert type(pos).__name__ == "PyProxyObject" and pos.own() is False
        assert q.QVPoint_GetX(pos) == 0.0
    finally:
        q.QVPoint_register(quarvel.QVPoint)


def test_objects_still_owned_at_interpreter_exit_print_no_leak_line():
    # Module globals outlive the registry at shutdown; their classes did name
    # a destroy function, so nothing may be reported as a leak.
    import subprocess
    import sys
    script = (
        "import quarvel\n"
        "keep = [quarvel.CThing(), quarvel.QVObject()]\n"
        "class A(quarvel.CAgent):\n"
        "    pass\n"
        "keep.append(A())\n"
        "print('end')\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=60)
    assert (done.returncode, done.stdout) == (0, "end\n"), done.stderr
