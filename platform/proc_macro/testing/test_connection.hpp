// A stand-in for the compiler's connection in unit tests, serving lex requests with the test
// lexer (included here too).
#pragma once

#include <optional>
#include <string_view>

#include "proc_macro/connection.hpp"
#include "proc_macro/testing/test_lexer.hpp"
#include "proc_macro/token.hpp"

namespace jorv::pm::testing {

/// A connection whose lexer is lex_with_span at the call site.
/// Counts the lex requests it serves.
class TestConnection final : public Connection {
public:
    std::optional<TokenStream> lex(std::string_view text) override;
    int lex_requests() const { return lex_requests_; }

private:
    int lex_requests_ = 0;
};

}  // namespace jorv::pm::testing
