/*
 * Checks split_for_impl, which turns a parsed item's generics into what an `impl` block needs: the
 * parameters to declare, the arguments to name the type with, and the where clause. Each source is
 * parsed as a whole struct first. The table compares the printed forms without regard to spacing;
 * the second test looks at single trees and their spans.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "proc_macro/testing/source.hpp"
#include "syntax/parse.hpp"

namespace jorv::syntax {
namespace {

using pm::testing::lex;
using pm::testing::loose;
using pm::testing::printed_loose;

// Returns an empty Item after recording the failure, so a table loop goes on to its next case.
// ADD_FAILURE is used because the ASSERT macros need a function that returns void.
Item parse_struct(std::string_view source) {
    Expected<Item, Error> item = parse_all<Item>(lex(source));
    if (!item) {
        ADD_FAILURE() << item.error().messages().front().text;
        return {};
    }
    return std::move(*item);
}

TEST(SplitForImpl, PrintsTheThreeForms) {
    struct Case {
        std::string_view generics;  // between the name and the body
        std::string_view impl_generics;
        std::string_view ty_generics;
        std::string_view where_clause;
    };
    // Both forms drop defaults, and the second also drops bounds and attributes. Lifetimes move to
    // the front: in `<T, 'b>` the last parameter `'b` has no comma of its own, so one is added
    // after it, while T keeps the comma it was written with, giving `<'b, T,>`. Empty `<>` and a
    // bare `where` print nothing.
    const std::vector<Case> cases = {
        {"<'a, T: Clone + 'a = u8, const N: usize = 3> where T: Default",
         "<'a, T: Clone + 'a, const N: usize>", "<'a, T, N>", "where T: Default"},
        {"<T, 'b>", "<'b, T,>", "<'b, T,>", ""},
        {"<#[attr] T: Copy,> where T: Send,", "<#[attr] T: Copy,>", "<T,>", "where T: Send,"},
        {"<'a: 'b, 'b>", "<'a: 'b, 'b>", "<'a, 'b>", ""},
        {"", "", "", ""},
        {"<>", "", "", ""},
        {"where", "", "", ""},
        {"<> where", "", "", ""},
        {"<T, 'a, U>", "<'a, T, U>", "<'a, T, U>", ""},
        {"<T: , U: = u8>", "<T, U>", "<T, U>", ""},
        {"<#[a] 'a: 'static, T: ?Sized + for<'x> Fn(&'x u8) -> u8, const C: [u8; 2] = { [0; 2] }>",
         "<#[a] 'a: 'static, T: ?Sized + for<'x> Fn(&'x u8) -> u8, const C: [u8; 2]>", "<'a, T, C>",
         ""},
        {"<const N: i8 = -1, 'a> where [u8; N]: Sized, T: Tr<{ N }>", "<'a, const N: i8,>",
         "<'a, N,>", "where [u8; N]: Sized, T: Tr<{ N }>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.generics));
        const Item item = parse_struct("struct S" + std::string(c.generics) + " {}");
        auto [impl_generics, ty_generics, where_clause] = split_for_impl(item);
        // Copied puncts keep their input spacing, so spacing is not compared here.
        EXPECT_EQ(printed_loose(impl_generics), loose(c.impl_generics));
        EXPECT_EQ(printed_loose(ty_generics), loose(c.ty_generics));
        EXPECT_EQ(printed_loose(where_clause), loose(c.where_clause));
    }
}

TEST(SplitForImpl, KeepsInputSpansAndAddsTheCommaAtTheCallSite) {
    using pm::testing::span_at;
    //                          0         1
    //                          0123456789012345
    const Item item = parse_struct("struct S<T, 'b>;");
    auto [impl_generics, ty_generics, where_clause] = split_for_impl(item);
    pm::TokenStream impl_out;
    impl_generics.to_tokens(impl_out);
    pm::TokenStream ty_out;
    ty_generics.to_tokens(ty_out);
    // T has no bounds or default to drop, so both forms print the same trees. A lifetime takes two
    // of them, the quote and the name, which is why the added comma is at index 3.
    for (const pm::TokenStream& out : {impl_out, ty_out}) {
        // < ' b , T , >
        ASSERT_EQ(out.size(), 7u);
        EXPECT_EQ(out[0].span(), span_at(8));             // the input `<`
        EXPECT_EQ(out[1].span(), span_at(12));            // 'b
        EXPECT_EQ(out[3].span(), pm::Span::call_site());  // the added comma
        EXPECT_TRUE(out[3].is_punct(','));
        EXPECT_EQ(out[4].span(), span_at(9));   // T
        EXPECT_EQ(out[5].span(), span_at(10));  // T's own comma
        EXPECT_EQ(out[6].span(), span_at(14));  // the input `>`
    }
}

}  // namespace
}  // namespace jorv::syntax
