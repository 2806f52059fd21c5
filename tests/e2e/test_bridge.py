"""The bridge through the real compiler, driven by the probe macros of tests/bridge_probe."""

import re
import unittest

import harness
from harness import PROBE, line_of

# Streams that must come back from the C++ side exactly as they went in. Each case is
# (name, tokens, text the description must contain to show the case tests what it says).
ROUND_TRIP_CASES = [
    ("idents", "a _ __x r#type r#async self Self crate super été ñ", "ident r#type"),
    ("lifetimes", "'a 'static '_ 'r#b &'a T", "ident r#b"),
    ("spacing", "a+=b; x->y ..= ... :: => #![inner] && || <<= !a - -b", "punct = alone"),
    ("strings", r'''"s" "esc\"\n\u{e9}\t" "multi
        line" r"raw" r#"ra"w"# r##"x"#"## "ünï" ""''', 'literal r#"ra"w"#'),
    ("bytes and chars", r"""b'x' b'\n' b"bytes\x7f" br"raw" br#"r"#  'c' '\'' '\u{1F600}'""",
     "literal b'x'"),
    ("c strings", r'''c"c" c"\x01\u{e9}" cr"raw" cr#"a"b"#''', 'literal cr#"a"b"#'),
    ("numbers", "0 1u8 1_000i64 0x1F_u32 0o7 0b1 1.5 1e10 1.5f32 2.0e-3_f64 1usize 7.", "literal 1e10"),
    ("suffixed strings", '"a"x b"b"y', 'literal "a"x'),
    ("groups", "(a [b {c; d}] ()) {} [] ({[()]})", "group {}"),
    ("doc comments", "/// outer\n//! inner\n/** block */ fn f() {}", 'literal r" outer"'),
    ("none groups", "via_expr", "group none"),
    ("negative literal", "via_literal", "punct - alone"),
    ("dollar crate", "via_crate", "ident $crate"),
    ("deep nesting", "(" * 64 + "x" + ")" * 64, "ident x"),
]

# The fragments that only a macro_rules expansion produces: None-delimited groups around `$e`
# and `$l`, and `$crate`.
MACROS = r"""
macro_rules! both {
    ($name:literal: $($t:tt)*) => {
        check($name, describe!($($t)*), echo!(describe!($($t)*)))
    };
}
macro_rules! via_expr { ($e:expr) => { both!("none groups": $e * 2) }; }
macro_rules! via_literal { ($l:literal) => { both!("negative literal": $l) }; }
macro_rules! via_crate { () => { both!("dollar crate": $crate::x) }; }
"""

SPECIAL = {
    "none groups": "via_expr!(1 + 2);",
    "negative literal": "via_literal!(-1);",
    "dollar crate": "via_crate!();",
}

# Items and expressions that go through echo! and must then compile and compute as written.
ECHOED_CODE = r'''
echo! {
    /// A point with a lifetime and a defaulted parameter.
    #[derive(Debug, Clone, Copy)]
    struct Point<'a, T: Copy = u8> where T: Default { x: T, name: &'a str }

    impl<'a, T: Copy + Default + Into<i64>> Point<'a, T> {
        fn sum(&self) -> i64 { self.x.into() + self.name.len() as i64 }
    }

    const RAW: &str = r#"a "quoted" str"#;
    const BYTES: &[u8; 3] = b"\x01\x02\x03";
    const C: &core::ffi::CStr = c"c\u{e9}";

    fn r#match(r#in: u32) -> u32 { r#in << 3 >> 1 }

    macro_rules! twice { ($e:expr) => { $e * 2 } }
}

fn main() {
    let point = Point::<'_, u32> { x: 40, name: "ab" };
    println!("sum={}", point.sum());
    println!("raw={}", RAW);
    println!("bytes={:?}", BYTES);
    println!("c={:?}", C);
    println!("match={}", r#match(5));
    println!("twice={}", twice!(1 + 2));
    println!("expr={}", echo!(if 1u8 < 2 { -(3 - 5i32) * 2 } else { 0 }));
    println!("float={}", echo!(1.5e1_f64 / 2.));
    println!("char={}", echo!('\u{e9}'));
    println!("range={:?}", echo!((1..=3).rev().collect::<Vec<_>>()));
    println!("closure={}", echo!((|a: i32, b| a - b)(10, 3)));
    println!("label={}", echo!('outer: loop { loop { break 'outer 9; } }));
    println!("lex={}", lex!("1 + 2"));
    println!("lex_refused={}", lex!(")"));
    println!("lex_escaped={}", lex!("\"a\\u{e9}\" == \"a\u{e9}\""));
    LEX_SPANS.lines().for_each(|line| println!("lex_span={line}"));
}
'''

