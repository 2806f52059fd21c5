/*
 * Expands template tokens, prepared at compile time, into a token stream at run time. `build`
 * hands its inputs to a `Builder`, whose `stream` walks the flat token array, copies template
 * tokens with the chosen span and calls `emit` for placeholders. An open delimiter carries the
 * index of its close, so a group becomes a recursive call over the tokens between them. The free
 * functions make single identifiers and operators without a template.
 */
#include "quote/quote.hpp"

#include <cassert>
#include <string>

namespace jorv::quote {

// The prefix moves into the `raw` flag: `r#type` gives the text `type`. Left in the text it would
// print twice, since the printer adds `r#` for raw identifiers.
pm::Ident format_ident(std::string_view text, pm::Span span) {
    if (text.starts_with("r#")) return pm::Ident{std::string(text.substr(2)), true, span};
    return pm::Ident{std::string(text), false, span};
}

void push_punct(pm::TokenStream& out, std::string_view op, pm::Span span) {
    for (std::size_t i = 0; i < op.size(); ++i) {
        // For `::` the first colon is joint and the second alone; an empty `op` appends nothing.
        const auto spacing = i + 1 < op.size() ? pm::Spacing::Joint : pm::Spacing::Alone;
        out.emplace_back(pm::Punct{op[i], spacing, span});
    }
}

namespace detail {

namespace {

pm::Delimiter delimiter_of(char open) {
    return open == '('   ? pm::Delimiter::Parenthesis
           : open == '[' ? pm::Delimiter::Bracket
                         : pm::Delimiter::Brace;
}

struct Builder {
    std::span<const Token> tokens;
    std::string_view text;
    pm::Span span;
    Emit emit;
    void* args;

    std::string text_of(const Token& t) const {
        return std::string(text.substr(t.start, t.length));
    }

    // The tokens from `begin` up to `end` (a close delimiter's index, or the end).
    pm::TokenStream stream(std::size_t begin, std::size_t end) const {
        pm::TokenStream out;
        // Room for the template's own tokens at this level, so the stream seldom grows.
        out.reserve(end - begin);
        for (std::size_t i = begin; i < end; ++i) {
            const Token& t = tokens[i];
            switch (t.kind) {
                case Kind::Ident:
                case Kind::RawIdent:
                    out.emplace_back(pm::Ident{text_of(t), t.kind == Kind::RawIdent, span});
                    break;
                case Kind::Punct:
                    out.emplace_back(
                        pm::Punct{t.ch, t.joint ? pm::Spacing::Joint : pm::Spacing::Alone, span});
                    break;
                case Kind::Literal:
                    out.emplace_back(pm::Literal{text_of(t), span});
                    break;
                case Kind::Placeholder:
                    emit(out, t.index, args);
                    break;
                case Kind::Open:
                    // In `f(#0) 'a` the open at 1 has index 3: the group gets token 2 alone, and
                    // the loop resumes at 4.
                    out.emplace_back(pm::Group{delimiter_of(t.ch), stream(i + 1, t.index), span});
                    i = t.index;  // its close
                    break;
                case Kind::Close:
                    assert(false && "a close delimiter is skipped with its group");
                    break;
            }
        }
        return out;
    }
};

}  // namespace

// The template was checked at compile time, so its delimiters balance.
pm::TokenStream build(std::span<const Token> tokens, std::string_view text, pm::Span span,
                      Emit emit, void* args) {
    return Builder{tokens, text, span, emit, args}.stream(0, tokens.size());
}

}  // namespace detail

}  // namespace jorv::quote
