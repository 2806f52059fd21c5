"""What derived values visit at run time: exactly their marked fields, in declaration order, for
every item form the derives accept."""

import unittest

import harness
from derive_support import JORV_ASSET, REPORT_FN, parse_report

# Every type derives one of the two traits; `main` reports what chosen values visit. Handle ids
# say which field was visited: a field that must not be visited holds an id of 90 and above.
PROGRAM = """
#![deny(warnings)]
#![allow(dead_code, non_camel_case_types)]
use std::marker::PhantomData;
use jorv_asset::{dependencies_of, Asset, Handle, VisitAssetDependencies};

type H = Handle<()>;
fn h(id: u64) -> H { Handle::new(id) }
fn ids(value: &impl VisitAssetDependencies) -> Vec<u64> {
    dependencies_of(value).iter().map(|id| id.0).collect()
}
fn is_asset<A: Asset>(_: &A) {}
REPORT

#[derive(Asset)]
struct Named { #[dependency] a: H, b: H, #[dependency] c: Option<H>, #[dependency] d: Vec<H> }

#[derive(Asset)]
struct Tuple(H, #[dependency] H, u8, #[dependency] [H; 2]);

#[derive(Asset)]
struct Unit;

#[derive(Asset)]
struct NoFields {}

#[derive(VisitAssetDependencies)]
struct NoTupleFields();

/// The derives read only what stands on fields.
#[derive(Asset)]
#[dependency]
struct Lookalikes {
    /// dependency
    doc_comment: H,
    #[doc = "dependency"]
    doc_attribute: H,
    #[r#dependency]
    raw_path: H,
    #[rustfmt::dependency]
    tool_path: H,
    #[clippy::dependency]
    other_tool_path: H,
    #[cfg_attr(any(), dependency)]
    cfg_attr_off: H,
    plain: H,
}

#[derive(Asset)]
struct Forms {
    #[dependency] bare: H,
    #[dependency(x)] parens: H,
    #[dependency[x, y]] brackets: H,
    #[dependency{ x }] braces: H,
    #[dependency = 1] number: H,
    #[dependency = "text"] text: H,
    #[dependency] #[dependency] twice: H,
    /// A documented dependency.
    #[allow(unused)] #[dependency] after_others: H,
    #[cfg_attr(all(), dependency)] cfg_attr_on: H,
    #[cfg(any())] #[dependency] cfg_removed: H,
}

#[derive(Asset)]
struct Raw { #[dependency] r#type: H, r#fn: H, #[dependency] r#match: H }

#[derive(Asset)]
enum Choice {
    Nothing,
    Unmarked(u8, H),
    #[dependency]
    MarkedOnVariant(H),
    Named { #[dependency] first: H, skipped: H, #[dependency] second: H },
    Positional(H, #[dependency] H, #[dependency] Option<H>),
    Empty {},
    r#loop { #[dependency] r#type: H, #[dependency] r#in: H, r#fn: H },
}

#[derive(VisitAssetDependencies)]
enum AllMarked { A(#[dependency] H), B { #[dependency] b: H } }

#[derive(Asset)]
enum NoneMarked { A(H), B { b: H }, C }

#[derive(VisitAssetDependencies)]
enum NoVariants {}

#[derive(Asset)]
struct Generic<'a, 'b: 'a, T: Clone + 'a = (), const N: usize = 2>
where
    T: Default,
{
    #[dependency] borrowed: &'a Handle<T>,
    #[dependency] pages: [Handle<T>; N],
    text: &'b str,
}

#[derive(VisitAssetDependencies)]
struct Interleaved<T, const N: usize, U: VisitAssetDependencies>(
    #[dependency] [Handle<T>; N],
    PhantomData<()>,
    #[dependency] Option<U>,
) where
    T: 'static,;

#[derive(Asset)]
enum GenericEnum<'a, T: VisitAssetDependencies, const N: usize>
where
    T: Clone,
{
    One(#[dependency] T),
    Many { #[dependency] items: [T; N], label: &'a str },
}

#[derive(Asset)]
struct Unsized<'a, #[allow(unused)] T: ?Sized + VisitAssetDependencies + 'a>(#[dependency] &'a T);

#[derive(Asset)]
struct UnitWithWhere<T>(PhantomData<T>) where T: Copy;

// Fragments of macro_rules reach the derive wrapped in invisible groups.
macro_rules! declare {
    ($name:ident, $enum_name:ident, $t:ty, $n:expr, $marker:meta, $v:vis) => {
        #[derive(Asset)]
        $v struct $name {
            #[dependency] $v first: $t,
            skipped: $t,
            #[dependency] many: [$t; $n],
            #[$marker] by_meta: $t,
        }

        #[derive(Asset)]
        #[repr(u8)]
        enum $enum_name {
            A(#[dependency] $t) = $n,
            B { #[dependency] b: $t, c: $t } = $n + 1,
            C = { $n * 4 },
        }
    };
}
declare!(FromMacro, EnumFromMacro, Handle<()>, 2, dependency, pub(crate));

fn main() {
    is_asset(&Unit);
    report("named", ids(&Named { a: h(1), b: h(90), c: Some(h(2)), d: vec![h(3), h(4)] }));
    report("named without option", ids(&Named { a: h(1), b: h(90), c: None, d: vec![] }));
    report("tuple", ids(&Tuple(h(90), h(1), 7, [h(2), h(3)])));
    report("unit", ids(&Unit));
    report("no fields", ids(&NoFields {}));
    report("no tuple fields", ids(&NoTupleFields()));
    report("lookalikes", ids(&Lookalikes {
        doc_comment: h(90), doc_attribute: h(91), raw_path: h(92), tool_path: h(93),
        other_tool_path: h(94), cfg_attr_off: h(95), plain: h(96),
    }));
    report("forms", ids(&Forms {
        bare: h(1), parens: h(2), brackets: h(3), braces: h(4), number: h(5), text: h(6),
        twice: h(7), after_others: h(8), cfg_attr_on: h(9),
    }));
    report("raw", ids(&Raw { r#type: h(1), r#fn: h(90), r#match: h(2) }));

    report("enum unit variant", ids(&Choice::Nothing));
    report("enum unmarked variant", ids(&Choice::Unmarked(0, h(90))));
    report("enum marked on variant only", ids(&Choice::MarkedOnVariant(h(90))));
    report("enum named", ids(&Choice::Named { first: h(1), skipped: h(90), second: h(2) }));
    report("enum positional", ids(&Choice::Positional(h(90), h(1), Some(h(2)))));
    report("enum empty braces", ids(&Choice::Empty {}));
    report("enum raw", ids(&Choice::r#loop { r#type: h(1), r#in: h(2), r#fn: h(90) }));
    report("all marked a", ids(&AllMarked::A(h(1))));
    report("all marked b", ids(&AllMarked::B { b: h(2) }));
    report("none marked", ids(&NoneMarked::B { b: h(90) }));

    let handle = Handle::<u8>::new(1);
    let generic: Generic<'_, '_, u8, 3> =
        Generic { borrowed: &handle, pages: [2, 3, 4].map(Handle::new), text: "" };
    report("generic", ids(&generic));
    let handle = Handle::<()>::new(1);
    let defaults: Generic = Generic { borrowed: &handle, pages: [h(2), h(3)], text: "" };
    report("generic defaults", ids(&defaults));
    report("interleaved", ids(&Interleaved::<u8, 1, H>([Handle::new(1)], PhantomData, Some(h(2)))));
    report("generic enum one", ids(&GenericEnum::<'_, H, 0>::One(h(1))));
    report("generic enum many", ids(&GenericEnum::Many { items: [h(1), h(2)], label: "" }));
    report("unsized", ids(&Unsized(&h(1))));
    report("unit with where", ids(&UnitWithWhere::<u8>(PhantomData)));

    let from_macro = FromMacro { first: h(1), skipped: h(90), many: [h(2), h(3)], by_meta: h(4) };
    report("macro struct", ids(&from_macro));
    report("macro enum a", ids(&EnumFromMacro::A(h(1))));
    report("macro enum b", ids(&EnumFromMacro::B { b: h(2), c: h(90) }));
    report("macro enum c", ids(&EnumFromMacro::C));
    let discriminant = unsafe { *(&EnumFromMacro::C as *const EnumFromMacro as *const u8) };
    report("macro enum discriminant", vec![discriminant as u64]);
}
""".replace("REPORT", REPORT_FN)