# A described stream that the compiler's lexer made: every token must carry the call site.
LEX_CALL = 'lex!(r"describe!(x + (y))")'


def run_crate_source() -> str:
    calls = []
    for name, tokens, _ in ROUND_TRIP_CASES:
        calls.append(SPECIAL.get(name, f'both!("{name}": {tokens});'))
    body = "\n".join("    " + c for c in calls)
    return (
        "use jorv_bridge_probe::{describe, echo, lex};\n"
        + MACROS
        + "\nfn check(name: &str, direct: &str, echoed: &str) {\n"
        + '    if direct == echoed {\n        println!("case {name}\\n{direct}end case");\n'
        + '    } else {\n        println!("MISMATCH {name}\\n{direct}---\\n{echoed}end case");\n    }\n}\n\n'
        + "fn round_trips() {\n"
        + body
        + "\n}\n\n"
        + f"const LEX_SPANS: &str = {LEX_CALL};\n"
        + ECHOED_CODE.replace("fn main() {\n", "fn main() {\n    round_trips();\n")
    )


class RunningProbes(harness.CargoTestCase):
    """One crate exercises every macro that must succeed; its output is checked piece by piece."""

    @classmethod
    def setUpClass(cls):
        cls.source = run_crate_source()
        crate = harness.make_crate("e2e_bridge_run", {"src/main.rs": cls.source},
                                   {"jorv_bridge_probe": PROBE})
        cls.result = crate.run()
        cls.values = dict(re.findall(r"^(\w+)=(.*)$", cls.result.stdout, re.M))
        cls.cases = {m[1]: (m[0], m[2]) for m in re.findall(
            r"^(case|MISMATCH) ([^\n]+)\n(.*?)end case$", cls.result.stdout, re.M | re.S)}

    def setUp(self):
        self.assertSucceeded(self.result)

    def test_streams_come_back_unchanged(self):
        # The description covers kind, text, spacing, delimiter and the span's start and end.
        for name, _, witness in ROUND_TRIP_CASES:
            with self.subTest(name):
                self.assertIn(name, self.cases)
                verdict, description = self.cases[name]
                self.assertEqual(verdict, "case", description)
                self.assertIn(witness, description)

    def test_echoed_code_compiles_and_computes(self):
        expected = {
            "sum": "42",
            "raw": 'a "quoted" str',
            "bytes": "[1, 2, 3]",
            "c": '"cé"',
            "match": "20",
            "twice": "6",
            "expr": "4",
            "float": "7.5",
            "char": "é",
            "range": "[3, 2, 1]",
            "closure": "7",
            "label": "9",
        }
        self.assertEqual({k: self.values.get(k) for k in expected}, expected)

    def test_lex_gives_tokens_or_refuses(self):
        self.assertEqual(self.values.get("lex"), "3")
        self.assertEqual(self.values.get("lex_escaped"), "true")
        # An unbalanced text is refused (Err from the compiler), which the probe shows as false.
        # Not every bad text is refused: an unterminated literal or comment makes the compiler
        # report it and abort the call (test_fatal_lexer_error_is_the_compilers_own), and with
        # rustc 1.95 a mismatched pair such as "(]" crashes the compiler's own lexing request.
        self.assertEqual(self.values.get("lex_refused"), "false")

    def test_lexed_tokens_carry_the_call_site(self):
        line, column = line_of(self.source, LEX_CALL)
        call = f"{line}:{column}-{line}:{column + len(LEX_CALL)}"
        self.assertEqual(re.findall(r"^lex_span=(.*)$", self.result.stdout, re.M), [
            f"ident x @{call}",
            f"punct + alone @{call}",
            f"group () @{call}",
            f"ident y @{call}",
            "end",
        ])


