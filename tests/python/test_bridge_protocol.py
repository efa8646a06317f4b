"""The protocol of a redirected operation, on a script's agent: the Python
method looked up at every call, the marked base call, argument and result
conversion, the four failures and their texts, and the base-call mark; then
the same texts and results on a script's perceptions and actions."""

import errno
import gc
import sys
import traceback

import pytest

import quarvel
import _quarvel as q
from testkit import ENGINE_CHILD, run_child

MISMATCH = "PyDirector type mismatch"
METHOD = "PyDirector method error"
PURE = "PyDirector pure virtal method called"


def up_is_clear():
    """The mark is gone: a base call runs natively only when it is made."""
    probe = Answering(990, x=7.5)
    return q.QVAgent_GetX(probe.this) == 7.5


class Answering(quarvel.QVAgent):
    """An agent whose operations answer what the test gives it."""

    def __init__(self, n_id, **answers):
        quarvel.QVAgent.__init__(self, n_id)
        self.answers = answers
        self.calls = []

    def _answer(self, name, *args):
        self.calls.append((name,) + args)
        value = self.answers[name.lower()]
        if isinstance(value, BaseException):
            raise value
        return value(*args) if callable(value) else value

    def GetX(self):
        return self._answer("x")

    def IsDead(self):
        return self._answer("dead")

    def GetID(self):
        return self._answer("id")

    def NextVisionListItem(self):
        return self._answer("next")

    def GetTimeSinceLastThink(self):
        return self._answer("since")

    def GetVisionList(self):
        return self._answer("vision")

    def GetFeatureNumber(self, name):
        return self._answer("feature", name)

    def CreateFeatureNumber(self, name, value):
        return self._answer("create", name, value)

    def Die(self):
        return self._answer("die")


def test_override_answers_native_callers_and_base_call_runs_native():
    a = Answering(100, x=3)
    q.QVAgent_SetPosition(a, 1.5, 2, 0)
    assert q.QVAgent_GetX(a) == 1.5           # marked: QVAgent::GetX
    assert q.QVAgent_GetX(a.this) == 3.0      # another object of the agent: Python
    assert q.QVAgentInterface_GetX(a) == 1.5  # marked through the interface's function too
    assert q.QVAgentInterface_GetX(a.this) == 3.0
    assert a.calls == [("x",), ("x",)]
    assert up_is_clear()


def test_method_is_looked_up_at_every_call():
    a = Answering(101, x=1)
    assert q.QVAgent_GetX(a.this) == 1.0
    a.GetX = lambda: 2  # an attribute of the object, not of its class
    assert q.QVAgent_GetX(a.this) == 2.0
    del a.GetX
    assert q.QVAgent_GetX(a.this) == 1.0


def test_inherited_base_method_makes_a_marked_call():
    class OnlyY(quarvel.QVAgent):
        def GetY(self):
            return 9

    a = OnlyY(102)
    q.QVAgent_SetPosition(a, 4, 5, 6)
    # GetX is quarvel.QVAgent.GetX, which calls QVAgent_GetX with the object.
    assert q.QVAgent_GetX(a.this) == 4.0
    assert q.QVAgent_GetY(a.this) == 9.0


def test_method_error_keeps_its_type_and_gets_the_bridge_text():
    a = Answering(103, x=ZeroDivisionError("no width"))
    with pytest.raises(ZeroDivisionError) as e:
        q.QVAgent_GetX(a.this)
    assert str(e.value) == "no width %s Error detected when calling 'QVAgent.GetX'" % METHOD
    # The override's own frames stay in the traceback, down to the raise.
    frames = [f.f_code.co_name for f, _ in traceback.walk_tb(e.value.__traceback__)]
    assert frames[0] == "test_method_error_keeps_its_type_and_gets_the_bridge_text"
    assert frames[1:] == ["GetX", "_answer"]
    assert up_is_clear()


class Done(Exception):
    """A script's exception that carries data, not a message."""


class Pair(Exception):
    def __init__(self, code, where):
        Exception.__init__(self, code, where)
        self.code = code


def tagged(message):
    e = Done(message)
    e.code = 7
    return e


GETX_TEXT = "%s Error detected when calling 'QVAgent.GetX'" % METHOD

# (case, exception raised by the hook, whether it carries a plain message)
RAISED = [
    ("message", lambda: ValueError("plain"), True),
    ("no message", lambda: ValueError(), True),
    ("message and attribute", lambda: tagged("m"), True),
    ("data", lambda: Done({"best": 42}), False),
    ("two arguments", lambda: Pair(3, "here"), False),
    ("errno", lambda: OSError(errno.ENOENT, "gone"), False),
    # Too deep a nesting passes each level as itself, its text not growing.
    ("recursion", lambda: RecursionError("deep"), False),
]


