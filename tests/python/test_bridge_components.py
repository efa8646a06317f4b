"""Script subclasses of the grid components: the component interface, the
perception and action components and the four computing components. Unmarked
calls reach the Python methods with converted arguments; marked base calls run
the wrapped kind's own rule; the grid's walks (think step, cloning, destruction)
call the script's methods in their order."""

import gc
import sys
import weakref

import pytest

import quarvel
import _quarvel as q
from testkit import f32, hand_over, never

MISMATCH = "PyDirector type mismatch"
METHOD = "PyDirector method error"
PURE = "PyDirector pure virtal method called"

KINDS = ["INLComponent", "QVNLComponentPerception", "QVNLComponentAction", "QVNLComponentMax",
         "QVNLComponentThreshold", "QVNLComponentNot", "QVNLComponentMul"]
OPS = ["Clone", "Reset", "AddInput", "AddRecursiveInput", "ProcessRescursiveInputs", "Compute",
       "HumanReadable", "SetParameterValue"]


def script_class(kind, **methods):
    """A subclass of the kind whose methods are the given ones; the others fail."""
    body = {op: never(op) for op in OPS}
    body.update(methods)
    return type("Script" + kind, (getattr(quarvel, kind),), body)


class Recorder:
    """Defines the eight operations, logs every call with its arguments and
    answers what the test gives (the voids answer values that must be dropped)."""

    def __init__(self, kind, log, tag, **answers):
        base = getattr(quarvel, kind)
        answers.setdefault("HumanReadable", tag)
        rec = self

        def make(op):
            def method(self, *args):
                log.append((tag, op) + args)
                value = answers.get(op, "dropped")
                if isinstance(value, BaseException):
                    raise value
                return value(self, *args) if callable(value) else value
            return method

        cls = type("Rec" + kind, (base,), {op: make(op) for op in OPS})
        self.obj = cls()
        del rec


# ---- unmarked calls: arguments, results and texts -------------------------------------

@pytest.mark.parametrize("kind", KINDS)
def test_unmarked_calls_reach_python_with_converted_arguments(kind):
    log = []
    c = Recorder(kind, log, "c", Clone=None, Compute=None).obj
    tenth = f32(0.1)
    assert q.INLComponent_Clone(c.this, 3) is None
    assert q.INLComponent_Reset(c.this, True) is None
    assert q.INLComponent_AddInput(c.this, 0.1, False) is None
    assert q.INLComponent_AddRecursiveInput(c.this, -0.25) is None
    assert q.INLComponent_ProcessRescursiveInputs(c.this) is None
    assert q.INLComponent_Compute(c.this) is None
    assert q.INLComponent_HumanReadable(c.this) == "c"
    assert q.INLComponent_SetParameterValue(c.this, 9) is None
    assert log == [("c", "Clone", 3), ("c", "Reset", True), ("c", "AddInput", tenth, False),
                   ("c", "AddRecursiveInput", -0.25), ("c", "ProcessRescursiveInputs"),
                   ("c", "Compute"), ("c", "HumanReadable"), ("c", "SetParameterValue", 9)]
    # The single-precision value arrives widened exactly, not as the double 0.1.
    assert log[2][2] != 0.1
    assert [type(a) for a in log[1][2:] + log[2][2:]] == [bool, float, bool]
    # Nothing of the returned "dropped" reached the component.
    assert (c.GetInput(), c.GetOutput()) == (0.0, 0.0)


METHOD_ERRORS = [(kind, op) for kind in KINDS for op in OPS]
OP_ARGS = {"Clone": (1,), "Reset": (False,), "AddInput": (0.5, True), "AddRecursiveInput": (0.5,),
           "SetParameterValue": (2,)}


@pytest.mark.parametrize("kind,op", METHOD_ERRORS, ids=["%s.%s" % e for e in METHOD_ERRORS])
def test_method_error_names_the_kind_and_the_operation(kind, op):
    c = Recorder(kind, [], "c", **{op: ValueError("bad %s" % op)}).obj
    with pytest.raises(ValueError) as e:
        getattr(q, "INLComponent_" + op)(c.this, *OP_ARGS.get(op, ()))
    assert str(e.value) == "bad %s %s Error detected when calling '%s.%s'" % (op, METHOD, kind, op)


