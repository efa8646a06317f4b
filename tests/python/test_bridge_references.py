"""Counted references around native calls of script overrides: an argument
that an override keeps is held by the script alone afterwards, and the calls
leave the reference counts of the script object and of the results it gave
back as they were, on success and on failure, for several kinds of override
and several kinds of argument and result."""

import sys

import pytest

import quarvel
import _quarvel as q
from testkit import CUBE_CHILD, STOPPER_CHILD, hand_over, needs_xvfb, printed_tuples, run_in_xvfb

CALLS = 3  # each scene's native call, repeated: a leak grows with every call


def counts(objs):
    return [sys.getrefcount(o) for o in objs]


def held_by_the_script_alone(kept):
    """The (operation, argument) pairs whose argument something else holds too."""
    # The pair holds the argument once and getrefcount's own argument once.
    return [(kept[i][0], type(kept[i][1]).__name__, sys.getrefcount(kept[i][1]) - 2)
            for i in range(len(kept)) if sys.getrefcount(kept[i][1]) != 2]


class Scene:
    """One native caller of overrides: `run` makes the native call; the
    overrides append (operation, argument) to `kept` and answer objects
    from `results`; `selves` are the script objects whose methods run."""

    def __init__(self, run, selves, results, kept, expected_kept):
        self.run, self.selves, self.results = run, selves, results
        self.kept, self.expected_kept = kept, expected_kept


REGISTERED = []  # identifiers of the things registered by the test running


@pytest.fixture(autouse=True)
def remove_registered_things():
    yield
    # The engine world owns what it registered: each test removes its own.
    for n in REGISTERED:
        quarvel.QVWorld.GetInstance().RemoveThing(n)
    del REGISTERED[:]


def things_in_view(n_id, count):
    """Things ahead of an agent at the origin looking along +Z."""
    things = []
    for k in range(count):
        t = quarvel.QVThing(n_id + k)
        t.SetPosition(0.0, 0.0, 3.0 + k)
        t.Init()
        REGISTERED.append(t.GetID())
        things.append(t)
    return things


def watching_agent(n_id, cls=quarvel.QVAgent):
    a = cls(n_id)
    a.SetVisionRange(100.0)
    a.SetVisionAngle(90.0)
    return a


def agent_queries_in_its_vision_update():
    # UpdateVision asks the agent's own identifier, position and rotation:
    # float and int results that the script keeps.
    answers = {"GetID": 123456, "GetX": 0.25, "GetY": -0.5, "GetZ": 0.75,
               "GetXrot": 1.5, "GetYrot": -2.5, "GetZrot": 3.5}
    body = {op: (lambda v: lambda self: v)(v) for op, v in answers.items()}
    agent = watching_agent(700, type("Asked", (quarvel.QVAgent,), body))
    agent.things = things_in_view(701, 2)
    return Scene(lambda: q.QVAgent_UpdateVision(agent), [agent], list(answers.values()), [], 0)


def perception_update_in_the_agents_thought():
    kept = []

    class Keeping(quarvel.QVPerception):
        def Update(self, agent):  # a reference argument
            kept.append(("Update", agent))

    agent = watching_agent(710)
    p = hand_over(Keeping(), "QVPerception")
    agent.AddPerception(p)
    return Scene(agent.Think, [p], [], kept, CALLS)


def brain_think_in_the_agents_thought():
    given = q.QVNodeloom_Think(quarvel.QVNodeloom())  # an empty action list
    given.disown()  # no destroy function for the type: leave nothing owned

    class Answering(quarvel.QVBrain):
        def Think(self):  # a container result, copied by the bridge
            return given

    agent = watching_agent(720)
    brain = hand_over(Answering(), "QVBrain")
    agent.SetBrain(brain)
    return Scene(agent.Think, [brain], [given], [], 0)


def action_on_execute_from_its_execute():
    kept = []

    class Keeping(quarvel.QVAction):
        def OnExecute(self, agent):  # a pointer argument
            kept.append(("OnExecute", agent))

    action, agent = Keeping(), watching_agent(730)
    return Scene(lambda: q.QVAction_Execute(action, agent), [action], [], kept, CALLS)


def components_in_the_grids_think_step():
    # A component proposes an action (a pointer result) that refuses to run
    # (a pointer argument); its output reaches the next column (a float).
    kept = []

    class Refusing(quarvel.QVNLAction):
        def CanExecute(self, agent):
            kept.append(("CanExecute", agent))
            return False

    class Proposing(quarvel.QVNLComponentNot):
        def Reset(self, flag):
            pass

        def SetParameterValue(self, n):
            pass

        def Compute(self):
            return proposal

    class Summing(quarvel.QVNLComponentMul):
        def Reset(self, flag):
            pass

        def AddInput(self, value, flag):
            kept.append(("AddInput", value))

        def Compute(self):
            return None

    proposal = Refusing()
    proposal.this.disown()  # the component's answer only: nothing to take over
    first = hand_over(Proposing(), "QVNLComponentNot")
    second = hand_over(Summing(), "QVNLComponentMul")
    g = quarvel.QVNLGrid()
    g.GenerateEmpty(1, 1, 1)
    g.SetRecursive(False)
    assert g.AddComponent(first, 0, 0) and g.AddComponent(second, 1, 0)
    assert g.AddConnection(0, 0, 1, 0, 0.5, 0)
    agent = watching_agent(740)
    agent.things = things_in_view(741, 2)
    agent.UpdateVision()
    # Two sweeps over two objects: four proposals; the second sweep passes
    # the output on, once per object.
    return Scene(lambda: q.QVNLGrid_Compute(g, agent), [first, second, proposal], [proposal], kept,
                 CALLS * (4 + 2))


