"""The engine running a script's code: agents whose identity, death and
position come from Python, Python perceptions, brains, actions, schedules
and features inside the engine step, and failures there reaching the script
as Python errors."""

import gc
import sys
import weakref

import pytest

import quarvel
import _quarvel as q
from testkit import hand_over

METHOD = "PyDirector method error"


@pytest.fixture
def world():
    w = quarvel.QVWorld.GetInstance()
    w.SetThinkProbability(100)  # every living agent thinks in every step
    w.SetRealTime(False)
    w.SetComputacionalTimeDelta(1.0)
    return w


def vision_of(agent):
    """The agent's vision list, read with marked (native) calls."""
    q.QVAgent_RewindVisionList(agent)
    seen = []
    while not q.QVAgent_EndOfVisionList(agent):
        seen.append(q.QVAgent_NextVisionListItem(agent))
    return seen


def thing(n_id, x, y, z):
    t = quarvel.QVThing(n_id)
    t.SetPosition(x, y, z)
    t.Init()
    return t


class Walker(quarvel.QVAgent):
    """Its identity, death and X come from Python."""

    def __init__(self, n_id, x):
        quarvel.QVAgent.__init__(self, n_id)
        self.x, self.dead, self.asked = x, False, []
        self.SetVisionRange(5)
        self.SetVisionAngle(90)

    def GetX(self):
        self.asked.append("GetX")
        return self.x

    def GetID(self):
        self.asked.append("GetID")
        return quarvel.QVAgent.GetID(self)

    def IsDead(self):
        self.asked.append("IsDead")
        return self.dead


class Brain(quarvel.QVBrain):
    def __init__(self, result=None):
        quarvel.QVBrain.__init__(self)
        self.result, self.thoughts = result, 0

    def Think(self):
        self.thoughts += 1
        return self.result() if callable(self.result) else self.result


def test_engine_step_asks_the_script_for_identity_death_and_position(world):
    ahead_of_script_x = thing(401, 10, 0, 3)
    ahead_of_native_x = thing(402, 0, 0, 3)
    w = hand_over(Walker(400, x=10), "QVAgent")
    w.Init()
    assert w.asked == ["GetID"]  # registration asks the identifier once
    assert world.GetObject(400) is w
    del w.asked[:]
    world.ProcessAgents()
    assert vision_of(w) == [401]  # seen from the script's X, not the native 0
    assert w.asked.count("IsDead") == 1 and w.asked.count("GetX") >= 2
    w.dead = True
    ref = weakref.ref(w)
    del w
    world.ProcessAgents()  # the script says dead: removed and destroyed
    gc.collect()
    assert world.GetObject(400) is None and ref() is None
    for t in (ahead_of_script_x, ahead_of_native_x):
        world.RemoveThing(t.GetID())
        t.this.disown()


def test_python_perception_reads_its_agent_through_the_interface(world):
    class Sense(quarvel.QVPerception):
        def __init__(self):
            quarvel.QVPerception.__init__(self)
            self.readings = []

        def Update(self, agent):
            self.readings.append((type(agent), agent.GetX(), agent.GetID()))

    w = hand_over(Walker(410, x=6.5), "QVAgent")
    sense = hand_over(Sense(), "QVPerception")
    w.AddPerception(sense)
    w.SetBrain(hand_over(Brain(), "QVBrain"))
    w.Init()
    world.ProcessAgents()
    # A new interface object, not the agent, whose calls reach the agent's methods.
    assert sense.readings == [(quarvel.QVAgentInterface, 6.5, 410)]
    world.RemoveAgent(410)


