#!/usr/bin/env python3
"""Mutation pass: does each small fault in the source make a test fail?

For each mutation of the list (scripts/mutations.txt by default) the script changes one
piece of code text in a copy of the tree, builds the test executables it names, runs those
tests and reports the mutation caught (a test failed or timed out) or survived (every test
passed). The copy lives in one work folder that later runs reuse, so each mutation rebuilds
only what it touched. A mutation whose code text is no longer found once in its file is
reported "not applied"; one that does not compile, "not built". Neither counts as tried.

Usage: scripts/mutate.py [--rev REV] [--list FILE] [--work DIR] [--only N,...] [--timeout S] [--check]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
from dataclasses import dataclass, field

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


@dataclass
class Mutation:
    number: int
    path: str
    tests: list
    what: str
    find: str = ""
    replace: str = ""
    plus: bool = False
    line: int = 0
    status: str = ""
    failed: list = field(default_factory=list)


def read_list(path):
    """The list's mutations and its `uses` lines (a test and the targets it needs built)."""
    mutations, uses = [], {}
    current = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            where = f"{path}:{number}"
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith("uses "):
                words = line.split()
                uses.setdefault(words[1], []).extend(words[2:])
            elif line.startswith("@ "):
                parts = [p.strip() for p in line[2:].split("|")]
                if len(parts) != 3 or not parts[1]:
                    sys.exit(f"{where}: expected '@ FILE | TESTS | what the fault does'")
                current = Mutation(len(mutations) + 1, parts[0], parts[1].split(), parts[2])
                mutations.append(current)
            elif line.startswith("- ") and current and not current.plus:
                current.find += ("\n" if current.find else "") + line[2:]
            elif (line.startswith("+ ") or line == "+") and current and current.find:
                current.replace += ("\n" if current.plus else "") + line[2:]
                current.plus = True
            else:
                sys.exit(f"{where}: cannot read this line")
    for m in mutations:
        if not m.find:
            sys.exit(f"{path}: mutation {m.number} ({m.path}) has no '-' line")
    return mutations, uses


def run(command, **kwargs):
    return subprocess.run(command, text=True, capture_output=True, **kwargs)


def export_tree(rev, source):
    """Makes `source` hold exactly the files of `rev`, rewriting only those that differ,
    so that an earlier build of the copy stays valid for the rest."""
    with tempfile.TemporaryDirectory() as staging:
        tar_path = os.path.join(staging, "tree.tar")
        archive = run(["git", "-C", ROOT, "archive", "--format=tar", "-o", tar_path, rev])
        if archive.returncode != 0:
            sys.exit(f"git archive {rev}: {archive.stderr.strip()}")
        fresh = os.path.join(staging, "tree")
        with tarfile.open(tar_path) as tar:
            try:
                tar.extractall(fresh, filter="data")
            except TypeError:  # a Python without extraction filters
                tar.extractall(fresh)
        wanted = set()
        for folder, _, files in os.walk(fresh):
            for name in files:
                relative = os.path.relpath(os.path.join(folder, name), fresh)
                wanted.add(relative)
                new, old = os.path.join(fresh, relative), os.path.join(source, relative)
                if os.path.isfile(old) and not os.path.islink(old):
                    with open(new, "rb") as a, open(old, "rb") as b:
                        if a.read() == b.read():
                            continue
                os.makedirs(os.path.dirname(old), exist_ok=True)
                if os.path.lexists(old):
                    os.remove(old)
                # A fresh time stamp, so that the build takes the file as changed.
                shutil.copy(new, old, follow_symlinks=False)
        for folder, _, files in os.walk(source):
            for name in files:
                path = os.path.join(folder, name)
                if os.path.relpath(path, source) not in wanted:
                    os.remove(path)


def build(build_dir, targets, jobs):
    result = run(["cmake", "--build", build_dir, f"-j{jobs}", "--target", *targets])
    return result.returncode == 0, result.stdout + result.stderr


