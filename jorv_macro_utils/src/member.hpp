// The member expression that names a field: its identifier, or its position among all fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "proc_macro/token.hpp"

namespace jorv::macro_utils {

/// A field's member: a named member copies the field's identifier (text, raw marking, span);
/// a positional one holds the position with the call-site span.
class Member {
public:
    struct Position {
        std::uint32_t index;
        pm::Span span;
    };

    explicit Member(pm::Ident ident) : value_(std::move(ident)) {}
    explicit Member(Position position) : value_(position) {}

    /// Token form: the identifier itself, or an unsuffixed decimal integer literal.
    void to_tokens(pm::TokenStream& out) const;
    /// Text form, for identifiers built from the member: the identifier as it prints (`r#`
    /// included), or the position in decimal.
    std::string text() const;
    /// The span that goes with the text form.
    pm::Span span() const;

    const pm::Ident* ident() const { return std::get_if<pm::Ident>(&value_); }

private:
    std::variant<pm::Ident, Position> value_;
};

/// The member of a field with the given identifier (if any) at the given 0-based position.
/// Panics (a failed assertion) for a position without identifier that is not below u32::MAX.
Member as_member(const std::optional<pm::Ident>& ident, std::size_t position);

}  // namespace jorv::macro_utils
