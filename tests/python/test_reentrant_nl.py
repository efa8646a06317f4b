"""Grid brains changed by the script's own code while they run it: a grid
component's or grid perception's override replaces or deletes the brain or
grid that is computing, rebuilds the grid, or deletes it while it is copied
or printed. What was computing finishes (or, deleted by others, stops) and
is destroyed afterwards. Each case is a short script in a child interpreter,
where a crash would otherwise take the test runner down."""

import textwrap

import pytest

from testkit import ENGINE_CHILD, printed_tuples, run_ok

PRELUDE = ENGINE_CHILD + r'''

def gone(ref):
    gc.collect()
    return ref() is None

def refused(obj, method="GetWidth"):
    try:
        getattr(obj, method)()
    except RuntimeError:
        return True
    return False

class Sniff(quarvel.QVNLPerceptionWithParameter):
    """A grid perception whose GetValue runs on_value once, if set."""
    def __init__(self):
        quarvel.QVNLPerceptionWithParameter.__init__(self)
        self.SetName("sniff")
        self.on_value = None
    def GetValue(self):
        hook, self.on_value = self.on_value, None
        if hook:
            hook()
        return quarvel.QVNLPerceptionWithParameter.GetValue(self)

class Chew(quarvel.QVNLAction):
    def __init__(self, name="chew"):
        quarvel.QVNLAction.__init__(self)
        self.SetName(name)
    def Clone(self):
        c = Chew(self.GetName())
        c.CloneAction(self)
        return c
    def OnExecute(self, agent):
        log.append(("OnExecute", self.GetName()))

class Hook(quarvel.QVNLComponentThreshold):
    """A threshold component that logs its Compute and runs each hook once."""
    def __init__(self, tag, **hooks):
        quarvel.QVNLComponentThreshold.__init__(self)
        self.tag, self.hooks = tag, hooks
    def run(self, name):
        hook = self.hooks.pop(name, None)
        if hook:
            hook()
    def Compute(self):
        log.append(("compute", self.tag))
        self.run("Compute")
        return quarvel.QVNLComponentThreshold.Compute(self)
    def AddInput(self, f_input, b_aggregation):
        self.run("AddInput")
        quarvel.QVNLComponentThreshold.AddInput(self, f_input, b_aggregation)
    def Clone(self, n_target_id):
        self.run("Clone")
        return Hook(self.tag + "'")
    def HumanReadable(self):
        self.run("HumanReadable")
        return self.tag

# Agent 5 smells thing 9 (value 1) and has one grid action.
me = quarvel.QVAgent(5)
me.SetVisionRange(10)
me.SetVisionAngle(360)
sniff = Sniff()
me.AddPerception(sniff)
chew = Chew()
me.AddAction(chew)
me.Init()
thing = quarvel.QVThing(9)
thing.SetPosition(0, 0, 3)
thing.Init()
sniff.SetMapValue(9, 1.0)

def grid_of(middle, target=None):
    """A grid of alpha 2, beta 2, height 1: sniff (0,0) -> middle (1,0)
    -> [target (2,0) ->] chew (3,0), all weights 1."""
    g = quarvel.QVNLGrid()
    g.GenerateEmpty(2, 2, 1)
    sense = quarvel.QVNLComponentPerception.Create()
    sense.SetPerception(sniff)
    assert g.AddComponent(sense, 0, 0)
    assert g.AddComponent(middle, 1, 0)
    act = quarvel.QVNLComponentAction.Create()
    act.Init(chew)
    assert g.AddComponent(act, 3, 0)
    assert g.AddConnection(0, 0, 1, 0, 1.0, 0)
    if target is None:
        assert g.AddConnection(1, 0, 3, 0, 1.0, 0)
    else:
        assert g.AddComponent(target, 2, 0)
        assert g.AddConnection(1, 0, 2, 0, 1.0, 0)
        assert g.AddConnection(2, 0, 3, 0, 1.0, 0)
    return g

def brain_of(g):
    b = quarvel.QVNodeloom()
    b.SetGrid(g)
    return b
'''


