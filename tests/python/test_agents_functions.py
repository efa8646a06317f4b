"""The module functions of agents, actions, perceptions and brains: their
results, overloads, argument errors and the ownership they hand back."""

import gc

import pytest

import quarvel
import _quarvel as q


class Brain(quarvel.QVBrain):
    def Think(self):
        return None


@pytest.mark.parametrize("name", ["QVAction", "QVPerception", "QVBrain"])
def test_abstract_classes_refuse_none(name):
    with pytest.raises(RuntimeError, match="^accessing abstract class or protected constructor$"):
        getattr(q, "new_" + name)(None)


def test_agent_settings_and_empty_lookups():
    a = quarvel.QVAgent(500)
    assert a.GetName() == ""
    a.SetName("scout\0one")
    assert a.GetName() == "scout\0one"
    for getter in (a.GetBrain, a.GetRandomAction, a.GetRandomPerception):
        assert getter() is None
    assert a.GetAction("none") is None and a.GetPerception("none") is None
    assert q.QVAgent_IsDead(a) is False and a.GetNearestReachable() == -1
    assert a.GetReachableObjectByType(1) == -1
    a.Die()
    assert a.IsDead() is True and a.Execute() is False


def test_agent_argument_errors():
    a = quarvel.QVAgent(501)
    cases = [
        (lambda: q.QVAgent_GetName(quarvel.QVThing(502)), TypeError,
         "in method 'QVAgent_GetName', argument 1 of type 'quarvel::QVAgent *'"),
        (lambda: q.QVAgent_AddAction(a, None), ValueError,
         "invalid null reference in method 'QVAgent_AddAction', argument 2 of type 'quarvel::QVAction &'"),
        (lambda: q.QVAgent_AddPerception(a, None), ValueError,
         "invalid null reference in method 'QVAgent_AddPerception', argument 2 of type 'quarvel::QVPerception &'"),
        (lambda: q.QVAgent_SetBrain(a, a), TypeError,
         "in method 'QVAgent_SetBrain', argument 2 of type 'quarvel::QVBrain *'"),
        (lambda: q.QVAgent_SetVisionRange(a, 1e39), OverflowError,
         "in method 'QVAgent_SetVisionRange', argument 2 of type 'float'"),
        (lambda: q.QVAgent_GetFeatureNumber(a, None), TypeError,
         "in method 'QVAgent_GetFeatureNumber', argument 2 of type 'std::string'"),
        (lambda: q.new_QVAgent(None, "7"), NotImplementedError, "No matching function for overloaded 'new_QVAgent'"),
    ]
    for call, error, text in cases:
        with pytest.raises(error) as e:
            call()
        assert str(e.value) == text


def test_brains_of_an_agent():
    a = quarvel.QVAgent(510)
    plain = quarvel.QVNodeloom()
    script = Brain()
    for b in (plain, script):
        b.this.disown()
    a.SetBrain(script)
    assert a.GetBrain() is script and a.GetBrain() is script  # the script's own object
    a.SetBrain(plain)
    first, second = a.GetBrain(), a.GetBrain()
    assert type(first) is quarvel.QVBrain and first is not second  # declared type, new each time
    assert first.this.own() is False
    a.SetMandatoryBrain(script)
    iface = q.QVBrain_GetAgentInterface(script)  # a plain agent's: a new interface object
    assert type(iface) is quarvel.QVAgentInterface and iface.GetID() == 510
    a.SetMandatoryBrain(None)  # removed, not destroyed
    assert q.QVBrain_GetAgentInterface(script).GetID() == 510
    a.SetBrain(None)
    q.delete_QVBrain(script)
    q.delete_QVNodeloom(plain)


def test_agent_interface_of_a_brain():
    b = Brain()
    assert b.GetAgentInterface() is None
    plain = quarvel.QVAgent(511)
    b.SetAgentInterface(plain)
    iface = b.GetAgentInterface()
    assert type(iface) is quarvel.QVAgentInterface and iface.GetID() == 511
    b.SetAgentInterface(None)
    assert b.GetAgentInterface() is None

    class Iface(quarvel.QVAgentInterface):
        def GetID(self):
            return 77

    mine = Iface()
    b.SetAgentInterface(mine)
    assert b.GetAgentInterface() is mine


def test_actions_and_perceptions_lists_are_the_agents_own():
    class Act(quarvel.QVAction):
        pass

    a = quarvel.QVAgent(520)
    before = a.GetActionList()
    act = Act()
    act.SetName("eat")
    act.this.disown()
    q.disown_QVAction(act)
    a.AddAction(act)
    assert a.GetActionList() == before  # the same list, not a copy
    assert act.IsOwnedByList() is True and act.IsOwnedByAgent() is True
    assert act.this.own() is False  # hand-over was the script's own doing
    assert a.GetAction("eat") is act and a.GetRandomAction() is act
    assert a.GetPerceptionList().own() is False


