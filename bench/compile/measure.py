#!/usr/bin/env python3
"""What a user pays for the derives when compiling: the three forms of bench/compile/generate.py
compiled from clean (the user crate alone, its dependencies built), the time inside the derives
(nightly -Ztime-passes), and callgrind instruction counts per derive.

Subcommands (each writes JSON to --json):
  compile    rustc and cargo times per form and N, interleaved runs, medians and paired ratios
  passes     macro_expand_crate per form at one N, and the time per derive above floor and twin
  callgrind  instructions per derive inside the proc-macro client call, by object and area
  check      the three forms expand to the same items (nightly -Zunpretty=expanded)
"""

import argparse
import json
import os
import pathlib
import re
import statistics
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parents[1]
sys.path.insert(0, str(HERE))
import generate  # noqa: E402

FORMS = ["derive", "twin", "floor"]
WRAPPER = HERE / "rustc_wrapper.py"


BUILD_OVERRIDE_OPT = None  # --build-override-opt


def workspace(root: pathlib.Path, n: int) -> pathlib.Path:
    suffix = "" if BUILD_OVERRIDE_OPT is None else f"-opt{BUILD_OVERRIDE_OPT}"
    out = root / f"n{n}{suffix}"
    generate.generate(out, n, REPO, BUILD_OVERRIDE_OPT)
    return out


