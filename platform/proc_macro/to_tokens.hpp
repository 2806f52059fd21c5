// Printing values into token streams: the `ToTokens` concept (a `to_tokens(out)` member) and
// `append`, which the syntax printers and the quasi-quoter share.
#pragma once

#include <concepts>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "proc_macro/token.hpp"

namespace jorv::pm {

/// Anything that prints itself into a token stream.
template <class T>
concept ToTokens = requires(const T& t, TokenStream& out) {
    t.to_tokens(out);
};

namespace to_tokens_detail {

template <class T>
inline constexpr bool is_tree =
    std::same_as<T, TokenTree> || std::same_as<T, Ident> || std::same_as<T, Punct> ||
    std::same_as<T, Literal> || std::same_as<T, Group>;

// What append takes: a token tree or one of its kinds, a ToTokens value, or an optional or a
// vector of what it takes.
template <class T>
struct printable : std::bool_constant<is_tree<T> || ToTokens<T>> {};
template <class T>
struct printable<std::optional<T>> : printable<T> {};
template <class T>
struct printable<std::vector<T>> : printable<T> {};

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

}  // namespace to_tokens_detail

/// What `append` prints.
template <class T>
concept Printable = to_tokens_detail::printable<std::remove_cvref_t<T>>::value;

/// Appends `value` to `out`: a token tree as itself, a ToTokens value by its `to_tokens`, an
/// optional when present (nothing otherwise), a vector element by element. An rvalue is moved
/// from (a whole stream at once).
template <Printable T>
void append(TokenStream& out, T&& value) {
    using V = std::remove_cvref_t<T>;
    constexpr bool moved = !std::is_lvalue_reference_v<T>;
    if constexpr (to_tokens_detail::is_tree<V>) {
        out.emplace_back(std::forward<T>(value));
    } else if constexpr (to_tokens_detail::is_optional<V>) {
        if (value) append(out, *std::forward<T>(value));
    } else if constexpr (std::same_as<V, TokenStream>) {
        if constexpr (moved) {
            if (out.empty()) {
                out = std::move(value);
            } else {
                out.insert(out.end(), std::make_move_iterator(value.begin()),
                           std::make_move_iterator(value.end()));
            }
        } else {
            out.insert(out.end(), value.begin(), value.end());  // one allocation at most
        }
    } else if constexpr (ToTokens<V>) {
        value.to_tokens(out);
    } else {
        for (auto& item : value) {
            if constexpr (moved) {
                append(out, std::move(item));
            } else {
                append(out, std::as_const(item));
            }
        }
    }
}

}  // namespace jorv::pm