def test_engine_step_runs_a_python_brain(world):
    brain = hand_over(Brain(), "QVBrain")
    a = hand_over(quarvel.QVAgent(420), "QVAgent")
    a.SetBrain(brain)
    a.Init()
    world.ProcessAgents()
    world.ProcessAgents()
    assert brain.thoughts == 2  # None: no actions, the step goes on
    brain.result = []  # an empty Python list: no actions either
    world.ProcessAgents()
    brain.result = [3]  # a sequence of anything but actions is refused
    with pytest.raises(TypeError) as e:
        world.ProcessAgents()
    assert str(e.value) == "PyDirector type mismatch in output value of type 'list<quarvel::QVAction * >'"
    brain.result = lambda: q.QVBrain_Think(empty)  # a list from the module is taken
    empty = quarvel.QVNodeloom()
    world.ProcessAgents()
    assert brain.thoughts == 5
    world.RemoveAgent(420)


class Act(quarvel.QVAction):
    def __init__(self):
        quarvel.QVAction.__init__(self)
        self.hooks = []

    def OnActivate(self, agent):
        self.hooks.append(("OnActivate", type(agent)))

    def OnExecute(self, agent):
        self.hooks.append(("OnExecute", type(agent)))

    def OnDeactivate(self, agent):
        self.hooks.append(("OnDeactivate", type(agent)))


def test_agent_runs_python_actions(world):
    a = quarvel.QVAgent(430)
    act = hand_over(Act(), "QVAction")
    a.AddAction(act)
    assert a.GetAction("") is act  # the script's own object comes back
    act.Activate()
    assert a.Execute() is True
    assert a.Execute() is True
    act.DeActivate()
    assert a.Execute() is False  # nothing active: no hook
    q.QVAction_Execute(act, None)  # inactive and instant: OnExecute, given None
    iface = quarvel.QVAgentInterface
    assert act.hooks == [("OnActivate", iface), ("OnExecute", iface), ("OnExecute", type(None))]


def test_engine_step_runs_active_actions_instead_of_thinking(world):
    world.SetThinkProbability(0)
    brain = hand_over(Brain(), "QVBrain")
    a = hand_over(quarvel.QVAgent(431), "QVAgent")
    act = hand_over(Act(), "QVAction")
    a.AddAction(act)
    a.SetBrain(brain)
    a.Init()
    act.Activate()
    for _ in range(3):
        world.ProcessAgents()
    assert [h for h, _ in act.hooks] == ["OnActivate", "OnExecute", "OnExecute"]
    assert brain.thoughts == 0
    world.RemoveAgent(431)


class Proposer(quarvel.INLComponent):
    """A grid cell that proposes its action whenever it computes."""

    def __init__(self, action):
        quarvel.INLComponent.__init__(self)
        self.action = action

    def Compute(self):
        return self.action


class GridAct(quarvel.QVNLAction):
    made = []

    def __init__(self, fail=False):
        quarvel.QVNLAction.__init__(self)
        self.fail, self.ran = fail, 0

    def CanExecute(self, agent):
        return True

    def Clone(self):
        copy = GridAct(self.fail)
        GridAct.made.append(weakref.ref(copy))
        q.disown_QVNLAction(copy)  # the agent destroys the copy after using it
        return copy

    def OnExecute(self, agent):
        self.ran += 1
        if self.fail:
            raise ValueError("cannot")


def agent_with_grid(n_id, fail):
    proto = hand_over(GridAct(fail), "QVNLAction")
    cell = hand_over(Proposer(proto), "INLComponent")
    grid = quarvel.QVNLGrid()
    grid.GenerateEmpty(1, 1, 1)
    grid.this.disown()
    assert grid.AddComponent(cell, 1, 0)
    brain = quarvel.QVNodeloom()
    brain.this.disown()
    brain.SetGrid(grid)
    a = hand_over(quarvel.QVAgent(n_id), "QVAgent")
    a.AddAction(proto)  # the agent owns the prototype
    a.SetBrain(brain)
    a.Init()
    return a


def test_returned_python_actions_run_once_and_are_destroyed(world):
    del GridAct.made[:]
    agent_with_grid(440, fail=False)
    world.ProcessAgents()
    world.ProcessAgents()
    gc.collect()
    assert len(GridAct.made) == 2
    assert all(ref() is None for ref in GridAct.made)  # each copy destroyed after its run
    world.RemoveAgent(440)


