#include "lib.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "jorv_manifest.hpp"
#include "member.hpp"
#include "proc_macro/bridge.hpp"
#include "proc_macro/to_tokens.hpp"
#include "quote/quote.hpp"
#include "syntax/parse.hpp"

namespace jorv::asset_macros {
namespace {

using macro_utils::as_member;
using macro_utils::JorvManifest;
using macro_utils::Member;
using pm::append;
using pm::TokenStream;
using quote::format_ident;
using quote::quote;

constexpr const char* kUnionError = "Asset derive currently doesn't work on unions";

// A field counts as a dependency when one of its attributes is exactly `#[dependency ...]`.
bool is_dependency(const syntax::Attribute& attr) {
    return syntax::path_is_ident(attr, "dependency");
}

bool is_marked(const syntax::Field& field) {
    return std::ranges::any_of(field.attrs, is_dependency);
}

bool is_marked_variant(const syntax::Variant& variant) {
    return std::ranges::any_of(variant.fields, is_marked);
}

// Calls `f` with the member of each marked field, numbered among all fields before the filter.
// (A loop: clang 14 cannot compile libstdc++ 12's range views.)
template <class F>
void for_each_marked_member(const syntax::Fields& fields, F f) {
    for (std::size_t i = 0; i < fields.fields.size(); ++i) {
        if (is_marked(fields.fields[i])) f(as_member(fields.fields[i].ident, i));
    }
}

// `P::VisitAssetDependencies::visit_dependencies(argument, visit);`
TokenStream visit_call(const syntax::Path& path, TokenStream argument) {
    return quote<"#0::VisitAssetDependencies::visit_dependencies(#1, visit);">(path,
                                                                               std::move(argument));
}

// A struct's body: one visit call per marked field, `&self.member` as its argument.
TokenStream field_visits(const syntax::Fields& fields, const syntax::Path& path) {
    TokenStream out;
    for_each_marked_member(fields, [&](const Member& member) {
        append(out, visit_call(path, quote<"&self.#0">(member)));
    });
    return out;
}

// "__self_" and the member's text. A raw field name drops its `r#` here: the binding is a plain
// identifier, and `r#x` and `x` are one name, so bindings stay distinct within the arm.
pm::Ident binding_name(const Member& member) {
    std::string text = member.text();
    if (text.starts_with("r#")) text.erase(0, 2);
    return format_ident("__self_" + text, member.span());
}

// `Self::V { member: __self_member, .. } => { visit calls }`
TokenStream variant_arm(const syntax::Variant& variant, const syntax::Path& path) {
    TokenStream patterns;
    TokenStream calls;
    for_each_marked_member(variant.fields, [&](const Member& member) {
        const pm::Ident binding = binding_name(member);
        append(patterns, quote<"#0: #1,">(member, binding));
        append(calls, visit_call(path, TokenStream{binding}));
    });
    return quote<"Self::#0 { #1 .. } => { #2 }">(variant.ident, std::move(patterns),
                                                 std::move(calls));
}

// `match self { arms , _ => {} }` over the variants with a marked field.
TokenStream variants_match(const std::vector<syntax::Variant>& variants, const syntax::Path& path) {
    TokenStream arms;
    for (const syntax::Variant& variant : variants) {
        if (is_marked_variant(variant)) append(arms, variant_arm(variant, path));
    }
    return quote<"match self { #0 , _ => {} }">(std::move(arms));
}

// Calls the one of `fs` that takes what a variant holds.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// A struct's method body: present, possibly empty.
std::optional<TokenStream> visitor_body(const syntax::DataStruct& data, const syntax::Path& path) {
    return field_visits(data.fields, path);
}

// An enum's method body: absent when no variant has a marked field.
std::optional<TokenStream> visitor_body(const syntax::DataEnum& data, const syntax::Path& path) {
    if (std::ranges::none_of(data.variants, is_marked_variant)) return std::nullopt;
    return variants_match(data.variants, path);
}

// `impl ... VisitAssetDependencies for ... { fn visit_dependencies(&self, visit: ...) { body } }`;
// without a body the parameter is `_visit`, so that it is not reported unused.
TokenStream visitor_impl(const syntax::Item& item, const syntax::Path& path,
                         std::optional<TokenStream> body) {
    const pm::Ident visit = format_ident(body ? "visit" : "_visit");
    const auto [impl_generics, ty_generics, where_clause] = syntax::split_for_impl(item);
    return quote<
        "impl #0 #1::VisitAssetDependencies for #2 #3 #4 {"
        "    fn visit_dependencies(&self, #5: &mut impl ::core::ops::FnMut(#1::UntypedAssetId)) {"
        "        #6"
        "    }"
        "}">(impl_generics, path, item.ident, ty_generics, where_clause, visit, std::move(body));
}

// Parse, find the crate path, generate: the road both derives share. A parse error is answered
// before the manifest is touched.
template <class Generate>
TokenStream parse_and_generate(const TokenStream& input, Generate generate) {
    syntax::Result<syntax::Item> item = syntax::parse_all<syntax::Item>(input);
    if (!item) return item.error().to_compile_error();
    const syntax::Path path = jorv_asset_path();
    syntax::Result<TokenStream> output = generate(*item, path);
    if (!output) return output.error().to_compile_error();
    return std::move(output).value();
}

}  // namespace

syntax::Path jorv_asset_path() {
    return JorvManifest::shared(
        [](const JorvManifest& manifest) { return manifest.get_path("jorv_asset"); });
}

syntax::Result<TokenStream> derive_dependency_visitor_internal(const syntax::Item& item,
                                                               const syntax::Path& path) {
    return std::visit(Overloaded{
                          [](const syntax::DataUnion&) -> syntax::Result<TokenStream> {
                              return syntax::Error(pm::Span::call_site(), kUnionError);
                          },
                          [&](const auto& data) -> syntax::Result<TokenStream> {
                              return visitor_impl(item, path, visitor_body(data, path));
                          },
                      },
                      item.data);
}

TokenStream derive_asset(const TokenStream& input) {
    return parse_and_generate(
        input,
        [](const syntax::Item& item, const syntax::Path& path) -> syntax::Result<TokenStream> {
            syntax::Result<TokenStream> visitor = derive_dependency_visitor_internal(item, path);
            if (!visitor) return visitor;
            const auto [impl_generics, ty_generics, where_clause] = syntax::split_for_impl(item);
            TokenStream out = quote<"impl #0 #1::Asset for #2 #3 #4 {}">(
                impl_generics, path, item.ident, ty_generics, where_clause);
            append(out, std::move(*visitor));
            return out;
        });
}

TokenStream derive_asset_dependency_visitor(const TokenStream& input) {
    return parse_and_generate(input, derive_dependency_visitor_internal);
}

}  // namespace jorv::asset_macros

extern "C" JorvResult jorv_derive_asset(const JorvCall* call) noexcept {
    return jorv::pm::run_derive(*call, jorv::asset_macros::derive_asset);
}

extern "C" JorvResult jorv_derive_asset_dependency_visitor(const JorvCall* call) noexcept {
    return jorv::pm::run_derive(*call, jorv::asset_macros::derive_asset_dependency_visitor);
}
