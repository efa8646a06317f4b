"""Foragers on a floor: agents (blue arrowheads, pointing where they go) see
food patches, walk to the nearest one and eat, and reproduce when they have
eaten enough; each child gets a copy of its parent's Nodeloom grid brain
with one random mutation. Agents low on energy turn pale, and die when it
runs out. Each patch is a stack of bites, eaten from the top and growing
back, under a sign that shows what is left. A ball bounces on the floor
among them. The information panel shows the energy collected and the
reproductions per agent so far. L hides or shows the signs; Escape or Q
stops early, otherwise the run ends after --frames frames.

    PYTHONPATH=<build>/python /usr/bin/python3 examples/demo.py [--frames N] [--fps F]

Everything the world does is counted in frames, so a run replayed with the
seed it printed (QUARVEL_SEED=N) prints the same lines.
"""

import argparse
import math
import os
import struct
import sys
import tempfile
import time

import _quarvel
import quarvel

W = quarvel.CWorld

# The world runner's camera starts at the origin, looking along +Z: the
# floor lies below it, so the scene is seen from above, the field's near
# edge at the bottom of the window.
FLOOR_TOP = -16.0
FIELD_X, FIELD_Z = (-28.0, 28.0), (25.0, 62.0)
FLOOR_FAR = 210.0  # the floor's far edge, towards the horizon
# Two rows, the far one between the near one's patches so that no patch hides another.
FOOD_SPOTS = [(x, 33.0) for x in (-16.0, 0.0, 16.0)] + [(x, 51.0) for x in (-24.0, -8.0, 8.0, 24.0)]
FOOD_BITES, REGROW_FRAMES, BITE_ENERGY = 5, 30, 2.0
START_AGENTS, MAX_AGENTS = 6, 14
START_ENERGY, REPRODUCE_AT, STEP_COST, STARVING = 8.0, 16.0, 0.02, 3.0
FED_COLOUR, STARVING_COLOUR = (0.2, 0.4, 1.0), (0.7, 0.72, 0.85)
VISION_RANGE, VISION_ANGLE, REACH = 45.0, 120.0, 4.0
TURN, STRIDE = 6.0, 0.3
AGENT_SIZE, BITE_SIZE, BALL_RADIUS = 3.2, 1.6, 2.5
SIGN_HEIGHT = FOOD_BITES * BITE_SIZE + 1.5  # above a full stack


# ---- meshes and sky, written to files the 3D engine loads ------------------------

def write_box(path, sx=1.0, sy=1.0, sz=1.0):
    """A box from -s to s along each axis. Its proportions are the mesh's own:
    a node scaled far from evenly would be lit too brightly."""
    corners = [(x * sx, y * sy, z * sz) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
    faces = [(1, 2, 4, 3), (5, 7, 8, 6), (1, 5, 6, 2), (3, 4, 8, 7), (1, 3, 7, 5), (2, 6, 8, 4)]
    with open(path, "w") as f:
        f.writelines("v %g %g %g\n" % c for c in corners)
        f.writelines("f %d %d %d %d\n" % face for face in faces)


def write_dart(path):
    """An arrowhead pointing along +Z, 2 wide and 1 high: an agent's heading."""
    outline = [(0.0, 1.2), (1.0, -1.0), (0.0, -0.4), (-1.0, -1.0)]  # (x, z), counter-clockwise from above
    n = len(outline)
    with open(path, "w") as f:
        for y in (-0.5, 0.5):
            f.writelines("v %.2f %.2f %.2f\n" % (x, y, z) for x, z in outline)
        # Faces counter-clockwise seen from outside: top and bottom as two
        # triangles each (the outline is not convex), then the sides.
        f.write("f 5 6 8\nf 6 7 8\nf 1 4 2\nf 2 4 3\n")
        for i in range(n):
            j = (i + 1) % n
            f.write("f %d %d %d %d\n" % (i + 1, j + 1, j + n + 1, i + n + 1))


def write_sphere(path, rings=10, sectors=16):
    """A sphere of radius 1."""
    with open(path, "w") as f:
        for r in range(rings + 1):
            theta = math.pi * r / rings
            for s in range(sectors):
                phi = 2 * math.pi * s / sectors
                f.write("v %.5f %.5f %.5f\n" % (math.sin(theta) * math.cos(phi), math.cos(theta),
                                                math.sin(theta) * math.sin(phi)))
        for r in range(rings):
            for s in range(sectors):
                a = r * sectors + s + 1
                b = r * sectors + (s + 1) % sectors + 1
                f.write("f %d %d %d %d\n" % (a, b, b + sectors, a + sectors))


def write_bmp(path, rows):
    """A 24-bit image from rows of (r, g, b), top row first."""
    width, height = len(rows[0]), len(rows)
    pad = b"\0" * (-3 * width % 4)
    pixels = b"".join(b"".join(struct.pack("BBB", b, g, r) for r, g, b in row) + pad
                      for row in reversed(rows))
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0))
        f.write(pixels)


