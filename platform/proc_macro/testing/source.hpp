// Test support shared by the layers' unit tests: Rust source to tokens through the test lexer,
// canonical token text to compare with, and a fixture that serves a test connection.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "proc_macro/connection.hpp"
#include "proc_macro/testing/test_connection.hpp"
#include "proc_macro/token.hpp"

namespace jorv::pm::testing {

/// The tokens of `source`; a failure (and nothing) when the test lexer refuses it.
inline TokenStream lex(std::string_view source) {
    std::optional<TokenStream> tokens = lex_source(source);
    if (!tokens) {
        ADD_FAILURE() << "the test lexer refused: " << source;
        return {};
    }
    return std::move(*tokens);
}

/// Canonical text of `source`'s tokens, to compare with printed output.
inline std::string canonical(std::string_view source) {
    return to_string(lex(source));
}

/// The stream with every punct alone, recursively, for comparisons that ignore spacing.
inline TokenStream alone(TokenStream tokens) {
    for (TokenTree& t : tokens) {
        if (auto* p = std::get_if<Punct>(&t)) p->spacing = Spacing::Alone;
        if (auto* g = std::get_if<Group>(&t)) g->stream = alone(std::move(g->stream));
    }
    return tokens;
}

/// Canonical text of `source`'s tokens with spacing ignored.
inline std::string loose(std::string_view source) {
    return to_string(alone(lex(source)));
}

/// Canonical text of anything with `to_tokens`.
template <class T>
std::string printed(const T& value) {
    TokenStream out;
    value.to_tokens(out);
    return to_string(out);
}

/// Canonical text of anything with `to_tokens`, with spacing ignored.
template <class T>
std::string printed_loose(const T& value) {
    TokenStream out;
    value.to_tokens(out);
    return to_string(alone(std::move(out)));
}

/// A fixture whose tests run with the test connection in scope (for what asks the compiler:
/// lexing a string, spans other than the call site).
class ConnectionTest : public ::testing::Test {
protected:
    TestConnection connection_;
    ConnectionScope scope_{connection_};
};

}  // namespace jorv::pm::testing
