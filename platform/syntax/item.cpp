#include "syntax/item.hpp"

#include "syntax/parse.hpp"
#include "syntax/productions.hpp"

namespace jorv::syntax {

namespace {

// A macro's `$vis:vis` arrives as a group without delimiters holding the visibility, which is
// empty for an inherited one. No type, name or expression begins with `pub`.
bool is_visibility_group(const pm::TokenTree* t) {
    const pm::Group* g = t != nullptr ? t->group() : nullptr;
    if (g == nullptr || g->delimiter != pm::Delimiter::None) return false;
    return g->stream.empty() || g->stream.front().is_ident("pub");
}

// The restriction of `pub(crate)`, `pub(self)`, `pub(super)` or `pub(in path)`; any other
// parenthesis group after `pub` is not part of the visibility (`struct S(pub (u8, u16));`).
bool is_restriction(const pm::TokenTree* t) {
    const pm::Group* g = t != nullptr ? t->group() : nullptr;
    if (g == nullptr || g->delimiter != pm::Delimiter::Parenthesis || g->stream.empty()) {
        return false;
    }
    const pm::TokenTree& first = g->stream.front();
    if (first.is_ident("in")) return g->stream.size() > 1;
    return g->stream.size() == 1 &&
           (first.is_ident("crate") || first.is_ident("self") || first.is_ident("super"));
}

Expected<Type, Error> parse_field_type(ParseStream& input) {
    Type ty{parse_type_tokens(input, Stop::Comma)};
    if (ty.tokens.empty()) return input.error("type");
    return ty;
}

// Every field ends with `,` or with the end of its group.
std::optional<Error> parse_field_end(ParseStream& input, Field& field) {
    field.comma = input.eat_punct(',');
    if (!field.comma && !input.is_empty()) return input.error("`,`");
    return std::nullopt;
}

Expected<Field, Error> parse_named_field(ParseStream& input) {
    Field field;
    Expected<std::vector<Attribute>, Error> attrs = parse_attributes(input);
    if (!attrs) return std::move(attrs).error();
    field.attrs = std::move(*attrs);
    field.vis = parse_visibility(input);
    Expected<pm::Ident, Error> ident = input.parse_name();
    if (!ident) return std::move(ident).error();
    field.ident = std::move(*ident);
    if (input.peek_punct("::")) return input.error("`:`");
    Expected<pm::Punct, Error> colon = input.expect_punct(':');
    if (!colon) return std::move(colon).error();
    field.colon = *colon;
    Expected<Type, Error> ty = parse_field_type(input);
    if (!ty) return std::move(ty).error();
    field.ty = std::move(*ty);
    if (std::optional<Error> e = parse_field_end(input, field)) return std::move(*e);
    return field;
}

Expected<Field, Error> parse_tuple_field(ParseStream& input) {
    Field field;
    Expected<std::vector<Attribute>, Error> attrs = parse_attributes(input);
    if (!attrs) return std::move(attrs).error();
    field.attrs = std::move(*attrs);
    field.vis = parse_visibility(input);
    Expected<Type, Error> ty = parse_field_type(input);
    if (!ty) return std::move(ty).error();
    field.ty = std::move(*ty);
    if (std::optional<Error> e = parse_field_end(input, field)) return std::move(*e);
    return field;
}

// `{ a: T, ... }` or `( T, ... )`: the contents of `group`.
Expected<Fields, Error> parse_fields(const pm::Group& group) {
    Fields fields;
    const bool named = group.delimiter == pm::Delimiter::Brace;
    fields.kind = named ? FieldsKind::Named : FieldsKind::Unnamed;
    fields.delim_span = group.span;
    ParseStream input(group.stream, group.span);
    while (!input.is_empty()) {
        Expected<Field, Error> field = named ? parse_named_field(input) : parse_tuple_field(input);
        if (!field) return std::move(field).error();
        fields.fields.push_back(std::move(*field));
    }
    return fields;
}

// The fields that follow a name: a brace or parenthesis group, or none (unit).
Expected<Fields, Error> parse_optional_fields(ParseStream& input) {
    if (input.peek_group(pm::Delimiter::Brace) || input.peek_group(pm::Delimiter::Parenthesis)) {
        return parse_fields(*input.advance().group());
    }
    return Fields{};  // unit: no group, the call-site span
}

Expected<Variant, Error> parse_variant(ParseStream& input) {
    Variant variant;
    Expected<std::vector<Attribute>, Error> attrs = parse_attributes(input);
    if (!attrs) return std::move(attrs).error();
    variant.attrs = std::move(*attrs);
    variant.vis = parse_visibility(input);
    Expected<pm::Ident, Error> ident = input.parse_name();
    if (!ident) return std::move(ident).error();
    variant.ident = std::move(*ident);
    Expected<Fields, Error> fields = parse_optional_fields(input);
    if (!fields) return std::move(fields).error();
    variant.fields = std::move(*fields);
    if (std::optional<pm::Punct> eq = input.eat_punct('=')) {
        Discriminant discriminant{*eq, parse_expr_tokens(input)};
        if (discriminant.expr.empty()) return input.error("expression");
        variant.discriminant = std::move(discriminant);
    }
    variant.comma = input.eat_punct(',');
    if (!variant.comma && !input.is_empty()) return input.error("`,`");
    return variant;
}

Expected<std::vector<Variant>, Error> parse_variants(const pm::Group& group) {
    std::vector<Variant> variants;
    ParseStream input(group.stream, group.span);
    while (!input.is_empty()) {
        Expected<Variant, Error> variant = parse_variant(input);
        if (!variant) return std::move(variant).error();
        variants.push_back(std::move(*variant));
    }
    return variants;
}

// `struct`, `enum`, or the contextual `union` followed by the name.
std::optional<ItemKind> peek_item_kind(const ParseStream& input) {
    if (input.peek_keyword("struct")) return ItemKind::Struct;
    if (input.peek_keyword("enum")) return ItemKind::Enum;
    if (input.peek_keyword("union") && input.peek_through(1) != nullptr &&
        input.peek_through(1)->ident() != nullptr) {
        return ItemKind::Union;
    }
    return std::nullopt;
}

// What follows a struct's generics: `( ... ) where ...;`, `where ... { ... }` or `where ...;`.
std::optional<Error> parse_struct_body(ParseStream& input, Item& item) {
    if (input.peek_group(pm::Delimiter::Parenthesis)) {
        Expected<Fields, Error> fields = parse_fields(*input.advance().group());
        if (!fields) return std::move(fields).error();
        item.fields = std::move(*fields);
        Expected<std::optional<WhereClause>, Error> where = parse_where_clause(input);
        if (!where) return std::move(where).error();
        item.where_clause = std::move(*where);
        Expected<pm::Punct, Error> semi = input.expect_punct(';');
        if (!semi) return std::move(semi).error();
        item.semi = *semi;
        return std::nullopt;
    }
    Expected<std::optional<WhereClause>, Error> where = parse_where_clause(input);
    if (!where) return std::move(where).error();
    item.where_clause = std::move(*where);
    if (input.peek_group(pm::Delimiter::Brace)) {
        Expected<Fields, Error> fields = parse_fields(*input.advance().group());
        if (!fields) return std::move(fields).error();
        item.fields = std::move(*fields);
        return std::nullopt;
    }
    if (std::optional<pm::Punct> semi = input.eat_punct(';')) {
        item.semi = semi;
        return std::nullopt;
    }
    return input.error(item.where_clause ? "`{` or `;`" : "`{`, `(` or `;`");
}

// What follows an enum's or union's generics: `where ... { ... }`.
std::optional<Error> parse_braced_body(ParseStream& input, Item& item) {
    Expected<std::optional<WhereClause>, Error> where = parse_where_clause(input);
    if (!where) return std::move(where).error();
    item.where_clause = std::move(*where);
    if (!input.peek_group(pm::Delimiter::Brace)) return input.error("`{`");
    const pm::Group& body = *input.advance().group();
    if (item.kind == ItemKind::Enum) {
        Expected<std::vector<Variant>, Error> variants = parse_variants(body);
        if (!variants) return std::move(variants).error();
        item.variants = std::move(*variants);
    } else {
        Expected<Fields, Error> fields = parse_fields(body);
        if (!fields) return std::move(fields).error();
        item.fields = std::move(*fields);
    }
    return std::nullopt;
}

Expected<Item, Error> parse_item(ParseStream& input) {
    Item item;
    Expected<std::vector<Attribute>, Error> attrs = parse_attributes(input);
    if (!attrs) return std::move(attrs).error();
    item.attrs = std::move(*attrs);
    item.vis = parse_visibility(input);
    std::optional<ItemKind> kind = peek_item_kind(input);
    if (!kind) return input.error("`struct`, `enum` or `union`");
    item.kind = *kind;
    item.keyword = *input.advance_through().ident();
    Expected<pm::Ident, Error> ident = input.parse_name();
    if (!ident) return std::move(ident).error();
    item.ident = std::move(*ident);
    Expected<Generics, Error> generics = parse_generics(input);
    if (!generics) return std::move(generics).error();
    item.generics = std::move(*generics);
    std::optional<Error> body = item.kind == ItemKind::Struct ? parse_struct_body(input, item)
                                                              : parse_braced_body(input, item);
    if (body) return std::move(*body);
    return item;
}

}  // namespace

Visibility parse_visibility(ParseStream& input) {
    Visibility vis;
    if (is_visibility_group(input.peek())) {
        vis.tokens.push_back(input.advance());
    } else if (input.peek_keyword("pub")) {
        vis.tokens.push_back(input.advance());
        if (is_restriction(input.peek())) vis.tokens.push_back(input.advance());
    }
    return vis;
}

template <>
Expected<Item, Error> parse_all<Item>(const pm::TokenStream& tokens) {
    // An item that a macro passed on whole may arrive wrapped in groups without delimiters.
    const pm::TokenStream* stream = &tokens;
    while (stream->size() == 1 && stream->front().group() != nullptr &&
           stream->front().group()->delimiter == pm::Delimiter::None) {
        stream = &stream->front().group()->stream;
    }
    ParseStream input(*stream, pm::Span::call_site());
    Expected<Item, Error> item = parse_item(input);
    if (!item) return item;
    if (std::optional<Error> e = input.expect_end()) return std::move(*e);
    return item;
}

}  // namespace jorv::syntax