def cargo(ws: pathlib.Path, *args: str, env: dict | None = None, toolchain: str | None = None,
          capture: bool = False) -> subprocess.CompletedProcess:
    command = ["cargo"] + ([f"+{toolchain}"] if toolchain else []) + list(args)
    full_env = {**os.environ, "RUSTC_WRAPPER": str(WRAPPER), "CARGO_TERM_COLOR": "never",
                **(env or {})}
    result = subprocess.run(command, cwd=ws, env=full_env, text=True,
                            stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        raise SystemExit(f"cargo {' '.join(args)} failed in {ws}")
    return result


def summary(values: list[float]) -> dict:
    return {"median": statistics.median(values), "min": min(values), "max": max(values),
            "runs": values}


# ---- compile --------------------------------------------------------------------------------


def compile_once(ws: pathlib.Path, form: str) -> tuple[float, float]:
    """(rustc seconds, cargo wall seconds) of one build of the form's crate from clean."""
    times = ws / "target" / "bench-times.txt"
    times.unlink(missing_ok=True)
    cargo(ws, "clean", "-q", "-p", f"bench_{form}")
    start = time.perf_counter()
    cargo(ws, "build", "-q", "-p", f"bench_{form}", env={"BENCH_TIMES": str(times)})
    wall = time.perf_counter() - start
    line = times.read_text().split()
    return float(line[1]), wall


def cmd_compile(args) -> dict:
    results = {}
    for n in args.ns:
        ws = workspace(args.root, n)
        cargo(ws, "build", "-q")  # dependencies, and each form once as a warm-up
        runs = {form: {"rustc": [], "wall": []} for form in FORMS}
        for r in range(args.runs):
            order = FORMS[r % 3:] + FORMS[:r % 3]  # interleaved, rotating which goes first
            for form in order:
                rustc, wall = compile_once(ws, form)
                runs[form]["rustc"].append(rustc)
                runs[form]["wall"].append(wall)
            print(f"N={n} run {r + 1}/{args.runs}: " + ", ".join(
                f"{f} {runs[f]['rustc'][-1]:.3f}s" for f in FORMS), flush=True)
        entry = {form: {k: summary(v) for k, v in runs[form].items()} for form in FORMS}
        for a, b in [("derive", "floor"), ("derive", "twin"), ("floor", "twin")]:
            ratios = [x / y for x, y in zip(runs[a]["rustc"], runs[b]["rustc"])]
            entry[f"{a}/{b}"] = summary(ratios)
        results[str(n)] = entry
    return {"compile": results}


# ---- passes ---------------------------------------------------------------------------------

PASS = re.compile(r"time:\s+([0-9.]+);.*\smacro_expand_crate$")


def macro_expand_seconds(ws: pathlib.Path, form: str) -> float:
    nightly = ["--target-dir", "target-nightly"]
    cargo(ws, "clean", "-q", "-p", f"bench_{form}", *nightly, toolchain="nightly")
    result = cargo(ws, "rustc", "-q", "-p", f"bench_{form}", *nightly, "--", "-Ztime-passes",
                   toolchain="nightly", capture=True)
    for line in result.stderr.splitlines():
        if m := PASS.search(line.strip()):
            return float(m.group(1))
    raise SystemExit(f"no macro_expand_crate in the -Ztime-passes output of bench_{form}")


def cmd_passes(args) -> dict:
    ws = workspace(args.root, args.n)
    cargo(ws, "build", "-q", "--target-dir", "target-nightly", toolchain="nightly")
    runs = {form: [] for form in FORMS}
    for r in range(args.runs):
        for form in FORMS[r % 3:] + FORMS[:r % 3]:
            runs[form].append(macro_expand_seconds(ws, form))
        print(f"passes N={args.n} run {r + 1}: " + ", ".join(
            f"{f} {runs[f][-1] * 1e3:.1f}ms" for f in FORMS), flush=True)
    out = {form: summary(v) for form, v in runs.items()}
    # Paired per run, then the median: microseconds per derive above each baseline.
    for base in ("floor", "twin"):
        per = [(d - b) / args.n * 1e6 for d, b in zip(runs["derive"], runs[base])]
        out[f"us_per_derive_above_{base}"] = summary(per)
    return {"passes": {"n": args.n, **out}}


# ---- callgrind ------------------------------------------------------------------------------


def self_costs(path: pathlib.Path) -> dict[tuple[str, str], int]:
    """Self cost (first event) per (object, function) of a callgrind output file."""
    names = {"ob": {}, "fn": {}}
    costs: dict[tuple[str, str], int] = {}
    ob = fn = ""
    skip_next = False

    def name(kind: str, value: str) -> str:
        m = re.match(r"\((\d+)\)(?: (.*))?$", value)
        if not m:
            return value
        if m.group(2) is not None:
            names[kind][m.group(1)] = m.group(2)
        return names[kind].get(m.group(1), value)

    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            c = line[0]
            if c.isdigit() or c in "+-*":
                if skip_next:  # the inclusive cost of the call just named
                    skip_next = False
                    continue
                parts = line.split()
                if len(parts) >= 2:
                    costs[(ob, fn)] = costs.get((ob, fn), 0) + int(parts[1])
                continue
            key, _, value = line.partition("=")
            if key == "ob":
                ob = name("ob", value)
            elif key == "fn":
                fn = name("fn", value)
            elif key == "cob":
                name("ob", value)
            elif key == "cfn":
                name("fn", value)
            elif key == "calls":
                skip_next = True
    return costs


CXX = re.compile(r"\)( const)?( &+)?( \[clone [^]]*\])*$")  # a demangled C++ signature


def area(obj: str, fn: str, macro_lib: str) -> str:
    base = os.path.basename(obj)
    if base.startswith(macro_lib):
        if CXX.search(fn) or fn.startswith(("jorv_derive", "jorv_bridge", "jorv_builder",
                                             "operator ")):
            for prefix, label in [("jorv::asset_macros", "C++ generator and entries"),
                                  ("jorv::syntax", "C++ item syntax and quote"),
                                  ("jorv::quote", "C++ item syntax and quote"),
                                  ("jorv::macro_utils", "C++ manifest cache and path"),
                                  ("jorv::toml", "C++ TOML reader"),
                                  ("jorv::pm", "C++ tokens and bridge builder")]:
                if prefix in fn:
                    return label
            return "C++ other (libstdc++, entries)"
        if "proc_macro::" in fn and "jorv_" not in fn.split("::")[0]:
            return "Rust proc_macro client"
        if fn.startswith("jorv_platform") or fn.startswith("jorv_asset_macros") or \
                fn.startswith("bench_floor_macros"):
            return "Rust adapter (bridge.rs) / floor derive"
        return "Rust core/alloc/std (debug checks)"
    if "rustc_driver" in base or base == "???":  # the server's closures show no object
        return "rustc server (librustc_driver)"
    if base == "rustc":
        return "rustc binary (allocator)"
    if base.startswith("libc.so") or base.startswith("ld-linux"):
        return "libc"
    return f"other ({base})"


OWN = ("C++", "Rust proc_macro client", "Rust adapter", "Rust core")


def callgrind_form(ws: pathlib.Path, form: str, n: int) -> dict:
    out = ws / "target" / f"callgrind.{form}.out"
    out.unlink(missing_ok=True)
    cargo(ws, "clean", "-q", "-p", f"bench_{form}")
    # The whole client call: input handles in, the derive, output handles back.
    cargo(ws, "build", "-q", "-p", f"bench_{form}",
          env={"BENCH_CALLGRIND": str(out), "BENCH_TOGGLE": "proc_macro::bridge::client::run_client"})
    macro_lib = "libjorv_asset_macros" if form == "derive" else "libbench_floor_macros"
    by_area: dict[str, int] = {}
    for (obj, fn), cost in self_costs(out).items():
        label = area(obj, fn, macro_lib)
        by_area[label] = by_area.get(label, 0) + cost
    total = sum(by_area.values())
    own = sum(v for k, v in by_area.items() if k.startswith(OWN))
    return {"total_per_derive": total / n, "own_per_derive": own / n,
            "by_area_per_derive": {k: v / n for k, v in sorted(by_area.items(), key=lambda kv: -kv[1])},
            "file": str(out)}


def cmd_callgrind(args) -> dict:
    ws = workspace(args.root, args.n)
    cargo(ws, "build", "-q")
    res = {form: callgrind_form(ws, form, args.n) for form in ("derive", "floor")}
    res["own_above_floor_per_derive"] = res["derive"]["own_per_derive"] - res["floor"]["own_per_derive"]
    res["total_above_floor_per_derive"] = (res["derive"]["total_per_derive"] -
                                           res["floor"]["total_per_derive"])
    return {"callgrind": {"n": args.n, **res}}


# ---- check ----------------------------------------------------------------------------------


def expanded(ws: pathlib.Path, form: str) -> str:
    result = cargo(ws, "rustc", "-q", "-p", f"bench_{form}", "--target-dir", "target-nightly",
                   "--", "-Zunpretty=expanded", toolchain="nightly", capture=True)
    text = re.sub(r"//!.*", "", result.stdout)
    text = text.replace("#[dependency]", "")
    text = re.sub(r"use (jorv_asset|bench_floor_macros)::\{Asset, VisitAssetDependencies\};", "", text)
    text = re.sub(r"#\[derive\((Asset|VisitAssetDependencies)\)\]", "", text)
    return re.sub(r"\s+", "", text)


def cmd_check(args) -> dict:
    ws = workspace(args.root, args.n)
    texts = {form: expanded(ws, form) for form in FORMS}
    same = {f"{form}==derive": texts[form] == texts["derive"] for form in ("twin", "floor")}
    print(f"check N={args.n}: {same}")
    if not all(same.values()):
        raise SystemExit("the forms expand differently")
    return {"check": {"n": args.n, **same}}


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=pathlib.Path, default=REPO / "build/bench/compile")
    parser.add_argument("--json", type=pathlib.Path)
    parser.add_argument("--build-override-opt", type=int,
                        help="experiment: build proc macros at this opt-level (cargo's default: 0)")
    sub = parser.add_subparsers(dest="cmd", required=True)
    p = sub.add_parser("compile")
    p.add_argument("--ns", type=int, nargs="+", default=[250, 1000, 4000])
    p.add_argument("--runs", type=int, default=5)
    p = sub.add_parser("passes")
    p.add_argument("--n", type=int, default=1000)
    p.add_argument("--runs", type=int, default=5)
    p = sub.add_parser("callgrind")
    p.add_argument("--n", type=int, default=250)
    p = sub.add_parser("check")
    p.add_argument("--n", type=int, default=20)
    args = parser.parse_args()
    global BUILD_OVERRIDE_OPT
    BUILD_OVERRIDE_OPT = args.build_override_opt
    result = {"compile": cmd_compile, "passes": cmd_passes, "callgrind": cmd_callgrind,
              "check": cmd_check}[args.cmd](args)
    text = json.dumps(result, indent=2)
    if args.json:
        args.json.parent.mkdir(parents=True, exist_ok=True)
        args.json.write_text(text + "\n")
    else:
        print(text)


if __name__ == "__main__":
    main()
