// Crate path lookup over the dependency tables, and paths parsed from text.
#include <gtest/gtest.h>

#include "jorv_manifest.hpp"
#include "proc_macro/testing/test_connection.hpp"
#include "temp_dir.hpp"

namespace jorv::macro_utils {
namespace {

using testing::panic_message;

// Builds a manifest straight from TOML text, bypassing CARGO_MANIFEST_DIR, the file system and the
// cache.
JorvManifest manifest_of(std::string text) {
    Expected<toml::Document, toml::Error> document = toml::Document::parse(std::move(text));
    // A fixture that does not parse throws here, before any look-up, with the parser's
    // description.
    if (!document) throw std::runtime_error("bad fixture: " + document.error().description);
    // The zero modification time is harmless: get_path and maybe_get_path read only the document.
    return JorvManifest{std::move(document).value(), {}};
}

// Serves both syntax::Path and syntax::PathSegment; the stream starts empty, so it holds the
// value's own tokens and nothing else.
template <class T>
pm::TokenStream tokens_of(const T& value) {
    pm::TokenStream out;
    value.to_tokens(out);
    return out;
}

// The canonical token text of Rust source, for comparing with printed values.
std::string canonical(std::string_view source) {
    // Expected text goes through the same printer as the result, so the spacing used in the tables
    // below does not matter.
    return pm::to_string(pm::testing::lex_source(source).value());
}

// Parsing a path needs the compiler's lexer, so each test in this fixture runs with a test
// connection in scope.
class CratePath : public ::testing::Test {
protected:
    pm::testing::TestConnection connection_;
    // Must stay declared after connection_: members are destroyed in reverse order, so the scope
    // ends while the connection it refers to still exists.
    pm::ConnectionScope scope_{connection_};
};

// Runs get_path through its whole decision: "dependencies" first, then "dev-dependencies", then
// the name itself. With only jorv listed, "jorv_asset" loses its "jorv_" prefix and "asset" is
// pushed onto "::jorv"; "serde" has no such prefix and gives plain "::jorv". A key equal to the
// name wins over jorv, so "jorv" gives "jorv" without the leading colons.
TEST_F(CratePath, DependencyTablesDecide) {
    // Keys are matched against the name as passed, while the path is built from the name with
    // dashes replaced. So "jorv-render" misses the key jorv_render and falls to jorv, yet still
    // yields "::jorv::render".
    const struct {
        std::string_view name;
        std::string_view manifest;
        std::string_view path;  // empty: the lookup panics
    } cases[] = {
        // The outcome table for "jorv_asset".
        {"jorv_asset", "[dependencies]\njorv_asset = '1'", "jorv_asset"},
        {"jorv_asset", "[dependencies]\njorv = '1'\njorv_asset = '1'", "jorv_asset"},
        {"jorv_asset", "[dependencies]\njorv = '1'", "::jorv::asset"},
        {"jorv_asset", "[dependencies]\njorv = '1'\n[dev-dependencies]\njorv_asset = '1'",
         "::jorv::asset"},
        {"jorv_asset", "[dependencies]\nserde = '1'\n[dev-dependencies]\njorv_asset = '1'",
         "jorv_asset"},
        {"jorv_asset", "[dev-dependencies]\njorv = '1'", "::jorv::asset"},
        {"jorv_asset", "[dev-dependencies]\njorv = '1'\njorv_asset = '1'", "jorv_asset"},
        {"jorv_asset", "[dependencies]\n[dev-dependencies]\nserde = '1'", "jorv_asset"},
        {"jorv_asset", "", "jorv_asset"},
        // Only the two top-level tables count.
        {"jorv_asset",
         "[build-dependencies]\njorv = '1'\n[target.'cfg(unix)'.dependencies]\njorv = '1'\n"
         "[workspace.dependencies]\njorv = '1'\n[package.dependencies]\njorv = '1'",
         "jorv_asset"},
        // However the table is written.
        {"jorv_asset", "dependencies = { jorv = '1' }", "::jorv::asset"},
        {"jorv_asset", "[dependencies.jorv]\nversion = '1'", "::jorv::asset"},
        {"jorv_asset", "dependencies.jorv.version = '1'", "::jorv::asset"},
        {"jorv_asset", "dependencies = {}\ndev-dependencies = { jorv = {} }", "::jorv::asset"},
        // Items that offer no keys move the search on.
        {"jorv_asset", "dependencies = 'jorv'\n[dev-dependencies]\njorv = '1'", "::jorv::asset"},
        {"jorv_asset", "dependencies = ['jorv_asset']\n[dev-dependencies]\njorv = '1'",
         "::jorv::asset"},
        {"jorv_asset", "[[dependencies]]\njorv_asset = '1'\n[dev-dependencies]\njorv = '1'",
         "::jorv::asset"},
        {"jorv_asset", "dependencies = 1\ndev-dependencies = true", "jorv_asset"},
        // Keys are exact decoded text; values are never read.
        {"jorv_asset", "[dependencies]\njorv-asset = '1'\n[dev-dependencies]\njorv = '1'",
         "::jorv::asset"},
        {"jorv_asset", "[dependencies]\nJorv = '1'\n[dev-dependencies]\njorv = '1'",
         "::jorv::asset"},
        {"jorv_asset", "[dependencies]\n\"jorv_asset\" = ''\njorv = '1'", "jorv_asset"},
        {"jorv_asset", "[dependencies]\njorv = { package = 'other', path = '../x' }",
         "::jorv::asset"},
        {"jorv_asset", "[dependencies]\nassets = { package = 'jorv_asset' }", "jorv_asset"},
        // Other names.
        {"jorv", "[dependencies]\njorv = '1'", "jorv"},
        {"jorv", "", "jorv"},
        {"jorv-render", "[dependencies]\njorv-render = '1'", "jorv_render"},
        {"jorv-render", "[dependencies]\njorv_render = '1'\njorv = '1'", "::jorv::render"},
        {"jorv-render", "[dev-dependencies]\njorv-render = '1'", "jorv_render"},
        {"serde", "[dependencies]\njorv = '1'", "::jorv"},
        {"serde", "", "serde"},
        {"a b", "[dependencies]\njorv = '1'", "::jorv"},
        {"a b", "", ""},
        {"a.b", "[dependencies]\n'a.b' = '1'", ""},
        {"jorv_", "[dependencies]\njorv = '1'", ""},
        {"jorv_", "", "jorv_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in:\n" + std::string(c.manifest));
        const JorvManifest manifest = manifest_of(std::string(c.manifest));
        // Three rows panic, each because some text does not parse: "a b" as the fallback path,
        // "a.b" although its key is found, and "jorv_" beside jorv, whose remaining segment is
        // empty. "a b" beside jorv succeeds because the name itself is never parsed there.
        if (c.path.empty()) {
            EXPECT_EQ(panic_message([&] { manifest.get_path(c.name); }),
                      "called `Option::unwrap()` on a `None` value");
            continue;
        }
        const pm::TokenStream path = tokens_of(manifest.get_path(c.name));
        EXPECT_EQ(pm::to_string(path), canonical(c.path));
        // Compares the token streams themselves, not their printed text, to show that a look-up
        // leaves the manifest unchanged.
        EXPECT_EQ(tokens_of(manifest.get_path(c.name)), path);  // the same again
    }
}

// get_path hides this difference by falling back to the name, so the empty result has to be
// checked on maybe_get_path itself.
TEST_F(CratePath, MaybeGetPathGivesNothingWhenNoTableDecides) {
    EXPECT_FALSE(manifest_of("[dependencies]\nserde = '1'").maybe_get_path("jorv_asset"));
    // With no "dependencies" table at all, the search still reaches "dev-dependencies".
    EXPECT_TRUE(manifest_of("[dev-dependencies]\njorv = '1'").maybe_get_path("jorv_asset"));
}

// Every token comes from the compiler's lexer or the append, all with the call-site span.
TEST_F(CratePath, TokensCarryTheCallSiteSpan) {
    const syntax::Path path = manifest_of("[dependencies]\njorv = '1'").get_path("jorv_asset");
    const pm::TokenStream tokens = tokens_of(path);
    // Each colon is a token of its own, so two separators and two identifiers make six. The
    // assertion stops the test before the loop if the count is off.
    ASSERT_EQ(tokens.size(), 6u);  // : : jorv : : asset
    for (const pm::TokenTree& token : tokens) EXPECT_EQ(token.span(), pm::Span::call_site());
    // One request is for "::jorv" and one for "asset"; the separator between them is added by the
    // push without lexing, and the key look-ups need no lexer.
    EXPECT_EQ(connection_.lex_requests(), 2);
}

// Parses each text both as a path and as a single segment. The whole text must be consumed: "a b"
// fails although "a" alone would do, and "::jorv" is a path but no segment. "a-b" shows why
// get_path replaces dashes before parsing.
TEST_F(CratePath, ParsesPathsAndSegmentsFromText) {
    const struct {
        std::string_view text;
        std::optional<std::string_view> path;
        std::optional<std::string_view> segment;
    } cases[] = {
        {"jorv_asset", "jorv_asset", "jorv_asset"},
        {"::jorv", "::jorv", std::nullopt},
        {"asset", "asset", "asset"},
        {"", std::nullopt, std::nullopt},
        {"a b", std::nullopt, std::nullopt},
        {"a::", std::nullopt, std::nullopt},
        {"a-b", std::nullopt, std::nullopt},
        {"a::(b)", std::nullopt, std::nullopt},
        {"a(b)", std::nullopt, std::nullopt},
        {"type", std::nullopt, std::nullopt},
        {"r#type", "r#type", "r#type"},
        {"self::a", "self::a", std::nullopt},
        {"crate::a::B", "crate::a::B", std::nullopt},
        {"a<b>", "a<b>", "a<b>"},
        {"a::<b>", "a::<b>", "a::<b>"},
        {"Self", "Self", "Self"},
        {"self<T>", std::nullopt, std::nullopt},
        {"\"unterminated", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const int before = connection_.lex_requests();
        const std::optional<syntax::Path> path = JorvManifest::try_parse_str<syntax::Path>(c.text);
        // Exactly one request is made even for empty or unlexable text, so there is no shortcut
        // around the lexer. The count is taken before the segment parse, which makes a request of
        // its own.
        EXPECT_EQ(connection_.lex_requests(), before + 1);
        // Fatal on mismatch, so the expected path below is dereferenced only when it is present.
        ASSERT_EQ(path.has_value(), c.path.has_value());
        if (path) {
            EXPECT_EQ(pm::to_string(tokens_of(*path)), canonical(*c.path));
        }

        const std::optional<syntax::PathSegment> segment =
            JorvManifest::try_parse_str<syntax::PathSegment>(c.text);
        ASSERT_EQ(segment.has_value(), c.segment.has_value());
        if (segment) {
            EXPECT_EQ(pm::to_string(tokens_of(*segment)), canonical(*c.segment));
        }

        // parse_str must panic exactly where try_parse_str gave nothing. Only the path form is
        // checked, so "::jorv", which fails just as a segment, is not tried here.
        if (!path) {
            EXPECT_EQ(panic_message([&] { JorvManifest::parse_str<syntax::Path>(c.text); }),
                      "called `Option::unwrap()` on a `None` value");
        }
    }
}

// A plain TEST, since the CratePath fixture would install a connection. The text "a" is a valid
// path, so the panic comes from the lex request and not from parsing; an empty result is reserved
// for text that does not lex or parse.
TEST(ParseStr, AFailedLexRequestIsAPanicNotNothing) {
    // No connection is installed: the request itself fails.
    EXPECT_THROW(JorvManifest::try_parse_str<syntax::Path>("a"), pm::Panic);
}

}  // namespace
}  // namespace jorv::macro_utils