def write_sky(media):
    """Six faces: blue above, paling towards the horizon on the sides."""
    size = 16
    top, horizon, ground = (70, 120, 200), (200, 220, 240), (60, 80, 60)

    def blend(a, b, t):
        return tuple(int(x + (y - x) * t) for x, y in zip(a, b))
    side = [[blend(top, horizon, y / (size - 1))] * size for y in range(size)]
    faces = {"up": [[top] * size] * size, "down": [[ground] * size] * size}
    for name in ("left", "right", "front", "back"):
        faces[name] = side
    paths = {}
    for name, rows in faces.items():
        paths[name] = os.path.join(media, "sky_%s.bmp" % name)
        write_bmp(paths[name], rows)
    return [paths[n] for n in ("up", "down", "left", "right", "front", "back")]


# ---- what the foragers sense and do --------------------------------------------------

class Census:
    """What happened so far, for the panel and the summary."""

    def __init__(self):
        self.food = {}      # identifier -> Food
        self.alive = {}     # identifier -> Forager
        self.lived = self.born = self.died = self.bites = 0

    def per_agent(self, value):
        return value / self.lived if self.lived else 0.0


class NearestFood(quarvel.QVNLPerceptionWithParameter):
    """For the nearest visible food that has bites left, its closeness
    (1 right at the agent, 0 at the edge of sight) when it lies on this
    perception's side; every other object reads 0."""

    def __init__(self, name, census, side):
        quarvel.QVNLPerceptionWithParameter.__init__(self)
        self.SetName(name)
        self.census, self.side = census, side

    def Update(self, agent):
        self.ClearValuesMap()
        x, z, heading = agent.GetX(), agent.GetZ(), agent.GetYrot()
        nearest = None
        agent.RewindVisionList()
        while not agent.EndOfVisionList():
            n_id = agent.NextVisionListItem()
            food = self.census.food.get(n_id)
            if food is not None and food.bites > 0:
                dx, dz = food.GetX() - x, food.GetZ() - z
                d = math.hypot(dx, dz)
                if nearest is None or d < nearest[0]:
                    nearest = (d, n_id, dx, dz)
        if nearest is None:
            return
        d, n_id, dx, dz = nearest
        # From the facing direction (+Z turned by the heading), positive to the right.
        bearing = (math.degrees(math.atan2(dx, dz)) - heading + 180.0) % 360.0 - 180.0
        if (bearing > 0) == (self.side > 0):
            self.SetMapValue(n_id, max(0.0, 1.0 - d / VISION_RANGE))


class Energy(quarvel.QVNLPerception):
    """The agent's own energy."""

    def __init__(self):
        quarvel.QVNLPerception.__init__(self)
        self.SetName("energy")

    def Update(self, agent):
        self.SetValue(agent.GetFeatureNumber("energy"))


