// Paths and path segments (`jorv_asset`, `::jorv::asset`, `a::<b>`), parsed from tokens and
// printed back exactly.
#pragma once

#include <optional>
#include <vector>

#include "proc_macro/token.hpp"
#include "syntax/error.hpp"
#include "syntax/parse_stream.hpp"

namespace jorv::syntax {

/// A name (identifier, or `super`/`self`/`crate`/`try`/`Self`) with optional generic arguments.
struct PathSegment {
    pm::Ident ident;
    /// The argument list as written, `::` of a turbofish and both angle brackets included;
    /// empty when the segment has none.
    pm::TokenStream arguments;

    void to_tokens(pm::TokenStream& out) const;
};

/// An optional leading `::`, then segments separated by `::`.
struct Path {
    /// The two puncts of a leading `::`, when there is one.
    std::optional<std::pair<pm::Punct, pm::Punct>> leading_colon;
    std::vector<PathSegment> segments;
    /// separators[i] stands between segments[i] and segments[i + 1].
    std::vector<std::pair<pm::Punct, pm::Punct>> separators;

    /// Appends a segment, inserting `::` (joint `:` then alone `:`) with the call-site span.
    void push(PathSegment segment);
    void to_tokens(pm::TokenStream& out) const;
};

/// A segment; `any_ident` also accepts keywords as names (attribute paths).
Result<PathSegment> parse_path_segment(ParseStream& input, bool any_ident);
/// A path; it ends before a `::` that a parenthesis group follows.
Result<Path> parse_path(ParseStream& input, bool any_ident);

template <>
Result<Path> parse_all<Path>(const pm::TokenStream& tokens);
template <>
Result<PathSegment> parse_all<PathSegment>(const pm::TokenStream& tokens);

}  // namespace jorv::syntax
