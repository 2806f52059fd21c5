/*
 * Parses a struct, enum or union from tokens into a tree that keeps types and expressions as raw
 * tokens. parse_all strips the groups a macro may have wrapped round the item and runs parse_item,
 * which reads attributes, visibility, keyword, name and generics in that order and then picks the
 * body parser by keyword. The body parsers read fields or variants from a nested stream over the
 * brace or parenthesis group, and fill in the item's where clause through a reference. The first
 * fault ends the parse and comes back as an error value.
 */
#include "syntax/item.hpp"

namespace jorv::syntax {

namespace {

// A macro's `$vis:vis` arrives as a group without delimiters holding the visibility, which is
// empty for an inherited one. No type, name or expression begins with `pub`.
bool is_visibility_group(const pm::TokenTree* t) {
    const pm::Group* g = t != nullptr ? t->group() : nullptr;
    if (g == nullptr || g->delimiter != pm::Delimiter::None) return false;
    // The empty group must count as well: parse_visibility then takes it, and the name or type
    // after it comes next in the stream.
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
    // `in` needs a path after it, so `(in)` alone does not qualify. The other keywords must stand
    // alone: `pub (crate::A)` has four tokens in its group and stays a field type.
    if (first.is_ident("in")) return g->stream.size() > 1;
    return g->stream.size() == 1 &&
           (first.is_ident("crate") || first.is_ident("self") || first.is_ident("super"));
}

Result<Type> parse_field_type(ParseStream& input) {
    Type ty{parse_type_tokens(input, Stop::Comma)};
    if (ty.tokens.empty()) return input.error("type");
    return ty;
}

// Every field ends with `,` or with the end of its group.
Result<Field> parse_field_end(ParseStream& input, Field field) {
    field.comma = input.eat_punct(',');
    if (!field.comma && !input.is_empty()) return input.error("`,`");
    return field;
}

Result<Field> parse_named_field(ParseStream& input) {
    Field field;
    if (auto e = assign(field.attrs, parse_attributes(input))) return std::move(*e);
    field.vis = parse_visibility(input);
    if (auto e = assign(field.ident, input.parse_name())) return std::move(*e);
    // Tested before the single colon so that the first half of `a::B` is not taken for the field's
    // colon.
    if (input.peek_punct("::")) return input.error("`:`");
    if (auto e = assign(field.colon, input.expect_punct(':'))) return std::move(*e);
    if (auto e = assign(field.ty, parse_field_type(input))) return std::move(*e);
    return parse_field_end(input, std::move(field));
}

Result<Field> parse_tuple_field(ParseStream& input) {
    Field field;
    if (auto e = assign(field.attrs, parse_attributes(input))) return std::move(*e);
    // In `(pub(crate) u8, pub (u8, u8))` the first field's visibility is two tokens, while the
    // second takes only `pub` and leaves the group as the type.
    field.vis = parse_visibility(input);
    if (auto e = assign(field.ty, parse_field_type(input))) return std::move(*e);
    return parse_field_end(input, std::move(field));
}

// `{ a: T, ... }` or `( T, ... )`: the contents of `group`.
Result<Fields> parse_fields(const pm::Group& group) {
    Fields fields;
    // Braces mean named fields and anything else tuple fields, so callers pass only brace or
    // parenthesis groups. An empty `{}` or `()` keeps its kind and has no fields.
    const bool named = group.delimiter == pm::Delimiter::Brace;
    fields.kind = named ? FieldsKind::Named : FieldsKind::Unnamed;
    fields.delim_span = group.span;
    ParseStream input(group.stream, group.span);
    while (!input.is_empty()) {
        Field field;
        if (auto e = assign(field, named ? parse_named_field(input) : parse_tuple_field(input))) {
            return std::move(*e);
        }
        fields.fields.push_back(std::move(field));
    }
    return fields;
}

// The fields that follow a name: a brace or parenthesis group, or none (unit).
Result<Fields> parse_optional_fields(ParseStream& input) {
    if (input.peek_group(pm::Delimiter::Brace) || input.peek_group(pm::Delimiter::Parenthesis)) {
        return parse_fields(*input.advance().group());
    }
    return Fields{};  // unit: no group, the call-site span
}

Result<Variant> parse_variant(ParseStream& input) {
    Variant variant;
    if (auto e = assign(variant.attrs, parse_attributes(input))) return std::move(*e);
    variant.vis = parse_visibility(input);
    if (auto e = assign(variant.ident, input.parse_name())) return std::move(*e);
    if (auto e = assign(variant.fields, parse_optional_fields(input))) return std::move(*e);
    // The discriminant comes after the fields, as in `A(u8) = 3,`; `A = ,` fails because the
    // expression is empty.
    if (std::optional<pm::Punct> eq = input.eat_punct('=')) {
        Discriminant discriminant{*eq, parse_expr_tokens(input)};
        if (discriminant.expr.empty()) return input.error("expression");
        variant.discriminant = std::move(discriminant);
    }
    variant.comma = input.eat_punct(',');
    if (!variant.comma && !input.is_empty()) return input.error("`,`");
    return variant;
}

Result<DataEnum> parse_variants(const pm::Group& group) {
    DataEnum data;
    ParseStream input(group.stream, group.span);
    while (!input.is_empty()) {
        Variant variant;
        if (auto e = assign(variant, parse_variant(input))) return std::move(*e);
        data.variants.push_back(std::move(variant));
    }
    return data;
}

// What follows a struct's generics: `{ ... }`, `( ... ) where ...;`, `;`, `where ... { ... }` or
// `where ...;`.
Result<DataStruct> parse_struct_body(ParseStream& input, std::optional<WhereClause>& where) {
    DataStruct data;
    Lookahead next(input);
    if (next.peek_group(pm::Delimiter::Brace)) {
        if (auto e = assign(data.fields, parse_fields(*input.advance().group()))) {
            return std::move(*e);
        }
        return data;
    }
    if (next.peek_group(pm::Delimiter::Parenthesis)) {
        if (auto e = assign(data.fields, parse_fields(*input.advance().group()))) {
            return std::move(*e);
        }
        // A tuple struct has its where clause after the fields and must end in `;`, so both are
        // read here, in this order.
        if (auto e = assign(where, parse_where_clause(input))) return std::move(*e);
        if (auto e = assign(data.semi, input.expect_punct(';'))) return std::move(*e);
        return data;
    }
    if (next.peek_punct(";")) {
        data.semi = *input.advance_through().punct();
        return data;
    }
    if (!input.peek_keyword("where")) return next.error();
    if (auto e = assign(where, parse_where_clause(input))) return std::move(*e);
    Lookahead after_where(input);
    if (after_where.peek_group(pm::Delimiter::Brace)) {
        if (auto e = assign(data.fields, parse_fields(*input.advance().group()))) {
            return std::move(*e);
        }
        return data;
    }
    if (after_where.peek_punct(";")) {
        data.semi = *input.advance_through().punct();
        return data;
    }
    // parse_where_clause stops only at a brace group, at `;` or at the end, so this is reached
    // when the tokens ran out.
    return after_where.error();
}

// What follows an enum's or union's generics: `where ... { ... }`.
Result<Data> parse_braced_body(ParseStream& input, bool is_enum,
                               std::optional<WhereClause>& where) {
    if (auto e = assign(where, parse_where_clause(input))) return std::move(*e);
    // Enums and unions must have a body, even an empty one, so `;` is refused here.
    if (!input.peek_group(pm::Delimiter::Brace)) return input.error("`{`");
    const pm::Group& body = *input.advance().group();
    Data data;
    if (is_enum) {
        if (auto e = assign(data, parse_variants(body))) return std::move(*e);
    } else {
        DataUnion fields;
        if (auto e = assign(fields.fields, parse_fields(body))) return std::move(*e);
        data = std::move(fields);
    }
    return data;
}

Result<Item> parse_item(ParseStream& input) {
    Item item;
    if (auto e = assign(item.attrs, parse_attributes(input))) return std::move(*e);
    item.vis = parse_visibility(input);
    Lookahead kind(input);
    // Each test runs only if those before it failed, so at most one of the three flags is true.
    const bool is_struct = kind.peek_keyword("struct");
    const bool is_enum = !is_struct && kind.peek_keyword("enum");
    // `union` is a keyword only where an item's name follows it.
    const bool is_union = !is_struct && !is_enum && kind.peek_keyword("union") &&
                          input.peek_through(1) != nullptr &&
                          input.peek_through(1)->ident() != nullptr;
    if (!is_struct && !is_enum && !is_union) return kind.error();
    item.keyword = *input.advance_through().ident();
    if (auto e = assign(item.ident, input.parse_name())) return std::move(*e);
    if (auto e = assign(item.generics, parse_generics(input))) return std::move(*e);
    // Both branches give the error, if any, and leave the result in `item`; the where clause is
    // written straight into `item.where_clause` during the body parse.
    std::optional<Error> e =
        is_struct ? assign(item.data, parse_struct_body(input, item.where_clause))
                  : assign(item.data, parse_braced_body(input, is_enum, item.where_clause));
    if (e) return std::move(*e);
    return item;
}

}  // namespace

Visibility parse_visibility(ParseStream& input) {
    Visibility vis;
    // The result holds no token when nothing is written, one for a macro's group or a plain `pub`,
    // and two when a restriction follows. Absence is not an error.
    if (is_visibility_group(input.peek())) {
        vis.tokens.push_back(input.advance());
    } else if (input.peek_keyword("pub")) {
        vis.tokens.push_back(input.advance());
        if (is_restriction(input.peek())) vis.tokens.push_back(input.advance());
    }
    return vis;
}

template <>
Result<Item> parse_all<Item>(const pm::TokenStream& tokens) {
    // An item that a macro passed on whole may arrive wrapped in groups without delimiters.
    const pm::TokenStream* stream = &tokens;
    // Only a group that is the sole token is opened. A `$vis` group followed by `struct S;` is one
    // of several tokens, so it stays for parse_visibility. An empty stream ends the loop and
    // leaves the fault to the parser.
    while (stream->size() == 1 && stream->front().group() != nullptr &&
           stream->front().group()->delimiter == pm::Delimiter::None) {
        stream = &stream->front().group()->stream;
    }
    return parse_whole<Item>(*stream, parse_item);
}

}  // namespace jorv::syntax
