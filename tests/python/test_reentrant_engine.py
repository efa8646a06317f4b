"""Engine agents removed from the engine world by their own code while they
take their step: a perception's Update, either brain's Think, the agent's own
IsDead, an action's hooks, a grid action's Clone and its copy's OnExecute.
The agent finishes what it was doing and is destroyed afterwards. Each case
is a short script in a child interpreter, where a crash would otherwise take
the test runner down."""

import textwrap

import pytest

from testkit import ENGINE_CHILD, printed_tuples, run_ok

PRELUDE = ENGINE_CHILD + r'''
from testkit import hand_over

def remove(n_id, how="agent"):
    (w.RemoveAgent if how == "agent" else w.RemoveObject)(n_id)
    log.append(("removed", n_id, w.GetObject(n_id) is None))

class Agent(quarvel.QVAgent):
    """Its IsDead runs what the case puts in on_is_dead."""
    def __init__(self, n_id):
        quarvel.QVAgent.__init__(self, n_id)
        self.on_is_dead = None
    def IsDead(self):
        if self.on_is_dead:
            self.on_is_dead(self)
        return quarvel.QVAgent.IsDead(self)

class Brain(quarvel.QVBrain):
    def __init__(self, name, on_think=None):
        quarvel.QVBrain.__init__(self)
        self.name, self.on_think = name, on_think
    def Think(self):
        log.append((self.name, "thinks"))
        if self.on_think:
            self.on_think()
        return None

class Sense(quarvel.QVPerception):
    def __init__(self, on_update=None):
        quarvel.QVPerception.__init__(self)
        self.on_update = on_update
    def Update(self, agent):
        log.append(("sense", agent.GetID()))
        if self.on_update:
            self.on_update(agent)

class Act(quarvel.QVAction):
    """A flaggable action: started by the agent's Execute."""
    def __init__(self, on_hook=None):
        quarvel.QVAction.__init__(self)
        self.SetName("act")
        self.on_hook = on_hook
    def OnActivate(self, agent):
        log.append(("OnActivate", agent.GetID()))
        if self.on_hook:
            self.on_hook(agent)
    def OnExecute(self, agent):
        log.append(("OnExecute", agent.GetID()))
    def OnDeactivate(self, agent):
        log.append(("OnDeactivate", agent.GetID()))

def agent(n_id, brain=None, mandatory=None, senses=()):
    """A registered script agent that the engine owns; only a weak
    reference stays with the script."""
    a = hand_over(Agent(n_id), "QVAgent")
    a.SetVisionRange(10)
    a.SetVisionAngle(360)
    for s in senses:
        a.AddPerception(hand_over(s, "QVPerception"))
    if mandatory:
        a.SetMandatoryBrain(hand_over(mandatory, "QVBrain"))
    if brain:
        a.SetBrain(hand_over(brain, "QVBrain"))
    a.Init()
    return weakref.ref(a)

def gone(ref):
    gc.collect()
    return ref() is None

# A plain agent stepped after the case's own, and a thing it sees.
t = quarvel.QVThing(9)
t.SetPosition(0, 0, 3)
t.Init()
after = quarvel.QVAgent(20)
after.SetBrain(hand_over(Brain("after"), "QVBrain"))
after.Init()
'''

# Child code: an agent 5 whose Nodeloom brain offers its one grid action
# (class Chew, defined by the case) whenever it sees something.
GRID = r'''
class Sniff(quarvel.QVNLPerception):
    def __init__(self):
        quarvel.QVNLPerception.__init__(self)
        self.SetName("sniff")
    def Update(self, agent):
        pass
    def GetValue(self):
        return 1.0

def grazer(n_id, chew):
    a = hand_over(Agent(n_id), "QVAgent")
    a.SetVisionRange(10)
    a.SetVisionAngle(360)
    sniff = hand_over(Sniff(), "QVNLPerception")
    a.AddPerception(sniff)
    a.AddAction(hand_over(chew, "QVNLAction"))
    a.Init()
    brain = quarvel.QVNodeloom.Create(n_id)
    grid = quarvel.QVNLGrid.Create()
    brain.SetGrid(grid)
    grid.GenerateEmpty(1, 2, 1)
    sense = quarvel.QVNLComponentPerception.Create()
    sense.SetPerception(sniff)
    assert grid.AddComponent(sense, 1, 0)
    act = quarvel.QVNLComponentAction.Create()
    act.Init(chew)
    assert grid.AddComponent(act, 2, 0)
    assert grid.AddConnection(1, 0, 2, 0, 0.5, 0)
    a.SetBrain(brain)
    return weakref.ref(a)
'''


def run_child(code):
    """Runs PRELUDE + code in a child interpreter; answers the tuples it printed."""
    return printed_tuples(run_ok(PRELUDE + textwrap.dedent(code)))


# (case, code that builds agent 5 as `me` and removes it from its own step)
STEP_CASES = [
    ("perception", r'''
me = agent(5, brain=Brain("brain"), senses=[Sense(lambda a: remove(a.GetID()))])
'''),
    ("brain", r'''
me = agent(5, brain=Brain("brain", lambda: remove(5, "object")))
'''),
    ("mandatory", r'''
me = agent(5, brain=Brain("brain"), mandatory=Brain("mandatory", lambda: remove(5)))
'''),
]


