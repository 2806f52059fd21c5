// A struct, enum or union definition as a derive receives it: thin nodes that keep their
// tokens, so what the generator copies prints back as written.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "proc_macro/token.hpp"
#include "syntax/attribute.hpp"
#include "syntax/error.hpp"
#include "syntax/generics.hpp"
#include "syntax/parse_stream.hpp"

namespace jorv::syntax {

/// `pub`, `pub(crate)`, `pub(in path)`, a macro's visibility group, or nothing (inherited).
struct Visibility {
    pm::TokenStream tokens;

    bool is_inherited() const { return tokens.empty(); }
    void to_tokens(pm::TokenStream& out) const {
        out.insert(out.end(), tokens.begin(), tokens.end());
    }
};

/// A type as its tokens, up to the `,` that ends it.
struct Type {
    pm::TokenStream tokens;

    void to_tokens(pm::TokenStream& out) const {
        out.insert(out.end(), tokens.begin(), tokens.end());
    }
};

/// A named field (`a: T`) or a tuple field (`T`), with the comma that followed it, if any.
struct Field {
    std::vector<Attribute> attrs;
    Visibility vis;
    /// Absent for a tuple field.
    std::optional<pm::Ident> ident;
    std::optional<pm::Punct> colon;
    Type ty;
    std::optional<pm::Punct> comma;
};

enum class FieldsKind { Named, Unnamed, Unit };

/// `{ a: T, ... }`, `( T, ... )` or nothing.
struct Fields {
    FieldsKind kind = FieldsKind::Unit;
    /// The brace or parenthesis group's span; the call site for unit fields.
    pm::Span delim_span;
    std::vector<Field> fields;

    bool empty() const { return fields.empty(); }
    auto begin() const { return fields.begin(); }
    auto end() const { return fields.end(); }
};

/// `= expr` after a variant.
struct Discriminant {
    pm::Punct eq;
    pm::TokenStream expr;
};

/// An enum variant, with the comma that followed it, if any.
struct Variant {
    std::vector<Attribute> attrs;
    Visibility vis;
    pm::Ident ident;
    Fields fields;
    std::optional<Discriminant> discriminant;
    std::optional<pm::Punct> comma;
};

/// A struct's fields (named, tuple or unit), with the `;` closing a unit or tuple struct.
struct DataStruct {
    Fields fields;
    std::optional<pm::Punct> semi;
};

/// An enum's variants.
struct DataEnum {
    std::vector<Variant> variants;
};

/// A union's (named) fields.
struct DataUnion {
    Fields fields;
};

/// What the item holds, by kind.
using Data = std::variant<DataStruct, DataEnum, DataUnion>;

/// The whole item.
struct Item {
    std::vector<Attribute> attrs;
    Visibility vis;
    /// `struct`, `enum` or `union`.
    pm::Ident keyword;
    pm::Ident ident;
    Generics generics;
    std::optional<WhereClause> where_clause;
    Data data;
};

/// split_for_impl of the item's generics and where clause; the views borrow the item.
inline SplitGenerics split_for_impl(const Item& item) {
    return split_for_impl(item.generics, item.where_clause);
}

/// A visibility, possibly none.
Visibility parse_visibility(ParseStream& input);

/// One struct, enum or union definition.
template <>
Result<Item> parse_all<Item>(const pm::TokenStream& tokens);

}  // namespace jorv::syntax
