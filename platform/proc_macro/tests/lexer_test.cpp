/*
 * Checks that source text lexes into the expected token trees or is refused as a whole. Accepting
 * cases mostly run through tables of source and printed form, where a space or its absence shows
 * both the token boundaries and whether a punct is joint or alone. Spans do not show in print, so
 * those tests index into the stream after asserting its size. lex_source gives tokens spans by
 * position, lex_with_span stamps one given span on the whole result, and lex is exercised with a
 * test connection in scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "proc_macro/connection.hpp"
#include "proc_macro/testing/print.hpp"
#include "proc_macro/testing/test_connection.hpp"
#include "proc_macro/token.hpp"

namespace jorv::pm::testing {
namespace {

using namespace std::literals;

// Both views point at string literals in the tables, which outlive the vector. The canonical text
// puts one space between tokens, except after a joint punct and just inside delimiters, so `a::b`
// becomes `a :: b`.
struct Case {
    std::string_view source;
    std::string_view canonical;
};

// A failed ASSERT_TRUE leaves just this helper, so later cases in the table are skipped while the
// calling test carries on. The trace names the source, since the failing statement is the same for
// the whole table.
void expect_lexes(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source));
        const auto stream = lex_source(c.source);
        ASSERT_TRUE(stream.has_value());
        EXPECT_EQ(to_string(*stream), c.canonical);
    }
}

// Lexes a source that must hold exactly one token and returns it.
TokenTree only_token(std::string_view source) {
    auto stream = lex_source(source);
    if (!stream || stream->size() != 1) {
        ADD_FAILURE() << "expected one token from " << source;
        // ADD_FAILURE records the failure without returning, so the caller still needs some token
        // back.
        return Ident{};
    }
    // The front element is an lvalue inside the optional, so without the move the tree would be
    // copied out.
    return std::move(stream->front());
}

TEST(Lexer, PunctuationAndGroups) {
    // Operators stay runs of one-character puncts glued by joint spacing: the `>>=` in `a<b<c>>=d`
    // is kept together rather than split to close the two angle brackets. Blanks inside delimiters
    // leave no trace, so `{ [ ] }` prints as `{[]}`.
    expect_lexes({
        {"", ""},
        {"a::b", "a :: b"},
        {"x->y=>z ..=w", "x -> y => z ..= w"},
        {"#[derive(Debug)] struct S;", "# [derive (Debug)] struct S ;"},
        {"#![allow(x)]", "#! [allow (x)]"},
        {"a<b<c>>=d", "a < b < c >>= d"},
        {"$crate::x ~y @z ?", "$ crate :: x ~ y @ z ?"},
        {"f( a , { [ ] } )", "f (a , {[]})"},
        // A comment right after a punct makes it alone.
        {"a +// c\n= b", "a + = b"},
        {"a +/* c */= b", "a + = b"},
    });
}

TEST(Lexer, SpacingIsJointOnlyBeforeAnotherPunct) {
    const auto stream = lex_source("::a+ -'b #[x]");
    ASSERT_TRUE(stream.has_value());
    const TokenStream& s = *stream;
    // The nine are `:`, `:`, `a`, `+`, `-`, `'`, `b`, `#` and the bracket group, which counts as
    // one. The size must hold before the indexing below.
    ASSERT_EQ(s.size(), 9u);
    EXPECT_EQ(s[0].punct()->spacing, Spacing::Joint);
    EXPECT_EQ(s[1].punct()->spacing, Spacing::Alone);
    EXPECT_EQ(s[3].punct()->spacing, Spacing::Alone);  // `+` then a blank
    EXPECT_EQ(s[4].punct()->spacing, Spacing::Alone);  // `-` then a lifetime
    // The quote is a punct too, yet it does not make the `-` before it joint, and it is itself
    // joint although an identifier follows. That keeps `'b` in one piece when printed.
    EXPECT_EQ(s[5].punct()->spacing, Spacing::Joint);  // the lifetime's `'`
    EXPECT_TRUE(s[6].is_ident("b"));
    EXPECT_EQ(s[7].punct()->spacing, Spacing::Alone);  // `#` then `[`
    EXPECT_NE(s[8].group(), nullptr);
}

