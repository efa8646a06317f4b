"""Object lifetimes across the boundary: what a call gives to a native owner
is taken from Python by that call, given back when the owner lets go, and
kept alive where native code only points at it; a proxy of an object that
is gone, or of a part of it, is refused; delete_ refuses what native code
owns; results by value are freed with their proxy; a Python brain returns
any sequence of actions; a hook's error keeps its traceback. The scripts
that used to crash the interpreter run in child interpreters."""

import gc
import sys
import textwrap
import traceback
import weakref

import pytest

import quarvel
import _quarvel as q
from testkit import ENGINE_CHILD, run_child, run_ok

W = quarvel.CWorld
ENGINE = quarvel.QVWorld.GetInstance()
GONE = "(its native object was destroyed)"


class Act(quarvel.QVAction):
    """An instant action that logs its runs."""

    def __init__(self, name="act", log=None):
        quarvel.QVAction.__init__(self)
        self.SetName(name)
        self.log = log if log is not None else []

    def OnActivate(self, agent):
        self.log.append(("on", self.GetName()))

    def OnDeactivate(self, agent):
        self.log.append(("off", self.GetName()))

    def OnExecute(self, agent):
        self.log.append(("run", self.GetName()))


class Sense(quarvel.QVPerception):
    def __init__(self, log=None):
        quarvel.QVPerception.__init__(self)
        self.log = log if log is not None else []

    def Update(self, agent):
        self.log.append(agent.GetID())


class Brain(quarvel.QVBrain):
    def __init__(self, answer=None):
        quarvel.QVBrain.__init__(self)
        self.answer, self.thoughts = answer, 0

    def Think(self):
        self.thoughts += 1
        return self.answer() if callable(self.answer) else self.answer


class Job(quarvel.QVScheduleScriptable):
    def __init__(self, *times):
        quarvel.QVScheduleScriptable.__init__(self, *times)
        self.runs = 0

    def Execute(self):
        self.runs += 1


class Cell(quarvel.QVNLComponentNot):
    clones = 0

    def Clone(self, n):
        Cell.clones += 1
        return q.QVNLComponentNot_Clone(self, n)


def collect():
    gc.collect()
    gc.collect()


@pytest.fixture
def world():
    ENGINE.SetRealTime(False)
    ENGINE.SetComputacionalTimeDelta(1.0)
    ENGINE.SetThinkProbability(100)
    yield ENGINE
    collect()


# ---- hand-over by the call -------------------------------------------------------------
# (name, what is given, the new owner, how it is given, native code reaching it)

def grid_from(brain):
    g = quarvel.QVNLGrid()
    brain.SetGrid(g)
    g.GenerateRandom(1, 0, 0, 1, 1, 1)
    return Cell.clones


def one_cell_grid():
    g = quarvel.QVNLGrid()
    g.GenerateEmpty(1, 1, 1)
    return g


def timed_world():
    w = quarvel.QVWorld()
    w.SetRealTime(False)
    return w


HAND_OVERS = [
    ("AddAction", Act, quarvel.QVAgent, lambda o, x: o.AddAction(x), lambda o, x: o.GetAction("act") is x),
    ("AddPerception", Sense, quarvel.QVAgent, lambda o, x: o.AddPerception(x),
     lambda o, x: (o.Think(), x.log[-1] == o.GetID())[1]),
    ("SetBrain", Brain, quarvel.QVAgent, lambda o, x: o.SetBrain(x), lambda o, x: (o.Think(), x.thoughts == 1)[1]),
    ("SetMandatoryBrain", Brain, quarvel.QVAgent, lambda o, x: o.SetMandatoryBrain(x),
     lambda o, x: (o.MandatoryThink(), x.thoughts == 1)[1]),
    ("AddSchedule", lambda: Job(0.5, 1.0), timed_world, lambda o, x: o.AddSchedule(x),
     lambda o, x: (o.UpdateTime(), o.Scheduler(), x.runs == 1)[2]),
    ("RegisterComponent", Cell, quarvel.QVNodeloom, lambda o, x: o.RegisterComponent(x),
     lambda o, x: grid_from(o) > 0),
    ("AddComponent", Cell, one_cell_grid, lambda o, x: o.AddComponent(x, 1, 0),
     lambda o, x: o.GetComponent(1, 0) is x),
    ("SetGrid", lambda: type("G", (quarvel.QVNLGrid,), {})(), quarvel.QVNodeloom, lambda o, x: o.SetGrid(x),
     lambda o, x: o.GetGrid() is x),
]
IDS = [h[0] for h in HAND_OVERS]


@pytest.mark.parametrize("make,owner,give,reached", [h[1:] for h in HAND_OVERS], ids=IDS)
def test_the_call_that_gives_an_object_away_hands_it_over(make, owner, give, reached):
    Cell.clones = 0
    obj, o = make(), owner()
    ref = weakref.ref(obj)
    give(o, obj)
    assert obj.this.own() is False
    del obj
    collect()
    assert ref() is not None, "the native owner keeps the script's object"
    assert reached(o, ref())
    del o  # the owner destroys it, which releases the script's object
    collect()
    assert ref() is None