@pytest.mark.parametrize("kind", KINDS)
def test_script_component_given_to_a_grid_lives_as_long_as_the_grid(kind):
    log = []
    c = Recorder(kind, log, "c").obj
    ref = weakref.ref(c)
    g = quarvel.QVNLGrid()
    g.GenerateEmpty(1, 1, 1)
    assert g.AddComponent(c, 0, 0)  # the grid takes it: no hand-over by the script
    assert c.this.own() is False
    del c
    gc.collect()
    assert ref() is not None
    g.PrintGrid()
    assert log == [("c", "HumanReadable")]  # still the script's own object
    del g  # destroys the component, which releases its Python object
    gc.collect()
    assert ref() is None


class GridEat(quarvel.QVNLAction):
    def Clone(self):
        return None


class Scent(quarvel.QVNLPerception):
    def Update(self, agent):
        pass


# (operation, Python answer, error, type text)
MISMATCHES = [
    ("Clone", lambda: GridEat(), TypeError, "in output value of type 'quarvel::INLComponent *'"),
    ("Clone", 5, TypeError, "in output value of type 'quarvel::INLComponent *'"),
    ("Compute", lambda: quarvel.QVNLComponentNot(), TypeError, "in output value of type 'quarvel::QVNLAction *'"),
    ("Compute", 1, TypeError, "in output value of type 'quarvel::QVNLAction *'"),
    ("HumanReadable", None, TypeError, "in output value of type 'std::string'"),
    ("HumanReadable", 7, TypeError, "in output value of type 'std::string'"),
]


@pytest.mark.parametrize("kind", ["INLComponent", "QVNLComponentMax", "QVNLComponentAction"])
@pytest.mark.parametrize("op,answer,error,text", MISMATCHES, ids=["%s<-%d" % (m[0], i) for i, m in enumerate(MISMATCHES)])
def test_result_type_mismatch(kind, op, answer, error, text):
    made = []

    def give(self, *args):
        made.append(answer() if callable(answer) else answer)
        return made[-1]

    c = Recorder(kind, [], "c", **{op: give}).obj
    with pytest.raises(error) as e:
        getattr(q, "INLComponent_" + op)(c.this, *OP_ARGS.get(op, ()))
    assert str(e.value) == "%s %s" % (MISMATCH, text)


def test_clone_returning_a_component_takes_its_ownership():
    made = []

    def clone(self, n):
        made.append(quarvel.QVNLComponentMax())  # a plain component its proxy owns
        return made[-1]

    c = Recorder("QVNLComponentNot", [], "c", Clone=clone).obj
    got = q.QVNLComponentNot_Clone(c.this, 2)
    assert made[0].this.own() is False  # the caller owns it now
    assert got.this == made[0].this and got.HumanReadable() == "MAX"
    q.delete_INLComponent(got)


def test_compute_returning_an_action_hands_its_ownership_back_through_the_interface():
    made = []

    def compute(self):
        made.append(GridEat())
        return made[-1]

    c = Recorder("QVNLComponentMul", [], "c", Compute=compute).obj
    got = q.INLComponent_Compute(c.this)
    assert type(got) is quarvel.QVNLAction and got.this == made[0].this
    assert made[0].this.own() is False and got.this.own() is True


# ---- marked calls: the kind's own rule, never Python -----------------------------------

def marked(kind):
    c = script_class(kind)()
    return c


def test_marked_interface_component_runs_the_interface_defaults():
    c = marked("INLComponent")
    assert q.INLComponent_Clone(c, 3) is None and q.INLComponent_Compute(c) is None
    assert q.INLComponent_HumanReadable(c) == "no name"
    q.INLComponent_AddInput(c, 0.5, False)
    q.INLComponent_AddInput(c, 0.25, True)
    assert c.GetInput() == 0.75
    q.INLComponent_SetParameterValue(c, 7)
    assert c.GetParameterValue() == 7
    q.INLComponent_Reset(c, False)
    assert (c.GetInput(), c.GetOutput()) == (0.0, 0.0)


