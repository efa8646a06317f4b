"""Long loops of hand-overs, of brains thinking through Python perceptions
and actions, of removals and of results by value: after the first round,
further rounds grow neither the objects of the library's classes that Python
holds, nor tracemalloc's traced memory, nor the native heap."""

import ctypes
import gc
import tracemalloc

import pytest

import quarvel
import _quarvel as q

WARM_UP = 3  # rounds that may still fill the interpreter's and the heap's caches
ROUNDS = 5
N = 150
WORLD = quarvel.QVWorld.GetInstance()
CLASSES = tuple(c for c in vars(quarvel).values() if isinstance(c, type) and c.__module__ == "quarvel")


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                 "keepcost")]


_libc = ctypes.CDLL(None)
_libc.mallinfo2.restype = MallInfo2


def native_in_use():
    """Bytes the C heap has handed out (not counting memory mapped apart)."""
    return _libc.mallinfo2().uordblks


def library_objects():
    return sum(1 for o in gc.get_objects() if isinstance(o, CLASSES))


def settle():
    for _ in range(3):
        gc.collect()


def growth_per_round(body, n, measure):
    """What measure() gains in each of ROUNDS rounds of body(n), after WARM_UP."""
    for _ in range(WARM_UP):
        body(n)
        settle()
    grown = []
    for _ in range(ROUNDS):
        before = measure()
        body(n)
        settle()
        grown.append(measure() - before)
    return grown


def assert_no_growth(body, n=N):
    """No growth in the median round: a leak grows every round, while the
    interpreter's and the allocator's caches come and go now and then."""
    objects = growth_per_round(body, n, library_objects)
    native = growth_per_round(body, n, native_in_use)  # tracemalloc's own tables are native too
    tracemalloc.start()
    try:
        traced = growth_per_round(body, n, lambda: tracemalloc.get_traced_memory()[0])
    finally:
        tracemalloc.stop()
    median = [sorted(g)[len(g) // 2] for g in (objects, traced, native)]
    # A leak of a few bytes for each of the n objects or thoughts of a round is
    # well beyond these bounds.
    assert median[0] == 0 and median[1] < 1024 and median[2] < 1024, \
        "growth in rounds of %d: objects %s, traced bytes %s, native bytes %s" % (n, objects, traced, native)


class Act(quarvel.QVAction):
    def OnActivate(self, agent):
        pass

    def OnDeactivate(self, agent):
        pass

    def OnExecute(self, agent):
        agent.GetID()


class Sense(quarvel.QVPerception):
    def Update(self, agent):
        agent.GetX()


class Brain(quarvel.QVBrain):
    def Think(self):
        return [Act(), Act()]


class Job(quarvel.QVScheduleScriptable):
    def Execute(self):
        pass


class Eat(quarvel.QVNLAction):
    def Clone(self):
        c = Eat()
        c.CloneAction(self)
        return c

    def OnExecute(self, agent):
        pass


class Smell(quarvel.QVNLPerception):
    def Update(self, agent):
        self.SetValue(0.5)


def grid_brain(agent):
    """A Nodeloom brain that proposes a copy of the agent's Eat each thought."""
    eat, smell = Eat(), Smell()
    eat.SetName("eat")
    smell.SetName("smell")
    agent.AddAction(eat)
    agent.AddPerception(smell)
    loom = quarvel.QVNodeloom()
    for make, bind in ((quarvel.QVNLComponentAction, lambda c: c.Init(eat)),
                       (quarvel.QVNLComponentPerception, lambda c: c.SetPerception(smell))):
        c = make()
        bind(c)
        loom.RegisterComponent(c)
    grid = quarvel.QVNLGrid()
    grid.GenerateEmpty(1, 2, 1)
    grid.AddComponent(quarvel.QVNLComponentNot(), 1, 0)
    cell = quarvel.QVNLComponentAction()
    cell.Init(eat)
    grid.AddComponent(cell, 2, 0)
    grid.AddConnection(1, 0, 2, 0, 1.0, 0)
    loom.SetGrid(grid)
    agent.SetBrain(loom)
    return loom


@pytest.fixture(autouse=True)
def engine():
    WORLD.SetRealTime(False)
    WORLD.SetComputacionalTimeDelta(1.0)
    WORLD.SetThinkProbability(100)


def test_hand_overs_leave_nothing_behind():
    def body(n):
        for i in range(n):
            a = quarvel.QVAgent(5000 + i)
            a.AddAction(Act())
            a.AddPerception(Sense())
            a.SetBrain(Brain())
            a.SetMandatoryBrain(Brain())
            a.SetBrain(Brain())  # the first one is given back, and dropped
            a.SetMandatoryBrain(None)
            grid_brain(quarvel.QVAgent(6000 + i))
            job = Job(WORLD.GetTime())
            WORLD.AddSchedule(job)
            thing = quarvel.CThing()
            thing.SetActive(False)
            thing.Init()
            quarvel.CWorld.RemoveObject(thing)
        WORLD.UpdateTime()
        WORLD.Scheduler()  # the one-shot jobs run and go
    assert_no_growth(body)


def test_thinking_through_python_perceptions_and_actions_leaves_nothing_behind():
    agents = []
    for i in range(10):
        a = quarvel.QVAgent(7000 + i)
        a.SetVisionRange(50.0)
        a.SetVisionAngle(360.0)
        a.AddPerception(Sense())
        a.SetMandatoryBrain(Brain())
        grid_brain(a)
        a.Init()
        agents.append(a)

    def body(n):
        for _ in range(n // 10):
            WORLD.ProcessAgents()
            for a in agents:
                q.QVBrain_Think(a.GetBrain())  # a discarded list of proposals
    try:
        assert_no_growth(body)
    finally:
        for a in agents:
            WORLD.RemoveAgent(a.GetID())


def test_removals_leave_nothing_behind():
    def body(n):
        for i in range(n):
            a = quarvel.QVAgent(8000 + i)
            grid_brain(a)
            a.AddAction(Act())
            a.Init()
            if i % 3 == 0:
                WORLD.RemoveAgent(a.GetID())
            elif i % 3 == 1:
                a.Die()
            sim = quarvel.CAgent()
            sim.SetActive(False)
            sim.Init()
            quarvel.CWorld.RemoveObject(sim.GetID())
        WORLD.ProcessAgents()  # sweeps the dead ones
        for i in range(n):
            WORLD.RemoveAgent(8000 + i)
    assert_no_growth(body)


def test_results_by_value_are_freed_with_their_proxies():
    a = quarvel.QVAgent(9000)
    loom = grid_brain(a)
    body = quarvel.CPhysicsObject()
    other = quarvel.QVObject()

    def body_(n):
        for _ in range(n):
            q.QVNodeloom_Think(loom)
            loom.GetRegisteredComponentsList()
            loom.GetGrid().GetActionList()
            a.GetRelativePosition(other)
            body.GetGeom()
    assert_no_growth(body_)
