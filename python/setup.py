# Builds the orvane package for pip: setuptools hands the extension to the project's CMake build (the
# whole repository, one folder up) and ships what CMake installs for the package. CMake owns the build.
"""The pip build of the orvane package; see pyproject.toml and python/CMakeLists.txt."""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path


def missing_build_modules():
    """Returns what the offline build needs from the environment and cannot import: setuptools, its wheel
    command (setuptools' own from 70.1, the wheel package before) and numpy (the extension's headers)."""
    import importlib.util

    missing = []
    if importlib.util.find_spec("setuptools") is None:
        missing.append("setuptools")
    elif not any(importlib.util.find_spec(name) for name in ("setuptools.command.bdist_wheel", "wheel")):
        missing.append("wheel")
    if importlib.util.find_spec("numpy") is None:
        missing.append("numpy")
    return missing


# A venv made without --system-site-packages sees none of Debian's packages: pip would stop with
# "invalid command 'bdist_wheel'", or CMake with a page about NumPy. Say it in one line instead.
MISSING = missing_build_modules()
if MISSING and "sdist" not in sys.argv:
    sys.exit(f"orvane: {sys.executable} cannot import {', '.join(MISSING)}, which the offline build takes from "
             f"Debian's packages: make the venv with `python3 -m venv --system-site-packages`, or install them into it")

from setuptools import Extension, setup  # noqa: E402 (after the check, which says when it is missing)
from setuptools.command.build_ext import build_ext  # noqa: E402

PYTHON_DIR = Path(__file__).resolve().parent
SOURCE_DIR = PYTHON_DIR.parent
# Everything pip's build writes goes under the repository's build folder (or ORVANE_PIP_BUILD_DIR),
# never beside the sources.
BUILD_DIR = Path(os.environ.get("ORVANE_PIP_BUILD_DIR") or SOURCE_DIR / "build" / "pip").resolve()


def project_version():
    """Returns the project's version from the top CMakeLists.txt, the one source of it."""
    text = (SOURCE_DIR / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(\s*OrvaneIFCli\s+VERSION\s+([0-9][0-9.]*)", text)
    if match is None:
        raise RuntimeError(f"no project version in {SOURCE_DIR / 'CMakeLists.txt'}")
    return match.group(1)


class CMakeExtension(Extension):
    """The extension orvane._orvane, made by CMake rather than from sources setuptools compiles."""

    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures, builds and installs the package's CMake component into setuptools' build folder."""

    def build_extension(self, ext):
        cmake_dir = BUILD_DIR / "cmake"
        stage_dir = BUILD_DIR / "stage"
        configure = [
            "cmake", "-S", str(SOURCE_DIR), "-B", str(cmake_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            # Only the package's parts: the runner library and the extension (built by target below).
            "-DORVANE_BUILD_TESTS=OFF", "-DORVANE_BUILD_BENCH=OFF", "-DORVANE_BUILD_FUZZ=OFF",
            "-DORVANE_BUILD_CAMERA_RUNNER=ON", "-DORVANE_BUILD_TOOLS=OFF", "-DORVANE_BUILD_PYTHON=ON", "-DORVANE_BUILD_DOTNET=OFF",
            # The runner library goes inside the package: a wheel carries no lib folder of its own.
            "-DORVANE_PYTHON_BUNDLE_RUNNER=ON", "-DORVANE_PYTHON_INSTALL_DIR=site",
            # The interpreter pip runs is the one the package is for (a venv's python included).
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        if not (cmake_dir / "CMakeCache.txt").exists() and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        try:
            import pybind11

            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass  # Debian's pybind11-dev puts its CMake package where CMake looks anyway.
        build = ["cmake", "--build", str(cmake_dir), "--target", "orvane_python_module"]
        if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
            build += ["--parallel", str(os.cpu_count() or 1)]
        subprocess.run(configure, check=True)
        subprocess.run(build, check=True)
        shutil.rmtree(stage_dir, ignore_errors=True)
        subprocess.run(["cmake", "--install", str(cmake_dir), "--component", "python", "--prefix", str(stage_dir)],
                       check=True)
        package_dir = Path(self.get_ext_fullpath(ext.name)).parent
        shutil.copytree(stage_dir / "site" / "orvane", package_dir, dirs_exist_ok=True)


BUILD_DIR.mkdir(parents=True, exist_ok=True)
setup(
    version=project_version(),
    packages=["orvane"],
    package_data={"orvane": ["__init__.pyi", "py.typed"]},
    ext_modules=[CMakeExtension("orvane._orvane")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
    options={
        "build": {"build_base": str(BUILD_DIR / "setuptools")},
        "egg_info": {"egg_base": str(BUILD_DIR)},
    },
)