def test_marked_maximum():
    m = marked("QVNLComponentMax")
    assert q.QVNLComponentMax_HumanReadable(m) == "MAX"
    q.INLComponent_AddInput(m, 0.2, False)
    assert q.QVNLComponentMax_Compute(m) is None and m.GetOutput() == 1.0  # max -1e9 -> 0.2
    q.QVNLComponentMax_Reset(m, False)  # input and output cleared, the maximum kept
    assert (m.GetInput(), m.GetOutput()) == (0.0, 0.0)
    q.INLComponent_AddInput(m, 0.4, False)
    assert q.INLComponent_Compute(m) is None and m.GetOutput() == 1.0  # 0.4 > 0.2
    q.INLComponent_Reset(m, False)  # the interface's function runs the maximum's rule too
    q.INLComponent_AddInput(m, 0.1, False)
    q.QVNLComponentMax_Compute(m)
    assert m.GetOutput() == 0.0  # below the kept maximum 0.4
    q.INLComponent_Reset(m, False)
    q.INLComponent_AddInput(m, 0.4, False)
    q.QVNLComponentMax_Compute(m)
    assert m.GetOutput() == 1.0  # equal to it
    q.QVNLComponentMax_Reset(m, True)  # the maximum back to -1e9
    q.INLComponent_AddInput(m, -5.0, False)
    q.QVNLComponentMax_Compute(m)
    assert m.GetOutput() == 1.0


def test_marked_threshold():
    t = marked("QVNLComponentThreshold")
    assert q.QVNLComponentThreshold_HumanReadable(t) == "THRESHOLD"
    t.SetThreshold(0.3)
    t.SetAggregator(True)  # not virtual: acts on the bridge object as on a plain one
    assert q.INLComponent_HumanReadable(t) == "AGG THRESHOLD"
    q.QVNLComponentThreshold_AddInput(t, 0.2, False)  # an aggregator drops it
    assert t.GetInput() == 0.0
    q.INLComponent_AddInput(t, 0.2, True)
    q.INLComponent_AddInput(t, 0.2, True)
    q.QVNLComponentThreshold_Reset(t, False)  # an aggregator keeps its input
    assert t.GetInput() == f32(f32(0.2) + f32(0.2))
    assert q.QVNLComponentThreshold_Compute(t) is None and t.GetOutput() == 1.0
    copy = q.QVNLComponentThreshold_Clone(t, 7)
    assert type(copy) is quarvel.INLComponent and copy.this.own() is True  # made: the script's
    assert copy.HumanReadable() == "AGG THRESHOLD"
    assert copy.GetComponentType() == q.cvar.INLComponent_AGREGATOR
    copy.AddInput(0.25, True)
    copy.Compute()
    assert copy.GetOutput() == 0.0  # the copy keeps the threshold 0.3
    copy.AddInput(0.1, True)
    copy.Compute()
    assert copy.GetOutput() == 1.0
    q.delete_INLComponent(copy)


def test_marked_negation_and_product():
    n = marked("QVNLComponentNot")
    assert q.QVNLComponentNot_HumanReadable(n) == "NOT"
    assert q.QVNLComponentNot_Compute(n) is None and n.GetOutput() == 1.0
    q.INLComponent_AddInput(n, 0.5, False)
    q.INLComponent_Compute(n)
    assert n.GetOutput() == 0.0
    q.INLComponent_Reset(n, True)
    assert (n.GetInput(), n.GetOutput()) == (0.0, 0.0)

    m = marked("QVNLComponentMul")
    assert q.QVNLComponentMul_HumanReadable(m) == "MUL"
    q.QVNLComponentMul_Reset(m, False)
    q.QVNLComponentMul_AddInput(m, 2.0, False)
    q.INLComponent_AddInput(m, 3.0, False)
    assert m.GetInput() == 6.0
    q.QVNLComponentMul_Compute(m)
    assert m.GetOutput() == 6.0
    q.INLComponent_AddInput(m, 0.5, False)  # the first input after a compute replaces
    assert m.GetInput() == 0.5


@pytest.mark.parametrize("kind,label", [("QVNLComponentMax", "MAX"), ("QVNLComponentNot", "NOT"),
                                        ("QVNLComponentMul", "MUL"), ("QVNLComponentThreshold", "THRESHOLD")])