def test_failing_override_under_the_engine_step_is_a_python_error(world):
    del GridAct.made[:]
    a = agent_with_grid(441, fail=True)
    with pytest.raises(ValueError) as e:
        world.ProcessAgents()
    assert str(e.value) == "cannot %s Error detected when calling 'QVNLAction.OnExecute'" % METHOD
    del e  # its traceback holds the failing hook's frame
    gc.collect()
    assert len(GridAct.made) == 1 and GridAct.made[0]() is None  # not leaked
    # The process and the engine go on.
    with pytest.raises(ValueError):
        q.QVAgent_Think(a)
    world.RemoveAgent(441)
    world.ProcessAgents()
    assert len(GridAct.made) == 2 and GridAct.made[1]() is None


def test_failing_perception_under_think_and_execute(world):
    class Broken(quarvel.QVPerception):
        def Update(self, agent):
            raise KeyError("sensor")

    a = quarvel.QVAgent(450)
    a.AddPerception(hand_over(Broken(), "QVPerception"))
    with pytest.raises(KeyError) as e:
        a.Think()
    assert e.value.args == ("'sensor' %s Error detected when calling 'QVPerception.Update'" % METHOD,)

    class Sour(Act):
        def OnActivate(self, agent):
            raise IndexError("hook")

    sour = hand_over(Sour(), "QVAction")
    a.AddAction(sour)
    sour.Activate()
    with pytest.raises(IndexError, match="Error detected when calling 'QVAction.OnActivate'"):
        a.Execute()
    sour.hooks.clear()
    Sour.OnActivate = Act.OnActivate
    assert a.Execute() is True  # not marked started by the failed hook
    assert [h for h, _ in sour.hooks] == ["OnActivate"]


def test_scheduler_runs_python_schedules(world):
    class Job(quarvel.QVScheduleScriptable):
        def __init__(self, *times):
            quarvel.QVScheduleScriptable.__init__(self, *times)
            self.runs = 0

        def Execute(self):
            self.runs += 1

    class Once(quarvel.QVSchedule):
        def Execute(self):
            raise RuntimeError("late")

    start = world.GetTime()
    every = Job(start + 1.0, 2.0)
    world.AddSchedule(every)
    once = hand_over(Once(start + 2.0), "QVSchedule")
    ref = weakref.ref(once)
    world.AddSchedule(once)
    del once
    world.UpdateTime()
    world.Scheduler()
    assert every.runs == 1
    world.UpdateTime()
    with pytest.raises(RuntimeError) as e:
        world.Scheduler()  # the one-shot schedule's failure at its due step
    assert str(e.value) == "late %s Error detected when calling 'QVSchedule.Execute'" % METHOD
    del e  # its traceback holds the failing hook's frame
    gc.collect()
    assert ref() is not None  # a failed Execute leaves it listed, still due
    Once.Execute = lambda self: None
    world.UpdateTime()
    world.Scheduler()
    gc.collect()
    assert every.runs == 2 and ref() is None  # run, destroyed, released
    q.delete_QVScheduleScriptable(every)


def test_python_feature_text(world):
    class Mood(quarvel.QVFeature):
        def __init__(self, text):
            quarvel.QVFeature.__init__(self)
            self.text = text

        def HumanReadable(self):
            return self.text

    moods = [Mood(t) for t in ("calm", "\u00e9t\u00e9", 3, None)]
    assert q.QVFeature_HumanReadable(moods[0].this) == "calm"
    assert q.QVFeature_HumanReadable(moods[1].this) == "\u00e9t\u00e9"
    for m in moods[2:]:
        with pytest.raises(TypeError) as e:
            q.QVFeature_HumanReadable(m.this)
        assert str(e.value) == "PyDirector type mismatch in output value of type 'std::string'"
    o = quarvel.QVObject()
    o.CreateFeatureNumber("energy", 2)
    assert q.QVFeature_HumanReadable(o.GetFeature("energy")) == "2.00"  # a plain feature
