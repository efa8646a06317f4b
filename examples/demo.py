"""A first experiment: wandering agents that spend energy, a few food things,
a ball that falls onto a floor, and a stopper that ends the run after N
frames. Every object shows its features as labels; Escape or Q stops early.

    PYTHONPATH=<build>/python xvfb-run -a /usr/bin/python3 examples/demo.py [--frames N]
"""

import argparse
import math
import os
import sys
import tempfile

import _quarvel
import quarvel

W = quarvel.CWorld


def write_cube(path):
    corners = [(x, y, z) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
    faces = [(1, 2, 4, 3), (5, 7, 8, 6), (1, 5, 6, 2), (3, 4, 8, 7), (1, 3, 7, 5), (2, 6, 8, 4)]
    with open(path, "w") as f:
        f.writelines("v %d %d %d\n" % c for c in corners)
        f.writelines("f %d %d %d %d\n" % face for face in faces)


def write_sphere(path, rings=10, sectors=16):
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


class Wanderer(quarvel.CAgent):
    """Walks a circle and spends energy on the way; refuels when it runs out."""

    def __init__(self, radius, phase):
        quarvel.CAgent.__init__(self)
        self.radius, self.phase, self.refuels = radius, phase, 0

    def OnObjectUpdate(self):
        self.phase += 0.02
        self.SetPos(self.radius * math.cos(self.phase), 0, 60 + self.radius * math.sin(self.phase))
        self.SetRotation(0, -math.degrees(self.phase), 0)
        engine = self.GetQVAgent()
        energy = engine.GetFeatureNumber("energy") - 0.1
        if energy < 0:
            energy, self.refuels = 10.0, self.refuels + 1
        engine.SetFeatureNumber("energy", energy)


class Ball(quarvel.CPhysicsThing):
    """Shows its height in its label."""

    def OnObjectUpdate(self):
        self.GetQVThing().SetFeatureNumber("height", self.GetY())


class Stopper(quarvel.CSimObject):
    """Invisible; asks the frame loop to stop after a number of frames."""

    def __init__(self, frames):
        quarvel.CSimObject.__init__(self)
        self.left, self.frames = frames, 0
        self.SetActive(False)

    def OnObjectUpdate(self):
        self.frames += 1
        if self.frames % 50 == 0:
            print("frame %d: engine time %.2f" % (self.frames, W.GetTime()))
        if self.frames >= self.left:
            W.Stop()


class Keys(quarvel.CEventHandler):
    def OnKeyDown(self, key, char, control, shift):
        if key in (0x1B, 0x51):  # Escape, Q
            W.Stop()
            return True
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=200, help="frames to run (default 200)")
    frames = parser.parse_args().frames

    W.SetWindowSize(640, 480)
    W.SetGravity(-9.81)
    W.SetTimeStep(0.02)
    W.Init()  # prints the random seed
    if W.GetSceneManager() is None:
        sys.exit("no window: run under a display, e.g. xvfb-run -a")

    keys = Keys()
    W.SetEventHandler(keys)
    W.SetFont("#DefaultFont")
    W.SetDrawInfo(True)
    W.AddLight(0, 40, 20, 1.0, 1.0, 0.9, 200)

    with tempfile.TemporaryDirectory() as media:
        write_cube(os.path.join(media, "cube.obj"))
        write_sphere(os.path.join(media, "sphere.obj"))
        cube = W.AddMesh(os.path.join(media, "cube.obj"))
        sphere = W.AddMesh(os.path.join(media, "sphere.obj"))
    if cube < 0 or sphere < 0:
        sys.exit("could not load the demo's meshes")

    objects = []  # the world runner calls into these: keep them alive

    floor = quarvel.CPhysicsObject()  # no mass: a static shape
    floor.SetMesh(cube)
    floor.SetScale(100, 0.5, 100)
    floor.SetSize(200, 1, 200)
    floor.SetColor(0.3, 0.5, 0.3)
    floor.SetPos(0, -20, 60)
    floor.Init()
    objects.append(floor)

    ball = Ball()
    ball.SetMesh(sphere)
    ball.SetScale(5, 5, 5)
    ball.SetGeometry(_quarvel.cvar.CPhysicsObject_SPHERE_GEOMETRY)
    ball.SetSize(10, 10, 10)
    ball.SetDensity(1.0)
    ball.SetColor(0.9, 0.8, 0.1)
    ball.SetPos(0, 20, 60)
    ball.Init()
    ball.GetQVThing().CreateFeatureNumber("height", 20)
    ball.AddFeatureLabel("height")
    objects.append(ball)

    for i in range(4):
        a = Wanderer(15 + 5 * i, i * 1.5)
        a.SetMesh(cube)
        a.SetScale(1.5, 1.5, 1.5)
        a.SetColor(0.2 + 0.2 * i, 0.3, 1.0 - 0.2 * i)
        a.SetName("wanderer %d" % i)
        a.Init()
        a.GetQVAgent().CreateFeatureNumber("energy", 5.0 + i)
        a.AddFeatureLabel("energy")
        objects.append(a)

    for i in range(3):
        t = quarvel.CThing()
        t.SetMesh(cube)
        t.SetColor(1.0, 0.4, 0.2)
        t.SetPos(-20 + 20 * i, -18, 45)
        t.Init()
        t.GetQVThing().CreateFeatureNumber("food", 3 + i)
        t.AddFeatureLabel("food")
        objects.append(t)

    stopper = Stopper(frames)
    stopper.Init()
    objects.append(stopper)
    W.CreateFeatureLabels()

    W.Run()  # returns once the stopper (or a key) asked to stop

    print("ran %d frames; engine time %.2f" % (stopper.frames, W.GetTime()))
    print("ball came down from 20.00 to %.2f" % ball.GetY())
    for a in objects:
        if isinstance(a, Wanderer):
            print("%s: energy %.2f, refuelled %d times"
                  % (a.GetQVAgent().GetName(),
                     a.GetQVAgent().GetFeatureNumber("energy"), a.refuels))


if __name__ == "__main__":
    main()
