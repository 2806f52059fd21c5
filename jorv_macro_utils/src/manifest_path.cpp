#include "manifest_path.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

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

bool is_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const int n = utf8::sequence(bytes.substr(i));
        if (n < 0) return false;
        i += n;
    }
    return true;
}

std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    if (!path.empty() && path.front() == '/') {
        components.push_back(path.substr(0, 1));
        start = 1;
    }
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view piece = path.substr(start, end - start);
        // Only a relative path's first piece can be at offset 0.
        const bool leading_cur_dir = start == 0 && piece == ".";
        if (!piece.empty() && (piece != "." || leading_cur_dir)) components.push_back(piece);
        start = end + 1;
    }
    return components;
}

bool PathLess::operator()(std::string_view a, std::string_view b) const {
    const std::vector<std::string_view> left = path_components(a);
    const std::vector<std::string_view> right = path_components(b);
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

}  // namespace jorv::macro_utils