def run_child(code):
    """Runs PRELUDE + code in a child interpreter; answers the tuples it printed."""
    return printed_tuples(run_ok(PRELUDE + textwrap.dedent(code)))


# Who replaces the thinking brain on its agent and how the old one goes: a
# grid component's Compute (the grid walks generally) or the grid
# perception's GetValue (the grid of the library's own kinds walks its
# prepared way); deleted, or dropped with its last reference.
SWAP_CASES = [
    ("component-delete", "component", "delete"),
    ("component-drop", "component", "drop"),
    ("perception-delete", "perception", "delete"),
    ("perception-drop", "perception", "drop"),
]

SWAP = r'''
where, how, keep_grid = %r, %r, %r
def swap():
    global old
    me.SetBrain(quarvel.QVNodeloom.Create(5))
    if how == "delete":
        q.delete_QVNodeloom(old)
    old = None
    log.append("replaced")
middle = Hook("m", Compute=swap) if where == "component" else quarvel.QVNLComponentThreshold()
if where == "perception":
    sniff.on_value = swap
g = grid_of(middle)
old = brain_of(g)
me.SetBrain(old)
refs = [weakref.ref(middle), weakref.ref(old)]
del middle
if not keep_grid:
    del g
w.ProcessAgents()
print(("log", log))
print(("after", [gone(r) for r in refs], keep_grid and refused(g)))
log[:] = []
w.ProcessAgents()
print(("next step", log))
'''


# Whether or not the script still holds the old grid: the brain's deletion
# lets go of the grid, and nothing may destroy it before its step ends.
@pytest.mark.parametrize("keep_grid", [True, False], ids=["grid-referenced", "grid-unreferenced"])
@pytest.mark.parametrize("case,where,how", SWAP_CASES, ids=[c[0] for c in SWAP_CASES])
def test_a_brain_replaced_and_deleted_while_its_grid_computes_finishes_its_step(case, where, how, keep_grid):
    got = run_child(SWAP % (where, how, keep_grid))
    events = got[0][1]
    assert "replaced" in events
    assert events[-1] == ("OnExecute", "chew"), "the old brain's step ended with its proposal: %r" % events
    if where == "component":
        assert events[:2] == [("compute", "m"), "replaced"] and events.count(("compute", "m")) == 2
    assert got[1] == ("after", [True, True], keep_grid), "the old brain and its grid went after the step"
    assert got[2] == ("next step", []), "the new brain has no grid to propose anything"


def test_the_grid_of_a_brain_deleted_while_it_computes_cannot_be_given_to_another():
    got = run_child(r'''
def swap():
    global old
    new = quarvel.QVNodeloom.Create(5)
    me.SetBrain(new)
    q.delete_QVNodeloom(old)
    old = None
    try:
        new.SetGrid(g)
    except ValueError as e:
        log.append(str(e))
g = grid_of(Hook("m", Compute=swap))
old = brain_of(g)
me.SetBrain(old)
w.ProcessAgents()
print(("log", log))
print(("grid refused", refused(g)))
''')
    assert got[0] == ("log", [("compute", "m"),
                              "in method 'QVNodeloom_SetGrid', argument 2 of type 'quarvel::QVNLGrid *' "
                              "(it is being destroyed)", ("compute", "m"), ("OnExecute", "chew")])
    assert got[1] == ("grid refused", True)


def test_a_grid_replaced_through_set_grid_while_it_computes_finishes_its_step():
    got = run_child(r'''
def replace():
    b.SetGrid(grid_of(Hook("new")))
    log.append("replaced")
old_grid = grid_of(Hook("old", Compute=replace))
b = brain_of(old_grid)
me.SetBrain(b)
w.ProcessAgents()
print(("log", log))
print(("old grid refused", refused(old_grid)))
log[:] = []
w.ProcessAgents()
print(("next step", log))
''')
    assert got[0] == ("log", [("compute", "old"), "replaced", ("compute", "old"), ("OnExecute", "chew")])
    assert got[1] == ("old grid refused", True)
    assert got[2] == ("next step", [("compute", "new"), ("compute", "new"), ("OnExecute", "chew")])


