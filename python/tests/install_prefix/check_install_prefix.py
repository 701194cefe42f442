#!/usr/bin/env python3
# cmake --install with a prefix other than the configured one, as users run it: into a venv, whose
# interpreter then imports the package with no PYTHONPATH, and into a plain folder, where the install
# says which folder to name in PYTHONPATH and a frame comes through that.
"""Usage: check_install_prefix.py CMAKE BUILD_DIR WORK_DIR

Installs BUILD_DIR twice, into WORK_DIR/venv (made afresh with the running interpreter, seeing the
system's packages) and WORK_DIR/prefix, and checks where the package went, what the install said about
it, and that the package grabs a frame of the camera runner from there.
"""
import os
import re
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

# Runs outside the source and build trees; argv[1] is the folder the package must come from.
IMPORT_AND_GRAB = textwrap.dedent("""
    import os, sys
    import numpy as np
    import orvane

    package = os.path.realpath(os.path.dirname(orvane.__file__))
    assert package == os.path.realpath(os.path.join(sys.argv[1], "orvane")), package
    with orvane.OrvaneIFCli("install-prefix-check", raise_on_error=True) as cam:
        cam.connectOrvane("")
        (frame,) = cam.frames("cam0", count=1)
    y, x = np.mgrid[0:480, 0:640]
    assert np.array_equal(frame.array, (x + 2 * y) % 256), "the pixels are not the ramp"
    print(f"frame {frame.frame_seq} of {frame.camera_id} from {package}")
""")


def run(command, env, cwd):
    result = subprocess.run([str(part) for part in command], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, env=env, cwd=cwd, timeout=300)
    if result.returncode != 0:
        sys.exit(f"{result.stdout}\ncheck_install_prefix: {command[0]} exited with {result.returncode}")
    return result.stdout


def package_line(install_output, prefix):
    """Returns the install's one line about the package, which must name a folder under `prefix`."""
    lines = [line for line in install_output.splitlines() if "The orvane package goes to" in line]
    if len(lines) != 1:
        sys.exit(f"{install_output}\ncheck_install_prefix: the install said {len(lines)} times where the package went")
    match = re.search(r"goes to (\S+)/orvane[,:]", lines[0])
    if match is None or not match.group(1).startswith(str(prefix) + os.sep):
        sys.exit(f"check_install_prefix: the package did not go under {prefix}: {lines[0]}")
    return lines[0], Path(match.group(1))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    cmake, build_dir, work = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3]).resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    # From the work folder: the build folder holds a package of the same name, which must not be the one found.
    env = {key: value for key, value in os.environ.items() if key not in ("PYTHONPATH", "PYTHONHOME")}

    # A venv as the prefix: its own interpreter's site folder, and no PYTHONPATH needed.
    venv = work / "venv"
    run([sys.executable, "-m", "venv", "--system-site-packages", venv], env, work)
    line, site = package_line(run([cmake, "--install", build_dir, "--prefix", venv], env, work), venv)
    platlib = run([venv / "bin" / "python", "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"], env, work)
    if os.path.realpath(site) != os.path.realpath(platlib.strip()) or "imports it from" not in line:
        sys.exit(f"check_install_prefix: into the venv: {line} (its site folder is {platlib.strip()})")
    print(run([venv / "bin" / "python", "-c", IMPORT_AND_GRAB, site], env, work), end="")

    # A folder the interpreter does not search: the install names what to put in PYTHONPATH.
    prefix = work / "prefix"
    line, site = package_line(run([cmake, "--install", build_dir, "--prefix", prefix], env, work), prefix)
    if f"PYTHONPATH={site}" not in line:
        sys.exit(f"check_install_prefix: into a plain prefix, the install did not say what PYTHONPATH takes: {line}")
    print(run([sys.executable, "-c", IMPORT_AND_GRAB, site], dict(env, PYTHONPATH=str(site)), work), end="")
    print("check_install_prefix: the package follows the install prefix")


if __name__ == "__main__":
    main()
