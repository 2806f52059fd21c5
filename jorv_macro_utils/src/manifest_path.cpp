#include "manifest_path.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace jorv::macro_utils {
namespace {

// Length of the well-formed sequence at `i`, or the negated length of the maximal ill-formed
// subpart there (the lead byte and any continuation bytes that could still have completed it),
// per the Unicode Standard's Table 3-7.
int utf8_sequence(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) return 1;
    int length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        if (i + k >= s.size()) return -k;
        const std::uint8_t b = byte(i + k);
        const bool fits = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!fits) return -k;
    }
    return length;
}

}  // namespace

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
        const int n = utf8_sequence(path, i);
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
        const int n = utf8_sequence(bytes, i);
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
