/*
 * Gathers messages with their spans and turns them into tokens that make the compiler report each
 * message at its place in the input.
 */
#include "syntax/error.hpp"

#include "support/string_literal.hpp"

namespace jorv::syntax {

Error::Error(pm::Span span, std::string text) : Error(span, span, std::move(text)) {}

Error::Error(pm::Span start, pm::Span end, std::string text) {
    messages_.push_back({std::move(text), start, end});
}

void Error::combine(Error other) {
    messages_.insert(messages_.end(), std::make_move_iterator(other.messages_.begin()),
                     std::make_move_iterator(other.messages_.end()));
}

pm::TokenStream Error::to_compile_error() const {
    using pm::Spacing;
    pm::TokenStream out;
    for (const ErrorMessage& m : messages_) {
        const pm::Span s = m.start;
        // Joint spacing ties this colon to the next as `::`; the leading `::` keeps a local module
        // named `core` from being picked up.
        out.emplace_back(pm::Punct{':', Spacing::Joint, s});
        out.emplace_back(pm::Punct{':', Spacing::Alone, s});
        out.emplace_back(pm::Ident{"core", false, s});
        out.emplace_back(pm::Punct{':', Spacing::Joint, s});
        out.emplace_back(pm::Punct{':', Spacing::Alone, s});
        out.emplace_back(pm::Ident{"compile_error", false, s});
        out.emplace_back(pm::Punct{'!', Spacing::Alone, s});
        pm::TokenStream message;
        // Quotes, backslashes and control characters in the text are escaped, so the message stays
        // one literal.
        message.emplace_back(pm::Literal{string_literal(m.text), m.end});
        out.emplace_back(pm::Group{pm::Delimiter::Brace, std::move(message), m.end});
    }
    return out;
}

}  // namespace jorv::syntax
