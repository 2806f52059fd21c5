"""The generated implementations as the compiler prints them after expansion (nightly's
`-Zunpretty=expanded`), compared with the expected Rust text modulo whitespace."""

import unittest

import harness
from derive_support import HAS_NIGHTLY, JORV, JORV_ASSET, impl_blocks, module, squeeze

DIRECT = "jorv_asset"
UMBRELLA = "::jorv::asset"


def visitor(head: str, body: str, path: str = DIRECT, param: str = "visit") -> str:
    """The `VisitAssetDependencies` implementation with the head `head` (from `impl` to the self
    type and where clause) and the method body `body`."""
    return (f"{head} {{ fn visit_dependencies(&self, {param}: &mut impl "
            f"::core::ops::FnMut({path}::UntypedAssetId)) {{ {body} }} }}")


def call(argument: str, path: str = DIRECT) -> str:
    return f"{path}::VisitAssetDependencies::visit_dependencies({argument}, visit);"


# Each module holds one example; the generated implementations must be exactly these, in order.
DIRECT_CRATE = """
#![allow(dead_code, non_camel_case_types)]
use jorv_asset::{Asset, Handle, VisitAssetDependencies};
pub type H = Handle<()>;
pub type X = Handle<()>;
pub type Y = Option<Handle<()>>;

mod unit_asset { use super::*; #[derive(Asset)] pub struct Empty; }
mod bounded_asset { use super::*; #[derive(Asset)] pub struct S<T: Clone = u8>(T) where T: Send; }
mod visitor_alone { use super::*; #[derive(VisitAssetDependencies)] pub struct Marker; }
mod generics_full {
    use super::*;
    #[derive(VisitAssetDependencies)]
    pub struct G<'a, T: Clone + 'a = u8, const N: usize = 3>(&'a [T; N]) where T: Default;
}
mod generics_attribute {
    use super::*;
    #[derive(Asset)]
    pub struct G<#[allow(unused)] T: Copy,>(T) where T: Send,;
}
mod generics_lifetimes {
    use super::*;
    #[derive(VisitAssetDependencies)]
    pub struct G<'a: 'b, 'b>(&'a &'b u8);
}
mod generics_empty { use super::*; #[derive(VisitAssetDependencies)] pub struct G<> where {} }
mod fields_named {
    use super::*;
    #[derive(VisitAssetDependencies)]
    pub struct S { #[dependency] a: X, b: u32, #[dependency] c: Y }
}
mod fields_tuple {
    use super::*;
    #[derive(VisitAssetDependencies)]
    pub struct T(u8, #[dependency] H);
}
mod fields_raw {
    use super::*;
    #[derive(VisitAssetDependencies)]
    pub struct R { #[dependency] r#type: H, r#fn: H }
}
mod enum_mixed {
    use super::*;
    #[derive(VisitAssetDependencies)]
    pub enum E { A { #[dependency] h: X }, B(u8), C(u8, #[dependency] X) }
}
mod enum_all_marked {
    use super::*;
    #[derive(VisitAssetDependencies)]
    pub enum E { A { #[dependency] a: X, #[dependency] b: X } }
}
mod enum_raw_names {
    use super::*;
    #[derive(VisitAssetDependencies)]
    pub enum E { r#loop(#[dependency] H), V { #[dependency] r#type: H, #[dependency] r#in: H } }
}
mod enum_empty { use super::*; #[derive(VisitAssetDependencies)] pub enum E {} }
"""

DIRECT_EXPECTED = {
    "unit_asset": [
        "impl jorv_asset::Asset for Empty {}",
        visitor("impl jorv_asset::VisitAssetDependencies for Empty", ""),
    ],
    "bounded_asset": [
        "impl<T: Clone> jorv_asset::Asset for S<T> where T: Send {}",
        visitor("impl<T: Clone> jorv_asset::VisitAssetDependencies for S<T> where T: Send", ""),
    ],
    "visitor_alone": [visitor("impl jorv_asset::VisitAssetDependencies for Marker", "")],
    "generics_full": [
        visitor("impl<'a, T: Clone + 'a, const N: usize> jorv_asset::VisitAssetDependencies "
                "for G<'a, T, N> where T: Default", ""),
    ],
    "generics_attribute": [
        "impl<#[allow(unused)] T: Copy,> jorv_asset::Asset for G<T,> where T: Send, {}",
        visitor("impl<#[allow(unused)] T: Copy,> jorv_asset::VisitAssetDependencies for G<T,> "
                "where T: Send,", ""),
    ],
    "generics_lifetimes": [
        visitor("impl<'a: 'b, 'b> jorv_asset::VisitAssetDependencies for G<'a, 'b>", ""),
    ],
    "generics_empty": [visitor("impl jorv_asset::VisitAssetDependencies for G", "")],
    "fields_named": [
        visitor("impl jorv_asset::VisitAssetDependencies for S",
                call("&self.a") + call("&self.c")),
    ],
    "fields_tuple": [visitor("impl jorv_asset::VisitAssetDependencies for T", call("&self.1"))],
    "fields_raw": [
        visitor("impl jorv_asset::VisitAssetDependencies for R", call("&self.r#type")),
    ],
    "enum_mixed": [
        visitor("impl jorv_asset::VisitAssetDependencies for E",
                "match self { Self::A { h: __self_h, .. } => { " + call("__self_h") + " } "
                "Self::C { 1: __self_1, .. } => { " + call("__self_1") + " } , _ => {} }"),
    ],
    "enum_all_marked": [
        visitor("impl jorv_asset::VisitAssetDependencies for E",
                "match self { Self::A { a: __self_a, b: __self_b, .. } => { "
                + call("__self_a") + call("__self_b") + " } , _ => {} }"),
    ],
    # A raw field name loses its `r#` in the binding: `__self_r#type` is no identifier.
    "enum_raw_names": [
        visitor("impl jorv_asset::VisitAssetDependencies for E",
                "match self { Self::r#loop { 0: __self_0, .. } => { " + call("__self_0") + " } "
                "Self::V { r#type: __self_type, r#in: __self_in, .. } => { "
                + call("__self_type") + call("__self_in") + " } , _ => {} }"),
    ],
    "enum_empty": [visitor("impl jorv_asset::VisitAssetDependencies for E", "", param="_visit")],
}

