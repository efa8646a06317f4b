"""Script subclasses of the grid action and the two grid perceptions: marked
base calls run the grid classes' own rules without Python, unmarked calls
carry the bridge class's texts, and the grid asks a script action whether it
may run and for its copy, and reads script perception values."""

import gc

import pytest

import quarvel
import _quarvel as q
from testkit import hand_over, logging_method, never

MISMATCH = "PyDirector type mismatch"
METHOD = "PyDirector method error"
PURE = "PyDirector pure virtal method called"

ACTION_OPS = ["UpdateName", "OnActivate", "OnDeactivate", "OnExecute", "Clone", "CloneAction",
              "HumanReadable", "CanExecute"]
PERCEPTION_OPS = ["UpdateName", "HumanReadable", "Update", "Eval", "IsOpUnary",
                  "CreateRandomTypePerception", "GetValue"]


def untouchable(kind):
    """A subclass whose every redirected operation fails if Python is reached."""
    ops = ACTION_OPS if kind == "QVNLAction" else PERCEPTION_OPS
    return type("Untouchable" + kind, (getattr(quarvel, kind),), {op: never(op) for op in ops})()


class Log:
    """Methods that log their calls and answer what the test gives."""

    def __init__(self, kind, log, **answers):
        ops = ACTION_OPS if kind == "QVNLAction" else PERCEPTION_OPS
        self.obj = type("Log" + kind, (getattr(quarvel, kind),),
                        {op: logging_method(op, log, answers) for op in ops})()


# ---- marked calls ----------------------------------------------------------------------

def test_marked_grid_action_runs_its_own_rules_without_python():
    a = untouchable("QVNLAction")
    a.SetName("eat")
    a.SetBaseName("graze")
    assert q.QVNLAction_CanExecute(a, None) is True
    for hook in ("OnActivate", "OnDeactivate", "OnExecute"):
        assert getattr(q, "QVNLAction_" + hook)(a, None) is None
        assert getattr(q, "QVAction_" + hook)(a, None) is None  # the grid action's, whichever function marks
    assert q.QVNLAction_HumanReadable(a) == "eat"
    q.QVAction_UpdateName(a)
    assert a.GetName() == "graze" and q.QVNLAction_HumanReadable(a) == "graze"
    src = untouchable("QVNLAction")
    src.SetClassification(0.5)
    src.SetParameter(True)
    src.SetActivationValue(-0.25)
    src.SetPleasure(2.0)
    assert q.QVNLAction_CloneAction(a, src) is None
    assert (a.GetClassification(), a.HasParameter(), a.GetActivationValue(), a.GetPleasure()) == (
        0.5, True, -0.25, 2.0)
    assert q.QVNLAction_CloneAction(a, None) is None  # no source: nothing copied
    assert (a.GetClassification(), a.GetPleasure()) == (0.5, 2.0)
    with pytest.raises(RuntimeError) as e:
        q.QVNLAction_Clone(a)
    assert str(e.value) == "%s quarvel::QVNLAction::Clone()." % PURE


@pytest.mark.parametrize("kind", ["QVNLPerception", "QVNLPerceptionWithParameter"])
def test_marked_grid_perception_runs_its_own_rules_without_python(kind):
    p = untouchable(kind)
    p.SetName("smell")
    p.SetBaseName("scent")
    other = untouchable(kind)
    assert q.QVPerception_HumanReadable(p) == "smell"
    for n_op in (-1, 0, 3):
        assert q.QVPerception_HumanReadable(p, n_op) == ""
        assert q.QVPerception_Eval(p, n_op) is False
        assert q.QVPerception_Eval(p, n_op, other) is False
        assert q.QVPerception_IsOpUnary(p, n_op) is False
    q.QVNLPerception_UpdateName(p)
    assert p.GetName() == "scent" and q.QVNLPerception_HumanReadable(p) == "scent"
    with pytest.raises(RuntimeError) as e:
        q.QVPerception_CreateRandomTypePerception(p)
    assert str(e.value) == "%s quarvel::QVPerception::CreateRandomTypePerception()." % PURE
    agent = quarvel.QVAgent(500 if kind == "QVNLPerception" else 501)
    if kind == "QVNLPerception":
        with pytest.raises(RuntimeError) as e:
            q.QVPerception_Update(p, agent)
        assert str(e.value) == "%s quarvel::QVPerception::Update(c_agent)." % PURE
    else:
        assert q.QVPerception_Update(p, agent) is None


