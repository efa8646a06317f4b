"""The headless example, run as a researcher runs it: in child interpreters,
twice, which must print the same lines; and what the README's "Reading what
an agent sees" shows: the cursor walk over an agent's lists and the key codes
a handler receives."""

import os
import re
import subprocess
import sys

import pytest

from testkit import (ENGINE_CHILD, STOPPER_CHILD, X11_CHILD, needs_xvfb, readme_block, run_in_xvfb,
                     run_ok)

EVOLVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "evolve.py")

GENERATION = re.compile(r"generation (\d+): best (\d+\.\d{3}) mean (\d+\.\d{3}) distance (\d+\.\d{3})$")
CELL = re.compile(r"(NULL)\((\d+), (\d+)\)|([a-zA-Z_ ]+)\((\d+), (\d+)\) -?\d+\.\d{6}/-?\d+\.\d{6}")


def run_evolve(*args, seed=None):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    env.pop("QUARVEL_SEED", None)
    if seed is not None:
        env["QUARVEL_SEED"] = seed
    return subprocess.run([sys.executable, EVOLVE] + list(args), capture_output=True, text=True,
                          timeout=60, env=env)


def grid_rows(lines):
    """The printed grid: per row, the (name, x, y) of each cell."""
    rows = []
    for line in lines:
        assert line.endswith("; "), line
        cells = line[:-2].split("; ")
        parsed = []
        for cell in cells:
            m = CELL.fullmatch(cell)
            assert m, cell
            name, x, y = (m.group(1, 2, 3) if m.group(1) else m.group(4, 5, 6))
            parsed.append((name, int(x), int(y)))
        rows.append(parsed)
    return rows


def test_evolve_prints_the_same_experiment_twice():
    args = ("--generations", "4", "--population", "6", "--steps", "60")
    first, second = run_evolve(*args), run_evolve(*args)
    for proc in (first, second):
        assert proc.returncode == 0, proc.stderr
        assert proc.stderr == ""
    assert first.stdout == second.stdout

    lines = first.stdout.split("\n")
    assert lines[0] == "population 6, 60 steps per turn"
    best = []
    for n, line in enumerate(lines[1:5]):
        m = GENERATION.match(line)
        assert m, line
        assert int(m.group(1)) == n
        top, mean, distance = float(m.group(2)), float(m.group(3)), float(m.group(4))
        assert 0.0 <= mean <= top and distance >= 0.0
        best.append(top)
    # The elites are copied unchanged and every forager meets the same field,
    # so the best score never falls.
    assert best == sorted(best)
    m = re.fullmatch(r"best brain: agent (\d+), fitness (\d+\.\d{3})", lines[5])
    assert m, lines[5]
    assert float(m.group(2)) == best[-1]
    assert lines[6] == "" and re.fullmatch(r"Number of connections: [1-9]\d*", lines[7])
    assert lines[-1] == ""

    rows = grid_rows(lines[8:-1])
    # Perceptions with a value per object in the first column, the agent's
    # energy in the first beta column, the actions in the last one.
    assert len(rows) == 4 and all(len(row) == 5 for row in rows)
    assert all(cell[1:] == (x, y) for y, row in enumerate(rows) for x, cell in enumerate(row))
    assert [row[0][0] for row in rows] == ["food_closeness", "food_side", "NULL", "NULL"]
    assert rows[0][2][0] == "energy"
    assert [row[4][0] for row in rows] == ["turn_left", "turn_right", "forward", "eat"]


def test_evolve_opens_no_world_so_the_seed_variable_leaves_it_as_it_is():
    args = ("--generations", "2", "--population", "4", "--steps", "30")
    runs = [run_evolve(*args, seed=seed) for seed in (None, "5", "5", "6", "junk")]
    for proc in runs:
        assert proc.returncode == 0 and proc.stderr == "", proc.stderr
    assert len({proc.stdout for proc in runs}) == 1


@pytest.mark.parametrize("args", [["--population", "1"], ["--generations", "0"], ["--steps", "0"],
                                  ["--steps", "many"]])
def test_evolve_refuses_bad_options(args):
    proc = run_evolve(*args)
    assert proc.returncode == 2 and proc.stdout == ""
    assert proc.stderr.startswith("usage: evolve.py")


# ---- "Reading what an agent sees" ---------------------------------------------------

