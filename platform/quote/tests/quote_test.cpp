/*
 * Checks the quasi-quoter at three levels: whole expansions through `quote` and `quote_spanned`,
 * the tokeniser called directly, and the small builders. Expected output is mostly compared as
 * canonical text, which leaves spans out, so spans and punct spacing get their own checks by token
 * index. Those indices count top-level trees, with a group as one tree whatever it holds.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "proc_macro/testing/source.hpp"
#include "quote/quote.hpp"

namespace jorv::quote {
namespace {

using pm::testing::canonical;
using pm::testing::lex;

TEST(Quote, TemplateReadsLikeTheRustItEmits) {
    const pm::TokenStream path = lex("::jorv::asset");
    // Span 42 differs from the call site's 0, so the equality check on this identifier below also
    // proves that its span survived.
    const pm::Ident name{"Name", false, pm::Span{42}};
    // An empty optional still fills argument slot 2 but prints nothing.
    const std::optional<pm::Ident> none;
    const pm::TokenStream out = quote<
        "impl #0::VisitAssetDependencies for #1 #2 { fn f(&self, v: &mut impl "
        "::core::ops::FnMut(#0::Id)) { match self { Self::A { 1: x, .. } => {} , _ => {} } "
        "} }">(path, name, none);
    EXPECT_EQ(pm::to_string(out),
              canonical("impl ::jorv::asset::VisitAssetDependencies for Name { fn f(&self, v: "
                        "&mut impl ::core::ops::FnMut(::jorv::asset::Id)) { match self { "
                        "Self::A { 1: x, .. } => {} , _ => {} } } }"));
    // Template tokens at the call site, arguments with their own spans.
    EXPECT_EQ(out[0].span(), pm::Span::call_site());
    EXPECT_EQ(out[1].span(), pm::testing::span_at(0));
    // `impl` is 0, the path's six tokens are 1 to 6, `::` is 7 and 8, the trait name 9 and `for`
    // 10, which puts the name at 11.
    EXPECT_EQ(out[11], pm::TokenTree(name));
}

// A stream given up is moved in when its placeholder occurs once; one that occurs twice is
// copied for both.
TEST(Quote, MovesOnlyWhatItUsesOnce) {
    pm::TokenStream once = lex("a b");
    pm::TokenStream twice = lex("c");
    // `#0` must come first for the emptiness check below: `append` takes over a whole stream only
    // while the output is empty, and otherwise moves the elements one by one, leaving the source
    // with its old size. `#1` sets bit 1 of `repeated`, so both its uses copy.
    const pm::TokenStream out = quote<"#0 (#1) #1">(std::move(once), std::move(twice));
    EXPECT_EQ(pm::to_string(out), canonical("a b (c) c"));
    EXPECT_TRUE(once.empty());  // NOLINT(bugprone-use-after-move): moved, as documented
    EXPECT_EQ(twice, lex("c"));
}

TEST(Quote, PunctuationSpacingAndLiterals) {
    const pm::TokenStream out = quote<"a::b => .. , ; & . ! 'a _ r#type 12 \"s\"">();
    using pm::Spacing;
    // Valid only for an index that holds a punct, as `punct()` gives null for other trees.
    auto spacing = [&](std::size_t i) { return out[i].punct()->spacing; };
    // An assertion rather than an expectation, so a wrong count ends the test before the indexing
    // below can run past the end.
    ASSERT_EQ(out.size(), 19u);
    EXPECT_EQ(spacing(1), Spacing::Joint);  // ::
    EXPECT_EQ(spacing(2), Spacing::Alone);
    EXPECT_EQ(spacing(4), Spacing::Joint);  // =>
    EXPECT_EQ(spacing(5), Spacing::Alone);
    EXPECT_EQ(spacing(6), Spacing::Joint);  // ..
    EXPECT_EQ(spacing(7), Spacing::Alone);
    for (std::size_t i = 8; i <= 12; ++i) EXPECT_EQ(spacing(i), Spacing::Alone);
    EXPECT_EQ(spacing(13), Spacing::Joint);  // the lifetime's '
    EXPECT_TRUE(out[15].is_ident("_"));
    EXPECT_EQ(out[16], pm::TokenTree(pm::Ident{"type", true, {}}));
    EXPECT_EQ(out[17], pm::TokenTree(pm::Literal{"12", {}}));
    EXPECT_EQ(out[18], pm::TokenTree(pm::Literal{"\"s\"", {}}));
    EXPECT_EQ(pm::to_string(out), canonical("a::b => .. , ; & . ! 'a _ r#type 12 \"s\""));

    // `&#0`: the `&` before a placeholder stands alone.
    const pm::TokenStream amp = quote<"&#0">(lex("x"));
    EXPECT_EQ(amp[0].punct()->spacing, Spacing::Alone);
}

// The compile-time tokeniser's findings, which the static checks of quote_spanned assert.
TEST(Quote, TokeniserFindsWhatTheChecksRefuse) {
    struct Case {
        std::string_view text;
        bool lexes;
        bool balanced;
        std::size_t placeholders;
        unsigned long long repeated;
    };
    // Unclosed `((` is found only after the last character, by the depth left over; the other
    // faults return at once, leaving the flag they don't concern true. `#64` fails because
    // placeholder numbers are bits of a 64-bit mask. `#2 #0` passes with 3 placeholders: the gap
    // at 1 shows only in `used`, which `quote_spanned` checks.
    const Case cases[] = {
        {"a::b(#0, [#1]) { #1 }", true, true, 2, 0b10},
        {"f(]", true, false, 0, 0},
        {"{ ( }", true, false, 0, 0},
        {"((", true, false, 0, 0},
        {")", true, false, 0, 0},
        {"\"open", false, true, 0, 0},
        {"a ` b", false, true, 0, 0},
        {"#64", false, true, 0, 0},
        {"#2 #0", true, true, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        // Calling the tokeniser at run time lets faulty templates be tried; through `quote` they
        // would not compile. The null output makes it count without writing.
        const detail::Lexed lexed = detail::tokenize(c.text, nullptr);
        EXPECT_EQ(lexed.lexes, c.lexes);
        EXPECT_EQ(lexed.balanced, c.balanced);
        // After a fault the remaining fields cover only the part read so far, so they are not
        // compared.
        if (!c.lexes || !c.balanced) continue;
        EXPECT_EQ(lexed.placeholders, c.placeholders);
        EXPECT_EQ(lexed.repeated, c.repeated);
    }

    // The tokens themselves, built once per template: a group knows its close.
    using detail::Kind;
    // The tokens are `f`, `(`, `#0`, `)`, `'` and `a`, at 0 to 5.
    constexpr auto& tokens = detail::Compiled<"f(#0) 'a">::tokens;
    static_assert(tokens.size() == 6);
    static_assert(tokens[1].kind == Kind::Open && tokens[1].index == 3);
    static_assert(tokens[2].kind == Kind::Placeholder && tokens[2].index == 0);
    static_assert(tokens[4].kind == Kind::Punct && tokens[4].joint);
    static_assert(tokens[5].kind == Kind::Ident && tokens[5].length == 1);
}

TEST(Quote, SpannedBuildersAndFormatIdent) {
    const pm::Span s{5};
    const pm::TokenStream out = quote_spanned<"f(#0)">(s, lex("a"));
    EXPECT_EQ(out[0].span(), s);
    EXPECT_EQ(out[1].span(), s);
    EXPECT_EQ(format_ident("r#type", s), (pm::Ident{"type", true, s}));
    EXPECT_EQ(format_ident("__self_0"), (pm::Ident{"__self_0", false, pm::Span::call_site()}));

    pm::TokenStream b;
    push_ident(b, "x", s);
    push_punct(b, "::", s);
    push_group(b, pm::Delimiter::Brace, lex("y"), s);
    EXPECT_EQ(pm::to_string(b), canonical("x::{y}"));
    // The builder applies the template rule for operators: joint up to the last character, which
    // stays alone even directly before a group.
    EXPECT_EQ(b[1].punct()->spacing, pm::Spacing::Joint);
    EXPECT_EQ(b[2].punct()->spacing, pm::Spacing::Alone);
}

}  // namespace
}  // namespace jorv::quote
