/*
 * Checks how to_compile_error renders an Error that holds two messages: one `compile_error!` call
 * per message, in the order they were combined, with quotes, backslashes and newlines escaped and
 * with the spans of the message itself.
 */
#include <gtest/gtest.h>

#include "syntax/error.hpp"

namespace jorv::syntax {
namespace {

TEST(Error, RendersEachMessageAsCompileErrorTokens) {
    Error error(pm::Span{3}, pm::Span{7}, "bad \"x\" \\ here\n");
    error.combine(Error(pm::Span{9}, "second"));
    const pm::TokenStream out = error.to_compile_error();
    // Eight trees per message: two puncts for `::`, `core`, two puncts again, `compile_error`, `!`
    // and the brace group. The second message therefore starts at out[8].
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(pm::to_string(out),
              ":: core :: compile_error ! {\"bad \\\"x\\\" \\\\ here\\n\"} "
              ":: core :: compile_error ! {\"second\"}");

    using pm::Spacing;
    const pm::Span s{3};
    const pm::TokenStream head = {
        pm::Punct{':', Spacing::Joint, s}, pm::Punct{':', Spacing::Alone, s},
        pm::Ident{"core", false, s},       pm::Punct{':', Spacing::Joint, s},
        pm::Punct{':', Spacing::Alone, s}, pm::Ident{"compile_error", false, s},
        pm::Punct{'!', Spacing::Alone, s},
    };
    EXPECT_EQ(pm::TokenStream(out.begin(), out.begin() + 7), head);
    // The path and `!` carry the start span (3), the group and the literal in it the end span (7).
    const pm::Group& group = *out[7].group();
    EXPECT_EQ(group.delimiter, pm::Delimiter::Brace);
    EXPECT_EQ(group.span, pm::Span{7});
    ASSERT_EQ(group.stream.size(), 1u);
    EXPECT_EQ(group.stream[0].span(), pm::Span{7});
    ASSERT_NE(group.stream[0].literal(), nullptr);

    // The second message: one span for start and end.
    EXPECT_EQ(out[8].span(), pm::Span{9});
    EXPECT_EQ(out[15].span(), pm::Span{9});
    EXPECT_EQ(out[15].group()->stream[0].span(), pm::Span{9});
}

}  // namespace
}  // namespace jorv::syntax