def test_marked_get_value_runs_the_bridge_objects_own_class():
    plain = untouchable("QVNLPerception")
    plain.SetValue(0.75)
    assert q.QVNLPerception_GetValue(plain) == 0.75
    per_object = untouchable("QVNLPerceptionWithParameter")
    per_object.SetValue(0.75)  # the stored value is not what this kind answers
    assert q.QVNLPerceptionWithParameter_GetValue(per_object) == 0.0  # parameter -1
    per_object.SetParameterValue(7)
    assert q.QVNLPerception_GetValue(per_object) == 0.0  # no entry for 7: one of 0.0 is made
    per_object.SetMapValue(7, 0.25)
    assert q.QVNLPerception_GetValue(per_object) == 0.25


# ---- unmarked calls: texts, arguments, results -------------------------------------------

# (class, module function, arguments after the object, operation named in the text)
METHOD_ERRORS = [
    ("QVNLAction", "QVAction_UpdateName", (), "UpdateName"),
    ("QVNLAction", "QVNLAction_OnActivate", (None,), "OnActivate"),
    ("QVNLAction", "QVAction_OnDeactivate", (None,), "OnDeactivate"),
    ("QVNLAction", "QVNLAction_OnExecute", (None,), "OnExecute"),
    ("QVNLAction", "QVNLAction_Clone", (), "Clone"),
    ("QVNLAction", "QVNLAction_CloneAction", (None,), "CloneAction"),
    ("QVNLAction", "QVNLAction_HumanReadable", (), "HumanReadable"),
    ("QVNLAction", "QVNLAction_CanExecute", (None,), "CanExecute"),
]
for _kind in ("QVNLPerception", "QVNLPerceptionWithParameter"):
    METHOD_ERRORS += [
        (_kind, "QVNLPerception_UpdateName", (), "UpdateName"),
        (_kind, "QVPerception_HumanReadable", (), "HumanReadable"),
        (_kind, "QVNLPerception_HumanReadable", (2,), "HumanReadable"),
        (_kind, "QVPerception_Update", ("agent",), "Update"),
        (_kind, "QVNLPerception_Eval", (2,), "Eval"),
        (_kind, "QVPerception_Eval", (2, "self"), "Eval"),
        (_kind, "QVNLPerception_IsOpUnary", (2,), "IsOpUnary"),
        (_kind, "QVPerception_CreateRandomTypePerception", (), "CreateRandomTypePerception"),
        (_kind, "QVNLPerception_GetValue", (), "GetValue"),
    ]


@pytest.mark.parametrize("kind,fn,args,op", METHOD_ERRORS,
                         ids=["%s-%s%d" % (e[0], e[1], len(e[2])) for e in METHOD_ERRORS])
def test_method_error_names_the_bridge_class(kind, fn, args, op):
    obj = Log(kind, [], **{op: LookupError("k")}).obj
    agent = quarvel.QVAgent(510)
    args = tuple(agent if a == "agent" else obj if a == "self" else a for a in args)
    with pytest.raises(LookupError) as e:
        getattr(q, fn)(obj.this, *args)
    assert str(e.value) == "k %s Error detected when calling '%s.%s'" % (METHOD, kind, op)


@pytest.mark.parametrize("kind,fn", [("QVNLAction", "QVNLAction_CanExecute"),
                                     ("QVNLPerception", "QVNLPerception_GetValue"),
                                     ("QVNLPerceptionWithParameter", "QVNLPerception_GetValue")])
def test_uninitialised_self_names_the_bridge_class(kind, fn):
    obj = Log(kind, [], CanExecute=True, GetValue=1.0).obj
    view = obj.this
    obj.this.disown()  # the native object outlives its script object
    del obj
    gc.collect()
    args = (None,) if kind == "QVNLAction" else ()
    with pytest.raises(RuntimeError) as e:
        getattr(q, fn)(view, *args)
    assert str(e.value) == "'self' unitialized, maybe you forgot to call %s.__init__." % kind
    getattr(q, "delete_" + kind)(view)


