/*
 * Works on paths as raw bytes, without touching the file system or resolving links.
 * join_manifest_path builds the path, display_path makes it printable for messages, and PathLess
 * orders cache keys by drawing components in step from two PathComponents cursors, so "a//b" and
 * "a/b" are one key.
 */
#include "manifest_path.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "support/utf8.hpp"

namespace jorv::macro_utils {

std::string join_manifest_path(std::string_view directory) {
    std::string path(directory);
    if (!path.empty() && path.back() != '/') path += '/';
    path += "Cargo.toml";
    return path;
}

std::string display_path(std::string_view path) {
    std::string shown;
    shown.reserve(path.size());
    for (std::size_t i = 0; i < path.size();) {
        // The sign tells the outcome: positive is a well-formed length, negative the negated
        // length of the bytes to replace.
        const int n = utf8::sequence(path.substr(i));
        if (n > 0) {
            shown.append(path.substr(i, n));
            i += n;
        } else {
            shown += "\xEF\xBF\xBD";
            i += -n;
        }
    }
    return shown;
}

std::optional<std::string_view> PathComponents::next() {
    if (pos_ == 0 && !path_.empty() && path_.front() == '/') {
        pos_ = 1;
        return path_.substr(0, 1);
    }
    // The offset ends up past the size, so an exhausted cursor keeps giving nothing.
    while (pos_ <= path_.size()) {
        std::size_t end = path_.find('/', pos_);
        if (end == std::string_view::npos) end = path_.size();
        const std::string_view piece = path_.substr(pos_, end - pos_);
        // Only a relative path's first piece can be at offset 0.
        const bool leading_cur_dir = pos_ == 0 && piece == ".";
        pos_ = end + 1;
        if (!piece.empty() && (piece != "." || leading_cur_dir)) return piece;
    }
    return std::nullopt;
}

bool PathLess::operator()(std::string_view a, std::string_view b) const {
    // The cache compares keys on every look-up: component by component, without building lists.
    PathComponents left(a);
    PathComponents right(b);
    while (true) {
        const std::optional<std::string_view> l = left.next();
        const std::optional<std::string_view> r = right.next();
        // Testing the right side first makes equal paths compare false, as a strict order needs.
        if (!r) return false;
        if (!l) return true;
        if (*l != *r) return *l < *r;
    }
}

}  // namespace jorv::macro_utils
