"""Grid perceptions and grid actions written in Python, and a small grid brain
built from Python for an engine agent: it thinks over what the agent sees,
proposes copies of the agent's grid action, and is copied for another agent,
mutated and compared through the module."""

import pytest

import quarvel
import _quarvel as q
from testkit import hand_over

PURE = "PyDirector pure virtal method called quarvel::QVNLAction::Clone()."


class Eat(quarvel.QVNLAction):
    """A grid action whose copies record each execution."""

    log = []

    def __init__(self, name="eat"):
        quarvel.QVNLAction.__init__(self)
        self.SetName(name)

    def Clone(self):
        c = Eat(self.GetName())
        c.CloneAction(self)
        q.disown_QVNLAction(c)  # held until the agent destroys the copy
        return c

    def OnExecute(self, agent):
        Eat.log.append((self.GetName(), self.GetClassification(), self.GetActivationValue(), agent.GetID()))


class Energy(quarvel.QVNLPerception):
    def __init__(self, name="energy", value=0.0):
        quarvel.QVNLPerception.__init__(self)
        self.SetName(name)
        self.SetValue(value)

    def Update(self, agent):
        pass


class Smell(quarvel.QVNLPerceptionWithParameter):
    """One value per visible object, set by the test."""

    def __init__(self, name="smell"):
        quarvel.QVNLPerceptionWithParameter.__init__(self)
        self.SetName(name)


# ---- grid perceptions and grid actions ---------------------------------------------

@pytest.mark.parametrize("name", ["QVNLAction", "QVNLPerception", "QVNLPerceptionWithParameter"])
def test_only_subclasses_are_built(name):
    with pytest.raises(RuntimeError) as info:
        getattr(q, "new_" + name)(None)
    assert str(info.value) == "accessing abstract class or protected constructor"
    obj = {"QVNLAction": Eat, "QVNLPerception": Energy, "QVNLPerceptionWithParameter": Smell}[name]()
    assert type(obj.this).__name__ == "PyProxyObject" and obj.this.own() is True


def test_action_fields_and_names():
    a = Eat()
    for setter, getter, value in (("SetClassification", "GetClassification", 0.25),
                                  ("SetActivationValue", "GetActivationValue", -0.5),
                                  ("SetPleasure", "GetPleasure", 3.0),
                                  ("SetParameter", "HasParameter", True)):
        getattr(a, setter)(value)
        assert getattr(a, getter)() == value
    a.SetBaseName("graze")
    assert a.GetName() == "eat" and a.HumanReadable() == "eat"
    a.UpdateName()  # marked: the native UpdateName
    assert a.GetName() == "graze" and q.QVNLAction_HumanReadable(a) == "graze"
    other = Eat("other")
    other.SetBaseName("base")
    other.CloneAction(a)
    assert (other.GetClassification(), other.HasParameter(), other.GetActivationValue(), other.GetPleasure()) == (
        0.25, True, -0.5, 3.0)
    other.UpdateName()
    assert other.GetName() == "base"  # names are not copied
    assert q.QVNLAction_CanExecute(a, None) is True
    for hook in ("OnActivate", "OnDeactivate", "OnExecute"):
        assert getattr(q, "QVNLAction_" + hook)(a, None) is None
    assert Eat.log == []  # marked OnExecute ran the native one


def test_marked_clone_is_left_to_subclasses():
    a = Eat()
    with pytest.raises(RuntimeError) as info:
        q.QVNLAction_Clone(a)
    assert str(info.value) == PURE
    copy = q.QVNLAction_Clone(a.this)  # unmarked: the Python Clone
    assert isinstance(copy, Eat) and copy is not a and copy.GetName() == "eat"


def test_perception_fields_and_overloads():
    p = Energy("energy", 0.5)
    assert q.QVNLPerception_GetValue(p) == 0.5
    p.SetValue(-2.0)
    assert p.GetValue() == -2.0 and p.HasParameter() is False
    p.SetParameterValue(-7)
    assert p.GetParameterValue() == -7
    assert q.QVNLPerception_HumanReadable(p) == "energy"
    assert q.QVNLPerception_HumanReadable(p, 3) == ""
    assert q.QVNLPerception_Eval(p, 1) is False
    assert q.QVNLPerception_Eval(p, 1, Energy()) is False
    assert q.QVNLPerception_IsOpUnary(p, 0) is False
    p.SetBaseName("stamina")
    assert p.GetName() == "energy"
    q.QVNLPerception_UpdateName(p)
    assert p.GetName() == "stamina"