def test_marked_clone_of_a_computing_kind_is_a_plain_default_component(kind, label):
    c = marked(kind)
    for clone in (getattr(q, kind + "_Clone"), q.INLComponent_Clone):
        copy = clone(c, 7)
        assert type(copy) is quarvel.INLComponent and copy.this.own() is True
        assert copy.HumanReadable() == label
        q.delete_INLComponent(copy)


class Smell(quarvel.QVNLPerception):
    def __init__(self, name, value):
        quarvel.QVNLPerception.__init__(self)
        self.SetName(name)
        self.asked = 0
        self.value = value

    def Update(self, agent):
        pass

    def GetValue(self):
        self.asked += 1
        return self.value


class Bite(quarvel.QVNLAction):
    def __init__(self, name):
        quarvel.QVNLAction.__init__(self)
        self.SetName(name)

    def Clone(self):
        return None


def agent_with(n_id, *parts):
    a = quarvel.QVAgent(n_id)
    a.Init()
    for p in parts:
        if isinstance(p, quarvel.QVNLPerception):
            a.AddPerception(hand_over(p, "QVNLPerception"))
        else:
            a.AddAction(hand_over(p, "QVNLAction"))
    return a


def test_marked_perception_component_uses_its_perception():
    smell = Smell("smell", 0.75)
    c = marked("QVNLComponentPerception")
    c.SetPerception(smell)  # not virtual: no mark, no Python
    assert q.QVNLComponentPerception_HumanReadable(c) == "smell"
    assert q.INLComponent_Compute(c) is None
    assert c.GetOutput() == 0.75 and smell.asked == 1  # GetValue of a script perception is Python's
    q.QVNLComponentPerception_SetParameterValue(c, 7)
    assert (c.GetParameterValue(), smell.GetParameterValue()) == (7, 7)
    other = agent_with(404, Smell("smell", 0.5))
    copy = q.QVNLComponentPerception_Clone(c, 404)
    assert type(copy) is quarvel.INLComponent and copy.HumanReadable() == "smell"
    assert copy.GetParameterValue() == 7
    copy.Compute()
    assert copy.GetOutput() == 0.5  # bound to agent 404's perception of that name
    q.delete_INLComponent(copy)
    del other


def test_marked_action_component_proposes_its_action():
    bite = Bite("bite")
    c = marked("QVNLComponentAction")
    c.Init(bite)
    assert q.QVNLComponentAction_HumanReadable(c) == "bite"
    q.INLComponent_AddInput(c, 0.5, False)
    got = q.QVNLComponentAction_Compute(c)
    assert got is bite  # the kind's own function: the script's object
    assert (c.GetOutput(), bite.GetActivationValue()) == (0.5, 0.5)
    got = q.INLComponent_Compute(c)  # the interface's: a new proxy, the same rule
    assert type(got) is quarvel.QVNLAction and got.this == bite.this and got.this.own() is False
    q.INLComponent_Reset(c, True)
    assert q.QVNLComponentAction_Compute(c) is None
    assert (c.GetOutput(), bite.GetActivationValue()) == (0.0, 0.0)
    q.INLComponent_SetParameterValue(c, 7)
    assert c.GetParameterValue() == 7
    other = agent_with(405, Bite("bite"))
    copy = q.QVNLComponentAction_Clone(c, 405)
    assert type(copy) is quarvel.INLComponent and copy.HumanReadable() == "bite"
    assert copy.GetComponentType() == q.cvar.INLComponent_ACTION
    q.delete_INLComponent(copy)
    del other


@pytest.mark.parametrize("kind", KINDS)
def test_marked_recursive_inputs_go_to_the_python_addinput(kind):
    log = []
    c = Recorder(kind, log, "c").obj
    q.INLComponent_AddRecursiveInput(c, 0.5)  # marked: queued natively
    q.INLComponent_AddRecursiveInput(c, -1.0)
    assert log == []
    q.INLComponent_ProcessRescursiveInputs(c)
    assert log == [("c", "AddInput", 0.5, False), ("c", "AddInput", -1.0, False)]
    q.INLComponent_ProcessRescursiveInputs(c)  # the list was emptied
    assert len(log) == 2