@pytest.mark.parametrize("make,owner,give,reached", [h[1:] for h in HAND_OVERS], ids=IDS)
def test_handing_over_by_hand_as_well_is_harmless(make, owner, give, reached):
    Cell.clones = 0
    obj, o = make(), owner()
    kind = [c.__name__ for c in type(obj).__mro__ if c.__module__ == "quarvel"][0]
    obj.this.disown()
    getattr(q, "disown_" + kind)(obj)
    count = sys.getrefcount(obj)
    give(o, obj)
    assert sys.getrefcount(obj) == count  # held once, as the script's disown_ holds it
    ref = weakref.ref(obj)
    del obj
    assert reached(o, ref())
    del o
    collect()
    assert ref() is None


# ---- what a call made is the script's until it hands it over ------------------------------

def made_grid():
    """A grid a factory made, holding one NOT cell at (1, 0)."""
    g = quarvel.QVNLGrid.Create()
    g.GenerateEmpty(1, 1, 1)
    g.AddComponent(quarvel.QVNLComponentNot.Create(), 1, 0)
    return g


def brain_with_grid(n=1):
    """A brain of agent n whose grid holds one NOT cell at (1, 0)."""
    b = quarvel.QVNodeloom.Create(n)
    b.SetGrid(made_grid())
    return b


# (what made it, a part that goes with it, a use of that part)
MADE = [
    ("brain Create", lambda p, o: brain_with_grid(), lambda r: r.GetGrid(), lambda g: g.GetWidth()),
    ("brain Clone", lambda p, o: p.Clone(1), lambda r: quarvel.QVNodeloom.Cast(r).GetGrid(), lambda g: g.GetWidth()),
    ("brain GroupCrossover", lambda p, o: p.GroupCrossover(o, 1), lambda r: r.GetGrid(), lambda g: g.GetWidth()),
    ("grid Create", lambda p, o: made_grid(), lambda r: r.GetComponent(1, 0), lambda c: c.GetX()),
    ("grid Clone", lambda p, o: p.GetGrid().Clone(1), lambda r: r.GetComponent(1, 0), lambda c: c.GetX()),
    ("grid GroupCrossover", lambda p, o: p.GetGrid().GroupCrossover(o.GetGrid(), 1), lambda r: r.GetComponent(1, 0),
     lambda c: c.GetX()),
]


@pytest.mark.parametrize("make,part,use", [m[1:] for m in MADE], ids=[m[0] for m in MADE])
def test_a_part_of_what_a_call_made_keeps_it_alive(make, part, use):
    parent, other = brain_with_grid(), brain_with_grid()
    made = make(parent, other)
    assert made.this.own() is True
    kept = part(made)
    made_ref, kept_ref = weakref.ref(made), weakref.ref(kept)
    expected = use(kept)
    del made
    collect()
    assert made_ref() is not None and use(kept) == expected
    assert use(part(make(parent, other))) == expected  # a chain on a temporary
    del kept
    collect()
    assert (made_ref(), kept_ref()) == (None, None)


# (a part or view of an owner, which the script keeps in the owner itself)
HELD_IN_OWNER = [
    ("grid of a brain", brain_with_grid, lambda b: b.GetGrid()),
    ("cell of a grid", made_grid, lambda g: g.GetComponent(1, 0)),
    ("connections of a grid", made_grid, lambda g: g.GetConnectionList()),
    ("position of a thing", quarvel.QVThing, lambda t: t.GetPosition()),
]


@pytest.mark.parametrize("make,part", [h[1:] for h in HELD_IN_OWNER], ids=[h[0] for h in HELD_IN_OWNER])
def test_a_part_held_by_its_owner_is_collected_with_it(make, part):
    owner = make()
    owner.kept = part(owner)
    ref = weakref.ref(owner)
    del owner
    collect()
    assert ref() is None


def test_a_bridge_object_returned_as_a_part_keeps_nothing_alive():
    agent, brain = quarvel.QVAgent(), Brain()
    agent.SetBrain(brain)
    assert agent.GetBrain() is brain
    refs = weakref.ref(agent), weakref.ref(brain)
    del agent
    collect()
    assert refs[0]() is None
    del brain
    collect()
    assert refs[1]() is None


def test_a_part_of_an_owner_destroyed_natively_is_refused(world):
    agent = quarvel.QVAgent(741)
    agent.SetBrain(brain_with_grid(741))
    agent.Init()
    brain = quarvel.QVNodeloom.Cast(agent.GetBrain())
    grid, position = brain.GetGrid(), agent.GetPosition()
    assert grid.GetComponent(1, 0).GetX() == 1
    del agent
    world.RemoveAgent(741)
    for use in (brain.GetGrid, grid.GetWidth, position.GetX):
        with pytest.raises(RuntimeError, match="its native object was destroyed"):
            use()


