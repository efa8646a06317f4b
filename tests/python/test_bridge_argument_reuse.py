"""Objects that native code hands to a script's override as arguments: each
call's argument is, as far as the script can tell, a new object of the
declared class that owns nothing, even where the module reuses the one an
earlier call left untouched. What the script kept or changed of an earlier
argument never shows in a later one, and an argument of an object that is
gone is refused."""

import gc
import sys
import weakref

import pytest

import quarvel
import _quarvel as q

THINKS = 4


class Probe(quarvel.QVPerception):
    """A perception whose Update hands its argument to the test."""

    def __init__(self, seen):
        quarvel.QVPerception.__init__(self)
        self.seen = seen

    def Update(self, agent):
        self.seen(agent)


def thinking_agent(n_id, seen, perceptions=1):
    a = quarvel.QVAgent(n_id)
    for _ in range(perceptions):
        a.AddPerception(Probe(seen))
    a.Init()
    return a


@pytest.fixture
def world():
    w = quarvel.QVWorld.GetInstance()
    made = []
    yield made
    for n_id in made:
        w.RemoveAgent(n_id)


@pytest.fixture
def registered():
    """Registers a class for the agent interface's arguments; the library's
    class again afterwards."""
    yield lambda cls: q.QVAgentInterface_register(cls)
    q.QVAgentInterface_register(quarvel.QVAgentInterface)


def fresh_state(agent):
    """What a new argument looks like to the script."""
    return (type(agent), sorted(vars(agent)), agent.this.own(), weakref.getweakrefcount(agent))


def test_every_argument_looks_new_whatever_the_last_one_went_through(world):
    states, ids = [], []

    def seen(agent):
        states.append(fresh_state(agent))
        ids.append(agent.GetID())
        agent.mark = len(states)  # gone with this call's argument
        vars(agent)["other"] = 1

    a = thinking_agent(3100, seen, perceptions=3)
    world.append(3100)
    for _ in range(THINKS):
        a.Think()
    assert states == [(quarvel.QVAgentInterface, ["this"], False, 0)] * (3 * THINKS)
    assert ids == [3100] * (3 * THINKS)


def test_an_argument_whose_proxy_the_script_moved_is_not_given_again(world):
    states = []

    def seen(agent):
        states.append(fresh_state(agent))
        agent.moved = agent.this  # the dictionary holds one entry still, not "this"
        del agent.this

    a = thinking_agent(3105, seen)
    world.append(3105)
    for _ in range(THINKS):
        a.Think()
    assert states == [(quarvel.QVAgentInterface, ["this"], False, 0)] * THINKS


def keep_itself(agent, kept):
    kept.append(agent)


def keep_its_proxy(agent, kept):
    kept.append(agent.this)


def keep_its_dict(agent, kept):
    kept.append(vars(agent))


def keep_a_bound_method(agent, kept):
    kept.append(agent.GetID)


def new_object(arg, kept):
    return all(k is not arg for k in kept)


def new_proxy(arg, kept):
    return all(k is not arg.this for k in kept)


def new_dict(arg, kept):
    for d in kept:
        d["leak"] = True  # changing a kept dictionary must not reach a later argument
    return all(d is not vars(arg) for d in kept) and not hasattr(arg, "leak")


def new_method_target(arg, kept):
    return all(m.__self__ is not arg for m in kept)


@pytest.mark.parametrize("keep, is_new", [
    (keep_itself, new_object),
    (keep_its_proxy, new_proxy),
    (keep_its_dict, new_dict),
    (keep_a_bound_method, new_method_target),
], ids=["itself", "its proxy", "its dict", "a bound method"])
def test_what_a_script_keeps_of_an_argument_is_never_a_later_argument(world, keep, is_new):
    kept, fresh = [], []

    def seen(agent):
        fresh.append(is_new(agent, kept))
        keep(agent, kept)

    a = thinking_agent(3110, seen, perceptions=2)
    world.append(3110)
    for _ in range(THINKS):
        a.Think()
    assert fresh == [True] * (2 * THINKS)


def test_a_weak_reference_to_an_argument_dies_with_the_call(world):
    refs, ended = [], []

    def seen(agent):
        refs.append(weakref.ref(agent, lambda r: ended.append(r)))

    a = thinking_agent(3120, seen)
    world.append(3120)
    for n in range(THINKS):
        a.Think()
        assert [r() for r in refs] == [None] * (n + 1) and len(ended) == n + 1


