#!/usr/bin/env python3
"""RUSTC_WRAPPER for the compile benchmark: runs rustc as cargo asked and, for the benchmark's own
crates (bench_derive, bench_twin, bench_floor), records how long that rustc process took.

Environment:
  BENCH_TIMES     a file to which one line "crate seconds" is appended per timed compile
  BENCH_CALLGRIND a callgrind output file: the timed crate's rustc runs under callgrind instead,
                  collecting only inside the derive entry functions named by BENCH_TOGGLE
  BENCH_TOGGLE    comma-separated --toggle-collect patterns
"""

import os
import subprocess
import sys
import time

TIMED = ("bench_derive", "bench_twin", "bench_floor")


def crate_name(args: list[str]) -> str:
    for i, arg in enumerate(args[:-1]):
        if arg == "--crate-name":
            return args[i + 1]
    return ""


def main() -> int:
    rustc, args = sys.argv[1], sys.argv[2:]
    name = crate_name(args)
    if name not in TIMED:
        os.execvp(rustc, [rustc, *args])
    command = [rustc, *args]
    callgrind = os.environ.get("BENCH_CALLGRIND")
    if callgrind:
        toggles = [f"--toggle-collect={p}" for p in os.environ.get("BENCH_TOGGLE", "").split(",") if p]
        command = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={callgrind}",
                   "--collect-atstart=no", *toggles, *command]
    start = time.perf_counter()
    status = subprocess.call(command, close_fds=False)  # keeps cargo's jobserver
    elapsed = time.perf_counter() - start
    times = os.environ.get("BENCH_TIMES")
    if times and status == 0:
        with open(times, "a") as out:
            out.write(f"{name} {elapsed:.6f}\n")
    return status


if __name__ == "__main__":
    sys.exit(main())