EXPECTED = {
    "named": [1, 2, 3, 4],
    "named without option": [1],
    "tuple": [1, 2, 3],
    "unit": [],
    "no fields": [],
    "no tuple fields": [],
    "lookalikes": [],
    "forms": [1, 2, 3, 4, 5, 6, 7, 8, 9],
    "raw": [1, 2],
    "enum unit variant": [],
    "enum unmarked variant": [],
    "enum marked on variant only": [],
    "enum named": [1, 2],
    "enum positional": [1, 2],
    "enum empty braces": [],
    "enum raw": [1, 2],
    "all marked a": [1],
    "all marked b": [2],
    "none marked": [],
    "generic": [1, 2, 3, 4],
    "generic defaults": [1, 2, 3],
    "interleaved": [1, 2],
    "generic enum one": [1],
    "generic enum many": [1, 2],
    "unsized": [1],
    "unit with where": [],
    "macro struct": [1, 2, 3, 4],
    "macro enum a": [1],
    "macro enum b": [2],
    "macro enum c": [],
    "macro enum discriminant": [8],
}


# Valid items in unusual forms: every one must get through the derive's parser and compile,
# with no warning from the generated code.
ACCEPTED = """
#![deny(warnings)]
#![allow(dead_code, non_camel_case_types, unused_parens, unused_braces, non_upper_case_globals)]
use jorv_asset::{Asset, Handle};
use std::fmt::Debug;
use std::marker::PhantomData;

pub trait Tr { type Assoc; const C: usize; }
impl Tr for u8 { type Assoc = Handle<()>; const C: usize = 1; }
pub struct Flag<const B: bool>;
macro_rules! ty { () => { u8 }; }

mod inner {
    #[derive(jorv_asset::Asset)]
    pub(crate) struct Visibility {
        pub a: u8, pub(crate) b: u8, pub(super) c: u8, pub(in crate::inner) d: u8,
        pub(self) e: u8, f: u8,
    }
}

#[derive(Asset)]
pub struct Types<'a, T: Tr + ?Sized> {
    f: fn(u8) -> u8,
    g: for<'b> fn(&'b u8) -> &'b u8,
    h: Box<dyn Fn(&u8) -> bool + Send + 'a>,
    i: &'a dyn for<'c> Fn(&'c u8),
    j: [u8; { 1 + 2 }],
    k: [u8; <u8 as Tr>::C],
    l: (u8, (u16,), ()),
    #[dependency] m: <u8 as Tr>::Assoc,
    n: *const T,
    o: *mut u8,
    p: unsafe extern "C" fn(),
    q: Option<Box<dyn Iterator<Item = Vec<Vec<u8>>>>>,
    r: PhantomData<&'a T>,
    t: Option<fn() -> Option<u8>>,
    v: [fn() -> [u8; 2]; 1],
    w: &'static str,
    x: ::std::string::String,
    y: std::vec::Vec::<u8>,
    z: [u8; { struct Q { a: usize } Q { a: 2 }.a }],
    aa: [u8; if 1 < 2 { 1 } else { 2 }],
    ab: Flag<{ 1 > 0 }>,
    ac: ty!(),
    ad: ty![],
    ae: ty! {},
    af: (dyn Debug + 'static, ),
}

#[derive(Asset)]
pub struct Bounds<
    'a,
    'b: 'a + 'static,
    T: 'a + (Clone) + Iterator<Item = u8>,
    U: for<'x> Fn(&'x u8) -> Option<u8>,
    V = Box<dyn Fn() -> u8>,
    const B: bool = true,
    const N: usize = { 2 + 2 },
>
where
    T::Item: Clone,
    for<'z> &'z T: Debug,
    [u8; N]: Sized,
    u8: Copy,
    Self: Sized,
    T: Iterator<Item: Clone>,
{
    #[dependency] a: Option<Handle<V>>,
    b: PhantomData<(&'a (), &'b (), T, U, V)>,
}

#[derive(Asset)]
pub struct TupleWhere<T>(#[dependency] Option<Handle<T>>)
where
    T: Fn(u8) -> u8,
    for<'a> &'a T: Copy;

#[derive(Asset)]
#[repr(i8)]
pub enum Discriminants {
    A = 1 << 2,
    B = -3,
    C = (1 as i8),
    D = { const X: i8 = 5; X },
    E(#[dependency] Handle<()>) = 20,
    F { #[dependency] h: Handle<()>, #[cfg(any())] gone: u8 } = 21,
    #[cfg(any())] Gone,
    G = i8::MAX,
}

#[derive(Asset)]
pub struct union {
    pub union: u8, pub auto: u8, pub default: u8, pub macro_rules: u8,
    #[dependency] pub r#async: Handle<()>, pub r#dyn: u8,
}

#[derive(Asset)]
pub enum r#enum {
    r#struct { #[dependency] r#union: Handle<()>, #[dependency] r#try: Handle<()> },
    r#where(#[dependency] Handle<()>),
}

#[derive(Asset)]
pub struct Attributes<#[cfg_attr(all(), allow(unused))] 'a, #[cfg(all())] T> {
    #[doc = concat!("a", "b")]
    #[dependency = concat!("x")]
    a: Option<Handle<T>>,
    #[dependency(any tokens => here, [1, 2], { x })]
    b: &'a Handle<()>,
}

#[derive(Asset)] pub struct NamedEmpty {}
#[derive(Asset)] pub struct TupleEmpty();
#[derive(Asset)] pub struct TupleTrailing(u8, #[dependency] Handle<()>,);
#[derive(Asset)] pub enum Trailing { A(u8,), B { #[dependency] b: Handle<()>, }, }
#[derive(Asset)] pub struct Elided<'a>(&'a u8, #[dependency] &'a Handle<()>);
#[derive(Asset)] pub struct WhereOnly where {}
#[derive(Asset)]
pub struct Ünïcode { #[dependency] ñ: Handle<()>, 名前: u8 }
#[derive(Asset)]
pub enum Ü { Ñ { #[dependency] ñ: Handle<()>, #[dependency] 名前: Handle<()> } }
#[derive(Asset)]
pub struct Literals<const C: char = 'x', const M: i32 = { -1 }, const S: bool = false>;
#[derive(Asset)]
#[repr(C)]
#[doc(hidden)]
pub enum Lifetimed<'a> where Self: 'a { A(&'a u8, #[dependency] &'a Handle<()>) }
"""