def simulated_object_set_pos_through_the_module():
    kept = []

    class Keeping(quarvel.CSimObject):
        def SetPos(self, x, y, z):  # three doubles
            kept.extend((("SetPos", x), ("SetPos", y), ("SetPos", z)))

    o = Keeping()
    return Scene(lambda: q.CSimObject_SetPos(o.this, 1.5, -2.5, 1e10), [o], [], kept, CALLS * 3)


def interface_feature_with_a_string():
    kept = []
    level = float("0.125")

    class Keeping(quarvel.QVAgentInterface):
        def GetFeatureNumber(self, name):  # a string argument, a double result
            kept.append(("GetFeatureNumber", name))
            return level

    i = Keeping()
    return Scene(lambda: q.QVAgentInterface_GetFeatureNumber(i.this, "energy collected so far"), [i],
                 [level], kept, CALLS)


SCENES = [agent_queries_in_its_vision_update, perception_update_in_the_agents_thought,
          brain_think_in_the_agents_thought, action_on_execute_from_its_execute,
          components_in_the_grids_think_step, simulated_object_set_pos_through_the_module,
          interface_feature_with_a_string]


@pytest.mark.parametrize("build", SCENES, ids=[s.__name__ for s in SCENES])
def test_native_calls_of_overrides_leave_reference_counts_as_they_were(build):
    scene = build()
    selves, results = counts(scene.selves), counts(scene.results)
    for _ in range(CALLS):
        scene.run()
    assert len(scene.kept) == scene.expected_kept
    assert held_by_the_script_alone(scene.kept) == [], "kept arguments with references left over"
    assert counts(scene.results) == results, "results the script gave back"
    assert counts(scene.selves) == selves, "the script objects whose methods ran"


# ---- failures ----------------------------------------------------------------------------

def test_a_failing_override_releases_what_it_was_given():
    kept = []

    class Failing(quarvel.QVPerception):
        def Update(self, agent):
            kept.append(("Update", agent))
            raise LookupError("no scent")

    agent = watching_agent(750)
    p = hand_over(Failing(), "QVPerception")
    agent.AddPerception(p)
    before = sys.getrefcount(p)
    for _ in range(CALLS):
        with pytest.raises(LookupError):
            agent.Think()
        with pytest.raises(LookupError):
            q.QVPerception_Update(p.this, agent)
    assert len(kept) == 2 * CALLS
    assert held_by_the_script_alone(kept) == []
    assert sys.getrefcount(p) == before


def test_a_refused_or_dropped_result_is_released():
    wrong = "x" * 40
    kept = []

    class Answering(quarvel.QVAgent):
        def GetX(self):
            return wrong  # a str for a float: refused

        def CreateFeatureNumber(self, name, value):
            kept.append(("CreateFeatureNumber", name))
            kept.append(("CreateFeatureNumber", value))
            return wrong  # a void operation drops whatever comes

    a = Answering(760)
    before, self_before = sys.getrefcount(wrong), sys.getrefcount(a)
    for _ in range(CALLS):
        with pytest.raises(TypeError):
            q.QVAgent_GetX(a.this)
        q.QVAgent_CreateFeatureNumber(a.this, "energy collected so far", 0.5)
    assert sys.getrefcount(wrong) == before
    assert sys.getrefcount(a) == self_before
    assert held_by_the_script_alone(kept) == []


# ---- the frame loop ------------------------------------------------------------------------

FRAME_CHILD = CUBE_CHILD + STOPPER_CHILD + r'''
import sys
import _quarvel as q
import quarvel
W = quarvel.CWorld

W.SetGravity(-10)
W.SetTimeStep(0.01)
W.Init()
mesh = W.AddMesh(cube_path)
kept = []

class Falling(quarvel.CPhysicsThing):
    def SetPos(self, x, y, z):
        kept.extend((x, y, z))

    def SetRotation(self, x, y, z):
        kept.extend((x, y, z))

body = Falling()
body.SetMesh(mesh)
body.SetGeometry(0)
body.SetSize(1, 1, 1)
body.SetDensity(1)
q.CPhysicsThing_SetPos(body, 0, 10, 0)
assert q.CPhysicsThing_Init(body)
stopper = Stopper(3)
assert stopper.Init()
selves = [sys.getrefcount(body), sys.getrefcount(stopper)]
W.Run()
print(repr(("kept", len(kept), [sys.getrefcount(kept[i]) for i in range(len(kept))])))
print(repr(("selves", selves, [sys.getrefcount(body), sys.getrefcount(stopper)])))
'''


@needs_xvfb
def test_the_frame_loops_hooks_release_their_arguments():
    out = run_in_xvfb(FRAME_CHILD)
    got = {e[0]: e[1:] for e in printed_tuples(out)}
    n, refs = got["kept"]
    # Three passes of the physics copy-back, each a SetPos and a SetRotation.
    assert n == 3 * 6 and refs == [2] * n, "the kept coordinates are held by the script alone"
    before, after = got["selves"]
    # Registered, each was held by the registry; the tear-down gave them back.
    assert after == [b - 1 for b in before]
