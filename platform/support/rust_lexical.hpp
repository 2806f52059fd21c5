// The character classes of Rust's tokens that more than one layer needs: the punctuation set,
// ASCII identifier characters, and the names that can never be raw identifiers.
#pragma once

#include <string_view>

namespace jorv::lexical {

/// The characters a punct token may hold.
inline constexpr std::string_view kPunctChars = "=<>!~+-*/%^&|@.,;:#$?'";

constexpr bool is_punct_char(char c) {
    return c != '\0' && kPunctChars.find(c) != std::string_view::npos;
}
constexpr bool is_ascii_ident_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
constexpr bool is_ascii_ident_continue(char c) {
    return is_ascii_ident_start(c) || (c >= '0' && c <= '9');
}
/// `_` and the path keywords, which keep their meaning with an `r#` prefix and so are refused.
constexpr bool is_raw_reserved(std::string_view name) {
    return name == "_" || name == "crate" || name == "self" || name == "super" || name == "Self";
}

}  // namespace jorv::lexical