# A crate of the 2015 edition may use the words that later editions reserve as plain names.
EDITION_2015 = """
#![allow(dead_code, non_camel_case_types)]
extern crate jorv_asset;
use jorv_asset::{dependencies_of, Handle, VisitAssetDependencies};

#[derive(VisitAssetDependencies)]
struct async<try> { #[dependency] await: Handle<try>, dyn: u8, #[dependency] b: Handle<()> }

#[derive(VisitAssetDependencies)]
enum try { async { #[dependency] dyn: Handle<()>, await: u8 }, dyn(#[dependency] Handle<()>) }

fn main() {
    let s: async<()> = async { await: Handle::new(1), dyn: 0, b: Handle::new(2) };
    let e = try::async { dyn: Handle::new(3), await: 0 };
    let ids: Vec<u64> = dependencies_of(&s).iter().chain(dependencies_of(&e).iter())
        .map(|id| id.0).collect();
    println!("{:?}", ids);
}
"""

class VisitedFields(harness.CargoTestCase):
    def test_each_value_visits_exactly_its_marked_fields_in_order(self):
        crate = self.make_crate("jorv_derive_behaviour", {"src/main.rs": PROGRAM},
                                {"jorv_asset": JORV_ASSET})
        result = crate.run()
        self.assertSucceeded(result)
        self.assertEqual(parse_report(result.stdout), EXPECTED, result.stderr)

    def test_every_valid_item_form_is_accepted(self):
        crate = self.make_crate("jorv_derive_accepted", {"src/lib.rs": ACCEPTED},
                                {"jorv_asset": JORV_ASSET})
        self.assertSucceeded(crate.cargo("build", "-q"))

    def test_names_reserved_only_by_later_editions(self):
        crate = self.make_crate("jorv_derive_2015", {"src/main.rs": EDITION_2015},
                                {"jorv_asset": JORV_ASSET}, edition="2015")
        result = crate.run()
        self.assertSucceeded(result)
        self.assertEqual(result.stdout.strip(), "[1, 2, 3]")


if __name__ == "__main__":
    unittest.main()
