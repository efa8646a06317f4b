"""A script's agent interface and a script's brains: the interface's 24
operations reached unmarked, its list results and texts, the grid asking it
for the vision list; a brain's Think and Clone results and texts."""

import gc

import pytest

import quarvel
import _quarvel as q

MISMATCH = "PyDirector type mismatch"
METHOD = "PyDirector method error"

IFACE_OPS = ["GetVisionList", "GetReachList", "GetX", "GetY", "GetZ", "GetXrot", "GetYrot", "GetZrot",
             "GetReachableObjectByType", "GetFeatureNumber", "CreateFeatureNumber", "SetFeatureNumber",
             "GetID", "IsDead", "Die", "IsReachable", "GetTimeSinceLastThink", "RewindVisionList",
             "NextVisionListItem", "EndOfVisionList", "RewindReachList", "NextReachListItem",
             "EndOfReachList", "GetNearestReachable"]
IFACE_ARGS = {"GetReachableObjectByType": (1,), "GetFeatureNumber": ("e",), "CreateFeatureNumber": ("e", 1.0),
              "SetFeatureNumber": ("e", 1.0), "IsReachable": (1,)}


class Iface(quarvel.QVAgentInterface):
    """Every operation logs its arguments and answers what the test gives."""

    def __init__(self, **answers):
        quarvel.QVAgentInterface.__init__(self)
        self.answers, self.log = answers, []


def _answer(op):
    def method(self, *args):
        self.log.append((op,) + args)
        value = self.answers.get(op)
        if isinstance(value, BaseException):
            raise value
        return value() if callable(value) else value
    return method


for _op in IFACE_OPS:
    setattr(Iface, _op, _answer(_op))


@pytest.mark.parametrize("op", IFACE_OPS)
def test_interface_method_error_text(op):
    i = Iface(**{op: ValueError("v")})
    with pytest.raises(ValueError) as e:
        getattr(q, "QVAgentInterface_" + op)(i.this, *IFACE_ARGS.get(op, ()))
    assert str(e.value) == "v %s Error detected when calling 'QVAgentInterface.%s'" % (METHOD, op)


def agent_vision(n_id):
    """A plain agent that sees two things, for a real vision list."""
    a = quarvel.QVAgent(n_id)
    a.SetVisionRange(100.0)
    a.SetVisionAngle(90.0)
    a.Init()
    a.things = []  # the proxies own the things: kept as long as the world lists them
    for k in (1, 2):
        t = quarvel.QVThing(n_id + k)
        t.SetPosition(0.0, 0.0, 3.0 * k)
        t.Init()
        a.things.append(t)
    a.UpdateVision()
    return a


SEEN = agent_vision(600)

# (operation, answer, expected value or (error, text))
RESULTS = [
    ("GetX", 3, 3.0), ("GetX", 1e39, (OverflowError, "in output value of type 'float'")),
    ("GetID", True, 1), ("GetID", 2.5, (TypeError, "in output value of type 'int'")),
    ("IsDead", 2, True), ("IsDead", None, (TypeError, "in output value of type 'bool'")),
    ("NextVisionListItem", -1, (OverflowError, "in output value of type 'unsigned int'")),
    ("NextVisionListItem", -2 ** 40, (TypeError, "in output value of type 'unsigned int'")),
    ("GetTimeSinceLastThink", 2, 2.0), ("GetTimeSinceLastThink", 0.25, 0.25),
    ("GetTimeSinceLastThink", "1", (TypeError, "in output value of type 'quarvel::QVTime'")),
    ("GetFeatureNumber", 1, 1.0),
    ("Die", "any", None), ("RewindVisionList", 5, None), ("RewindReachList", None, None),
    ("CreateFeatureNumber", [], None),
    ("GetVisionList", None, (ValueError, "invalid null reference in output value of type 'list<int > &'")),
    ("GetReachList", [1, 2], (TypeError, "in output value of type 'list<int > &'")),
    ("GetVisionList", lambda: quarvel.QVPoint(0, 0, 0), (TypeError, "in output value of type 'list<int > &'")),
]


@pytest.mark.parametrize("op,answer,expected", RESULTS, ids=["%s<-%d" % (r[0], i) for i, r in enumerate(RESULTS)])
def test_interface_result_conversion(op, answer, expected):
    i = Iface(**{op: answer})
    fn = getattr(q, "QVAgentInterface_" + op)
    if isinstance(expected, tuple):
        error, text = expected
        with pytest.raises(error) as e:
            fn(i.this, *IFACE_ARGS.get(op, ()))
        assert str(e.value) == "%s %s" % (MISMATCH, text)
    else:
        assert fn(i.this, *IFACE_ARGS.get(op, ())) == expected


