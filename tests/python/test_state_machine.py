"""A property-based state machine over the engine world and the Nodeloom
brain as a script drives them: registered agents, brains, grids and
components handed from one owner to another, replaced, removed, deleted,
copied and dropped, grids connected (often the same cells again), with
engine steps between. A model says who owns each object and whether it
lives; after every step each handle the script holds must answer as the
model says (a live object its values, a dead one RuntimeError) and the
world, the agents, the brains and the grids must hold what the model says. The machine runs in a child interpreter, so that a crash is a
failure and not the end of the runner; a failed property prints the
shortest sequence of steps found, a crash the steps of the example running:

    PYTHONPATH=<build>/python /usr/bin/python3 tests/python/test_state_machine.py
"""

import copy
import faulthandler
import functools
import gc
import os
import subprocess
import sys

# Bounded for CI, the sanitizer build included: a fixed number of examples
# of a fixed length, drawn from a fixed seed.
EXAMPLES = 100
STEPS = 40


class Obj:
    """The model of one library object: its kind, the script's handles, its
    native owner (None: the script's; "world": registered) and, for an
    agent, a brain and, for a grid, its size and cells."""

    def __init__(self, kind, handle, owner=None):
        self.kind, self.handles, self.owner = kind, [] if handle is None else [handle], owner
        self.alive = True
        self.brain = None  # agent: its brain
        self.grid = None  # brain: its grid
        self.size = (0, 0)  # grid: width, height
        self.alpha = 0  # grid: its alpha columns
        self.cells = {}  # grid: (x, y) -> component
        self.links = set()  # grid: the cells its connections join; None: not known


def trail(step):
    """The step, printed before it runs: a crash leaves the running example's steps."""
    @functools.wraps(step)
    def run(self, **args):
        print("state.%s(%s)" % (step.__name__, ", ".join("%s=%r" % a for a in sorted(args.items()))), flush=True)
        return step(self, **args)
    return run


