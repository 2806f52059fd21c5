/*
 * Checks path_is_ident, which tells whether an attribute's path is one given identifier. Sources
 * go through lex and parse_all<Item>, and the predicate is then asked about entries of the item's
 * attrs. What follows the path (arguments in `()`, `[]` or `{}`, or `= value`) does not change the
 * answer, while a leading `::`, a second segment, generic arguments or another letter case does.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "proc_macro/testing/source.hpp"
#include "syntax/parse.hpp"

namespace jorv::syntax {
namespace {

using pm::testing::lex;

TEST(Attribute, PathIsIdent) {
    struct Case {
        std::string_view attr;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"#[dependency]", true},     {"#[dependency(a)]", true},
        {"#[dependency[a]]", true},  {"#[dependency{a}]", true},
        {"#[dependency = 1]", true}, {"#[::dependency]", false},
        {"#[a::dependency]", false}, {"#[dependency::a]", false},
        {"#[r#dependency]", false},  {"#[dependencies]", false},
        {"#[Dependency]", false},    {"#[doc = \"dependency\"]", false},
        {"/// dependency", false},   {"#[dependency<T>]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attr));
        // The attribute is read as part of an item, so a unit struct has to follow it. The newline
        // ends the `/// dependency` case, whose doc comment would otherwise swallow `struct S;`.
        Expected<Item, Error> item = parse_all<Item>(lex(std::string(c.attr) + "\nstruct S;"));
        ASSERT_TRUE(item);
        ASSERT_EQ(item->attrs.size(), 1u);
        EXPECT_EQ(path_is_ident(item->attrs[0], "dependency"), c.matches);
    }
}

TEST(Attribute, RawTextAndKeywordPathsAndMacroGroups) {
    Expected<Item, Error> item =
        parse_all<Item>(lex("#[r#dependency] #[unsafe(no_mangle)] #[doc = \"x\"] struct S;"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(path_is_ident(item->attrs[0], "r#dependency"));  // the text as written
    EXPECT_TRUE(path_is_ident(item->attrs[1], "unsafe"));
    EXPECT_TRUE(path_is_ident(item->attrs[2], "doc"));

    // `#[$m]` with `$m:meta` = `dependency(x)`: the path is read inside the group.
    pm::TokenStream tokens = lex("#");
    pm::TokenStream inner = {pm::Group{pm::Delimiter::None, lex("dependency(x)"), {}}};
    tokens.emplace_back(pm::Group{pm::Delimiter::Bracket, inner, {}});
    const pm::TokenStream rest = lex("struct S;");
    tokens.insert(tokens.end(), rest.begin(), rest.end());
    Expected<Item, Error> wrapped = parse_all<Item>(tokens);
    ASSERT_TRUE(wrapped);
    EXPECT_TRUE(path_is_ident(wrapped->attrs[0], "dependency"));
}

}  // namespace
}  // namespace jorv::syntax