TEST(Lexer, IdentifiersAndLifetimes) {
    expect_lexes({
        {"_ _a a1 Self self größe", "_ _a a1 Self self größe"},
        {"r#type r#fn", "r#type r#fn"},
        {"&'a T", "& 'a T"},
        {"&'static str", "& 'static str"},
        {"'_", "'_"},
        {"'r#a", "'r#a"},
        {"impl<'a>", "impl < 'a >"},
    });
    const TokenTree raw = only_token("r#match");
    ASSERT_NE(raw.ident(), nullptr);
    EXPECT_EQ(raw.ident()->text, "match");
    EXPECT_TRUE(raw.ident()->raw);
    // The `r#` is stripped from the text and kept as a flag that is_ident takes into account, so a
    // raw `match` is not mistaken for the keyword.
    EXPECT_FALSE(raw.is_ident("match"));
    EXPECT_TRUE(only_token("_").is_ident("_"));
}

TEST(Lexer, NumberLiterals) {
    // Digits, underscores, base prefixes and suffixes come out as written. A dot joins the number
    // unless another dot or an identifier follows: `1.` stays whole, `1..2` becomes `1 .. 2` and
    // `1.e3` becomes `1 . e3`. After `x.`, `0.1` is still one float token.
    expect_lexes({
        {"0 17 1_000 0x1F_u8 0o17 0b1010 0xFFi128 7usize 3abc 0_1",
         "0 17 1_000 0x1F_u8 0o17 0b1010 0xFFi128 7usize 3abc 0_1"},
        {"1.0 1e10 1E+3 1.5e-3f64 2.5f32 1f32 0.1e_3",
         "1.0 1e10 1E+3 1.5e-3f64 2.5f32 1f32 0.1e_3"},
        {"1. ", "1."},
        {"1..2", "1 .. 2"},
        {"1..=2", "1 ..= 2"},
        {"1.foo()", "1 . foo ()"},
        {"1.e3", "1 . e3"},
        {"x.0.1", "x . 0.1"},
        {"x.0", "x . 0"},
        {"1.0.max(2.)", "1.0 . max (2.)"},
    });
}