OVERLOAD_ERRORS = [
    (lambda p: q.QVNLPerception_Eval(p, 1.0), NotImplementedError,
     "No matching function for overloaded 'QVNLPerception_Eval'"),
    (lambda p: q.QVNLPerception_Eval(p), NotImplementedError,
     "No matching function for overloaded 'QVNLPerception_Eval'"),
    (lambda p: q.QVNLPerception_Eval(p, 1, q.new_QVNLGrid(None)), NotImplementedError,
     "No matching function for overloaded 'QVNLPerception_Eval'"),
    (lambda p: q.QVNLPerception_Eval(p, 1, None), ValueError,
     "invalid null reference in method 'QVNLPerception_Eval', argument 3 of type 'quarvel::QVPerception &'"),
    (lambda p: q.QVNLPerception_HumanReadable(p, 1, 2), NotImplementedError,
     "No matching function for overloaded 'QVNLPerception_HumanReadable'"),
    (lambda p: q.QVNLPerception_HumanReadable(p, "1"), NotImplementedError,
     "No matching function for overloaded 'QVNLPerception_HumanReadable'"),
    (lambda p: q.QVNLPerception_SetBaseName(p, None), TypeError,
     "in method 'QVNLPerception_SetBaseName', argument 2 of type 'std::string'"),
    (lambda p: q.QVNLAction_SetBaseName(Eat(), 3), TypeError,
     "in method 'QVNLAction_SetBaseName', argument 2 of type 'std::string'"),
    (lambda p: q.QVNLAction_GetPleasure(p), TypeError,
     "in method 'QVNLAction_GetPleasure', argument 1 of type 'quarvel::QVNLAction *'"),
    (lambda p: q.QVNLAction_OnActivate(Eat(), p), TypeError,
     "in method 'QVNLAction_OnActivate', argument 2 of type 'quarvel::QVAgentInterface *'"),
    (lambda p: q.QVNLPerception_GetValue(Eat()), TypeError,
     "in method 'QVNLPerception_GetValue', argument 1 of type 'quarvel::QVNLPerception *'"),
    (lambda p: q.QVNLPerceptionWithParameter_SetMapValue(p, 1, 0.5), TypeError,
     "in method 'QVNLPerceptionWithParameter_SetMapValue', argument 1 of type "
     "'quarvel::QVNLPerceptionWithParameter *'"),
    (lambda p: q.QVNLPerceptionWithParameter_SetMapValue(Smell(), 1, 1e39), OverflowError,
     "in method 'QVNLPerceptionWithParameter_SetMapValue', argument 3 of type 'float'"),
    (lambda p: q.QVNLPerceptionWithParameter_SetMapValue(Smell(), 1.5, 1e39), TypeError,
     "in method 'QVNLPerceptionWithParameter_SetMapValue', argument 2 of type 'int'"),
    (lambda p: q.QVNLPerceptionWithParameter_Update(Smell(), None), ValueError,
     "invalid null reference in method 'QVNLPerceptionWithParameter_Update', argument 2 of type "
     "'quarvel::QVAgentInterface &'"),
    (lambda p: q.QVNLPerceptionWithParameter_Update(Smell(), p), TypeError,
     "in method 'QVNLPerceptionWithParameter_Update', argument 2 of type 'quarvel::QVAgentInterface &'"),
]


@pytest.mark.parametrize("call,exc,text", OVERLOAD_ERRORS, ids=range(len(OVERLOAD_ERRORS)))
def test_refused_calls(call, exc, text):
    with pytest.raises(exc) as info:
        call(Energy())
    assert str(info.value) == text


