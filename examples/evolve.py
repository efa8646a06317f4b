"""A headless evolution experiment: foragers with Nodeloom grid brains.

Each forager perceives, for every food thing it sees, how close it is and on
which side it lies, and its own energy; it can turn left or right, go forward
and eat food within reach. Foragers take turns on the same field with the
same food layout, alone (the others are inactive, hence unseen), so a brain
scores the same wherever it runs. Brains start at random; after each
generation the fittest are kept, crossed and mutated for the next one. No
window: the script steps the engine world itself.

    PYTHONPATH=<build>/python /usr/bin/python3 examples/evolve.py [--generations N] [--population M] [--steps K]

The library's generator starts from the same state in every process (nothing
here seeds it) and the script's own choices use a fixed seed, so two runs
print the same lines.
"""

import argparse
import math
import random

import quarvel

FIELD = 25.0  # half the side of the square field, centred on the origin
VISION_RANGE, VISION_ANGLE, REACH = 30.0, 90.0, 4.0
FOOD_COUNT, FOOD_SPOTS, FOOD_ENERGY = 16, 64, 0.25
STEP_COST, FORWARD_COST, TURN_COST = 0.001, 0.0005, 0.0002
ELITES = 2
SEED = 7  # the script's own choices: food spots and parents


class Food:
    """The food things; an eaten one grows again at the next of a fixed list
    of spots, so every run of the field sees the same sequence."""

    def __init__(self, rng):
        self.spots = [(rng.uniform(-FIELD, FIELD), rng.uniform(-FIELD, FIELD)) for _ in range(FOOD_SPOTS)]
        self.things = {}  # identifier -> thing
        for _ in range(FOOD_COUNT):
            t = quarvel.QVThing()  # the engine's next identifier
            t.Init()
            self.things[t.GetID()] = t

    def reset(self):
        self.next_spot = 0
        for t in self.things.values():
            self.regrow(t)

    def regrow(self, thing):
        x, z = self.spots[self.next_spot % FOOD_SPOTS]
        self.next_spot += 1
        thing.SetPosition(x, 0.0, z)


class Forager:
    """An engine agent with its grid perceptions and grid actions. Their
    names matter: a brain copied for this agent finds them by name."""

    def __init__(self, food):
        self.agent = quarvel.QVAgent()
        self.agent.SetVisionRange(VISION_RANGE)
        self.agent.SetVisionAngle(VISION_ANGLE)
        self.agent.SetReach(REACH)
        self.agent.CreateFeatureNumber("energy", 1.0)
        self.agent.Init()
        self.agent.SetActive(False)  # until its turn
        self.perceptions = [
            FoodSense("food_closeness", food, lambda d, b: 1.0 - d / VISION_RANGE),
            FoodSense("food_side", food, lambda d, b: b / (VISION_ANGLE / 2)),
            Energy()]
        self.actions = [Move("turn_left", self, -15.0, 0.0, TURN_COST),
                        Move("turn_right", self, 15.0, 0.0, TURN_COST),
                        Move("forward", self, 0.0, 1.0, FORWARD_COST),
                        Eat("eat", self, food)]
        for p in self.perceptions:
            self.agent.AddPerception(p)
        for a in self.actions:
            self.agent.AddAction(a)

    def spend(self, amount):
        """Energy is the fitness. Out of energy, the agent is switched off."""
        energy = max(0.0, self.agent.GetFeatureNumber("energy") - amount)
        self.agent.SetFeatureNumber("energy", energy)
        if energy == 0.0:
            self.agent.SetActive(False)

    def run(self, world, food, steps):
        """One turn on the field from its centre, facing +Z; answers the energy left."""
        food.reset()
        self.agent.SetPosition(0.0, 0.0, 0.0)
        self.agent.SetRotation(0.0, 0.0, 0.0)
        self.agent.SetFeatureNumber("energy", 1.0)
        self.agent.SetActive(True)
        for _ in range(steps):
            # One fixed engine step: clock, timed calls, then the agent thinks.
            world.UpdateTime()
            world.Scheduler()
            world.ProcessAgents()
            if not self.agent.IsActive():
                break
            self.spend(STEP_COST)
        self.agent.SetActive(False)
        return self.agent.GetFeatureNumber("energy")


# ---- grid perceptions -------------------------------------------------------------

class FoodSense(quarvel.QVNLPerceptionWithParameter):
    """One value per visible food thing, value(distance, bearing in degrees);
    other objects read 0. The grid's alpha columns see them one at a time."""

    def __init__(self, name, food, value):
        quarvel.QVNLPerceptionWithParameter.__init__(self)
        self.SetName(name)
        self.food, self.value = food, value

    def Update(self, agent):
        self.ClearValuesMap()
        x, z, heading = agent.GetX(), agent.GetZ(), agent.GetYrot()
        agent.RewindVisionList()
        while not agent.EndOfVisionList():
            n_id = agent.NextVisionListItem()
            thing = self.food.things.get(n_id)
            if thing is not None:
                dx, dz = thing.GetX() - x, thing.GetZ() - z
                # From the facing direction (local +Z), in [-180, 180).
                bearing = (math.degrees(math.atan2(dx, dz)) - heading + 180.0) % 360.0 - 180.0
                self.SetMapValue(n_id, self.value(math.hypot(dx, dz), bearing))


class Energy(quarvel.QVNLPerception):
    """The agent's own energy, read by the grid's beta columns."""

    def __init__(self):
        quarvel.QVNLPerception.__init__(self)
        self.SetName("energy")

    def Update(self, agent):
        self.SetValue(agent.GetFeatureNumber("energy"))