@pytest.mark.parametrize("case,code", STEP_CASES, ids=[c[0] for c in STEP_CASES])
def test_an_agent_removed_during_its_thought_finishes_it_and_is_gone(case, code):
    got = run_child(code + r'''
w.ProcessAgents()
print(("gone", gone(me), w.GetObject(5) is None))
print(("log", log))
''')
    assert got[0] == ("gone", True, True)
    events = got[1][1]
    assert ("removed", 5, True) in events, "out of the registry at once"
    assert ("brain", "thinks") in events, "the thought went on to its brain"
    assert events[-1] == ("after", "thinks"), "the step went on with the next agent"


def test_an_agent_removed_by_its_own_is_dead_is_gone_without_thinking():
    got = run_child(r'''
me = agent(5, brain=Brain("brain"))
me().on_is_dead = lambda self: remove(self.GetID(), "object")
w.ProcessAgents()
print(("gone", gone(me), w.GetObject(5) is None))
print(("log", log))
''')
    assert got == [("gone", True, True), ("log", [("removed", 5, True), ("after", "thinks")])]


def test_an_action_removing_its_agent_while_the_agent_runs_it():
    got = run_child(r'''
w.SetThinkProbability(0)
me = agent(5, brain=Brain("brain"))
act = Act(lambda a: remove(a.GetID()))
me().AddAction(hand_over(act, "QVAction"))
act.Activate()
del act
w.ProcessAgents()
print(("gone", gone(me), w.GetObject(5) is None))
print(("log", log))
''')
    assert got[0] == ("gone", True, True)
    assert got[1][1][:2] == [("OnActivate", 5), ("removed", 5, True)]


def test_a_script_calling_think_itself_sees_its_agent_go_when_the_thought_ends():
    got = run_child(r'''
me = agent(5, brain=Brain("brain"), senses=[Sense(lambda a: remove(5))])
me().Think()
print(("gone", gone(me), w.GetObject(5) is None))
print(("log", log))
''')
    assert got == [("gone", True, True), ("log", [("sense", 5), ("removed", 5, True), ("brain", "thinks")])]


@pytest.mark.parametrize("hook", ["Clone", "OnExecute"])
def test_a_grid_action_removing_its_agent_during_the_think_step(hook):
    got = run_child(GRID + r'''
hook = %r
class Chew(quarvel.QVNLAction):
    def __init__(self, name="chew"):
        quarvel.QVNLAction.__init__(self)
        self.SetName(name)
    def CanExecute(self, agent):
        return True
    def Clone(self):
        log.append(("Clone", self.GetName()))
        if hook == "Clone":
            remove(5)
        c = Chew(self.GetName() + "'")
        return hand_over(c, "QVNLAction")  # the agent destroys the copy after use
    def OnExecute(self, agent):
        log.append(("OnExecute", self.GetName(), agent.GetID()))
        if hook == "OnExecute":
            remove(agent.GetID())
me = grazer(5, Chew())
w.ProcessAgents()
print(("gone", gone(me), w.GetObject(5) is None))
print(("log", log))
''' % hook)
    assert got[0] == ("gone", True, True)
    events = got[1][1]
    assert ("removed", 5, True) in events
    assert ("OnExecute", "chew'", 5) in events, "the returned copy still runs"
    assert events[-1] == ("after", "thinks")


def test_nested_removals_and_a_second_registration():
    got = run_child(r'''
def twice():
    remove(5)
    remove(5, "object")  # nothing left to remove
me = agent(5, brain=Brain("brain", twice))
w.ProcessAgents()
print(("twice", gone(me), w.GetObject(5) is None))

def and_back():
    remove(6)
    again().Init()  # registered again before its thought ended: it stays
again = agent(6, brain=Brain("brain", and_back))
w.ProcessAgents()
print(("back", gone(again), w.GetObject(6) is not None))

kept = []
def replaced():
    remove(7)
    kept.append(quarvel.QVThing(7))  # another object takes the identifier
    kept[0].Init()
first = agent(7, brain=Brain("brain", replaced))
w.ProcessAgents()
print(("replaced", gone(first), w.GetObject(7).IsType(1)))
''')
    assert got == [("twice", True, True), ("back", False, True), ("replaced", True, True)]


def test_a_grid_action_handing_back_the_agents_own_action_leaves_the_list_sound():
    # The agent's own action with its owned-by-agent flag cleared comes back
    # from the think step; the agent keeps it, as its list still holds it.
    got = run_child(GRID + r'''
class Chew(quarvel.QVNLAction):
    def __init__(self):
        quarvel.QVNLAction.__init__(self)
        self.SetName("chew")
    def CanExecute(self, agent):
        return True
    def Clone(self):
        return self
    def OnExecute(self, agent):
        log.append(("OnExecute", agent.GetID()))
chew = Chew()
me = grazer(5, chew)
chew.SetOwnedByAgent(False)
for step in range(3):
    w.ProcessAgents()
print(("runs", log.count(("OnExecute", 5)), me().GetAction("chew") is chew))
w.RemoveAgent(5)
print(("gone", gone(me)))
''')
    assert got == [("runs", 3, True), ("gone", True)]