class Move(quarvel.QVNLAction):
    """Turns by some degrees and walks a stride; turns back at the field's edge."""

    def __init__(self, name, forager, turn, stride):
        quarvel.QVNLAction.__init__(self)
        self.SetName(name)
        self.forager, self.turn, self.stride = forager, turn, stride

    def Clone(self):
        copy = Move(self.GetName(), self.forager, self.turn, self.stride)
        copy.CloneAction(self)
        return copy

    def OnExecute(self, agent):
        f = self.forager
        heading = (agent.GetYrot() + self.turn) % 360.0
        a = math.radians(heading)
        x, z = f.GetX() + self.stride * math.sin(a), f.GetZ() + self.stride * math.cos(a)
        if not (FIELD_X[0] <= x <= FIELD_X[1] and FIELD_Z[0] <= z <= FIELD_Z[1]):
            heading = (heading + 180.0) % 360.0
        elif f.crowded(x, z):
            heading = (heading + 45.0) % 360.0  # round the other agent
        else:
            f.SetPos(x, f.GetY(), z)
        f.SetRotation(0.0, heading, 0.0)


class Eat(quarvel.QVNLAction):
    """Offered only with food within reach of a forager not yet fed enough to
    reproduce; takes one bite of it."""

    def __init__(self, name, forager):
        quarvel.QVNLAction.__init__(self)
        self.SetName(name)
        self.forager = forager

    def Clone(self):
        copy = Eat(self.GetName(), self.forager)
        copy.CloneAction(self)
        return copy

    def CanExecute(self, agent):
        return self.forager.energy() < REPRODUCE_AT and self.reachable_food(agent) is not None

    def OnExecute(self, agent):
        self.reachable_food(agent).bite()
        self.forager.eat(BITE_ENERGY)

    def reachable_food(self, agent):
        """The first food with bites left in the agent's reach (which may
        hold other agents too)."""
        agent.RewindReachList()
        while not agent.EndOfReachList():
            food = self.forager.census.food.get(agent.NextReachListItem())
            if food is not None and food.bites > 0:
                return food
        return None


# ---- the world's objects ------------------------------------------------------------

class Food(quarvel.CThing):
    """A patch of food: a dark tile on the floor, which is what the foragers
    see and reach, with a stack of bites on it that they eat from the top and
    that grows one back every REGROW_FRAMES frames. A sign above the stack
    carries its label."""

    def __init__(self, meshes, x, z, census):
        quarvel.CThing.__init__(self)
        self.bites, self.frames = FOOD_BITES, 0
        self.SetMesh(meshes["patch"])
        self.SetScale(BITE_SIZE, BITE_SIZE, BITE_SIZE)
        self.SetColor(0.3, 0.2, 0.1)
        self.SetPos(x, FLOOR_TOP + 0.05, z)
        self.Init()
        self.stack = [Bite(meshes["bite"], x, FLOOR_TOP + (i + 0.5) * BITE_SIZE, z) for i in range(FOOD_BITES)]
        self.sign = Sign(meshes["sign"], x, FLOOR_TOP + SIGN_HEIGHT, z, self.bites)
        census.food[self.GetID()] = self

    def set_bites(self, bites):
        self.bites = bites
        for i, bite in enumerate(self.stack):
            bite.show(i < bites)
        self.sign.GetQVThing().SetFeatureNumber("food", bites)

    def bite(self):
        self.set_bites(self.bites - 1)

    def OnObjectUpdate(self):
        self.frames += 1
        if self.frames % REGROW_FRAMES == 0 and self.bites < FOOD_BITES:
            self.set_bites(self.bites + 1)


class Bite(quarvel.CSimObject):
    """One bite of a stack: shown in its place, or sunk below the floor once eaten."""

    def __init__(self, mesh, x, y, z):
        quarvel.CSimObject.__init__(self)
        self.place = (x, y, z)
        self.SetMesh(mesh)
        self.SetScale(0.4 * BITE_SIZE, 0.4 * BITE_SIZE, 0.4 * BITE_SIZE)  # a gap between bites
        self.SetColor(1.0, 0.75, 0.1)
        self.SetPos(*self.place)
        self.Init()

    def show(self, shown):
        x, y, z = self.place
        self.SetPos(x, y if shown else FLOOR_TOP - 2 * BITE_SIZE, z)


