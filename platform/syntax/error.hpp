// Errors of the macro's input: values with messages and span ranges, rendered as compile-error
// tokens by the entry functions.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "proc_macro/token.hpp"
#include "support/expected.hpp"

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

/// What a parser returns: the parsed value, or the error at the input's fault.
template <class T>
using Result = Expected<T, Error>;

/// Moves the value of `parsed` into `target`, or gives back its error, so that a parsing step
/// and its propagation are one line:
/// `if (auto e = assign(field.ty, parse_field_type(input))) return std::move(*e);`
template <class Target, class T>
[[nodiscard]] std::optional<Error> assign(Target& target, Result<T> parsed) {
    if (!parsed) return std::move(parsed).error();
    target = std::move(*parsed);
    return std::nullopt;
}

/// The error of a step that yields no value, if it failed:
/// `if (auto e = failure(input.expect_end())) return std::move(*e);`
[[nodiscard]] inline std::optional<Error> failure(Result<void> step) {
    if (!step) return std::move(step).error();
    return std::nullopt;
}

}  // namespace jorv::syntax
