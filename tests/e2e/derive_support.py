"""Helpers shared by the end-to-end tests of the asset derives: the fixture dependencies, the
visit report that the test programs print, and the implementation blocks of an expansion."""

from __future__ import annotations

import json
import re
import subprocess
from pathlib import Path
from typing import Mapping

import harness

JORV_ASSET = harness.path_dependency("tests/fixtures/jorv_asset")
JORV = harness.path_dependency("tests/fixtures/jorv")
MACROS = harness.path_dependency("jorv_asset_macros")

HAS_NIGHTLY = harness.has_toolchain("nightly")

# A test program prints one line per value: `<label>: <visited ids, comma separated>`.
REPORT_FN = """
fn report(label: &str, ids: Vec<u64>) {
    let ids: Vec<String> = ids.iter().map(|id| id.to_string()).collect();
    println!("{label}: {}", ids.join(","));
}
"""


def parse_report(stdout: str) -> dict[str, list[int]]:
    """The program's report as label -> visited ids in order."""
    found = {}
    for line in stdout.splitlines():
        label, _, ids = line.partition(": ")
        found[label] = [int(i) for i in ids.split(",") if i]
    return found


def squeeze(text: str) -> str:
    """Rust text with its whitespace removed, and the commas that the compiler's pretty printer
    leaves out: it prints the syntax tree, which keeps no trailing comma of a list or a where
    clause and no comma after a match arm whose body is a block."""
    text = re.sub(r"\s+", "", text)
    text = re.sub(r",(?=[>)\]{}])", "", text)
    return re.sub(r"},(?=[_A-Za-z])", "}", text)


def _braced(text: str, start: int) -> str:
    """`text` from `start` to the brace that closes the first `{` after it."""
    depth = 0
    for i in range(text.index("{", start), len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[start:i + 1]
    raise ValueError(f"unbalanced braces after offset {start}")


def impl_blocks(expanded: str) -> list[str]:
    """Every `impl` that begins a line, from `impl` to its closing brace, in order."""
    return [_braced(expanded, m.start(1))
            for m in re.finditer(r"^\s*(impl)\b", expanded, re.MULTILINE)]


def module(expanded: str, name: str) -> str:
    """The text of the module `name` (`mod name { ... }`) in an expanded crate."""
    found = re.search(rf"^\s*(?:pub )?mod {re.escape(name)} \{{", expanded, re.MULTILINE)
    if found is None:
        raise ValueError(f"no module {name} in the expansion")
    return _braced(expanded, found.start())


def build_macros_library() -> Path:
    """Builds the derive library in the shared target directory and returns its shared object."""
    crate = harness.make_crate("jorv_derive_macros_lib", {"src/lib.rs": ""},
                               {"jorv_asset_macros": MACROS})
    result = crate.cargo("build", "--message-format=json")
    if result.returncode != 0:
        raise AssertionError(f"building jorv_asset_macros failed:\n{result.stderr}")
    for line in result.stdout.splitlines():
        record = json.loads(line) if line.startswith("{") else {}
        if (record.get("reason") == "compiler-artifact"
                and record["target"]["name"] == "jorv_asset_macros"):
            return Path(next(f for f in record["filenames"] if f.endswith(".so")))
    raise AssertionError("cargo reported no artifact for jorv_asset_macros")


def rustc_lib(source: Path, library: Path, out_dir: Path, env: Mapping[str | bytes, str | bytes],
              cwd: Path | None = None) -> subprocess.CompletedProcess:
    """Compiles `source` as a library crate with rustc itself (no cargo), the derive library
    passed by `--extern`, under exactly the environment `env`."""
    command = ["rustc", "--edition", "2021", "--crate-type", "lib", "--error-format=json",
               "--extern", f"jorv_asset_macros={library}", "--out-dir", str(out_dir),
               str(source)]
    return subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True,
                          timeout=300)


def rustc_errors(stderr: str) -> list[harness.Diagnostic]:
    """The error diagnostics of rustc's `--error-format=json` output, without the summary."""
    found = []
    for line in stderr.splitlines():
        if not line.startswith("{"):
            continue
        diagnostic = harness.Diagnostic.from_json(json.loads(line))
        if diagnostic.level == "error" and not diagnostic.message.startswith("aborting due to"):
            found.append(diagnostic)
    return found