def test_what_a_call_made_and_handed_over_stays_with_its_owner():
    parent = brain_with_grid()
    agent, loom, grid = quarvel.QVAgent(), quarvel.QVNodeloom(), one_cell_grid()
    agent.SetBrain(parent.Clone(1))
    loom.SetGrid(parent.GetGrid().Clone(1))
    loom.RegisterComponent(quarvel.QVNLComponentMax.Create())
    assert grid.AddComponent(quarvel.QVNLComponentMul.Create(), 1, 0)
    cast = quarvel.QVNodeloom.Cast(parent.Clone(1))  # the cast keeps the copy alive
    collect()
    assert quarvel.QVNodeloom.Cast(agent.GetBrain()).GetGrid().GetComponent(1, 0).HumanReadable() == "NOT"
    assert loom.GetGrid().GetComponent(1, 0).HumanReadable() == "NOT"
    generated = quarvel.QVNLGrid()
    generated.SetRegisteredComponents(loom.GetRegisteredComponentsList())
    generated.GenerateRandom(1, 0, 0, 1, 1, 1)
    assert generated.GetComponent(1, 0).HumanReadable() == "MAX"
    assert grid.GetComponent(1, 0).HumanReadable() == "MUL"
    assert cast.GetGrid().GetComponent(1, 0).HumanReadable() == "NOT"


def test_what_a_call_made_and_the_script_dropped_frees_its_memory():
    out = run_ok("""
import ctypes, gc
import quarvel
libc = ctypes.CDLL("libc.so.6")
class Info(ctypes.Structure):
    _fields_ = [(n, ctypes.c_size_t) for n in ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks",
                                               "fsmblks", "uordblks", "fordblks", "keepcost")]
libc.mallinfo2.restype = Info
def used():
    gc.collect()
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd
def brain():
    b = quarvel.QVNodeloom.Create(1)
    for make in (quarvel.QVNLComponentThreshold.Create, quarvel.QVNLComponentMax.Create):
        b.RegisterComponent(make())
    g = quarvel.QVNLGrid.Create()
    b.SetGrid(g)
    g.SetRegisteredComponents(b.GetRegisteredComponentsList())
    g.GenerateRandom(1, 10, 20, 2, 2, 8)
    return b
a, b = brain(), brain()
proto = quarvel.QVNLComponentMax.Create()
calls = [lambda: quarvel.QVNodeloom.Create(1), quarvel.QVNLGrid.Create, quarvel.QVNLComponentMax.Create,
         quarvel.QVNLConnection.Create, lambda: a.Clone(1), lambda: a.GetGrid().Clone(1),
         lambda: a.GroupCrossover(b, 1), lambda: a.GetGrid().GroupCrossover(b.GetGrid(), 1),
         lambda: proto.Clone(1), lambda: quarvel.CWorld.String2wchar("x" * 1000)]
for call in calls:
    for _ in range(50):
        call()
    before = used()
    for _ in range(1000):
        call()
    print((used() - before) // 1000)
""", env={"PYTHONMALLOC": "malloc"})
    # Bytes left per call: a leak kept 176 B (a connection) to 6 KB (a crossover).
    assert [int(n) < 16 for n in out.split()] == [True] * 10, out
def test_registered_world_runner_objects_are_the_registry_s():
    made = []
    for _ in range(3):
        a = quarvel.CAgent()
        a.SetActive(False)  # registers without a scene node
        assert a.Init() is True
        made.append(a.GetID())
    del a
    collect()
    assert [W.GetObject(i) is not None for i in made] == [True] * 3
    kept = W.GetObject(made[0])
    q.CWorld_DestroyWorld()  # the registry lets go: each goes back to its proxy
    collect()
    assert [W.GetObject(i) for i in made] == [None] * 3
    with pytest.raises(RuntimeError, match="its native object was destroyed"):
        kept.GetID()  # a dropped one is freed


def test_an_object_held_by_one_owner_is_refused_by_another():
    a, b = quarvel.QVAgent(), quarvel.QVAgent()
    act, brain, cell = Act(), Brain(), Cell()
    a.AddAction(act)
    a.AddAction(act)  # the same owner again is fine
    a.SetBrain(brain)
    g1, g2 = quarvel.QVNLGrid(), quarvel.QVNLGrid()
    for g in (g1, g2):
        g.GenerateEmpty(1, 1, 1)
    assert g1.AddComponent(cell, 1, 0)
    refused = [
        (lambda: b.AddAction(act), "QVAgent_AddAction", 2, "quarvel::QVAction &"),
        (lambda: b.SetBrain(brain), "QVAgent_SetBrain", 2, "quarvel::QVBrain *"),
        (lambda: g2.AddComponent(cell, 1, 0), "QVNLGrid_AddComponent", 2, "quarvel::INLComponent *"),
        (lambda: quarvel.QVNodeloom().RegisterComponent(cell), "QVNodeloom_RegisterComponent", 2,
         "quarvel::INLComponent *"),
    ]
    for call, fn, n, decl in refused:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == "in method '%s', argument %d of type '%s' (it belongs to another native owner)" % (
            fn, n, decl)
    assert b.GetActionList() != a.GetActionList() and b.GetAction("act") is None
    assert b.GetBrain() is None and g2.GetComponent(1, 0) is None