# ---- grid actions: the grid proposes copies, the agent runs and destroys them -----

class Move(quarvel.QVNLAction):
    """Turns by a number of degrees, then walks a stride along its heading."""

    def __init__(self, name, forager, turn, stride, cost):
        quarvel.QVNLAction.__init__(self)
        self.SetName(name)
        self.forager, self.turn, self.stride, self.cost = forager, turn, stride, cost

    def Clone(self):
        copy = Move(self.GetName(), self.forager, self.turn, self.stride, self.cost)
        copy.CloneAction(self)
        return copy

    def OnExecute(self, agent):
        heading = (agent.GetYrot() + self.turn) % 360.0
        a = math.radians(heading)
        # The field wraps round: walking off one side comes in at the other.
        x = (agent.GetX() + self.stride * math.sin(a) + FIELD) % (2 * FIELD) - FIELD
        z = (agent.GetZ() + self.stride * math.cos(a) + FIELD) % (2 * FIELD) - FIELD
        self.forager.agent.SetRotation(0.0, heading, 0.0)
        self.forager.agent.SetPosition(x, 0.0, z)
        self.forager.spend(self.cost)


class Eat(quarvel.QVNLAction):
    """Offered only with food within reach; eating it adds energy."""

    def __init__(self, name, forager, food):
        quarvel.QVNLAction.__init__(self)
        self.SetName(name)
        self.forager, self.food = forager, food

    def Clone(self):
        copy = Eat(self.GetName(), self.forager, self.food)
        copy.CloneAction(self)
        return copy

    def CanExecute(self, agent):
        return agent.GetNearestReachable() in self.food.things

    def OnExecute(self, agent):
        self.food.regrow(self.food.things[agent.GetNearestReachable()])
        self.forager.spend(-FOOD_ENERGY)


# ---- brains and evolution -----------------------------------------------------------

def random_brain(forager):
    """Prototypes bound to the forager's perceptions and actions, plus the
    computing components, laid out and wired at random."""
    n_id = forager.agent.GetID()
    brain = quarvel.QVNodeloom.Create(n_id)
    for p in forager.perceptions:
        c = quarvel.QVNLComponentPerception.Create()
        c.SetPerception(p)
        brain.RegisterComponent(c)
    for a in forager.actions:
        c = quarvel.QVNLComponentAction.Create()
        c.Init(a)
        brain.RegisterComponent(c)
    for make in (quarvel.QVNLComponentMax.Create, quarvel.QVNLComponentMul.Create,
                 quarvel.QVNLComponentNot.Create, quarvel.QVNLComponentThreshold.Create):
        brain.RegisterComponent(make())
    brain.SetGrid(quarvel.QVNLGrid.Create())
    # 6 to 16 connections, one middle column in the alpha and in the beta part,
    # at least 4 rows.
    brain.GetGrid().GenerateRandom(n_id, 6, 16, 1, 1, 4)
    return brain


def next_generation(foragers, brains, scores, rng):
    """The elites are copied unchanged; the others are children of two
    parents from the better half, mutated. Each brain is built for its agent."""
    ranked = sorted(range(len(brains)), key=lambda i: (-scores[i], i))
    parents = ranked[:max(2, len(ranked) // 2)]
    children = []
    for k, forager in enumerate(foragers):
        n_id = forager.agent.GetID()
        if k < ELITES:
            children.append(quarvel.QVNodeloom.Cast(brains[ranked[k]].Clone(n_id)))
        else:
            mother, father = rng.sample(parents, 2)
            child = brains[mother].GroupCrossover(brains[father], n_id)
            child.Mutate(n_id, 2)
            children.append(child)
    return children


def mean_distance(brains):
    pairs = [(a, b) for i, a in enumerate(brains) for b in brains[i + 1:]]
    return sum(a.GetDistance(b) for a, b in pairs) / len(pairs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--generations", type=int, default=10, help="generations (default 10)")
    parser.add_argument("--population", type=int, default=20, help="foragers (default 20)")
    parser.add_argument("--steps", type=int, default=200, help="steps per turn (default 200)")
    args = parser.parse_args()
    if args.generations < 1 or args.population < 2 or args.steps < 1:
        parser.error("needs at least 1 generation, 2 foragers and 1 step")

    world = quarvel.QVWorld.GetInstance()
    world.SetRealTime(False)  # fixed steps: the clock ignores the wall clock
    world.SetComputacionalTimeDelta(1.0)
    world.SetThinkProbability(100)  # the agent thinks in every step

    rng = random.Random(SEED)
    food = Food(rng)
    foragers = [Forager(food) for _ in range(args.population)]
    brains = [random_brain(f) for f in foragers]

    print("population %d, %d steps per turn" % (args.population, args.steps))
    for generation in range(args.generations):
        for forager, brain in zip(foragers, brains):
            forager.agent.SetBrain(brain)
        scores = [f.run(world, food, args.steps) for f in foragers]
        print("generation %d: best %.3f mean %.3f distance %.3f"
              % (generation, max(scores), sum(scores) / len(scores), mean_distance(brains)))
        if generation + 1 < args.generations:
            children = next_generation(foragers, brains, scores, rng)
            for forager, child in zip(foragers, children):
                forager.agent.SetBrain(child)
            # The brains SetBrain replaced are Python's again: dropped here, they are freed.
            brains = children

    best = max(range(len(brains)), key=lambda i: (scores[i], -i))
    print("best brain: agent %d, fitness %.3f" % (foragers[best].agent.GetID(), scores[best]))
    brains[best].GetGrid().PrintGrid()


if __name__ == "__main__":
    main()
