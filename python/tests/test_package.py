# The orvane package as users meet it: its public names, the type stubs that describe them, and the
# example program. The behaviour behind the names is tested in the other files.
import ast
import os
import pathlib
import subprocess
import sys

import pytest

from conftest import requires_sim

PYTHON_DIR = pathlib.Path(__file__).resolve().parent.parent
STUB = PYTHON_DIR / "orvane" / "__init__.pyi"


def stub_names():
    tree = ast.parse(STUB.read_text("utf-8"))
    top = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            top[node.name] = {item.name for item in node.body if isinstance(item, ast.FunctionDef)}
        elif isinstance(node, (ast.Assign, ast.AnnAssign)):
            targets = node.targets if isinstance(node, ast.Assign) else [node.target]
            for target in targets:
                if isinstance(target, ast.Name):
                    top[target.id] = set()
    return top


@requires_sim
def test_every_public_name_has_a_stub(sim):
    stubs = stub_names()
    assert sorted(sim.__all__) == sorted(name for name in stubs if name != "__all__")
    for name in sim.__all__:
        assert hasattr(sim, name), name


@requires_sim
def test_every_public_method_of_the_facade_and_image_has_a_stub(sim):
    stubs = stub_names()
    for cls in (sim.OrvaneIFCli, sim.ImageData):
        public = {name for name in dir(cls) if not name.startswith("_")} | {"__enter__", "__exit__"} & set(dir(cls))
        assert public <= stubs[cls.__name__], sorted(public - stubs[cls.__name__])


@requires_sim
def test_the_public_classes_carry_docstrings(sim):
    classes = [getattr(sim, name) for name in sim.__all__ if isinstance(getattr(sim, name), type)]
    assert len(classes) == len(sim.__all__) - 1  # all but the FrameCallback alias
    for cls in classes:
        assert (cls.__doc__ or "").strip(), cls
    assert sim.ImageData.array.__doc__ and "copy()" in sim.ImageData.array.__doc__


@requires_sim
def test_the_image_record_cannot_be_made_by_hand(sim):
    with pytest.raises(TypeError):
        sim.ImageData()


@requires_sim
def test_the_example_grabs_and_prints_the_brightness_of_each_frame(sim):
    result = subprocess.run([sys.executable, str(PYTHON_DIR / "examples" / "grab.py"), "--frames", "4"],
                            env=dict(os.environ), capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert [line.split(":")[0] for line in lines] == [f"frame {n:3d}" for n in range(4)]
    # The ramp's mean over 640 x 480: frame n is (x + 2y + 3n) mod 256, close to 127.5 for every n.
    assert all("640x480, mean brightness" in line for line in lines)
    assert all(120 < float(line.rsplit(" ", 1)[1]) < 135 for line in lines)
