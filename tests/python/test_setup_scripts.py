"""The README's set-up and demo commands as a new user meets them: root or
not, sudo or none, packages missing or not, a display or none. The scripts
run against stand-in commands that log what they were asked to do."""

import os
import shutil
import subprocess

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PACKAGES = ("cmake g++ make pkg-config libgtest-dev libbenchmark-dev libirrlicht-dev libode-dev "
            "xvfb xauth libgl1-mesa-dri libx11-dev libxtst6 xdotool ffmpeg parallel "
            "python3-dev python3-pytest python3-hypothesis").split()

# Each stand-in appends one line to $LOG: its name, its arguments and, for
# apt-get, whether it runs as root and with which DEBIAN_FRONTEND.
STANDINS = {
    "dpkg-query": 'for p in $FAKE_INSTALLED; do [ "$p" = "${!#}" ] && { printf installed; exit 0; }; done\n'
                  'printf not-installed\n',
    "id": 'echo "$FAKE_UID"\n',
    # As sudo does by default, it runs the command in a reset environment.
    "sudo": 'echo "sudo $*" >> "$LOG"; exec /usr/bin/env -i PATH="$PATH" LOG="$LOG" FAKE_UID=0 "$@"\n',
    "apt-get": 'echo "apt-get $* [uid=$FAKE_UID frontend=${DEBIAN_FRONTEND:-}]" >> "$LOG"\n',
    "cmake": 'echo "cmake $*" >> "$LOG"\n',
    "nproc": 'echo 3\n',
    "xvfb-run": 'echo "xvfb-run $*" >> "$LOG"\n',
    # Passes an assignment for apt-get through; logs the demo's command.
    "env": 'case "$1" in DEBIAN_FRONTEND=*) export "$1"; shift; exec "$@";; esac\n'
           'echo "env $*" >> "$LOG"\n',
}


@pytest.fixture
def sandbox(tmp_path):
    """A copy of the scripts and a PATH of stand-ins, with or without sudo."""
    for name in ("setup", "run-demo"):
        shutil.copy2(os.path.join(ROOT, name), tmp_path / name)
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    for tool in ("bash", "dirname", "cat"):
        os.symlink(shutil.which(tool), bin_dir / tool)
    for name, body in STANDINS.items():
        (bin_dir / name).write_text("#!/bin/bash\n" + body)
        (bin_dir / name).chmod(0o755)

    def run(script, uid, installed, sudo=True, display=None, args=()):
        if not sudo and (bin_dir / "sudo").exists():
            (bin_dir / "sudo").unlink()
        log = tmp_path / "log"
        log.write_text("")
        env = {"PATH": str(bin_dir), "LOG": str(log), "FAKE_UID": str(uid),
               "FAKE_INSTALLED": " ".join(installed)}
        if display:
            env["DISPLAY"] = display
        proc = subprocess.run([str(tmp_path / script)] + list(args), capture_output=True, text=True,
                              env=env, timeout=60)
        return proc, log.read_text().splitlines()
    return run


BUILD = ["cmake -S . -B build -DPython3_EXECUTABLE=/usr/bin/python3", "cmake --build build -j3"]


@pytest.mark.parametrize("uid, sudo, installed, expected", [
    # Nothing missing: no root needed, nothing installed.
    (1000, False, PACKAGES, BUILD),
    (0, False, PACKAGES, BUILD),
    # Root installs directly what is missing.
    (0, False, [p for p in PACKAGES if p not in ("xvfb", "libode-dev")],
     ["apt-get update -qq [uid=0 frontend=]",
      "apt-get install -y -qq --no-install-recommends libode-dev xvfb [uid=0 frontend=noninteractive]"]
     + BUILD),
    # Anyone else through sudo, which must not drop the frontend setting.
    (1000, True, [p for p in PACKAGES if p != "cmake"],
     ["sudo apt-get update -qq", "apt-get update -qq [uid=0 frontend=]",
      "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends cmake",
      "apt-get install -y -qq --no-install-recommends cmake [uid=0 frontend=noninteractive]"] + BUILD),
])
def test_setup_installs_only_what_is_missing_as_root(sandbox, uid, sudo, installed, expected):
    proc, log = sandbox("setup", uid, installed, sudo=sudo)
    assert proc.returncode == 0, proc.stderr
    assert log == expected


def test_setup_without_root_or_sudo_says_what_it_needs_and_stops(sandbox):
    proc, log = sandbox("setup", 1000, [p for p in PACKAGES if p != "g++"], sudo=False)
    assert proc.returncode == 1
    assert proc.stderr == "setup: installing packages needs root: run ./setup as root, or install sudo\n"
    assert log == []


@pytest.mark.parametrize("display, expected", [
    (None, "xvfb-run -a env PYTHONPATH=build/python /usr/bin/python3 examples/demo.py --fps 0 --frames 5"),
    (":7", "env PYTHONPATH=build/python /usr/bin/python3 examples/demo.py --frames 5"),
])
def test_run_demo_builds_then_uses_a_virtual_display_only_without_a_real_one(sandbox, display, expected):
    proc, log = sandbox("run-demo", 1000, PACKAGES, display=display, args=["--frames", "5"])
    assert proc.returncode == 0, proc.stderr
    assert log == BUILD + [expected]
