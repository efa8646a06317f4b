"""Bridge objects' life: all 32 built with a script object, handed over and
destroyed; counted references to the script object; a script object that
went away; destruction by native owners; the interpreter's exit."""

import gc
import os
import subprocess
import sys
import textwrap

import pytest

import quarvel
import _quarvel as q

# class: constructor arguments after the script object
BRIDGES = {
    "CSimObject": (), "CPhysicsObject": (), "CAgent": (), "CThing": (), "CPhysicsAgent": (),
    "CPhysicsThing": (), "CEventHandler": (), "CWorld": (), "QVObject": (), "QVAgent": (),
    "QVAgentInterface": (), "QVThing": (), "QVWorld": (), "QVAction": (), "QVPerception": (),
    "QVBrain": (), "QVFeature": (), "QVSchedule": (5.0,), "QVScheduleScriptable": (5.0,),
    "QVNodeloom": (), "QVNLGrid": (), "QVNLConnection": (), "QVNLAction": (), "QVNLPerception": (),
    "QVNLPerceptionWithParameter": (), "INLComponent": (), "QVNLComponentPerception": (),
    "QVNLComponentMax": (), "QVNLComponentThreshold": (), "QVNLComponentNot": (),
    "QVNLComponentMul": (), "QVNLComponentAction": (),
}


class Watched:
    """A script object that fails the test if anything calls into it."""

    def __getattr__(self, name):
        raise AssertionError("a bridge called %s while being built, handed over or destroyed" % name)


def test_there_are_32_bridge_classes(table):
    directors = sorted(c.name for c in table.classes if c.bridge)
    assert directors == sorted(BRIDGES)


@pytest.mark.parametrize("name", sorted(BRIDGES))
def test_build_hand_over_and_destroy(name):
    script = Watched()
    before = sys.getrefcount(script)
    obj = getattr(q, "new_" + name)(script, *BRIDGES[name])
    assert type(obj).__name__ == "PyProxyObject" and obj.own() is True
    assert sys.getrefcount(script) == before  # built without a counted reference
    getattr(q, "disown_" + name)(obj)
    assert sys.getrefcount(script) == before + 1
    getattr(q, "disown_" + name)(obj)  # a second hand-over changes nothing
    assert sys.getrefcount(script) == before + 1
    assert obj.own() is True  # only the proxy's own disown clears its flag
    getattr(q, "delete_" + name)(obj)
    assert sys.getrefcount(script) == before
    assert obj.own() is False


@pytest.mark.parametrize("name", ["QVAgent", "QVAction", "QVAgentInterface", "INLComponent", "CSimObject"])
def test_destroying_an_object_never_handed_over_releases_nothing(name):
    script = Watched()
    before = sys.getrefcount(script)
    obj = getattr(q, "new_" + name)(script)
    getattr(q, "delete_" + name)(obj)
    assert sys.getrefcount(script) == before


def test_disown_of_a_plain_object_does_nothing():
    a = q.new_QVAgent(None, 300)
    assert q.disown_QVAgent(a) is None and a.own() is True
    q.disown_QVAgent(None)
    q.delete_QVAgent(a)


def test_identifiers_of_bridge_engine_objects():
    class Agent(quarvel.QVAgent):
        pass

    assert Agent(310).GetID() == 310
    first = Agent().GetID()
    assert Agent().GetID() == first + 1  # no identifier: the engine's next one
    assert quarvel.QVThing(first + 50).GetID() == first + 50
    assert Agent().GetID() == first + 2  # a given identifier leaves the counter alone


def test_bridge_schedules_one_shot_or_repeating():
    class Job(quarvel.QVScheduleScriptable):
        def Execute(self):
            pass

    once, again = Job(2.0), Job(2.0, 0.5)
    assert (once.GetNextTime(), once.IsRepeatable()) == (2.0, False)
    assert (again.GetNextTime(), again.GetRepeatTime(), again.IsRepeatable()) == (2.0, 0.5, True)
    assert once.GetOwnedByLib() is False


class Counted(quarvel.QVAgent):
    def GetX(self):
        return 1

    def GetY(self):
        raise KeyError("y")

    def IsDead(self):
        return "no"


