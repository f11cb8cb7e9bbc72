#!/usr/bin/env python3
"""Fails when two source files compiled in one unity batch define file-local
functions of the same name.

A batch is one translation unit, so the files' anonymous namespaces (and
their static functions) meet: two helpers of one name and one signature stop
the build, but of different signatures they become overloads, and a call in
one file may quietly take the other file's helper. Each batch is read from
the unity sources CMake writes in the build folder, so a file added to a
target, which moves every later file to another batch, is checked as it
falls. Needs universal-ctags.

Usage: check-unity-names.py BUILD_FOLDER
"""
import collections
import glob
import os
import re
import subprocess
import sys

# What GoogleTest's macros and our builtin-table macros look like to ctags:
# each use reads as a function of the macro's name.
MACRO_USES = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "INSTANTIATE_TEST_SUITE_P", "BUILTIN", "GETTER", "SETTER",
              "ACTION"}


def local_functions(source):
    """The functions a file defines at the top of an anonymous namespace or
    as static, by name."""
    if not os.path.isfile(source):
        sys.exit(f"a unity batch includes {source}, which is not there")
    listing = subprocess.run(["ctags", "--fields=+sKZ", "--c++-kinds=f", "--extras=-q", "-f", "-", source],
                             capture_output=True, text=True, check=True).stdout
    names = set()
    for line in listing.splitlines():
        parts = line.split("\t")
        if len(parts) < 4 or parts[0] in MACRO_USES:
            continue
        fields = parts[3:]
        scopes = [f for f in fields if f.startswith("scope:")]
        anonymous = bool(scopes) and re.fullmatch(r"scope:namespace:__anon[0-9a-f]+", scopes[0]) is not None
        static = "file:" in fields
        if anonymous or (static and not scopes):
            names.add(parts[0])
    return names


def batches(build):
    """Each unity batch of the build: its target and its sources."""
    for unity in sorted(glob.glob(os.path.join(build, "**", "CMakeFiles", "*.dir", "Unity"), recursive=True)):
        target = os.path.basename(os.path.dirname(unity))[: -len(".dir")]
        for batch in sorted(glob.glob(os.path.join(unity, "unity_*_cxx.cxx"))):
            with open(batch, encoding="utf-8") as f:
                yield target, re.findall(r'#include "([^"]+)"', f.read())


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    known = {}
    clashes = []
    count = 0
    for target, sources in batches(sys.argv[1]):
        count += 1
        defined = collections.defaultdict(list)
        for source in sources:
            if source not in known:
                known[source] = local_functions(source)
            for name in known[source]:
                defined[name].append(os.path.relpath(source))
        clashes += [f"{target}: {name}: {' '.join(files)}" for name, files in sorted(defined.items()) if len(files) > 1]
    if count == 0:
        sys.exit(f"no unity batches under {sys.argv[1]}")
    if clashes:
        print("file-local functions of one name in one unity batch (give each a name of its own):")
        print("\n".join(clashes))
        sys.exit(1)
    print(f"{count} unity batches, no file-local function name twice in one")


if __name__ == "__main__":
    main()