@pytest.mark.parametrize("make,plain", [r[1:] for r in RAISED], ids=[r[0] for r in RAISED])
def test_a_hook_s_exception_reaches_the_caller_whole(make, plain):
    raised = make()
    before = (type(raised), raised.args, dict(raised.__dict__))
    a = Answering(106, x=raised)
    for _ in range(2):  # the same instance raised again
        with pytest.raises(type(raised)) as e:
            q.QVAgent_GetX(a.this)
        got = e.value
        assert type(got) is type(raised)
        if plain:
            # The bridge's text after the message; the script's own exception
            # is the cause, as it was raised.
            assert str(got) == str(raised) + " " + GETX_TEXT
            assert got.__cause__ is raised
        else:
            assert got is raised
            assert got.__notes__ == [GETX_TEXT]
        assert (type(raised), raised.args, {k: v for k, v in raised.__dict__.items() if k != "__notes__"}) == before
    assert up_is_clear()


@pytest.mark.parametrize("raised", [SystemExit(3), KeyboardInterrupt()], ids=["SystemExit", "KeyboardInterrupt"])
def test_exit_and_interrupt_pass_a_hook_unchanged(raised):
    a = Answering(107, x=raised)
    with pytest.raises(type(raised)) as e:
        q.QVAgent_GetX(a.this)
    assert e.value is raised and e.value.args == raised.args
    assert not hasattr(e.value, "__notes__")


@pytest.mark.parametrize("code", [0, 3])
def test_sys_exit_in_a_hook_under_the_engine_step_exits_with_its_status(code):
    done = run_child(ENGINE_CHILD + """
import sys
class Leave(quarvel.QVBrain):
    def Think(self):
        sys.exit(%d)
a = quarvel.QVAgent(1)
a.SetBrain(Leave())
a.Init()
w.ProcessAgents()
print("still running")
""" % code)
    assert (done.returncode, done.stdout, done.stderr) == (code, "", "")


# (case, what the hook nests into, in a thread with a small stack)
NESTINGS = [
    ("own thought", "a.Think()", False),
    ("engine step", "w.ProcessAgents()", False),
    ("own thought in a thread", "a.Think()", True),
]


@pytest.mark.parametrize("nest,thread", [n[1:] for n in NESTINGS], ids=[n[0] for n in NESTINGS])
def test_nesting_through_hooks_ends_in_recursion_error_whatever_the_limit(nest, thread):
    done = run_child(ENGINE_CHILD + """
import sys, threading
sys.setrecursionlimit(1000000)
depth = [0]
class Deeper(quarvel.QVBrain):
    def Think(self):
        depth[0] += 1
        %s
a = quarvel.QVAgent(1)
a.SetBrain(Deeper())
a.Init()
def run():
    try:
        w.ProcessAgents()
    except RecursionError as e:
        print(type(e).__name__, depth[0] > 100, "Error detected when calling 'QVBrain.Think'" in e.__notes__[0])
if %s:
    threading.stack_size(1024 * 1024)
    t = threading.Thread(target=run)
    t.start()
    t.join()
else:
    run()
""" % (nest, thread))
    assert (done.returncode, done.stdout, done.stderr) == (0, "RecursionError True True\n", "")


def test_missing_method_is_a_method_error():
    holder = object()  # no agent methods, and kept alive by the test
    a = q.new_QVAgent(holder, 104)
    with pytest.raises(AttributeError) as e:
        q.QVAgent_GetID(a)  # the bare proxy is not py_self: unmarked
    assert str(e.value) == ("'object' object has no attribute 'GetID' "
                            "%s Error detected when calling 'QVAgent.GetID'" % METHOD)
    q.delete_QVAgent(a)


def test_method_that_is_not_callable_is_a_method_error():
    a = Answering(105, x=0)
    a.GetX = 5
    with pytest.raises(TypeError, match="not callable %s Error detected when calling 'QVAgent.GetX'" % METHOD):
        q.QVAgent_GetX(a.this)


