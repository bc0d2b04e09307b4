#!/usr/bin/env python3
"""Checks that scripts/packages.txt installs everything a finished build read from the system.

The build folder says what it read: the dependency records of every compiled file (`ninja -t deps`),
and the files, folders and programs CMake found (the absolute paths of its cache, package folders and
pkg-config libraries among them). Each such file outside the source and build folders is mapped to the
Debian package that installed it (dpkg). A package counts as installed by packages.txt when the list
names it or when one of the listed packages depends on it, directly or not (Depends and Pre-Depends,
as apt installs them without recommendations), or when every Debian system has it (Essential or
Priority required). Any other package, and any file that no package installed, fails the check with
its name and an example of what the build read from it.

Usage: check-packages.py BUILD_DIR [--packages FILE] [--without PKG ...]
  --without drops packages from the list first: it shows that the check names a package it needs.
"""
import argparse
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_list(path, without):
    names = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                names.add(line)
    return names - set(without)


def system_path(path, skip_roots):
    if not path.startswith("/"):
        return False
    real = os.path.realpath(path)
    for root in skip_roots:
        if real == root or real.startswith(root + os.sep):
            return False
    return not real.startswith(("/proc/", "/dev/", "/tmp/", "/sys/"))


def files_from_ninja(build_dir):
    out = subprocess.run(["ninja", "-C", build_dir, "-t", "deps"], capture_output=True, text=True, check=True).stdout
    files = set()
    for line in out.splitlines():
        # Dependency lines are indented paths; target lines end in "(... deps)".
        if line.startswith("    "):
            files.add(line.strip())
    return files


def files_from_cmake(build_dir):
    """The package files of the packages CMake found, the libraries pkg-config gave it, and every
    absolute path the generated build names (the libraries it links)."""
    files = set()
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"^(\w[^:=]*_DIR):PATH=(/.*)$", line.rstrip("\n"))
            if m and os.path.isdir(m.group(2)):
                entries = os.listdir(m.group(2))
                if any(e.endswith(("Config.cmake", "-config.cmake")) for e in entries):
                    files.update(os.path.join(m.group(2), e) for e in entries if e.endswith(".cmake"))
            m = re.match(r"^pkgcfg_lib_\w[^:=]*:FILEPATH=(/.*)$", line.rstrip("\n"))
            if m and os.path.exists(m.group(1)):
                files.add(m.group(1))
    with open(os.path.join(build_dir, "build.ninja"), encoding="utf-8", errors="replace") as f:
        for path in re.findall(r"(?<![\w/.-])(/(?:usr|lib|opt)/[^\s\"';:$]+)", f.read()):
            if os.path.isfile(path):
                files.add(path)
    return files


def owners(paths):
    """Maps each path to the package that installed it, or None."""
    result = {}
    pending = {}
    for p in sorted(paths):
        real = os.path.realpath(p)
        candidates = [p, real]
        for c in list(candidates):
            # Merged /usr: dpkg knows a file under the name its package shipped it with.
            if c.startswith("/usr/lib/") or c.startswith("/usr/bin/") or c.startswith("/usr/sbin/"):
                candidates.append(c[len("/usr"):])
            elif c.startswith(("/lib/", "/bin/", "/sbin/", "/lib64/")):
                candidates.append("/usr" + c)
        pending[p] = list(dict.fromkeys(candidates))
        result[p] = None
    names = sorted({c for cs in pending.values() for c in cs})
    found = {}
    for i in range(0, len(names), 500):
        out = subprocess.run(["dpkg-query", "-S", *names[i:i + 500]], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if ": " not in line:
                continue
            pkgs, path = line.split(": ", 1)
            if path in found or "diversion" in pkgs:
                continue
            found[path] = pkgs.split(",")[0].strip().split(":")[0]
    for p, cs in pending.items():
        for c in cs:
            if c in found:
                result[p] = found[c]
                break
    return result


def installed_graph():
    fmt = "${Package}\t${Status}\t${Essential}\t${Priority}\t${Depends}\t${Pre-Depends}\t${Provides}\n"
    out = subprocess.run(["dpkg-query", "-W", "-f", fmt], capture_output=True, text=True, check=True).stdout
    depends, providers, base = {}, {}, set()
    for line in out.splitlines():
        cols = line.split("\t")
        if len(cols) < 7 or not cols[1].endswith(" installed"):
            continue
        name = cols[0]
        if cols[2] == "yes" or cols[3] == "required":
            base.add(name)
        groups = []
        for field in (cols[4], cols[5]):
            for group in filter(None, (g.strip() for g in field.split(","))):
                groups.append([re.split(r"[\s(:]", alt.strip(), 1)[0] for alt in group.split("|")])
        depends[name] = groups
        for prov in filter(None, (p.strip() for p in cols[6].split(","))):
            providers.setdefault(re.split(r"[\s(]", prov, 1)[0], set()).add(name)
    return depends, providers, base


def closure(roots, depends, providers):
    seen, stack = set(), list(roots)
    while stack:
        name = stack.pop()
        targets = {name} if name in depends else set()
        targets |= providers.get(name, set())
        for t in targets:
            if t in seen:
                continue
            seen.add(t)
            for group in depends.get(t, []):
                # Every installed alternative may be the one apt chose.
                stack.extend(alt for alt in group if alt in depends or alt in providers)
    return seen


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--packages", default=os.path.join(ROOT, "scripts", "packages.txt"))
    parser.add_argument("--without", action="append", default=[])
    args = parser.parse_args()

    build_dir = os.path.realpath(args.build_dir)
    listed = read_list(args.packages, args.without)
    skip = [os.path.realpath(ROOT), build_dir]
    read = {p for p in files_from_ninja(build_dir) | files_from_cmake(build_dir) if system_path(p, skip)}
    if not read:
        print("check-packages: the build folder records no file it read; build it first", file=sys.stderr)
        return 2

    depends, providers, base = installed_graph()
    allowed = closure(listed | base, depends, providers)
    missing, unowned = {}, []
    for path, pkg in owners(read).items():
        if pkg is None:
            unowned.append(path)
        elif pkg not in allowed:
            missing.setdefault(pkg, path)

    print(f"check-packages: {len(read)} system files read by the build, "
          f"{len(listed)} listed packages pulling in {len(allowed)}")
    for pkg, example in sorted(missing.items()):
        print(f"missing from {os.path.relpath(args.packages, ROOT)}: {pkg} (the build read {example})")
    for path in sorted(unowned)[:20]:
        print(f"installed by no package: {path}")
    if missing or unowned:
        return 1
    print("check-packages: every file the build read comes from a listed package")
    return 0


if __name__ == "__main__":
    sys.exit(main())