def test_brain_functions_marked_and_unmarked(capsys):
    calls = []

    class Cloner(quarvel.QVBrain):
        def Think(self):
            calls.append("Think")
            return None

        def Clone(self, n):
            calls.append(("Clone", n))
            copy = Cloner()
            q.disown_QVBrain(copy)
            return copy

    b = Cloner()
    assert q.QVBrain_Clone(b, 4) is None  # marked: QVBrain::Clone
    copy = q.QVBrain_Clone(b.this, 4)
    assert isinstance(copy, Cloner) and copy.this.own() is False  # taken over from its proxy
    with pytest.raises(RuntimeError, match="quarvel::QVBrain::Think()"):
        q.QVBrain_Think(b)
    listed = q.QVBrain_Think(b.this)
    assert listed.own() is True and calls == [("Clone", 4), "Think"]
    del listed
    gc.collect()
    assert capsys.readouterr().out == ""  # the list is freed with its proxy
    copy.this.acquire()  # Python takes the copy back and destroys it


def test_nodeloom_base_calls_build_plain_brains():
    class Adapted(quarvel.QVNodeloom):
        def Think(self):
            return q.QVNodeloom_Think(self)  # the Nodeloom brain's own proposals

    b = Adapted()
    grid = quarvel.QVNLGrid()
    grid.this.disown()
    q.QVNodeloom_SetGrid(b, grid)
    copy = q.QVNodeloom_Clone(b, 9)
    assert type(copy) is quarvel.QVBrain and copy.GetAgentInterface() is None
    assert q.QVNodeloom_Think(b.this).own() is True
    q.delete_QVBrain(copy)


def test_action_functions():
    class Act(quarvel.QVAction):
        def OnActivate(self, agent):
            pass

    a = Act()
    assert (a.GetName(), a.IsTimeable(), a.IsFlaggable(), a.IsRuleBound(), a.GetTimeout()) == \
        ("", False, False, False, 0)
    assert (a.IsActive(), a.IsOwnedByList(), a.IsOwnedByAgent()) == (False, False, False)
    a.Activate()
    assert a.IsActive()
    a.DeActivate()
    a.Activate(12.5)
    assert a.IsActive()
    a.UpdateTime(12.5)  # a timeout of 0 seconds has passed
    assert not a.IsActive()
    a.SetOwnedByAgent(True)
    a.SetOwnedByList(1)
    assert a.IsOwnedByAgent() and a.IsOwnedByList()
    assert a.Equals(a) is True and a.Equals(Act()) is False
    with pytest.raises(ValueError) as e:
        a.Equals(None)
    assert str(e.value) == "invalid null reference in method 'QVAction_Equals', argument 2 of type 'quarvel::QVAction &'"
    for args in (("now",), (1, 2)):
        with pytest.raises(NotImplementedError) as e:
            a.Activate(*args)
        assert str(e.value) == "No matching function for overloaded 'QVAction_Activate'"
    q.QVAction_UpdateName(a)  # marked: does nothing
    a.SetOwnedByAgent(False)


def test_perception_functions():
    made = []

    class Sense(quarvel.QVPerception):
        def HumanReadable(self, *op):
            return "sense%r" % (op,)

        def Eval(self, *args):
            return len(args)

        def CreateRandomTypePerception(self):
            fresh = Sense()
            made.append(fresh)
            return fresh

    p = Sense()
    assert (p.GetName(), p.GetType(), p.GetOpCount(), p.IsOwnedByList()) == ("unnamed", -1, 0, False)
    assert p.IsType(-1) and not p.IsType(cvar_number())
    p.SetName("smell")
    p.SetOwnedByList(True)
    assert p.GetName() == "smell" and p.IsOwnedByList()
    assert q.QVPerception_HumanReadable(p.this) == "sense()"
    assert q.QVPerception_HumanReadable(p.this, 3) == "sense(3,)"
    assert q.QVPerception_Eval(p.this, 2) is True
    assert q.QVPerception_Eval(p.this, 2, p) is True  # 2 arguments: True
    with pytest.raises(ValueError) as e:
        q.QVPerception_Eval(p.this, 2, None)
    assert str(e.value) == \
        "invalid null reference in method 'QVPerception_Eval', argument 3 of type 'quarvel::QVPerception &'"
    for args in ((), ("x",), (1, 2, 3)):
        with pytest.raises(NotImplementedError, match="overloaded 'QVPerception_Eval'"):
            q.QVPerception_Eval(p.this, *args)
    got = q.QVPerception_CreateRandomTypePerception(p.this)
    assert got is made[0] and got.this.own() is False  # taken over from its proxy
    got.this.acquire()


def cvar_number():
    return q.cvar.QVPerception_nTYPENUMBER