# (operation as its module function, answer key, Python answer, expected value or (error, text))
RESULTS = [
    ("GetX", "x", 3, 3.0),
    ("GetX", "x", 1e38, pytest.approx(1e38, rel=1e-7)),
    ("GetX", "x", -2.25, -2.25),
    ("GetX", "x", 1e39, (OverflowError, "in output value of type 'float'")),
    ("GetX", "x", "3", (TypeError, "in output value of type 'float'")),
    ("GetX", "x", None, (TypeError, "in output value of type 'float'")),
    ("GetID", "id", True, 1),
    ("GetID", "id", 7, 7),
    ("GetID", "id", 2.5, (TypeError, "in output value of type 'int'")),
    ("GetID", "id", 2 ** 31, (TypeError, "in output value of type 'int'")),
    ("IsDead", "dead", 2, True),
    ("IsDead", "dead", 0, False),
    ("IsDead", "dead", False, False),
    ("IsDead", "dead", None, (TypeError, "in output value of type 'bool'")),
    ("IsDead", "dead", 2.5, (TypeError, "in output value of type 'bool'")),
    ("IsDead", "dead", "yes", (TypeError, "in output value of type 'bool'")),
    ("NextVisionListItem", "next", 4294967295, 4294967295),
    ("NextVisionListItem", "next", -1, (OverflowError, "in output value of type 'unsigned int'")),
    ("NextVisionListItem", "next", -2 ** 40, (TypeError, "in output value of type 'unsigned int'")),
    ("NextVisionListItem", "next", 2 ** 32, (TypeError, "in output value of type 'unsigned int'")),
    ("GetTimeSinceLastThink", "since", 2, 2.0),
    ("GetTimeSinceLastThink", "since", 0.5, 0.5),
    ("GetTimeSinceLastThink", "since", "1", (TypeError, "in output value of type 'quarvel::QVTime'")),
    ("GetFeatureNumber", "feature", 1.25, 1.25),
    ("GetFeatureNumber", "feature", [1], (TypeError, "in output value of type 'double'")),
    ("GetVisionList", "vision", None,
     (ValueError, "invalid null reference in output value of type 'quarvel::QVObjectIDList &'")),
    ("GetVisionList", "vision", [1, 2], (TypeError, "in output value of type 'quarvel::QVObjectIDList &'")),
    ("GetVisionList", "vision", lambda: quarvel.QVPoint(0, 0, 0),
     (TypeError, "in output value of type 'quarvel::QVObjectIDList &'")),
    ("Die", "die", "ignored", None),
    ("CreateFeatureNumber", "create", 42, None),
]


@pytest.mark.parametrize("op,key,answer,expected", RESULTS,
                         ids=["%s<-%r" % (r[0], r[2]) for r in RESULTS])
def test_result_conversion(op, key, answer, expected):
    a = Answering(200, **{key: answer})
    fn = getattr(q, "QVAgent_" + op)
    args = {"GetFeatureNumber": ("energy",), "CreateFeatureNumber": ("energy", 0.5)}.get(op, ())
    if isinstance(expected, tuple):
        error, text = expected
        with pytest.raises(error) as e:
            fn(a.this, *args)
        assert str(e.value) == "%s %s" % (MISMATCH, text), "for %r" % (answer,)
    else:
        assert fn(a.this, *args) == expected
    assert up_is_clear()


def test_arguments_reach_python_converted():
    a = Answering(201, feature=0.0, create=None)
    name = "en\0ergy"  # a zero byte inside reaches Python whole
    q.QVAgent_GetFeatureNumber(a.this, name)
    q.QVAgent_CreateFeatureNumber(a.this, name, 0.5)
    assert a.calls == [("feature", name), ("create", name, 0.5)]
    assert type(a.calls[1][2]) is float


def test_vision_list_of_the_agent_itself_records_nothing():
    a = Answering(202, vision=None)
    a.answers["vision"] = lambda: q.QVAgent_GetVisionList(a)  # marked: the native list
    view = q.QVAgent_GetVisionList(a.this)
    assert view.own() is False


def test_owned_vision_list_is_taken_over_and_handed_back():
    a = Answering(203, vision=None)
    returned = q.QVAgent_GetVisionList(a)
    returned.acquire()
    a.answers["vision"] = returned
    view = q.QVAgent_GetVisionList(a.this)
    assert returned.own() is False  # taken over by the bridge...
    assert view.own() is True        # ...and handed back to the module's result
    assert view == returned
    view.disown()  # the list is the agent's own: nothing may free it


def test_interface_part_of_a_script_agent_reaches_the_same_methods():
    a = Answering(204, x=ZeroDivisionError("z"))
    with pytest.raises(ZeroDivisionError) as e:
        q.QVAgentInterface_GetX(a.this)  # through the QVAgentInterface part
    assert str(e.value) == "z %s Error detected when calling 'QVAgent.GetX'" % METHOD


