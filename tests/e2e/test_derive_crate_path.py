"""The path under which the generated code names the asset crate, decided by the package
manifest: `jorv_asset` when the package lists it (or lists neither it nor the umbrella crate),
`::jorv::asset` when the umbrella crate `jorv` decides."""

import re
import unittest

import harness
from derive_support import HAS_NIGHTLY, JORV, JORV_ASSET, squeeze

DIRECT = "jorv_asset"
UMBRELLA = "::jorv::asset"


def program(use_path: str, entry: str) -> str:
    """Source that derives both traits through `use_path` (the path the package itself can
    name) and checks what the values visit; `entry` is `main` or a `#[test]` function."""
    header = "#[test]\nfn visits() {" if entry == "test" else "fn main() {"
    return f"""
        use {use_path}::{{dependencies_of, Handle}};

        #[derive({use_path}::Asset)]
        pub struct Probe {{ #[dependency] a: Handle<()>, b: Handle<()> }}

        #[derive({use_path}::VisitAssetDependencies)]
        pub enum ProbeEnum {{ A(#[dependency] Handle<()>), B }}

        fn is_asset<A: {use_path}::Asset>(_: &A) {{}}

        {header}
            let probe = Probe {{ a: Handle::new(1), b: Handle::new(2) }};
            is_asset(&probe);
            let ids: Vec<u64> = dependencies_of(&probe).iter()
                .chain(dependencies_of(&ProbeEnum::A(Handle::new(3))).iter())
                .chain(dependencies_of(&ProbeEnum::B).iter())
                .map(|id| id.0).collect();
            assert_eq!(ids, [1, 3]);
            println!("visited {{ids:?}}");
        }}
    """


def target_table(dependency: str) -> str:
    return f"\n[target.'cfg(unix)'.dependencies]\n{dependency}\n"


class CratePath(harness.CargoTestCase):
    def assertNamedPath(self, crate: harness.Crate, expected: str, *target: str) -> None:
        """With nightly, the expansion of `target` (default: the main target) names the asset
        crate as `expected` in both implementations, and nothing else."""
        if not HAS_NIGHTLY:
            return
        result = crate.cargo("rustc", "-q", "--profile=check", *target, "--",
                             "-Zunpretty=expanded", toolchain="nightly")
        self.assertSucceeded(result)
        text = squeeze(result.stdout)
        paths = re.findall(r"impl([\w:]*?)::(?:Asset|VisitAssetDependencies)forProbe\{", text)
        paths += re.findall(r"impl([\w:]*?)::VisitAssetDependenciesforProbeEnum", text)
        paths += re.findall(r"FnMut\(([\w:]*?)::UntypedAssetId\)", text)
        paths += re.findall(r"([:\w]*?)::VisitAssetDependencies::visit_dependencies\(", text)
        # Asset + visitor of Probe with its call, visitor of ProbeEnum with its call.
        self.assertEqual(paths, [expected] * 7, text)

    def test_dependencies_decide(self):
        cases = [
            ("jorv_derive_path_direct", {"jorv_asset": JORV_ASSET}, DIRECT, ""),
            # Only the umbrella crate: `jorv_asset` is not even in scope.
            ("jorv_derive_path_umbrella", {"jorv": JORV}, UMBRELLA, ""),
            ("jorv_derive_path_both", {"jorv": JORV, "jorv_asset": JORV_ASSET}, DIRECT, ""),
            # The first table that holds either key decides.
            ("jorv_derive_path_umbrella_first", {"jorv": JORV}, UMBRELLA,
             f"\n[dev-dependencies]\njorv_asset = {JORV_ASSET}\n"),
            # Platform tables are not searched: the fallback `jorv_asset` is used, and resolves.
            ("jorv_derive_path_target_only", {}, DIRECT,
             target_table(f"jorv_asset = {JORV_ASSET}")),
        ]
        for name, dependencies, expected, extra in cases:
            with self.subTest(name):
                use_path = "jorv::asset" if expected == UMBRELLA else "jorv_asset"
                crate = self.make_crate(name, {"src/main.rs": program(use_path, "main")},
                                        dependencies, extra_manifest=extra)
                result = crate.run()
                self.assertSucceeded(result)
                self.assertEqual(result.stdout, "visited [1, 3]\n")
                self.assertNamedPath(crate, expected)

    def test_umbrella_in_a_platform_table_is_not_found(self):
        # The fallback names `jorv_asset`, which this package cannot reach.
        crate = self.make_crate("jorv_derive_path_target_umbrella",
                                {"src/main.rs": program("jorv::asset", "main")},
                                extra_manifest=target_table(f"jorv = {JORV}"))
        result = crate.build_json()
        errors = self.errors(result)
        self.assertTrue(errors, result.stderr)
        self.assertTrue(all("jorv_asset" in e.message for e in errors),
                        "\n".join(e.rendered for e in errors))

    def test_dev_dependencies_serve_tests_and_examples(self):
        for key, dependency, expected in [("jorv_asset", JORV_ASSET, DIRECT),
                                          ("jorv", JORV, UMBRELLA)]:
            with self.subTest(key):
                use_path = "jorv::asset" if expected == UMBRELLA else "jorv_asset"
                crate = self.make_crate(
                    f"jorv_derive_path_dev_{key}",
                    {"src/lib.rs": "", "tests/visits.rs": program(use_path, "test"),
                     "examples/visits.rs": program(use_path, "main")},
                    extra_manifest=f"\n[dev-dependencies]\n{key} = {dependency}\n")
                tested = crate.cargo("test", "-q", "--test", "visits")
                self.assertSucceeded(tested)
                self.assertRegex(tested.stdout, r"test result: ok\. 1 passed")
                ran = crate.run("--example", "visits")
                self.assertSucceeded(ran)
                self.assertEqual(ran.stdout, "visited [1, 3]\n")
                self.assertNamedPath(crate, expected, "--test", "visits")
                self.assertNamedPath(crate, expected, "--example", "visits")


if __name__ == "__main__":
    unittest.main()
