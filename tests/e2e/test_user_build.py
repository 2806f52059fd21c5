"""A user's build: crates outside this repository that use the derives, built the way a user
builds them. The README's example as written, the crate docs' examples, the oldest Rust the
crates declare, a build with neither CMake nor Ninja usable, and the one-line failure without a
C++ compiler."""

import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
from harness import REPO_ROOT, WORK_DIR

# A code block of a README whose first line names the file it shows ("# my_game/Cargo.toml",
# "// my_game/src/main.rs").
FILE_BLOCK = re.compile(r"```(?:toml|rust)\n(?:#|//) (\S+)\n(.*?)```", re.S)
OUTPUT_BLOCK = re.compile(r"`cargo run` prints:\n\n```text\n(.*?)```", re.S)
RUST_BLOCK = re.compile(r"```rust\n(.*?)```", re.S)
FIXTURE_DEPENDENCY = 'jorv_asset = { path = "../jorv/tests/fixtures/jorv_asset" }'
OWN_ASSET_DEPENDENCY = 'jorv_asset = { path = "../jorv_asset" }'
# Debian's own Rust, beside rustup's: the oldest toolchain a user may have.
SYSTEM_CARGO = Path("/usr/bin/cargo")
MISSING_COMPILER = ("a C++20 compiler is needed to build jorv_asset_macros: set CXX or install "
                    "g++ 12+ or clang 14+")


def readme() -> str:
    return (REPO_ROOT / "README.md").read_text()


def readme_files() -> dict[str, str]:
    """The files the README's "Using it" shows, by their path beside the checkout."""
    return {path: text for path, text in FILE_BLOCK.findall(readme())}


def projects_dir(name: str) -> Path:
    """A directory outside the repository, as a user's projects folder: `jorv` in it is the
    checkout (a link), and the checkout's `.cargo/config.toml`, which tools/setup writes where
    Debian's crate packages stand in for crates.io, is copied beside it when there is one. The
    same directory for every run from one work directory, so later runs reuse its builds."""
    digest = hashlib.sha1(str(WORK_DIR).encode()).hexdigest()[:10]
    root = Path(tempfile.gettempdir()) / f"jorv_user_build_{digest}" / name
    root.mkdir(parents=True, exist_ok=True)
    link = root / "jorv"
    if not link.is_symlink():
        link.symlink_to(REPO_ROOT, target_is_directory=True)
    config = REPO_ROOT / ".cargo" / "config.toml"
    if config.is_file():
        (root / ".cargo").mkdir(exist_ok=True)
        shutil.copy(config, root / ".cargo" / "config.toml")
    return root


def write_files(root: Path, files: dict[str, str]) -> None:
    for relative, text in files.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def failing_tools(directory: Path, names: list[str]) -> Path:
    """A directory of stand-ins for `names` that record their call and fail, to put first on
    PATH: a build that calls one of them shows it."""
    directory.mkdir(parents=True, exist_ok=True)
    for name in names:
        tool = directory / name
        tool.write_text(f"#!/bin/sh\ntouch '{directory}/{name}.called'\nexit 1\n")
        tool.chmod(0o755)
        (directory / f"{name}.called").unlink(missing_ok=True)
    return directory


