// Paths and path segments (`jorv_asset`, `::jorv::asset`, `a::<b>`), parsed from tokens and
// printed back exactly.
#pragma once

#include <optional>
#include <vector>

#include "proc_macro/token.hpp"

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

}  // namespace jorv::syntax
