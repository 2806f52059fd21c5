#!/usr/bin/env python3
"""Cold build: a fresh user crate that depends on the macro crate by path (through the stand-in
asset crate), `cargo build --timings` from an empty target directory, and what dominates it.

Besides cargo's per-unit times it replays the macro crate's CMake steps (configure, then the build
of its C++ and its dependencies', all in one project) in a scratch directory, to split its build
script's run into CMake configure and C++ compile.

Usage: measure.py [--jobs J] [--runs R] [--json FILE]
"""

import argparse
import json
import os
import pathlib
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


def ninja_files(build: pathlib.Path) -> list[dict]:
    """Per output file seconds from .ninja_log, slowest first."""
    log = build / ".ninja_log"
    if not log.exists():
        return []
    files = []
    for line in log.read_text().splitlines()[1:]:
        start, end, _, output, _ = line.split("\t")
        # `<library>.dir/.../<file>.o` names a unity batch by its library.
        library = next((p[:-4] for p in output.split("/") if p.endswith(".dir")), None)
        name = os.path.basename(output)
        files.append({"file": f"{library}:{name}" if library else name,
                      "seconds": (int(end) - int(start)) / 1e3})
    return sorted(files, key=lambda f: -f["seconds"])


def cmake_steps(scratch: pathlib.Path, jobs: int, target: pathlib.Path) -> list[dict]:
    """Configure and build time of the macro crate's CMake project (its C++ and that of its
    dependencies in one build), replayed from the project its build script generated."""
    projects = sorted(target.glob("debug/build/jorv_asset_macros-*/out/cmake-project"))
    if not projects:
        return []
    build = scratch / "jorv_asset_macros"
    shutil.rmtree(build, ignore_errors=True)
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    configure = ["cmake", "-S", str(projects[0]), "-B", str(build), *generator,
                 "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG",
                 "-DCMAKE_POSITION_INDEPENDENT_CODE=ON", "-DCMAKE_UNITY_BUILD=ON",
                 "-DCMAKE_UNITY_BUILD_BATCH_SIZE=4"]
    t0 = time.perf_counter()
    subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
    t1 = time.perf_counter()
    subprocess.run(["cmake", "--build", str(build), "--parallel", str(jobs)], check=True,
                   stdout=subprocess.DEVNULL)
    t2 = time.perf_counter()
    return [{"package": "jorv_asset_macros (with its dependencies)", "configure": t1 - t0,
             "compile": t2 - t1, "files": ninja_files(build)}]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 8))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--root", type=pathlib.Path, default=REPO / "build/bench/cold")
    parser.add_argument("--json", type=pathlib.Path)
    parser.add_argument("--repo", type=pathlib.Path, default=REPO,
                        help="the tree whose packages to build (a prototype's copy, say)")
    parser.add_argument("--no-replay", action="store_true", help="skip the CMake replay")
    args = parser.parse_args()
    repo = args.repo.resolve()

    ws = args.root / "user"
    generate.generate(ws, 10, repo)
    (ws / "Cargo.toml").write_text('[workspace]\nresolver = "2"\nmembers = ["derive"]\n')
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
    steps = [] if args.no_replay else cmake_steps(args.root / "cmake-replay", args.jobs,
                                                   ws / "target")
    result = {"cold": {
        "jobs": args.jobs,
        "wall": {"median": statistics.median(walls), "min": min(walls), "max": max(walls),
                 "runs": walls},
        "build_script_runs_total": build_scripts,
        "units": units,
        "cmake_replay": steps,
    }}
    text = json.dumps(result, indent=2)
    if args.json:
        args.json.parent.mkdir(parents=True, exist_ok=True)
        args.json.write_text(text + "\n")
    else:
        print(text)


if __name__ == "__main__":
    main()
