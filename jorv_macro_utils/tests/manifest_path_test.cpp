/*
 * Checks how manifest paths are handled as plain bytes, without touching the file system. Joining
 * keeps the directory exactly as given, display replaces what is not UTF-8, and comparison goes by
 * components, so "/w/pkg//" keeps its double slash when joined yet names the same key as "/w/pkg".
 * The tests share no state and can run in any order.
 */
#include "manifest_path.hpp"
#include "support/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace jorv::macro_utils {
namespace {

// Only an empty directory or one that ends in a slash gets no separator. Adding one to the empty
// directory would turn a relative path into "/Cargo.toml" at the root. Dots, repeated slashes and
// bytes that are not UTF-8 pass through unchanged.
TEST(JoinManifestPath, AddsOneSeparatorOnlyWhenNeeded) {
    const struct {
        std::string_view directory;
        std::string_view path;
    } cases[] = {
        {"/w/pkg", "/w/pkg/Cargo.toml"},
        {"/w/pkg/", "/w/pkg/Cargo.toml"},
        {"/w/pkg//", "/w/pkg//Cargo.toml"},
        {"/", "/Cargo.toml"},
        {"", "Cargo.toml"},
        {"pkg/./a/..", "pkg/./a/../Cargo.toml"},
        {"caf\xE9", "caf\xE9/Cargo.toml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        EXPECT_EQ(join_manifest_path(c.directory), c.path);
    }
}

// One U+FFFD replaces the longest prefix that could still have begun a valid sequence. E2 82 is
// such a prefix, so the two bytes give one mark; in E0 80 AF the second byte is already impossible
// after E0, so each of the three bytes gives its own.
TEST(DisplayPath, ReplacesEachMaximalIllFormedSubpart) {
    const struct {
        std::string_view bytes;
        std::string_view shown;
    } cases[] = {
        {"/w/caf\xC3\xA9/Cargo.toml", "/w/caf\xC3\xA9/Cargo.toml"},
        {"/w/\xE9/Cargo.toml", "/w/\xEF\xBF\xBD/Cargo.toml"},
        {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xE2\x82x", "\xEF\xBF\xBDx"},
        {"\xE2\x82", "\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        // Overlong forms, surrogates and values past U+10FFFF fail at their second byte.
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x98/", "\xEF\xBF\xBD/"},
        {"\x80", "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(display_path(c.bytes), c.shown);
        // Text is valid exactly when display leaves it alone, which ties the validator and the
        // replacement to the same rules.
        EXPECT_EQ(jorv::utf8::is_valid(c.bytes), c.bytes == c.shown);
    }
}

TEST(PathLess, PathsWithEqualComponentsAreOneKey) {
    // A ".." is kept, since the directory before it may be a link that leads elsewhere. The pair
    // "pkg/Cargo.toml" and "pk/gCargo.toml" has the same letters split differently, so the
    // boundaries must take part in the comparison.
    const struct {
        std::string_view a;
        std::string_view b;
        bool same;
    } cases[] = {
        {"/w/pkg/Cargo.toml", "/w/pkg/Cargo.toml", true},
        {"/w/pkg//Cargo.toml", "/w/pkg/Cargo.toml", true},
        {"//w/pkg/Cargo.toml", "/w/pkg/Cargo.toml", true},
        {"/w/./pkg/Cargo.toml", "/w/pkg/Cargo.toml", true},
        {"/w/pkg/Cargo.toml/", "/w/pkg/Cargo.toml", true},
        {"/./w/Cargo.toml", "/w/Cargo.toml", true},
        {"a/./Cargo.toml", "a/Cargo.toml", true},
        {"./Cargo.toml", "././Cargo.toml", true},
        {"./Cargo.toml", "Cargo.toml", false},
        {"/w/pkg/../pkg/Cargo.toml", "/w/pkg/Cargo.toml", false},
        {"/w/pkg/Cargo.toml", "w/pkg/Cargo.toml", false},
        {"/w/Pkg/Cargo.toml", "/w/pkg/Cargo.toml", false},
        {"/w/pkg/Cargo.toml", "/w/pk/gCargo.toml", false},
        {"", "/", false},
        {"", ".", false},
    };
    const PathLess less;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
        // An ordered container treats two keys as one when neither is less than the other.
        EXPECT_EQ(!less(c.a, c.b) && !less(c.b, c.a), c.same);
        if (!c.same) {
            // Different paths must be ordered one way only; a comparison that is true both ways
            // would break the container's ordering.
            EXPECT_NE(less(c.a, c.b), less(c.b, c.a));
        }
    }
}

std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> components;
    PathComponents cursor(path);
    // The loop ends on the empty optional, not on an empty piece.
    while (const std::optional<std::string_view> piece = cursor.next()) {
        components.push_back(*piece);
    }
    return components;
}

// A leading slash is a component of its own, which separates absolute from relative paths. A "."
// survives only at the very start of a relative path, and empty pieces between slashes vanish.
TEST(PathComponents, SplitsAtSlashes) {
    using Components = std::vector<std::string_view>;
    EXPECT_EQ(path_components("/a//b/./../c/"), (Components{"/", "a", "b", "..", "c"}));
    EXPECT_EQ(path_components("./a/."), (Components{".", "a"}));
    EXPECT_EQ(path_components(""), Components{});
}

}  // namespace
}  // namespace jorv::macro_utils
