/*
 * Checks printing, equality and very deep nesting on token trees built by hand, with no lexer
 * involved. Small factories fill in a default span, so trees differ just where a test makes them
 * differ. The same printer also supplies the message when an inequality check fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "proc_macro/testing/print.hpp"
#include "proc_macro/token.hpp"

namespace jorv::pm {
namespace {

// Joint means the printer puts no space after this character, whatever token comes next.
Punct joint(char c) {
    return Punct{c, Spacing::Joint, Span{}};
}
Punct alone(char c) {
    return Punct{c, Spacing::Alone, Span{}};
}
Ident ident(std::string text, bool raw = false) {
    return Ident{std::move(text), raw, Span{}};
}
Group group(Delimiter d, TokenStream s) {
    return Group{d, std::move(s), Span{}};
}

TEST(ToString, GluesJointPunctsAndPrintsGroups) {
    const TokenStream stream = {
        ident("a"),
        joint(':'),
        alone(':'),
        ident("type", true),
        joint('\''),
        ident("a"),
        Literal{"\"s\"", Span{}},
        group(Delimiter::Parenthesis, {ident("x"), alone(','), ident("y")}),
        group(Delimiter::Brace, {}),
        group(Delimiter::Bracket, {group(Delimiter::Parenthesis, {})}),
        group(Delimiter::None, {ident("n"), joint('-'), alone('>')}),
        // A joint punct glues whatever follows, a group too.
        joint('#'),
        group(Delimiter::Bracket, {ident("z")}),
    };
    // A group with Delimiter::None prints its contents bare, giving `n ->` with no brackets. The
    // alone `>` is then followed by a space, while the joint `#` sticks to `[z]`.
    EXPECT_EQ(to_string(stream), "a :: r#type 'a \"s\" (x , y) {} [()] n -> #[z]");
    EXPECT_EQ(to_string(TokenStream{}), "");
    EXPECT_EQ(to_string(stream[7]), "(x , y)");
    // A joint punct with nothing after it prints as the bare character.
    EXPECT_EQ(to_string(TokenTree{joint('+')}), "+");
}

TEST(TokenEquality, ComparesEveryFieldOfNestedTrees) {
    const TokenTree base =
        group(Delimiter::Brace, {ident("a"), group(Delimiter::Bracket, {alone('!')})});
    TokenTree same = base;
    EXPECT_EQ(base, same);

    TokenTree other_span = base;
    // Same contents as before with just the nested group's span changed. The edit must not reach
    // base, or the inequality below would fail.
    std::get<Group>(other_span).stream[1] = Group{Delimiter::Bracket, {alone('!')}, Span{5}};
    TokenTree other_spacing =
        group(Delimiter::Brace, {ident("a"), group(Delimiter::Bracket, {joint('!')})});
    TokenTree other_delimiter =
        group(Delimiter::Parenthesis, {ident("a"), group(Delimiter::Bracket, {alone('!')})});
    TokenTree raw =
        group(Delimiter::Brace, {ident("a", true), group(Delimiter::Bracket, {alone('!')})});
    TokenTree longer =
        group(Delimiter::Brace, {ident("a"), group(Delimiter::Bracket, {alone('!'), alone('!')})});
    TokenTree kind = group(Delimiter::Brace, {ident("a"), Literal{"!", Span{}}});
    for (const TokenTree* t :
         {&other_span, &other_spacing, &other_delimiter, &raw, &longer, &kind}) {
        EXPECT_NE(base, *t) << to_string(*t);
    }
}

// A chain of `depth` nested parenthesis groups with `leaf` innermost.
TokenStream nested(std::size_t depth, TokenTree leaf) {
    TokenStream stream{std::move(leaf)};
    for (std::size_t i = 0; i < depth; ++i) {
        TokenStream outer;
        // Builds from the leaf outwards by moving, so no level is copied. The move empties
        // `stream`, and the next statement refills it with the new outer layer.
        outer.emplace_back(Group{Delimiter::Parenthesis, std::move(stream), Span{}});
        stream = std::move(outer);
    }
    return stream;
}

TEST(TokenTree, DeepNestingPrintsComparesAndDestroysWithoutRecursion) {
    constexpr std::size_t depth = 100000;
    const TokenStream a = nested(depth, ident("x"));
    const TokenStream b = nested(depth, ident("x"));
    const TokenStream c = nested(depth, ident("y"));
    EXPECT_TRUE(a == b);
    // The chains differ just in the innermost leaf, so the comparison must go through all 100000
    // levels to find it. All three chains are then destroyed on leaving the test, which must not
    // exhaust the stack either.
    EXPECT_FALSE(a == c);
    EXPECT_EQ(to_string(a), std::string(depth, '(') + "x" + std::string(depth, ')'));
}

}  // namespace
}  // namespace jorv::pm
