// The quasi-quoter: Rust written as a template string, tokenised once at compile time (which
// also checks it: it lexes, its delimiters balance, its placeholders match the arguments), and
// expanded on each call by copying those tokens and inserting the arguments.
//
//     quote<"impl #0 #1::Asset for #2 #3 #4 {}">(impl_generics, path, item.ident, ty, where);
//
// Template tokens carry the call-site span (or the span given to quote_spanned); arguments keep
// their own. `#N` inserts argument N; punctuation written without blanks between forms one
// operator (`::`, `=>`, `..`: joint puncts but the last), any other punct stands alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "proc_macro/to_tokens.hpp"
#include "proc_macro/token.hpp"
#include "support/rust_lexical.hpp"

namespace jorv::quote {

/// An identifier; a text beginning with `r#` gives the raw identifier of the rest. The text must
/// be a valid identifier.
pm::Ident format_ident(std::string_view text, pm::Span span = pm::Span::call_site());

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

namespace detail {

/// A template string as a non-type template parameter.
template <std::size_t N>
struct Template {
    char text[N];
    consteval Template(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

enum class Kind : std::uint8_t { Ident, RawIdent, Punct, Literal, Open, Close, Placeholder };

/// One token of a template. Text tokens name their text in the template by offset and length.
struct Token {
    Kind kind = Kind::Punct;
    /// A punct's character, or an open or close delimiter's.
    char ch = 0;
    bool joint = false;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    /// A placeholder's argument; an open delimiter's matching close, as a token index.
    std::uint32_t index = 0;
};

/// What tokenising a template found.
struct Lexed {
    std::size_t count = 0;  // tokens
    bool lexes = true;
    bool balanced = true;
    std::size_t placeholders = 0;     // 1 + the highest placeholder index, 0 without any
    unsigned long long used = 0;      // bit i: placeholder i occurs
    unsigned long long repeated = 0;  // bit i: placeholder i occurs more than once
};

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}
constexpr bool is_placeholder(std::string_view s, std::size_t i) {
    return s[i] == '#' && i + 1 < s.size() && is_digit(s[i + 1]);
}
constexpr std::size_t ident_end(std::string_view s, std::size_t i) {
    while (i < s.size() && lexical::is_ascii_ident_continue(s[i])) ++i;
    return i;
}

/// The template's lexer: counts the tokens of `s` and, when `out` is given (room for the count),
/// writes them. It stops at the first fault, which the result records.
constexpr Lexed tokenize(std::string_view s, Token* out) {
    Lexed lexed;
    std::size_t open[64] = {};  // indices of the open delimiters
    char close[64] = {};
    std::size_t depth = 0;
    const auto push = [&](Token t) {
        if (out != nullptr) out[lexed.count] = t;
        ++lexed.count;
    };
    const auto text = [](Kind kind, std::size_t start, std::size_t end) {
        return Token{kind,
                     0,
                     false,
                     static_cast<std::uint32_t>(start),
                     static_cast<std::uint32_t>(end - start),
                     0};
    };
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (is_space(c)) {
            ++i;
        } else if (is_placeholder(s, i)) {
            std::size_t n = 0;
            for (++i; i < s.size() && is_digit(s[i]) && n < 64; ++i) n = n * 10 + (s[i] - '0');
            if (n >= 64) {
                lexed.lexes = false;
                return lexed;
            }
            if (lexed.used & (1ull << n)) lexed.repeated |= 1ull << n;
            lexed.used |= 1ull << n;
            if (n + 1 > lexed.placeholders) lexed.placeholders = n + 1;
            push(Token{Kind::Placeholder, 0, false, 0, 0, static_cast<std::uint32_t>(n)});
        } else if (c == '(' || c == '[' || c == '{') {
            if (depth == 64) {
                lexed.balanced = false;
                return lexed;
            }
            open[depth] = lexed.count;
            close[depth++] = c == '(' ? ')' : c == '[' ? ']' : '}';
            push(Token{Kind::Open, c});
            ++i;
        } else if (c == ')' || c == ']' || c == '}') {
            if (depth == 0 || close[depth - 1] != c) {
                lexed.balanced = false;
                return lexed;
            }
            --depth;
            if (out != nullptr) out[open[depth]].index = static_cast<std::uint32_t>(lexed.count);
            push(Token{Kind::Close, c});
            ++i;
        } else if (c == '"') {
            const std::size_t start = i;
            for (++i; i < s.size() && s[i] != '"'; ++i) {
                if (s[i] == '\\') ++i;
            }
            if (i >= s.size()) {
                lexed.lexes = false;
                return lexed;
            }
            push(text(Kind::Literal, start, ++i));
        } else if (is_digit(c)) {
            const std::size_t end = ident_end(s, i);
            push(text(Kind::Literal, i, end));
            i = end;
        } else if (c == 'r' && i + 2 < s.size() && s[i + 1] == '#' &&
                   lexical::is_ascii_ident_start(s[i + 2])) {
            const std::size_t end = ident_end(s, i + 2);
            push(text(Kind::RawIdent, i + 2, end));
            i = end;
        } else if (lexical::is_ascii_ident_start(c)) {
            const std::size_t end = ident_end(s, i);
            push(text(Kind::Ident, i, end));
            i = end;
        } else if (c == '\'' && i + 1 < s.size() && lexical::is_ascii_ident_start(s[i + 1])) {
            // A lifetime: a joint `'` and the name.
            const std::size_t end = ident_end(s, i + 1);
            push(Token{Kind::Punct, '\'', true});
            push(text(Kind::Ident, i + 1, end));
            i = end;
        } else if (lexical::is_punct_char(c)) {
            // Punctuation written without blanks is one operator; a placeholder or a lifetime
            // after it starts a new token.
            const bool joint = i + 1 < s.size() && lexical::is_punct_char(s[i + 1]) &&
                               s[i + 1] != '\'' && !is_placeholder(s, i + 1);
            push(Token{Kind::Punct, c, joint});
            ++i;
        } else {
            lexed.lexes = false;
            return lexed;
        }
    }
    lexed.balanced = depth == 0;
    return lexed;
}

/// Template `T`, tokenised at compile time.
template <Template T>
struct Compiled {
    static constexpr Lexed lexed = tokenize(T.view(), nullptr);
    static constexpr std::array<Token, lexed.count> tokens = [] {
        std::array<Token, lexed.count> a{};
        tokenize(T.view(), a.data());
        return a;
    }();
};

/// Inserts argument `index` into `out`.
using Emit = void (*)(pm::TokenStream& out, std::size_t index, void* args);

/// The tokens of a checked template, at `span`, with `emit` inserting the arguments. Defined in
/// quote.cpp.
pm::TokenStream build(std::span<const Token> tokens, std::string_view text, pm::Span span,
                      Emit emit, void* args);

/// Appends argument `index` of `args` to `out`: moved when the caller gave it up and the
/// template uses it once (bit i of `Repeated` clear), copied otherwise.
template <unsigned long long Repeated, class Tuple, std::size_t... Is>
void append_arg(pm::TokenStream& out, [[maybe_unused]] std::size_t index, Tuple& args,
                std::index_sequence<Is...>) {
    [[maybe_unused]] const auto one = [&]<std::size_t I>() {
        if constexpr ((Repeated >> I) & 1) {
            pm::append(out, std::as_const(std::get<I>(args)));
        } else {
            pm::append(out, std::forward<std::tuple_element_t<I, Tuple>>(std::get<I>(args)));
        }
    };
    ((Is == index ? one.template operator()<Is>() : void()), ...);
}

}  // namespace detail

/// Expands template `T` with template tokens at `span`; `#N` inserts args[N] (moved from an
/// rvalue that the template uses once).
template <detail::Template T, class... Args>
pm::TokenStream quote_spanned(pm::Span span, Args&&... args) {
    using Compiled = detail::Compiled<T>;
    constexpr detail::Lexed c = Compiled::lexed;
    static_assert(c.lexes, "quote: the template has a character or literal it cannot lex");
    static_assert(c.balanced, "quote: unbalanced delimiters in the template");
    static_assert(c.placeholders == sizeof...(Args),
                  "quote: the highest placeholder must be the last argument");
    static_assert(sizeof...(Args) == 0 || c.used == (~0ull >> (64 - sizeof...(Args))),
                  "quote: every argument must be used");
    using Tuple = std::tuple<Args&&...>;
    Tuple context(std::forward<Args>(args)...);
    detail::Emit emit = [](pm::TokenStream& out, std::size_t index, void* p) {
        detail::append_arg<c.repeated>(out, index, *static_cast<Tuple*>(p),
                                       std::index_sequence_for<Args...>{});
    };
    return detail::build(Compiled::tokens, T.view(), span, emit, &context);
}

/// Expands template `T` with template tokens at the call site; `#N` inserts args[N].
template <detail::Template T, class... Args>
pm::TokenStream quote(Args&&... args) {
    return quote_spanned<T>(pm::Span::call_site(), std::forward<Args>(args)...);
}

}  // namespace jorv::quote