def test_marked_call_never_touches_python():
    a = Answering(205, x=ZeroDivisionError("never"), id=ZeroDivisionError("never"))
    q.QVAgent_SetPosition(a, 8, 0, 0)
    assert q.QVAgent_GetX(a) == 8.0
    assert q.QVAgent_GetID(a) == 205
    assert a.calls == []


def test_mark_is_cleared_after_failing_argument_conversion():
    a = Answering(206, x=11)
    with pytest.raises(TypeError, match="argument 2 of type 'int'"):
        q.QVAgent_IsReachable(a, "x")
    assert q.QVAgent_GetX(a.this) == 11.0  # not marked by the failed call


def test_nested_calls_are_not_marked():
    # A marked call's own native implementation calls further operations
    # unmarked: QVAgent::UpdateVision asks the agent's own GetID.
    seen = []

    class Nested(quarvel.QVAgent):
        def GetX(self):
            seen.append("x")
            return q.QVAgent_GetID(self.this) * 1.0  # unmarked, back into Python

        def GetID(self):
            seen.append("id")
            return 42

    a = Nested(207)
    assert q.QVAgent_GetX(a.this) == 42.0
    assert seen == ["x", "id"]
    assert q.QVAgent_GetID(a) == 207


PURE_TEXTS = [
    # (new function, module function, extra arguments, declaration)
    ("QVAction", "QVAction_OnActivate", (None,), "quarvel::QVAction::OnActivate(p_agent_int)."),
    ("QVAction", "QVAction_OnDeactivate", (None,), "quarvel::QVAction::OnDeactivate(p_agent_int)."),
    ("QVAction", "QVAction_OnExecute", (None,), "quarvel::QVAction::OnExecute(p_agent_int)."),
    ("QVPerception", "QVPerception_HumanReadable", (), "quarvel::QVPerception::HumanReadable()."),
    ("QVPerception", "QVPerception_HumanReadable", (3,), "quarvel::QVPerception::HumanReadable(n_op)."),
    ("QVPerception", "QVPerception_Eval", (3,), "quarvel::QVPerception::Eval(n_op)."),
    ("QVPerception", "QVPerception_Eval", (3, "self"), "quarvel::QVPerception::Eval(n_op,c_perception)."),
    ("QVPerception", "QVPerception_IsOpUnary", (3,), "quarvel::QVPerception::IsOpUnary(n_op)."),
    ("QVPerception", "QVPerception_CreateRandomTypePerception", (),
     "quarvel::QVPerception::CreateRandomTypePerception()."),
    ("QVFeature", "QVFeature_HumanReadable", (), "quarvel::QVFeature::HumanReadable()."),
    ("QVSchedule", "QVSchedule_Execute", (), "quarvel::QVSchedule::Execute()."),
    ("QVBrain", "QVBrain_Think", (), "quarvel::QVBrain::Think()."),
]
IFACE_ARGS = {"GetReachableObjectByType": ((1,), "n_type"), "GetFeatureNumber": (("e",), "str_name"),
              "CreateFeatureNumber": (("e", 1.0), "str_name,d_feature"),
              "SetFeatureNumber": (("e", 1.0), "str_name,d_feature"), "IsReachable": ((1,), "n_object_id")}
IFACE_OPS = ["GetVisionList", "GetReachList", "GetX", "GetY", "GetZ", "GetXrot", "GetYrot", "GetZrot",
             "GetReachableObjectByType", "GetFeatureNumber", "CreateFeatureNumber", "SetFeatureNumber",
             "GetID", "IsDead", "Die", "IsReachable", "GetTimeSinceLastThink", "RewindVisionList",
             "NextVisionListItem", "EndOfVisionList", "RewindReachList", "NextReachListItem",
             "EndOfReachList", "GetNearestReachable"]
for op in IFACE_OPS:
    args, names = IFACE_ARGS.get(op, ((), ""))
    PURE_TEXTS.append(("QVAgentInterface", "QVAgentInterface_" + op, args,
                       "quarvel::QVAgentInterface::%s(%s)." % (op, names)))


class Script:
    """Defines every method a bridge could call: a marked call must not reach them."""

    def __getattr__(self, name):
        raise AssertionError("Python reached for %s" % name)


