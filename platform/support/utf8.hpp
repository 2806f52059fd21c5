// UTF-8 encoding and validation shared by the layers (TOML text, displayed paths, literals).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace jorv::utf8 {

/// Length of the well-formed sequence at the start of `s` (not empty), or the negated length
/// of the maximal ill-formed subpart there: the lead byte and the continuation bytes that could
/// still have completed it (the Unicode Standard's Table 3-7).
inline int sequence(std::string_view s) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t lead = byte(0);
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
        if (static_cast<std::size_t>(k) >= s.size()) return -k;
        const std::uint8_t b = byte(k);
        const bool fits = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!fits) return -k;
    }
    return length;
}

/// True when all of `s` is well-formed UTF-8.
inline bool is_valid(std::string_view s) {
    while (!s.empty()) {
        const int n = sequence(s);
        if (n < 0) return false;
        s.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

/// One decoded scalar value and the length of its sequence.
struct CodePoint {
    char32_t value = 0;
    std::size_t length = 0;  // 0: ill-formed (or the end of the text)
};

/// Decodes the sequence at byte `pos` of `text`; a zero length when it is ill-formed.
inline CodePoint decode(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return {};
    const int n = sequence(text.substr(pos));
    if (n < 0) return {};
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[pos + k]); };
    char32_t value = n == 1   ? byte(0)
                     : n == 2 ? byte(0) & 0x1F
                     : n == 3 ? byte(0) & 0x0F
                              : byte(0) & 0x07;
    for (int k = 1; k < n; ++k) value = (value << 6) | (byte(static_cast<std::size_t>(k)) & 0x3F);
    return {value, static_cast<std::size_t>(n)};
}

/// Appends the encoding of the Unicode scalar value `code`.
inline void append(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace jorv::utf8
