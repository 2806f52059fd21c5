// The manifest path as a byte string: how it is joined, shown in messages, and compared as a
// cache key.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace jorv::macro_utils {

/// The directory joined with "Cargo.toml": one "/" between them unless the directory is empty
/// or already ends in "/". Nothing else is changed.
std::string join_manifest_path(std::string_view directory);

/// The path for messages: UTF-8 runs unchanged, each maximal ill-formed subsequence as one
/// U+FFFD.
std::string display_path(std::string_view path);

/// The components by which paths are compared, one at a time and with no allocation: "/" for a
/// leading root, "." only as the first piece of a relative path, ".." kept, empty and other "."
/// pieces dropped.
class PathComponents {
public:
    explicit PathComponents(std::string_view path) : path_(path) {}

    /// The next component, or nothing at the end.
    std::optional<std::string_view> next();

private:
    std::string_view path_;
    std::size_t pos_ = 0;
};

/// Orders paths component by component, each compared byte for byte, so paths with equal
/// components are one key.
struct PathLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

}  // namespace jorv::macro_utils
