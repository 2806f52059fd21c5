// The token builder: Rust written as a template string, expanded into tokens at run time and
// checked at compile time (balanced delimiters, placeholders matching the arguments).
//
//     quote<"impl #0 #1::Asset for #2 #3 #4 {}">(impl_generics, path, item.ident, ty, where);
//
// Template tokens carry the call-site span (or the span given to quote_spanned); arguments keep
// their own. `#N` inserts argument N; punctuation written without blanks between forms one
// operator (`::`, `=>`, `..`: joint puncts but the last), any other punct stands alone.
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "proc_macro/token.hpp"

namespace jorv::syntax {

/// Anything that prints itself into a token stream.
template <class T>
concept ToTokens = requires(const T& t, pm::TokenStream& out) {
    t.to_tokens(out);
};

inline void append(pm::TokenStream& out, const pm::TokenTree& t) {
    out.push_back(t);
}
inline void append(pm::TokenStream& out, const pm::Ident& t) {
    out.emplace_back(t);
}
inline void append(pm::TokenStream& out, const pm::Punct& t) {
    out.emplace_back(t);
}
inline void append(pm::TokenStream& out, const pm::Literal& t) {
    out.emplace_back(t);
}
inline void append(pm::TokenStream& out, const pm::Group& t) {
    out.emplace_back(t);
}
/// Appends a value with a `to_tokens` member.
template <ToTokens T>
void append(pm::TokenStream& out, const T& t) {
    t.to_tokens(out);
}
inline void append(pm::TokenStream& out, pm::TokenTree&& t) {
    out.push_back(std::move(t));
}
inline void append(pm::TokenStream& out, pm::Ident&& t) {
    out.emplace_back(std::move(t));
}
inline void append(pm::TokenStream& out, pm::Literal&& t) {
    out.emplace_back(std::move(t));
}
inline void append(pm::TokenStream& out, pm::Group&& t) {
    out.emplace_back(std::move(t));
}
/// Appends every element in order (a TokenStream is such a vector).
template <class T>
void append(pm::TokenStream& out, const std::vector<T>& items) {
    if constexpr (std::is_same_v<T, pm::TokenTree>) {
        out.insert(out.end(), items.begin(), items.end());  // one allocation at most
    } else {
        for (const T& item : items) append(out, item);
    }
}
/// Moves the trees of a stream that is not needed any more to the end of `out`.
inline void append(pm::TokenStream& out, pm::TokenStream&& items) {
    if (out.empty()) {
        out = std::move(items);
        return;
    }
    out.insert(out.end(), std::make_move_iterator(items.begin()),
               std::make_move_iterator(items.end()));
}
/// An absent value prints nothing.
template <class T>
void append(pm::TokenStream& out, const std::optional<T>& t) {
    if (t) append(out, *t);
}
template <class T>
void append(pm::TokenStream& out, std::optional<T>&& t) {
    if (t) append(out, std::move(*t));
}

/// An identifier; a text beginning with `r#` gives the raw identifier of the rest. The text must
/// be a valid identifier.
pm::Ident format_ident(std::string_view text, pm::Span span);
inline pm::Ident format_ident(std::string_view text) {
    return format_ident(text, pm::Span::call_site());
}

/// Appends the identifier `text` (see format_ident) with `span`.
inline void push_ident(pm::TokenStream& out, std::string_view text, pm::Span span) {
    out.emplace_back(format_ident(text, span));
}
/// Appends an operator of one or more characters: joint puncts but the last, which is alone.
void push_punct(pm::TokenStream& out, std::string_view op, pm::Span span);
/// Appends a group around `stream`.
inline void push_group(pm::TokenStream& out, pm::Delimiter delimiter, pm::TokenStream stream,
                       pm::Span span) {
    out.emplace_back(pm::Group{delimiter, std::move(stream), span});
}

namespace quote_detail {

/// A template string as a non-type template parameter.
template <std::size_t N>
struct Template {
    char text[N];
    consteval Template(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

constexpr bool is_ident_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
constexpr bool is_ident_char(char c) {
    return is_ident_start(c) || (c >= '0' && c <= '9');
}
constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}
constexpr bool is_punct(char c) {
    return std::string_view("=<>!~+-*/%^&|@.,;:#$?'").find(c) != std::string_view::npos;
}
constexpr bool is_placeholder(std::string_view s, std::size_t i) {
    return s[i] == '#' && i + 1 < s.size() && is_digit(s[i + 1]);
}

/// What the compile-time check found; `ok` when the template can be expanded.
struct Check {
    bool balanced = true;
    bool lexes = true;
    std::size_t placeholders = 0;     // 1 + the highest placeholder index, 0 without any
    unsigned long long used = 0;      // bit i: placeholder i occurs
    unsigned long long repeated = 0;  // bit i: placeholder i occurs more than once
};

/// Walks the template as the run-time lexer does and records what the static checks need.
constexpr Check check(std::string_view s) {
    Check c;
    char stack[64] = {};
    std::size_t depth = 0;
    for (std::size_t i = 0; i < s.size();) {
        const char ch = s[i];
        if (is_space(ch)) {
            ++i;
        } else if (is_placeholder(s, i)) {
            std::size_t n = 0;
            for (++i; i < s.size() && is_digit(s[i]); ++i) n = n * 10 + (s[i] - '0');
            if (n >= 64) {
                c.lexes = false;
                return c;
            }
            if (c.used & (1ull << n)) c.repeated |= 1ull << n;
            c.used |= 1ull << n;
            if (n + 1 > c.placeholders) c.placeholders = n + 1;
        } else if (ch == '(' || ch == '[' || ch == '{') {
            if (depth == 64) {
                c.balanced = false;
                return c;
            }
            stack[depth++] = ch == '(' ? ')' : ch == '[' ? ']' : '}';
            ++i;
        } else if (ch == ')' || ch == ']' || ch == '}') {
            if (depth == 0 || stack[depth - 1] != ch) {
                c.balanced = false;
                return c;
            }
            --depth;
            ++i;
        } else if (ch == '"') {
            for (++i; i < s.size() && s[i] != '"'; ++i) {
                if (s[i] == '\\') ++i;
            }
            if (i >= s.size()) {
                c.lexes = false;
                return c;
            }
            ++i;
        } else if (is_ident_char(ch) || is_punct(ch)) {
            ++i;
        } else {
            c.lexes = false;
            return c;
        }
    }
    c.balanced = c.balanced && depth == 0;
    return c;
}

/// Appends argument `index` of `args` to `out`: moved when the caller gave it up and the
/// template uses it once (bit i of `Repeated` clear), copied otherwise.
template <unsigned long long Repeated, class Tuple, std::size_t... Is>
void append_arg(pm::TokenStream& out, [[maybe_unused]] std::size_t index, Tuple& args,
                std::index_sequence<Is...>) {
    [[maybe_unused]] const auto one = [&]<std::size_t I>() {
        if constexpr ((Repeated >> I) & 1) {
            append(out, std::as_const(std::get<I>(args)));
        } else {
            append(out, std::forward<std::tuple_element_t<I, Tuple>>(std::get<I>(args)));
        }
    };
    ((Is == index ? one.template operator()<Is>() : void()), ...);
}

/// Expands a checked template; `emit` appends placeholder N. Defined in quote.cpp.
pm::TokenStream expand(std::string_view text, pm::Span span,
                       void (*emit)(pm::TokenStream&, std::size_t, void*), void* context);

}  // namespace quote_detail

/// Expands template `T` with template tokens at `span`; `#N` inserts args[N] (moved from an
/// rvalue that the template uses once).
template <quote_detail::Template T, class... Args>
pm::TokenStream quote_spanned(pm::Span span, Args&&... args) {
    constexpr quote_detail::Check c = quote_detail::check(T.view());
    static_assert(c.lexes, "quote: the template has a character or literal it cannot lex");
    static_assert(c.balanced, "quote: unbalanced delimiters in the template");
    static_assert(c.placeholders == sizeof...(Args),
                  "quote: the highest placeholder must be the last argument");
    static_assert(sizeof...(Args) == 0 || c.used == (~0ull >> (64 - sizeof...(Args))),
                  "quote: every argument must be used");
    using Tuple = std::tuple<Args&&...>;
    Tuple context(std::forward<Args>(args)...);
    auto emit = [](pm::TokenStream& out, std::size_t index, void* p) {
        quote_detail::append_arg<c.repeated>(out, index, *static_cast<Tuple*>(p),
                                             std::index_sequence_for<Args...>{});
    };
    return quote_detail::expand(T.view(), span, emit, &context);
}

/// Expands template `T` with template tokens at the call site; `#N` inserts args[N].
template <quote_detail::Template T, class... Args>
pm::TokenStream quote(Args&&... args) {
    return quote_spanned<T>(pm::Span::call_site(), std::forward<Args>(args)...);
}

}  // namespace jorv::syntax
