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
            top[node.name] |= {item.target.id for item in node.body if isinstance(item, ast.AnnAssign)}
        elif isinstance(node, ast.FunctionDef):
            top[node.name] = set()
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
    for cls in (sim.OrvaneIFCli, sim.ImageData, sim.Frame, sim.FrameIterator):
        public = {name for name in dir(cls) if not name.startswith("_")} | {"__enter__", "__exit__"} & set(dir(cls))
        assert public <= stubs[cls.__name__], sorted(public - stubs[cls.__name__])


@requires_sim
def test_the_public_classes_carry_docstrings(sim):
    classes = [getattr(sim, name) for name in sim.__all__ if isinstance(getattr(sim, name), type)]
    others = {name for name in sim.__all__ if not isinstance(getattr(sim, name), type)}
    assert others == {"FrameCallback", "__version__", "extra_data_dict"}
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


# Run before `import orvane`: makes numpy unimportable, as on an interpreter without it.
HIDE_NUMPY = """
import sys
class HideNumpy:
    def find_spec(self, name, path=None, target=None):
        if name == "numpy" or name.startswith("numpy."):
            raise ModuleNotFoundError(f"No module named {name!r}", name=name)
sys.meta_path.insert(0, HideNumpy())
"""


@requires_sim
def test_import_without_numpy_says_orvane_needs_it():
    result = subprocess.run([sys.executable, "-c", HIDE_NUMPY + "import orvane"], env=dict(os.environ),
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 1
    last_line = result.stderr.strip().splitlines()[-1]
    assert last_line.startswith("ImportError: orvane needs numpy"), result.stderr
    assert "python3-numpy" in last_line
    assert "initialization failed" not in result.stderr


@requires_sim
def test_the_version_is_the_projects(sim):
    text = (PYTHON_DIR.parent / "CMakeLists.txt").read_text("utf-8")
    assert f"project(OrvaneIFCli VERSION {sim.__version__} " in text
    assert sim.__version__.count(".") == 2


def site_folder(prefix, python=sys.executable):
    result = subprocess.run([python, str(PYTHON_DIR / "cmake" / "site_folder.py"), str(prefix)],
                            capture_output=True, text=True, check=True, timeout=60)
    folder, searched = result.stdout.splitlines()
    return folder, searched


def test_the_install_folder_is_one_the_interpreter_imports_from():
    import site

    prefixes = {os.path.realpath(prefix) for prefix in site.PREFIXES}
    # Debian's interpreter also imports from /usr/local, CMake's default install prefix.
    if any(path.startswith("/usr/local/") for path in site.getsitepackages()):
        prefixes.add("/usr/local")
    searched_paths = {os.path.realpath(entry) for entry in sys.path if entry}
    for prefix in sorted(prefixes):
        folder, searched = site_folder(prefix)
        assert searched == "searched", prefix
        assert os.path.realpath(os.path.join(prefix, folder)) in searched_paths, (prefix, folder)
        assert not os.path.isabs(folder) and not folder.startswith("..")


def test_a_prefix_the_interpreter_does_not_search_gets_the_plain_prefix_layout(tmp_path):
    import sysconfig

    folder, searched = site_folder(tmp_path)
    assert searched == "not-searched"
    assert folder == os.path.relpath(sysconfig.get_path("platlib", "posix_prefix",
                                                        vars={"base": str(tmp_path), "platbase": str(tmp_path)}),
                                     tmp_path)


@requires_sim
@pytest.mark.skipif("ORVANE_BUILD_DIR" not in os.environ, reason="run by CTest, which names the build folder")
def test_the_cmake_install_imports_and_grabs_from_the_site_folder(tmp_path):
    build_dir = os.environ["ORVANE_BUILD_DIR"]
    cmake = os.environ.get("ORVANE_CMAKE_COMMAND", "cmake")
    subprocess.run([cmake, "--install", build_dir, "--prefix", str(tmp_path)], check=True, capture_output=True,
                   timeout=120)
    packages = list(tmp_path.glob("**/orvane/__init__.py"))
    assert len(packages) == 1, packages
    site_dir = packages[0].parent.parent
    # The folder the configure step chose, relative to the prefix, is this interpreter's own layout.
    assert site_dir.relative_to(tmp_path).parts[0] == "lib"
    env = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    env["PYTHONPATH"] = str(site_dir)
    check = ("import sys, orvane, numpy as np\n"
             "assert orvane.__file__.startswith(sys.argv[1]), orvane.__file__\n"
             "with orvane.OrvaneIFCli('cmake-install-check') as cam:\n"
             "    assert cam.connectOrvane('') == 0\n"
             "    (frame,) = cam.frames('cam0', count=1)\n"
             "y, x = np.mgrid[0:480, 0:640]\n"
             "assert np.array_equal(frame.array, (x + 2 * y) % 256)\n"
             "print(orvane.__version__)\n")
    result = subprocess.run([sys.executable, "-c", check, str(site_dir)], env=env, cwd=tmp_path,
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == __import__("orvane").__version__
