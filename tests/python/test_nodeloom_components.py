"""The six component kinds through the module: factories, their own operations,
copies typed as the interface, script subclasses, marked base calls and the
hand-back of returned objects."""

import pytest

import quarvel
import _quarvel as q

KINDS = ["QVNLComponentAction", "QVNLComponentMul", "QVNLComponentNot",
         "QVNLComponentThreshold", "QVNLComponentMax", "QVNLComponentPerception"]
LABELS = {"QVNLComponentAction": "no name", "QVNLComponentMul": "MUL", "QVNLComponentNot": "NOT",
          "QVNLComponentThreshold": "THRESHOLD", "QVNLComponentMax": "MAX",
          "QVNLComponentPerception": "no name"}
TYPES = {"QVNLComponentAction": 4, "QVNLComponentMul": 0, "QVNLComponentNot": 0,
         "QVNLComponentThreshold": 0, "QVNLComponentMax": 1, "QVNLComponentPerception": 0}


class Eat(quarvel.QVNLAction):
    def __init__(self, name="eat"):
        quarvel.QVNLAction.__init__(self)
        self.SetName(name)

    def Clone(self):
        c = Eat(self.GetName())
        c.CloneAction(self)
        return c


class Smell(quarvel.QVNLPerception):
    def __init__(self, name="smell", value=0.0):
        quarvel.QVNLPerception.__init__(self)
        self.SetName(name)
        self.SetValue(value)

    def Update(self, agent):
        pass


def fn(kind, op):
    return getattr(q, "%s_%s" % (kind, op))


@pytest.mark.parametrize("kind", KINDS)
def test_factory_new_and_defaults(kind):
    made = fn(kind, "Create")()
    assert type(made) is getattr(quarvel, kind) and made.this.own() is True  # the script's
    plain = getattr(q, "new_" + kind)(None)
    assert type(plain).__name__ == "PyProxyObject" and plain.own() is True
    for c in (made, plain):
        assert fn(kind, "HumanReadable")(c) == LABELS[kind]
        assert q.INLComponent_GetComponentType(c) == TYPES[kind]
        assert fn(kind, "Compute")(c) is None  # unbound or computing: nothing proposed
    copy = fn(kind, "Clone")(made, 7)
    assert type(copy) is quarvel.INLComponent and copy.this.own() is True
    assert copy.HumanReadable() == LABELS[kind] and copy.GetComponentType() == TYPES[kind]
    getattr(q, "delete_" + kind)(made)
    q.delete_INLComponent(copy)
    with pytest.raises(TypeError, match="%s_Create\\(\\) takes exactly 0 arguments" % kind):
        fn(kind, "Create")(1)


# What each computing kind outputs for the inputs it is given since a reset.
COMPUTED = [
    ("QVNLComponentNot", [], 1.0),
    ("QVNLComponentNot", [-0.0], 1.0),
    ("QVNLComponentNot", [0.25], 0.0),
    ("QVNLComponentMul", [], 0.0),
    ("QVNLComponentMul", [0.5, -0.5, 2.0], -0.5),
    ("QVNLComponentThreshold", [0.005], 0.0),
    ("QVNLComponentThreshold", [0.02], 1.0),
    ("QVNLComponentThreshold", [-0.5], -1.0),
    ("QVNLComponentMax", [0.5], 1.0),
]


@pytest.mark.parametrize("kind,inputs,output", COMPUTED)
def test_computing_kinds(kind, inputs, output):
    c = fn(kind, "Create")()
    # The kind's own function where it declares the operation, else the interface's.
    reset = getattr(q, kind + "_Reset", q.INLComponent_Reset)
    add = getattr(q, kind + "_AddInput", q.INLComponent_AddInput)
    reset(c, True)
    for v in inputs:
        add(c, v, False)
    assert fn(kind, "Compute")(c) is None
    assert q.INLComponent_GetOutput(c) == output
    q.delete_INLComponent(c)


