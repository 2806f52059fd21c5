"""Items that `macro_rules!` macros build, fragment by fragment, against the same items written
by hand: the derives must print the same implementations, visit the same fields and report a
missing trait at the same token of the source.

rustc hands the derive some fragments (`ty`, `path`, `expr`, `literal`, `block`, `meta`, `vis`,
and `lifetime`) wrapped in groups without delimiters; `ident` and `tt` arrive as plain tokens."""

from __future__ import annotations

import unittest
from dataclasses import dataclass

import harness
from derive_support import (HAS_NIGHTLY, JORV_ASSET, REPORT_FN, impl_blocks, module,
                            parse_report, squeeze)


@dataclass
class Row:
    name: str
    # Macro definitions and invocations that build the items.
    built: str
    # The same items as written by hand.
    hand: str
    # A Rust expression of type `Vec<u64>` over the row's items (the same text in both modules).
    value: str
    # The visits `value` must report; ids of 90 and above belong to unmarked fields.
    expected: list[int]


ROWS = [
    # `$l:lifetime` as a lifetime parameter, in bounds, a where clause and field types.
    Row("lifetime",
        """
        macro_rules! lifetime_item { ($l:lifetime) => {
            #[derive(VisitAssetDependencies)]
            pub struct Lt<$l, 'b: $l, T: $l = u8> where 'b: $l, T: $l {
                #[dependency] a: &$l H, #[dependency] b: &'b [H; 1], c: &$l T,
            }
        } }
        lifetime_item!('x);
        """,
        """
        #[derive(VisitAssetDependencies)]
        pub struct Lt<'x, 'b: 'x, T: 'x = u8> where 'b: 'x, T: 'x {
            #[dependency] a: &'x H, #[dependency] b: &'b [H; 1], c: &'x T,
        }
        """,
        "ids(&Lt::<u8> { a: &h(1), b: &[h(2)], c: &0 })", [1, 2]),
    # `$x:ident` as the item's, a generic parameter's, a field's and the variants' names.
    Row("ident",
        """
        macro_rules! ident_item { ($s:ident, $t:ident, $f:ident, $e:ident, $v:ident, $w:ident) => {
            #[derive(Asset)]
            pub struct $s<$t: VisitAssetDependencies> { #[dependency] $f: $t, other: H }
            #[derive(VisitAssetDependencies)]
            pub enum $e<$t> { $v { #[dependency] $f: H, other: $t }, $w(#[dependency] H, $t) }
        } }
        ident_item!(Id, T, field, IdEnum, Named, Tuple);
        """,
        """
        #[derive(Asset)]
        pub struct Id<T: VisitAssetDependencies> { #[dependency] field: T, other: H }
        #[derive(VisitAssetDependencies)]
        pub enum IdEnum<T> { Named { #[dependency] field: H, other: T }, Tuple(#[dependency] H, T) }
        """,
        "[ids(&Id { field: h(1), other: h(91) }), "
        "ids(&IdEnum::<u8>::Named { field: h(2), other: 0 }), "
        "ids(&IdEnum::<u8>::Tuple(h(3), 0))].concat()", [1, 2, 3]),
    # `$t:ty` as a default, a const parameter's type, in a where clause and as field types.
    Row("ty",
        """
        macro_rules! ty_item { ($t:ty, $n:ty) => {
            #[derive(VisitAssetDependencies)]
            pub struct Ty<A: VisitAssetDependencies = $t, const N: $n = 2>
            where $t: Clone, Vec<$t>: Clone { #[dependency] a: $t, #[dependency] b: [A; N], c: Vec<$t> }
            #[derive(VisitAssetDependencies)]
            pub struct TyTuple(#[dependency] $t, $t);
        } }
        ty_item!(Option<H>, usize);
        """,
        """
        #[derive(VisitAssetDependencies)]
        pub struct Ty<A: VisitAssetDependencies = Option<H>, const N: usize = 2>
        where Option<H>: Clone, Vec<Option<H>>: Clone { #[dependency] a: Option<H>, #[dependency] b: [A; N], c: Vec<Option<H>> }
        #[derive(VisitAssetDependencies)]
        pub struct TyTuple(#[dependency] Option<H>, Option<H>);
        """,
        "[ids(&Ty::<H, 2> { a: Some(h(1)), b: [h(2), h(3)], c: vec![Some(h(91))] }), "
        "ids(&TyTuple(Some(h(4)), Some(h(92))))].concat()", [1, 2, 3, 4]),
    # `$p:path` as an attribute, a bound and a field type.
    Row("path",
        """
        macro_rules! path_item { ($a:path, $b:path, $t:path) => {
            #[derive(VisitAssetDependencies)]
            pub struct Pa<A: $b> where A: $b { #[$a] a: A, #[$a] b: $t, c: $t }
        } }
        path_item!(dependency, VisitAssetDependencies, jorv_asset::Handle<()>);
        """,
        """
        #[derive(VisitAssetDependencies)]
        pub struct Pa<A: VisitAssetDependencies> where A: VisitAssetDependencies {
            #[dependency] a: A, #[dependency] b: jorv_asset::Handle<()>, c: jorv_asset::Handle<()>
        }
        """,
        "ids(&Pa { a: h(1), b: h(2), c: h(91) })", [1, 2]),
    # `$m:meta` as attributes of the item and of fields, with and without arguments.
    Row("meta",
        """
        macro_rules! meta_item { ($m:meta, $n:meta, $o:meta) => {
            #[derive(VisitAssetDependencies)]
            #[$o]
            pub struct Me { #[$m] a: H, #[$n] b: H, #[$o] c: H }
        } }
        meta_item!(dependency, dependency(x), allow(unused));
        """,
        """
        #[derive(VisitAssetDependencies)]
        #[allow(unused)]
        pub struct Me { #[dependency] a: H, #[dependency(x)] b: H, #[allow(unused)] c: H }
        """,
        "ids(&Me { a: h(1), b: h(2), c: h(91) })", [1, 2]),
    # `$v:vis` of items and fields, empty (inherited) or not.
    Row("vis",
        """
        macro_rules! vis_item { ($v:vis struct $n:ident, $w:vis) => {
            #[derive(VisitAssetDependencies)]
            $v struct $n { $v a: H, #[dependency] $w b: H }
            #[derive(VisitAssetDependencies)]
            $w struct VisTuple($v H, #[dependency] $w H);
        } }
        vis_item!(struct Vis, pub(crate));
        """,
        """
        #[derive(VisitAssetDependencies)]
        struct Vis { a: H, #[dependency] pub(crate) b: H }
        #[derive(VisitAssetDependencies)]
        pub(crate) struct VisTuple(H, #[dependency] pub(crate) H);
        """,
        "[ids(&Vis { a: h(91), b: h(1) }), ids(&VisTuple(h(92), h(2)))].concat()", [1, 2]),
    # `$e:expr`, `$l:literal` and `$b:block` as discriminants, const defaults and array lengths.
    Row("expr",
        """
        macro_rules! expr_item { ($e:expr, $s:expr, $l:literal, $b:block) => {
            #[derive(VisitAssetDependencies)]
            #[repr(u8)]
            pub enum Ex { A = $e, B = $l, C = $b }
            #[derive(VisitAssetDependencies)]
            pub struct ExLen<const N: usize = $s, const M: usize = $b, const L: usize = $l> {
                #[dependency] a: [H; $e], #[dependency] b: [H; $l], c: [H; $b],
            }
        } }
        expr_item!(1 + 1, 3, 5, { 7 });
        """,
        """
        #[derive(VisitAssetDependencies)]
        #[repr(u8)]
        pub enum Ex { A = 1 + 1, B = 5, C = { 7 } }
        #[derive(VisitAssetDependencies)]
        pub struct ExLen<const N: usize = 3, const M: usize = { 7 }, const L: usize = 5> {
            #[dependency] a: [H; 1 + 1], #[dependency] b: [H; 5], c: [H; { 7 }],
        }
        """,
        "[vec![Ex::A as u64, Ex::B as u64, Ex::C as u64], ids(&Ex::A), "
        "ids(&ExLen::<3> { a: [h(11), h(12)], b: std::array::from_fn(|i| 20 + i as u64).map(h), "
        "c: std::array::from_fn(|_| h(99)) })].concat()", [2, 5, 7, 11, 12, 20, 21, 22, 23, 24]),
    # `tt` fragments: the whole item, a lifetime, an attribute's brackets and a name.
    Row("tt",
        """
        macro_rules! tt_item { ($($item:tt)*) => { $($item)* } }
        tt_item! { #[derive(VisitAssetDependencies)] pub struct Tt<'a, T> { #[dependency] a: &'a H, b: T } }
        macro_rules! tt_parts { ($l:tt, $a:tt, $n:tt) => {
            #[derive(VisitAssetDependencies)]
            pub struct $n<$l> { #$a x: &$l H, y: &$l H }
        } }
        tt_parts!('q, [dependency], TtParts);
        """,
        """
        #[derive(VisitAssetDependencies)] pub struct Tt<'a, T> { #[dependency] a: &'a H, b: T }
        #[derive(VisitAssetDependencies)]
        pub struct TtParts<'q> { #[dependency] x: &'q H, y: &'q H }
        """,
        "[ids(&Tt { a: &h(1), b: 0 }), ids(&TtParts { x: &h(2), y: &h(92) })].concat()", [1, 2]),
    # `$i:item`: the whole item in one fragment.
    Row("item",
        """
        macro_rules! item_item { ($i:item) => { $i } }
        item_item! { #[derive(VisitAssetDependencies)] pub struct It { #[dependency] a: H, b: H } }
        """,
        """
        #[derive(VisitAssetDependencies)] pub struct It { #[dependency] a: H, b: H }
        """,
        "ids(&It { a: h(1), b: h(91) })", [1]),
    # Fragments that one macro passes on to another, some as `tt`.
    Row("nested",
        """
        macro_rules! outer { ($l:lifetime, $t:ty, $e:expr, $n:ident, $m:meta, $v:vis) => {
            inner!($l, $t, $e, $n, $m, $v, $l);
        } }
        macro_rules! inner {
            ($l:lifetime, $t:ty, $e:tt, $n:ident, $m:meta, $v:vis, $k:tt) => {
                #[derive(VisitAssetDependencies)]
                $v struct $n<$k, X: $l = $t> where $t: $l {
                    #[$m] a: &$l $t, #[$m] b: [$t; $e], c: X,
                }
            };
        }
        outer!('n, H, 2, Nest, dependency, pub);
        """,
        """
        #[derive(VisitAssetDependencies)]
        pub struct Nest<'n, X: 'n = H> where H: 'n {
            #[dependency] a: &'n H, #[dependency] b: [H; 2], c: X,
        }
        """,
        "ids(&Nest::<H> { a: &h(1), b: [h(2), h(3)], c: h(91) })", [1, 2, 3]),
]

