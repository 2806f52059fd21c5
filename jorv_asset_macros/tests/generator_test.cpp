// The generated implementations, as canonical token text, with spans and spacing, through the
// test connection (no compiler).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jorv_manifest.hpp"
#include "lib.hpp"
#include "proc_macro/panic.hpp"
#include "proc_macro/testing/source.hpp"
#include "syntax/parse.hpp"

namespace {

using namespace jorv;
using asset_macros::derive_dependency_visitor_internal;
using pm::TokenStream;
using pm::testing::canonical;
using pm::testing::lex;

// Lexes the text and parses it as one item with nothing left over, the way the derives do. A bad
// text is reported with ADD_FAILURE because ASSERT_* can only be used in functions returning void.
syntax::Item parse_item(std::string_view text) {
    syntax::Result<syntax::Item> item = syntax::parse_all<syntax::Item>(lex(text));
    if (!item) ADD_FAILURE() << "does not parse: " << text;
    return std::move(item).value();
}

// Builds the crate path with the manifest class's own string parser, so a path here has the same
// form as one the derives look up. The text is lexed through the connection, so callers must run
// inside a GeneratorTest or a fixture derived from it.
syntax::Path crate_path(std::string_view text) {
    return macro_utils::JorvManifest::parse_str<syntax::Path>(text);
}

// Runs the generator alone on a path given as text, bypassing the environment and Cargo.toml.
// Success and failure are folded into one string so that a single table can hold both: an error
// becomes "error: " followed by the text of its first message.
std::string visitor_impl(std::string_view item_text, std::string_view path_text) {
    const syntax::Item item = parse_item(item_text);
    Expected<TokenStream, syntax::Error> out =
        derive_dependency_visitor_internal(item, crate_path(path_text));
    if (!out) return "error: " + out.error().messages().front().text;
    return pm::to_string(*out);
}

// The manifest's crate path is lexed by the compiler: here, the test connection.
using GeneratorTest = pm::testing::ConnectionTest;

// One input and its outcome. `expected` is either Rust text, which the test brings to canonical
// form, or a string starting with "error: ", which is compared as it stands.
struct Case {
    const char* item;
    const char* path;
    const char* expected;
};

// Written as natural Rust (a `,` the generator writes before `>` stands alone: `T, >`).
const Case kCases[] = {
    {"struct S { #[dependency] a: X, b: u32, #[dependency] c: Y }", "jorv_asset",
     "impl jorv_asset::VisitAssetDependencies for S { fn visit_dependencies(&self, visit: &mut "
     "impl ::core::ops::FnMut(jorv_asset::UntypedAssetId)) { "
     "jorv_asset::VisitAssetDependencies::visit_dependencies(&self.a, visit); "
     "jorv_asset::VisitAssetDependencies::visit_dependencies(&self.c, visit); } }"},
    {"struct T(u8, #[dependency] H);", "::jorv::asset",
     "impl ::jorv::asset::VisitAssetDependencies for T { fn visit_dependencies(&self, visit: &mut "
     "impl ::core::ops::FnMut(::jorv::asset::UntypedAssetId)) { "
     "::jorv::asset::VisitAssetDependencies::visit_dependencies(&self.1, visit); } }"},
    {"struct Marker;", "jorv_asset",
     "impl jorv_asset::VisitAssetDependencies for Marker { fn visit_dependencies(&self, visit: "
     "&mut impl ::core::ops::FnMut(jorv_asset::UntypedAssetId)) {} }"},
    {"#[dependency] struct S { a: X, #[doc = \"dependency\"] #[a::dependency] b: Y, "
     "#[r#dependency] #[::dependency] #[dependency::a] #[Dependency] #[dependencies] c: Z }",
     "jorv_asset",
     "impl jorv_asset::VisitAssetDependencies for S { fn visit_dependencies(&self, visit: &mut "
     "impl ::core::ops::FnMut(jorv_asset::UntypedAssetId)) {} }"},
    {"struct S { #[dependency(a)] a: X, #[dependency[a]] b: X, #[dependency{a}] c: X, "
     "#[dependency = 1] d: X, #[dependency] #[dependency] r#type: X }",
     "p",
     "impl p::VisitAssetDependencies for S { fn visit_dependencies(&self, visit: &mut impl "
     "::core::ops::FnMut(p::UntypedAssetId)) { "
     "p::VisitAssetDependencies::visit_dependencies(&self.a, visit); "
     "p::VisitAssetDependencies::visit_dependencies(&self.b, visit); "
     "p::VisitAssetDependencies::visit_dependencies(&self.c, visit); "
     "p::VisitAssetDependencies::visit_dependencies(&self.d, visit); "
     "p::VisitAssetDependencies::visit_dependencies(&self.r#type, visit); } }"},
    {"enum E<T> { A(T), B }", "::jorv::asset",
     "impl<T> ::jorv::asset::VisitAssetDependencies for E<T> { fn visit_dependencies(&self, "
     "_visit: &mut impl ::core::ops::FnMut(::jorv::asset::UntypedAssetId)) {} }"},
    {"enum Never {}", "p",
     "impl p::VisitAssetDependencies for Never { fn visit_dependencies(&self, _visit: &mut impl "
     "::core::ops::FnMut(p::UntypedAssetId)) {} }"},
    {"enum E { A { #[dependency] h: X }, #[dependency] B(u8), C(u8, #[dependency] X) }", "P",
     "impl P::VisitAssetDependencies for E { fn visit_dependencies(&self, visit: &mut impl "
     "::core::ops::FnMut(P::UntypedAssetId)) { match self { "
     "Self::A { h: __self_h, .. } => { P::VisitAssetDependencies::visit_dependencies(__self_h, "
     "visit); } "
     "Self::C { 1: __self_1, .. } => { P::VisitAssetDependencies::visit_dependencies(__self_1, "
     "visit); } , _ => {} } } }"},
    {"enum E { r#A { #[dependency] a: X, #[dependency] r#type: Y } = 1, B }", "P",
     "impl P::VisitAssetDependencies for E { fn visit_dependencies(&self, visit: &mut impl "
     "::core::ops::FnMut(P::UntypedAssetId)) { match self { "
     "Self::r#A { a: __self_a, r#type: __self_type, .. } => { "
     "P::VisitAssetDependencies::visit_dependencies(__self_a, visit); "
     "P::VisitAssetDependencies::visit_dependencies(__self_type, visit); } , _ => {} } } }"},
    {"struct S<'a, T: Clone + 'a = u8, const N: usize = 3> where T: Default { x: &'a [T; N] }", "p",
     "impl<'a, T: Clone + 'a, const N: usize> p::VisitAssetDependencies for S<'a, T, N> where "
     "T: Default { fn visit_dependencies(&self, visit: &mut impl "
     "::core::ops::FnMut(p::UntypedAssetId)) {} }"},
    {"struct S<T, 'b>(T, &'b ()) where;", "p",
     "impl<'b, T, > p::VisitAssetDependencies for S<'b, T, > { fn visit_dependencies(&self, "
     "visit: &mut impl ::core::ops::FnMut(p::UntypedAssetId)) {} }"},
    {"union U { #[dependency] a: u32 }", "p",
     "error: Asset derive currently doesn't work on unions"},
};

// Walks the table. `struct T(u8, #[dependency] H);` must give `&self.1`, because members are
// numbered among all fields, not just the marked ones. A struct without marks keeps the parameter
// name `visit` and gets an empty body, while an enum without marks has no body at all and so names
// it `_visit`.
TEST_F(GeneratorTest, ImplementationsPrintAsWritten) {
    for (const Case& c : kCases) {
        // All cases share this loop, so the trace is what tells which item failed.
        SCOPED_TRACE(c.item);
        // An error line is not Rust source, so it skips canonical(); the other texts need it to
        // take on the spacing that to_string prints.
        const std::string expected =
            std::string(c.expected).starts_with("error: ") ? c.expected : canonical(c.expected);
        EXPECT_EQ(visitor_impl(c.item, c.path), expected);
    }
}

// Every identifier of the output with its span handle, in order.
void collect_idents(const TokenStream& stream, std::vector<pm::Ident>& out) {
    // Depth first: a group's contents are collected where the group stands, before the tokens
    // after it, which keeps the output's reading order.
    for (const pm::TokenTree& tree : stream) {
        if (const pm::Ident* ident = tree.ident()) out.push_back(*ident);
        if (const pm::Group* group = tree.group()) collect_idents(group->stream, out);
    }
}

// Compares the span of each generated token with the offset of the input token it came from. The
// `h` at offset 27, for instance, must lend its span both to the copied member and to its binding
// `__self_h`.
TEST_F(GeneratorTest, OnlyNamesMembersAndBindingsKeepInputSpans) {
    const std::string text = "enum E { A { #[dependency] h: X }, C(u8, #[dependency] X) }";
    const syntax::Item item = parse_item(text);
    Expected<TokenStream, syntax::Error> out =
        derive_dependency_visitor_internal(item, crate_path("P"));
    ASSERT_TRUE(out);
    std::vector<pm::Ident> idents;
    collect_idents(*out, idents);
    // find() returns the first match, so each needle must occur first at the token that is meant.
    // "E" is found at offset 5, "A" at 9 and "C(" at 35.
    const auto at = [&](std::string_view needle) {
        return pm::testing::span_at(text.find(needle));
    };
    for (const pm::Ident& ident : idents) {
        SCOPED_TRACE(ident.text);
        if (ident.text == "E") {
            EXPECT_EQ(ident.span, at("E"));
        } else if (ident.text == "A") {
            EXPECT_EQ(ident.span, at("A"));
        } else if (ident.text == "C") {
            EXPECT_EQ(ident.span, at("C("));
        } else if (ident.text == "h" || ident.text == "__self_h") {
            // The binding is a new name, but binding_name gives it the member's span.
            EXPECT_EQ(ident.span, at("h:"));
        } else {
            // This branch also takes `__self_1`: its field has no name in the input whose span it
            // could carry.
            EXPECT_EQ(ident.span, pm::Span::call_site());  // written here, or lexed by the compiler
        }
    }
    // Punctuation and groups are all the call site's.
    std::function<void(const TokenStream&)> check = [&](const TokenStream& stream) {
        for (const pm::TokenTree& tree : stream) {
            // Identifiers were already checked one by one above.
            if (tree.ident()) continue;
            if (const pm::Literal* lit = tree.literal()) {
                EXPECT_EQ(lit->span, pm::Span::call_site()) << lit->repr;  // the position `1`
                continue;
            }
            EXPECT_EQ(tree.span(), pm::Span::call_site()) << pm::to_string(tree);
            if (const pm::Group* group = tree.group()) check(group->stream);
        }
    };
    check(*out);
}

// A package directory with a manifest, set as CARGO_MANIFEST_DIR for the test.
class EntryTest : public GeneratorTest {
protected:
    // Creates a fresh directory per test. The manifest lists `jorv` and not `jorv_asset`, which is
    // why the tests below expect the path `::jorv::asset`.
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/jorv-entry-XXXXXX";
        dir_ = mkdtemp(pattern);
        // The temporary stream is closed at the end of this statement, so the manifest is complete
        // on disk before a derive reads it.
        std::ofstream(dir_ / "Cargo.toml") << "[dependencies]\njorv = \"1\"\n";
        setenv("CARGO_MANIFEST_DIR", dir_.c_str(), 1);
    }
    // Runs after a failed assertion too, so neither the variable nor the directory outlives the
    // test. Unsetting a variable that the test has already removed does no harm.
    void TearDown() override {
        unsetenv("CARGO_MANIFEST_DIR");
        std::filesystem::remove_all(dir_);
    }
    // Created by SetUp and deleted with its contents by TearDown.
    std::filesystem::path dir_;
};

