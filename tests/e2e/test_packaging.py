"""The shipped artefacts: the derive library's exported symbols, and packages that build from
their own file lists."""

import re
import shutil
import subprocess
import unittest

import harness
from harness import REPO_ROOT

# Package name -> directory, in dependency order.
PACKAGES = {
    "jorv_build": "platform/build_helper",
    "jorv_platform": "platform",
    "jorv_macro_utils": "jorv_macro_utils",
    "jorv_asset_macros": "jorv_asset_macros",
}

# Files that cargo generates into a package; the rest must exist in the source tree.
GENERATED = {".cargo_vcs_info.json", "Cargo.lock", "Cargo.toml.orig"}
CXX_SUFFIXES = (".cpp", ".hpp", ".h")
# Folders of tests, fuzz targets and tools: their files are no part of a package's build.
NOT_SHIPPED_DIRS = {"tests", "testing", "fuzz", "tools"}
# What every package carries besides its build inputs.
DOCUMENTS = {"README.md", "LICENSE-MIT", "LICENSE-APACHE"}


def package_list(package: str) -> list[str]:
    result = harness.cargo(["package", "--list", "-p", package, "--allow-dirty"], REPO_ROOT)
    if result.returncode != 0:
        raise AssertionError(f"cargo package --list -p {package} failed:\n{result.stderr}")
    return result.stdout.split()


def build_inputs(directory: str) -> set[str]:
    """The files a package's standalone build reads: its manifest and build script, its Rust
    and C++ sources outside the folders of tests, fuzz targets and tools and nested packages."""
    root = REPO_ROOT / directory
    nested = {(REPO_ROOT / d) for d in PACKAGES.values()} - {root}
    found = set()
    for path in root.rglob("*"):
        relative = path.relative_to(root)
        if not path.is_file() or NOT_SHIPPED_DIRS & set(relative.parts[:-1]):
            continue
        if any(path.is_relative_to(n) for n in nested) or relative.parts[0] in ("target", "build"):
            continue
        if path.name in ("Cargo.toml", "build.rs") or path.suffix in CXX_SUFFIXES + (".rs",):
            found.add(relative.as_posix())
    return found


class ExportedSymbols(harness.CargoTestCase):
    def test_release_library_exports_only_the_declarations_and_metadata(self):
        result = harness.cargo(["build", "--release", "-p", "jorv_asset_macros"], REPO_ROOT)
        self.assertSucceeded(result)
        library = harness.TARGET_DIR / "release" / "libjorv_asset_macros.so"
        nm = subprocess.run(["nm", "-D", "--defined-only", str(library)], capture_output=True,
                            text=True, check=True)
        names = sorted(line.split()[-1] for line in nm.stdout.splitlines() if line.strip())
        self.assertEqual(len(names), 2, nm.stdout)
        self.assertTrue(names[0].startswith("__rustc_proc_macro_decls_"), names)
        self.assertTrue(names[1].startswith("rust_metadata_jorv_asset_macros_"), names)
        # libstdc++ is linked in (GNU/Linux); another C++ library stays the system's shared one.
        dynamic = subprocess.run(["readelf", "-d", str(library)], capture_output=True, text=True,
                                 check=True).stdout
        needed = re.findall(r"\(NEEDED\).*\[(.*)\]", dynamic)
        self.assertFalse([n for n in needed if n.startswith("libstdc++")], needed)


class PackageContents(harness.CargoTestCase):
    def test_file_lists_hold_every_build_input(self):
        for package, directory in PACKAGES.items():
            with self.subTest(package):
                listed = set(package_list(package))
                missing = (build_inputs(directory) | DOCUMENTS) - listed
                self.assertEqual(missing, set(), f"{package} does not ship these")
                self.assertIn("Cargo.toml", listed)
                if package != "jorv_build":
                    self.assertIn("build.rs", listed)

    def test_packages_carry_no_tests_or_developer_build_files(self):
        for package in PACKAGES:
            with self.subTest(package):
                extra = [f for f in package_list(package)
                         if NOT_SHIPPED_DIRS & set(f.split("/")[:-1])
                         or f.endswith("CMakeLists.txt")]
                self.assertEqual(extra, [], f"{package} ships these")

    def test_build_helper_packages(self):
        # The only package without path dependencies; the others resolve theirs against a
        # registry when packaged, so for them the file lists are what can be checked offline.
        result = harness.cargo(["package", "-p", "jorv_build", "--allow-dirty", "--no-verify"],
                               REPO_ROOT)
        self.assertSucceeded(result)
        self.assertTrue((harness.TARGET_DIR / "package" / "jorv_build-0.1.0.crate").is_file())

    def test_packages_build_from_their_file_lists_alone(self):
        # As a registry would: each package's listed files alone in a directory of its own,
        # beside the others, with its path dependencies pointed at those directories.
        staging = harness.WORK_DIR / "staging"
        if staging.exists():
            shutil.rmtree(staging)
        by_dir = {(REPO_ROOT / d).resolve(): name for name, d in PACKAGES.items()}
        for package, directory in PACKAGES.items():
            source = REPO_ROOT / directory
            for relative in package_list(package):
                if relative in GENERATED:
                    continue
                target = staging / package / relative
                target.parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(source / relative, target)

            def repoint(match: re.Match) -> str:
                name = by_dir[(source / match[1]).resolve()]
                return f'{{ path = "../{name}"'

            manifest = staging / package / "Cargo.toml"
            # Dev-dependencies (the doc examples' asset crate) are not published either.
            text = re.sub(r"\n\[dev-dependencies\]\n(?:[^\[\n].*\n)*", "\n", manifest.read_text())
            manifest.write_text(re.sub(r'\{ path = "([^"]*)"', repoint, text))
        members = ", ".join(f'"{name}"' for name in PACKAGES)
        (staging / "Cargo.toml").write_text(f'[workspace]\nresolver = "2"\nmembers = [{members}]\n')
        result = harness.cargo(["build", "-p", "jorv_asset_macros"], staging)
        self.assertSucceeded(result)

if __name__ == "__main__":
    unittest.main()
