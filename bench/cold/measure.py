#!/usr/bin/env python3
"""Cold build: a fresh user crate that depends on the macro crate by path (through the stand-in
asset crate), `cargo build --timings` from an empty target directory, and what dominates it.

Besides cargo's per-unit times it replays the compile commands of the macro crate's build script
(its C++ and its dependencies', in one run of the `cc` crate), as many at a time as cargo's jobs,
to split the build script's run into the compile of each translation unit.

Usage: measure.py [--jobs J] [--runs R] [--json FILE]
"""

import argparse
import concurrent.futures
import json
import os
import pathlib
import shlex
import shutil
import statistics
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parents[1]
sys.path.insert(0, str(HERE.parent / "compile"))
import generate  # noqa: E402

def unit_data(target: pathlib.Path) -> list[dict]:
    html = (target / "cargo-timings" / "cargo-timing.html").read_text()
    start = html.index("const UNIT_DATA = ") + len("const UNIT_DATA = ")
    data, _ = json.JSONDecoder().raw_decode(html[start:])
    return data


def cold_build(ws: pathlib.Path, jobs: int) -> tuple[float, list[dict]]:
    shutil.rmtree(ws / "target", ignore_errors=True)
    env = {**os.environ, "CARGO_TERM_COLOR": "never"}
    env.pop("RUSTC_WRAPPER", None)
    start = time.perf_counter()
    subprocess.run(["cargo", "build", "-q", "--timings", "-j", str(jobs)], cwd=ws, env=env,
                   check=True, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, unit_data(ws / "target")


def compile_commands(target: pathlib.Path) -> list[list[str]]:
    """The compile commands that the macro crate's build script ran, as `cc` printed them."""
    outputs = sorted(target.glob("debug/build/jorv_asset_macros-*/output"))
    commands = []
    for output in outputs[:1]:
        for line in output.read_text().splitlines():
            if line.startswith("running: ") and '"-c"' in line:
                commands.append(shlex.split(line[len("running: "):]))
    return commands


def cxx_steps(scratch: pathlib.Path, jobs: int, target: pathlib.Path) -> list[dict]:
    """Wall time of the macro crate's compile commands replayed `jobs` at a time, with each
    translation unit's own time, slowest first."""
    commands = compile_commands(target)
    if not commands:
        return []
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)

    def run(numbered: tuple[int, list[str]]) -> dict:
        i, command = numbered
        source = command[-1]
        out = command.index("-o") + 1
        command = command[:out] + [str(scratch / f"{i}.o")] + command[out + 1:]
        t0 = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return {"file": os.path.basename(source), "seconds": time.perf_counter() - t0}

    t0 = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        files = list(pool.map(run, enumerate(commands)))
    wall = time.perf_counter() - t0
    return [{"package": "jorv_asset_macros (with its dependencies)", "compile": wall,
             "files": sorted(files, key=lambda f: -f["seconds"])}]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 8))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--root", type=pathlib.Path, default=REPO / "build/bench/cold")
    parser.add_argument("--json", type=pathlib.Path)
    parser.add_argument("--repo", type=pathlib.Path, default=REPO,
                        help="the tree whose packages to build (a prototype's copy, say)")
    parser.add_argument("--no-replay", action="store_true", help="skip the compile replay")
    args = parser.parse_args()
    repo = args.repo.resolve()

    ws = args.root / "user"
    generate.generate(ws, 10, repo)
    (ws / "Cargo.toml").write_text('[workspace]\nresolver = "2"\nmembers = ["derive"]\n')
    # Where tools/setup pointed cargo at Debian's crate packages, a root outside the repository
    # needs the same source replacement.
    config = repo / ".cargo" / "config.toml"
    if config.is_file():
        (ws / ".cargo").mkdir(exist_ok=True)
        shutil.copy(config, ws / ".cargo" / "config.toml")
    walls, last = [], []
    for r in range(args.runs):
        wall, units = cold_build(ws, args.jobs)
        walls.append(wall)
        last = units
        print(f"cold build run {r + 1}: {wall:.2f}s", flush=True)
    units = sorted(
        ({"unit": f"{u['name']}{u['target']}", "start": u["start"], "duration": u["duration"]}
         for u in last), key=lambda u: -u["duration"])
    build_scripts = sum(u["duration"] for u in units if u["unit"].endswith("build-script (run)"))
    steps = [] if args.no_replay else cxx_steps(args.root / "cxx-replay", args.jobs,
                                                 ws / "target")
    result = {"cold": {
        "jobs": args.jobs,
        "wall": {"median": statistics.median(walls), "min": min(walls), "max": max(walls),
                 "runs": walls},
        "build_script_runs_total": build_scripts,
        "units": units,
        "cxx_replay": steps,
    }}
    text = json.dumps(result, indent=2)
    if args.json:
        args.json.parent.mkdir(parents=True, exist_ok=True)
        args.json.write_text(text + "\n")
    else:
        print(text)


if __name__ == "__main__":
    main()
