/*
 * Turns a field's identifier or position into tokens, text and a span. as_member chooses the
 * variant's alternative once; the methods then branch on ident(), whose null result means a
 * Position is held, so std::get finds it.
 */
#include "member.hpp"

#include <limits>

#include "proc_macro/panic.hpp"

namespace jorv::macro_utils {

void Member::to_tokens(pm::TokenStream& out) const {
    if (const pm::Ident* ident = this->ident()) {
        out.emplace_back(*ident);
    } else {
        const Position& p = std::get<Position>(value_);
        out.emplace_back(pm::Literal{std::to_string(p.index), p.span});
    }
}

std::string Member::text() const {
    if (const pm::Ident* ident = this->ident()) {
        // The mark is kept apart from the text: a raw "type" gives "r#type".
        return ident->raw ? "r#" + ident->text : ident->text;
    }
    return std::to_string(std::get<Position>(value_).index);
}

pm::Span Member::span() const {
    if (const pm::Ident* ident = this->ident()) return ident->span;
    return std::get<Position>(value_).span;
}

Member as_member(const std::optional<pm::Ident>& ident, std::size_t position) {
    // An identifier wins before the range check, so a named field's position is not tested.
    if (ident) return Member(*ident);
    // The largest u32 is reserved, as the compiler's own field index is.
    if (position >= std::numeric_limits<std::uint32_t>::max()) {
        pm::panic("assertion failed: position < u32::MAX as usize");
    }
    return Member(Member::Position{static_cast<std::uint32_t>(position), pm::Span::call_site()});
}

}  // namespace jorv::macro_utils
