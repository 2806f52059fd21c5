#include "syntax/quote.hpp"

#include <cassert>

namespace jorv::syntax {

pm::Ident format_ident(std::string_view text, pm::Span span) {
    if (text.starts_with("r#")) return pm::Ident{std::string(text.substr(2)), true, span};
    return pm::Ident{std::string(text), false, span};
}

void push_punct(pm::TokenStream& out, std::string_view op, pm::Span span) {
    for (std::size_t i = 0; i < op.size(); ++i) {
        const auto spacing = i + 1 < op.size() ? pm::Spacing::Joint : pm::Spacing::Alone;
        out.emplace_back(pm::Punct{op[i], spacing, span});
    }
}

namespace quote_detail {

namespace {

std::size_t ident_end(std::string_view s, std::size_t i) {
    while (i < s.size() && is_ident_char(s[i])) ++i;
    return i;
}

}  // namespace

// The template was checked at compile time (quote_detail::check), so it lexes and its
// delimiters balance.
pm::TokenStream expand(std::string_view s, pm::Span span,
                       void (*emit)(pm::TokenStream&, std::size_t, void*), void* context) {
    struct Open {
        pm::Delimiter delimiter;
        pm::TokenStream outer;
    };
    std::vector<Open> open;
    // Room for the template's tokens up front (about one per three characters), so the stream
    // is not moved as it grows; a group starts with room for a few.
    pm::TokenStream out;
    out.reserve(s.size() / 3 + 4);
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (is_space(c)) {
            ++i;
        } else if (is_placeholder(s, i)) {
            std::size_t n = 0;
            for (++i; i < s.size() && is_digit(s[i]); ++i) n = n * 10 + (s[i] - '0');
            emit(out, n, context);
        } else if (c == '(' || c == '[' || c == '{') {
            const auto d = c == '('   ? pm::Delimiter::Parenthesis
                           : c == '[' ? pm::Delimiter::Bracket
                                      : pm::Delimiter::Brace;
            open.push_back({d, std::move(out)});
            out = {};
            out.reserve(8);
            ++i;
        } else if (c == ')' || c == ']' || c == '}') {
            assert(!open.empty());
            Open o = std::move(open.back());
            open.pop_back();
            o.outer.emplace_back(pm::Group{o.delimiter, std::move(out), span});
            out = std::move(o.outer);
            ++i;
        } else if (c == '"') {
            const std::size_t start = i;
            for (++i; s[i] != '"'; ++i) {
                if (s[i] == '\\') ++i;
            }
            ++i;
            out.emplace_back(pm::Literal{std::string(s.substr(start, i - start)), span});
        } else if (is_digit(c)) {
            const std::size_t end = ident_end(s, i);
            out.emplace_back(pm::Literal{std::string(s.substr(i, end - i)), span});
            i = end;
        } else if (c == 'r' && i + 2 < s.size() && s[i + 1] == '#' && is_ident_start(s[i + 2])) {
            const std::size_t end = ident_end(s, i + 2);
            out.emplace_back(pm::Ident{std::string(s.substr(i + 2, end - i - 2)), true, span});
            i = end;
        } else if (is_ident_start(c)) {
            const std::size_t end = ident_end(s, i);
            out.emplace_back(pm::Ident{std::string(s.substr(i, end - i)), false, span});
            i = end;
        } else if (c == '\'' && i + 1 < s.size() && is_ident_start(s[i + 1])) {
            // A lifetime: a joint `'` and the name.
            const std::size_t end = ident_end(s, i + 1);
            out.emplace_back(pm::Punct{'\'', pm::Spacing::Joint, span});
            out.emplace_back(pm::Ident{std::string(s.substr(i + 1, end - i - 1)), false, span});
            i = end;
        } else {
            // Punctuation written without blanks is one operator; a placeholder or a lifetime
            // after it starts a new token.
            const bool joint = i + 1 < s.size() && is_punct(s[i + 1]) && s[i + 1] != '\'' &&
                               !is_placeholder(s, i + 1);
            out.emplace_back(pm::Punct{c, joint ? pm::Spacing::Joint : pm::Spacing::Alone, span});
            ++i;
        }
    }
    assert(open.empty());
    return out;
}

}  // namespace quote_detail

}  // namespace jorv::syntax
