/*
 * Answers lex requests through the test lexer and counts them, refused texts included.
 */
#include "proc_macro/testing/test_connection.hpp"

namespace jorv::pm::testing {

std::optional<TokenStream> TestConnection::lex(std::string_view text) {
    ++lex_requests_;
    return lex_with_span(text, Span::call_site());
}

}  // namespace jorv::pm::testing
