"""Helpers for end-to-end tests that run cargo and rustc for real on small crates.

Every crate shares one cargo target directory, so the path dependencies (the C++ platform, the
derive libraries, the probe macros) are compiled once per toolchain and profile and reused by all
tests. The work directory defaults to build/e2e in the repository and can be moved with the
environment variable JORV_E2E_WORK (the CMake registration points it into the build tree).

Typical use:

    class MyTest(harness.CargoTestCase):
        def test_it(self):
            crate = self.make_crate("my_test_crate", {"src/main.rs": "fn main() {}"},
                                    dependencies={"jorv_bridge_probe": harness.path_dependency(
                                        "tests/bridge_probe")})
            result = crate.cargo("run")
            self.assertSucceeded(result)
"""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import textwrap
import unittest
from dataclasses import dataclass, field
from pathlib import Path
from typing import Mapping, Sequence

REPO_ROOT = Path(__file__).resolve().parents[2]
WORK_DIR = Path(os.environ.get("JORV_E2E_WORK", REPO_ROOT / "build" / "e2e"))
TARGET_DIR = WORK_DIR / "target"
CRATES_DIR = WORK_DIR / "crates"

# Subcommands that accept --offline; there are only path dependencies, so no network is needed.
_OFFLINE_SUBCOMMANDS = {"build", "check", "run", "rustc", "test", "package", "metadata", "tree"}


def _find_cargo() -> str:
    home_cargo = Path.home() / ".cargo" / "bin" / "cargo"
    found = shutil.which("cargo") or (str(home_cargo) if home_cargo.exists() else None)
    if found is None:
        raise RuntimeError("cargo not found on PATH or in ~/.cargo/bin")
    return found


def cargo_env(extra: Mapping[str, str] | None = None) -> dict[str, str]:
    """The environment for cargo: the shared target dir, no colours, rustup's bin on PATH."""
    env = dict(os.environ)
    bin_dir = str(Path.home() / ".cargo" / "bin")
    env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
    env["CARGO_TARGET_DIR"] = str(TARGET_DIR)
    env["CARGO_TERM_COLOR"] = "never"
    # Build settings of the calling environment would split the dependency cache.
    for name in ("RUSTFLAGS", "CARGO_BUILD_RUSTFLAGS", "CARGO_ENCODED_RUSTFLAGS"):
        env.pop(name, None)
    if extra:
        env.update(extra)
    return env


def has_toolchain(name: str) -> bool:
    """True when rustup has the toolchain `name` (e.g. "nightly")."""
    result = subprocess.run([_find_cargo(), f"+{name}", "--version"], env=cargo_env(),
                            capture_output=True, text=True)
    return result.returncode == 0


def cargo(args: Sequence[str], cwd: Path, toolchain: str | None = None,
          env: Mapping[str, str] | None = None, timeout: float = 900) -> subprocess.CompletedProcess:
    """Runs `cargo [+toolchain] <args>` in `cwd` (offline, shared target dir), capturing text."""
    args = list(args)
    if args and args[0] in _OFFLINE_SUBCOMMANDS and "--offline" not in args:
        args.insert(1, "--offline")
    command = [_find_cargo()] + ([f"+{toolchain}"] if toolchain else []) + args
    return subprocess.run(command, cwd=cwd, env=cargo_env(env), capture_output=True, text=True,
                          timeout=timeout)


def path_dependency(relative: str, **keys: str) -> str:
    """An inline TOML dependency on the package at `relative` (from the repository root)."""
    parts = [f'path = "{(REPO_ROOT / relative).as_posix()}"']
    parts += [f'{k} = "{v}"' for k, v in keys.items()]
    return "{ " + ", ".join(parts) + " }"


PROBE = path_dependency("tests/bridge_probe")


@dataclass
class DiagnosticSpan:
    file_name: str
    line_start: int
    column_start: int
    line_end: int
    column_end: int
    is_primary: bool
    text: str

    @property
    def start(self) -> tuple[int, int]:
        return (self.line_start, self.column_start)

    @property
    def end(self) -> tuple[int, int]:
        return (self.line_end, self.column_end)


@dataclass
class Diagnostic:
    """One compiler message of `--message-format=json`, with its children (notes, helps)."""
    level: str
    message: str
    code: str | None
    spans: list[DiagnosticSpan]
    children: list["Diagnostic"] = field(default_factory=list)
    rendered: str = ""

    @property
    def primary_span(self) -> DiagnosticSpan | None:
        return next((s for s in self.spans if s.is_primary), None)

    @staticmethod
    def from_json(data: dict) -> "Diagnostic":
        spans = []
        for s in data.get("spans", []):
            text = "".join(t.get("text", "") for t in s.get("text", []))
            spans.append(DiagnosticSpan(s["file_name"], s["line_start"], s["column_start"],
                                        s["line_end"], s["column_end"], s["is_primary"], text))
        code = data.get("code")
        return Diagnostic(
            level=data["level"],
            message=data["message"],
            code=code["code"] if code else None,
            spans=spans,
            children=[Diagnostic.from_json(c) for c in data.get("children", [])],
            rendered=data.get("rendered") or "",
        )


def diagnostics(cargo_stdout: str, level: str | None = "error") -> list[Diagnostic]:
    """The compiler messages in cargo's JSON output, optionally only those of one level.

    The summary line ("could not compile ...", "aborting due to ...") is left out.
    """
    found = []
    for line in cargo_stdout.splitlines():
        if not line.startswith("{"):
            continue
        record = json.loads(line)
        if record.get("reason") != "compiler-message":
            continue
        diagnostic = Diagnostic.from_json(record["message"])
        if diagnostic.message.startswith(("aborting due to", "could not compile")):
            continue
        if level is None or diagnostic.level == level:
            found.append(diagnostic)
    return found