def test_values_per_object():
    s = Smell()
    assert s.HasParameter() is True and s.GetParameterValue() == -1
    s.SetMapValue(5, 0.25)
    assert s.GetValue() == 0.0  # no parameter yet
    s.SetParameterValue(5)
    assert s.GetValue() == 0.25
    s.SetMapValue(5, 0.75)  # replaced
    s.SetMapValue(-3, 9.0)  # stored, never read: parameters of -1 and below read 0
    assert s.GetValue() == 0.75
    s.ClearValuesMap()
    assert s.GetValue() == 0.0
    s.SetParameterValue(-3)
    assert s.GetValue() == 0.0
    agent = quarvel.QVAgent(950)
    assert q.QVNLPerceptionWithParameter_Update(s, agent) is None  # natively nothing


# ---- a grid brain for an engine agent ---------------------------------------------

class World:
    """An agent looking along +Z at two things, with a smell per thing, an
    energy perception and an eating action."""

    def __init__(self, agent_id, smells):
        self.agent = quarvel.QVAgent(agent_id)
        self.agent.SetVisionRange(100.0)
        self.agent.SetVisionAngle(90.0)
        self.agent.Init()
        self.smell = hand_over(Smell(), "QVNLPerceptionWithParameter")
        self.energy = hand_over(Energy("energy", 0.5), "QVNLPerception")
        self.eat = hand_over(Eat(), "QVNLAction")
        self.agent.AddPerception(self.smell)
        self.agent.AddPerception(self.energy)
        self.agent.AddAction(self.eat)
        self.things = []
        for k, value in enumerate(smells):
            t = quarvel.QVThing(agent_id + 1 + k)
            t.SetPosition(0.0, 0.0, 5.0 + k)
            t.Init()
            self.smell.SetMapValue(t.GetID(), value)
            self.things.append(t)


def build_brain(world):
    """External smell -> MAX -> THRESHOLD -> eat, with energy as a second input
    of the (one-sided) threshold; alpha 2, beta 3, height 2."""
    brain = quarvel.QVNodeloom.Create(world.agent.GetID())
    smell = quarvel.QVNLComponentPerception.Create()
    smell.SetPerception(world.smell)
    energy = quarvel.QVNLComponentPerception.Create()
    energy.SetPerception(world.energy)
    eat = quarvel.QVNLComponentAction.Create()
    eat.Init(world.eat)
    threshold = quarvel.QVNLComponentThreshold.Create()
    threshold.SetSymmetrical(False)
    for prototype in (smell, energy, eat, quarvel.QVNLComponentMax.Create(), threshold):
        brain.RegisterComponent(prototype)
    grid = quarvel.QVNLGrid.Create()
    brain.SetGrid(grid)
    grid.GenerateEmpty(2, 3, 2)
    me = world.agent.GetID()
    for component, x, y in ((smell.Clone(me), 0, 0), (quarvel.QVNLComponentMax.Create(), 1, 0),
                            (energy.Clone(me), 2, 1), (threshold.Clone(me), 3, 0), (eat.Clone(me), 4, 0)):
        assert grid.AddComponent(component, x, y)
    for link in ((0, 0, 1, 0, 1.0), (1, 0, 3, 0, 0.5), (2, 1, 3, 0, -0.25), (3, 0, 4, 0, 1.0)):
        assert grid.AddConnection(*link, 0)
    return brain


def printed(capsys, brain):
    capsys.readouterr()
    brain.Print()
    return capsys.readouterr().out


@pytest.fixture
def world():
    del Eat.log[:]
    w = World(900, [0.3, 0.9])
    yield w
    # The engine world owns what it registered: it goes only when removed.
    for o in [w.agent] + w.things:
        quarvel.QVWorld.GetInstance().RemoveObject(o.GetID())