def test_failing_addinput_under_marked_recursive_inputs_keeps_them_pending():
    seen = []
    fail = [True]

    def add(self, value, flag):
        seen.append(value)
        if fail[0]:
            raise ValueError("full")

    c = Recorder("INLComponent", [], "c", AddInput=add).obj
    q.INLComponent_AddRecursiveInput(c, 0.5)
    q.INLComponent_AddRecursiveInput(c, -1.0)
    with pytest.raises(ValueError) as e:
        q.INLComponent_ProcessRescursiveInputs(c)
    assert str(e.value) == "full %s Error detected when calling 'INLComponent.AddInput'" % METHOD
    fail[0] = False
    q.INLComponent_ProcessRescursiveInputs(c)
    assert seen == [0.5, 0.5, -1.0]


def test_no_component_bridge_raises_the_pure_virtual_error():
    bound = Smell("s", 0.0), Bite("b")  # components never own what they are bound to
    for kind in KINDS:
        c = marked(kind)
        if kind == "QVNLComponentPerception":
            c.SetPerception(bound[0])
        if kind == "QVNLComponentAction":
            c.Init(bound[1])
        # Pending recursive inputs would go to the Python AddInput: none queued first.
        for op in sorted(OPS, key=lambda o: o != "ProcessRescursiveInputs"):
            try:
                got = getattr(q, "INLComponent_" + op)(c, *OP_ARGS.get(op, ()))
            except Exception as e:  # pragma: no cover - the failure message says what came
                pytest.fail("%s.%s: %r" % (kind, op, e))
            if op == "Clone" and got is not None:
                q.delete_INLComponent(got)


# ---- the grid's walks ------------------------------------------------------------------

class Seen:
    """An engine agent that sees the things given, for the grid's vision list."""

    def __init__(self, n_id, count):
        self.agent = quarvel.QVAgent(n_id)
        self.agent.SetVisionRange(100.0)
        self.agent.SetVisionAngle(90.0)
        self.agent.Init()
        self.things = []
        for k in range(count):
            t = quarvel.QVThing(n_id + 1 + k)
            t.SetPosition(0.0, 0.0, 5.0 + k)
            t.Init()
            self.things.append(t)
        self.agent.UpdateVision()

    def ids(self):
        return [t.GetID() for t in self.things]


def base(op):
    """The base call of an operation: the kind's own rule through the module."""
    fn = getattr(q, "INLComponent_" + op)
    return lambda self, *args: fn(self, *args)


def test_think_step_calls_the_script_components_in_the_grid_order():
    log = []
    answers = {op: base(op) for op in OPS if op not in ("Clone", "HumanReadable")}
    first = hand_over(Recorder("QVNLComponentNot", log, "not", **answers).obj, "QVNLComponentNot")
    second = hand_over(Recorder("QVNLComponentMul", log, "mul", **answers).obj, "QVNLComponentMul")
    g = quarvel.QVNLGrid()
    g.GenerateEmpty(1, 1, 1)
    g.SetRecursive(False)
    assert g.AddComponent(first, 0, 0) and g.AddComponent(second, 1, 0)
    assert g.AddConnection(0, 0, 1, 0, 0.5, 0)
    seen = Seen(420, 2)
    assert q.QVNLGrid_Compute(g, seen.agent) is True
    a, b = seen.ids()
    alpha = lambda i, first_sweep: [("not", "SetParameterValue", i), ("not", "Reset", False),
                                    ("not", "Compute")] + ([] if first_sweep else [("mul", "AddInput", 0.5, False)])
    assert log == ([("not", "Reset", True), ("mul", "Reset", True)]
                   + alpha(a, True) + alpha(b, True) + alpha(a, False) + alpha(b, False)
                   + [("mul", "Compute")])
    # The native rules ran under the base calls: NOT of 0 is 1, the product of two halves.
    assert (first.GetOutput(), second.GetOutput()) == (1.0, 0.25)
    assert first.GetParameterValue() == b


