"""Malformed resource files through the module with a real window under
Xvfb: each is refused with -1 and one line on standard error, and the
interpreter lives on to load the valid ones. The world runs once per
process, so the checks run in a child interpreter."""

import os

from testkit import STOPPER_CHILD, needs_xvfb, run_child

pytestmark = needs_xvfb

CHILD = r'''
import os, struct, sys, tempfile
import quarvel
W = quarvel.CWorld
media = tempfile.mkdtemp()

def write(name, data):
    path = os.path.join(media, name)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    return path

tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
bmp = (b"BM" + struct.pack("<IHHI", 54 + 48, 0, 0, 54)
       + struct.pack("<IiiHHIIiiII", 40, 4, 4, 1, 24, 0, 48, 0, 0, 0, 0) + bytes(range(48)))
W.Init()
assert W.GetSceneManager() is not None
refused = [
    ("AddMesh", write("only_face.obj", "f 1 2 3\n")),
    ("AddMesh", write("far_back.obj", tri + "f 1 2 -9\n")),
    ("AddMesh", write("coords.obj", tri + "vt 0 0\nf 1/5 2/5 3/5\n")),
    ("AddMesh", write("normals.obj", tri + "f 1//7 2//7 3//7\n")),
    ("AddTexture", write("short.bmp", bmp[:40])),
    ("AddTexture", write("wide.bmp", bmp[:18] + struct.pack("<i", 60000) + bmp[22:])),
]
for name, path in refused:
    assert getattr(W, name)(path) == -1, path
sys.stderr.flush()
assert W.AddMesh(write("good.obj", tri + "f -3 -2 -1\n")) == 0
assert W.AddTexture(write("good.bmp", bmp)) == 0
W.SetFont(write("bad.xml", "<font><Texture index='-5' filename='good.bmp'/></font>"))
assert W.GetFont() is None
print("alive")
'''


def test_malformed_files_are_refused_with_a_line_each():
    proc = run_child(CHILD, display=True)
    assert proc.returncode == 0, "child died (%d):\n%s" % (proc.returncode, proc.stderr)
    assert proc.stdout.splitlines()[-1] == "alive"
    lines = [l for l in proc.stderr.splitlines() if "refusing" in l]
    expected = [
        ("CWorld::AddMesh", "only_face.obj", "line 1: face corner '1' refers to vertex 1 of 0 read so far; no mesh is loaded."),
        ("CWorld::AddMesh", "far_back.obj", "line 4: face corner '-9' refers to vertex -9 of 3 read so far; no mesh is loaded."),
        ("CWorld::AddMesh", "coords.obj", "line 5: face corner '1/5' refers to texture coordinate 5 of 1 read so far; no mesh is loaded."),
        ("CWorld::AddMesh", "normals.obj", "line 4: face corner '1//7' refers to normal 7 of 0 read so far; no mesh is loaded."),
        ("CWorld::AddTexture", "short.bmp", "a BMP header needs 54 bytes, the file has 40; no texture is loaded."),
        ("CWorld::AddTexture", "wide.bmp", "60000x4 pixels is larger than accepted; no texture is loaded."),
        ("CWorld::SetFont", "bad.xml", "texture index '-5' is not 0 to 255; no font is loaded."),
    ]
    assert len(lines) == len(expected), proc.stderr
    for line, (where, name, why) in zip(lines, expected):
        assert line.startswith(where + ": refusing '"), line
        assert ("/" + name + "': " + why) in line, (line, why)


MESH_FORMATS_CHILD = r'''
import os, sys, tempfile
import quarvel
W = quarvel.CWorld
kept = sys.argv[1]
W.SetUsePhysics(False)
W.Init()
meshes = []
for name in sorted(os.listdir(kept)):
    index = W.AddMesh(os.path.join(kept, name))
    assert index >= 0, name
    meshes.append(index)
# A 3DS key-frame chunk of length 0: the engine's loader aborts on it.
with open(os.path.join(kept, "cameraroll.3ds"), "rb") as f:
    data = bytearray(f.read())
data[942:946] = bytes(4)
broken = os.path.join(tempfile.mkdtemp(), "abort.3ds")
with open(broken, "wb") as f:
    f.write(data)
assert W.AddMesh(broken) == -1
sys.stderr.flush()
objects = []
for i, index in enumerate(meshes):
    o = quarvel.CSimObject()
    o.SetMesh(index)
    o.SetPos(3.0 * i, 0.0, 0.0)
    assert o.Init()
    objects.append(o)
''' + STOPPER_CHILD + r'''
stopper = Stopper(10)
assert stopper.Init()
W.Run()
assert stopper.frames == 10
print("alive")
'''


def test_meshes_of_the_other_formats_load_beside_a_window():
    """The loader's process is forked from one holding a window and an OpenGL
    context: the meshes come back and get scene nodes, the frame loop runs
    over them, and a file the loader fails on is refused while the interpreter
    lives on."""
    kept = os.path.join(os.path.dirname(__file__), "..", "resources", "meshes")
    proc = run_child(MESH_FORMATS_CHILD, kept, display=True)
    assert proc.returncode == 0, "child died (%d):\n%s" % (proc.returncode, proc.stderr)
    assert proc.stdout.splitlines()[-1] == "alive"
    lines = [l for l in proc.stderr.splitlines() if "abort.3ds" in l]
    assert len(lines) == 1 and "': the 3D engine's loader " in lines[0], proc.stderr
