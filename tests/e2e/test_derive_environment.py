"""Faults of the environment and the manifest, with rustc run directly under a controlled
environment: each ends the derive with a panic whose fixed message rustc reports."""

import os
import tempfile
import unittest
from pathlib import Path

import harness
from derive_support import build_macros_library, rustc_errors, rustc_lib

# Both derives: they must fail alike.
BOTH_DERIVES = """
#[derive(jorv_asset_macros::Asset)]
pub struct ByAsset;
#[derive(jorv_asset_macros::VisitAssetDependencies)]
pub enum ByVisitor { A(#[dependency] u8) }
"""

UNION = """
#[derive(jorv_asset_macros::Asset)]
pub union Bits { a: u32, b: f32 }
"""


class EnvironmentFaults(harness.CargoTestCase):
    @classmethod
    def setUpClass(cls):
        cls.library = build_macros_library()

    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="jorv_derive_env_")
        self.addCleanup(scratch.cleanup)
        self.scratch = Path(scratch.name)

    def compile(self, source: str, manifest_dir: str | bytes | None,
                cwd: Path | None = None) -> list[harness.Diagnostic]:
        """The errors of compiling `source` with only PATH, HOME (and rustup's choice of
        toolchain) and, unless None, CARGO_MANIFEST_DIR in the environment."""
        path = self.scratch / "lib.rs"
        path.write_text(source)
        env = {"PATH": str(Path.home() / ".cargo" / "bin") + os.pathsep + os.environ["PATH"],
               "HOME": str(Path.home())}
        # rustc must be the toolchain that built the library.
        for name in ("RUSTUP_HOME", "RUSTUP_TOOLCHAIN"):
            if name in os.environ:
                env[name] = os.environ[name]
        if manifest_dir is not None:
            env["CARGO_MANIFEST_DIR"] = manifest_dir
        result = rustc_lib(path, self.library, self.scratch, env, cwd)
        self.assertFailed(result)
        return rustc_errors(result.stderr)

    def assertPanics(self, errors: list[harness.Diagnostic], message: str, count: int) -> None:
        """`count` errors, each a panicked derive whose help note is exactly `message`."""
        rendered = "\n".join(e.rendered for e in errors)
        self.assertEqual([e.message for e in errors], ["proc-macro derive panicked"] * count,
                         rendered)
        for error in errors:
            self.assertEqual([(c.level, c.message) for c in error.children],
                             [("help", f"message: {message}")], rendered)

    def test_each_fault_is_reported_as_a_panic_of_both_derives(self):
        root = self.scratch
        (root / "missing").mkdir()
        (root / "directory" / "Cargo.toml").mkdir(parents=True)
        (root / "invalid").mkdir()
        (root / "invalid" / "Cargo.toml").write_text('[package]\nname = "x"\nname = "y"\n')
        (root / "latin1").mkdir()
        (root / "latin1" / "Cargo.toml").write_bytes(b'[package]\nname = "caf\xe9"\n')
        (root / "endless").mkdir()
        (root / "endless" / "Cargo.toml").symlink_to("/dev/zero")
        cases = [
            ("no variable", None, "CARGO_MANIFEST_DIR is not defined."),
            ("no manifest", f"{root}/missing",
             f"Cargo manifest does not exist at path {root}/missing/Cargo.toml"),
            ("directory named Cargo.toml", f"{root}/directory",
             f"Unable to read cargo manifest: {root}/directory/Cargo.toml"),
            ("invalid TOML", f"{root}/invalid",
             f"Failed to parse cargo manifest: {root}/invalid/Cargo.toml"),
            ("not UTF-8", f"{root}/latin1",
             f"Unable to read cargo manifest: {root}/latin1/Cargo.toml"),
            ("file that never ends", f"{root}/endless",
             f"Unable to read cargo manifest: {root}/endless/Cargo.toml"),
            # Used byte for byte, shown with U+FFFD for the byte that is not UTF-8.
            ("directory name not UTF-8", os.fsencode(root) + b"/caf\xe9",
             f"Cargo manifest does not exist at path {root}/caf\ufffd/Cargo.toml"),
        ]
        for name, manifest_dir, message in cases:
            with self.subTest(name):
                self.assertPanics(self.compile(BOTH_DERIVES, manifest_dir), message, 2)

    def test_empty_variable_names_the_manifest_in_the_current_directory(self):
        errors = self.compile(BOTH_DERIVES, "", cwd=self.scratch)
        self.assertPanics(errors, "Cargo manifest does not exist at path Cargo.toml", 2)

    def test_manifest_fault_comes_before_the_union_error(self):
        errors = self.compile(UNION, str(self.scratch))
        self.assertPanics(errors,
                          f"Cargo manifest does not exist at path {self.scratch}/Cargo.toml", 1)

    def test_valid_manifest_gives_no_panic(self):
        # The control case: the derives expand, and only the asset crate itself is missing.
        (self.scratch / "Cargo.toml").write_text('[package]\nname = "x"\n')
        errors = self.compile(BOTH_DERIVES, str(self.scratch))
        self.assertTrue(errors)
        for error in errors:
            self.assertNotIn("panicked", error.message, error.rendered)
            self.assertIn("jorv_asset", error.message, error.rendered)


if __name__ == "__main__":
    unittest.main()
