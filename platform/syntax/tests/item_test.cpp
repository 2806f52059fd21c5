/*
 * Checks the parser of structs, enums and unions. Valid sources are parsed and then either printed
 * back from the nodes by reprint and compared with the source, or inspected node by node through
 * fields_of and variants_of. Streams with undelimited groups, as macros pass them, are stitched
 * together by hand. Malformed sources must give one error with a fixed text and position. The
 * parse helper records a failure and returns an empty item, so the tests that use it carry on,
 * while tests that call parse_all themselves assert on the result first.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "proc_macro/testing/source.hpp"
#include "proc_macro/to_tokens.hpp"
#include "syntax/parse.hpp"

namespace jorv::syntax {
namespace {

using pm::testing::canonical;
using pm::testing::lex;
using pm::testing::loose;
using pm::testing::printed_loose;

// A struct's or union's fields (an enum: a failure and no fields).
const Fields& fields_of(const Item& item) {
    // Static, so that the reference returned after a failure stays valid. On success the reference
    // points into `item` and lives only as long as it does.
    static const Fields none;
    if (const auto* s = std::get_if<DataStruct>(&item.data)) return s->fields;
    if (const auto* u = std::get_if<DataUnion>(&item.data)) return u->fields;
    ADD_FAILURE() << "not a struct or union";
    return none;
}

// An enum's variants (otherwise: a failure and no variants).
const std::vector<Variant>& variants_of(const Item& item) {
    static const std::vector<Variant> none;
    if (const auto* e = std::get_if<DataEnum>(&item.data)) return e->variants;
    ADD_FAILURE() << "not an enum";
    return none;
}

// Prints an item back from its nodes, so a corpus entry that round-trips shows that every
// copied piece (attributes, visibility, generics, types, discriminants) was kept whole.
void print_fields(pm::TokenStream& out, const Fields& fields) {
    // One loop serves named and tuple fields: a tuple field has no ident, and an absent optional
    // appends nothing. Each field brings its own comma, so a trailing comma is printed only where
    // the source had one.
    pm::TokenStream inner;
    for (const Field& f : fields) {
        append(inner, f.attrs);
        append(inner, f.vis);
        append(inner, f.ident);
        append(inner, f.colon);
        append(inner, f.ty);
        append(inner, f.comma);
    }
    // A unit body matches neither kind and prints no group at all, which keeps `struct S;` apart
    // from `struct S {}`.
    if (fields.kind == FieldsKind::Named)
        out.emplace_back(pm::Group{pm::Delimiter::Brace, inner, {}});
    if (fields.kind == FieldsKind::Unnamed)
        out.emplace_back(pm::Group{pm::Delimiter::Parenthesis, inner, {}});
}

// Prints the parameters in stored order with attributes, bounds and defaults, unlike
// split_for_impl, which reorders and drops some of them.
void print_generics(pm::TokenStream& out, const Generics& g) {
    // The angle brackets are printed outside the loop, so that `struct E<> {}` keeps them although
    // it has no parameters.
    append(out, g.lt);
    for (const GenericParam& p : g.params) {
        // The accessors return null for the other kinds, so exactly the branch of the parameter's
        // own kind prints. The comma belongs to the GenericParam and is appended after whichever
        // branch ran.
        if (const LifetimeParam* l = p.lifetime()) {
            append(out, l->attrs);
            append(out, l->lifetime);
            append(out, l->colon);
            append(out, l->bounds);
        } else if (const TypeParam* t = p.type()) {
            append(out, t->attrs);
            append(out, t->ident);
            append(out, t->colon);
            append(out, t->bounds);
            append(out, t->eq);
            append(out, t->default_value);
        } else if (const ConstParam* c = p.constant()) {
            append(out, c->attrs);
            append(out, c->const_token);
            append(out, c->ident);
            append(out, c->colon);
            append(out, c->ty);
            append(out, c->eq);
            append(out, c->default_value);
        }
        append(out, p.comma);
    }
    append(out, g.gt);
}

void print_where(pm::TokenStream& out, const std::optional<WhereClause>& w) {
    if (!w) return;
    append(out, w->where_token);
    // Each predicate is followed by its own comma, so `where T: Copy, { t: T }` comes back with
    // the comma before the brace.
    for (const WherePredicate& p : w->predicates) {
        append(out, p.tokens);
        append(out, p.comma);
    }
}

// Builds the text from the parsed nodes alone, in source order. A piece that the parser lost or
// put in the wrong node is therefore missing or misplaced in the result.
std::string reprint(const Item& item) {
    pm::TokenStream out;
    append(out, item.attrs);
    append(out, item.vis);
    append(out, item.keyword);
    append(out, item.ident);
    print_generics(out, item.generics);
    const auto* data = std::get_if<DataStruct>(&item.data);
    // Rust puts the where clause of a tuple struct after its fields, as in `struct W<T>(T) where
    // T: Copy;`, and before the body in the other forms. The flag picks one of the two places
    // below, so the clause is printed once.
    const bool tuple = data != nullptr && data->fields.kind == FieldsKind::Unnamed;
    if (!tuple) print_where(out, item.where_clause);
    // Enums are handled apart because fields_of reports a test failure for them.
    if (std::holds_alternative<DataEnum>(item.data)) {
        pm::TokenStream body;
        for (const Variant& v : variants_of(item)) {
            append(body, v.attrs);
            append(body, v.vis);
            append(body, v.ident);
            print_fields(body, v.fields);
            if (v.discriminant) {
                append(body, v.discriminant->eq);
                append(body, v.discriminant->expr);
            }
            append(body, v.comma);
        }
        out.emplace_back(pm::Group{pm::Delimiter::Brace, body, {}});
    } else {
        print_fields(out, fields_of(item));
    }
    if (tuple) print_where(out, item.where_clause);
    // The semicolon comes last, after a tuple struct's where clause. Only DataStruct is asked for
    // it here; enums and unions end with their brace group.
    if (data != nullptr) append(out, data->semi);
    return pm::to_string(out);
}

// The ASSERT macros need a function that returns void, so a parse error is recorded with
// ADD_FAILURE and an empty Item stands in for the result.
Item parse_ok(std::string_view source) {
    Expected<Item, Error> item = parse_all<Item>(lex(source));
    if (!item) {
        ADD_FAILURE() << "error: " << item.error().messages().front().text;
        return {};
    }
    return std::move(*item);
}

TEST(Item, CorpusParsesAndPrintsBackAsWritten) {
    const std::vector<std::string_view> corpus = {
        // Structs of every body form, with attributes, doc comments and visibilities.
        "struct Unit;",
        "pub struct Empty {}",
        "pub(crate) struct Tuple(u8, pub String,);",
        "/// Docs.\n#[derive(Clone)] #[repr(C)] pub(super) struct S { pub(in crate::a) a: u8, b: "
        "u16 }",
        "pub(self) struct r#Raw { r#type: u8, #[dependency] pub r#fn: X }",
        "struct T(pub (u8, u16), pub(crate) u32);",
        "struct W<T>(T) where T: Copy;",
        "struct U<T> where T: Copy;",
        "struct N<T> where T: Copy, { t: T }",
        // Every type form in field position.
        "struct Types<'a, T: ?Sized> {"
        "  a: Vec<HashMap<String, Vec<u8>>>,"
        "  b: Box<dyn Iterator<Item = (u8, u16)> + Send + 'a>,"
        "  c: <T as Tr<u8, u16>>::A,"
        "  d: &'a mut [T],"
        "  e: *const u8, f: *mut T,"
        "  g: [u8; 4 * N], h: (u8, (u16, u32)), i: (),"
        "  j: fn(u8, u16) -> Result<u8, u16>,"
        "  k: unsafe extern \"C\" fn(*const u8) -> !,"
        "  l: impl for<'b> Fn(&'b u8) -> Option<u8>,"
        "  m: Box<dyn for<'b> Fn(&'b T) -> &'b T + 'a>,"
        "  n: ::std::marker::PhantomData<&'a T>,"
        "  o: my_macro!(a, b), p: m![x; 3], q: Option<fn() -> Vec<u8>>,"
        "  r: Foo<{ N + 1 }, 3, -1>, s: T::Assoc<'a, u8>, t: Self,"
        "}",
        // Generics of every parameter form.
        "struct G<'a: 'b + 'c, 'b, 'c, #[cfg(x)] T: Clone + Default = Vec<u8>, "
        "const N: usize = 3, const M: i32 = -1, const K: u8 = { 1 + 2 }, const P: bool = Q,>"
        "(&'a T, [u8; N]) where T: Iterator<Item = u8>, for<'x> &'x T: Into<u8>;",
        "struct E<> {}",
        "struct F<T = fn(u8) -> u8, U: Fn() -> u8>(T, U);",
        "struct H<T: Tr<u8>= u8>(T);",
        // Enums: variants with attributes, every field form and discriminants.
        "enum Nothing {}",
        "#[repr(u8)] pub enum E<T> where T: Send { #[doc = \"a\"] A, B(T, u8), C { #[dependency] "
        "x: T, y: u8 }, }",
        "enum D { A = 1, B = 1 << 3, C = (2 + 3) as isize, D = f::<u8, u16>(), E = -1, F = X, }",
        "enum Q { A = <u8 as Tr<u8, u16>>::V, B = { 1 }, C = 1 < 2 && 3 > 2 }",
        "enum Cast { A = 1 as Alias<u8, u16>, B = 2 as m::Alias::<u8, u16> + 1, C = 3 as u8 }",
        "enum R { r#type(u8), r#A { r#fn: u8 } }",
        // Unions.
        "union V { a: u8, b: core::mem::ManuallyDrop<String> }",
        "pub union W<T: Copy> where T: Send { t: T, }",
        // `union` stays contextual: a struct may carry the name.
        "struct union;",
        // Names that only the 2018 edition reserves, as a 2015 crate may write them.
        "struct async<dyn> { await: dyn, try: u8 }",
        "enum try { async(u8), dyn { await: u8 } }",
    };
    for (std::string_view source : corpus) {
        SCOPED_TRACE(std::string(source));
        const Item item = parse_ok(source);
        // The expected side goes through canonical because to_string chooses its own blanks, such
        // as those around `::`, and would not match the source as typed.
        EXPECT_EQ(reprint(item), canonical(source));
    }
}

TEST(Item, KindsFieldsAndVariantsInOrder) {
    const Item s = parse_ok("struct S(u8, #[a] pub String);");
    EXPECT_TRUE(std::holds_alternative<DataStruct>(s.data));
    EXPECT_EQ(s.ident.text, "S");
    ASSERT_EQ(fields_of(s).fields.size(), 2u);
    EXPECT_EQ(fields_of(s).kind, FieldsKind::Unnamed);
    EXPECT_FALSE(fields_of(s).fields[1].ident);
    EXPECT_EQ(fields_of(s).fields[1].attrs.size(), 1u);
    EXPECT_EQ(pm::to_string(fields_of(s).fields[1].ty.tokens), "String");

    const Item e = parse_ok("enum E { A, B { r#x: u8 }, C(u8) = 3 }");
    EXPECT_TRUE(std::holds_alternative<DataEnum>(e.data));
    ASSERT_EQ(variants_of(e).size(), 3u);
    EXPECT_EQ(variants_of(e)[0].fields.kind, FieldsKind::Unit);
    EXPECT_EQ(variants_of(e)[1].fields.kind, FieldsKind::Named);
    EXPECT_EQ(variants_of(e)[1].fields.fields[0].ident->text, "x");
    // The `r#` prefix is kept as a flag and not in the text: `r#x` has the text `x` and raw set.
    EXPECT_TRUE(variants_of(e)[1].fields.fields[0].ident->raw);
    EXPECT_EQ(variants_of(e)[2].fields.kind, FieldsKind::Unnamed);
    // The expression starts after the `=`, which the discriminant keeps in a separate node that
    // reprint appends first.
    EXPECT_EQ(pm::to_string(variants_of(e)[2].discriminant->expr), "3");

    EXPECT_TRUE(std::holds_alternative<DataUnion>(parse_ok("union U { a: u8 }").data));
    // The temporary Item lives until the end of this full expression, so reading through the
    // returned reference is valid here. Binding that reference to a name would leave it dangling.
    EXPECT_EQ(fields_of(parse_ok("struct U;")).kind, FieldsKind::Unit);
}

TEST(Item, TypesAndDiscriminantsEndAtTheirTopLevelComma) {
    // The comma in `fn(u8, u16)` is hidden inside a parenthesis group, but those in `Foo<A, B>`
    // and `X<C, D>` are plain puncts in the same stream as the field separators. The `>` of `->`
    // closes no bracket. A wrong split would change the count of three fields.
    const Item s = parse_ok("struct S { a: Foo<A, B>, b: fn(u8, u16) -> X<C, D>, c: [u8; 2] }");
    ASSERT_EQ(fields_of(s).fields.size(), 3u);
    EXPECT_EQ(pm::to_string(fields_of(s).fields[0].ty.tokens), canonical("Foo<A, B>"));
    EXPECT_EQ(pm::to_string(fields_of(s).fields[1].ty.tokens), canonical("fn(u8, u16) -> X<C, D>"));

    // Here `<` has two meanings. In `1 << 2` it is an operator, and taking it for an opening
    // bracket would swallow the comma and the variants after it. In `f::<u8, u16>(1)` and `<X<u8,
    // u16>>::V` it does open arguments, whose commas must not end the variant.
    const Item e = parse_ok("enum E { A = 1 << 2, B = f::<u8, u16>(1), C = <X<u8, u16>>::V, D }");
    ASSERT_EQ(variants_of(e).size(), 4u);
    EXPECT_EQ(pm::to_string(variants_of(e)[0].discriminant->expr), canonical("1 << 2"));
    EXPECT_EQ(pm::to_string(variants_of(e)[1].discriminant->expr), canonical("f::<u8, u16>(1)"));
    EXPECT_EQ(pm::to_string(variants_of(e)[2].discriminant->expr), canonical("<X<u8, u16>>::V"));
}

// A group without delimiters, as a macro's `$t:ty`, `$e:expr`, `$p:path` or `$v:vis` arrives.
pm::TokenTree none_group(std::string_view source) {
    // The span is fixed, so two calls with the same source build the same tree, and a test can
    // compare a parsed token with a fresh call.
    return pm::Group{pm::Delimiter::None, lex(source), pm::Span{99}};
}

TEST(Item, GroupsWithoutDelimitersStandForTypesExpressionsPathsAndVisibility) {
    // struct $name { $vis a: $ty, b: Vec<$path> }
    pm::TokenStream s = lex("struct S");
    // An undelimited group has no spelling in source text, so the body is put together from lexed
    // pieces and none_group trees.
    pm::TokenStream body;
    body.push_back(none_group("pub(crate)"));
    append(body, lex("a:"));
    body.push_back(none_group("Vec<u8, A>"));
    append(body, lex(", b: Vec<"));
    body.push_back(none_group("a::B"));
    append(body, lex(">,"));
    // The group is empty but still a tree in the stream, so it has to be taken as the visibility
    // of `c` before the name can be read.
    body.push_back(none_group(""));
    append(body, lex("c: u8"));
    s.emplace_back(pm::Group{pm::Delimiter::Brace, body, {}});
    Expected<Item, Error> parsed = parse_all<Item>(s);
    ASSERT_TRUE(parsed) << parsed.error().messages().front().text;
    const Item& item = *parsed;
    ASSERT_EQ(fields_of(item).fields.size(), 3u);
    // The visibility and the type each stay one tree, the group itself, and are not replaced by
    // the tokens inside. The comma in `Vec<u8, A>` is thus out of sight when the end of the field
    // is looked for.
    ASSERT_EQ(fields_of(item).fields[0].vis.tokens.size(), 1u);
    EXPECT_EQ(fields_of(item).fields[0].vis.tokens[0], none_group("pub(crate)"));
    ASSERT_EQ(fields_of(item).fields[0].ty.tokens.size(), 1u);
    EXPECT_EQ(fields_of(item).fields[0].ty.tokens[0], none_group("Vec<u8, A>"));
    // Four trees: `Vec`, `<`, the group and `>`.
    EXPECT_EQ(fields_of(item).fields[1].ty.tokens.size(), 4u);
    EXPECT_FALSE(fields_of(item).fields[2].vis.is_inherited());  // an empty `$vis`

    // pub enum E { A = $e, B } and a tuple struct ($vis $ty); and a whole item in a group.
    pm::TokenStream variants = lex("A =");
    variants.push_back(none_group("1, 2"));  // one unit: its comma ends nothing
    append(variants, lex(", B"));
    pm::TokenStream e = lex("enum E");
    e.emplace_back(pm::Group{pm::Delimiter::Brace, variants, {}});
    Expected<Item, Error> en = parse_all<Item>(e);
    ASSERT_TRUE(en);
    // If the group were opened, the body would read `A = 1, 2, B`, and `2` is no variant name.
    ASSERT_EQ(variants_of(*en).size(), 2u);
    EXPECT_EQ(variants_of(*en)[0].discriminant->expr.size(), 1u);

    pm::TokenStream fields = {none_group("pub"), none_group("(u8, u16)")};
    pm::TokenStream t = lex("struct T");
    t.emplace_back(pm::Group{pm::Delimiter::Parenthesis, fields, {}});
    append(t, lex(";"));
    // The whole item, semicolon included, sits in one undelimited group, so the parser has to step
    // into it before it can see `struct`.
    pm::TokenStream wrapped = {pm::Group{pm::Delimiter::None, t, {}}};
    Expected<Item, Error> tuple = parse_all<Item>(wrapped);
    ASSERT_TRUE(tuple);
    // Two groups in a row make one field: the first is its visibility, the second its tuple type.
    ASSERT_EQ(fields_of(*tuple).fields.size(), 1u);
    EXPECT_EQ(fields_of(*tuple).fields[0].ty.tokens[0], none_group("(u8, u16)"));
}

TEST(Item, GroupsWithoutDelimitersStandForLifetimesAndNames) {
    // struct $name<$l, 'b: $l, $m> where 'b: $l { $f: &$l u8 }, with `$m` wrapped twice (a
    // lifetime that a macro passed on to another macro).
    pm::TokenStream s = lex("struct");
    s.push_back(none_group("S"));
    append(s, lex("<"));
    s.push_back(none_group("'x"));
    append(s, lex(", 'b:"));
    s.push_back(none_group("'x"));
    append(s, lex(","));
    s.emplace_back(pm::Group{pm::Delimiter::None, {none_group("'y")}, {}});
    append(s, lex("> where 'b:"));
    s.push_back(none_group("'x"));
    pm::TokenStream body = {none_group("f")};
    append(body, lex(": &"));
    body.push_back(none_group("'x"));
    append(body, lex("u8"));
    s.emplace_back(pm::Group{pm::Delimiter::Brace, body, {}});

    Expected<Item, Error> parsed = parse_all<Item>(s);
    ASSERT_TRUE(parsed) << parsed.error().messages().front().text;
    const Item& item = *parsed;
    EXPECT_EQ(item.ident.text, "S");
    ASSERT_EQ(fields_of(item).fields.size(), 1u);
    EXPECT_EQ(fields_of(item).fields[0].ident->text, "f");
    ASSERT_EQ(item.generics.params.size(), 3u);
    auto [impl_generics, ty_generics, where_clause] = split_for_impl(item);
    // Names and lifetimes are taken out of their groups, even out of two nested ones as for `'y`.
    // The bound of `'b` is dropped, as type arguments carry none.
    EXPECT_EQ(printed_loose(ty_generics), loose("<'x, 'b, 'y>"));
    // A bound is a run of tokens: the group stays whole in it.
    const LifetimeParam* b = item.generics.params[1].lifetime();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->bounds.size(), 1u);
    EXPECT_EQ(b->bounds[0], none_group("'x"));

    // A group that holds more than a lifetime is no generic parameter.
    pm::TokenStream bad = lex("struct S<");
    bad.push_back(none_group("'x + 'y"));
    append(bad, lex("> {}"));
    Expected<Item, Error> refused = parse_all<Item>(bad);
    ASSERT_FALSE(refused);
    // The same message as for `struct S<1>;`: the group is refused as a whole, and nothing inside
    // it is reported.
    EXPECT_EQ(refused.error().messages().front().text, "expected generic parameter");
}

TEST(Item, MalformedInputIsAnErrorAtTheOffendingToken) {
    struct Case {
        std::string_view source;
        std::string_view message;
        std::ptrdiff_t at;  // byte offset of the token the error points at; -1: the end span
    };
    // At the top level, input that runs out is reported at the call site. Inside a delimited group
    // it is reported at that group: in `struct S { a: }` the brace at offset 9. Angle brackets
    // form no group, so `struct S<T = >;` has a token to point at, the `>` at 13, and its message
    // does not speak of the end of input. In `a:: u8` the error is at the first colon, offset 12,
    // because `::` is not accepted as `:`.
    const std::vector<Case> cases = {
        {"", "unexpected end of input, expected `struct`, `enum` or `union`", -1},
        {"fn f() {}", "expected `struct`, `enum` or `union`", 0},
        {"struct", "unexpected end of input, expected identifier", -1},
        {"struct type;", "expected identifier", 7},
        {"struct S", "unexpected end of input, expected `{`, `(` or `;`", -1},
        {"struct S; x", "unexpected token", 10},
        {"struct S(u8)", "unexpected end of input, expected `;`", -1},
        {"struct S { a u8 }", "expected `:`", 13},
        {"struct S { a: }", "unexpected end of input, expected type", 9},  // the group's span
        {"struct S { a:: u8 }", "expected `:`", 12},
        {"struct S<T U>;", "expected `,` or `>`", 11},
        {"struct S<T;", "expected `,` or `>`", 10},
        {"struct S<1>;", "expected generic parameter", 9},
        {"struct S<T = >;", "expected type", 13},
        {"struct S<const N>;", "expected `:`", 16},
        {"enum E { A B }", "expected `,`", 11},
        {"enum E { A = }", "unexpected end of input, expected expression", 7},
        {"enum E { 1 }", "expected identifier", 9},
        {"enum E;", "expected `{`", 6},
        {"union U(u8);", "expected `{`", 7},
        {"#x struct S;", "expected `[`", 1},
        {"#[] struct S;", "unexpected end of input, expected identifier", 1},
        {"struct S where T: X", "unexpected end of input, expected `{` or `;`", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source));
        Expected<Item, Error> item = parse_all<Item>(lex(c.source));
        ASSERT_FALSE(item);
        // Parsing stops at the first error, so no further messages are combined into it.
        ASSERT_EQ(item.error().messages().size(), 1u);
        const ErrorMessage& m = item.error().messages().front();
        EXPECT_EQ(m.text, c.message);
        const pm::Span expected = c.at < 0 ? pm::Span::call_site() : pm::testing::span_at(c.at);
        // Start and end are equal because each of these errors covers a single token or group.
        EXPECT_EQ(m.start, expected);
        EXPECT_EQ(m.end, expected);
    }
}

}  // namespace
}  // namespace jorv::syntax