PRELUDE = """
#![allow(dead_code, unused_parens, non_camel_case_types)]
use jorv_asset::{dependencies_of, Asset, Handle, VisitAssetDependencies};

pub type H = Handle<()>;
pub fn h(id: u64) -> H { Handle::new(id) }
pub fn ids(value: &impl VisitAssetDependencies) -> Vec<u64> {
    dependencies_of(value).iter().map(|id| id.0).collect()
}
"""


def _module(name: str, items: str, with_values: bool) -> str:
    values = "".join(f"pub fn {row.name}() -> Vec<u64> {{ {row.value} }}\n" for row in ROWS)
    return (f"mod {name} {{\nuse super::*;\n{items}\n"
            f"{values if with_values else ''}}}\n")


def program() -> str:
    """Both modules of every row and a `main` that reports each row's visits from both."""
    built = "".join(row.built for row in ROWS)
    hand = "".join(row.hand for row in ROWS)
    reports = "".join(f'    report("built::{r.name}", built::{r.name}());\n'
                      f'    report("hand::{r.name}", hand::{r.name}());\n' for r in ROWS)
    return (PRELUDE + REPORT_FN + _module("built", built, True) + _module("hand", hand, True)
            + "fn main() {\n" + reports + "}\n")


# A marked field whose type lacks the trait: the compiler's error for the built item must land on
# the source of the same token as for the hand-written one (the derive's path, or the field's
# name for an enum's named field), found in the macro's definition or in its invocation.
ERRORS = """
use jorv_asset::VisitAssetDependencies;
mod built {
    use super::*;
    macro_rules! unvisitable { ($s:ident, $e:ident, $f:ident, $t:ty, $m:meta) => {
        #[derive(VisitAssetDependencies)]
        pub struct $s { #[$m] $f: $t }
        #[derive(VisitAssetDependencies)]
        pub enum $e { Named { #[$m] $f: $t } }
    } }
    unvisitable!(Field, Variant, built_count, u32, dependency);
}
mod hand {
    use super::*;
    #[derive(VisitAssetDependencies)]
    pub struct Field { #[dependency] hand_count: u32 }
    #[derive(VisitAssetDependencies)]
    pub enum Variant { Named { #[dependency] hand_count: u32 } }
}
"""