UMBRELLA_CRATE = """
#![allow(dead_code)]
use jorv::asset::{Asset, Handle, VisitAssetDependencies};
pub type H = Handle<()>;

mod unit_asset { use super::*; #[derive(Asset)] pub struct Empty; }
mod fields_tuple {
    use super::*;
    #[derive(VisitAssetDependencies)]
    pub struct T(u8, #[dependency] H);
}
mod enum_unmarked { use super::*; #[derive(VisitAssetDependencies)] pub enum E<T> { A(T), B } }
mod enum_marked {
    use super::*;
    #[derive(VisitAssetDependencies)]
    pub enum E { A(#[dependency] H) }
}
"""

UMBRELLA_EXPECTED = {
    "unit_asset": [
        "impl ::jorv::asset::Asset for Empty {}",
        visitor("impl ::jorv::asset::VisitAssetDependencies for Empty", "", UMBRELLA),
    ],
    "fields_tuple": [
        visitor("impl ::jorv::asset::VisitAssetDependencies for T", call("&self.1", UMBRELLA),
                UMBRELLA),
    ],
    "enum_unmarked": [
        visitor("impl<T> ::jorv::asset::VisitAssetDependencies for E<T>", "", UMBRELLA,
                param="_visit"),
    ],
    "enum_marked": [
        visitor("impl ::jorv::asset::VisitAssetDependencies for E",
                "match self { Self::A { 0: __self_0, .. } => { " + call("__self_0", UMBRELLA)
                + " } , _ => {} }", UMBRELLA),
    ],
}

# Lifetimes after type parameters: the compiler rejects the item only after expansion, so the
# expansion still shows how the derive reorders them.
ORDER_CRATE = """
use jorv_asset::VisitAssetDependencies;
#[derive(VisitAssetDependencies)]
pub struct LastLifetime<T, 'b>(&'b T);
#[derive(VisitAssetDependencies)]
pub struct MiddleLifetime<T, 'a, U>(&'a T, U);
"""

ORDER_EXPECTED = [
    visitor("impl<'b, T,> jorv_asset::VisitAssetDependencies for LastLifetime<'b, T,>", ""),
    visitor("impl<'a, T, U> jorv_asset::VisitAssetDependencies for MiddleLifetime<'a, T, U>", ""),
]


@unittest.skipUnless(HAS_NIGHTLY, "needs the nightly toolchain for -Zunpretty=expanded")
class ExpandedText(harness.CargoTestCase):
    def assertModules(self, expanded: str, expected: dict[str, list[str]]) -> None:
        for name, impls in expected.items():
            with self.subTest(name):
                text = module(expanded, name)
                self.assertEqual([squeeze(b) for b in impl_blocks(text)],
                                 [squeeze(i) for i in impls], text)

    def test_printed_examples_with_the_direct_path(self):
        crate = self.make_crate("jorv_derive_expansion_direct", {"src/lib.rs": DIRECT_CRATE},
                                {"jorv_asset": JORV_ASSET})
        self.assertSucceeded(crate.cargo("build", "-q"))
        result = crate.expanded()
        self.assertSucceeded(result)
        self.assertModules(result.stdout, DIRECT_EXPECTED)

    def test_printed_examples_with_the_umbrella_path(self):
        crate = self.make_crate("jorv_derive_expansion_umbrella",
                                {"src/lib.rs": UMBRELLA_CRATE}, {"jorv": JORV})
        self.assertSucceeded(crate.cargo("build", "-q"))
        result = crate.expanded()
        self.assertSucceeded(result)
        self.assertModules(result.stdout, UMBRELLA_EXPECTED)

    def test_lifetimes_are_printed_first(self):
        crate = self.make_crate("jorv_derive_expansion_order", {"src/lib.rs": ORDER_CRATE},
                                {"jorv_asset": JORV_ASSET})
        result = crate.expanded()
        # The only complaints are the compiler's own, about the items' parameter order.
        self.assertEqual(result.stderr.count("lifetime parameters must be declared prior"), 2,
                         result.stderr)
        self.assertEqual([squeeze(b) for b in impl_blocks(result.stdout)],
                         [squeeze(i) for i in ORDER_EXPECTED], result.stdout)


if __name__ == "__main__":
    unittest.main()