def test_arguments_are_new_objects_that_own_nothing():
    log = []
    a = Log("QVNLAction", log, CanExecute=1).obj
    src = Log("QVNLAction", []).obj
    agent = quarvel.QVAgent(511)
    assert q.QVNLAction_CanExecute(a.this, agent) is True
    assert q.QVNLAction_CanExecute(a.this, None) is True
    q.QVNLAction_CloneAction(a.this, src)
    q.QVNLAction_CloneAction(a.this, None)
    (_, iface), (_, none1), (_, copy_src), (_, none2) = log
    assert type(iface) is quarvel.QVAgentInterface and iface.GetID() == 511 and iface.this.own() is False
    assert type(copy_src) is quarvel.QVNLAction and copy_src is not src
    assert copy_src.this == src.this and copy_src.this.own() is False
    assert none1 is None and none2 is None
    plog = []
    p = Log("QVNLPerceptionWithParameter", plog, Eval=0).obj
    other = Log("QVNLPerception", []).obj
    assert q.QVPerception_Eval(p.this, 4, other) is False
    assert plog[0][:2] == ("Eval", 4) and type(plog[0][2]) is quarvel.QVPerception
    assert plog[0][2] is not other and plog[0][2].this == other.this


# (operation's module function, answer, expected value or (error, text))
RESULTS = [
    ("QVNLAction_CanExecute", 2, True),
    ("QVNLAction_CanExecute", 0, False),
    ("QVNLAction_CanExecute", None, (TypeError, "in output value of type 'bool'")),
    ("QVNLAction_HumanReadable", "a\0b", "a\0b"),
    ("QVNLAction_HumanReadable", 1, (TypeError, "in output value of type 'std::string'")),
    ("QVNLAction_Clone", None, None),
    ("QVNLAction_Clone", lambda: Log("QVNLPerception", []).obj,
     (TypeError, "in output value of type 'quarvel::QVNLAction *'")),
    ("QVNLAction_Clone", 3, (TypeError, "in output value of type 'quarvel::QVNLAction *'")),
    ("QVNLPerception_GetValue", 3, 3.0),
    ("QVNLPerception_GetValue", -0.5, -0.5),
    ("QVNLPerception_GetValue", 1e39, (OverflowError, "in output value of type 'float'")),
    ("QVNLPerception_GetValue", "1", (TypeError, "in output value of type 'float'")),
    ("QVPerception_CreateRandomTypePerception", None,
     (ValueError, "invalid null reference in output value of type 'quarvel::QVPerception &'")),
    ("QVPerception_CreateRandomTypePerception", lambda: Log("QVNLAction", []).obj,
     (TypeError, "in output value of type 'quarvel::QVPerception &'")),
]


@pytest.mark.parametrize("fn,answer,expected", RESULTS, ids=["%s<-%d" % (r[0], i) for i, r in enumerate(RESULTS)])
def test_result_conversion(fn, answer, expected):
    kind = "QVNLAction" if fn.startswith("QVNLAction") else "QVNLPerceptionWithParameter"
    made = []
    op = fn.split("_", 1)[1]

    def give(self, *args):
        made.append(answer() if callable(answer) else answer)
        return made[-1]

    obj = Log(kind, [], **{op: give}).obj
    args = (None,) if op == "CanExecute" else ()
    if isinstance(expected, tuple):
        error, text = expected
        with pytest.raises(error) as e:
            getattr(q, fn)(obj.this, *args)
        assert str(e.value) == "%s %s" % (MISMATCH, text)
    else:
        assert getattr(q, fn)(obj.this, *args) == expected


@pytest.mark.parametrize("kind,fn,op", [("QVNLAction", "QVNLAction_Clone", "Clone"),
                                        ("QVNLPerception", "QVPerception_CreateRandomTypePerception",
                                         "CreateRandomTypePerception")])
def test_returned_object_gives_up_its_proxys_ownership(kind, fn, op):
    made = []

    def fresh(self):
        made.append(Log(kind, []).obj)
        return made[-1]

    obj = Log(kind, [], **{op: fresh}).obj
    got = getattr(q, fn)(obj.this)
    assert got is made[0]  # a bridge result comes back as the script's own object
    assert made[0].this.own() is False  # the caller owns it now
    made[0].this.acquire()
    kept = Log(kind, []).obj
    kept.this.disown()  # a proxy that does not own: nothing to take over
    obj = Log(kind, [], **{op: kept}).obj
    assert getattr(q, fn)(obj.this) is kept and kept.this.own() is False
    kept.this.acquire()


# ---- the grid asks the script's action and reads the script's perception -----------------

class Sniff(quarvel.QVNLPerception):
    def __init__(self, value):
        quarvel.QVNLPerception.__init__(self)
        self.SetName("sniff")
        self.value = value
        self.asked = 0

    def Update(self, agent):
        pass

    def GetValue(self):
        self.asked += 1
        if isinstance(self.value, BaseException):
            raise self.value
        return self.value