# Changes to the grid's own layout from a component of it while the grid
# computes: made in the second sweep as the middle component passes its
# output on to the target component. The component that runs lives until
# the step has ended; the next step runs on the new layout.
LAYOUT_CASES = [
    ("running-component-replaced", "g.AddComponent(quarvel.QVNLComponentThreshold.Create(), 1, 0)"),
    ("grid-laid-out-anew", "g.GenerateEmpty(1, 1, 1)"),
    ("connections-mutated-away", "for i in range(1000):\n"
                                 "        if not b.GetNumberOfConnections(): break\n"
                                 "        g.Mutate(0, 1)\n"
                                 "    assert not b.GetNumberOfConnections()"),
]


@pytest.mark.parametrize("case,change", LAYOUT_CASES, ids=[c[0] for c in LAYOUT_CASES])
def test_a_grid_rebuilt_by_its_own_component_while_it_computes(case, change):
    got = run_child(r'''
def change():
    %s
    log.append("changed")
middle = Hook("m")
target = Hook("t", AddInput=change)
g = grid_of(middle, target)
b = brain_of(g)
me.SetBrain(b)
ref = weakref.ref(middle)
del middle, target
w.ProcessAgents()
print(("log", log))
print(("middle gone", gone(ref)))
log[:] = []
w.ProcessAgents()
print(("next step", len(log)))
''' % change)
    events = got[0][1]
    assert events[:2] == [("compute", "m"), ("compute", "m")], events
    assert "changed" in events
    if case == "running-component-replaced":
        assert got[1] == ("middle gone", True)
    assert got[2][0] == "next step"


# Copies and prints whose own brain or grid is deleted by one of its
# components: they stop, and what was deleted goes afterwards.
def test_a_brain_deleted_by_its_prototype_while_it_is_copied():
    got = run_child(r'''
b = quarvel.QVNodeloom()
b.RegisterComponent(Hook("p", Clone=lambda: q.delete_QVNodeloom(b)))
b.RegisterComponent(Hook("q"))
b.SetGrid(grid_of(Hook("m")))
copy = quarvel.QVNodeloom.Cast(b.Clone(5))
print(("copy", copy is not None, copy.GetGrid() is None))
# Without prototypes a grid of the copy's is not generated.
copy.SetGrid(quarvel.QVNLGrid())
copy.GetGrid().GenerateRandom(5, 0, 0, 0, 0, 1)
print(("prototypes", copy.GetGrid().GetWidth()))
print(("brain refused", refused(b, "GetNumberOfConnections")))
''')
    assert got == [("copy", True, True), ("prototypes", 0), ("brain refused", True)]


def test_a_grid_deleted_by_its_component_while_printed_or_computing():
    got = run_child(r'''
g = grid_of(Hook("m", HumanReadable=lambda: q.delete_QVNLGrid(g)))
g.PrintGrid()
print()
print(("printed then refused", refused(g)))
h = grid_of(Hook("n", Compute=lambda: q.delete_QVNLGrid(h)))
me.UpdateVision()
print(("computed", h.Compute(me), refused(h)))
print(("log", log))
''')
    assert got == [("printed then refused", True), ("computed", True, True), ("log", [("compute", "n")])]


def test_a_grid_deleted_while_printed_from_its_own_step_stops_both():
    # Two operations of one grid on the stack: the deletion must stop the
    # outer step as well as the print it started.
    got = run_child(r'''
g = grid_of(Hook("m", Compute=lambda: g.PrintGrid(), HumanReadable=lambda: q.delete_QVNLGrid(g)),
            Hook("t"))
me.UpdateVision()
computed = g.Compute(me)
print()
print(("computed", computed, refused(g)))
print(("log", log))
''')
    assert got == [("computed", True, True), ("log", [("compute", "m")])]