def test_recursive_grid_processes_pending_inputs_before_each_compute():
    log = []
    answers = {op: base(op) for op in OPS if op not in ("Clone", "HumanReadable")}
    back = hand_over(Recorder("INLComponent", log, "back", **answers).obj, "INLComponent")
    src = hand_over(Recorder("QVNLComponentNot", log, "src", **answers).obj, "QVNLComponentNot")
    g = quarvel.QVNLGrid()
    g.GenerateEmpty(1, 1, 2)
    g.SetRecursive(True)
    assert g.AddComponent(back, 1, 0) and g.AddComponent(src, 1, 1)
    assert g.AddConnection(1, 1, 1, 0, -0.5, 0)  # within the beta column: a recursive link
    seen = Seen(430, 1)
    beta = [("back", "ProcessRescursiveInputs"), ("back", "Compute"),
            ("src", "ProcessRescursiveInputs"), ("src", "Compute"), ("back", "AddRecursiveInput", -0.5)]
    g.Compute(seen.agent)
    assert log == [("back", "Reset", True), ("src", "Reset", True)] + beta
    del log[:]
    g.Compute(seen.agent)
    # The value queued in the last step reaches the Python AddInput through
    # the base call of ProcessRescursiveInputs, just before the next Compute.
    beta.insert(1, ("back", "AddInput", -0.5, False))
    assert log == [("back", "Reset", True), ("src", "Reset", True)] + beta


def test_cloning_walks_call_clone_in_order_and_keep_what_it_returns():
    log = []
    kept = []

    def fresh(self, n):
        c = hand_over(Recorder("QVNLComponentMax", log, "copy", Clone=None).obj, "QVNLComponentMax")
        kept.append(c)
        return c

    cells = [("a", fresh, 0, 1), ("b", lambda self, n: None, 1, 0), ("c", base("Clone"), 1, 1)]
    g = quarvel.QVNLGrid()
    g.GenerateEmpty(1, 1, 2)
    for tag, clone, x, y in cells:
        assert g.AddComponent(hand_over(Recorder("QVNLComponentNot", log, tag, Clone=clone).obj,
                                        "QVNLComponentNot"), x, y)
    copy = q.QVNLGrid_Clone(g, 9)
    assert log == [("a", "Clone", 9), ("b", "Clone", 9), ("c", "Clone", 9)]
    assert copy.GetComponent(0, 1) is kept[0]  # the script's new component, placed where it came from
    assert (kept[0].GetX(), kept[0].GetY()) == (0, 1)
    assert copy.GetComponent(1, 0) is None  # a None clone leaves its cell empty
    plain = copy.GetComponent(1, 1)
    assert type(plain) is quarvel.INLComponent and plain.HumanReadable() == "NOT"  # the base call's
    del log[:]
    brain = quarvel.QVNodeloom()
    for tag in ("p", "r"):
        brain.RegisterComponent(hand_over(Recorder("INLComponent", log, tag, Clone=None).obj, "INLComponent"))
    brain.SetGrid(quarvel.QVNLGrid.Create())
    twin = q.QVNodeloom_Clone(brain, 11)
    assert log == [("p", "Clone", 11), ("r", "Clone", 11)]
    q.delete_QVBrain(twin)
    q.delete_QVNLGrid(copy)


def test_grid_destroys_script_components_whole():
    log = []
    c1 = hand_over(Recorder("QVNLComponentThreshold", log, "c1").obj, "QVNLComponentThreshold")
    c2 = hand_over(Recorder("INLComponent", log, "c2").obj, "INLComponent")
    c3 = hand_over(Recorder("QVNLComponentPerception", log, "c3").obj, "QVNLComponentPerception")
    g = quarvel.QVNLGrid()
    g.GenerateEmpty(1, 1, 1)
    assert g.AddComponent(c1, 0, 0) and g.AddComponent(c3, 1, 0)
    counts = [sys.getrefcount(c) for c in (c1, c2, c3)]
    assert g.AddComponent(c2, 0, 0)  # the replaced component is destroyed
    assert [sys.getrefcount(c) for c in (c1, c2, c3)] == [counts[0] - 1] + counts[1:]
    assert c1.this.own() is False
    del g  # the grid destroys the components in its cells
    gc.collect()
    assert [sys.getrefcount(c) for c in (c1, c2, c3)] == [n - 1 for n in counts]
    assert log == []  # destruction calls no Python method
    brain = quarvel.QVNodeloom()
    proto = hand_over(Recorder("QVNLComponentMul", log, "p").obj, "QVNLComponentMul")
    brain.RegisterComponent(proto)
    before = sys.getrefcount(proto)
    del brain
    gc.collect()
    assert sys.getrefcount(proto) == before - 1 and log == []
