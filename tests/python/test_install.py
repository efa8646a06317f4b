"""cmake --install: the module and its classes land where the interpreter
they are built for finds them, and an installed copy is complete without the
build tree."""

import os
import re
import subprocess
import sys

import _quarvel
import _quarvel_methods

HERE = os.path.dirname(os.path.abspath(__file__))
EVOLVE = os.path.join(HERE, "..", "..", "examples", "evolve.py")
# The module is built into <build>/python.
BUILD = os.path.dirname(os.path.dirname(os.path.abspath(_quarvel.__file__)))


def cache_entry(name):
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        for line in f:
            m = re.match(r"%s:[A-Z]+=(.*)$" % name, line)
            if m:
                return m.group(1)
    raise AssertionError("%s is not in the build's cache" % name)


def isolated_python(site_dir, *args, cwd):
    """The interpreter that sees the standard library and site_dir only: no
    site directories (an earlier install there would hide a missing file),
    and a working directory outside the sources."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "PYTHONPATH": site_dir,
           "PYTHONDONTWRITEBYTECODE": "1"}
    # A sanitizer build's interpreter needs its runtime loaded first.
    env.update((k, os.environ[k]) for k in ("LD_PRELOAD", "ASAN_OPTIONS") if k in os.environ)
    return subprocess.run([sys.executable, "-S"] + list(args), capture_output=True, text=True,
                          timeout=120, env=env, cwd=cwd)


def test_the_default_destination_is_a_site_directory_of_the_interpreter():
    dest = os.path.join("/usr/local", cache_entry("QUARVEL_PYTHON_INSTALL_DIR"))
    proc = subprocess.run([sys.executable, "-c", "import site; print('\\n'.join(site.getsitepackages()))"],
                          capture_output=True, text=True, check=True)
    assert dest in proc.stdout.splitlines(), (dest, proc.stdout)


def test_an_installed_copy_imports_and_runs_an_example_alone(tmp_path):
    prefix = tmp_path / "prefix"
    install = subprocess.run([cache_entry("CMAKE_COMMAND"), "--install", BUILD, "--prefix", str(prefix)],
                             capture_output=True, text=True, timeout=120)
    assert install.returncode == 0, install.stdout + install.stderr
    site_dir = str(prefix / cache_entry("QUARVEL_PYTHON_INSTALL_DIR"))
    assert sorted(os.listdir(site_dir)) == sorted(
        ["quarvel.py"] + [os.path.basename(m.__file__) for m in (_quarvel, _quarvel_methods)])

    probe = isolated_python(site_dir, "-c", r'''
import os, sys
import _quarvel, _quarvel_methods, quarvel
site_dir = sys.argv[1]
for m in (_quarvel, _quarvel_methods, quarvel):
    assert os.path.dirname(m.__file__) == site_dir, m.__file__

class Tick(quarvel.QVScheduleScriptable):
    runs = 0
    def Execute(self):
        Tick.runs += 1

w = quarvel.QVWorld.GetInstance()
w.SetRealTime(False)
w.SetComputacionalTimeDelta(1.0)
tick = Tick(0.0, 1.0)
w.AddSchedule(tick)
for _ in range(3):
    w.UpdateTime()
    w.Scheduler()
print("ticks", Tick.runs)
''', site_dir, cwd=str(tmp_path))
    assert probe.returncode == 0, probe.stderr
    assert probe.stdout == "ticks 3\n"

    args = ["--generations", "2", "--population", "4", "--steps", "30"]
    installed = isolated_python(site_dir, os.path.abspath(EVOLVE), *args, cwd=str(tmp_path))
    assert installed.returncode == 0, installed.stderr
    built = subprocess.run([sys.executable, EVOLVE] + args, capture_output=True, text=True, timeout=120,
                           env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert built.returncode == 0, built.stderr
    assert installed.stdout == built.stdout