def machine():
    """The state machine class, built once Hypothesis and the module are imported."""
    import hypothesis.strategies as st
    from hypothesis.stateful import RuleBasedStateMachine, invariant, precondition, rule

    import quarvel
    import _quarvel as q

    world = quarvel.QVWorld.GetInstance()
    world.SetRealTime(False)
    world.SetThinkProbability(100)
    ids = iter(range(1, 10 ** 9))
    index = st.integers(min_value=0, max_value=1000)
    cell = st.integers(min_value=0, max_value=3)

    class Engine(RuleBasedStateMachine):
        def __init__(self):
            super().__init__()
            self.objs = []
            print("state = Engine()", flush=True)

        # ---- the model --------------------------------------------------------------

        def of(self, kind, i):
            """The i-th live object of the kind (modulo their number), or None."""
            found = [o for o in self.objs if o.kind == kind and o.alive]
            return found[i % len(found)] if found else None

        def pair(self, kind, i, other, j):
            """The i-th object of the kind and the j-th of the other, both with a handle, or Nones."""
            a, b = self.of(kind, i), self.of(other, j)
            return (a, b) if a is not None and b is not None and a.handles and b.handles else (None, None)

        def held(self, i):
            found = [o for o in self.objs if o.alive and o.handles]
            return found[i % len(found)] if found else None

        def die(self, o):
            """The object goes, and what it owns with it."""
            if not o.alive:
                return
            o.alive = False
            for other in self.objs:
                if other.owner is o:
                    self.die(other)

        def settle(self):
            """What is the script's and that no handle holds any more goes."""
            for o in self.objs:
                if o.alive and o.owner is None and not o.handles:
                    self.die(o)

        def add(self, kind, handle, owner=None):
            o = Obj(kind, handle, owner)
            self.objs.append(o)
            return o

        def give_back(self, o):
            if o is not None and o.alive:
                o.owner = None

        @staticmethod
        def refused(o, taker, call):
            """Whether the call must be refused: another native owner holds o."""
            if o.owner in (None, taker):
                return False
            try:
                call()
            except ValueError:
                return True
            raise AssertionError("a %s another owner holds was taken or destroyed" % o.kind)

        # ---- rules --------------------------------------------------------------------

        @rule()
        @trail
        def new_agent(self):
            n = next(ids)
            a = quarvel.QVAgent(n)
            a.SetVisionRange(10.0)
            a.SetVisionAngle(360.0)
            a.Init()
            o = self.add("agent", a, "world")
            o.id = n

        @rule(how=st.sampled_from(["new", "create", "with a grid"]))
        @trail
        def new_brain(self, how):
            b = self.add("brain", quarvel.QVNodeloom() if how == "new" else quarvel.QVNodeloom.Create(1))
            if how == "with a grid":
                g = quarvel.QVNLGrid.Create()
                g.GenerateEmpty(1, 2, 1)
                b.handles[0].SetGrid(g)
                b.grid = self.add("grid", None, b)  # the script keeps no handle of it
                b.grid.size, b.grid.alpha = (3, 1), 1

        @rule(i=index, how=st.sampled_from(["clone", "crossover"]))
        @trail
        def copy_brain(self, i, how):
            b = self.of("brain", i)
            if b is None or not b.handles:
                return
            h = b.handles[0]
            made = h.Clone(1) if how == "clone" else h.GroupCrossover(h, 1)
            c = self.add("brain", quarvel.QVNodeloom.Cast(made))
            if b.grid is not None:
                c.grid = self.add("grid", None, c)  # a copy of the grid, of which the script has no handle
                c.grid.size, c.grid.alpha = b.grid.size, b.grid.alpha
                # A crossover takes groups of connections from either parent.
                c.grid.links = set(b.grid.links) if how == "clone" and b.grid.links is not None else None
            del made

        @rule(alpha=st.integers(1, 2), beta=st.integers(1, 2), height=st.integers(1, 2))
        @trail
        def new_grid(self, alpha, beta, height):
            g = quarvel.QVNLGrid.Create()
            g.GenerateEmpty(alpha, beta, height)
            o = self.add("grid", g)
            o.size, o.alpha = (alpha + beta, height), alpha

        @rule(kind=st.sampled_from(["QVNLComponentNot", "QVNLComponentMax", "QVNLComponentMul"]),
              made=st.booleans())
        @trail
        def new_component(self, kind, made):
            cls = getattr(quarvel, kind)
            self.add("component", cls.Create() if made else cls())

        @rule(i=index, j=index, none=st.booleans())
        @trail
        def set_brain(self, i, j, none):
            a, b = self.of("agent", i), (None if none else self.of("brain", j))
            if a is None or not a.handles or (b is not None and not b.handles):
                return
            if b is not None and self.refused(b, a, lambda: a.handles[0].SetBrain(b.handles[0])):
                return
            a.handles[0].SetBrain(b.handles[0] if b is not None else None)
            if a.brain is not b:
                self.give_back(a.brain)
                a.brain = b
                if b is not None:
                    b.owner = a
            self.settle()

        @rule(i=index, j=index)
        @trail
        def set_grid(self, i, j):
            b, g = self.pair("brain", i, "grid", j)
            if b is None:
                return
            if self.refused(g, b, lambda: b.handles[0].SetGrid(g.handles[0])):
                return
            b.handles[0].SetGrid(g.handles[0])
            if b.grid is not g:
                if b.grid is not None:
                    self.die(b.grid)  # the brain destroys the grid it replaces
                b.grid = g
                g.owner = b

        @rule(i=index, j=index, x=cell, y=cell)
        @trail
        def add_component(self, i, j, x, y):
            g, c = self.pair("grid", i, "component", j)
            if g is None:
                return
            if self.refused(c, g, lambda: g.handles[0].AddComponent(c.handles[0], x, y)):
                return
            placed = g.handles[0].AddComponent(c.handles[0], x, y)
            fits = x < g.size[0] and y < g.size[1]
            elsewhere = c.owner is g and g.cells.get((x, y)) is not c
            assert placed == (fits and not elsewhere), (placed, fits, elsewhere)
            if placed and g.cells.get((x, y)) is not c:
                if (x, y) in g.cells:
                    self.die(g.cells[(x, y)])  # the grid destroys the cell it replaces
                g.cells[(x, y)] = c
                c.owner = g

        @rule(i=index, j=index)
        @trail
        def register_component(self, i, j):
            b, c = self.pair("brain", i, "component", j)
            if b is None:
                return
            if self.refused(c, b, lambda: b.handles[0].RegisterComponent(c.handles[0])):
                return
            b.handles[0].RegisterComponent(c.handles[0])
            c.owner = b

        # A few cells, so that connections often join the same ones again;
        # some lie outside a grid or run backwards.
        @rule(i=index, cells=st.sampled_from([(0, 0, 1, 0), (0, 0, 2, 1), (1, 0, 2, 0), (0, 1, 1, 0), (2, 0, 1, 0),
                                              (0, 0, 3, 2)]),
              weight=st.sampled_from([-1.0, 0.5, 1.0, 1.5]))
        @trail
        def connect(self, i, cells, weight):
            # Through a brain's view of its grid, whose connections it counts.
            b = self.of("brain", i)
            if b is None or not b.handles or b.grid is None:
                return
            g, view = b.grid, b.handles[0].GetGrid()
            x1, y1, x2, y2 = cells
            inside = x1 < g.size[0] and x2 < g.size[0] and y1 < g.size[1] and y2 < g.size[1]
            forward = x2 > x1 if x1 < g.alpha else x2 >= g.alpha
            # The same cells again set the connection's weight: one connection.
            got = view.AddConnection(x1, y1, x2, y2, weight, 0)
            assert got == (inside and forward and abs(weight) <= 1.0), (got, cells, weight)
            if got and g.links is not None:
                g.links.add(cells)

        @rule()
        @trail
        def step(self):
            world.ProcessAgents()

        @rule(i=index)
        @trail
        def remove_agent(self, i):
            a = self.of("agent", i)
            if a is not None:
                world.RemoveAgent(a.id)
                self.die(a)

        @rule(i=index)
        @trail
        def delete(self, i):
            o = self.held(i)
            if o is None:
                return
            fn = {"agent": q.delete_QVAgent, "brain": q.delete_QVNodeloom, "grid": q.delete_QVNLGrid,
                  "component": q.delete_INLComponent}[o.kind]
            if self.refused(o, "world", lambda: fn(o.handles[0])):  # a registered object may go
                return
            fn(o.handles[0])
            self.die(o)

        @rule(i=index, how=st.sampled_from(["copy", "this"]))
        @trail
        def second_handle(self, i, how):
            o = self.held(i)
            if o is not None:
                h = o.handles[0]
                o.handles.append(copy.copy(h) if how == "copy" else h.this)

        @rule(i=index)
        @trail
        def drop(self, i):
            o = self.held(i)
            if o is not None:
                o.handles.pop()
                gc.collect()
                self.settle()

        # ---- what must hold after every step --------------------------------------------

        @invariant()
        def handles_answer_as_the_model_says(self):
            for o in self.objs:
                for h in o.handles:
                    use = {"agent": lambda: q.QVObject_GetID(h), "brain": lambda: q.QVNodeloom_GetGrid(h),
                           "grid": lambda: q.QVNLGrid_GetWidth(h),
                           "component": lambda: q.INLComponent_GetX(h)}[o.kind]
                    if o.alive:
                        use()
                    else:
                        try:
                            use()
                        except RuntimeError:
                            continue
                        raise AssertionError("a handle of a destroyed %s still answers" % o.kind)

        @invariant()
        def owners_hold_what_the_model_says(self):
            for o in self.objs:
                if not o.alive:
                    continue
                if o.kind == "agent":
                    assert world.GetObject(o.id) is not None
                    if not o.handles:
                        continue
                    got = o.handles[0].GetBrain()
                    assert (got is None) == (o.brain is None)
                    if o.brain is not None and o.brain.handles:
                        assert got.this == o.brain.handles[0].this
                elif o.kind == "brain" and o.handles:
                    got = o.handles[0].GetGrid()
                    assert (got is None) == (o.grid is None)
                    if got is not None:
                        assert (got.GetWidth(), got.GetHeight()) == o.grid.size
                        if o.grid.links is not None:
                            assert o.handles[0].GetNumberOfConnections() == len(o.grid.links)
                elif o.kind == "grid" and o.handles:
                    for (x, y), c in o.cells.items():
                        if c.alive and c.handles:
                            assert o.handles[0].GetComponent(x, y).this == c.handles[0].this

        def teardown(self):
            for o in self.objs:
                if o.kind == "agent" and o.alive:
                    world.RemoveAgent(o.id)
            self.objs = []
            gc.collect()

    return Engine


def main():
    faulthandler.enable()
    from hypothesis import HealthCheck, settings
    from hypothesis.stateful import run_state_machine_as_test

    run_state_machine_as_test(machine(), settings=settings(
        max_examples=EXAMPLES, stateful_step_count=STEPS, derandomize=True, database=None, deadline=None,
        suppress_health_check=list(HealthCheck)))
    print("done")


def test_the_state_machine_keeps_the_model_s_properties():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, os.path.abspath(__file__)], capture_output=True, text=True,
                          timeout=300, env=env)
    how = "died by signal %d" % -done.returncode if done.returncode < 0 else "exited %d" % done.returncode
    assert done.returncode == 0 and done.stdout.endswith("done\n"), "%s\n%s\n%s" % (
        how, done.stdout[-4000:], done.stderr[-4000:])


if __name__ == "__main__":
    main()
