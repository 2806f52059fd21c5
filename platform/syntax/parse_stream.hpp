// The parser's cursor: a position in one token stream (the contents of one group), copied to
// look ahead. Shared by the parsing units of this layer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proc_macro/token.hpp"
#include "syntax/error.hpp"

namespace jorv::syntax {

class ParseStream {
public:
    /// A cursor at the start of `tokens`; `end_span` marks the end (a group's span, or the call
    /// site at the top level). `tokens` must outlive the cursor.
    ParseStream(const pm::TokenStream& tokens, pm::Span end_span)
        : tokens_(&tokens), end_span_(end_span) {}

    bool is_empty() const { return pos_ >= tokens_->size(); }
    /// The token `n` places ahead, or null past the end.
    const pm::TokenTree* peek(std::size_t n = 0) const {
        return pos_ + n < tokens_->size() ? &(*tokens_)[pos_ + n] : nullptr;
    }
    /// Takes the next token; the stream must not be empty.
    const pm::TokenTree& advance() { return (*tokens_)[pos_++]; }
    /// The token `n` places ahead seen through groups without delimiters that hold exactly one
    /// token (how a macro hands over a fragment), or null past the end.
    const pm::TokenTree* peek_through(std::size_t n = 0) const;
    /// Takes the next token, seen through as by peek_through.
    const pm::TokenTree& advance_through();
    /// The next token's span, or the end span.
    pm::Span span() const { return is_empty() ? end_span_ : peek()->span(); }

    /// True when the next puncts spell `op` (all but the last joint), starting `n` ahead. This
    /// and the other single-token tests see through groups as peek_through does.
    bool peek_punct(std::string_view op, std::size_t n = 0) const;
    /// True for the plain (not raw) identifier `keyword`, `n` ahead.
    bool peek_keyword(std::string_view keyword, std::size_t n = 0) const;
    /// True for a group with `delimiter`, `n` ahead.
    bool peek_group(pm::Delimiter delimiter, std::size_t n = 0) const;
    /// True for a lifetime (`'` joint, then an identifier), `n` ahead, or for a group without
    /// delimiters holding exactly one (a macro's `$l:lifetime`).
    bool peek_lifetime(std::size_t n = 0) const;

    /// Takes the punct `c` if it is next.
    std::optional<pm::Punct> eat_punct(char c);
    /// Takes the punct `c`, or fails with "expected `c`".
    Result<pm::Punct> expect_punct(char c);
    /// Takes an identifier that may name something: raw, or not a keyword (`Self` allowed when
    /// `allow_self`); fails with "expected identifier".
    Result<pm::Ident> parse_ident(bool allow_self = false);
    /// Takes the name of an item, field, variant or generic parameter: what parse_ident takes,
    /// and the words reserved only from the 2018 edition on (`async`, `await`, `dyn`, `try`).
    /// The compiler hands a derive only items it accepted, so such a name is from a crate of
    /// the 2015 edition.
    Result<pm::Ident> parse_name();

    /// "expected X" at the next token, or "unexpected end of input, expected X" at the end.
    Error error(std::string_view expected) const;
    /// Fails with "unexpected token" when anything is left.
    Result<void> expect_end() const;

private:
    const pm::TokenStream* tokens_;
    pm::Span end_span_;
    std::size_t pos_ = 0;
};

/// Tests of the next token that remember what they looked for, so that when none matches the
/// error lists them: "expected `{`, `(` or `;`".
class Lookahead {
public:
    explicit Lookahead(const ParseStream& input) : input_(&input) {}

    bool peek_punct(std::string_view op);
    bool peek_keyword(std::string_view keyword);
    bool peek_group(pm::Delimiter delimiter);
    /// "expected A, B or C" (or the end-of-input form) at the next token.
    Error error() const;

private:
    const ParseStream* input_;
    std::vector<std::string> expected_;
};

/// Parses all of `tokens` as one T; tokens left over are an error ("unexpected token"). Each
/// area's header declares the types it parses this way.
template <class T>
Result<T> parse_all(const pm::TokenStream& tokens);

/// All of `tokens` as what `parse` takes from a cursor over them (the call site as end span);
/// anything left over is an error. The common body of the parse_all specialisations.
template <class T, class Parse>
Result<T> parse_whole(const pm::TokenStream& tokens, Parse parse) {
    ParseStream input(tokens, pm::Span::call_site());
    T value;
    if (auto e = assign(value, parse(input))) return std::move(*e);
    if (auto e = failure(input.expect_end())) return std::move(*e);
    return value;
}

/// True for the words that can never stand as a plain identifier.
bool is_keyword(std::string_view text);

/// Where a run of type tokens stops (at angle depth zero).
enum class Stop : unsigned {
    Comma = 1,
    Eq = 2,
    Gt = 4,
    Brace = 8,
    Semi = 16,
};
constexpr Stop operator|(Stop a, Stop b) {
    return static_cast<Stop>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

/// Takes type-like tokens (types, bounds, predicates, const defaults) until a `stop` token at
/// angle depth zero or the end. `<` opens and `>` closes, except the `>` of `->`; groups are
/// single tokens.
pm::TokenStream parse_type_tokens(ParseStream& input, Stop stop);

/// Takes expression tokens until a `,` at the top level. Angle brackets count only in a
/// turbofish (`::<`) or a qualified path (`<` where an operand starts).
pm::TokenStream parse_expr_tokens(ParseStream& input);

/// Takes `<...>` up to its matching `>` (the `>` of `->` closes nothing).
Result<pm::TokenStream> parse_angle_tokens(ParseStream& input);

}  // namespace jorv::syntax