class ReadmeExample(harness.CargoTestCase):
    """The README's example, pasted into new crates beside a checkout, builds and prints what
    the README says; the asset crate it describes serves the example as well."""

    def setUp(self):
        self.files = readme_files()
        self.expected = OUTPUT_BLOCK.search(readme())[1]

    def run_game(self, root: Path, target: Path, env: dict[str, str] | None = None):
        return harness.cargo(["run", "-q"], root / "my_game",
                             env={"CARGO_TARGET_DIR": str(target), **(env or {})})

    def test_builds_and_runs_with_the_stand_in_asset_crate_without_cmake_or_ninja(self):
        root = projects_dir("readme")
        game = {p: t for p, t in self.files.items() if p.startswith("my_game/")}
        self.assertEqual(set(game), {"my_game/Cargo.toml", "my_game/src/main.rs"})
        self.assertIn(FIXTURE_DEPENDENCY, game["my_game/Cargo.toml"])
        write_files(root, game)
        # From an empty target directory, so the build scripts run, with cmake and ninja
        # standing first on PATH as tools that fail.
        target = root / "target"
        shutil.rmtree(target, ignore_errors=True)
        tools = failing_tools(root / "failing-tools", ["cmake", "ninja"])
        path = f"{tools}{os.pathsep}{harness.cargo_env()['PATH']}"
        result = self.run_game(root, target, {"PATH": path})
        self.assertSucceeded(result)
        self.assertEqual(result.stdout, self.expected)
        self.assertEqual(sorted(p.name for p in tools.glob("*.called")), [])

    def test_the_described_asset_crate_serves_the_example(self):
        root = projects_dir("readme_own_asset_crate")
        self.assertIn(OWN_ASSET_DEPENDENCY, readme())
        files = dict(self.files)
        self.assertIn("jorv_asset/src/lib.rs", files)
        files["my_game/Cargo.toml"] = files["my_game/Cargo.toml"].replace(
            FIXTURE_DEPENDENCY, OWN_ASSET_DEPENDENCY)
        write_files(root, files)
        result = self.run_game(root, root / "target")
        self.assertSucceeded(result)
        self.assertEqual(result.stdout, self.expected)


class CrateDocs(harness.CargoTestCase):
    def test_doc_examples_of_the_macro_crate_pass(self):
        result = harness.cargo(["test", "--doc", "-p", "jorv_asset_macros"], REPO_ROOT)
        self.assertSucceeded(result)
        self.assertRegex(result.stdout, r"test result: ok\. [1-9]\d* passed")

    def test_example_of_the_package_readme_compiles(self):
        text = (REPO_ROOT / "jorv_asset_macros" / "README.md").read_text()
        blocks = RUST_BLOCK.findall(text)
        self.assertEqual(len(blocks), 1)
        crate = self.make_crate("user_build_package_readme", {"src/lib.rs": blocks[0]},
                                {"jorv_asset": harness.path_dependency("tests/fixtures/jorv_asset")})
        self.assertSucceeded(crate.cargo("build"))


class OldestRust(harness.CargoTestCase):
    @unittest.skipUnless(SYSTEM_CARGO.exists(), "Debian's cargo is not installed in /usr/bin "
                         "(tools/setup installs the packages rustc and cargo)")
    def test_readme_example_builds_and_runs_with_debians_rust(self):
        version = subprocess.run(["/usr/bin/rustc", "--version"], capture_output=True,
                                 text=True, check=True).stdout.split()[1]
        declared = re.search(r'rust-version = "([\d.]+)"',
                             (REPO_ROOT / "jorv_asset_macros" / "Cargo.toml").read_text())[1]
        as_numbers = lambda v: [int(n) for n in v.split(".")]  # noqa: E731
        self.assertLessEqual(as_numbers(declared), as_numbers(version))
        root = projects_dir("oldest_rust")
        write_files(root, {p: t for p, t in readme_files().items() if p.startswith("my_game/")})
        # Only Debian's toolchain on PATH, and no rustup override.
        env = {k: v for k, v in os.environ.items() if not k.startswith("RUSTUP")}
        env.update(PATH=f"/usr/bin{os.pathsep}/bin", CARGO_TARGET_DIR=str(root / "target"),
                   CARGO_TERM_COLOR="never")
        result = subprocess.run([str(SYSTEM_CARGO), "run", "-q", "--offline"],
                                cwd=root / "my_game", env=env, capture_output=True, text=True,
                                timeout=900)
        self.assertSucceeded(result)
        self.assertEqual(result.stdout, OUTPUT_BLOCK.search(readme())[1], f"rustc {version}")


class MissingCompiler(harness.CargoTestCase):
    def test_build_stops_with_one_line_saying_what_is_missing(self):
        root = projects_dir("missing_compiler")
        write_files(root, {p: t for p, t in readme_files().items() if p.startswith("my_game/")})
        result = harness.cargo(["build"], root / "my_game", env={
            "CARGO_TARGET_DIR": str(root / "target"), "CXX": str(root / "no-such-compiler")})
        self.assertFailed(result)
        self.assertIn(MISSING_COMPILER + "\n", result.stderr)


if __name__ == "__main__":
    unittest.main()
