"""The README's commands, run as it shows them from a fresh directory whose
examples/ are the sources' own: the demo by hand with and without a display,
the headless example, many seeded runs with GNU parallel and as a Slurm task,
and a recorded run, whose frames must show the scene. Where a command's
figures would make the test long (20 runs of 3000 frames), the test makes
them smaller and says so; everything else runs as written."""

import os
import random
import re
import shutil
import subprocess
import sys

import pytest

import _quarvel
from testkit import needs_xvfb, project, readme_block

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.abspath(os.path.join(HERE, "..", "..", "examples"))
# What the README calls build/python: the module under test.
BUILD_PYTHON = os.path.dirname(os.path.abspath(_quarvel.__file__))

pytestmark = needs_xvfb


def run_readme_block(block, cwd, **env):
    """Runs the block with bash from cwd, where examples/ is the sources' own
    and build/python the module under test; PYTHONPATH finds it too, as the
    README's runs assume."""
    for name, target in (("examples", EXAMPLES), ("build/python", BUILD_PYTHON)):
        if not os.path.exists(os.path.join(cwd, name)):
            os.makedirs(os.path.dirname(os.path.join(cwd, name)), exist_ok=True)
            os.symlink(target, os.path.join(cwd, name))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), **env)
    env.pop("QUARVEL_SEED", None)
    # Its own session, so that a hung step takes all it started with it.
    proc = subprocess.Popen(["bash", "-c", block], cwd=cwd, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        out, err = proc.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, 9)
        raise
    assert proc.returncode == 0, err
    return out, err


def shrunk(block, replacements):
    """The block with each (text, smaller) replaced; each text must be there once."""
    for text, smaller in replacements:
        assert block.count(text) == 1, (text, block)
        block = block.replace(text, smaller)
    return block


def free_display_base(count):
    """A display number n such that n + 1 to n + count are free."""
    while True:
        base = random.randrange(300, 900)
        if not any(os.path.exists("/tmp/.X%d-lock" % (base + k)) for k in range(1, count + 1)):
            return base


def printed_run(text, frames, seed=None):
    """A demo run's printed lines: its seed first, the frames it ran."""
    lines = text.splitlines()
    assert re.fullmatch(r"seed: %s" % (seed if seed is not None else r"\d+"), lines[0]), lines
    assert "ran %d frames; engine time %.2f" % (frames, frames * 0.02) in lines, lines
    return lines


@pytest.mark.parametrize("line", [0, 1], ids=["with a display", "without one"])
def test_the_demo_by_hand(tmp_path, line):
    command = readme_block("xvfb-run -a /usr/bin/python3 examples/demo.py").splitlines()[line]
    if line == 0:  # a display of its own stands for the user's
        command = "xvfb-run -a bash -c '%s'" % command
    out, err = run_readme_block(command, str(tmp_path))
    assert err == ""
    printed_run(out, 300)


def test_the_headless_example(tmp_path):
    with open(os.path.join(EXAMPLES, "..", "README.md")) as f:
        [command] = re.findall(r"`(PYTHONPATH=build/python /usr/bin/python3 examples/evolve\.py)`", f.read())
    out, err = run_readme_block(command, str(tmp_path))
    lines = out.splitlines()
    assert err == "" and lines[0] == "population 20, 200 steps per turn", lines
    assert [int(l.split()[1].rstrip(":")) for l in lines[1:11]] == list(range(10)), lines
    assert lines[11].startswith("best brain: agent ")


def test_many_seeded_runs_with_gnu_parallel(tmp_path):
    assert shutil.which("parallel"), "./setup installs parallel"
    base = free_display_base(2)
    command = shrunk(readme_block("parallel -j"), [("seq 1 20", "seq 1 2"), ("--frames 3000", "--frames 60"),
                                                   ("$((100 + {%}))", "$((%d + {%%}))" % base)])
    assert run_readme_block(command, str(tmp_path)) == ("", "")
    for seed in (1, 2):
        printed_run((tmp_path / ("run-%d.txt" % seed)).read_text(), 60, seed)


def test_a_slurm_task_runs_its_seed(tmp_path):
    base = free_display_base(7)
    script = shrunk(readme_block("#SBATCH --array"), [("--frames 3000", "--frames 60"),
                                                    ("$((100 + SLURM_ARRAY_TASK_ID))",
                                                     "$((%d + SLURM_ARRAY_TASK_ID))" % base)])
    assert run_readme_block(script, str(tmp_path), SLURM_ARRAY_TASK_ID="7") == ("", "")
    printed_run((tmp_path / "run-7.txt").read_text(), 60, 7)


def read_ppm(path):
    """A binary PPM's pixels as rows of (r, g, b)."""
    with open(path, "rb") as f:
        data = f.read()
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    width, height = int(m.group(1)), int(m.group(2))
    pixels = data[m.end():]
    return [[tuple(pixels[3 * (y * width + x):3 * (y * width + x) + 3]) for x in range(width)]
            for y in range(height)]


def test_a_run_recorded_as_the_readme_shows_shows_the_scene(tmp_path):
    sys.path.insert(0, EXAMPLES)
    import demo
    for tool in ("xdotool", "ffmpeg"):
        assert shutil.which(tool), "./setup installs %s" % tool
    out, err = run_readme_block(readme_block("x11grab"), str(tmp_path))
    assert out == "" and err == ""
    printed = (tmp_path / "run.txt").read_text().splitlines()
    assert re.fullmatch(r"seed: \d+", printed[0]) and printed[-4].startswith("ran 300 frames"), printed
    # Two frames a second of the recording, as images.
    subprocess.run(["ffmpeg", "-loglevel", "error", "-i", "run.mp4", "-vf", "fps=2", "frame%02d.ppm"],
                   cwd=tmp_path, check=True, timeout=60)
    frames = sorted(p for p in os.listdir(tmp_path) if p.endswith(".ppm"))
    assert len(frames) >= 6, frames

    far = project(0, demo.FLOOR_TOP, demo.FIELD_Z[1])[1]
    horizon = project(0, demo.FLOOR_TOP, demo.FLOOR_FAR)[1]
    # The first half second aside: the window may draw its first frame a
    # moment after the recording starts.
    for name in frames[1:]:
        rows = read_ppm(tmp_path / name)
        # Not black: green floor in front of the field, where no object goes, blue sky above it.
        r, g, b = rows[595][10]
        assert g > r + 30 and g > b + 30, (name, "floor", (r, g, b))
        r, g, b = rows[200][10]
        assert b > r + 60 and b > 150, (name, "sky", (r, g, b))
        # Blue agents on the field (the rows below its far edge), hardly any
        # blue on the floor beyond it (the encoding may bleed a little).
        def blue(top, bottom):
            return sum(1 for y in range(top, bottom) for r, g, b in rows[y] if b > r + 100 and b > g + 60)
        assert blue(far - 40, len(rows)) > 200 and blue(horizon + 5, far - 40) < 20, name