TEST(Lexer, CharAndStringLiterals) {
    // Printed form equals source in these rows, so escapes, raw-string hashes, suffixes and even a
    // real line break must survive undecoded in the token. `\xff` is accepted in byte and C
    // strings, whereas the refusal table rejects `\x80` in plain chars and strings.
    expect_lexes({
        {R"('a' '\n' '\'' '"' '\\' '\x7f' '\u{1F600}' 'é' '\0')",
         R"('a' '\n' '\'' '"' '\\' '\x7f' '\u{1F600}' 'é' '\0')"},
        {R"(b'x' b'\xff' b'\'')", R"(b'x' b'\xff' b'\'')"},
        {R"("" "a\"b" "é" "\u{10_FFFF}" "x"suffix 'c'sfx)",
         R"("" "a\"b" "é" "\u{10_FFFF}" "x"suffix 'c'sfx)"},
        {"\"line\nbreak\" \"cont\\\n   inued\"", "\"line\nbreak\" \"cont\\\n   inued\""},
        {R"(r"x\n" r#"a"b"# r##"a"#b"## r"")", R"(r"x\n" r#"a"b"# r##"a"#b"## r"")"},
        {R"(b"x\xff" br"\" br#"x"#)", R"(b"x\xff" br"\" br#"x"#)"},
        {R"(c"x\xff\u{e9}é" cr"x" cr#"y"#)", R"(c"x\xff\u{e9}é" cr"x" cr#"y"#)"},
    });
    // A literal is one token whatever it holds.
    EXPECT_EQ(only_token(R"(r#"(not a group"#)").literal()->repr, R"(r#"(not a group"#)");
    EXPECT_EQ(only_token("'('").literal()->repr, "'('");
}

TEST(Lexer, CommentsAndDocComments) {
    expect_lexes({
        {"a // line\nb /* block */ c", "a b c"},
        {"/* a /* nested */ still */ x", "x"},
        {"//// not doc\n/*** not doc */ /**/ /***/ x", "x"},
        {"/// outer\nfn f() {}", "# [doc = \" outer\"] fn f () {}"},
        {"//! inner", "# ! [doc = \" inner\"]"},
        {"///", "# [doc = \"\"]"},
        {"/** block */", "# [doc = \" block \"]"},
        {"/*! inner block */", "# ! [doc = \" inner block \"]"},
        {"/** a /* nested */ b */", "# [doc = \" a /* nested */ b \"]"},
        {"/// say \"hi\" \\ it's\tok", R"(# [doc = " say \"hi\" \\ it\'s\tok"])"},
        {"/**\nline\n*/", R"(# [doc = "\nline\n"])"},
        {"/// crlf\r\nx", "# [doc = \" crlf\"] x"},
    });
    // The doc text arrives as a string literal inside a bracket group of three tokens.
    const auto stream = lex_source("//! hi");
    ASSERT_TRUE(stream.has_value());
    ASSERT_EQ(stream->size(), 3u);
    EXPECT_TRUE((*stream)[0].is_punct('#'));
    EXPECT_TRUE((*stream)[1].is_punct('!'));
    const Group* group = (*stream)[2].group();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->delimiter, Delimiter::Bracket);
    ASSERT_EQ(group->stream.size(), 3u);
    EXPECT_TRUE(group->stream[0].is_ident("doc"));
    EXPECT_EQ(group->stream[1].punct()->spacing, Spacing::Alone);
    EXPECT_EQ(group->stream[2].literal()->repr, "\" hi\"");
}

TEST(Lexer, Refusals) {
    // The `sv` suffix on the entry with an embedded NUL matters: built from a plain pointer, the
    // view would end at the NUL, leaving an unterminated `cr"` that is refused for a different
    // reason.
    const std::vector<std::string_view> refused = {
        // Delimiters.
        "(",
        ")",
        "(]",
        "{[}]",
        "a)",
        "[(])",
        // Unterminated literals and comments.
        "\"abc",
        "b'x",
        "r#\"x\"",
        "r#\"x\"#\"",
        "br\"x",
        "/* x",
        "/* /* */",
        // Stray characters.
        "\\",
        "`",
        "a \\ b",
        "\x01",
        "\xff",
        "\xc3",
        "€",
        "😀",
        // Raw identifiers that cannot be raw, and malformed prefixes.
        "r#_",
        "r#crate",
        "r#self",
        "r#super",
        "r#Self",
        "'r#self",
        "r##x",
        "r# x",
        "foo\"x\"",
        "k#x",
        "x'y",
        "br'x'",
        "c'x'",
        // Numbers.
        "0x",
        "0b_",
        "0b102",
        "0o8",
        "1e",
        "1.0e+",
        "0x1.0",
        "0b1e3",
        "'0",
        // Chars.
        "''",
        "'ab'",
        "'\\q'",
        "'\\x80'",
        "'\\u{D800}'",
        "'\\u{110000}'",
        "'\\u{}'",
        "'\\u{1234567}'",
        "'\\u{_1}'",
        "'''",
        "'\t'",
        "'\n'",
        // Strings.
        "\"\\x80\"",
        "\"\\x8\"",
        "\"\\u{41\"",
        "\"\\q\"",
        "\"a\rb\"",
        "\"\xff\"",
        "b\"é\"",
        "b\"\\u{41}\"",
        "b'é'",
        "br\"é\"",
        "c\"\\0\"",
        "c\"\\x00\"",
        "cr\"\0\""sv,
        // Doc comments with a bare carriage return or invalid UTF-8.
        "/// a\rb",
        "/** \xff */",
    };
    for (const std::string_view source : refused) {
        SCOPED_TRACE(std::string(source));
        EXPECT_FALSE(lex_source(source).has_value());
        // The choice of spans must not change what is refused, so both entry points run over the
        // same table.
        EXPECT_FALSE(lex_with_span(source, Span{7}).has_value());
    }
    // The hashes match on both sides, so their number alone decides: 255 is accepted and 256 is
    // refused.
    EXPECT_FALSE(lex_source("r" + std::string(256, '#') + "\"x\"" + std::string(256, '#')));
    EXPECT_TRUE(lex_source("r" + std::string(255, '#') + "\"x\"" + std::string(255, '#')));
}

TEST(Lexer, SpansAreOffsetsPlusOne) {
    const auto stream = lex_source("a (b, 'c) \"s\"");
    ASSERT_TRUE(stream.has_value());
    const TokenStream& s = *stream;
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].span(), span_at(0));
    EXPECT_EQ(s[1].span(), span_at(2));  // a group's span is its opening delimiter's
    EXPECT_EQ(s[2].span(), span_at(10));
    // Offsets inside a group still count from the start of the whole source: `b` is at 3 because
    // `a`, the blank and `(` take 0 to 2.
    const TokenStream& inner = s[1].group()->stream;
    ASSERT_EQ(inner.size(), 4u);
    EXPECT_EQ(inner[0].span(), span_at(3));
    EXPECT_EQ(inner[1].span(), span_at(4));
    EXPECT_EQ(inner[2].span(), span_at(6));    // `'`
    EXPECT_EQ(inner[3].span(), span_at(7));    // `c`
    EXPECT_NE(span_at(0), Span::call_site());  // handle 0 stays the call site

    // The pieces of a doc comment sit inside the comment; group and literal are told apart.
    const auto doc = lex_source("x /// d");
    ASSERT_TRUE(doc.has_value());
    ASSERT_EQ(doc->size(), 3u);
    EXPECT_EQ((*doc)[1].span(), span_at(2));
    const Group* group = (*doc)[2].group();
    ASSERT_NE(group, nullptr);
    EXPECT_NE(group->span, group->stream[2].span());
    for (const TokenTree& t : {(*doc)[1], (*doc)[2], group->stream[0], group->stream[2]}) {
        // The comment fills offsets 2 to 6 of `x /// d`, so the handles of its generated tokens
        // must fall between those two ends.
        EXPECT_GE(t.span().handle, span_at(2).handle);
        EXPECT_LE(t.span().handle, span_at(6).handle);
    }
}

