// Test helpers: source text to tokens through the test lexer.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "proc_macro/testing/test_connection.hpp"
#include "proc_macro/token.hpp"

namespace jorv::syntax::testing {

/// The tokens of `source`; a failure (and nothing) when the test lexer refuses it.
inline pm::TokenStream lex(std::string_view source) {
    std::optional<pm::TokenStream> tokens = pm::testing::lex_source(source);
    if (!tokens) {
        ADD_FAILURE() << "the test lexer refused: " << source;
        return {};
    }
    return std::move(*tokens);
}

/// Canonical text of `source`'s tokens, to compare with printed output.
inline std::string canonical(std::string_view source) {
    return pm::to_string(lex(source));
}

/// The stream with every punct alone, recursively, for comparisons that ignore spacing.
inline pm::TokenStream alone(pm::TokenStream tokens) {
    for (pm::TokenTree& t : tokens) {
        if (auto* p = std::get_if<pm::Punct>(&t)) p->spacing = pm::Spacing::Alone;
        if (auto* g = std::get_if<pm::Group>(&t)) g->stream = alone(std::move(g->stream));
    }
    return tokens;
}

/// Canonical text of `source`'s tokens with spacing ignored.
inline std::string loose(std::string_view source) {
    return pm::to_string(alone(lex(source)));
}

/// Canonical text of anything with `to_tokens`, with spacing ignored.
template <class T>
std::string printed_loose(const T& value) {
    pm::TokenStream out;
    value.to_tokens(out);
    return pm::to_string(alone(std::move(out)));
}

/// Canonical text of anything with `to_tokens`.
template <class T>
std::string printed(const T& value) {
    pm::TokenStream out;
    value.to_tokens(out);
    return pm::to_string(out);
}

}  // namespace jorv::syntax::testing
