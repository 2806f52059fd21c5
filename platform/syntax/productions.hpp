// The productions of the item grammar, one function each, shared by the parsing units of this
// layer. Each takes what it parses from the front of `input`.
#pragma once

#include <optional>
#include <vector>

#include "support/expected.hpp"
#include "syntax/attribute.hpp"
#include "syntax/error.hpp"
#include "syntax/generics.hpp"
#include "syntax/item.hpp"
#include "syntax/parse_stream.hpp"
#include "syntax/path.hpp"

namespace jorv::syntax {

/// A segment; `any_ident` also accepts keywords as names (attribute paths).
Expected<PathSegment, Error> parse_path_segment(ParseStream& input, bool any_ident);
/// A path; it ends before a `::` that a parenthesis group follows.
Expected<Path, Error> parse_path(ParseStream& input, bool any_ident);

/// Zero or more outer attributes.
Expected<std::vector<Attribute>, Error> parse_attributes(ParseStream& input);
/// A visibility, possibly none.
Visibility parse_visibility(ParseStream& input);
/// `<...>`, or nothing when no `<` follows.
Expected<Generics, Error> parse_generics(ParseStream& input);
/// `where ...` up to a brace group or `;`, or nothing when no `where` follows.
Expected<std::optional<WhereClause>, Error> parse_where_clause(ParseStream& input);

}  // namespace jorv::syntax