def test_a_failed_add_component_takes_nothing():
    g = quarvel.QVNLGrid()
    g.GenerateEmpty(1, 1, 1)
    cell = Cell()
    assert g.AddComponent(cell, 5, 5) is False  # outside the grid
    assert cell.this.own() is True
    ref = weakref.ref(cell)
    del cell
    collect()
    assert ref() is None


# ---- given back --------------------------------------------------------------------------

def test_a_replaced_brain_goes_back_to_its_proxy():
    a = quarvel.QVAgent(700)
    first, second = Brain(), Brain()
    a.SetBrain(first)
    assert first.this.own() is False
    a.SetBrain(second)
    assert first.this.own() is True  # Python's again
    other = quarvel.QVAgent(701)
    other.SetBrain(first)  # a kept reference can be reused
    other.Think()
    assert first.thoughts == 1
    ref = weakref.ref(second)
    del second
    collect()
    assert ref() is not None  # still a's
    a.SetBrain(None)
    collect()
    assert ref() is None  # dropped: gone


def test_a_brain_held_twice_by_one_agent_goes_back_after_both():
    a = quarvel.QVAgent(702)
    b = Brain()
    a.SetBrain(b)
    a.SetMandatoryBrain(b)
    a.SetBrain(None)
    assert b.this.own() is False  # still the mandatory brain
    a.SetMandatoryBrain(None)
    assert b.this.own() is True


def test_an_agent_and_its_brain_still_held_once_both_go_when_dropped():
    a = quarvel.QVAgent(706)
    b = Brain()
    a.SetBrain(b)
    a.SetMandatoryBrain(b)
    a.SetBrain(None)  # still the mandatory brain: nothing is let go of
    refs = {"agent": weakref.ref(a), "brain": weakref.ref(b)}
    del a, b
    collect()
    alive = sorted(name for name, ref in refs.items() if ref() is not None)
    assert alive == [], "expected the agent and its brain freed, still alive: %s" % alive


def test_a_brain_let_go_keeps_its_agent_reachable_until_taken_again():
    a = quarvel.QVAgent(703)
    ref = weakref.ref(a)
    b = Brain()
    a.SetBrain(b)
    a.SetBrain(None)
    del a
    collect()
    assert ref() is not None and b.GetAgentInterface().GetID() == 703
    quarvel.QVAgent(704).SetBrain(b)  # taken (and then destroyed with that agent)
    collect()
    assert ref() is None


def test_deleting_the_agent_of_a_let_go_brain_unbinds_it():
    a = quarvel.QVAgent(705)
    loom = quarvel.QVNodeloom()
    loom.SetGrid(quarvel.QVNLGrid())
    a.SetBrain(loom)
    a.SetBrain(None)
    q.delete_QVAgent(a)
    assert loom.GetAgentInterface() is None
    assert q.QVNodeloom_Think(loom).own() is True  # nothing to think about, no crash


def test_a_deleted_engine_world_gives_back_the_schedules_it_let_go():
    w = quarvel.QVWorld()
    job = Job(100.0, 1.0)  # not the library's: the world lets it go at its end
    w.AddSchedule(job)
    q.delete_QVWorld(w)
    assert job.this.own() is True
    assert job.GetNextTime() == 100.0


# ---- kept alive ----------------------------------------------------------------------------

def test_the_event_handler_lives_while_the_world_runner_points_at_it():
    class Handler(quarvel.CEventHandler):
        pass

    h = Handler()
    ref = weakref.ref(h)
    W.SetEventHandler(h)
    assert h.this.own() is True  # not owned by the world runner, only kept
    del h
    collect()
    assert ref() is not None
    W.SetEventHandler(None)
    collect()
    assert ref() is None


def test_components_keep_what_they_are_bound_to_and_forget_it_when_it_goes():
    a = quarvel.QVAgent(710)

    class Eat(quarvel.QVNLAction):
        def Clone(self):
            return None

    eat = Eat()
    eat.SetName("eat")
    cell = quarvel.QVNLComponentAction()
    cell.Init(eat)
    ref = weakref.ref(eat)
    del eat
    collect()
    assert ref() is not None and cell.HumanReadable() == "eat"
    a.AddAction(ref())
    q.delete_QVAgent(a)  # destroys the action the cell points at
    collect()
    assert cell.HumanReadable() != "eat"  # unbound, not a dangling pointer
    assert ref() is None


def test_a_component_keeps_every_connection_it_lists():
    cell = quarvel.QVNLComponentMax()
    links = [quarvel.QVNLConnection() for _ in range(2)]
    for row, link in enumerate(links):
        link.Init(0, 0, 1, row, 0.25 * (row + 1), 0)
        cell.AddConnection(link)
    refs = [weakref.ref(link) for link in links]
    del link, links
    collect()
    assert [r() is not None for r in refs] == [True, True], "expected both listed connections alive"
    assert [cell.GetConnectionByTarget(1, row).GetWeight() for row in (0, 1)] == [0.25, 0.5]
    del cell
    collect()
    assert [r() for r in refs] == [None, None], "expected both to go with the component"