def test_an_argument_is_out_of_sight_of_the_collector_once_its_call_ended(world):
    counts = []

    def seen(agent):
        counts.append(sys.getrefcount(agent))

    a = thinking_agent(3130, seen)
    world.append(3130)
    for _ in range(THINKS):
        a.Think()
        gc.collect()
        assert not [o for o in gc.get_objects() if type(o) is quarvel.QVAgentInterface]
    assert len(set(counts)) == 1  # a reused argument is held exactly as a new one


def test_a_nested_call_with_the_same_object_gets_an_object_of_its_own(world):
    pairs = []
    inner = Probe(lambda agent: pairs[-1].append(agent))

    def seen(agent):
        pairs.append([agent])
        q.QVPerception_Update(inner.this, agent)  # unmarked: reaches inner's Update

    a = thinking_agent(3140, seen)
    world.append(3140)
    for _ in range(THINKS):
        a.Think()
    assert all(len(p) == 2 and p[0] is not p[1] and p[0].this is not p[1].this for p in pairs)
    assert len(pairs) == THINKS


def test_an_argument_of_an_agent_that_is_gone_is_refused(world):
    kept = []
    a = thinking_agent(3150, kept.append)
    for _ in range(THINKS):
        a.Think()
        del kept[:-1]  # only the last call's argument is kept
    assert kept[0].GetID() == 3150
    quarvel.QVWorld.GetInstance().RemoveAgent(3150)
    with pytest.raises(RuntimeError, match="its native object was destroyed"):
        kept[0].GetID()


def test_agents_made_where_one_is_gone_get_arguments_of_their_own(world):
    # Freed agents' memory is likely taken by the next ones: their arguments
    # must name them, not an agent that was there before.
    ids = []
    w = quarvel.QVWorld.GetInstance()
    for n in range(20):
        a = thinking_agent(3200 + n, lambda agent: ids.append(agent.GetID()))
        a.Think()
        a.Think()
        w.RemoveAgent(3200 + n)
        del a
    assert ids == [3200 + n for n in range(20) for _ in range(2)]


class Mine(quarvel.QVAgentInterface):
    pass


class Yours(quarvel.QVAgentInterface):
    pass


class Counted(quarvel.QVAgentInterface):
    ended = 0

    def __del__(self):
        Counted.ended += 1


class Made(quarvel.QVAgentInterface):
    made = 0

    def __new__(cls):
        Made.made += 1
        return quarvel.QVAgentInterface.__new__(cls)


def test_arguments_follow_the_class_registered_for_their_type(world, registered):
    types = []
    a = thinking_agent(3160, lambda agent: types.append(type(agent)))
    world.append(3160)
    a.Think()
    registered(Mine)
    a.Think()
    a.Think()
    registered(quarvel.QVAgentInterface)
    registered(Yours)  # the binding may take the memory of one that went
    a.Think()
    registered(quarvel.QVAgentInterface)
    a.Think()
    assert types == [quarvel.QVAgentInterface, Mine, Mine, Yours, quarvel.QVAgentInterface]


def test_the_finalizer_of_the_registered_class_runs_after_every_call(world, registered):
    registered(Counted)
    a = thinking_agent(3170, lambda agent: None, perceptions=2)
    world.append(3170)
    for _ in range(THINKS):
        a.Think()
    assert Counted.ended == 2 * THINKS


def test_the_creator_of_the_registered_class_makes_every_argument(world, registered):
    registered(Made)
    types = []
    a = thinking_agent(3175, lambda agent: types.append(type(agent)), perceptions=2)
    world.append(3175)
    for _ in range(THINKS):
        a.Think()
    assert types == [Made] * (2 * THINKS) and Made.made == 2 * THINKS


def test_an_argument_whose_class_the_script_changed_is_not_given_again(world):
    types = []

    def seen(agent):
        types.append(type(agent))
        agent.__class__ = Mine

    a = thinking_agent(3180, seen)
    world.append(3180)
    for _ in range(THINKS):
        a.Think()
    assert types == [quarvel.QVAgentInterface] * THINKS


def test_an_argument_whose_object_went_during_its_call_is_not_given_again():
    # The world-runner agent builds its engine agent natively, so the next
    # one, likely where the last one was, is known only from its proxy.
    got = []
    doomed = []

    def seen(agent):
        if doomed:
            q.delete_CAgent(doomed.pop())  # takes the argument's agent with it
        else:
            got.append(agent.GetID())

    p = Probe(seen)
    for n in range(10):
        c = quarvel.CAgent()
        doomed.append(c)
        q.QVPerception_Update(p.this, c.GetQVAgent())
        c = quarvel.CAgent()
        q.QVPerception_Update(p.this, c.GetQVAgent())
        assert got[-1] == c.GetID()
        q.delete_CAgent(c)
    assert len(got) == 10
