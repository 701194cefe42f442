# Prints the folder, relative to an install prefix, where the running interpreter imports packages
# installed under that prefix; the Python module's CMake code asks it which folder to install into.
"""Usage: python3 site_folder.py PREFIX

Prints two lines: the folder relative to PREFIX, and "searched" when the interpreter looks there (it
is one of its site folders), else "not-searched" (the folder then follows the interpreter's plain
prefix layout, and PYTHONPATH has to name it).
"""
import os
import site
import sys
import sysconfig


def relative_under(path, prefix):
    """Returns `path` relative to `prefix`, or None when it lies outside."""
    relative = os.path.relpath(os.path.realpath(path), prefix)
    return None if relative == os.pardir or relative.startswith(os.pardir + os.sep) else relative


def site_folder(prefix):
    """Returns (folder relative to `prefix`, whether this interpreter searches it)."""
    prefix = os.path.realpath(prefix)
    variables = {"base": prefix, "platbase": prefix}
    # The interpreter's own scheme first; Debian's default scheme puts a "local" folder under any
    # prefix, so its real site folders (site.getsitepackages) are candidates too.
    candidates = [sysconfig.get_path("platlib", vars=variables)] + site.getsitepackages()
    searched = {os.path.realpath(entry) for entry in sys.path if entry}
    found = [relative_under(path, prefix) for path in candidates if os.path.realpath(path) in searched]
    found = [relative for relative in found if relative is not None]
    if found:
        # Fewest folders first: under /usr, Debian's lib/python3/dist-packages before local/lib/...
        return min(found, key=lambda relative: relative.count(os.sep)), True
    scheme = "posix_prefix" if "posix_prefix" in sysconfig.get_scheme_names() else sysconfig.get_default_scheme()
    return relative_under(sysconfig.get_path("platlib", scheme, vars=variables), prefix), False


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    relative, searched = site_folder(sys.argv[1])
    print(relative)
    print("searched" if searched else "not-searched")


if __name__ == "__main__":
    main()
