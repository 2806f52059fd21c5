"""Compile errors around the derives: the union error, which the derives report themselves, and
the errors that the compiler finds in the generated code."""

import unittest

import harness
from derive_support import JORV_ASSET

UNION_MESSAGE = "Asset derive currently doesn't work on unions"

UNIONS = """
use jorv_asset::Asset;
#[derive(Asset)]
pub union ByAsset { a: u32, #[dependency] b: u64 }
#[derive(Clone, Copy, jorv_asset::VisitAssetDependencies)]
pub union ByVisitor { a: u32 }
"""

REJECTED = """
use jorv_asset::{Asset, VisitAssetDependencies};
#[derive(Asset, VisitAssetDependencies)]
pub struct Both;
#[derive(VisitAssetDependencies)]
pub struct NamedField { #[dependency] count: u32 }
#[derive(VisitAssetDependencies)]
pub struct TupleField(u8, #[dependency] u32);
#[derive(VisitAssetDependencies)]
pub enum Variants { Named { #[dependency] count: u32 }, Tuple(#[dependency] u32) }
"""


class DeriveErrors(harness.CargoTestCase):
    def test_a_union_gives_only_the_union_error_at_the_derive(self):
        crate = self.make_crate("jorv_derive_errors_union", {"src/lib.rs": UNIONS},
                                {"jorv_asset": JORV_ASSET})
        errors = self.errors(crate.build_json())
        # One error per union: `Asset` emits no implementation of its own either, else the
        # missing `VisitAssetDependencies` supertrait would be reported too.
        self.assertEqual([e.message for e in errors], [UNION_MESSAGE] * 2,
                         "\n".join(e.rendered for e in errors))
        # The call site of a derive is the derive's path inside `#[derive(...)]`.
        for error, path in zip(errors, ["Asset", "jorv_asset::VisitAssetDependencies"]):
            line, column = harness.line_of(UNIONS, path + ")]")
            self.assertSpan(error, (line, column), (line, column + len(path)))

    def test_compiler_rejects_conflicts_and_unvisitable_fields(self):
        crate = self.make_crate("jorv_derive_errors_rejected", {"src/lib.rs": REJECTED},
                                {"jorv_asset": JORV_ASSET})
        errors = self.errors(crate.build_json())
        by_code = {}
        for error in errors:
            by_code.setdefault(error.code, []).append(error)
        self.assertEqual(sorted(by_code), ["E0119", "E0277"],
                         "\n".join(e.rendered for e in errors))

        # Both derives implement `VisitAssetDependencies`: the second one conflicts.
        [conflict] = by_code["E0119"]
        self.assertIn("`VisitAssetDependencies` for type `Both`", conflict.message)
        self.assertSpan(conflict,
                        harness.line_of(REJECTED, "VisitAssetDependencies)]\npub struct Both"))

        # A marked `u32` field: one error per field. Only an enum's named field has an
        # argument (its binding) with the field's own span; the rest land on the derive.
        unvisitable = by_code["E0277"]
        for error in unvisitable:
            self.assertEqual(error.message, "the trait bound `u32: VisitAssetDependencies` is not "
                             "satisfied", error.rendered)
        starts = sorted(e.primary_span.start for e in unvisitable)
        derive = "VisitAssetDependencies)]\npub "
        self.assertEqual(starts, sorted([
            harness.line_of(REJECTED, derive + "struct NamedField"),
            harness.line_of(REJECTED, derive + "struct TupleField"),
            harness.line_of(REJECTED, "count: u32 }, Tuple"),
            harness.line_of(REJECTED, derive + "enum Variants"),
        ]), "\n".join(e.rendered for e in unvisitable))


if __name__ == "__main__":
    unittest.main()