@pytest.mark.parametrize("cls,fn,args,text", PURE_TEXTS, ids=["%s%r" % (p[1], p[2]) for p in PURE_TEXTS])
def test_marked_call_of_pure_operation_raises_its_text(cls, fn, args, text):
    script = Script()
    ctor = (1.0,) if cls == "QVSchedule" else ()
    obj = getattr(q, "new_" + cls)(script, *ctor)
    script.this = obj  # the script's own object marks; its proxy does not
    args = tuple(obj if a == "self" else a for a in args)
    with pytest.raises(RuntimeError) as e:
        getattr(q, fn)(script, *args)
    assert str(e.value) == "%s %s" % (PURE, text)
    assert up_is_clear()
    getattr(q, "delete_" + cls)(obj)


def test_pure_virtual_text_is_appended_to_a_pending_error():
    # An inherited base method makes the marked call; the bridge operation that
    # called it then reports its own method error after the pure-virtual text.
    class Silent(quarvel.QVAction):
        pass

    a = Silent()
    with pytest.raises(RuntimeError) as e:
        q.QVAction_OnActivate(a.this, None)
    assert str(e.value) == ("%s quarvel::QVAction::OnActivate(p_agent_int). "
                            "%s Error detected when calling 'QVAction.OnActivate'" % (PURE, METHOD))


def test_uninitialised_self_text():
    class Brain(quarvel.QVBrain):
        def Think(self):
            return None

        def Clone(self, n):
            b = Brain()
            b.this.disown()  # given up, not returned owned: nothing keeps it
            return b

    parent = Brain()
    orphan = q.QVBrain_Clone(parent.this, 3)
    assert type(orphan) is quarvel.QVBrain  # no script object any more: a plain view
    with pytest.raises(RuntimeError) as e:
        q.QVBrain_Think(orphan)
    assert str(e.value) == "'self' unitialized, maybe you forgot to call QVBrain.__init__."
    q.delete_QVBrain(orphan)


NATIVE_MARKED = [
    ("QVScheduleScriptable", (1.0,), "QVScheduleScriptable_Execute", ()),
    ("QVAction", (), "QVAction_UpdateName", ()),
    ("QVPerception", (), "QVPerception_UpdateName", ()),
    ("QVBrain", (), "QVBrain_Clone", (4,)),
]


@pytest.mark.parametrize("cls,ctor,fn,args", NATIVE_MARKED, ids=[n[2] for n in NATIVE_MARKED])
def test_marked_call_with_native_implementation_returns_normally(cls, ctor, fn, args):
    script = Script()
    script.this = getattr(q, "new_" + cls)(script, *ctor)
    assert getattr(q, fn)(script, *args) is None
    getattr(q, "delete_" + cls)(script.this)


def test_string_result_keeps_every_byte():
    class Named(quarvel.QVFeature):
        def HumanReadable(self):
            return "a\0b"

    f = Named()
    assert q.QVFeature_HumanReadable(f.this) == "a\0b"


# ---- actions, perceptions, features and schedules: texts and results -----------------------

class Perc(quarvel.QVPerception):
    """Every operation answers what the test gives; the arguments are kept."""

    def __init__(self, **answers):
        quarvel.QVPerception.__init__(self)
        self.answers, self.args = answers, []

    def _give(self, op, *args):
        self.args.append((op,) + args)
        value = self.answers.get(op)
        if isinstance(value, BaseException):
            raise value
        return value() if callable(value) else value

    UpdateName = lambda self: self._give("UpdateName")
    HumanReadable = lambda self, *a: self._give("HumanReadable", *a)
    Update = lambda self, agent: self._give("Update", agent)
    Eval = lambda self, *a: self._give("Eval", *a)
    IsOpUnary = lambda self, n: self._give("IsOpUnary", n)
    CreateRandomTypePerception = lambda self: self._give("CreateRandomTypePerception")


class Hooks(quarvel.QVAction):
    def __init__(self, error):
        quarvel.QVAction.__init__(self)
        self.error = error

    def _fail(self, *args):
        raise self.error

    UpdateName = OnActivate = OnDeactivate = OnExecute = _fail


# (module function, arguments after the object, Python answer, expected value or (error, text))
PERCEPTION_RESULTS = [
    ("QVPerception_HumanReadable", (), "seen", "seen"),
    ("QVPerception_HumanReadable", (2,), 5, (TypeError, "in output value of type 'std::string'")),
    ("QVPerception_Eval", (1,), 1, True),
    ("QVPerception_Eval", (1,), 0, False),
    ("QVPerception_Eval", (1, "other"), None, (TypeError, "in output value of type 'bool'")),
    ("QVPerception_IsOpUnary", (1,), None, (TypeError, "in output value of type 'bool'")),
    ("QVPerception_Update", ("agent",), "ignored", None),
    ("QVPerception_CreateRandomTypePerception", (), None,
     (ValueError, "invalid null reference in output value of type 'quarvel::QVPerception &'")),
    ("QVPerception_CreateRandomTypePerception", (), lambda: Hooks(None),
     (TypeError, "in output value of type 'quarvel::QVPerception &'")),
]