def test_threshold_settings():
    t = quarvel.QVNLComponentThreshold.Create()
    t.SetAggregator(True)
    assert (t.GetComponentType(), t.HumanReadable()) == (q.cvar.INLComponent_AGREGATOR, "AGG THRESHOLD")
    t.SetAggregator(False)
    assert (t.GetComponentType(), t.HumanReadable()) == (q.cvar.INLComponent_VANILLA, "THRESHOLD")
    t.SetSymmetrical(False)
    t.SetDirectOutput(True)
    t.SetThreshold(-2)
    assert t.GetComponentType() == 0
    t.AddInput(-0.5, False)
    t.Compute()
    assert t.GetOutput() == -0.5  # not symmetrical, threshold -2, direct output
    t.SetThreshold(0.6)
    t.Compute()
    assert t.GetOutput() == 0.0
    # The copy keeps flags and threshold.
    t.SetAggregator(True)
    t.SetThreshold(0.25)
    copy = t.Clone(3)
    assert (copy.HumanReadable(), copy.GetComponentType()) == ("AGG THRESHOLD", 1)
    copy.AddInput(0.3, True)
    copy.Compute()
    assert copy.GetOutput() == 0.30000001192092896
    q.delete_INLComponent(copy)
    q.delete_QVNLComponentThreshold(t)


REFUSED = [
    (lambda: q.QVNLComponentThreshold_SetThreshold(q.new_QVNLComponentMax(None), 0.5), TypeError,
     "in method 'QVNLComponentThreshold_SetThreshold', argument 1 of type 'quarvel::QVNLComponentThreshold *'"),
    (lambda: q.QVNLComponentThreshold_SetThreshold(q.new_QVNLComponentThreshold(None), 1e39), OverflowError,
     "in method 'QVNLComponentThreshold_SetThreshold', argument 2 of type 'float'"),
    (lambda: q.QVNLComponentMax_Clone(q.new_QVNLComponentMax(None), 7.0), TypeError,
     "in method 'QVNLComponentMax_Clone', argument 2 of type 'int'"),
    (lambda: q.QVNLComponentThreshold_Reset(q.new_QVNLComponentThreshold(None), None), TypeError,
     "in method 'QVNLComponentThreshold_Reset', argument 2 of type 'bool'"),
    (lambda: q.QVNLComponentMax_Reset(q.new_QVNLComponentThreshold(None), True), TypeError,
     "in method 'QVNLComponentMax_Reset', argument 1 of type 'quarvel::QVNLComponentMax *'"),
    (lambda: q.QVNLComponentMul_AddInput(q.new_QVNLComponentMul(None), 0.5, 0.5), TypeError,
     "in method 'QVNLComponentMul_AddInput', argument 3 of type 'bool'"),
    (lambda: q.QVNLComponentPerception_SetPerception(q.new_QVNLComponentPerception(None), q.new_QVNLGrid(None)),
     TypeError, "in method 'QVNLComponentPerception_SetPerception', argument 2 of type 'quarvel::QVNLPerception *'"),
    (lambda: q.QVNLComponentAction_Init(q.new_QVNLComponentAction(None), q.new_QVNLGrid(None)), TypeError,
     "in method 'QVNLComponentAction_Init', argument 2 of type 'quarvel::QVNLAction *'"),
    (lambda: q.QVNLComponentAction_Init(q.new_QVNLComponentAction(None), None), ValueError,
     "invalid null reference in method 'QVNLComponentAction_Init', argument 2 of type 'quarvel::QVNLAction *'"),
    (lambda: q.QVNLComponentPerception_SetParameterValue(q.new_QVNLComponentPerception(None), 2 ** 31),
     TypeError, "in method 'QVNLComponentPerception_SetParameterValue', argument 2 of type 'int'"),
]


@pytest.mark.parametrize("call,exc,text", REFUSED, ids=range(len(REFUSED)))
def test_refused_arguments(call, exc, text):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == text


def test_wrong_argument_count_names_the_function():
    with pytest.raises(TypeError, match="QVNLComponentMul_Clone"):
        q.QVNLComponentMul_Clone(q.new_QVNLComponentMul(None))


def test_factory_made_component_survives_its_python_object():
    b = quarvel.QVNodeloom()
    m = quarvel.QVNLComponentMax.Create()
    b.RegisterComponent(m)  # no disown needed
    del m
    g = quarvel.QVNLGrid()
    g.GenerateEmpty(1, 1, 1)
    g.AddComponent(quarvel.QVNLComponentMax.Create(), 0, 0)
    assert g.GetComponent(0, 0).HumanReadable() == "MAX"


# ---- perception and action components bound to script objects ---------------------

def test_perception_component_reads_its_perception():
    p = Smell("smell", 0.75)
    c = quarvel.QVNLComponentPerception.Create()
    c.SetPerception(p)
    assert c.GetComponentType() == q.cvar.INLComponent_INTERNALPERCEPTION
    assert c.HumanReadable() == "smell"
    assert c.Compute() is None and c.GetOutput() == 0.75
    c.SetParameterValue(5)
    assert (c.GetParameterValue(), p.GetParameterValue()) == (5, 5)
    q.delete_QVNLComponentPerception(c)