def test_reference_counts_stay_after_many_calls():
    a = Counted(320)
    q.disown_QVAgent(a)
    a.this.disown()
    before = sys.getrefcount(a)
    for _ in range(200):
        assert q.QVAgent_GetX(a.this) == 1.0
        with pytest.raises(KeyError):
            q.QVAgent_GetY(a.this)
        with pytest.raises(TypeError):
            q.QVAgent_IsDead(a.this)
        q.QVAgent_GetZ(a)  # marked
    assert sys.getrefcount(a) == before
    q.delete_QVAgent(a)
    assert sys.getrefcount(a) == before - 1


def test_agent_destroys_its_script_parts_and_releases_them():
    class Act(quarvel.QVAction):
        pass

    class Perc(quarvel.QVPerception):
        pass

    class Brain(quarvel.QVBrain):
        pass

    agent = quarvel.QVAgent(330)
    parts = [Act(), Perc(), Brain(), Brain()]
    for p in parts:
        p.this.disown()
        getattr(q, "disown_" + type(p).__mro__[1].__name__)(p)
    q.QVAgent_AddAction(agent, parts[0])
    q.QVAgent_AddPerception(agent, parts[1])
    q.QVAgent_SetBrain(agent, parts[2])
    q.QVAgent_SetMandatoryBrain(agent, parts[3])
    counts = [sys.getrefcount(p) for p in parts]
    del agent  # the owning proxy destroys the agent, which destroys its parts
    gc.collect()
    assert [sys.getrefcount(p) for p in parts] == [c - 1 for c in counts]
    for p in parts:
        assert p.this.own() is False
    with pytest.raises(RuntimeError, match="its native object was destroyed"):
        q.QVAction_GetName(parts[0])


def test_native_destruction_clears_the_proxy_of_a_live_script_object():
    class Act(quarvel.QVAction):
        pass

    agent = quarvel.QVAgent(331)
    act = Act()  # owned by its proxy: the script forgets to give it up
    q.disown_QVAction(act)
    q.QVAgent_AddAction(agent, act)
    q.delete_QVAgent(agent)  # destroys the action
    assert act.this.own() is False  # so the proxy will not destroy it again
    del act
    gc.collect()


def test_collected_script_object_fails_as_uninitialised_self():
    world = q.QVWorld_GetInstance()

    class Ghost(quarvel.QVAgent):
        def IsDead(self):
            return False

    # Only the proxy is kept, so the agent outlives its script object: its
    # registration asks the identifier of Python, which is gone.
    g = Ghost(340)
    view = g.this
    del g
    gc.collect()
    with pytest.raises(RuntimeError) as e:
        q.QVAgent_Init(view)
    assert str(e.value) == "'self' unitialized, maybe you forgot to call QVAgent.__init__."
    assert q.QVWorld_GetObject(world, 340) is None and view.own() is True


def test_delete_of_the_agent_interface_takes_only_a_script_interface():
    class Iface(quarvel.QVAgentInterface):
        pass

    class Brain(quarvel.QVBrain):
        pass

    plain = quarvel.QVAgent(350)
    script_agent = type("A", (quarvel.QVAgent,), {})(351)
    b1, b2 = Brain(), Brain()
    q.QVAgent_SetBrain(plain, b1)
    q.QVAgent_SetBrain(script_agent, b2)
    for view in (q.QVBrain_GetAgentInterface(b1), q.QVBrain_GetAgentInterface(b2)):
        with pytest.raises(TypeError) as e:
            q.delete_QVAgentInterface(view)
        assert str(e.value) == "in method 'delete_QVAgentInterface', argument 1 of type 'quarvel::QVAgentInterface *'"
    assert q.QVAgent_GetID(plain) == 350 and q.QVAgent_GetID(script_agent) == 351  # both alive
    iface = Iface()
    assert q.delete_QVAgentInterface(iface) is None
    assert q.delete_QVAgentInterface(None) is None
    for a, b in ((plain, b1), (script_agent, b2)):
        q.QVAgent_SetBrain(a, None)


EXIT_SCRIPT = """
import quarvel, _quarvel as q

class Tick(quarvel.QVSchedule):
    def Execute(self):
        pass

t = Tick(100.0, 1.0)  # the library's: the engine world destroys it at its end
t.this.disown()
q.disown_QVSchedule(t)
q.QVSchedule_Register(t)
print("registered")
"""


def test_listed_script_schedule_outlives_the_interpreter_quietly():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(EXIT_SCRIPT)], env=env,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "registered\n"