// Both implementations repeat the generics: the bound `T: Clone` stays, the default `= u8` is
// dropped since an impl may not have one, the type is written `S<T>`, and the where clause follows
// each time.
TEST_F(EntryTest, AssetImplementationPrecedesTheVisitor) {
    const std::string out = pm::to_string(asset_macros::derive_asset(
        lex("struct S<T: Clone = u8> where T: Send { #[dependency] h: T }")));
    EXPECT_EQ(out, canonical("impl<T: Clone> ::jorv::asset::Asset for S<T> where T: Send {} "
                             "impl<T: Clone> ::jorv::asset::VisitAssetDependencies for S<T> "
                             "where T: Send { fn visit_dependencies(&self, visit: &mut impl "
                             "::core::ops::FnMut(::jorv::asset::UntypedAssetId)) { "
                             "::jorv::asset::VisitAssetDependencies::visit_dependencies(&self.h, "
                             "visit); } }"));
}

// In both implementations the item's name, its generics' tokens and a struct field's member
// keep their input spans; everything written here carries the call site.
TEST_F(EntryTest, AssetImplementationsKeepInputSpansOnlyWhereCopied) {
    const std::string text = "struct S<T: Clone> where T: Send { #[dependency] h: T }";
    const TokenStream out = asset_macros::derive_asset(lex(text));
    std::vector<pm::Ident> idents;
    collect_idents(out, idents);
    ASSERT_FALSE(idents.empty());
    // Counts the occurrences of `S`, so that a lost implementation fails the test even when every
    // remaining span is right.
    std::size_t names = 0;
    for (const pm::Ident& ident : idents) {
        SCOPED_TRACE(ident.text);
        if (ident.text == "S") {
            EXPECT_EQ(ident.span, pm::testing::span_at(text.find("S<")));
            ++names;
        } else if (ident.text == "h") {
            // The colon matters: a bare "h" would be found first inside `where`, at offset 20,
            // instead of at the field's offset 49.
            EXPECT_EQ(ident.span, pm::testing::span_at(text.find("h:")));
        } else if (ident.text == "T" || ident.text == "Clone" || ident.text == "Send" ||
                   ident.text == "where") {
            // `T` is copied from both its declaration and its bound, so the text alone does not
            // say which offset to expect; the check is only that the span is not the call site.
            EXPECT_NE(ident.span, pm::Span::call_site());
        } else {
            EXPECT_EQ(ident.span, pm::Span::call_site());
        }
    }
    EXPECT_EQ(names, 2u);  // one per implementation
}

