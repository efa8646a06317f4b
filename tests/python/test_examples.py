"""The headless example, run as a researcher runs it: in child interpreters,
twice, which must print the same lines."""

import os
import re
import subprocess
import sys

import pytest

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
