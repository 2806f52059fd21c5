/*
 * Drives run_derive and the token builder through the C interface, with FakeCompiler playing the
 * Rust side. A test's input goes through feed into one builder; the derive's answer comes back
 * through the fake callbacks, which log the kind of each call and rebuild the stream in a second
 * builder. Tests can thus compare both the tokens and the way they were handed over. The input
 * must stay in place during a call, because fake_original replays its trees through kept pointers.
 * Derives are plain function pointers, so those that need a test's data read it from thread-local
 * variables.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "proc_macro/bridge.hpp"
#include "proc_macro/connection.hpp"
#include "proc_macro/panic.hpp"
#include "proc_macro/testing/print.hpp"
#include "proc_macro/testing/test_connection.hpp"

namespace jorv::pm {
namespace {

using namespace std::literals;

// The pointer lasts only as long as the text behind it, and nothing marks its end, so callers pass
// the length along.
const std::uint8_t* bytes(std::string_view s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Hands `trees` to `builder` through the C ABI, as the Rust side does.
void feed(std::span<const TokenTree> trees, JorvBuilder* builder) {
    // Opens a group in `enter` and closes it in `leave`, so the tokens between the two calls
    // become its contents.
    struct Feed {
        JorvBuilder* builder;
        Walk enter(const TokenTree& tree) {
            if (const Ident* i = tree.ident()) {
                // The builder's identifier call has no raw flag; rawness travels as an `r#` in
                // front of the text.
                const std::string text = (i->raw ? "r#" : "") + i->text;
                jorv_builder_ident(builder, bytes(text), text.size(), i->span.handle);
            } else if (const Punct* p = tree.punct()) {
                jorv_builder_punct(builder, static_cast<std::uint8_t>(p->ch),
                                   p->spacing == Spacing::Joint, p->span.handle);
            } else if (const Literal* l = tree.literal()) {
                jorv_builder_literal(builder, bytes(l->repr), l->repr.size(), l->span.handle);
            } else if (const Group* g = tree.group()) {
                // The cast relies on Delimiter having the same numbers as the interface's
                // delimiter codes.
                jorv_builder_open(builder, static_cast<std::int32_t>(g->delimiter), g->span.handle);
            }
            return Walk::Continue;
        }
        void leave(const Group&) { jorv_builder_close(builder); }
    };
    for_each_token(trees, Feed{builder});
}

// Ties the builder to its own free function, so that a test that stops at a failed assertion still
// releases it.
struct BuilderDeleter {
    void operator()(JorvBuilder* b) const { jorv_builder_free(b); }
};
using BuilderPtr = std::unique_ptr<JorvBuilder, BuilderDeleter>;

BuilderPtr new_builder() {
    return BuilderPtr(jorv_builder_new());
}

TokenStream varied_stream() {
    // Holds the edge cases of the handover. 4294967295 is the largest 32-bit integer and
    // 4294967296 the first that doesn't fit; 007 would lose its zeros as a number, and 1u8 its
    // suffix. All four delimiters occur, two groups are empty, and one handle is the largest
    // possible.
    TokenStream inner = {
        Ident{"$crate", false, Span{9}},
        Literal{"b\"\\x00\"", Span{10}},
        Group{Delimiter::None, {Punct{'$', Spacing::Alone, Span{11}}}, Span{12}},
        Group{Delimiter::Bracket, {}, Span{13}},
        Literal{"0", Span{14}},
        Literal{"4294967295", Span{15}},
    };
    return {
        Ident{"match", true, Span{1}},
        Ident{"größe", false, Span::call_site()},
        Ident{"_", false, Span{16}},
        Punct{':', Spacing::Joint, Span{2}},
        Punct{':', Spacing::Alone, Span{3}},
        Literal{"r#\"a\"#", Span{4}},
        Literal{"007", Span{0xffffffff}},
        Literal{"4294967296", Span{17}},
        Literal{"1u8", Span{18}},
        Group{Delimiter::Parenthesis, {}, Span{5}},
        Group{Delimiter::Brace, std::move(inner), Span{6}},
    };
}

TEST(Builder, BuildsWhatItIsFed) {
    const TokenStream stream = varied_stream();
    auto builder = new_builder();
    feed(stream, builder.get());
    // Compares spans too, so handles must survive the trip as well as the text.
    EXPECT_EQ(take_stream(*builder), stream);
    // Taking empties the builder.
    EXPECT_EQ(take_stream(*builder), TokenStream{});

    // A token's text may come in pieces, its own call adding the last.
    jorv_builder_text(builder.get(), bytes("r"), 1);
    jorv_builder_text(builder.get(), bytes("#"), 1);
    jorv_builder_ident(builder.get(), bytes("loop"), 4, 1);
    jorv_builder_text(builder.get(), bytes("b\"x\""), 4);
    // A null text of length 0 is valid: the whole literal came in the piece before.
    jorv_builder_literal(builder.get(), nullptr, 0, 2);
    // Shows that the pieces were used up by their token; leftover text would appear in front of
    // `plain`.
    jorv_builder_ident(builder.get(), bytes("plain"), 5, 3);
    const TokenStream pieces = {Ident{"loop", true, Span{1}}, Literal{"b\"x\"", Span{2}},
                                Ident{"plain", false, Span{3}}};
    EXPECT_EQ(take_stream(*builder), pieces);
}

TEST(Builder, MalformedCallsGiveNothing) {
    const struct {
        const char* name;
        // Lambdas without captures convert to this plain function pointer.
        void (*calls)(JorvBuilder*);
    } cases[] = {
        {"close without open", [](JorvBuilder* b) { jorv_builder_close(b); }},
        {"unclosed group", [](JorvBuilder* b) { jorv_builder_open(b, JORV_DELIM_BRACE, 1); }},
        {"delimiter out of range",
         [](JorvBuilder* b) {
             // The group is closed properly, so the delimiter code is the only thing wrong. The
             // negative case below does the same.
             jorv_builder_open(b, 4, 1);
             jorv_builder_close(b);
         }},
        {"negative delimiter",
         [](JorvBuilder* b) {
             jorv_builder_open(b, -1, 1);
             jorv_builder_close(b);
         }},
        {"one close too many",
         [](JorvBuilder* b) {
             jorv_builder_open(b, JORV_DELIM_PARENTHESIS, 1);
             jorv_builder_close(b);
             jorv_builder_close(b);
         }},
        {"punct zero", [](JorvBuilder* b) { jorv_builder_punct(b, 0, 0, 1); }},
        {"punct not ASCII", [](JorvBuilder* b) { jorv_builder_punct(b, 0xe9, 0, 1); }},
        {"text without its token", [](JorvBuilder* b) { jorv_builder_text(b, bytes("x"), 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new builder for each case keeps one case's bad calls from deciding the next.
        auto builder = new_builder();
        c.calls(builder.get());
        EXPECT_FALSE(take_stream(*builder).has_value());
    }
}

// The Rust side, faked: the output callbacks rebuild a C++ stream in a builder (recording the
// calls' kinds), and the lexer answers every request with a fixed status and stream.
struct FakeCompiler {
    // By default a lex request succeeds with an empty stream; tests change these fields before the
    // call.
    std::int32_t lex_status = JORV_LEX_OK;
    TokenStream lexed;
    std::string lex_message;
    bool lex_garbled = false;  // answer with a close that has no open
    std::vector<std::string> requests;

    // Pointers into the caller's input stream, not copies; the position in this list is the index
    // that fake_original receives.
    std::vector<const TokenTree*> originals;  // the input's groups and literals, in order

    // What the output callbacks have built so far; it is taken at the end of the call.
    BuilderPtr answer = new_builder();
    std::vector<std::string> calls;  // "ident", "unicode ident", "integer", ...
};

FakeCompiler& compiler_of(void* context) {
    // The context is the FakeCompiler address that call() puts into the request.
    return *static_cast<FakeCompiler*>(context);
}

void fake_ident(void* cx, const std::uint8_t* text, std::size_t len, std::int32_t raw,
                std::int32_t unicode, std::uint32_t span) {
    // Logs both flags, as only the call shows whether the core marked the name as Unicode; the
    // rebuilt token looks the same either way.
    compiler_of(cx).calls.push_back(std::string(unicode ? "unicode " : "") +
                                    (raw ? "raw ident" : "ident"));
    // Puts back the `r#` that the callback got as a flag, because the builder expects it in the
    // text.
    const std::string name =
        (raw ? "r#" : "") + std::string(reinterpret_cast<const char*>(text), len);
    jorv_builder_ident(compiler_of(cx).answer.get(), bytes(name), name.size(), span);
}
void fake_punct(void* cx, std::uint32_t ch, std::int32_t joint, std::uint32_t span) {
    compiler_of(cx).calls.push_back("punct");
    jorv_builder_punct(compiler_of(cx).answer.get(), ch, joint, span);
}
void fake_literal(void* cx, const std::uint8_t* text, std::size_t len, std::uint32_t span) {
    compiler_of(cx).calls.push_back("literal");
    jorv_builder_literal(compiler_of(cx).answer.get(), text, len, span);
}
void fake_integer(void* cx, std::uint32_t value, std::uint32_t span) {
    compiler_of(cx).calls.push_back("integer");
    // Writes the number out again as a literal, so the rebuilt stream compares equal to an answer
    // that held it as text.
    const std::string text = std::to_string(value);
    jorv_builder_literal(compiler_of(cx).answer.get(), bytes(text), text.size(), span);
}
void fake_open(void* cx, std::int32_t delimiter, std::uint32_t span, std::size_t len) {
    // The builder has no use for the length, so the log is the only place where a test can check
    // it.
    compiler_of(cx).calls.push_back("open " + std::to_string(len));
    jorv_builder_open(compiler_of(cx).answer.get(), delimiter, span);
}
void fake_close(void* cx) {
    compiler_of(cx).calls.push_back("close");
    jorv_builder_close(compiler_of(cx).answer.get());
}
void fake_original(void* cx, std::uint32_t index) {
    FakeCompiler& compiler = compiler_of(cx);
    compiler.calls.push_back("original " + std::to_string(index));
    // An unknown index adds a close too many, which spoils the answer: take_stream then gives
    // nothing and the comparison fails.
    if (index >= compiler.originals.size()) return jorv_builder_close(compiler.answer.get());
    // Feeds one tree with all its contents, so a group given back as an original is complete in
    // the rebuilt stream.
    feed(std::span(compiler.originals[index], 1), compiler.answer.get());
}

// Keeps the groups and literals of `stream` in order, as the Rust side does.
void keep_originals(const TokenStream& stream, std::vector<const TokenTree*>& originals) {
    struct Keep {
        std::vector<const TokenTree*>& originals;
        Walk enter(const TokenTree& tree) {
            // A group is entered before its contents and so gets a lower index than the groups and
            // literals inside it.
            if (tree.group() != nullptr || tree.literal() != nullptr) originals.push_back(&tree);
            return Walk::Continue;
        }
        void leave(const Group&) {}
    };
    // The kept addresses point into `stream`, which must not be changed or destroyed while they
    // are in use.
    for_each_token(stream, Keep{originals});
}

std::int32_t fake_lex(void* cx, const std::uint8_t* text, std::size_t text_len, JorvBuilder* into,
                      const std::uint8_t** message, std::size_t* message_len) {
    FakeCompiler& compiler = compiler_of(cx);
    // Copies the text, so that a test can look at it after the call is over.
    compiler.requests.emplace_back(reinterpret_cast<const char*>(text), text_len);
    switch (compiler.lex_status) {
        case JORV_LEX_OK:
            if (compiler.lex_garbled) {
                // Reports success but leaves the builder malformed, to check that the status alone
                // isn't relied on.
                jorv_builder_close(into);
            } else {
                feed(compiler.lexed, into);
            }
            break;
        // The message is lent, not copied: it points into the FakeCompiler, which outlives the
        // call. A refusal has no case here, as it has neither tokens nor a message.
        case JORV_LEX_FAILED:
            *message = bytes(compiler.lex_message);
            *message_len = compiler.lex_message.size();
            break;
    }
    return compiler.lex_status;
}

// One derive call: the input fed as the compiler would, the answer rebuilt, the message freed.
struct Outcome {
    std::int32_t status = -1;
    std::string message;
    std::optional<TokenStream> output;
};

// The initializers go by position and must stay in the order of the fields of JorvOutput.
const JorvOutput kFakeOutput{&fake_ident, &fake_punct, &fake_literal, &fake_integer,
                             &fake_open,  &fake_close, &fake_original};

Outcome call(DeriveCore derive, const TokenStream& input, FakeCompiler& compiler) {
    auto builder = new_builder();
    feed(input, builder.get());
    // Numbers the trees of `input` itself, not those in the builder; run_derive gets its own
    // stream from the builder, and only the indexes connect the two.
    keep_originals(input, compiler.originals);
    const JorvCall request{builder.get(), &compiler, &fake_lex, kFakeOutput};
    const JorvResult result = run_derive(request, derive);
    // Copies the message before the buffer is freed below. The answer is taken even after a panic,
    // when it may be incomplete.
    Outcome outcome{result.status,
                    std::string(reinterpret_cast<const char*>(result.message), result.message_len),
                    take_stream(*compiler.answer)};
    jorv_bridge_free(result.message);
    return outcome;
}

Outcome call(DeriveCore derive, const TokenStream& input) {
    // For tests that look only at the outcome and not at the calls.
    FakeCompiler compiler;
    return call(derive, input, compiler);
}

TokenStream echo(const TokenStream& input) {
    // The copy keeps every handle, so its groups and literals can be recognized as the input's.
    return input;
}

TokenStream wrap_in_braces(const TokenStream& input) {
    TokenStream out{Ident{"wrapped", false, Span::call_site()}};
    // The contents keep their own handles; only the new group gets 77, which lets a test check
    // that this span comes through.
    out.emplace_back(Group{Delimiter::Brace, input, Span{77}});
    return out;
}

// Makes its answer from nothing of the input, so every token is rebuilt.
TokenStream wrap_varied(const TokenStream&) {
    return wrap_in_braces(varied_stream());
}

TEST(RunDerive, HandsTheAnswerToTheCallbacks) {
    FakeCompiler compiler;
    // With an empty input there are no originals, so each token must go through its own callback.
    const Outcome outcome = call(&wrap_varied, {}, compiler);
    ASSERT_EQ(outcome.status, JORV_STATUS_OK);
    EXPECT_EQ(outcome.message, "");
    TokenStream expected{Ident{"wrapped", false, Span::call_site()}};
    expected.emplace_back(Group{Delimiter::Brace, varied_stream(), Span{77}});
    EXPECT_EQ(outcome.output, expected);
    // Unsuffixed decimal integers of 32 bits go the cheap way; only the compiler can check a
    // Unicode identifier.
    // Each open tells the number of trees directly inside.
    const std::vector<std::string> calls = {
        "ident",   "open 11", "raw ident", "unicode ident", "ident",  "punct",  "punct",
        "literal", "literal", "literal",   "literal",       "open 0", "close",  "open 6",
        "ident",   "literal", "open 1",    "punct",         "close",  "open 0", "close",
        "integer", "integer", "close",     "close"};
    EXPECT_EQ(compiler.calls, calls);
}

// The input as the Rust side numbers it: each tree's handle is its place in source order, from 1.
TokenStream numbered(std::string_view source) {
    // Takes the lexer's result without a check, so `source` has to be valid.
    TokenStream stream = *testing::lex_source(source);
    std::uint32_t next = 1;
    // A lambda can't name itself, so it gets itself as an argument; the written return type is
    // what allows the call inside its own body.
    const auto renumber = [&next](const auto& self, TokenStream& trees) -> void {
        for (TokenTree& tree : trees) {
            // Goes to the variant beneath TokenTree, so that one visitor can set the span of all
            // four kinds.
            auto& base = static_cast<std::variant<Ident, Punct, Literal, Group>&>(tree);
            // The group takes its number before the recursion, so it comes before its contents:
            // `(b)` gives 1 to the group and 2 to `b`.
            std::visit([&next](auto& t) { t.span = Span{next++}; }, base);
            if (auto* group = std::get_if<Group>(&tree)) self(self, group->stream);
        }
    };
    renumber(renumber, stream);
    return stream;
}

TokenStream& inner(TokenStream& stream, std::size_t i) {
    // Returns a reference, so that calls can be chained to change a nested group in place. Throws
    // when the tree at `i` is no group.
    return std::get<Group>(stream[i]).stream;
}

// The change that `change_input` makes to its input, set by the test.
thread_local std::function<TokenStream(TokenStream)> input_change;

TokenStream change_input(const TokenStream& input) {
    // A DeriveCore can't capture anything; this fixed function reaches the test's lambda through
    // the variable.
    return input_change(input);
}

TEST(RunDerive, GivesBackUnchangedInputGroupsAndLiteralsAsTheOriginals) {
    // Handles: a 1, ( 2, b 3, [ 4, c 5, d 6, "s" 7, { 8, e 9; the groups and the literal are
    // originals 0 to 3.
    const TokenStream input = numbered(R"(a (b [c] d) "s" {e})");
    const struct {
        const char* name;
        std::function<TokenStream(TokenStream)> change;
        std::vector<std::string> calls;
    } cases[] = {
        {"unchanged",
         [](TokenStream s) { return s; },
         {"ident", "original 0", "original 2", "original 3"}},
        {"a leaf inside a group replaced",
         [](TokenStream s) {
             // The outer group still has handle 2 but not its old contents, so it is rebuilt,
             // while the untouched `[c]` inside still goes back as original 1.
             inner(s, 1)[0] = Ident{"z", false, Span::call_site()};
             return s;
         },
         {"ident", "open 3", "ident", "original 1", "ident", "close", "original 2", "original 3"}},
        {"a nested group made longer",
         [](TokenStream s) {
             // The change lies two groups deep, so both must be rebuilt: a group is unchanged only
             // if all within it is.
             inner(inner(s, 1), 1).emplace_back(Punct{'!', Spacing::Alone, Span{5}});
             return s;
         },
         {"ident", "open 3", "ident", "open 2", "ident", "punct", "close", "ident", "close",
          "original 2", "original 3"}},
        {"another delimiter",
         [](TokenStream s) {
             // Here only the delimiter differs; a comparison of handle and contents alone would
             // wrongly give back the braces.
             std::get<Group>(s[3]).delimiter = Delimiter::Parenthesis;
             return s;
         },
         {"ident", "original 0", "original 2", "open 1", "ident", "close"}},
        {"trees reordered inside a group",
         [](TokenStream s) {
             // The same three trees in another order: `b` and `d` trade places around `[c]`, so
             // the length and the set of handles stay the same.
             std::swap(inner(s, 1)[0], inner(s, 1)[2]);
             return s;
         },
         {"ident", "open 3", "ident", "original 1", "ident", "close", "original 2", "original 3"}},
        {"copied twice, out of order",
         [](TokenStream s) {
             // An original may be asked for more than once, and in any order.
             return TokenStream{s[3], s[1], s[1]};
         },
         {"original 3", "original 0", "original 0"}},
        {"an input tree's span on other tokens",
         [](TokenStream) {
             // Handle 7 belongs to `"s"`, but the text differs; handle 9 is that of the identifier
             // `e`, not of a group; 10 belongs to no input tree, though the text matches one. None
             // may be given back as an original.
             return TokenStream{Literal{"\"t\"", Span{7}}, Group{Delimiter::Brace, {}, Span{9}},
                                Literal{"\"s\"", Span{10}}};
         },
         {"literal", "open 0", "close", "literal"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be set before the call, since change_input reads it while the derive runs.
        input_change = c.change;
        FakeCompiler compiler;
        const Outcome outcome = call(&change_input, input, compiler);
        ASSERT_EQ(outcome.status, JORV_STATUS_OK) << outcome.message;
        // Applies the change a second time to get the expected stream, so each change has to give
        // the same result on every run.
        EXPECT_EQ(outcome.output, c.change(input));
        EXPECT_EQ(compiler.calls, c.calls);
    }

    // A handle on two input trees names neither.
    const TokenStream twice{Literal{"1.0", Span{1}}, Literal{"1.0", Span{1}}};
    FakeCompiler compiler;
    // Both literals are in the originals list, as 0 and 1, yet handle 1 can't tell which is meant,
    // so both are rebuilt.
    EXPECT_EQ(call(&echo, twice, compiler).output, twice);
    EXPECT_EQ(compiler.calls, (std::vector<std::string>{"literal", "literal"}));
}

// Answers the compiler's client would refuse: nothing is built from them and the call panics.
TEST(RunDerive, RefusesAnAnswerTheClientWouldPanicOn) {
    // The messages repeat the offending text as it came, even the bytes that aren't valid UTF-8.
    const struct {
        TokenTree token;
        std::string message;
    } cases[] = {
        {Ident{"", false, Span{}}, "invalid identifier from the C++ core: ``"},
        {Ident{"a b", false, Span{}}, "invalid identifier from the C++ core: `a b`"},
        {Ident{"1a", false, Span{}}, "invalid identifier from the C++ core: `1a`"},
        {Ident{"r#x", false, Span{}}, "invalid identifier from the C++ core: `r#x`"},
        {Ident{"a-b", false, Span{}}, "invalid identifier from the C++ core: `a-b`"},
        {Ident{"é-", false, Span{}}, "invalid identifier from the C++ core: `é-`"},
        {Ident{"\xff", false, Span{}}, "invalid identifier from the C++ core: `\xff`"},
        {Ident{"self", true, Span{}}, "invalid identifier from the C++ core: `r#self`"},
        {Ident{"Self", true, Span{}}, "invalid identifier from the C++ core: `r#Self`"},
        {Ident{"super", true, Span{}}, "invalid identifier from the C++ core: `r#super`"},
        {Ident{"crate", true, Span{}}, "invalid identifier from the C++ core: `r#crate`"},
        {Ident{"_", true, Span{}}, "invalid identifier from the C++ core: `r#_`"},
        {Ident{"$crate", true, Span{}}, "invalid identifier from the C++ core: `r#$crate`"},
        {Punct{'a', Spacing::Alone, Span{}}, "invalid punct from the C++ core: `a`"},
        {Punct{'(', Spacing::Joint, Span{}}, "invalid punct from the C++ core: `(`"},
        {Literal{"", Span{}}, "invalid literal from the C++ core: ``"},
        {Literal{"\"\xc3\"", Span{}}, "invalid literal from the C++ core: `\"\xc3\"`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Static storage lets the lambda below use the pointer without capturing it, which it must
        // not do to convert to a DeriveCore.
        static thread_local const TokenTree* answer = nullptr;
        answer = &c.token;
        // Deep inside a group, after tokens already handed over.
        const DeriveCore derive = [](const TokenStream&) {
            // `ok` and the opening brace come before the bad token, so the refusal has to work
            // with part of the answer already handed over.
            return TokenStream{Ident{"ok", false, Span{}},
                               Group{Delimiter::Brace, {*answer}, Span{}}};
        };
        const Outcome outcome = call(derive, {});
        EXPECT_EQ(outcome.status, JORV_STATUS_PANIC);
        EXPECT_EQ(outcome.message, c.message);
    }
}

TokenStream throw_panic(const TokenStream&) {
    // The two bytes at the end are a UTF-8 `é`, which must reach the caller unchanged.
    panic("the manifest is gone: \xc3\xa9");
}
TokenStream throw_runtime_error(const TokenStream&) {
    throw std::runtime_error("plain failure");
}
TokenStream throw_int(const TokenStream&) {
    // No std::exception, so there is no message to pass on; the expected one is a fixed text.
    throw 7;
}

TEST(RunDerive, ExceptionsBecomePanicsWithTheirMessage) {
    const struct {
        DeriveCore derive;
        std::string message;
    } cases[] = {
        {&throw_panic, "the manifest is gone: \xc3\xa9"},
        {&throw_runtime_error, "plain failure"},
        {&throw_int, "unknown C++ exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        FakeCompiler compiler;
        const Outcome outcome = call(c.derive, {}, compiler);
        EXPECT_EQ(outcome.status, JORV_STATUS_PANIC);
        EXPECT_EQ(outcome.message, c.message);
        // The derive threw before there was an answer, so not one output callback may have run.
        EXPECT_TRUE(compiler.calls.empty());
    }
}

TEST(RunDerive, MalformedInputIsAPanic) {
    FakeCompiler compiler;
    auto builder = new_builder();
    // Left open on purpose; the builder therefore gives no stream.
    jorv_builder_open(builder.get(), JORV_DELIM_BRACE, 0);
    JorvCall request{builder.get(), &compiler, &fake_lex, kFakeOutput};
    // A null input must end in the same panic as a malformed one.
    for (JorvBuilder* input : {builder.get(), static_cast<JorvBuilder*>(nullptr)}) {
        request.input = input;
        const JorvResult result = run_derive(request, &wrap_in_braces);
        EXPECT_EQ(result.status, JORV_STATUS_PANIC);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.message), result.message_len),
                  "malformed token stream from the compiler");
        // Each result owns a message of its own, so it is freed in every round.
        jorv_bridge_free(result.message);
    }
    EXPECT_TRUE(compiler.calls.empty());
}

// Lexes a fixed text through the connection; a refusal becomes the identifier `refused`.
TokenStream lex_path(const TokenStream&) {
    // Calls the lex of connection.hpp, which asks the current connection, not the test helper of
    // the same name.
    auto lexed = lex("::jorv::asset");
    if (!lexed) return {Ident{"refused", false, Span{}}};
    return std::move(*lexed);
}

TEST(RunDerive, LexRequestsGoToTheCallback) {
    const TokenStream path = *testing::lex_source("::jorv::asset");

    FakeCompiler ok;
    ok.lexed = path;
    const Outcome lexed = call(&lex_path, {}, ok);
    ASSERT_EQ(lexed.status, JORV_STATUS_OK);
    // The comparison includes spans, so the handles that the callback gave must come through as
    // they were.
    EXPECT_EQ(lexed.output, path);
    EXPECT_EQ(ok.requests, std::vector<std::string>{"::jorv::asset"});

    // A refusal is an ordinary answer: lex returns nothing, the derive goes on, and the call ends
    // with the OK status.
    FakeCompiler refused;
    refused.lex_status = JORV_LEX_REFUSED;
    const Outcome nothing = call(&lex_path, {}, refused);
    ASSERT_EQ(nothing.status, JORV_STATUS_OK);
    EXPECT_EQ(nothing.output, (TokenStream{Ident{"refused", false, Span{}}}));

    // A failed request, by contrast, ends the derive: the panic leaves through lex_path and
    // carries the callback's message.
    FakeCompiler failed;
    failed.lex_status = JORV_LEX_FAILED;
    failed.lex_message = "lexer fell over";
    const Outcome failure = call(&lex_path, {}, failed);
    EXPECT_EQ(failure.status, JORV_STATUS_PANIC);
    EXPECT_EQ(failure.message, "lexer fell over");

    // The callback reports success but its builder is malformed; that must be a panic and not be
    // taken for a refusal.
    FakeCompiler garbled;
    garbled.lex_garbled = true;
    const Outcome bad = call(&lex_path, {}, garbled);
    EXPECT_EQ(bad.status, JORV_STATUS_PANIC);
    EXPECT_EQ(bad.message, "malformed token stream from the compiler's lexer");
}

// A chain of `depth` nested groups around the identifier `x`, the outermost first: group handles
// from `first_group` on (all the same when `step` is 0), then `leaf` on the identifier.
TokenStream nest(std::size_t depth, std::uint32_t first_group, std::uint32_t step, Span leaf,
                 bool vary_delimiters) {
    // Builds from the inside out, so the outermost group is made last, with i = 0 and the handle
    // `first_group`. With depth 3, first handle 1 and step 1, the handles from outside in are 1,
    // 2, 3.
    TokenStream stream{Ident{"x", false, leaf}};
    for (std::size_t i = depth; i-- > 0;) {
        TokenStream outer;
        const auto handle = static_cast<std::uint32_t>(first_group + step * i);
        const auto delimiter = vary_delimiters ? static_cast<Delimiter>(i % 4) : Delimiter::Bracket;
        outer.emplace_back(Group{delimiter, std::move(stream), Span{handle}});
        // Moves the stream at each step; copying would repeat all the nesting built so far.
        stream = std::move(outer);
    }
    return stream;
}

// The answer of `hand_over`, made beforehand and moved out (a copy of a stream this deep would
// recurse as deep).
thread_local TokenStream prepared_answer;

TokenStream hand_over(const TokenStream&) {
    // Leaves prepared_answer without its stream, so a test has to fill it again before each call.
    return std::move(prepared_answer);
}

TEST(RunDerive, DeepNestingGoesInAndOut) {
    constexpr std::size_t depth = 100000;
    // Every group with the same handle: none names an original, all are rebuilt.
    const TokenStream stream = nest(depth, 2, 0, Span{1}, true);
    // Built a second time instead of copied, for the reason given at prepared_answer.
    prepared_answer = nest(depth, 2, 0, Span{1}, true);
    FakeCompiler compiler;
    const Outcome outcome = call(&hand_over, stream, compiler);
    ASSERT_EQ(outcome.status, JORV_STATUS_OK);
    // One open and one close for each group plus the identifier: 2 * 100000 + 1 = 200001 calls.
    EXPECT_EQ(compiler.calls.size(), 2 * depth + 1);
    // Compares inside EXPECT_TRUE, so that a failure doesn't print both streams with all their
    // nesting.
    EXPECT_TRUE(outcome.output == stream);

    // Numbered as the Rust side does, the same nesting comes back as one original; with its
    // innermost leaf changed, every group is rebuilt, each decided once.
    const TokenStream original = nest(depth, 1, 1, Span{depth + 1}, false);
    for (const Span leaf : {Span{depth + 1}, Span::call_site()}) {
        SCOPED_TRACE(leaf.handle);
        prepared_answer = nest(depth, 1, 1, leaf, false);
        // Needed apart from prepared_answer, which the call empties.
        const TokenStream expected = nest(depth, 1, 1, leaf, false);
        FakeCompiler deep;
        const Outcome same = call(&hand_over, original, deep);
        ASSERT_EQ(same.status, JORV_STATUS_OK);
        if (leaf == Span::call_site()) {
            // The changed leaf is inside every group, so no group equals its original and the
            // whole chain is handed over piece by piece.
            EXPECT_EQ(deep.calls.size(), 2 * depth + 1);
        } else {
            // The outermost group is the first one kept and stands for everything inside it, so a
            // single call is enough.
            EXPECT_EQ(deep.calls, std::vector<std::string>{"original 0"});
        }
        EXPECT_TRUE(same.output == expected);
    }
}

TEST(Connection, OnlyInsideADeriveCall) {
    // Returns the panic's message, or a text of its own when a connection is still installed, so
    // that a leftover one shows up in the comparison.
    const auto outside = [] {
        try {
            current_connection();
        } catch (const Panic& p) {
            return p.message();
        }
        return std::string("no panic");
    };
    EXPECT_EQ(outside(), "procedural macro API is used outside of a procedural macro");
    // The inline lex goes through current_connection and so panics in the same way, before any
    // text is lexed.
    EXPECT_THROW(lex("x"), Panic);

    // A call installs its own connection and, when it ends, puts back the one it found.
    testing::TestConnection test;
    {
        ConnectionScope scope(test);
        FakeCompiler compiler;
        compiler.lex_status = JORV_LEX_REFUSED;
        // Runs a derive call while the test connection is installed; the request must reach the
        // inner call's connection, as the two counts below confirm.
        EXPECT_EQ(call(&lex_path, {}, compiler).status, JORV_STATUS_OK);
        EXPECT_EQ(compiler.requests.size(), 1u);
        EXPECT_EQ(test.lex_requests(), 0);
        // The same object must be back, not merely some connection.
        EXPECT_EQ(&current_connection(), &test);
    }
    EXPECT_EQ(outside(), "procedural macro API is used outside of a procedural macro");
    // And after a call that panicked, too.
    EXPECT_EQ(call(&throw_panic, {}).status, JORV_STATUS_PANIC);
    // The connection has to be removed while the exception is handled as well; otherwise a later
    // use on this thread would find one whose call is over.
    EXPECT_EQ(outside(), "procedural macro API is used outside of a procedural macro");
}

}  // namespace
}  // namespace jorv::pm
