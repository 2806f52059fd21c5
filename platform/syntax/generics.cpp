/*
 * Reads an item's generic parameters and where clause from a token stream and prints them in the
 * forms an implementation head needs. The parsers cut the input at commas, `=`, `>`, `{` and `;`,
 * keep bounds, types, defaults and predicates as raw tokens, and store the commas that were
 * written. The printers borrow that parsed data; the two for parameters share print_params, which
 * puts lifetimes first and relies on the stored commas. Parsing stops at the first fault and
 * returns it as an error.
 */
#include "syntax/generics.hpp"

#include "proc_macro/to_tokens.hpp"

namespace jorv::syntax {

namespace {

// The comma after the last lifetime, when lifetimes move in front of type and const parameters
// and the last of them was the input's last parameter (so had no comma): added once, at the
// call site, before the first type or const parameter.
bool needs_separator(const Generics& g) {
    // For `<T, 'a>` the last lifetime `'a` has no comma and `T` follows it once reordered, so this
    // returns true and the output is `<'a, T,>`. For `<'a, T>` the comma after `'a` is already
    // there and nothing is added.
    const GenericParam* last_lifetime = nullptr;
    bool others = false;
    for (const GenericParam& p : g.params) {
        if (p.lifetime()) {
            last_lifetime = &p;
        } else {
            others = true;
        }
    }
    return others && last_lifetime != nullptr && !last_lifetime->comma;
}

void push_separator(pm::TokenStream& out) {
    out.emplace_back(pm::Punct{',', pm::Spacing::Alone, pm::Span::call_site()});
}

// The parameters in printing order: lifetimes first, each printed by `print`, with the one
// added comma where it is due.
template <class Print>
void print_params(pm::TokenStream& out, const Generics& g, Print print) {
    // Callers return early when there are no parameters, so `<` and `>` are printed only around a
    // non-empty list.
    append(out, g.lt);
    for (const GenericParam& p : g.params) {
        if (p.lifetime()) {
            print(out, p);
            append(out, p.comma);
        }
    }
    bool separated = !needs_separator(g);
    for (const GenericParam& p : g.params) {
        if (p.lifetime()) continue;
        if (!separated) {
            push_separator(out);
            separated = true;
        }
        print(out, p);
        append(out, p.comma);
    }
    append(out, g.gt);
}

// `:` and the bounds, when there are any; a `:` with nothing after it is dropped.
void print_bounds(pm::TokenStream& out, const std::optional<pm::Punct>& colon,
                  const pm::TokenStream& bounds) {
    if (bounds.empty()) return;
    append(out, colon);
    append(out, bounds);
}

}  // namespace

void Lifetime::to_tokens(pm::TokenStream& out) const {
    out.emplace_back(apostrophe);
    out.emplace_back(ident);
}

void ImplGenerics::to_tokens(pm::TokenStream& out) const {
    if (generics_->params.empty()) return;  // also for `<>`
    // Defaults are skipped because Rust rejects them in an impl's parameter list.
    print_params(out, *generics_, [](pm::TokenStream& o, const GenericParam& p) {
        if (const LifetimeParam* l = p.lifetime()) {
            append(o, l->attrs);
            append(o, l->lifetime);
            print_bounds(o, l->colon, l->bounds);
        } else if (const TypeParam* t = p.type()) {
            append(o, t->attrs);
            append(o, t->ident);
            print_bounds(o, t->colon, t->bounds);
        } else if (const ConstParam* c = p.constant()) {
            append(o, c->attrs);
            append(o, c->const_token);
            append(o, c->ident);
            append(o, c->colon);
            append(o, c->ty);
        }
    });
}

void TypeGenerics::to_tokens(pm::TokenStream& out) const {
    if (generics_->params.empty()) return;
    // These are arguments to the type's name, so only names are printed: `<T: Clone, const N:
    // usize>` becomes `<T, N>`.
    print_params(out, *generics_, [](pm::TokenStream& o, const GenericParam& p) {
        if (const LifetimeParam* l = p.lifetime()) {
            append(o, l->lifetime);
        } else if (const TypeParam* t = p.type()) {
            append(o, t->ident);
        } else if (const ConstParam* c = p.constant()) {
            append(o, c->ident);
        }
    });
}

void WhereClauseView::to_tokens(pm::TokenStream& out) const {
    // A `where` without predicates prints nothing.
    if (!*clause_ || (*clause_)->predicates.empty()) return;
    const WhereClause& clause = **clause_;
    append(out, clause.where_token);
    for (const WherePredicate& p : clause.predicates) {
        append(out, p.tokens);
        append(out, p.comma);
    }
}

namespace {

// A lifetime that peek_lifetime found: `'` and the name, taken out of the group without
// delimiters that a macro's `$l:lifetime` arrives in.
Lifetime take_lifetime(ParseStream& input) {
    const pm::TokenTree& t = input.advance();
    // Groups can be nested, so this recurses until it meets the apostrophe itself. The unchecked
    // dereferences below rely on the caller having seen peek_lifetime() succeed.
    if (const pm::Group* g = t.group()) {
        ParseStream inner(g->stream, g->span);
        return take_lifetime(inner);
    }
    return Lifetime{*t.punct(), *input.advance_through().ident()};
}

Result<LifetimeParam> parse_lifetime_param(ParseStream& input, std::vector<Attribute> attrs) {
    LifetimeParam param;
    param.attrs = std::move(attrs);
    param.lifetime = take_lifetime(input);
    if ((param.colon = input.eat_punct(':'))) {
        // The bounds may come out empty, as in `'a:`, which is no error.
        param.bounds = parse_type_tokens(input, Stop::Comma | Stop::Gt);
    }
    return param;
}

Result<TypeParam> parse_type_param(ParseStream& input, std::vector<Attribute> attrs) {
    TypeParam param;
    param.attrs = std::move(attrs);
    if (auto e = assign(param.ident, input.parse_name())) return std::move(*e);
    if ((param.colon = input.eat_punct(':'))) {
        // `=` ends the bounds here because a default may follow: `T: Clone = u8` gives the bounds
        // `Clone` and the default `u8`.
        param.bounds = parse_type_tokens(input, Stop::Comma | Stop::Eq | Stop::Gt);
    }
    if ((param.eq = input.eat_punct('='))) {
        param.default_value = parse_type_tokens(input, Stop::Comma | Stop::Gt);
        if (param.default_value.empty()) return input.error("type");
    }
    return param;
}

Result<ConstParam> parse_const_param(ParseStream& input, std::vector<Attribute> attrs) {
    ConstParam param;
    param.attrs = std::move(attrs);
    param.const_token = *input.advance_through().ident();
    if (auto e = assign(param.ident, input.parse_name())) return std::move(*e);
    // The type is not optional for a const parameter, so a missing colon or an empty type is an
    // error, unlike the empty bounds of a type parameter.
    if (auto e = assign(param.colon, input.expect_punct(':'))) return std::move(*e);
    param.ty = parse_type_tokens(input, Stop::Comma | Stop::Eq | Stop::Gt);
    if (param.ty.empty()) return input.error("type");
    if ((param.eq = input.eat_punct('='))) {
        // A literal, a block, a path or a negative literal.
        param.default_value = parse_type_tokens(input, Stop::Comma | Stop::Gt);
        if (param.default_value.empty()) return input.error("const argument");
    }
    return param;
}

Result<GenericParam> parse_generic_param(ParseStream& input) {
    std::vector<Attribute> attrs;
    if (auto e = assign(attrs, parse_attributes(input))) return std::move(*e);
    GenericParam param;
    std::optional<Error> e;
    // `const` is tested before the plain identifier because it is an identifier token too and
    // would otherwise reach the type branch. Each branch moves `attrs`, and only one of them runs.
    if (input.peek_lifetime()) {
        e = assign(param.value, parse_lifetime_param(input, std::move(attrs)));
    } else if (input.peek_keyword("const")) {
        e = assign(param.value, parse_const_param(input, std::move(attrs)));
    } else if (input.peek_through() != nullptr && input.peek_through()->ident() != nullptr) {
        e = assign(param.value, parse_type_param(input, std::move(attrs)));
    } else {
        return input.error("generic parameter");
    }
    if (e) return std::move(*e);
    return param;
}

}  // namespace

Result<Generics> parse_generics(ParseStream& input) {
    Generics generics;
    // No `<` is success with `lt`, `gt` and `params` all empty, and no token is taken.
    if (!input.peek_punct("<")) return generics;
    generics.lt = *input.advance_through().punct();
    // `<>` skips the loop, and a comma before `>` is accepted. If the tokens run out,
    // parse_generic_param fails, so the loop ends.
    while (!input.peek_punct(">")) {
        GenericParam param;
        if (auto e = assign(param, parse_generic_param(input))) return std::move(*e);
        Lookahead next(input);
        if (next.peek_punct(",")) {
            param.comma = *input.advance_through().punct();
        } else if (!next.peek_punct(">")) {
            return next.error();
        }
        generics.params.push_back(std::move(param));
    }
    generics.gt = *input.advance_through().punct();
    return generics;
}

Result<std::optional<WhereClause>> parse_where_clause(ParseStream& input) {
    // An absent clause is an empty optional, while a bare `where` gives a clause with no
    // predicates.
    if (!input.peek_keyword("where")) return std::optional<WhereClause>();
    WhereClause clause;
    clause.where_token = *input.advance_through().ident();
    while (!input.is_empty() && !input.peek_group(pm::Delimiter::Brace) && !input.peek_punct(";")) {
        WherePredicate predicate;
        predicate.tokens = parse_type_tokens(input, Stop::Comma | Stop::Brace | Stop::Semi);
        // Each pass must take at least one token, so a stray comma, as in `where ,`, is an error.
        if (predicate.tokens.empty()) return input.error("where predicate");
        predicate.comma = input.eat_punct(',');
        clause.predicates.push_back(std::move(predicate));
    }
    // The optional is spelled out because a return allows one implicit user-defined conversion,
    // not the two from clause to optional to Result.
    return std::optional<WhereClause>(std::move(clause));
}

}  // namespace jorv::syntax
