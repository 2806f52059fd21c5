// Arbitrary text through the test lexer into the item parser: it must return an item or an
// error value, never crash or hang; a parsed item's generics must print.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "proc_macro/testing/test_connection.hpp"
#include "syntax/parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace jorv;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<pm::TokenStream> tokens = pm::testing::lex_source(text);
    if (!tokens) return 0;
    syntax::Result<syntax::Item> item = syntax::parse_all<syntax::Item>(*tokens);
    if (item) {
        auto [impl_generics, ty_generics, where_clause] = syntax::split_for_impl(*item);
        pm::TokenStream out;
        impl_generics.to_tokens(out);
        ty_generics.to_tokens(out);
        where_clause.to_tokens(out);
        for (const syntax::Attribute& a : item->attrs) (void)syntax::path_is_ident(a, "dependency");
    } else {
        (void)item.error().to_compile_error();
    }
    (void)syntax::parse_all<syntax::Path>(*tokens);
    return 0;
}