class Sign(quarvel.CThing):
    """A dark board above a stack, labelled with the bites the stack has left;
    sunk below the floor while labels are off."""

    def __init__(self, mesh, x, y, z, bites):
        quarvel.CThing.__init__(self)
        self.place = (x, y, z)
        self.SetMesh(mesh)
        self.SetScale(4.0, 4.0, 4.0)
        self.SetColor(0.12, 0.1, 0.1)
        self.SetPos(*self.place)
        self.Init()
        self.GetQVThing().CreateFeatureNumber("food", bites)
        self.AddFeatureLabel("food")

    def show(self, shown):
        x, y, z = self.place
        self.SetPos(x, y if shown else FLOOR_TOP - 4 * BITE_SIZE, z)


class Forager(quarvel.CAgent):
    """An agent whose Nodeloom brain steers it to food, pale while it is
    starving. The world runner removes and destroys it once it has died."""

    def __init__(self, meshes, census, x, z, heading, energy):
        quarvel.CAgent.__init__(self)
        self.census, self.meshes = census, meshes
        self.eaten, self.children, self.starving = 0.0, 0, False
        self.SetMesh(meshes["agent"])
        self.SetScale(AGENT_SIZE / 2, AGENT_SIZE / 2, AGENT_SIZE / 2)
        self.SetColor(*FED_COLOUR)
        self.SetPos(x, FLOOR_TOP + AGENT_SIZE / 4, z)
        self.SetRotation(0.0, heading, 0.0)
        self.Init()
        self.SetName("forager %d" % self.GetID())
        engine = self.GetQVAgent()
        engine.SetVisionRange(VISION_RANGE)
        engine.SetVisionAngle(VISION_ANGLE)
        engine.SetReach(REACH)
        engine.CreateFeatureNumber("energy", energy)
        # The names matter: a brain copied for this agent finds them by name.
        self.perceptions = [NearestFood("food_left", census, -1),
                            NearestFood("food_right", census, +1),
                            Energy()]
        self.actions = [Move("turn_left", self, -TURN, STRIDE),
                        Move("turn_right", self, TURN, STRIDE),
                        Move("forward", self, 0.0, STRIDE),
                        Eat("eat", self)]
        for p in self.perceptions:
            engine.AddPerception(p)
        for a in self.actions:
            engine.AddAction(a)
        census.alive[self.GetID()] = self
        census.lived += 1

    def first_brain(self):
        """Food on one side turns that way, energy walks on, seen food
        makes eating worth a try (it is offered only within reach)."""
        n_id = self.GetID()
        brain = quarvel.QVNodeloom.Create(n_id)
        grid = quarvel.QVNLGrid.Create()
        brain.SetGrid(grid)
        grid.GenerateEmpty(1, 2, 4)  # column 0 per seen object, 1 and 2 once
        for p, (x, y) in zip(self.perceptions, [(0, 0), (0, 1), (1, 0)]):
            c = quarvel.QVNLComponentPerception.Create()
            c.SetPerception(p)
            grid.AddComponent(c, x, y)
        for row, a in enumerate(self.actions):
            c = quarvel.QVNLComponentAction.Create()
            c.Init(a)
            grid.AddComponent(c, 2, row)
        for origin, target in [((0, 0), 0), ((0, 1), 1), ((1, 0), 2), ((0, 0), 3), ((0, 1), 3)]:
            grid.AddConnection(origin[0], origin[1], 2, target, 1.0, 0)
        self.think_with(brain)

    def think_with(self, brain):
        self.brain = brain
        self.GetQVAgent().SetBrain(brain)

    def crowded(self, x, z):
        """Whether a step to (x, z) runs into another agent."""
        for other in self.census.alive.values():
            if other is not self:
                ox, oz = other.GetX(), other.GetZ()
                gap = math.hypot(x - ox, z - oz)
                if gap < AGENT_SIZE and gap < math.hypot(self.GetX() - ox, self.GetZ() - oz):
                    return True
        return False

    def energy(self):
        return self.GetQVAgent().GetFeatureNumber("energy")

    def eat(self, amount):
        self.GetQVAgent().SetFeatureNumber("energy", self.energy() + amount)
        self.eaten += amount
        self.census.bites += 1

    def OnObjectUpdate(self):
        if self.IsDead():
            return
        energy = self.energy() - STEP_COST
        self.GetQVAgent().SetFeatureNumber("energy", energy)
        if energy <= 0:
            self.Die()
            self.census.died += 1
        elif energy >= REPRODUCE_AT and len(self.census.alive) < MAX_AGENTS:
            self.Reproduce()
        self.show_starving(energy < STARVING)

    def show_starving(self, starving):
        """Colour and size are read when the graphics are made, and a colour
        belongs to the mesh: a new node of the other mesh shows the change."""
        if starving != self.starving:
            self.starving = starving
            self.SetMesh(self.meshes["starving" if starving else "agent"])
            self.SetColor(*(STARVING_COLOUR if starving else FED_COLOUR))
            self.RemoveGraphics()
            self.CreateGraphics()
            self.SetRotation(0.0, self.GetRotationY(), 0.0)  # a new node starts unrotated

    def Reproduce(self):
        """A child beside it with half its energy and a mutated copy of its brain."""
        half = self.energy() / 2
        self.GetQVAgent().SetFeatureNumber("energy", half)
        behind = math.radians(self.GetRotationY() + 180.0)
        x = min(max(self.GetX() + AGENT_SIZE * math.sin(behind), FIELD_X[0]), FIELD_X[1])
        z = min(max(self.GetZ() + AGENT_SIZE * math.cos(behind), FIELD_Z[0]), FIELD_Z[1])
        child = Forager(self.meshes, self.census, x, z, (self.GetRotationY() + 180.0) % 360.0, half)
        brain = quarvel.QVNodeloom.Cast(self.brain.Clone(child.GetID()))
        brain.Mutate(child.GetID(), 1)
        child.think_with(brain)
        self.children += 1
        self.census.born += 1

    def OnDelete(self):
        del self.census.alive[self.GetID()]