// Equality with the bare generator's text shows two things: no `Asset` implementation is put in
// front, and the path found through the manifest is `::jorv::asset`.
TEST_F(EntryTest, VisitorDeriveGivesTheGeneratorsStreamAlone) {
    const TokenStream input = lex("struct Empty;");
    const std::string out = pm::to_string(asset_macros::derive_asset_dependency_visitor(input));
    EXPECT_EQ(out, visitor_impl("struct Empty;", "::jorv::asset"));
}

// derive_asset generates the visitor first and returns its error before writing anything, so a
// union gets no stray `Asset` implementation beside the compile error.
TEST_F(EntryTest, UnionGivesOnlyTheCompileErrorAtTheCallSite) {
    for (auto derive :
         {asset_macros::derive_asset, asset_macros::derive_asset_dependency_visitor}) {
        const TokenStream out = derive(lex("union U { a: u32 }"));
        EXPECT_EQ(pm::to_string(out),
                  canonical("::core::compile_error! { \"Asset derive currently doesn't work on "
                            "unions\" }"));
        // Looks at the outermost trees only, without descending into the braces that hold the
        // message.
        for (const pm::TokenTree& tree : out) EXPECT_EQ(tree.span(), pm::Span::call_site());
    }
}

TEST_F(EntryTest, ParseErrorIsAnsweredBeforeTheManifestIsTouched) {
    // Without the variable the manifest look-up panics, so getting a token stream back from the
    // next call proves that the parse error returned first.
    unsetenv("CARGO_MANIFEST_DIR");
    // The field lacks its type, which makes the item fail to parse.
    const TokenStream out = asset_macros::derive_asset(lex("struct S { a: }"));
    ASSERT_FALSE(out.empty());
    // Only the start is compared, as the message after it is the parser's own wording.
    EXPECT_TRUE(pm::to_string(out).starts_with(canonical("::core::compile_error!")))
        << pm::to_string(out);
    // A union still needs the manifest first: the manifest's panic wins over the union error.
    EXPECT_THROW(asset_macros::derive_asset(lex("union U { a: u32 }")), pm::Panic);
}

}  // namespace
