#!/usr/bin/env python3
"""Plays mutated copies of writer-made containers through the runner.

Each mutant is a copy of one of the given containers with bytes flipped, cut
short, a chunk's size (or the FORM size) changed, or a 32-bit field set to an
edge value; the same seed makes the same mutants. Each is run headless (the
run ends after the first room's creation code) with "-output LOG" under a
processor-time and a wall-clock limit, by the runner of the ASan build by
default. Reported: every
sanitizer report, every run past the time limit or ended by a signal, and
every non-zero exit whose reason is not in the -output log. Exits 1 when
anything is reported; the mutants reported are kept in the work folder.

  scripts/run-mutated-containers.py [--count N] [--seed S] [--jobs J]
      [--first M] [--no-originals] [--runner PATH] [--timeout SECONDS]
      [--work FOLDER] [CONTAINER...]

Without containers it takes the writer-made seeds kept in tests/fuzz/seeds
(tests/fuzz/seed_writer.cpp writes them).
"""

import argparse
import concurrent.futures
import os
import random
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SANITIZER_MARKS = (
    "ERROR: AddressSanitizer",
    "ERROR: LeakSanitizer",
    "AddressSanitizer:DEADLYSIGNAL",
    "runtime error:",
    "SUMMARY: UndefinedBehaviorSanitizer",
)
# A run that spins uses up its processor time; one that waits meets the
# (longer, as a shared machine can slow every run down) wall-clock limit.
CPU_SECONDS = 60
EDGE_VALUES = (0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF0)


def chunks(data):
    """(offset of the chunk header, name, size) of each chunk inside FORM."""
    found = []
    at = 8
    while at + 8 <= len(data):
        size = struct.unpack_from("<I", data, at + 4)[0]
        found.append((at, data[at:at + 4], size))
        if size > len(data):
            break
        at += 8 + size
    return found


def mutate(data, rng):
    """A mutant of data and a short description of what was changed."""
    data = bytearray(data)
    kind = rng.choice(("flip", "flip", "truncate", "chunk_size", "field", "field"))
    if kind == "flip":
        count = rng.choice((1, 1, 2, 4, 16))
        for _ in range(count):
            at = rng.randrange(len(data))
            data[at] ^= 1 << rng.randrange(8) if rng.random() < 0.5 else rng.randrange(1, 256)
        return bytes(data), f"{count} byte(s) flipped"
    if kind == "truncate":
        at = rng.randrange(len(data))
        return bytes(data[:at]), f"cut to {at} bytes"
    if kind == "chunk_size":
        found = chunks(data)
        at = 0 if not found or rng.random() < 0.2 else rng.choice(found)[0]
        old = struct.unpack_from("<I", data, at + 4)[0]
        new = rng.choice((0, 1, old - 4, old + 4, old * 2, len(data), 0xFFFFFFFF, rng.randrange(1 << 32)))
        new &= 0xFFFFFFFF
        struct.pack_into("<I", data, at + 4, new)
        name = bytes(data[at:at + 4]).decode("latin-1")
        return bytes(data), f"size of {name} at {at:#x}: {old} -> {new}"
    at = rng.randrange(0, max(1, len(data) - 4)) & ~3
    value = rng.choice(EDGE_VALUES + (len(data), len(data) - 1, rng.randrange(len(data) + 1)))
    struct.pack_into("<I", data, at, value & 0xFFFFFFFF)
    return bytes(data), f"field at {at:#x} set to {value:#x}"


def has_sanitizer_report(text):
    return any(mark in text for mark in SANITIZER_MARKS)


def unexplained_exit(stderr, log):
    """None when the log gives the reason of a non-zero exit, else why not."""
    report = [line.strip() for line in stderr.splitlines() if line.strip()]
    if report:
        # The runner's own report of the ending must be in the log too.
        return None if report[0] in log else f"its report {report[0]!r} is not in the log"
    if any("error" in line.lower() for line in log.splitlines()):
        return None
    return "neither standard error nor the log says why"