@dataclass
class Crate:
    """A crate written for one test; `cargo(...)` runs cargo in its directory."""
    name: str
    path: Path

    def cargo(self, *args: str, toolchain: str | None = None,
              env: Mapping[str, str] | None = None) -> subprocess.CompletedProcess:
        return cargo(args, self.path, toolchain=toolchain, env=env)

    def build_json(self, *args: str, **kwargs) -> subprocess.CompletedProcess:
        """`cargo build --message-format=json`: diagnostics land on stdout."""
        return self.cargo("build", "--message-format=json", *args, **kwargs)

    def run(self, *args: str, **kwargs) -> subprocess.CompletedProcess:
        """`cargo run -q`: the program's output is stdout, cargo's is stderr."""
        return self.cargo("run", "-q", *args, **kwargs)

    def expanded(self, toolchain: str = "nightly") -> subprocess.CompletedProcess:
        """The crate after macro expansion, printed by rustc (needs a nightly toolchain)."""
        return self.cargo("rustc", "-q", "--profile=check", "--", "-Zunpretty=expanded",
                          toolchain=toolchain)


def manifest(name: str, dependencies: Mapping[str, str] | None = None,
             edition: str = "2021", extra: str = "") -> str:
    """Cargo.toml text of a standalone crate (its own `[workspace]`, so no parent claims it)."""
    lines = ["[package]", f'name = "{name}"', 'version = "0.0.0"', f'edition = "{edition}"',
             "publish = false", "", "[workspace]", "", "[dependencies]"]
    lines += [f"{k} = {v}" for k, v in (dependencies or {}).items()]
    return "\n".join(lines) + "\n" + (textwrap.dedent(extra) if extra else "")


def make_crate(name: str, files: Mapping[str, str],
               dependencies: Mapping[str, str] | None = None, edition: str = "2021",
               extra_manifest: str = "") -> Crate:
    """Writes a fresh crate `name` under the work directory and returns it.

    `files` maps paths relative to the crate (e.g. "src/main.rs") to their text; the text is
    dedented, so it can be written indented in the test. A "Cargo.toml" among them replaces the
    generated manifest. Names must be unique across tests: the target directory is shared.
    """
    path = CRATES_DIR / name
    if path.exists():
        shutil.rmtree(path)
    path.mkdir(parents=True)
    all_files = {"Cargo.toml": manifest(name, dependencies, edition, extra_manifest)}
    all_files.update(files)
    for relative, text in all_files.items():
        target = path / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(textwrap.dedent(text))
    return Crate(name, path)


def line_of(text: str, needle: str, occurrence: int = 1) -> tuple[int, int]:
    """1-based (line, column) of the `occurrence`-th `needle` in dedented `text`, as rustc counts
    them (columns in characters)."""
    text = textwrap.dedent(text)
    index = -1
    for _ in range(occurrence):
        index = text.index(needle, index + 1)
    line = text.count("\n", 0, index) + 1
    column = index - (text.rfind("\n", 0, index) + 1) + 1
    return (line, column)


class CargoTestCase(unittest.TestCase):
    """Base class with assertions on cargo results and diagnostics."""

    maxDiff = None

    def make_crate(self, name: str, files: Mapping[str, str],
                   dependencies: Mapping[str, str] | None = None, **kwargs) -> Crate:
        return make_crate(name, files, dependencies, **kwargs)

    def assertSucceeded(self, result: subprocess.CompletedProcess) -> None:
        if result.returncode != 0:
            self.fail(f"{' '.join(map(str, result.args))} failed ({result.returncode})\n"
                      f"--- stdout\n{result.stdout}\n--- stderr\n{result.stderr}")

    def assertFailed(self, result: subprocess.CompletedProcess) -> None:
        if result.returncode == 0:
            self.fail(f"{' '.join(map(str, result.args))} succeeded, expected a failure\n"
                      f"--- stdout\n{result.stdout}\n--- stderr\n{result.stderr}")

    def errors(self, result: subprocess.CompletedProcess) -> list[Diagnostic]:
        """The error diagnostics of a failed `--message-format=json` build."""
        self.assertFailed(result)
        return diagnostics(result.stdout)

    def assertOnlyError(self, result: subprocess.CompletedProcess, message: str) -> Diagnostic:
        """The build failed with exactly one error, whose message is `message`."""
        errors = self.errors(result)
        self.assertEqual([e.message for e in errors], [message],
                         "\n".join(e.rendered for e in errors) or result.stderr)
        return errors[0]

    def assertSpan(self, diagnostic: Diagnostic, start: tuple[int, int],
                   end: tuple[int, int] | None = None) -> None:
        """The primary span starts (and ends) at the given 1-based (line, column)."""
        span = diagnostic.primary_span
        self.assertIsNotNone(span, diagnostic.rendered)
        self.assertEqual(span.start, start, diagnostic.rendered)
        if end is not None:
            self.assertEqual(span.end, end, diagnostic.rendered)

    def assertPanicMessage(self, diagnostic: Diagnostic, message: str | None) -> None:
        """`diagnostic` is a panicked proc macro whose help note carries exactly `message`
        (None: a panic without a message)."""
        self.assertEqual(diagnostic.message, "proc macro panicked", diagnostic.rendered)
        helps = [c.message for c in diagnostic.children if c.level == "help"]
        expected = [] if message is None else [f"message: {message}"]
        self.assertEqual(helps, expected, diagnostic.rendered)

