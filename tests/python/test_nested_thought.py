"""A script-made action whose hook thinks again, through its agent's Think or
the engine step, while the thought that returned it is still starting it.
Each inner thought runs whole; the action is destroyed once, by the thought
that holds it longest, after its hook. In a child: a fault would end it."""

import pytest

from testkit import ENGINE_CHILD, printed_tuples, run_ok

PRELUDE = ENGINE_CHILD + r'''
import sys
how = sys.argv[1]
agents = [quarvel.QVAgent(), quarvel.QVAgent()]
depth = [0]

class Act(quarvel.QVAction):
    def OnExecute(self, ai):
        log.append(depth[0])
        if depth[0] < 2:
            depth[0] += 1
            if how == "Think":
                agents[0].Think()
            else:
                w.ProcessAgents()
            depth[0] -= 1

shared = Act()

class Brain(quarvel.QVBrain):
    def Think(self):
        return [shared]  # the same action, from both brains

for a in agents:
    a.SetBrain(Brain())
    a.Init()
agents[0].Think()
try:
    shared.GetName()
    print(("alive",))
except RuntimeError:
    print(("gone",))
print(tuple(log))
'''


@pytest.mark.parametrize("how,depths", [
    ("Think", (0, 1, 2)),
    # each engine step thinks both agents, each thinking again below it
    ("ProcessAgents", (0, 1, 2, 2, 1, 2, 2)),
])
def test_a_thought_inside_a_returned_actions_hook_destroys_it_once(how, depths):
    assert printed_tuples(run_ok(PRELUDE, how)) == [("gone",), depths]


def test_a_thought_inside_its_brains_own_grid_step_keeps_each_steps_copies_apart():
    # The grid of test_reentrant_nl: a component's Compute and the grid
    # action's hook both think again; each thought gets only its own copies.
    from test_reentrant_nl import PRELUDE as GRID_CHILD
    out = run_ok(GRID_CHILD + r'''
depth = [0]
def again():
    if depth[0] < 2:
        depth[0] += 1
        me.Think()
        w.ProcessAgents()
        depth[0] -= 1
Chew.OnExecute = lambda self, agent: (log.append("exe"), again())
Hook.Compute = lambda self: (again(), quarvel.QVNLComponentThreshold.Compute(self))[1]
me.SetBrain(brain_of(grid_of(Hook("m"))))
w.ProcessAgents()
print(("ran", log.count("exe") > 0))
''')
    assert printed_tuples(out) == [("ran", True)]