def test_interface_string_argument_arrives_whole():
    i = Iface()
    q.QVAgentInterface_CreateFeatureNumber(i.this, "a\0b", 0.5)
    assert i.log == [("CreateFeatureNumber", "a\0b", 0.5)]


def test_interface_list_take_over_and_hand_back():
    seen = q.QVAgent_GetVisionList(SEEN)
    assert seen.own() is False
    i = Iface(GetVisionList=seen)
    view = q.QVAgentInterface_GetVisionList(i.this)
    assert view == seen and view.own() is False  # nothing owned, nothing recorded
    seen.acquire()
    view = q.QVAgentInterface_GetVisionList(i.this)
    assert seen.own() is False and view.own() is True  # taken over, then handed back
    view.disown()  # the list is the agent's own


def test_collected_interface_is_an_uninitialised_self():
    i = Iface()
    view = i.this
    view.disown()
    del i
    gc.collect()
    with pytest.raises(RuntimeError) as e:
        q.QVAgentInterface_GetX(view)
    assert str(e.value) == "'self' unitialized, maybe you forgot to call QVAgentInterface.__init__."
    q.delete_QVAgentInterface(view)


class Column0(quarvel.INLComponent):
    """Logs the identifiers that the grid's sweeps give the first column."""

    def __init__(self, log):
        quarvel.INLComponent.__init__(self)
        self.log = log

    def SetParameterValue(self, n):
        self.log.append(n)


def brain_with_interface(n_id, iface, log):
    agent = quarvel.QVAgent(n_id)
    brain = quarvel.QVNodeloom.Create(n_id)
    grid = quarvel.QVNLGrid.Create()
    brain.SetGrid(grid)
    grid.GenerateEmpty(1, 1, 1)
    c = Column0(log)
    c.this.disown()
    q.disown_INLComponent(c)
    assert grid.AddComponent(c, 0, 0)
    agent.SetBrain(brain)
    brain.SetAgentInterface(iface)  # after SetBrain, which gave it the agent
    return agent, brain


def test_grid_sweeps_the_list_that_the_script_interface_gives():
    log = []
    i = Iface(GetVisionList=lambda: q.QVAgent_GetVisionList(SEEN))
    agent, brain = brain_with_interface(610, i, log)
    assert brain.GetAgentInterface() is i  # the script's own object comes back
    actions = q.QVNodeloom_Think(brain)
    assert [e[0] for e in i.log] == ["GetVisionList"]  # once per thought, nothing else asked
    assert log == [601, 602, 601, 602]  # the other agent's identifiers, both sweeps
    actions.disown()


def test_failing_vision_list_under_the_brains_think():
    i = Iface(GetVisionList=IndexError("blind"))
    agent, brain = brain_with_interface(620, i, [])
    with pytest.raises(IndexError) as e:
        q.QVNodeloom_Think(brain)
    assert str(e.value) == "blind %s Error detected when calling 'QVAgentInterface.GetVisionList'" % METHOD


def test_perception_reaches_the_script_interface_through_its_proxy():
    class Sense(quarvel.QVPerception):
        got = []

        def Update(self, agent):
            Sense.got.append((type(agent), q.QVAgentInterface_GetX(agent)))

    i = Iface(GetX=3)
    s = Sense()
    q.QVPerception_Update(s.this, i)
    assert Sense.got == [(quarvel.QVAgentInterface, 3.0)]
    assert i.log == [("GetX",)]


# ---- brains -----------------------------------------------------------------------------

class Brain(quarvel.QVBrain):
    def __init__(self, think=None, clone=None):
        quarvel.QVBrain.__init__(self)
        self.think, self.clone = think, clone

    def Think(self):
        if isinstance(self.think, BaseException):
            raise self.think
        return self.think() if callable(self.think) else self.think

    def Clone(self, n):
        return self.clone(n) if callable(self.clone) else self.clone


class Act(quarvel.QVAction):
    def OnExecute(self, agent):
        pass


THINK_MISMATCH = "%s in output value of type 'list<quarvel::QVAction * >'" % MISMATCH


@pytest.mark.parametrize("answer", [lambda: Act(), 3, "list", [3], (Act, None)],
                         ids=["action", "int", "str", "list of int", "tuple of class"])
def test_think_takes_only_actions(answer):
    b = Brain(think=answer)
    with pytest.raises(TypeError) as e:
        q.QVBrain_Think(b.this)
    assert str(e.value) == THINK_MISMATCH


