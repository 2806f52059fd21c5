#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proc_macro/bridge.hpp"
#include "proc_macro/connection.hpp"
#include "proc_macro/panic.hpp"
#include "proc_macro/testing/print.hpp"
#include "proc_macro/testing/test_connection.hpp"

namespace jorv::pm {
namespace {

using namespace std::literals;

TokenStream varied_stream() {
    TokenStream inner = {
        Ident{"r#", false, Span{9}},  // text is opaque to the wire
        Literal{"b\"\\x00\"", Span{10}},
        Group{Delimiter::None, {Punct{'$', Spacing::Alone, Span{11}}}, Span{12}},
        Group{Delimiter::Bracket, {}, Span{13}},
    };
    return {
        Ident{"match", true, Span{1}},
        Ident{"größe", false, Span{0}},
        Punct{':', Spacing::Joint, Span{2}},
        Punct{':', Spacing::Alone, Span{3}},
        Literal{"r#\"a\"#", Span{4}},
        Literal{std::string("\0\xff", 2), Span{0xffffffff}},
        Group{Delimiter::Parenthesis, {}, Span{5}},
        Group{Delimiter::Brace, std::move(inner), Span{6}},
    };
}

TEST(Bridge, EncodeDecodeRoundTrip) {
    const TokenStream stream = varied_stream();
    const auto decoded = decode(encode(stream));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, stream);
    EXPECT_EQ(decode(encode({})), TokenStream{});
}

TEST(Bridge, WireFormatFollowsTheAbi) {
    const TokenStream stream = {
        Ident{"ab", false, Span{3}},
        Ident{"r", true, Span{1}},
        Punct{'+', Spacing::Joint, Span{2}},
        Punct{'=', Spacing::Alone, Span{0x01020304}},
        Group{Delimiter::Bracket, {Literal{"1", Span{7}}}, Span{5}},
    };
    const std::string expected =
        "I\x03\0\0\0\x02\0\0\0ab"
        "R\x01\0\0\0\x01\0\0\0r"
        "J\x02\0\0\0+"
        "P\x04\x03\x02\x01="
        "G\x05\0\0\0\x02"
        "L\x07\0\0\0\x01\0\0\0"
        "1"
        "E"s;
    EXPECT_EQ(encode(stream), expected);
}

TEST(Bridge, DecodeRefusesMalformedBuffers) {
    // Every strict prefix of a stream wrapped in one group lacks at least the closing record.
    const std::string whole = encode({Group{Delimiter::Brace, varied_stream(), Span{1}}});
    for (std::size_t n = 1; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(decode(std::string_view(whole).substr(0, n)).has_value());
    }
    const std::vector<std::string> bad = {
        "X"s,              // unknown tag
        "\0"s,             // unknown tag zero
        "E"s,              // close without open
        "G\0\0\0\0\x04"s,  // delimiter out of range
        "G\0\0\0\0\x00"s,  // unclosed group
        "G\0\0\0\0\x00"
        "EE"s,  // one close too many
        "I\0\0\0\0\xff\xff\xff\xff"
        "ab"s,  // length past the end
        "L\0\0\0\0\x03\0\0\0"
        "ab"s,         // length one past the end
        "P\0\0\0"s,    // short span
        "J\0\0\0\0"s,  // no character
        "I\0\0\0\0\x01\0\0\0"
        "aQ"s,  // trailing garbage
    };
    for (const std::string& bytes : bad) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        EXPECT_FALSE(decode(bytes).has_value());
    }
}

TEST(Bridge, DeepNestingEncodesAndDecodes) {
    constexpr std::size_t depth = 100000;
    TokenStream stream{Ident{"x", false, Span{1}}};
    for (std::size_t i = 0; i < depth; ++i) {
        TokenStream outer;
        outer.emplace_back(Group{static_cast<Delimiter>(i % 4), std::move(stream), Span{2}});
        stream = std::move(outer);
    }
    const std::string bytes = encode(stream);
    EXPECT_EQ(bytes.size(), depth * 7 + 10);
    const auto decoded = decode(bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == stream);
}

// The Rust side's lexer, faked: answers every request with a fixed status and buffer.
struct FakeCompiler {
    std::int32_t status = JORV_LEX_OK;
    std::string answer;
    std::vector<std::string> requests;
};

std::int32_t fake_lex(void* context, const std::uint8_t* text, std::size_t text_len,
                      const std::uint8_t** out, std::size_t* out_len) {
    auto& compiler = *static_cast<FakeCompiler*>(context);
    compiler.requests.emplace_back(reinterpret_cast<const char*>(text), text_len);
    *out = reinterpret_cast<const std::uint8_t*>(compiler.answer.data());
    *out_len = compiler.answer.size();
    return compiler.status;
}

// One derive call: the input encoded as the compiler would, the result decoded and freed.
struct Outcome {
    std::int32_t status = -1;
    std::string bytes;
};

Outcome call(Derive derive, const TokenStream& input, FakeCompiler& compiler) {
    const std::string encoded = encode(input);
    const JorvCall request{reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size(),
                           &compiler, &fake_lex};
    const JorvResult result = run_derive(request, derive);
    Outcome outcome{result.status,
                    std::string(reinterpret_cast<const char*>(result.data), result.len)};
    jorv_bridge_free(result.data);
    return outcome;
}