class Ball(quarvel.CPhysicsThing):
    """A rigid body that falls and bounces off the floor."""

    def __init__(self, mesh, x, height, z):
        quarvel.CPhysicsThing.__init__(self)
        self.bounces, self.falling = 0, True
        self.SetMesh(mesh)
        self.SetScale(BALL_RADIUS, BALL_RADIUS, BALL_RADIUS)
        self.SetGeometry(_quarvel.cvar.CPhysicsObject_SPHERE_GEOMETRY)
        self.SetSize(2 * BALL_RADIUS, 2 * BALL_RADIUS, 2 * BALL_RADIUS)
        self.SetDensity(1.0)
        self.SetColor(0.9, 0.15, 0.2)
        self.SetPos(x, FLOOR_TOP + BALL_RADIUS + height, z)
        self.Init()

    def OnObjectUpdate(self):
        falling = self.GetLinearVelocityY() < 0
        if self.falling and not falling:
            self.bounces += 1
        self.falling = falling


class Clock(quarvel.CSimObject):
    """Invisible. Counts frames, keeps the panel's figures up to date, paces
    the run to at most fps frames a second (0: as fast as it goes) and asks
    the frame loop to stop after the last frame."""

    def __init__(self, census, frames, fps, on_frame=None):
        quarvel.CSimObject.__init__(self)
        self.census, self.last, self.frames = census, frames, 0
        self.period, self.on_frame = (1.0 / fps if fps > 0 else 0.0), on_frame
        self.next_time = time.monotonic()
        self.SetActive(False)
        self.Init()

    def OnObjectUpdate(self):
        self.frames += 1
        c = self.census
        W.SetAverageEnergy(c.per_agent(sum_eaten(c)))
        W.SetAverageReproductions(c.per_agent(c.born))
        if self.frames % 100 == 0:
            print("frame %d: %d agents, %d bites eaten" % (self.frames, len(c.alive), c.bites))
        if self.on_frame:
            self.on_frame(self.frames, c)
        if self.frames >= self.last or not c.alive:
            W.Stop()
        if self.period:
            self.next_time += self.period
            time.sleep(max(0.0, self.next_time - time.monotonic()))


def sum_eaten(census):
    return census.bites * BITE_ENERGY