def failing_tests(build_dir, tests, timeout, jobs):
    """The tests of `tests` that fail or time out."""
    pattern = "^(" + "|".join(re.escape(t) for t in tests) + ")$"
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    result = run(["ctest", "--test-dir", build_dir, "-R", pattern, f"-j{jobs}", "--timeout", str(timeout)], env=env)
    failed = re.findall(r"^\s*\d+ - (\S+) \(", result.stdout, re.MULTILINE)
    if result.returncode != 0 and not failed:
        failed = ["ctest: " + (result.stdout + result.stderr).strip().splitlines()[-1]]
    return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rev", default="HEAD", help="the revision to mutate (default HEAD)")
    parser.add_argument("--list", default=os.path.join(ROOT, "scripts", "mutations.txt"))
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "velkast-mutate"),
                        help="the folder of the copy and its build, kept for later runs")
    parser.add_argument("--only", help="comma-separated numbers of the mutations to run")
    parser.add_argument("--timeout", type=int, default=120, help="seconds each test may take")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("JOBS", "3")))
    parser.add_argument("--check", action="store_true", help="only say which mutations apply, building nothing")
    args = parser.parse_args()

    mutations, uses = read_list(args.list)
    if not args.check:
        subprocess.run([os.path.join(ROOT, "scripts", "deps.sh"), "mutate"], check=True)
    if args.only:
        chosen = {int(n) for n in args.only.split(",")}
        mutations = [m for m in mutations if m.number in chosen]
    source = os.path.join(args.work, "source")
    build_dir = os.path.join(args.work, "build")
    os.makedirs(source, exist_ok=True)
    export_tree(args.rev, source)
    commit = run(["git", "-C", ROOT, "rev-parse", "--short", args.rev]).stdout.strip()
    print(f"mutating {args.rev} ({commit}) in {args.work}", flush=True)
    if args.check:
        for m in mutations:
            path = os.path.join(source, m.path)
            count = open(path, encoding="utf-8").read().count(m.find) if os.path.isfile(path) else -1
            state = "applies" if count == 1 else ("no such file" if count < 0 else f"found {count} times")
            print(f"[{m.number}] {m.path}: {state}: {m.what}")
        return 0

    configure = run(["cmake", "-S", source, "-B", build_dir, "-DVELKAST_WERROR=OFF"])
    if configure.returncode != 0:
        sys.exit("cmake: " + configure.stderr)

    def targets_of(tests):
        return sorted({t for test in tests for t in [test, *uses.get(test, [])]})

    # The tests as they are must pass, or a failure says nothing about a mutation.
    all_tests = sorted({t for m in mutations for t in m.tests})
    listed = run(["ctest", "--test-dir", build_dir, "-N"]).stdout
    unknown = [t for t in all_tests if not re.search(r"Test\s+#\d+: " + re.escape(t) + "$", listed, re.MULTILINE)]
    if unknown:
        sys.exit("no such test: " + ", ".join(unknown))
    ok, log = build(build_dir, targets_of(all_tests), args.jobs)
    if not ok:
        sys.exit("the unchanged tree does not build:\n" + log[-3000:])
    broken = set(failing_tests(build_dir, all_tests, args.timeout, args.jobs))
    if broken:
        print("failing before any mutation: " + ", ".join(sorted(broken)), flush=True)

    started = time.monotonic()
    for m in mutations:
        path = os.path.join(source, m.path)
        original = open(path, encoding="utf-8").read() if os.path.isfile(path) else None
        count = original.count(m.find) if original is not None else 0
        label = f"#{m.number} {m.path}"
        if count != 1:
            m.status = "not applied"
            m.failed = ["no such file" if original is None else f"code text found {count} times"]
        elif set(m.tests) & broken:
            m.status = "not applied"
            m.failed = ["its tests fail unchanged"]
        else:
            at = original.index(m.find)
            m.line = original.count("\n", 0, at) + 1
            label = f"#{m.number} {m.path}:{m.line}"
            try:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(original[:at] + m.replace + original[at + len(m.find):])
                built, _ = build(build_dir, targets_of(m.tests), args.jobs)
                if not built:
                    m.status = "not built"
                else:
                    m.failed = failing_tests(build_dir, m.tests, args.timeout, args.jobs)
                    m.status = "caught" if m.failed else "survived"
            finally:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(original)
        detail = f" by {', '.join(m.failed)}" if m.status == "caught" else (
            f" ({m.failed[0]})" if m.failed else "")
        print(f"{label}: {m.status}{detail}: {m.what}", flush=True)

    tried = [m for m in mutations if m.status in ("caught", "survived")]
    caught = [m for m in tried if m.status == "caught"]
    survivors = [m for m in tried if m.status == "survived"]
    skipped = [m for m in mutations if m not in tried]
    minutes = (time.monotonic() - started) / 60
    print(f"\n{len(mutations)} mutations of {args.rev} ({commit}): {len(tried)} tried, {len(caught)} caught, "
          f"{len(survivors)} survived, {len(skipped)} not applied or not built ({minutes:.1f} min)")
    for m in survivors:
        print(f"  survived: #{m.number} {m.path}:{m.line}: {m.what}")
    for m in skipped:
        print(f"  {m.status}: #{m.number} {m.path}: {m.what}" + (f" ({m.failed[0]})" if m.failed else ""))
    return 1 if survivors else 0


if __name__ == "__main__":
    sys.exit(main())