class Chew(quarvel.QVNLAction):
    """A grid action that logs the grid's questions and the agent's hooks."""

    def __init__(self, log, name="chew", can=True, clone=True):
        quarvel.QVNLAction.__init__(self)
        self.SetName(name)
        self.log, self.can, self.clone = log, can, clone

    def CanExecute(self, agent):
        self.log.append(("CanExecute", self.GetName(), agent.GetID(), self.GetActivationValue()))
        if isinstance(self.can, BaseException):
            raise self.can
        return self.can

    def Clone(self):
        self.log.append(("Clone", self.GetName(), self.GetClassification()))
        if isinstance(self.clone, BaseException):
            raise self.clone
        if not self.clone:
            return None
        c = Chew(self.log, self.GetName() + "'")
        c.CloneAction(self)
        return hand_over(c, "QVNLAction")  # the agent destroys the copy after use

    def OnActivate(self, agent):
        self.log.append(("OnActivate", self.GetName(), self.GetClassification()))

    def OnExecute(self, agent):
        self.log.append(("OnExecute", self.GetName(), self.GetClassification()))

    def OnDeactivate(self, agent):
        self.log.append(("OnDeactivate", self.GetName()))


class Grazer:
    """An agent whose grid brain wires its Python perception, through a weight
    of -0.75, to the action components of its Python actions."""

    def __init__(self, n_id, value, *actions):
        self.agent = quarvel.QVAgent(n_id)
        self.agent.SetVisionRange(100.0)
        self.agent.SetVisionAngle(90.0)
        self.agent.Init()
        self.sniff = hand_over(Sniff(value), "QVNLPerception")
        self.agent.AddPerception(self.sniff)
        self.actions = actions
        for a in actions:
            self.agent.AddAction(hand_over(a, "QVNLAction"))
        self.brain = quarvel.QVNodeloom.Create(n_id)
        grid = quarvel.QVNLGrid.Create()
        self.brain.SetGrid(grid)
        grid.GenerateEmpty(1, 2, len(actions))
        sense = quarvel.QVNLComponentPerception.Create()
        sense.SetPerception(self.sniff)
        assert grid.AddComponent(sense, 1, 0)  # beta: read once per thought
        for row, a in enumerate(actions):
            act = quarvel.QVNLComponentAction.Create()
            act.Init(a)
            assert grid.AddComponent(act, 2, row)
            assert grid.AddConnection(1, 0, 2, row, -0.75, 0)
        self.grid = grid
        self.agent.SetBrain(self.brain)


def test_grid_asks_can_execute_then_clones_with_the_classification_set():
    log = []
    g = Grazer(520, 1.0, Chew(log, "a"), Chew(log, "b", can=0), Chew(log, "c", clone=False))
    g.agent.Think()
    # Each action component offers its action: CanExecute sees the agent and the
    # activation value its component just set; Clone sees |output|. A refused
    # offer clones nothing; a None copy is a null entry that the agent skips.
    assert log[:5] == [("CanExecute", "a", 520, -0.75), ("Clone", "a", 0.75),
                       ("CanExecute", "b", 520, -0.75),
                       ("CanExecute", "c", 520, -0.75), ("Clone", "c", 0.75)]
    assert log[5:] == [("OnExecute", "a'", 0.75)]  # the copy runs once and is destroyed
    assert g.sniff.asked == 1
    assert [a.GetClassification() for a in g.actions] == [0.75, 0.0, 0.75]


def test_failing_grid_questions_leave_the_think_step_with_their_error():
    cases = [
        (dict(value=ValueError("no nose")), ValueError, "no nose", "QVNLPerception.GetValue"),
        (dict(value=1e39), OverflowError, None, None),
        (dict(can=LookupError("k")), LookupError, "k", "QVNLAction.CanExecute"),
        (dict(clone=IndexError("i")), IndexError, "i", "QVNLAction.Clone"),
    ]
    for n, (setup, error, message, op) in enumerate(cases):
        log = []
        chew = Chew(log, "x", can=setup.get("can", True), clone=setup.get("clone", True))
        g = Grazer(530 + 10 * n, setup.get("value", 1.0), chew)
        g.agent.UpdateVision()
        with pytest.raises(error) as e:
            q.QVNodeloom_Think(g.brain)
        if op:
            assert str(e.value) == "%s %s Error detected when calling '%s'" % (message, METHOD, op)
        else:
            assert str(e.value) == "%s in output value of type 'float'" % MISMATCH
        if "clone" in setup:
            assert chew.GetClassification() == 0.75  # set just before the failed Clone
        # Under the agent's own thought the same error reaches the script.
        with pytest.raises(error):
            g.agent.Think()
        assert all(entry[0] != "OnExecute" for entry in log)