# ---- liveness ------------------------------------------------------------------------------

def sim_agent():
    c = quarvel.CAgent()
    return c, lambda: W.RemoveObject(c)


def engine_agent():
    a = quarvel.QVAgent()
    a.CreateFeatureNumber("e", 1.0)
    return a, lambda: q.delete_QVAgent(a)


def agent_with_brain():
    a = quarvel.QVAgent()
    loom = quarvel.QVNodeloom()
    loom.SetGrid(quarvel.QVNLGrid())
    a.SetBrain(loom)
    return a, lambda: q.delete_QVAgent(a)


def grid_with_cell():
    g = one_cell_grid()
    g.AddComponent(quarvel.QVNLComponentNot(), 1, 0)
    return g, lambda: g.AddComponent(quarvel.QVNLComponentMax(), 1, 0)  # replaces the cell


# (name, an owner and its end, a view of it, a use of the view)
VIEWS = [
    ("engine agent of a world-runner agent", sim_agent, lambda c: c.GetQVAgent(), lambda v: v.GetX()),
    ("its position", sim_agent, lambda c: c.GetQVAgent().GetPosition(), lambda v: v.GetX()),
    ("a rotation", engine_agent, lambda a: a.GetRotation(), lambda v: v.SetY(1.0)),
    ("a feature", engine_agent, lambda a: a.GetFeature("e"), lambda v: v.GetName()),
    ("the grid of a brain", agent_with_brain, lambda a: quarvel.QVNodeloom.Cast(a.GetBrain()).GetGrid(),
     lambda v: v.GetWidth()),
    ("a brain", agent_with_brain, lambda a: a.GetBrain(), lambda v: v.GetAgentInterface()),
    ("the interface given to a brain", agent_with_brain, lambda a: a.GetBrain().GetAgentInterface(),
     lambda v: v.GetID()),
    ("a replaced component", grid_with_cell, lambda g: g.GetComponent(1, 0), lambda v: v.GetX()),
]


@pytest.mark.parametrize("make,view,use", [v[1:] for v in VIEWS], ids=[v[0] for v in VIEWS])
def test_a_proxy_of_what_is_gone_is_refused(make, view, use):
    owner, end = make()
    v = view(owner)
    use(v)  # fine while it lives
    end()
    with pytest.raises(RuntimeError) as e:
        use(v)
    assert str(e.value).endswith(GONE)


@pytest.mark.parametrize("getter", ["GetVisionList", "GetReachList"])
def test_a_list_of_an_agent_that_is_gone_is_refused_where_native_code_would_read_it(getter):
    a = quarvel.QVAgent()
    kept = getattr(a, getter)()

    class Iface(quarvel.QVAgentInterface):
        pass

    setattr(Iface, getter, lambda self: kept)
    iface = Iface()
    assert getattr(q, "QVAgentInterface_" + getter)(iface.this) == kept  # the agent's own list
    q.delete_QVAgent(a)
    with pytest.raises(RuntimeError) as e:
        getattr(q, "QVAgentInterface_" + getter)(iface.this)
    assert str(e.value) == "PyDirector type mismatch in output value of type 'list<int > &'"


@pytest.mark.parametrize("kind,make", [("QVPoint", lambda: q.new_QVPoint(1, 2, 3)), ("QVOS", q.new_QVOS)])
def test_points_and_clocks_are_destroyed_once(kind, make):
    p = make()
    getattr(q, "delete_" + kind)(p)
    with pytest.raises(RuntimeError, match="argument 1 of type 'quarvel::%s \\*' \\(its native object" % kind):
        getattr(q, "delete_" + kind)(p)
    if kind == "QVPoint":
        with pytest.raises(RuntimeError):
            q.QVPoint_GetX(p)


# ---- delete_ refuses what native code owns -----------------------------------------------

def owned_parts():
    a = quarvel.QVAgent(720)
    act, sense, brain, mandatory = Act(), Sense(), quarvel.QVNodeloom(), Brain()
    a.AddAction(act)
    a.AddPerception(sense)
    a.SetBrain(brain)
    a.SetMandatoryBrain(mandatory)
    grid = quarvel.QVNLGrid()
    brain.SetGrid(grid)
    grid.GenerateEmpty(1, 1, 1)
    cell = Cell()
    grid.AddComponent(cell, 1, 0)
    proto = quarvel.QVNLComponentMax()
    brain.RegisterComponent(proto)
    a.CreateFeatureNumber("energy", 1.0)
    sim = quarvel.CThing()
    sim.SetActive(False)
    sim.Init()
    parts = [("QVAction", act), ("QVPerception", sense), ("QVNodeloom", brain), ("QVBrain", mandatory),
             ("QVNLGrid", grid), ("INLComponent", cell), ("QVNLComponentMax", proto),
             ("QVFeature", a.GetFeature("energy")), ("QVPoint", a.GetPosition()), ("CThing", sim),
             ("QVThing", sim.GetQVThing())]
    return a, parts


