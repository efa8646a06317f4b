"""One engine step's vision through the module beside NumPy computing the
same visible-identifier lists, in one process.

The cone scene: N plain agents built from Python, scattered over a cube of
side 16 with random yaw, pitch and roll; range 30 (beyond the cube's
diagonal, so the field of view decides), field of view 90 degrees. Every
agent thinks in every step and has no brain, so a step is the vision update.
The NumPy version is what a script would write instead: the rule over all
pairs, vectorised in row blocks (the best of a few block sizes is taken).
Both give the same lists; that is checked before anything is timed.

    PYTHONPATH=<build>/python taskset -c 3 /usr/bin/python3 bench/vision_numpy.py [--agents 1000 3000]

Needs python3-numpy (Debian), for this benchmark only.
"""

import argparse
import math
import statistics
import sys
import time

import numpy as np

import quarvel

RANGE, ANGLE, SIDE = 30.0, 90.0, 16.0
FIRST_ID = 50000
# The engine's degrees-to-radians factor: pi/180 rounded to single precision.
DEG_TO_RAD = float(np.float32(0.017453292))


def placements(count, seed=1):
    """Positions and rotations as single-precision values, as the agents keep them."""
    rng = np.random.default_rng(seed)
    pos = rng.uniform(0.0, SIDE, (count, 3)).astype(np.float32)
    rot = rng.uniform(0.0, 360.0, (count, 3)).astype(np.float32)
    return pos, rot


def build(pos, rot):
    world = quarvel.QVWorld.GetInstance()
    world.SetRealTime(False)
    world.SetThinkProbability(100)
    agents = []
    for i, (p, r) in enumerate(zip(pos.tolist(), rot.tolist())):
        a = quarvel.QVAgent(FIRST_ID + i)
        a.SetPosition(*p)
        a.SetRotation(*r)
        a.SetVisionRange(RANGE)
        a.SetVisionAngle(ANGLE)
        a.Init()
        agents.append(a)
    return world, agents


def vision_lists(agents):
    lists = []
    for a in agents:
        seen = []
        a.RewindVisionList()
        while not a.EndOfVisionList():
            seen.append(a.NextVisionListItem())
        lists.append(seen)
    return lists


def forward(rot):
    """Each agent's local +Z axis, with the C library's cosine and sine."""
    out = np.empty((len(rot), 3))
    for i, (xr, yr, zr) in enumerate(rot.tolist()):
        cx, sx = math.cos(xr * DEG_TO_RAD), math.sin(xr * DEG_TO_RAD)
        cy, sy = math.cos(yr * DEG_TO_RAD), math.sin(yr * DEG_TO_RAD)
        cz, sz = math.cos(zr * DEG_TO_RAD), math.sin(zr * DEG_TO_RAD)
        out[i] = (cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy)
    return out


def numpy_lists(pos, rot, block):
    """The vision rule over all pairs: in range, strictly, and
    acos(F.d / |d|) below half the angle, strictly (no number: not seen)."""
    p = pos.astype(np.float64)
    f = forward(rot)
    quad_range = float(np.float32(RANGE) * np.float32(RANGE))
    half = DEG_TO_RAD * float(np.float32(ANGLE)) * 0.5
    ids = np.arange(FIRST_ID, FIRST_ID + len(p))
    lists = []
    with np.errstate(invalid="ignore", divide="ignore"):
        for start in range(0, len(p), block):
            rows = slice(start, start + block)
            dx = p[None, :, 0] - p[rows, 0, None]
            dy = p[None, :, 1] - p[rows, 1, None]
            dz = p[None, :, 2] - p[rows, 2, None]
            quad = dx * dx + dy * dy + dz * dz
            dot = f[rows, 0, None] * dx + f[rows, 1, None] * dy + f[rows, 2, None] * dz
            seen = (quad < quad_range) & (np.arccos(dot / np.sqrt(quad)) < half)
            for k, row in enumerate(seen):
                row[start + k] = False
                lists.append(ids[row].tolist())
    return lists


def timed(fn, repeats):
    times = []
    for _ in range(repeats):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--agents", type=int, nargs="+", default=[1000, 3000])
    parser.add_argument("--repeats", type=int, default=7)
    args = parser.parse_args()
    blocks = (16, 64, 256, 1024)
    print("%8s %14s %14s %8s %12s" % ("agents", "module ms", "numpy ms", "block", "numpy/module"))
    for count in args.agents:
        pos, rot = placements(count)
        world, agents = build(pos, rot)
        world.ProcessAgents()
        expected = vision_lists(agents)
        for block in blocks:
            if numpy_lists(pos, rot, block) != expected:
                sys.exit("the NumPy lists differ from the module's (%d agents, blocks of %d)" % (count, block))
        module = timed(world.ProcessAgents, args.repeats)
        if vision_lists(agents) != expected:
            sys.exit("the module's lists changed between steps")
        best = min((timed(lambda: numpy_lists(pos, rot, b), args.repeats), b) for b in blocks)
        print("%8d %14.2f %14.2f %8d %12.2f" % (count, module * 1e3, best[0] * 1e3, best[1], best[0] / module))
        for a in agents:
            world.RemoveAgent(a.GetID())


if __name__ == "__main__":
    main()
