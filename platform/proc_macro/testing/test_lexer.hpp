// A stand-in for the compiler's lexer in unit tests: Rust source text to token trees, following
// the compiler's conventions, with spans that tell where each token starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "proc_macro/token.hpp"

namespace jorv::pm::testing {

/// Lexes Rust source the way the compiler tokenizes it for a procedural macro: multi-character
/// punctuation as single puncts (joint but the last), a lifetime as `'` (joint) plus an
/// identifier, doc comments as `#[doc = "..."]` (`#![doc...]` for inner ones), raw identifiers,
/// every literal form. Each token's span handle is 1 + the byte offset where it starts (a
/// group's is that of its opening delimiter), so tests can tell where output tokens come from.
/// Gives nothing for text the compiler would refuse (unbalanced delimiters, an unterminated
/// literal or comment, a stray character).
std::optional<TokenStream> lex_source(std::string_view source);

/// Like lex_source, but every token carries `span` (what the compiler's lexer does on request).
std::optional<TokenStream> lex_with_span(std::string_view source, Span span);

/// The span handle of the token that starts at byte `offset` of the source.
constexpr Span span_at(std::size_t offset) {
    return Span{static_cast<std::uint32_t>(offset + 1)};
}

}  // namespace jorv::pm::testing
