#include "syntax/attribute.hpp"

namespace jorv::syntax {

namespace {

// The path at the start of an attribute's contents. A macro's `$m:meta` or `$p:path` arrives
// as a group without delimiters; its contents are read in place of it.
Result<Path> parse_attribute_path(const pm::Group& brackets) {
    const pm::TokenStream* tokens = &brackets.stream;
    while (!tokens->empty()) {
        const pm::Group* g = tokens->front().group();
        if (g == nullptr || g->delimiter != pm::Delimiter::None) break;
        tokens = &g->stream;
    }
    ParseStream input(*tokens, brackets.span);
    return parse_path(input, /*any_ident=*/true);
}

}  // namespace

void Attribute::to_tokens(pm::TokenStream& out) const {
    out.emplace_back(pound);
    out.emplace_back(brackets);
}

bool path_is_ident(const Attribute& attr, std::string_view text) {
    const Path& path = attr.path;
    if (path.leading_colon || path.segments.size() != 1) return false;
    const PathSegment& segment = path.segments.front();
    if (!segment.arguments.empty()) return false;
    const pm::Ident& ident = segment.ident;
    // The identifier as written: a raw one keeps its `r#`.
    if (ident.raw)
        return text.size() == ident.text.size() + 2 && text.substr(0, 2) == "r#" &&
               text.substr(2) == ident.text;
    return ident.text == text;
}

Result<std::vector<Attribute>> parse_attributes(ParseStream& input) {
    std::vector<Attribute> attrs;
    while (input.peek_punct("#")) {
        Attribute attr;
        attr.pound = *input.advance_through().punct();
        if (!input.peek_group(pm::Delimiter::Bracket)) return input.error("`[`");
        attr.brackets = *input.advance().group();
        if (auto e = assign(attr.path, parse_attribute_path(attr.brackets))) return std::move(*e);
        attrs.push_back(std::move(attr));
    }
    return attrs;
}

}  // namespace jorv::syntax