class MacroBuiltItems(harness.CargoTestCase):
    def test_built_items_visit_what_hand_written_ones_visit(self):
        crate = self.make_crate("jorv_derive_macro_built", {"src/main.rs": program()},
                                {"jorv_asset": JORV_ASSET})
        result = crate.run()
        self.assertSucceeded(result)
        report = parse_report(result.stdout)
        for row in ROWS:
            with self.subTest(row.name):
                self.assertEqual(report.get(f"hand::{row.name}"), row.expected)
                self.assertEqual(report.get(f"built::{row.name}"), row.expected)

    @unittest.skipUnless(HAS_NIGHTLY, "needs the nightly toolchain for -Zunpretty=expanded")
    def test_built_items_expand_to_the_hand_written_text(self):
        crate = self.make_crate("jorv_derive_macro_built_expansion", {"src/main.rs": program()},
                                {"jorv_asset": JORV_ASSET})
        result = crate.expanded()
        self.assertSucceeded(result)
        built = [squeeze(b) for b in impl_blocks(module(result.stdout, "built"))]
        hand = [squeeze(b) for b in impl_blocks(module(result.stdout, "hand"))]
        self.assertEqual(len(hand), 16, hand)
        self.assertEqual(built, hand)

    def test_a_missing_trait_is_reported_at_the_same_token(self):
        crate = self.make_crate("jorv_derive_macro_built_errors", {"src/lib.rs": ERRORS},
                                {"jorv_asset": JORV_ASSET})
        errors = self.errors(crate.build_json())
        rendered = "\n".join(e.rendered for e in errors)
        self.assertTrue(errors, rendered)
        for error in errors:
            self.assertRegex(error.message, r"^the trait bound `u32: (jorv_asset::)?"
                             r"VisitAssetDependencies` is not satisfied$", rendered)
        derive = "VisitAssetDependencies)]\n"
        expected = [
            # The struct's field: the derive's path, in the macro's body and above the item.
            harness.line_of(ERRORS, derive + "        pub struct $s"),
            harness.line_of(ERRORS, derive + "    pub struct Field"),
            # The enum's named field: the field's name, in the invocation and in the item.
            harness.line_of(ERRORS, "built_count, u32"),
            harness.line_of(ERRORS, "hand_count: u32 } }"),
        ]
        self.assertEqual(sorted(e.primary_span.start for e in errors), sorted(expected),
                         rendered)


if __name__ == "__main__":
    unittest.main()