class Keys(quarvel.CEventHandler):
    def __init__(self, census):
        quarvel.CEventHandler.__init__(self)
        self.census = census

    def OnKeyDown(self, key, char, control, shift):
        if key in (0x1B, 0x51):  # Escape, Q
            W.Stop()
            return True
        if key == 0x4C:  # L: the signs and their labels off or on
            shown = not W.GetDrawFeatureLabels()
            W.SetDrawFeatureLabels(shown)
            for food in self.census.food.values():
                food.sign.show(shown)
            return True
        return False  # the camera gets the arrow keys


def main(argv=None, on_frame=None):
    """Builds the world and runs it; on_frame(n, census), when given, is
    called after each frame n."""
    parser = argparse.ArgumentParser(description=" ".join(__doc__.split("\n\n")[0].split()))
    parser.add_argument("--frames", type=int, default=1800, help="frames to run (default 1800)")
    parser.add_argument("--fps", type=float, default=60,
                        help="at most this many frames a second, 0 for no limit (default 60)")
    args = parser.parse_args(argv)
    if args.frames < 1 or args.fps < 0:
        parser.error("needs at least 1 frame and a frame rate of 0 or more")

    media = tempfile.TemporaryDirectory()
    W.SetSkyBox(*write_sky(media.name))
    W.SetWindowSize(800, 600)
    W.SetGravity(-9.81)
    W.SetTimeStep(0.02)
    W.Init()  # prints the random seed
    if W.GetSceneManager() is None:
        sys.exit("no window: run under a display, e.g. xvfb-run -a")

    census = Census()
    keys = Keys(census)
    W.SetEventHandler(keys)
    W.SetFont("#DefaultFont")
    W.SetDrawInfo(True)
    W.AddLight(0, 30, 40, 0.4, 0.4, 0.35, 200)
    # Objects that share a mesh share its vertex colours: one mesh per colour.
    meshes = {}
    for name, write in [("floor", lambda p: write_box(p, 150, 0.5, 100)),
                        ("patch", lambda p: write_box(p, 1, 0.02, 1)), ("bite", write_box),
                        ("sign", lambda p: write_box(p, 1, 0.18, 0.03)), ("agent", write_dart),
                        ("starving", write_dart),
                        ("ball", write_sphere)]:
        path = os.path.join(media.name, name + ".obj")
        write(path)
        meshes[name] = W.AddMesh(path)
    media.cleanup()
    if min(meshes.values()) < 0:
        sys.exit("could not load the demo's meshes")

    floor = quarvel.CPhysicsObject()  # no mass: a static shape
    floor.SetMesh(meshes["floor"])
    # Reaches far towards the horizon.
    floor.SetSize(300, 1, 200)
    floor.SetColor(0.3, 0.55, 0.3)
    floor.SetPos(0, FLOOR_TOP - 0.5, FLOOR_FAR - 100)
    floor.Init()

    food = [Food(meshes, x, z, census) for x, z in FOOD_SPOTS]
    ball = Ball(meshes["ball"], 0.0, 15.0, 42.0)
    for i in range(START_AGENTS):
        x = FIELD_X[0] + (i + 0.5) * (FIELD_X[1] - FIELD_X[0]) / START_AGENTS
        Forager(meshes, census, x, FIELD_Z[0] + 1, -45.0 + 18.0 * i, START_ENERGY).first_brain()
    clock = Clock(census, args.frames, args.fps, on_frame)

    W.Run()  # returns once the clock (or a key) asked to stop

    print("ran %d frames; engine time %.2f" % (clock.frames, W.GetTime()))
    print("agents: %d at the start, %d born, %d starved, %d alive at the end"
          % (START_AGENTS, census.born, census.died, len(census.alive)))
    print("food: %d bites eaten; per agent %.4f energy collected and %.4f reproductions"
          % (census.bites, census.per_agent(sum_eaten(census)), census.per_agent(census.born)))
    print("ball: bounced %d time%s off the floor" % (ball.bounces, "" if ball.bounces == 1 else "s"))
    return floor, food, ball, clock  # the world runner calls into these: keep them to the end


if __name__ == "__main__":
    main()
