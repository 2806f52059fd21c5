// Field members: token and text forms, spans, and the u32 bound.
#include <gtest/gtest.h>

#include <limits>

#include "member.hpp"
#include "proc_macro/panic.hpp"
#include "proc_macro/testing/test_connection.hpp"

namespace {

using namespace jorv;
using macro_utils::as_member;

class MemberTest : public ::testing::Test {
protected:
    // Must stay above `scope_`: members are built in this order and destroyed in reverse, so the
    // connection exists for as long as the scope that refers to it.
    pm::testing::TestConnection connection_;
    pm::ConnectionScope scope_{connection_};
};

TEST_F(MemberTest, TokenAndTextForms) {
    const pm::Ident name{"name", false, pm::Span{7}};
    const pm::Ident raw{"type", true, pm::Span{9}};
    // The largest position accepted: 4294967295 - 1 = 4294967294. The u32 maximum itself is
    // already refused, as the last test shows.
    constexpr std::size_t kLast = std::numeric_limits<std::uint32_t>::max() - 1;
    struct Row {
        std::optional<pm::Ident> ident;
        std::size_t position;
        std::string tokens;
        std::string text;
        pm::Span span;
    };
    // With a name present the position is ignored, even one past the bound. Without a name the
    // position becomes the token and takes the call-site span, having no source span of its own.
    const Row rows[] = {
        {name, 5, "name", "name", pm::Span{7}},
        {raw, 0, "r#type", "r#type", pm::Span{9}},
        {name, kLast + 1, "name", "name", pm::Span{7}},  // a name never fails
        {std::nullopt, 0, "0", "0", pm::Span::call_site()},
        {std::nullopt, 12, "12", "12", pm::Span::call_site()},
        {std::nullopt, kLast, "4294967294", "4294967294", pm::Span::call_site()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const macro_utils::Member member = as_member(row.ident, row.position);
        pm::TokenStream out;
        member.to_tokens(out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(pm::to_string(out), row.tokens);
        EXPECT_EQ(out[0].span(), row.span);
        EXPECT_EQ(member.text(), row.text);
        EXPECT_EQ(member.span(), row.span);
        if (row.ident) {
            EXPECT_EQ(*out[0].ident(), *row.ident);  // an exact copy, raw mark too
        }
    }
}

// The low 32 bits of 2^40 are all zero, so narrowing before the bound check would turn this
// position into a valid 0. The check has to see the full `size_t`.
TEST_F(MemberTest, PositionAtTheU32BoundPanics) {
    EXPECT_THROW(as_member(std::nullopt, std::numeric_limits<std::uint32_t>::max()), pm::Panic);
    EXPECT_THROW(as_member(std::nullopt, std::size_t{1} << 40), pm::Panic);
}

}  // namespace