def test_delete_refuses_what_native_code_owns():
    a, parts = owned_parts()
    for kind, obj in parts:
        with pytest.raises(ValueError) as e:
            getattr(q, "delete_" + kind)(obj)
        decl = getattr(quarvel, kind).__name__
        assert str(e.value).startswith("in method 'delete_%s', argument 1 of type '" % kind), kind
        assert str(e.value).endswith("(it belongs to native code)"), decl
    # Nothing was destroyed: the agent still thinks with all of it.
    a.Think()
    assert parts[1][1].log == [720] and parts[3][1].thoughts == 1
    assert a.GetFeatureNumber("energy") == 1.0 and a.GetX() == 0.0
    q.CWorld_DestroyWorld()


def test_delete_of_what_python_owns_destroys_it_as_before():
    for make, kind in ((Act, "QVAction"), (quarvel.QVNLGrid, "QVNLGrid"), (lambda: q.new_QVPoint(0, 0, 0), "QVPoint")):
        obj = make()
        assert getattr(q, "delete_" + kind)(obj) is None
        with pytest.raises(RuntimeError):
            getattr(q, "delete_" + kind)(obj)


def test_a_deleted_listed_schedule_leaves_the_list_and_the_others_run_on(world):
    # Deleting a repeating schedule is how a script stops it.
    start = world.GetTime() + 1.0
    job, other = Job(start, 1.0), Job(start, 1.0)
    world.AddSchedule(job)
    world.AddSchedule(other)
    ref = weakref.ref(job)
    q.delete_QVScheduleScriptable(job)
    with pytest.raises(RuntimeError, match="destroyed"):
        job.GetNextTime()
    for _ in range(3):
        world.UpdateTime()
        world.Scheduler()
    assert (job.runs, other.runs) == (0, 3), "expected only the schedule left listed to run"
    del job
    collect()
    assert ref() is None, "the world still holds the script object of a deleted schedule"
    q.delete_QVScheduleScriptable(other)


def test_an_acquired_proxy_of_a_held_object_does_not_destroy_it():
    a = quarvel.QVAgent()
    act = Act()
    a.AddAction(act)
    act.this.acquire()  # a script claims it back by hand
    view = q.QVAgent_GetAction(a, "act")
    del act, view
    collect()
    assert a.GetAction("act").GetName() == "act"


# ---- results by value ----------------------------------------------------------------------

class Nibble(quarvel.QVNLAction):
    made = []

    def Clone(self):
        c = Nibble()
        Nibble.made.append(weakref.ref(c))
        return c

    def OnExecute(self, agent):
        pass


def proposing_brain():
    """A grid brain that proposes a copy of its agent's action in every thought."""
    a = quarvel.QVAgent()
    act = Nibble()
    act.SetName("nibble")
    a.AddAction(act)
    loom = quarvel.QVNodeloom()
    grid = quarvel.QVNLGrid()
    loom.SetGrid(grid)
    grid.GenerateEmpty(1, 2, 1)
    grid.AddComponent(quarvel.QVNLComponentNot(), 1, 0)
    cell = quarvel.QVNLComponentAction()
    cell.Init(act)
    grid.AddComponent(cell, 2, 0)
    grid.AddConnection(1, 0, 2, 0, 1.0, 0)
    a.SetBrain(loom)
    return a, loom


def test_a_discarded_list_of_proposals_frees_the_proposals(capsys):
    del Nibble.made[:]
    a, loom = proposing_brain()
    listed = q.QVNodeloom_Think(loom)
    assert len(Nibble.made) == 1 and Nibble.made[0]() is not None
    kept = q.QVNLGrid_GetActionList(loom.GetGrid())  # the grid's own list: it frees nothing
    del kept
    collect()
    assert Nibble.made[0]() is not None
    del listed
    collect()
    assert Nibble.made[0]() is None
    assert capsys.readouterr().out == ""  # no leak line for what the module can free


def test_lists_returned_from_a_python_brain_are_used_once():
    del Nibble.made[:]
    a, loom = proposing_brain()

    class Relay(quarvel.QVBrain):
        def Think(self):
            return q.QVNodeloom_Think(loom)

    relay = Relay()
    a.SetMandatoryBrain(relay)
    a.MandatoryThink()  # the copy runs once and is destroyed by the agent
    collect()
    assert len(Nibble.made) == 1 and Nibble.made[0]() is None


# ---- a Python brain returns actions ------------------------------------------------------

@pytest.mark.parametrize("shape", [list, tuple, lambda xs: (x for x in xs)], ids=["list", "tuple", "generator"])
def test_think_returns_any_sequence_of_actions(shape):
    log = []
    a = quarvel.QVAgent(730)
    own = Act("own", log)
    a.AddAction(own)
    fresh = [Act("fresh", log)]
    refs = [weakref.ref(fresh[0])]

    def think():
        made, fresh[:] = fresh[:], []
        return shape([own] + made + [None])

    a.SetBrain(Brain(think))
    a.Think()
    collect()
    assert log == [("run", "own"), ("run", "fresh")]
    assert refs[0]() is None  # not the agent's: destroyed after use
    assert a.GetAction("own") is own