def test_the_readme_cursor_walk_gives_what_the_agent_sees_and_reaches():
    out = run_ok(ENGINE_CHILD + readme_block("def seen_ids(agent)") + r'''
agent = quarvel.QVAgent()  # at the origin, facing +Z
agent.SetVisionRange(10.0)
agent.SetVisionAngle(90.0)
agent.SetReach(4.0)
agent.Init()
places = {"ahead": (0, 0, 6), "near": (1, 0, 2), "behind": (0, 0, -6), "far": (0, 0, 40), "side": (9, 0, 1)}
ids = {}
for name, (x, y, z) in places.items():
    t = quarvel.QVThing()
    t.SetPosition(x, y, z)
    t.Init()
    ids[t.GetID()] = name
w.UpdateTime()
w.ProcessAgents()  # the agent thinks, and looks first

def reached(agent):
    found = []
    agent.RewindReachList()
    while not agent.EndOfReachList():
        found.append(agent.NextReachListItem())
    return found

print(sorted(ids[i] for i in seen_ids(agent)), [ids[i] for i in reached(agent)],
      ids.get(agent.GetNearestReachable()), seen_ids(agent) == seen_ids(agent))
''')
    assert out.splitlines()[-1] == "['ahead', 'near'] ['near'] near True"


# The README's table of key codes, as a handler receives them: X key symbol,
# modifier key symbol (or 0), then the expected (key, char, control, shift).
KEYS = [
    (0xff51, 0, (37, 0, False, False)), (0xff52, 0, (38, 0, False, False)),  # Left, Up
    (0xff53, 0, (39, 0, False, False)), (0xff54, 0, (40, 0, False, False)),  # Right, Down
    (0x61, 0, (65, 97, False, False)), (0x7a, 0, (90, 122, False, False)),  # a, z
    (0x61, 0xffe1, (65, 65, False, True)), (0x7a, 0xffe3, (90, 26, True, False)),  # Shift+a, Control+z
    (0x30, 0, (48, 48, False, False)), (0x39, 0, (57, 57, False, False)),  # 0, 9
    (0xff1b, 0, (27, 27, False, False)), (0xff0d, 0, (13, 13, False, False)),  # Escape, Return
    (0x20, 0, (32, 32, False, False)), (0xff09, 0, (9, 9, False, False)),  # Space, Tab
    (0xff08, 0, (8, 8, False, False)), (0xffff, 0, (46, 127, False, False)),  # Backspace, Delete
    (0xff63, 0, (45, 0, False, False)), (0xff50, 0, (36, 0, False, False)),  # Insert, Home
    (0xff57, 0, (35, 0, False, False)), (0xff55, 0, (33, 0, False, False)),  # End, Page Up
    (0xff56, 0, (34, 0, False, False)),  # Page Down
    (0xffbe, 0, (112, 0, False, False)), (0xffc9, 0, (123, 0, False, False)),  # F1, F12
]


@needs_xvfb
def test_a_key_handler_receives_the_key_codes_the_readme_lists():
    out = run_in_xvfb(X11_CHILD + STOPPER_CHILD + r'''
import sys
keys = eval(sys.argv[1])
W = quarvel.CWorld
W.Init()
got = []

class Keys(quarvel.CEventHandler):
    def OnKeyDown(self, key, char, control, shift):
        got.append((key, char, control, shift))
        return True

class Typist(Stopper):
    def OnObjectUpdate(self):
        global dpy
        Stopper.OnObjectUpdate(self)
        if self.frames == 1:
            dpy = focus_newest_window()
        elif self.frames - 2 < len(keys):  # one key a frame
            keysym, modifier = keys[self.frames - 2]
            for k, down in ([(modifier, 1)] if modifier else []) + [(keysym, 1), (keysym, 0)] + (
                    [(modifier, 0)] if modifier else []):
                press_key(dpy, k, down)
            x11.XSync(dpy, 0)

handler = Keys()
W.SetEventHandler(handler)
typist = Typist(len(keys) + 30)  # time for the last key to arrive
typist.Init()
W.Run()
print(got)
''', repr([(keysym, modifier) for keysym, modifier, _ in KEYS]))
    got = eval(out.splitlines()[-1])
    modifiers = {160: "Shift", 162: "Control"}
    assert [g for g in got if g[0] not in modifiers] == [expected for _, _, expected in KEYS]
    assert {g[0] for g in got if g[0] in modifiers} == {160, 162}