def test_brain_for_an_engine_agent_thinks_and_proposes(world, capsys):
    brain = build_brain(world)
    assert brain.GetNumberOfConnections() == 4
    assert printed(capsys, brain) == (
        "\nNumber of connections: 4\n"
        "smell(0, 0) 0.000000/0.000000; MAX(1, 0) 0.000000/0.000000; NULL(2, 0); "
        "THRESHOLD(3, 0) 0.000000/0.000000; eat(4, 0) 0.000000/0.000000; \n"
        "NULL(0, 1); NULL(1, 1); energy(2, 1) 0.000000/0.000000; NULL(3, 1); NULL(4, 1); \n")
    world.agent.SetBrain(brain)
    world.agent.Think()
    # The maximum marks only the thing with the strongest smell (902 at 0.9,
    # seen last); the threshold sums 0.5 from it and -0.25 x 0.5 energy in the
    # beta pass: 0.375, which fires 1 at the action component.
    assert Eat.log == [("eat", 1.0, 1.0, 900)]
    assert printed(capsys, brain) == (
        "\nNumber of connections: 4\n"
        "smell(0, 0) 0.000000/0.900000; MAX(1, 0) 0.900000/1.000000; NULL(2, 0); "
        "THRESHOLD(3, 0) 0.375000/1.000000; eat(4, 0) 1.000000/1.000000; \n"
        "NULL(0, 1); NULL(1, 1); energy(2, 1) 0.000000/0.500000; NULL(3, 1); NULL(4, 1); \n")
    # Nothing in sight: the threshold only gets the energy term and stays quiet.
    for t in world.things:
        t.SetActive(False)
    del Eat.log[:]
    world.agent.Think()
    assert Eat.log == []
    assert "THRESHOLD(3, 0) -0.125000/0.000000; eat(4, 0) 0.000000/0.000000; " in printed(capsys, brain)


def test_think_through_the_brain_function(world):
    brain = build_brain(world)
    world.agent.SetBrain(brain)
    world.agent.UpdateVision()
    actions = q.QVNodeloom_Think(brain)
    assert type(actions).__name__ == "PyProxyObject" and actions.own() is True
    assert Eat.log == []  # proposed, not executed
    assert world.eat.GetActivationValue() == 1.0
    proposals = brain.GetGrid().GetActionList()
    assert proposals.own() is True
    actions.disown()
    proposals.disown()


def test_clone_for_another_agent_rebinds_by_name(world, capsys):
    brain = build_brain(world)
    other = World(910, [0.8])
    copy = brain.Clone(910)
    assert type(copy) is quarvel.QVBrain and copy.this.own() is True  # made: the script's
    copy = quarvel.QVNodeloom.Cast(copy)
    assert type(copy) is quarvel.QVNodeloom
    assert copy.GetDistance(brain) == 0.0 and brain.GetDistance(copy) == 0.0
    assert printed(capsys, copy) == printed(capsys, brain)
    other.agent.SetBrain(copy)
    other.agent.Think()
    assert Eat.log == [("eat", 1.0, 1.0, 910)]  # the other agent's perceptions and action
    assert world.eat.GetActivationValue() == 0.0 and other.eat.GetActivationValue() == 1.0
    # A copy for an agent without those names keeps its components unbound.
    stray = quarvel.QVNodeloom.Cast(brain.Clone(12345))
    assert "no name(0, 0)" in printed(capsys, stray)
    q.delete_QVNodeloom(stray)
    for o in [other.agent] + other.things:
        quarvel.QVWorld.GetInstance().RemoveObject(o.GetID())


def test_evolution_through_the_module(world, capsys):
    brain = build_brain(world)
    twin = quarvel.QVNodeloom.Cast(brain.Clone(900))
    brain.Mutate(900, 0)
    assert brain.GetDistance(twin) == 0.0
    for _ in range(50):
        brain.Mutate(900, 1)
        if brain.GetDistance(twin) > 0.0:
            break
    assert brain.GetDistance(twin) > 0.0
    child = brain.GroupCrossover(twin, 900)
    assert type(child) is quarvel.QVNodeloom and child.this.own() is True
    assert child.GetDistance(brain) == 0.0 or child.GetDistance(twin) == 0.0
    assert child.GetGrid().GetWidth() == 5
    for b in (twin, child):
        q.delete_QVNodeloom(b)


def test_engine_step_runs_the_grid_brain(world):
    world.agent.SetBrain(build_brain(world))
    w = quarvel.QVWorld.GetInstance()
    w.SetThinkProbability(100)
    w.ProcessAgents()
    assert Eat.log == [("eat", 1.0, 1.0, 900)]
