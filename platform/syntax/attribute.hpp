// Outer attributes (`#[path]`, `#[path(..)]`, `#[path = value]`), read only as far as their
// path and printed back as written.
#pragma once

#include <string_view>
#include <vector>

#include "proc_macro/token.hpp"
#include "syntax/error.hpp"
#include "syntax/parse_stream.hpp"
#include "syntax/path.hpp"

namespace jorv::syntax {

/// One outer attribute; doc comments arrive as `#[doc = "..."]`.
struct Attribute {
    pm::Punct pound;
    /// The bracket group as written.
    pm::Group brackets;
    /// The path at the start of the contents (keywords are accepted as segments here); what
    /// follows it (nothing, a group, or `= value`) is only kept inside `brackets`.
    Path path;

    void to_tokens(pm::TokenStream& out) const;
};

/// True when the attribute's path is exactly the one plain identifier `text`: no leading `::`,
/// one segment, no generic arguments; a raw identifier is compared with its `r#` prefix.
bool path_is_ident(const Attribute& attr, std::string_view text);

/// Zero or more outer attributes.
Result<std::vector<Attribute>> parse_attributes(ParseStream& input);

}  // namespace jorv::syntax