def run_one(runner, timeout, work, number, source, mutant, change):
    folder = work / (f"mutant{number:05d}" if number >= 0 else f"original{-number}")
    folder.mkdir(parents=True, exist_ok=True)
    game = folder / "game.win"
    game.write_bytes(mutant)
    log = folder / "log.txt"
    environment = dict(os.environ)
    environment.update({
        "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0",
        "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
        "LSAN_OPTIONS": f"suppressions={ROOT / 'tests' / 'lsan.supp'}",
    })
    try:
        run = subprocess.run([str(runner), "-game", str(game), "-output", str(log), "-headless"], cwd=folder,
                             env=environment, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout,
                             preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CPU, (CPU_SECONDS, CPU_SECONDS)))
        status, stderr, timed_out = run.returncode, run.stderr.decode("utf-8", "replace"), False
    except subprocess.TimeoutExpired as expired:
        status, timed_out = None, True
        stderr = (expired.stderr or b"").decode("utf-8", "replace")
    log_text = log.read_text("utf-8", "replace") if log.exists() else ""
    (folder / "stderr.txt").write_text(stderr)

    problem = None
    if has_sanitizer_report(stderr):
        line = next((l for l in stderr.splitlines() if "SUMMARY:" in l or "runtime error:" in l), "")
        problem = f"sanitizer report: {line.strip()}"
    elif timed_out:
        problem = f"still running after {timeout} s"
    elif status == -signal.SIGXCPU:
        problem = f"spun for {CPU_SECONDS} s of processor time"
    elif status < 0:
        problem = f"ended by signal {-status}"
    elif status != 0:
        why = unexplained_exit(stderr, log_text)
        if why:
            problem = f"exit {status}, reason not in the log: {why}"
    if problem is None:
        shutil.rmtree(folder, ignore_errors=True)
    return number, source, change, status, problem, folder


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("containers", nargs="*", type=Path)
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--first", type=int, default=0, help="run the mutants from this one on (to share a run)")
    parser.add_argument("--originals", action=argparse.BooleanOptionalAction, default=True,
                        help="run the unchanged containers first")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--runner", type=Path, default=ROOT / "build" / "asan" / "bin" / "runner")
    parser.add_argument("--timeout", type=float, default=300.0, help="wall-clock seconds a run may take")
    parser.add_argument("--work", type=Path, default=None)
    arguments = parser.parse_args()

    containers = arguments.containers or sorted((ROOT / "tests" / "fuzz" / "seeds").glob("*/*.win"))
    if not containers:
        sys.exit("no containers to mutate")
    if not arguments.runner.is_file():
        sys.exit(f"no runner at {arguments.runner} (build it: cmake --build --preset asan --target runner)")
    work = arguments.work or Path(tempfile.mkdtemp(prefix="mutants-"))
    originals = [(path.name, path.read_bytes()) for path in containers]

    # The originals first: how each ends unchanged is the baseline of its mutants.
    for index, (name, data) in enumerate(originals if arguments.originals else []):
        _, _, _, status, problem, folder = run_one(arguments.runner, arguments.timeout, work, -1 - index, name, data,
                                                   "unchanged")
        print(f"{name} unchanged: exit {status}" + (f", {problem} [{folder}]" if problem else ""), flush=True)

    rng = random.Random(arguments.seed)
    jobs = []
    for number in range(arguments.count):
        name, data = originals[number % len(originals)]
        mutant, change = mutate(data, rng)
        if number >= arguments.first:
            jobs.append((number, name, mutant, change))

    exits = {}
    reported = []
    with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
        futures = [pool.submit(run_one, arguments.runner, arguments.timeout, work, *job) for job in jobs]
        for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
            number, source, change, status, problem, folder = future.result()
            exits[status] = exits.get(status, 0) + 1
            if problem:
                reported.append((number, source, change, problem, folder))
                print(f"mutant {number} of {source} ({change}): {problem} [{folder}]", flush=True)
            if done % 200 == 0:
                print(f"{done}/{len(jobs)} run", flush=True)

    shown = ", ".join(f"{'timeout' if s is None else s}: {n}" for s, n in sorted(exits.items(), key=lambda i: str(i[0])))
    print(f"{len(jobs)} mutants (from {arguments.first}) of {len(originals)} containers (seed {arguments.seed}); "
          f"exit codes {shown}")
    kinds = {}
    for _, _, _, problem, _ in reported:
        kinds[problem] = kinds.get(problem, 0) + 1
    for problem, count in sorted(kinds.items(), key=lambda item: -item[1]):
        print(f"{count:6d} x {problem}")
    print(f"{len(reported)} reported" + (f", kept in {work}" if reported else ""))
    if not reported:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if reported else 0


if __name__ == "__main__":
    sys.exit(main())
