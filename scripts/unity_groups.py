#!/usr/bin/env python3
"""Finds the groups of sources that compile together in one unit.

A unity (jumbo) build compiles several sources of a target as one file,
which parses their common headers once; on a machine with few cores it is
most of the build time saved. Sources may clash when joined (helpers of the
same name in their anonymous namespaces, constants of the same name), so the
groups are found by trial: for each library and test program, the sources
in path order are added to the current group while the group still passes
the compiler's syntax check with the target's own flags; a source that
breaks it starts the next group. Sources that define macros or open a
namespace for the rest of the file ("using namespace" at namespace scope)
would change the sources after them and stay on their own, and so do the
sources that another target compiles too (the program's own allocator: in a
group of the library it would come twice into the program).

The result is cmake/unity_groups.cmake, read by the build when
QUENTAR_UNITY_BUILD is on; a source in no group compiles alone. Run it again
after adding sources or when a joined group no longer compiles:

    cmake -S . -B build-groups -G Ninja -DQUENTAR_UNITY_BUILD=OFF -DQUENTAR_CUDA=OFF
    python3 scripts/unity_groups.py build-groups
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "cmake", "unity_groups.cmake")
# Lines that change what the sources after them mean.
LEAKS = re.compile(r"^\s*#\s*define\s|^\s*using\s+namespace\s", re.MULTILINE)
OBJECT = re.compile(r"(?:^|/)CMakeFiles/([^/]+)\.dir/")


def targets_of(build):
    """Sources and compile command of every C++ target, by target name."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    targets = {}
    for e in entries:
        source = os.path.realpath(e["file"])
        if not source.endswith(".cpp") or not source.startswith(ROOT + os.sep):
            continue
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        if "-o" not in args:
            continue
        match = OBJECT.search(args[args.index("-o") + 1])
        if match is None:
            continue
        targets.setdefault(match.group(1), {"dir": e["directory"], "args": args, "sources": []})
        targets[match.group(1)]["sources"].append(source)
    for t in targets.values():
        t["sources"] = sorted(set(t["sources"]))
    return targets


def syntax_command(args, unit):
    """The target's compile command checking `unit` for syntax only."""
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-c"):
            skip = True
            continue
        if a in ("-MD", "-MMD") or a.endswith("ccache") or a.endswith(".cpp"):
            continue
        out.append(a)
    return out + ["-fsyntax-only", "-x", "c++", unit]


def compiles(target, members):
    with tempfile.NamedTemporaryFile("w", suffix=".cxx", delete=False) as f:
        for m in members:
            f.write('#include "%s"\n' % m)
        unit = f.name
    try:
        run = subprocess.run(syntax_command(target["args"], unit), cwd=target["dir"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return run.returncode == 0
    finally:
        os.unlink(unit)


def groups_of(name, target, largest, shared):
    groups, current = [], []
    for source in target["sources"]:
        with open(source, errors="replace") as f:
            alone = LEAKS.search(f.read()) is not None or source in shared
        if alone:
            continue
        if current and len(current) < largest and compiles(target, current + [source]):
            current.append(source)
            continue
        if len(current) > 1:
            groups.append(current)
        current = [source]
    if len(current) > 1:
        groups.append(current)
    return name, groups


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", help="a configured build folder without unity build (its compile_commands.json)")
    parser.add_argument("--largest", type=int, default=8, help="most sources in one group (8)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count(), help="targets checked at once")
    parser.add_argument("--targets", nargs="*", help="find the groups of these targets only; the others keep theirs")
    options = parser.parse_args()
    targets = targets_of(options.build)
    if options.targets:
        targets = {k: v for k, v in targets.items() if k in options.targets}
    if not targets:
        sys.exit("no C++ targets in %s/compile_commands.json" % options.build)
    every = [s for t in targets_of(options.build).values() for s in t["sources"]]
    shared = {s for s in every if every.count(s) > 1}
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        found = dict(pool.map(lambda item: groups_of(item[0], item[1], options.largest, shared), targets.items()))
    if options.targets and os.path.exists(OUTPUT):
        # The groups of the other targets stay as they were.
        found_now = set(found)
        with open(OUTPUT) as f:
            for name, k, body in re.findall(r"^quentar_unity_group\((\S+) (\d+)\n(.*?)\)$", f.read(), re.S | re.M):
                if name not in found_now:
                    found.setdefault(name, []).append([os.path.join(ROOT, s.strip()) for s in body.split()])
    lines = ["# The unity groups of each target: the sources compiled together as one",
             "# unit. Generated by scripts/unity_groups.py (run it again after adding",
             "# sources); a source in no group compiles alone.", ""]
    for name in sorted(found):
        for k, group in enumerate(found[name], 1):
            rel = [os.path.relpath(s, ROOT) for s in group]
            lines.append("quentar_unity_group(%s %d\n  %s)" % (name, k, "\n  ".join(rel)))
    with open(OUTPUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    joined = sum(len(g) for gs in found.values() for g in gs)
    units = sum(len(gs) for gs in found.values())
    print("%d sources in %d groups over %d targets: %s" % (joined, units, len(found), os.path.relpath(OUTPUT, ROOT)))


if __name__ == "__main__":
    main()