Outcome call(Derive derive, const TokenStream& input) {
    FakeCompiler compiler;
    return call(derive, input, compiler);
}

TokenStream wrap_in_braces(TokenStream input) {
    TokenStream out{Ident{"wrapped", false, call_site()}};
    out.emplace_back(Group{Delimiter::Brace, std::move(input), Span{77}});
    return out;
}

TokenStream throw_panic(TokenStream) {
    panic("the manifest is gone: \xc3\xa9");
}
TokenStream throw_runtime_error(TokenStream) {
    throw std::runtime_error("plain failure");
}
TokenStream throw_int(TokenStream) {
    throw 7;
}

// Lexes a fixed text through the connection; a refusal becomes the identifier `refused`.
TokenStream lex_path(TokenStream) {
    auto lexed = lex("::jorv::asset");
    if (!lexed) return {Ident{"refused", false, Span{}}};
    return std::move(*lexed);
}

TEST(RunDerive, ReturnsTheEncodedOutput) {
    const TokenStream input = varied_stream();
    const Outcome outcome = call(&wrap_in_braces, input);
    ASSERT_EQ(outcome.status, JORV_STATUS_OK);
    const auto output = decode(outcome.bytes);
    ASSERT_TRUE(output.has_value());
    TokenStream expected{Ident{"wrapped", false, Span{0}}};
    expected.emplace_back(Group{Delimiter::Brace, input, Span{77}});
    EXPECT_EQ(*output, expected);
}

TEST(RunDerive, ExceptionsBecomePanicsWithTheirMessage) {
    const struct {
        Derive derive;
        std::string message;
    } cases[] = {
        {&throw_panic, "the manifest is gone: \xc3\xa9"},
        {&throw_runtime_error, "plain failure"},
        {&throw_int, "unknown C++ exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome outcome = call(c.derive, {});
        EXPECT_EQ(outcome.status, JORV_STATUS_PANIC);
        EXPECT_EQ(outcome.bytes, c.message);
    }
}

TEST(RunDerive, MalformedInputIsAPanic) {
    FakeCompiler compiler;
    const std::string input = "G\0\0\0\0\x01"s;
    const JorvCall request{reinterpret_cast<const std::uint8_t*>(input.data()), input.size(),
                           &compiler, &fake_lex};
    const JorvResult result = run_derive(request, &wrap_in_braces);
    EXPECT_EQ(result.status, JORV_STATUS_PANIC);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.data), result.len),
              "malformed token stream from the compiler");
    jorv_bridge_free(result.data);
}

TEST(RunDerive, LexRequestsGoToTheCallback) {
    const TokenStream path = *testing::lex_with_span("::jorv::asset", Span{0});

    FakeCompiler ok{JORV_LEX_OK, encode(path), {}};
    const Outcome lexed = call(&lex_path, {}, ok);
    ASSERT_EQ(lexed.status, JORV_STATUS_OK);
    EXPECT_EQ(decode(lexed.bytes), path);
    EXPECT_EQ(ok.requests, std::vector<std::string>{"::jorv::asset"});

    FakeCompiler refused{JORV_LEX_REFUSED, "", {}};
    const Outcome nothing = call(&lex_path, {}, refused);
    ASSERT_EQ(nothing.status, JORV_STATUS_OK);
    EXPECT_EQ(decode(nothing.bytes), (TokenStream{Ident{"refused", false, Span{}}}));

    FakeCompiler failed{JORV_LEX_FAILED, "lexer fell over", {}};
    const Outcome failure = call(&lex_path, {}, failed);
    EXPECT_EQ(failure.status, JORV_STATUS_PANIC);
    EXPECT_EQ(failure.bytes, "lexer fell over");

    FakeCompiler garbled{JORV_LEX_OK, "Z", {}};
    const Outcome bad = call(&lex_path, {}, garbled);
    EXPECT_EQ(bad.status, JORV_STATUS_PANIC);
    EXPECT_EQ(bad.bytes, "malformed token stream from the compiler's lexer");
}

TEST(Connection, OnlyInsideADeriveCall) {
    const auto outside = [] {
        try {
            current_connection();
        } catch (const Panic& p) {
            return p.message();
        }
        return std::string("no panic");
    };
    EXPECT_EQ(outside(), "procedural macro API is used outside of a procedural macro");
    EXPECT_THROW(lex("x"), Panic);

    // A call installs its own connection and, when it ends, puts back the one it found.
    testing::TestConnection test;
    {
        ConnectionScope scope(test);
        FakeCompiler compiler{JORV_LEX_REFUSED, "", {}};
        EXPECT_EQ(call(&lex_path, {}, compiler).status, JORV_STATUS_OK);
        EXPECT_EQ(compiler.requests.size(), 1u);
        EXPECT_EQ(test.lex_requests(), 0);
        EXPECT_EQ(&current_connection(), &test);
    }
    EXPECT_EQ(outside(), "procedural macro API is used outside of a procedural macro");
    // And after a call that panicked, too.
    EXPECT_EQ(call(&throw_panic, {}).status, JORV_STATUS_PANIC);
    EXPECT_EQ(outside(), "procedural macro API is used outside of a procedural macro");
}

}  // namespace
}  // namespace jorv::pm
