/*
 * Checks how paths and single path segments are parsed from tokens and printed back. Source text
 * is lexed, parse_all must accept or refuse the whole stream, and accepted values are compared
 * with the canonical text of tokens. After the accept/refuse tables come checks on the parsed
 * fields and on appending a segment to a path. The tests share no state, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "proc_macro/testing/source.hpp"
#include "syntax/parse.hpp"

namespace jorv::syntax {
namespace {

using pm::testing::canonical;
using pm::testing::lex;
using pm::testing::printed;

TEST(Path, ParseTable) {
    struct Case {
        std::string_view text;
        bool path;     // parses as a path
        bool segment;  // parses as one segment
    };
    // Rows that are a path but not a segment have a `::` that leads or separates segments. In
    // `a::<b>` the `::` only introduces the arguments, and in `a<<b as c>::D>` it lies inside the
    // angle brackets, so both are still one segment. In `a<F: Fn() -> u8>` the `>` of the arrow
    // must not close the argument list.
    const std::vector<Case> cases = {
        {"jorv_asset", true, true},
        {"::jorv", true, false},
        {"asset", true, true},
        {"", false, false},
        {"a b", false, false},
        {"a::", false, false},
        {"a-b", false, false},
        {"a::(b)", false, false},
        {"type", false, false},
        {"r#type", true, true},
        {"self::a", true, false},
        {"crate::a::B", true, false},
        {"a<b>", true, true},
        {"a::<b>", true, true},
        {"self<T>", false, false},
        {"a(b)", false, false},
        {"Self<T>", true, true},
        {"super", true, true},
        {"a<b, Vec<c>>::d", true, false},
        {"a<=b", false, false},
        {"a<<=b", false, false},
        {"a<<b as c>::D>", true, true},
        {"a<F: Fn() -> u8>", true, true},
        {"a<b", false, false},
        {"1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const pm::TokenStream tokens = lex(c.text);
        // Leftover tokens count as failure: `a b` is refused although `a` alone parses.
        Expected<Path, Error> path = parse_all<Path>(tokens);
        EXPECT_EQ(path.has_value(), c.path);
        if (path) {
            // Compares against the lexed tokens rather than c.text, so the whitespace of a row
            // does not matter.
            EXPECT_EQ(printed(*path), pm::to_string(tokens));
        }
        Expected<PathSegment, Error> segment = parse_all<PathSegment>(tokens);
        EXPECT_EQ(segment.has_value(), c.segment);
        if (segment) {
            EXPECT_EQ(printed(*segment), pm::to_string(tokens));
        }
    }
}

// Every reserved word is refused as a segment's name (raw, it is a name); words that only look
// reserved are names. `super`, `self`, `crate` and `try` stand alone as whole segments.
TEST(Path, ReservedWords) {
    const std::vector<std::string_view> reserved = {
        "_",      "abstract", "as",     "async",   "await", "become",   "box",    "break",
        "const",  "continue", "do",     "dyn",     "else",  "enum",     "extern", "false",
        "final",  "fn",       "for",    "if",      "impl",  "in",       "let",    "loop",
        "macro",  "match",    "mod",    "move",    "mut",   "override", "priv",   "pub",
        "ref",    "return",   "static", "struct",  "trait", "true",     "type",   "typeof",
        "unsafe", "unsized",  "use",    "virtual", "where", "while",    "yield"};
    for (const std::string_view word : reserved) {
        SCOPED_TRACE(std::string(word));
        EXPECT_FALSE(parse_all<PathSegment>(lex(word)));
        // `_` has no raw form in Rust, so `r#_` is not tried.
        if (word != "_") {
            EXPECT_TRUE(parse_all<PathSegment>(lex("r#" + std::string(word))));
        }
    }
    // `selfish` and `types` begin with reserved words, so matching by prefix would wrongly refuse
    // them.
    for (const std::string_view word :
         {"union", "macro_rules", "raw", "default", "auto", "gen", "Self", "selfish", "types"}) {
        SCOPED_TRACE(std::string(word));
        EXPECT_TRUE(parse_all<PathSegment>(lex(word)));
    }
    for (const std::string_view word : {"super", "self", "crate", "try"}) {
        SCOPED_TRACE(std::string(word));
        EXPECT_TRUE(parse_all<PathSegment>(lex(word)));
        EXPECT_FALSE(parse_all<PathSegment>(lex(std::string(word) + "<T>")));
    }
    // The raw form is an ordinary name and takes arguments, while plain `try<T>` is refused above.
    EXPECT_TRUE(parse_all<PathSegment>(lex("r#try<T>")));
}

TEST(Path, KeepsItsParts) {
    Expected<Path, Error> p = parse_all<Path>(lex("::jorv"));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->leading_colon);
    ASSERT_EQ(p->segments.size(), 1u);
    EXPECT_EQ(p->segments[0].ident.text, "jorv");

    Expected<Path, Error> raw = parse_all<Path>(lex("r#type"));
    ASSERT_TRUE(raw);
    // Rawness is kept as a flag beside the name, so the text is `type` without the `r#`.
    EXPECT_TRUE(raw->segments[0].ident.raw);
    EXPECT_EQ(raw->segments[0].ident.text, "type");

    Expected<PathSegment, Error> turbofish = parse_all<PathSegment>(lex("a::<b>"));
    ASSERT_TRUE(turbofish);
    // The stored arguments include the `::` before `<`, which printing needs to reproduce the
    // turbofish.
    EXPECT_EQ(pm::to_string(turbofish->arguments), canonical("::<b>"));
}

TEST(Path, PushInsertsColonsAtTheCallSite) {
    Expected<Path, Error> p = parse_all<Path>(lex("::jorv"));
    Expected<PathSegment, Error> s = parse_all<PathSegment>(lex("asset"));
    ASSERT_TRUE(p && s);
    p->push(*s);
    EXPECT_EQ(printed(*p), canonical("::jorv::asset"));
    pm::TokenStream out;
    p->to_tokens(out);
    // Two colons, `jorv`, two colons, `asset`: the pushed separator sits at indexes 3 and 4. The
    // assertion stops the test before the indexing below if the count differs.
    ASSERT_EQ(out.size(), 6u);
    const pm::Punct& joint = *out[3].punct();
    const pm::Punct& alone = *out[4].punct();
    // The first colon is Joint because the second follows it directly; together they form `::`.
    EXPECT_EQ(joint, (pm::Punct{':', pm::Spacing::Joint, pm::Span::call_site()}));
    EXPECT_EQ(alone, (pm::Punct{':', pm::Spacing::Alone, pm::Span::call_site()}));
    // `asset` was lexed from its own text, where it starts at 0.
    EXPECT_EQ(out[5].span(), pm::testing::span_at(0));  // the segment keeps its span
}

}  // namespace
}  // namespace jorv::syntax