// Every span in `stream`, depth first.
void collect_spans(const TokenStream& stream, std::vector<Span>& out) {
    // A group adds its own span before those of its contents. The recursion goes one call deeper
    // per nesting level, which suits shallow sources.
    for (const TokenTree& t : stream) {
        out.push_back(t.span());
        if (const Group* g = t.group()) collect_spans(g->stream, out);
    }
}

TEST(Lexer, WithSpanGivesEveryTokenTheSpan) {
    const std::string_view source = "a::b(c, [d]) 'e /// f\n1.0";
    const auto fixed = lex_with_span(source, Span{42});
    const auto numbered = lex_source(source);
    ASSERT_TRUE(fixed.has_value());
    ASSERT_TRUE(numbered.has_value());
    EXPECT_EQ(to_string(*fixed), to_string(*numbered));
    std::vector<Span> spans;
    collect_spans(*fixed, spans);
    // Four for `a::b`, five for `(c, [d])` with its two groups, two for `'e`, five for the doc
    // comment (`#`, the group and its three tokens) and one for `1.0`.
    EXPECT_EQ(spans.size(), 17u);
    for (const Span s : spans) EXPECT_EQ(s, Span{42});
}

TEST(Lexer, DeepNestingNeedsNoDeepStack) {
    constexpr std::size_t depth = 100000;
    const std::string source = std::string(depth, '(') + std::string(depth, ')');
    auto stream = lex_source(source);
    ASSERT_TRUE(stream.has_value());
    std::size_t seen = 0;
    // Steps into the first group's stream until it reaches the empty innermost one, counting a
    // level each time. A loop keeps the check itself from using stack in proportion to the depth.
    for (const TokenStream* s = &*stream; !s->empty(); s = &s->front().group()->stream) ++seen;
    EXPECT_EQ(seen, depth);
    // One closing delimiter short, so the lexer must also give up cleanly with a very deep group
    // still open.
    EXPECT_FALSE(lex_source(std::string(depth, '(') + std::string(depth - 1, ')')));
}

TEST(TestConnection, LexesAtTheCallSiteAndCountsRequests) {
    TestConnection connection;
    // Declared after the connection, so it is destroyed first and does not outlast the object it
    // was given.
    ConnectionScope scope(connection);
    EXPECT_EQ(Span::call_site(), Span{0});
    const auto path = lex("::jorv::asset");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(to_string(*path), ":: jorv :: asset");
    for (const TokenTree& t : *path) EXPECT_EQ(t.span(), Span::call_site());
    EXPECT_FALSE(lex("\"open").has_value());
    // The refused `"open` counts as a request just like the successful path.
    EXPECT_EQ(connection.lex_requests(), 2);
}

}  // namespace
}  // namespace jorv::pm::testing
