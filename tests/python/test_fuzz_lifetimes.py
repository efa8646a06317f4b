"""A seeded, bounded stateful fuzz test of object lifetimes: random sequences
of valid-typed calls over a small engine world (objects, agents, features,
perceptions, actions, brains, grids and components, connections joining the
same cells, schedules, engine steps, removals, deletions, dropped references,
copies and kept "this" of proxies, collections; hooks that think again, step
the world, exit or raise the script's own exceptions), each sequence in a
child interpreter. A Python error is an answer; a death by a signal is a
failure, reported with the seed and the steps to replay it:

    PYTHONPATH=<build>/python /usr/bin/python3 tests/python/test_fuzz_lifetimes.py SEED [STEPS]
"""

import copy
import gc
import os
import random
import subprocess
import sys

SEEDS = range(1, 61)
STEPS = 300


def run(seed, steps, out=sys.stdout):
    """One sequence: prints each step before it runs it."""
    import quarvel
    import _quarvel as q

    rng = random.Random(seed)
    world = quarvel.QVWorld.GetInstance()
    world.SetRealTime(False)
    world.SetComputacionalTimeDelta(1.0)
    world.SetThinkProbability(rng.choice([0, 50, 100]))
    ids = iter(range(1000, 100000))
    pools = {k: [] for k in ("things", "agents", "actions", "perceptions", "brains", "grids", "components",
                             "schedules", "views", "sims", "connections")}
    hooks = {"depth": 0, "raise": True}

    def pick(kind):
        pool = pools[kind]
        return rng.choice(pool) if pool else None

    def any_object():
        kinds = [k for k, v in pools.items() if v]
        return pick(rng.choice(kinds)) if kinds else None

    def agent_ids():
        return [a.GetID() for a in pools["agents"] if live(a)] or [0]

    def live(o):
        try:
            q.QVObject_GetID(o)
            return True
        except Exception:
            return False

    class Done(Exception):
        """A script's exception that carries data, not a message."""

    class Pair(Exception):
        def __init__(self, code, where):
            Exception.__init__(self, code, where)

    def maybe_remove():
        """What a hook may do: remove an agent, perhaps its own; think again
        or step the world inside the step; leave by the script's exception
        or by exiting."""
        if rng.random() < 0.05:
            world.RemoveAgent(rng.choice(agent_ids()))
        elif rng.random() < 0.03:
            a = pick("agents")
            if a is not None:
                a.Die()
        elif rng.random() < 0.04 and hooks["depth"] < 3:
            hooks["depth"] += 1
            try:
                a = pick("agents")
                world.ProcessAgents() if a is None or rng.random() < 0.3 else a.Think()
            finally:
                hooks["depth"] -= 1
        elif rng.random() < 0.02 and hooks["raise"]:
            raise rng.choice([Done({"best": rng.random()}), Pair(3, "here"), SystemExit(3), KeyError("k")])

    class Act(quarvel.QVAction):
        def OnActivate(self, agent):
            maybe_remove()

        def OnDeactivate(self, agent):
            pass

        def OnExecute(self, agent):
            agent.GetID()
            maybe_remove()

    class GridAct(quarvel.QVNLAction):
        def Clone(self):
            c = GridAct()
            c.CloneAction(self)
            return c

        def CanExecute(self, agent):
            return rng.random() < 0.8

        def OnExecute(self, agent):
            maybe_remove()

    class Sense(quarvel.QVPerception):
        def Update(self, agent):
            agent.GetX()
            maybe_remove()

    class GridSense(quarvel.QVNLPerceptionWithParameter):
        def Update(self, agent):
            self.ClearValuesMap()
            agent.RewindVisionList()
            while not agent.EndOfVisionList():
                self.SetMapValue(agent.NextVisionListItem(), rng.random())
            maybe_remove()

    class Brain(quarvel.QVBrain):
        def Think(self):
            maybe_remove()
            choice = rng.randrange(5)
            if choice == 0:
                return None
            if choice == 1:
                return [Act()]
            if choice == 2:
                a = pick("actions")
                return [a] if a is not None else []
            if choice == 3:
                b = pick("brains")
                return q.QVBrain_Think(b) if b is not None and b is not self else ()
            return [Act(), None, pick("actions")]

        def Clone(self, n):
            return Brain() if rng.random() < 0.5 else None

    class Loom(quarvel.QVNodeloom):
        def Think(self):
            maybe_remove()
            return q.QVNodeloom_Think(self)

    class Job(quarvel.QVScheduleScriptable):
        def Execute(self):
            maybe_remove()

    class Cell(quarvel.QVNLComponentThreshold):
        def Compute(self):
            maybe_remove()
            return q.QVNLComponentThreshold_Compute(self)

    class Agent(quarvel.QVAgent):
        def IsDead(self):
            maybe_remove()
            return q.QVAgent_IsDead(self)

    def looms():
        return [b for b in pools["brains"] if quarvel.QVNodeloom.Cast(b) is not None]

    def new_agent():
        a = (quarvel.QVAgent if rng.random() < 0.6 else Agent)(next(ids))
        a.SetPosition(rng.uniform(-5, 5), 0, rng.uniform(-5, 5))
        a.SetVisionRange(rng.uniform(0, 12))
        a.SetVisionAngle(rng.choice([90, 360]))
        a.SetReach(rng.uniform(0, 4))
        if rng.random() < 0.8:
            a.Init()
        pools["agents"].append(a)

    def new_thing():
        t = quarvel.QVThing(next(ids))
        t.SetPosition(rng.uniform(-5, 5), 0, rng.uniform(-5, 5))
        t.Init()
        pools["things"].append(t)

    def new_action():
        a = rng.choice([Act, GridAct])()
        a.SetName(rng.choice(["eat", "walk", "turn"]))
        pools["actions"].append(a)

    def new_perception():
        p = rng.choice([Sense, GridSense])()
        p.SetName(rng.choice(["smell", "energy"]))
        pools["perceptions"].append(p)

    def new_brain():
        kind = rng.randrange(3)
        b = Brain() if kind == 0 else Loom() if kind == 1 else quarvel.QVNodeloom.Create(rng.choice(agent_ids()))
        pools["brains"].append(b)

    def new_grid():
        g = quarvel.QVNLGrid()
        g.GenerateEmpty(rng.randrange(1, 3), rng.randrange(1, 3), rng.randrange(1, 3))
        pools["grids"].append(g)

    def new_component():
        make = rng.choice([quarvel.QVNLComponentNot.Create, quarvel.QVNLComponentMax.Create,
                           quarvel.QVNLComponentMul, quarvel.QVNLComponentPerception.Create,
                           quarvel.QVNLComponentAction, Cell])
        pools["components"].append(make())

    def new_schedule():
        s = Job(world.GetTime() + rng.randrange(3), *([rng.choice([1.0, 2.0])] if rng.random() < 0.5 else []))
        pools["schedules"].append(s)

    def give():
        a, choice = pick("agents"), rng.randrange(9)
        if choice == 0 and a is not None and pick("actions") is not None:
            a.AddAction(pick("actions"))
        elif choice == 1 and a is not None and pick("perceptions") is not None:
            a.AddPerception(pick("perceptions"))
        elif choice == 2 and a is not None:
            a.SetBrain(pick("brains") if rng.random() < 0.85 else None)
        elif choice == 3 and a is not None:
            a.SetMandatoryBrain(pick("brains") if rng.random() < 0.7 else None)
        elif choice == 4 and looms() and pick("grids") is not None:
            quarvel.QVNodeloom.Cast(rng.choice(looms())).SetGrid(pick("grids"))
        elif choice == 5 and looms() and pick("components") is not None:
            quarvel.QVNodeloom.Cast(rng.choice(looms())).RegisterComponent(pick("components"))
        elif choice == 6 and pick("grids") is not None and pick("components") is not None:
            g = pick("grids")
            g.AddComponent(pick("components"), rng.randrange(3), rng.randrange(3))
        elif choice == 7 and pick("schedules") is not None:
            s = pick("schedules")
            world.AddSchedule(s) if rng.random() < 0.5 else s.Register()
        elif choice == 8 and pick("components") is not None:
            c = pick("components")
            if rng.random() < 0.5 and pick("actions") is not None:
                q.QVNLComponentAction_Init(c, pick("actions"))
            elif pick("perceptions") is not None:
                q.QVNLComponentPerception_SetPerception(c, pick("perceptions"))

    def wire():
        g = pick("grids")
        if g is None:
            return
        choice = rng.randrange(4)
        if choice == 0:
            cells = rng.randrange(3), rng.randrange(3), rng.randrange(3), rng.randrange(3)
            for _ in range(rng.choice([1, 2])):  # twice: two connections join the same cells
                g.AddConnection(*cells, rng.uniform(-1, 1), 0)
        elif choice == 1:
            g.AddRandomConnection()
        elif choice == 2 and looms():
            g.SetRegisteredComponents(quarvel.QVNodeloom.Cast(rng.choice(looms())).GetRegisteredComponentsList())
            g.GenerateRandom(rng.choice(agent_ids()), 0, 4, 1, 1, 2)
        else:
            g.Mutate(rng.choice(agent_ids()), 1)

    def connect():
        """Connections a script makes and gives to components, some joining
        the same cells; destroyed now and then."""
        choice = rng.randrange(4)
        if choice == 0:
            k = quarvel.QVNLConnection.Create()
            k.Init(rng.randrange(3), rng.randrange(3), rng.randrange(3), rng.randrange(3), rng.uniform(-1, 1), 0)
            pools["connections"].append(k)
        elif choice == 1 and pick("components") is not None and pick("connections") is not None:
            c, k = pick("components"), pick("connections")
            for _ in range(rng.choice([1, 2])):
                q.INLComponent_AddConnection(c, k)
        elif choice == 2 and pick("components") is not None:
            c = pick("components")
            k = q.INLComponent_GetConnectionByTarget(c, rng.randrange(3), rng.randrange(3))
            if k is not None:
                q.INLComponent_RemoveConnection(c, k) if rng.random() < 0.5 else q.QVNLConnection_GetWeight(k)
        elif pick("connections") is not None:
            q.delete_QVNLConnection(pick("connections"))

    def second_handle():
        """A copy of a script's object, or its kept "this", perhaps outliving it."""
        kinds = [k for k, v in pools.items() if v]
        if not kinds:
            return
        pool = pools[rng.choice(kinds)]
        i = rng.randrange(len(pool))
        o = pool[i]
        handle = copy.copy(o) if rng.random() < 0.5 else getattr(o, "this", o)
        pool.append(handle)
        if rng.random() < 0.5:
            del pool[i]

    def view():
        o = any_object()
        if o is None:
            return
        getters = {"GetPosition": (), "GetRotation": (), "GetFeature": ("energy",), "GetBrain": (),
                   "GetAction": ("eat",), "GetPerception": ("smell",), "GetVisionList": (), "GetReachList": (),
                   "GetGrid": (), "GetComponent": (0, 0), "GetAgentInterface": (), "GetRandomAction": (),
                   "GetActionList": (), "GetConnectionList": ()}
        name = rng.choice(sorted(getters))
        got = getattr(o, name, None)
        if got is not None:
            v = got(*getters[name])
            if v is not None:
                pools["views"].append(v)

    def use():
        o = any_object()
        if o is None:
            return
        calls = [("GetX", ()), ("GetID", ()), ("GetName", ()), ("GetWidth", ()), ("SetPosition", (1, 2, 3)),
                 ("CreateFeatureNumber", ("energy", 1.0)), ("GetFeatureNumber", ("energy",)),
                 ("IsActive", ()), ("Think", ()), ("Execute", ()), ("MandatoryThink", ()),
                 ("UpdateVision", ()), ("GetNumberOfConnections", ()), ("IsOwnedByAgent", ()),
                 ("Clone", (rng.choice(agent_ids()),)), ("GetDistance", (pick("brains"),)),
                 ("GroupCrossover", (pick("brains"), rng.choice(agent_ids()))), ("Mutate", (rng.choice(agent_ids()), 1)),
                 ("GetNextTime", ()), ("HumanReadable", ()), ("Compute", ()), ("Reset", (True,)),
                 ("SetActive", (rng.random() < 0.8,)), ("GetAgentInterface", ()), ("GetX", ()),
                 ("SetOwnedByAgent", (False,)), ("SetOwnedByList", (False,))]
        name, args = rng.choice(calls)
        f = getattr(o, name, None)
        if f is not None:
            r = f(*args)
            if name in ("Clone", "GroupCrossover") and r is not None:
                pools["brains"].append(r)

    class Iface(quarvel.QVAgentInterface):
        def GetID(self):
            return rng.choice(agent_ids())

        def GetVisionList(self):
            a = pick("agents")
            return a.GetVisionList() if a is not None else None

    def interface():
        b = pick("brains")
        if b is not None:
            b.SetAgentInterface(pick("agents") if rng.random() < 0.7 else Iface())

    def new_sim():
        o = rng.choice([quarvel.CAgent, quarvel.CThing, quarvel.CSimObject])()
        o.SetActive(False)  # registers without a scene node
        if rng.random() < 0.8:
            o.Init()
        pools["sims"].append(o)
        if rng.random() < 0.5 and hasattr(o, "GetQVAgent"):
            pools["agents"].append(o.GetQVAgent())

    def runner():
        choice = rng.randrange(4)
        o = pick("sims")
        if choice == 0 and o is not None:
            quarvel.CWorld.RemoveObject(o)
        elif choice == 1:
            quarvel.CWorld.RemoveObject(rng.choice([s.GetID() for s in pools["sims"] if live(s)] or [0]))
        elif choice == 2 and o is not None and hasattr(o, "Die"):
            o.Die()
        elif choice == 3 and rng.random() < 0.2:
            quarvel.CWorld.DestroyWorld()

    def copy_brain():
        b, a = pick("brains"), pick("agents")
        if b is not None and a is not None:
            c = b.Clone(a.GetID())
            if c is not None:
                pools["brains"].append(c)
                if rng.random() < 0.5:
                    a.SetBrain(c)

    def step():
        world.UpdateTime()
        world.Scheduler()
        world.ProcessAgents()

    def remove():
        choice = rng.randrange(3)
        if choice == 0:
            world.RemoveAgent(rng.choice(agent_ids()))
        elif choice == 1:
            world.RemoveObject(rng.choice([t.GetID() for t in pools["things"] + pools["agents"] if live(t)] or [0]))
        else:
            a = pick("agents")
            if a is not None:
                a.Die()

    def delete():
        o = any_object()
        if o is None:
            return
        kinds = [c.__name__ for c in type(o).__mro__ if c.__module__ == "quarvel"]
        if kinds:
            getattr(q, "delete_" + kinds[0])(o)

    def drop():
        kinds = [k for k, v in pools.items() if v]
        if kinds:
            pool = pools[rng.choice(kinds)]
            del pool[rng.randrange(len(pool))]

    ops = [(new_agent, 6), (new_thing, 3), (new_action, 6), (new_perception, 4), (new_brain, 5), (new_grid, 3),
           (new_component, 5), (new_schedule, 2), (give, 24), (wire, 6), (view, 8), (use, 20), (step, 10),
           (remove, 4), (delete, 5), (drop, 8), (gc.collect, 3), (interface, 2), (new_sim, 3), (runner, 3),
           (copy_brain, 3), (connect, 4), (second_handle, 4)]
    names, weights = zip(*ops)
    for i in range(steps):
        op = rng.choices(names, weights)[0]
        print("%d %s" % (i, op.__name__), file=out, flush=True)
        try:
            op()
        except (Exception, SystemExit):
            pass  # a Python error, or a hook's exit, is an answer, not a failure
    # Everything goes: the pools, then what native owners still hold.
    hooks["raise"] = False
    for pool in pools.values():
        del pool[:]
    gc.collect()
    for n in range(1000, next(ids)):
        world.RemoveObject(n)
    quarvel.CWorld.DestroyWorld()
    gc.collect()
    print("done", file=out, flush=True)


def test_random_sequences_never_kill_the_interpreter():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    failures = []
    for seed in SEEDS:
        done = subprocess.run([sys.executable, os.path.abspath(__file__), str(seed), str(STEPS)],
                              capture_output=True, text=True, timeout=120, env=env)
        if done.returncode != 0 or not done.stdout.endswith("done\n"):
            steps = done.stdout.splitlines()
            how = "died by signal %d" % -done.returncode if done.returncode < 0 else "exited %d" % done.returncode
            failures.append("seed %d %s after %d steps; replay: python3 %s %d %d\nlast steps: %s\n%s" % (
                seed, how, len(steps), __file__, seed, STEPS, steps[-8:], done.stderr[-2000:]))
    assert not failures, "\n".join(failures)


if __name__ == "__main__":
    run(int(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else STEPS)
