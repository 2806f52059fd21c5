// Writing text as a Rust string literal, the way the compiler does.
#pragma once

#include <string>
#include <string_view>

namespace jorv {

/// `text` as a Rust string literal: `"`, `\`, line breaks, tabs, NUL and other control
/// characters escaped, the rest (UTF-8 included) as it is. `escape_single_quote` also escapes
/// `'`, as the compiler does for the string it makes of a doc comment.
inline std::string string_literal(std::string_view text, bool escape_single_quote = false) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += escape_single_quote ? "\\'" : "'";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    out += "\\u{";
                    if (c >= 0x10) out += hex[(c >> 4) & 0xf];
                    out += hex[c & 0xf];
                    out += '}';
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace jorv