def test_think_refuses_what_is_not_an_action_and_hands_over_nothing():
    a = quarvel.QVAgent(732)
    act = Act()
    brain = Brain(lambda: [act, "walk"])
    a.SetBrain(brain)
    with pytest.raises(TypeError) as e:
        a.Think()
    assert str(e.value) == "PyDirector type mismatch in output value of type 'list<quarvel::QVAction * >'"
    assert act.this.own() is True and act.log == []


# ---- hook errors keep their traceback ----------------------------------------------------

def failing_line(err):
    """The innermost frame of the error's traceback: (function, line text)."""
    frame, lineno = list(traceback.walk_tb(err.__traceback__))[-1]
    return frame.f_code.co_name, traceback.extract_tb(err.__traceback__)[-1].line


def test_a_perception_error_under_the_engine_step_shows_its_line(world):
    class Broken(quarvel.QVPerception):
        def Update(self, agent):
            return {}["missing"]  # the failing line

    a = quarvel.QVAgent(740)
    a.AddPerception(Broken())
    a.Init()
    with pytest.raises(KeyError) as e:
        world.ProcessAgents()
    assert failing_line(e.value) == ("Update", 'return {}["missing"]  # the failing line')
    assert "Error detected when calling 'QVPerception.Update'" in str(e.value)
    world.RemoveAgent(740)


def test_a_schedule_error_shows_its_line():
    class Late(quarvel.QVScheduleScriptable):
        def Execute(self):
            raise OSError("late")

    world = timed_world()
    world.AddSchedule(Late(1.0))
    world.UpdateTime()
    with pytest.raises(OSError) as e:
        world.Scheduler()
    assert failing_line(e.value) == ("Execute", 'raise OSError("late")')
    assert str(e.value) == "late PyDirector method error Error detected when calling 'QVScheduleScriptable.Execute'"


def test_an_error_raised_from_another_keeps_its_cause():
    class Chained(quarvel.QVScheduleScriptable):
        def Execute(self):
            try:
                1 / 0
            except ZeroDivisionError as inner:
                raise ValueError("outer") from inner

    world = timed_world()
    world.AddSchedule(Chained(1.0))
    world.UpdateTime()
    with pytest.raises(ValueError) as e:
        world.Scheduler()
    # The extended error's cause is the script's own, which keeps its cause.
    assert str(e.value.__cause__) == "outer"
    assert isinstance(e.value.__cause__.__cause__, ZeroDivisionError)


def test_an_agent_that_drops_its_last_reference_in_its_own_step_stays_the_world_s():
    done = run_child(ENGINE_CHILD + """
class Forget(quarvel.QVBrain):
    def Think(self):
        pool.clear()  # the script's last reference to the thinking agent
        return None
class Agent(quarvel.QVAgent):
    pass
pool, refs = [], []
for n in range(200):
    a = (Agent if n % 2 else quarvel.QVAgent)(n)
    a.SetBrain(Forget())
    a.Init()
    refs.append(weakref.ref(a))
    pool.append(a)
    del a
    w.ProcessAgents()
gc.collect()
print(sum(w.GetObject(n) is not None for n in range(200)), sum(r() is not None for r in refs[1::2]))
for n in range(200):
    w.RemoveAgent(n)
gc.collect()
print(sum(w.GetObject(n) is not None for n in range(200)), sum(r() is not None for r in refs[1::2]))
""")
    # Registered, they are the world's: nothing refused, kept until removed.
    assert (done.returncode, done.stdout, done.stderr) == (0, "200 100\n0 0\n", "")


# ---- the scripts that used to crash, each in its own interpreter ---------------------------

PRELUDE = """
import gc, _quarvel as q, quarvel
W, E = quarvel.CWorld, quarvel.QVWorld.GetInstance()
E.SetThinkProbability(100)
class Act(quarvel.QVAction):
    def OnActivate(self, a): pass
    def OnDeactivate(self, a): pass
    def OnExecute(self, a): print("ran", self.GetName())
class B(quarvel.QVBrain):
    def Think(self):
        print("thought")
        return None
def refused(f):
    try:
        f()
    except RuntimeError as e:
        print("refused:", e)
"""

