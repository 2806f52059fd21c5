// Errors of the macro's input: values with messages and span ranges, rendered as compile-error
// tokens by the entry functions.
#pragma once

#include <string>
#include <vector>

#include "proc_macro/token.hpp"

namespace jorv::syntax {

struct ErrorMessage {
    std::string text;
    pm::Span start;
    pm::Span end;
};

class Error {
public:
    /// One message at one token.
    Error(pm::Span span, std::string text);
    /// One message over a range of tokens.
    Error(pm::Span start, pm::Span end, std::string text);

    const std::vector<ErrorMessage>& messages() const { return messages_; }
    /// Appends the messages of `other` after this one's.
    void combine(Error other);

    /// `::core::compile_error! { "message" }` per message, in order: the seven tokens before the
    /// group carry the message's start span, the brace group and its string literal its end span.
    pm::TokenStream to_compile_error() const;

private:
    std::vector<ErrorMessage> messages_;
};

}  // namespace jorv::syntax