def test_think_result_from_the_module_is_copied_and_none_is_no_action():
    empty = quarvel.QVNodeloom()
    given = q.QVNodeloom_Think(empty)
    b = Brain(think=given)
    got = q.QVBrain_Think(b.this)
    assert got.own() is True and given.own() is True  # a copy; the script's proxy keeps its own
    assert got != given
    b.think = None  # no list: no action
    none = q.QVBrain_Think(b.this)
    assert none.own() is True
    for proxy in (given, got, none):
        proxy.disown()  # no destroy function for this type: leave nothing owned


def test_brain_method_error_and_uninitialised_texts():
    for cls, name in ((Brain, "QVBrain"), (type("Loom", (quarvel.QVNodeloom,), {
            "Think": lambda self: (_ for _ in ()).throw(ValueError("t")),
            "Clone": lambda self, n: (_ for _ in ()).throw(ValueError("t"))}), "QVNodeloom")):
        b = cls() if name == "QVNodeloom" else cls(think=ValueError("t"), clone=lambda n: 1 / 0)
        with pytest.raises(ValueError) as e:
            getattr(q, name + "_Think")(b.this)
        assert str(e.value) == "t %s Error detected when calling '%s.Think'" % (METHOD, name)
        with pytest.raises((ValueError, ZeroDivisionError)) as e:
            getattr(q, name + "_Clone")(b.this, 2)
        assert str(e.value).endswith("%s Error detected when calling '%s.Clone'" % (METHOD, name))
        view = b.this
        view.disown()
        del b, e  # the tracebacks hold the hooks' frames, and their self
        gc.collect()
        with pytest.raises(RuntimeError) as e:
            getattr(q, name + "_Think")(view)
        assert str(e.value) == "'self' unitialized, maybe you forgot to call %s.__init__." % name
        getattr(q, "delete_" + name)(view)


def test_clone_results():
    keep = []

    def fresh(n):
        keep.append(Brain())
        return keep[-1]

    b = Brain(clone=None)
    assert q.QVBrain_Clone(b.this, 1) is None  # a null brain, no error
    b.clone = fresh
    got = q.QVBrain_Clone(b.this, 1)
    assert got is keep[0] and keep[0].this.own() is False  # taken over from its proxy
    keep[0].this.acquire()
    lent = Brain()
    lent.this.disown()
    b.clone = lent
    assert q.QVBrain_Clone(b.this, 1) is lent and lent.this.own() is False  # not owned: nothing to take
    lent.this.acquire()
    for wrong in (7, Act()):
        b.clone = wrong
        with pytest.raises(TypeError) as e:
            q.QVBrain_Clone(b.this, 1)
        assert str(e.value) == "%s in output value of type 'quarvel::QVBrain *'" % MISMATCH


def test_nodeloom_subclass_passes_on_what_its_base_think_proposes():
    log = []

    class Eat(quarvel.QVNLAction):
        def __init__(self, name):
            quarvel.QVNLAction.__init__(self)
            self.SetName(name)
            self.name = name

        def Clone(self):
            c = Eat(self.GetName() + " copy")
            c.this.disown()
            q.disown_QVNLAction(c)
            log.append(("cloned", c.GetName()))
            return c

        def OnExecute(self, agent):
            log.append(("run", self.GetName()))

        def __del__(self):
            log.append(("gone", self.name))  # the native copy is already going

    class Loom(quarvel.QVNodeloom):
        def Think(self):
            log.append("think")
            return q.QVNodeloom_Think(self)  # marked: the native think step

    agent = quarvel.QVAgent(630)
    eat = Eat("eat")
    eat.this.disown()
    q.disown_QVNLAction(eat)
    agent.AddAction(eat)
    loom = Loom()
    loom.this.disown()
    q.disown_QVNodeloom(loom)
    grid = quarvel.QVNLGrid.Create()
    loom.SetGrid(grid)
    grid.GenerateEmpty(1, 2, 1)
    assert grid.AddComponent(quarvel.QVNLComponentNot.Create(), 1, 0)  # NOT of nothing fires 1
    act = quarvel.QVNLComponentAction.Create()
    act.Init(eat)
    assert grid.AddComponent(act, 2, 0) and grid.AddConnection(1, 0, 2, 0, 1.0, 0)
    agent.SetBrain(loom)
    agent.Think()
    gc.collect()
    # The agent ran the proposed copy and destroyed it after the thought.
    assert log == ["think", ("cloned", "eat copy"), ("run", "eat copy"), ("gone", "eat copy")]
