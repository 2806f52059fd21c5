// Entry points of the item-syntax parser: a whole token stream parsed as one value.
#pragma once

#include "proc_macro/token.hpp"
#include "support/expected.hpp"
#include "syntax/error.hpp"
#include "syntax/item.hpp"
#include "syntax/path.hpp"

namespace jorv::syntax {

/// Parses all of `tokens` as one T; tokens left over are an error ("unexpected token").
template <class T>
Expected<T, Error> parse_all(const pm::TokenStream& tokens);

template <>
Expected<Path, Error> parse_all<Path>(const pm::TokenStream& tokens);
template <>
Expected<PathSegment, Error> parse_all<PathSegment>(const pm::TokenStream& tokens);
/// One struct, enum or union definition.
template <>
Expected<Item, Error> parse_all<Item>(const pm::TokenStream& tokens);

}  // namespace jorv::syntax
