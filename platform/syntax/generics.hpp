// Generic parameters and where clauses as written, and their three printed forms for an
// implementation head (split_for_impl).
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "proc_macro/token.hpp"
#include "syntax/attribute.hpp"
#include "syntax/error.hpp"
#include "syntax/parse_stream.hpp"

namespace jorv::syntax {

/// `'a`: a joint `'` and the name.
struct Lifetime {
    pm::Punct apostrophe;
    pm::Ident ident;

    void to_tokens(pm::TokenStream& out) const;
};

/// `'a: 'b + 'c`.
struct LifetimeParam {
    std::vector<Attribute> attrs;
    Lifetime lifetime;
    std::optional<pm::Punct> colon;
    /// The bounds as written, `+` included; possibly empty.
    pm::TokenStream bounds;
};

/// `T: Bound + 'a = Default`.
struct TypeParam {
    std::vector<Attribute> attrs;
    pm::Ident ident;
    std::optional<pm::Punct> colon;
    pm::TokenStream bounds;
    std::optional<pm::Punct> eq;
    pm::TokenStream default_value;
};

/// `const N: usize = 3`.
struct ConstParam {
    std::vector<Attribute> attrs;
    pm::Ident const_token;
    pm::Ident ident;
    pm::Punct colon;
    pm::TokenStream ty;
    std::optional<pm::Punct> eq;
    pm::TokenStream default_value;
};

/// One parameter with the comma that followed it, if any.
struct GenericParam {
    std::variant<LifetimeParam, TypeParam, ConstParam> value;
    std::optional<pm::Punct> comma;

    const LifetimeParam* lifetime() const { return std::get_if<LifetimeParam>(&value); }
    const TypeParam* type() const { return std::get_if<TypeParam>(&value); }
    const ConstParam* constant() const { return std::get_if<ConstParam>(&value); }
};

/// `<...>` after the item's name; no angle brackets when the item has none.
struct Generics {
    std::optional<pm::Punct> lt;
    std::vector<GenericParam> params;
    std::optional<pm::Punct> gt;
};

/// One where predicate as written, with its comma.
struct WherePredicate {
    pm::TokenStream tokens;
    std::optional<pm::Punct> comma;
};

/// `where` and its predicates, possibly none.
struct WhereClause {
    pm::Ident where_token;
    std::vector<WherePredicate> predicates;
};

/// `impl<...>`: lifetimes first; attributes, bounds, `const` and const types kept; defaults left
/// off. Prints nothing without parameters. Borrows the generics it was made from.
class ImplGenerics {
public:
    explicit ImplGenerics(const Generics& generics) : generics_(&generics) {}
    void to_tokens(pm::TokenStream& out) const;

private:
    const Generics* generics_;
};

/// `Name<...>`: lifetimes first, then the names of type and const parameters.
class TypeGenerics {
public:
    explicit TypeGenerics(const Generics& generics) : generics_(&generics) {}
    void to_tokens(pm::TokenStream& out) const;

private:
    const Generics* generics_;
};

/// The where clause as written; nothing when absent or without predicates.
class WhereClauseView {
public:
    explicit WhereClauseView(const std::optional<WhereClause>& clause) : clause_(&clause) {}
    void to_tokens(pm::TokenStream& out) const;

private:
    const std::optional<WhereClause>* clause_;
};

struct SplitGenerics {
    ImplGenerics impl_generics;
    TypeGenerics ty_generics;
    WhereClauseView where_clause;
};

/// `<...>`, or nothing when no `<` follows.
Result<Generics> parse_generics(ParseStream& input);
/// `where ...` up to a brace group or `;`, or nothing when no `where` follows.
Result<std::optional<WhereClause>> parse_where_clause(ParseStream& input);

/// The three printed forms of an item's generics; they borrow both arguments.
/// `auto [impl_generics, ty_generics, where_clause] = split_for_impl(g, w);`
inline SplitGenerics split_for_impl(const Generics& generics,
                                    const std::optional<WhereClause>& where_clause) {
    return {ImplGenerics(generics), TypeGenerics(generics), WhereClauseView(where_clause)};
}

}  // namespace jorv::syntax