class ErrorsAtCopiedSpans(harness.CargoTestCase):
    SOURCE = """\
        use jorv_bridge_probe::{error_at_closes, error_at_second, ErrorAtName};

        error_at_second!(alpha beta gamma);

        error_at_second!(first (second
            spans) third);

        #[derive(ErrorAtName)]
        struct Named;

        error_at_closes!(copied (inner [x]
            close) {b});
        """

    def test_compile_error_is_reported_at_the_copied_tokens(self):
        crate = self.make_crate("e2e_bridge_errors", {"src/lib.rs": self.SOURCE},
                                {"jorv_bridge_probe": PROBE})
        errors = self.errors(crate.build_json())
        src = self.SOURCE
        beta, gamma = line_of(src, "beta"), line_of(src, "gamma")
        group, third = line_of(src, "(second"), line_of(src, "third")
        named = line_of(src, "Named;")
        # A group that comes back unchanged keeps its closing delimiter's own span.
        paren, brace = line_of(src, "close)"), line_of(src, "})")
        paren = (paren[0], paren[1] + len("close"))
        self.assertEqual(
            [(e.message, e.primary_span.start, e.primary_span.end) for e in errors],
            [
                ("error from the second token", beta, (gamma[0], gamma[1] + len("gamma"))),
                ("error from the second token", group, (third[0], third[1] + len("third"))),
                ("error at the item's name", named, (named[0], named[1] + len("Named"))),
                ("closing delimiter", paren, (paren[0], paren[1] + 1)),
                ("closing delimiter", brace, (brace[0], brace[1] + 1)),
            ],
        )


class Panics(harness.CargoTestCase):
    def test_cxx_panics_reach_rustc_with_their_exact_message(self):
        source = r'''
            use jorv_bridge_probe::{panics, throws};

            panics!("exact text: \"quoted\", ünïcode, tab\tend");
            throws!(r"a std::exception's what()");
            panics!("");
            '''
        crate = self.make_crate("e2e_bridge_panics", {"src/lib.rs": source},
                                {"jorv_bridge_probe": PROBE})
        errors = self.errors(crate.build_json())
        self.assertEqual(len(errors), 3, [e.rendered for e in errors])
        self.assertPanicMessage(errors[0], 'exact text: "quoted", ünïcode, tab\tend')
        self.assertSpan(errors[0], line_of(source, 'panics!("exact'))
        self.assertPanicMessage(errors[1], "a std::exception's what()")
        self.assertPanicMessage(errors[2], "")

    def test_fatal_lexer_error_is_the_compilers_own(self):
        # An unterminated comment is not refused: the compiler reports it and aborts the call,
        # and that abort must reach it unchanged rather than as a message of ours.
        source = 'const X: u32 = jorv_bridge_probe::lex!("1 /* open");\n'
        crate = self.make_crate("e2e_bridge_lex_fatal", {"src/lib.rs": source},
                                {"jorv_bridge_probe": PROBE})
        errors = self.errors(crate.build_json())
        self.assertEqual([e.message for e in errors],
                         ["unterminated block comment", "proc macro panicked"],
                         [e.rendered for e in errors])
        self.assertPanicMessage(errors[1], None)


@unittest.skipUnless(harness.has_toolchain("nightly"), "needs the nightly toolchain")
class ExpandedOutput(harness.CargoTestCase):
    ITEMS = r'''
        pub struct S<'a, T: ?Sized + 'a, const N: usize = 3>(&'a T, [u8; N]) where T: Send;
        pub enum E { A = 1, B { r#type: u8 } }
        pub fn f(x: &mut i32) -> impl Fn(i32) -> i32 + '_ { move |y| { *x += y; *x - -1 } }
        pub const Q: Option<&[u8]> = Some(br#"q"#);
        pub static C: &str = "\u{e9}\n";
    '''

    def test_expansion_equals_the_unexpanded_items(self):
        source = ("pub mod direct {" + self.ITEMS + "}\n"
                  "pub mod echoed { jorv_bridge_probe::echo! {" + self.ITEMS + "} }\n")
        crate = self.make_crate("e2e_bridge_expanded", {"src/lib.rs": source},
                                {"jorv_bridge_probe": PROBE})
        result = crate.expanded()
        self.assertSucceeded(result)
        direct = result.stdout.split("pub mod direct {", 1)[1].split("pub mod echoed {", 1)[0]
        echoed = result.stdout.split("pub mod echoed {", 1)[1]
        self.assertIn("pub struct S", direct)
        self.assertEqual(echoed.strip(), direct.strip())


if __name__ == "__main__":
    unittest.main()