# (name, script, what it prints)
CRASHES = [
    ("action added without disown", """
a = quarvel.QVAgent(1)
act = Act()
act.SetName("eat")
a.AddAction(act)
del act
gc.collect()
a.GetAction("eat").Execute(a)
""", "ran eat\n"),
    ("brain set without disown", """
a = quarvel.QVAgent(1)
a.Init()
a.SetBrain(B())
gc.collect()
E.ProcessAgents()
""", "thought\n"),
    ("engine agent after RemoveObject", """
c = quarvel.CAgent()
e, p = c.GetQVAgent(), c.GetQVAgent().GetPosition()
W.RemoveObject(c)
refused(e.GetX)
refused(p.GetX)
""", "refused: in method 'QVAgent_GetX', argument 1 of type 'quarvel::QVAgent *' (its native object was destroyed)\n"
     "refused: in method 'QVPoint_GetX', argument 1 of type 'quarvel::QVPoint *' (its native object was destroyed)\n"),
    ("grid after its agent died with its brain", """
a = quarvel.QVAgent(1)
b = quarvel.QVNodeloom()
b.SetGrid(quarvel.QVNLGrid())
a.SetBrain(b)
a.Init()
g = b.GetGrid()
a.Die()
E.ProcessAgents()
refused(g.GetWidth)
""", "refused: in method 'QVNLGrid_GetWidth', argument 1 of type 'quarvel::QVNLGrid *' "
     "(its native object was destroyed)\n"),
    ("delete of a brain in use", """
a = quarvel.QVAgent(1)
a.Init()
b = quarvel.QVNodeloom()
a.SetBrain(b)
try:
    q.delete_QVNodeloom(b)
except ValueError as e:
    print(e)
E.ProcessAgents()
""", "in method 'delete_QVNodeloom', argument 1 of type 'quarvel::QVNodeloom *' (it belongs to native code)\n"),
    ("point deleted twice", """
p = quarvel.QVPoint(1, 2, 3)
q.delete_QVPoint(p)
refused(p.GetX)
refused(lambda: q.delete_QVPoint(p))
""", "refused: in method 'QVPoint_GetX', argument 1 of type 'quarvel::QVPoint *' (its native object was destroyed)\n"
     "refused: in method 'delete_QVPoint', argument 1 of type 'quarvel::QVPoint *' "
     "(its native object was destroyed)\n"),
    ("agent deleted inside its own thought", """
class Kill(Act):
    def OnExecute(self, agent):
        try:
            q.delete_QVAgent(a)
        except ValueError as e:
            print(e)
class Pick(quarvel.QVBrain):
    def Think(self):
        return [a.GetAction("kill")]
a = quarvel.QVAgent(1)
kill = Kill()
kill.SetName("kill")
a.AddAction(kill)
a.SetBrain(Pick())
a.Think()
print(a.GetID())
q.delete_QVAgent(a)
refused(a.GetID)
""", "in method 'delete_QVAgent', argument 1 of type 'quarvel::QVAgent *' (native code is using it)\n"
     "1\n"
     "refused: in method 'QVAgent_GetID', argument 1 of type 'quarvel::QVAgent *' (its native object was destroyed)\n"),
    ("engine world deleted inside its own step or schedule", """
world = quarvel.QVWorld()
def delete_world():
    try:
        q.delete_QVWorld(world)
    except ValueError as e:
        print(e)
class Doomed(quarvel.QVAgent):
    def IsDead(self):
        delete_world()
        return False
class Job(quarvel.QVScheduleScriptable):
    def Execute(self):
        delete_world()
doomed = Doomed(1)
world.RegisterAgent(doomed)
world.AddSchedule(Job(0.0))
world.ProcessAgents()
world.Scheduler()
print(world.GetObject(1).GetID())
q.delete_QVWorld(world)
""", "in method 'delete_QVWorld', argument 1 of type 'quarvel::QVWorld *' (native code is using it)\n" * 2 + "1\n"),
    ("prototype list lent to a grid", """
def brain_with_prototypes():
    b = quarvel.QVNodeloom()
    for make in (quarvel.QVNLComponentThreshold.Create, quarvel.QVNLComponentMax.Create):
        b.RegisterComponent(make())
    return b
for drop in ("list", "brain"):
    b = brain_with_prototypes()
    g = quarvel.QVNLGrid()
    g.SetRegisteredComponents(b.GetRegisteredComponentsList())
    if drop == "brain":
        q.delete_QVNodeloom(b)
    gc.collect()
    g.GenerateRandom(5, 0, 0, 0, 0, 1)
    print(drop, "dropped:", g.GetWidth() > 0)
""", "list dropped: True\nbrain dropped: False\n"),
    ("second handles of a brain whose Python object is gone", """
import copy
for keep in (copy.copy, lambda b: b.this):
    b = B()
    handle = keep(b)
    del b
    gc.collect()
    a = quarvel.QVAgent(1)
    a.SetBrain(handle)
    refused(a.Think)
    del handle
    q.delete_QVAgent(a)
""", "refused: 'self' unitialized, maybe you forgot to call QVBrain.__init__.\n" * 2),
    ("dropped world-runner objects", """
for i in range(3):
    a = quarvel.CAgent()
    a.SetActive(False)
    a.Init()
gc.collect()
print(sum(W.GetObject(i) is not None for i in range(3)))
""", "3\n"),
]


@pytest.mark.parametrize("script,expected", [c[1:] for c in CRASHES], ids=[c[0] for c in CRASHES])
def test_scripts_that_crashed_now_behave(script, expected):
    # Python's memory straight from malloc: the sanitizer then sees a freed
    # Python object used.
    done = run_child(PRELUDE + script, env={"PYTHONMALLOC": "malloc"})
    status, out, err = done.returncode, done.stdout, done.stderr
    assert (status, out) == (0, expected), err
