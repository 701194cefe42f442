#!/usr/bin/env python3
# The pip install as a user does it: a fresh venv with the system's packages, `pip install` of python/
# offline without build isolation, then the installed package imported from the venv grabs a frame; and
# first a venv without the system's packages, where the build must say in one line what it lacks.
"""Usage: check_pip_install.py WORK_DIR

Makes WORK_DIR/venv afresh with the running interpreter, pip-installs the package from the source tree
into it (offline: --no-index --no-build-isolation; CMake builds in WORK_DIR/pip-build, kept between
runs), and checks the import, the install folder, the version and one frame of the camera runner.
"""
import os
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

PYTHON_DIR = Path(__file__).resolve().parent.parent.parent

# Runs in the venv, from a folder outside the source and build trees, with no PYTHONPATH.
IMPORT_AND_GRAB = textwrap.dedent("""
    import os, sys, sysconfig
    import numpy as np
    import orvane

    package = os.path.realpath(os.path.dirname(orvane.__file__))
    site_folder = os.path.realpath(sysconfig.get_path("platlib"))
    assert package == os.path.join(site_folder, "orvane"), (package, site_folder)
    assert sys.prefix != sys.base_prefix, "not a venv"
    assert orvane.__version__ == sys.argv[1], orvane.__version__
    with orvane.OrvaneIFCli("pip-install-check", raise_on_error=True) as cam:
        cam.connectOrvane("")
        (frame,) = cam.frames("cam0", count=1)
    y, x = np.mgrid[0:480, 0:640]
    assert np.array_equal(frame.array, (x + 2 * y) % 256), "the pixels are not the ramp"
    print(f"orvane {orvane.__version__} from {package}: frame {frame.frame_seq} of {frame.camera_id}, "
          f"{frame.width}x{frame.height}")
""")


def run(command, **options):
    print("+", " ".join(str(part) if "\n" not in str(part) else "SCRIPT" for part in command), flush=True)
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **options)
    if result.returncode != 0:
        sys.exit(f"{result.stdout}\ncheck_pip_install: {command[0]} exited with {result.returncode}")
    return result.stdout


def project_version():
    for line in (PYTHON_DIR.parent / "CMakeLists.txt").read_text("utf-8").splitlines():
        if line.startswith("project(OrvaneIFCli VERSION "):
            return line.split()[2]
    sys.exit("check_pip_install: no project version in CMakeLists.txt")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    work = Path(sys.argv[1]).resolve()
    venv = work / "venv"
    shutil.rmtree(venv, ignore_errors=True)
    work.mkdir(parents=True, exist_ok=True)
    # The machine's pip settings stay out (a find-links folder, an index): the install is offline by itself.
    env = {key: value for key, value in os.environ.items()
           if key not in ("PYTHONPATH", "PYTHONHOME") and not key.startswith("PIP_")}
    env.update(PIP_CONFIG_FILE=os.devnull, PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_INPUT="1",
               ORVANE_PIP_BUILD_DIR=str(work / "pip-build"))
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")

    # A venv without the system's packages (python3 -m venv's default) lacks what the offline build takes
    # from Debian: pip fails, and the build says so in one line instead of "invalid command 'bdist_wheel'".
    bare_venv = work / "bare-venv"
    shutil.rmtree(bare_venv, ignore_errors=True)
    run([sys.executable, "-m", "venv", str(bare_venv)], env=env)
    bare = subprocess.run([str(bare_venv / "bin" / "python"), "-m", "pip", "install", "--no-build-isolation",
                           "--no-index", "--no-cache-dir", str(PYTHON_DIR)],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env, cwd=work)
    said = [line.strip() for line in bare.stdout.splitlines() if line.strip().startswith("orvane: ")]
    if bare.returncode == 0 or len(said) != 1 or "--system-site-packages" not in said[0] \
            or "bdist_wheel" in bare.stdout:
        sys.exit(f"{bare.stdout}\ncheck_pip_install: pip in a venv without the system's packages did not fail "
                 f"with one line naming --system-site-packages")
    print(f"check_pip_install: a venv without the system's packages: {said[0]}")
    shutil.rmtree(bare_venv)

    run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], env=env)
    python = venv / "bin" / "python"
    run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-cache-dir",
         str(PYTHON_DIR)], env=env, cwd=work)
    print(run([str(python), "-c", IMPORT_AND_GRAB, project_version()], env=env, cwd=work), end="")
    # The build wrote nothing beside the sources (pip builds in the source folder itself).
    strays = sorted(str(path) for pattern in ("*.egg-info", "build", "dist") for path in PYTHON_DIR.glob(pattern))
    if strays:
        sys.exit(f"check_pip_install: the pip build left {', '.join(strays)} in the source tree")

    # What CMake would install into for this venv is where pip put the package.
    folder, searched = run([str(python), str(PYTHON_DIR / "cmake" / "site_folder.py"), str(venv)],
                           env=env).split()
    platlib = run([str(python), "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"], env=env).strip()
    if searched != "searched" or os.path.realpath(venv / folder) != os.path.realpath(platlib):
        sys.exit(f"check_pip_install: site_folder.py gave {folder} ({searched}) for the venv, not {platlib}")
    print(f"check_pip_install: the venv imports the package from {folder}")


if __name__ == "__main__":
    main()