@pytest.mark.parametrize("fn,args,answer,expected", PERCEPTION_RESULTS,
                         ids=["%s%d-%d" % (r[0], len(r[1]), i) for i, r in enumerate(PERCEPTION_RESULTS)])
def test_perception_results(fn, args, answer, expected):
    op = fn.split("_", 1)[1]
    p = Perc(**{op: answer})
    other, agent = Perc(), quarvel.QVAgent(700)
    args = tuple(other if a == "other" else agent if a == "agent" else a for a in args)
    if isinstance(expected, tuple):
        error, text = expected
        with pytest.raises(error) as e:
            getattr(q, fn)(p.this, *args)
        assert str(e.value) == "%s %s" % (MISMATCH, text)
    else:
        assert getattr(q, fn)(p.this, *args) == expected


def test_perception_and_action_method_errors_name_their_operation():
    p = Perc(**{op: LookupError("p") for op in ("UpdateName", "HumanReadable", "Update", "Eval",
                                                 "IsOpUnary", "CreateRandomTypePerception")})
    agent = quarvel.QVAgent(701)
    calls = [("UpdateName", ()), ("HumanReadable", ()), ("HumanReadable", (1,)), ("Update", (agent,)),
             ("Eval", (1,)), ("Eval", (1, Perc())), ("IsOpUnary", (1,)), ("CreateRandomTypePerception", ())]
    for op, args in calls:
        with pytest.raises(LookupError) as e:
            getattr(q, "QVPerception_" + op)(p.this, *args)
        assert str(e.value) == "p %s Error detected when calling 'QVPerception.%s'" % (METHOD, op)
    a = Hooks(LookupError("a"))
    for op in ("UpdateName", "OnActivate", "OnDeactivate", "OnExecute"):
        with pytest.raises(LookupError) as e:
            getattr(q, "QVAction_" + op)(a.this, *(() if op == "UpdateName" else (None,)))
        assert str(e.value) == "a %s Error detected when calling 'QVAction.%s'" % (METHOD, op)


def test_objects_handed_to_python_are_new_and_own_nothing():
    p = Perc(Eval=True, Update=None)
    other, agent = Perc(), quarvel.QVAgent(702)
    for _ in range(2):
        q.QVPerception_Update(p.this, agent)
        q.QVPerception_Eval(p.this, 1, other)
    updates = [a[1] for a in p.args if a[0] == "Update"]
    evals = [a[2] for a in p.args if a[0] == "Eval"]
    assert [type(u) for u in updates] == [quarvel.QVAgentInterface] * 2 and updates[0] is not updates[1]
    assert [type(v) for v in evals] == [quarvel.QVPerception] * 2 and evals[0] is not evals[1]
    assert all(v is not other and v.this == other.this and v.this.own() is False for v in evals)
    assert all(u.this.own() is False for u in updates)
    del updates, evals, p.args[:]
    gc.collect()
    assert other.this.own() is True and q.QVAgent_GetID(agent) == 702  # collecting them destroyed nothing


def test_created_perception_is_taken_over_from_its_proxy():
    made = []
    p = Perc(CreateRandomTypePerception=lambda: made.append(Perc()) or made[-1])
    got = q.QVPerception_CreateRandomTypePerception(p.this)
    assert got is made[0] and made[0].this.own() is False
    made[0].this.acquire()


def test_call_passes_up_to_its_room_of_arguments_and_refuses_one_more():
    """A call stores at most kMaxArgs arguments; one more fails the call and
    every argument reference is released either way."""
    import _quarvel_peer as peer
    from testkit import bridge_max_args

    class Target:
        def Op(self, *args):
            return len(args)

    most = bridge_max_args()
    token = object()
    before = sys.getrefcount(token)
    assert peer.peer_call(Target(), "Op", *[token] * most) == most
    assert sys.getrefcount(token) == before
    with pytest.raises(RuntimeError, match=r"too many arguments for 'Peer\.Op'"):
        peer.peer_call(Target(), "Op", *[token] * (most + 1))
    assert sys.getrefcount(token) == before