def test_action_component_proposes_its_action():
    a = Eat()
    c = quarvel.QVNLComponentAction.Create()
    c.Init(a)
    assert c.HumanReadable() == "eat" and c.GetComponentType() == q.cvar.INLComponent_ACTION
    assert c.Compute() is None
    c.AddInput(0.5, False)
    assert c.Compute() is a  # the script's own object
    assert a.GetActivationValue() == 0.5
    # Through the interface's function it is a new proxy that Python does not own.
    got = q.INLComponent_Compute(c)
    assert type(got) is quarvel.QVNLAction and got is not a
    assert got.this == a.this and got.this.own() is False
    q.delete_QVNLComponentAction(c)


# ---- script subclasses -------------------------------------------------------------

class LoudNot(quarvel.QVNLComponentNot):
    def __init__(self):
        quarvel.QVNLComponentNot.__init__(self)
        self.calls = []

    def Compute(self):
        self.calls.append("Compute")
        return None

    def HumanReadable(self):
        return "LOUD"


class StickyThreshold(quarvel.QVNLComponentThreshold):
    def Reset(self, b_reset_agregators):
        pass  # keeps its input


def test_subclass_receives_native_calls(capsys):
    c = LoudNot()
    assert type(c.this).__name__ == "PyProxyObject" and c.this.own() is True
    g = quarvel.QVNLGrid()
    g.GenerateEmpty(1, 1, 1)
    c.this.disown()
    q.disown_QVNLComponentNot(c)  # the grid destroys it
    assert g.AddComponent(c, 1, 0)
    capsys.readouterr()
    g.PrintGrid()
    assert "LOUD(1, 0) 0.000000/0.000000; " in capsys.readouterr().out
    # Unmarked calls reach Python, marked ones the kind's own operations.
    assert q.QVNLComponentNot_Compute(c.this) is None and c.calls == ["Compute"]
    assert q.INLComponent_HumanReadable(c.this) == "LOUD"
    assert q.QVNLComponentNot_HumanReadable(c) == "NOT"
    assert q.QVNLComponentNot_Compute(c) is None and c.calls == ["Compute"]
    assert q.INLComponent_GetOutput(c) == 1.0
    assert g.GetComponent(1, 0) is c


def test_marked_reset_runs_the_native_reset():
    t = StickyThreshold()
    t.AddInput(0.5, False)
    q.INLComponent_Reset(t.this, True)  # Python: kept
    assert t.GetInput() == 0.5
    q.QVNLComponentThreshold_Reset(t, True)  # marked: the threshold's own reset
    assert t.GetInput() == 0.0


def test_subclass_clone_comes_back_as_the_script_object():
    made = []

    class Twin(quarvel.QVNLComponentMul):
        def Clone(self, n_target_id):
            c = Twin()
            made.append((c, n_target_id))
            return c

    t = Twin()
    copy = q.QVNLComponentMul_Clone(t.this, 4)
    assert copy is made[0][0] and made[0][1] == 4
    # The bridge took the copy's ownership into the table of the object whose
    # Clone ran; the returned object's own table holds nothing, so its proxy
    # keeps the cleared flag.
    assert copy.this.own() is False
    copy.this.acquire()
    native = q.QVNLComponentMul_Clone(t, 4)  # marked: a fresh plain product component
    assert type(native) is quarvel.INLComponent and native.HumanReadable() == "MUL"
    q.delete_INLComponent(native)


def test_interface_compute_hands_back_from_the_called_component():
    class Proposer(quarvel.QVNLComponentNot):
        def Compute(self):
            self.last = Eat("made")
            return self.last

    p = Proposer()
    got = q.INLComponent_Compute(p.this)
    assert type(got) is quarvel.QVNLAction and got is not p.last
    assert got.this == p.last.this
    assert got.this.own() is True and p.last.this.own() is False
    again = q.QVNLComponentNot_Compute(p.this)
    assert again is p.last and again.this.own() is False  # record sought in the action's own table


def test_failing_override_reaches_the_script():
    class Broken(quarvel.QVNLComponentMax):
        def HumanReadable(self):
            raise KeyError("no label")

    b = Broken()
    with pytest.raises(KeyError):
        q.QVNLComponentMax_HumanReadable(b.this)
    assert q.QVNLComponentMax_HumanReadable(b) == "MAX"
