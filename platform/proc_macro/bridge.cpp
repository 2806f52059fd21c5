#include "proc_macro/bridge.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proc_macro/connection.hpp"
#include "proc_macro/panic.hpp"
#include "support/rust_lexical.hpp"
#include "support/utf8.hpp"

// The open groups of a stream under construction, innermost last; open[0] is the top level.
struct JorvBuilder {
    struct Open {
        jorv::pm::TokenStream stream;
        jorv::pm::Delimiter delimiter;
        jorv::pm::Span span;
    };
    std::vector<Open> open{Open{{}, jorv::pm::Delimiter::None, jorv::pm::Span::call_site()}};
    std::string text;            // the next identifier's or literal's text so far
    bool malformed = false;      // a close without an open, or a bad delimiter
    bool out_of_memory = false;  // a call could not store its token

    jorv::pm::TokenStream& into() { return open.back().stream; }
    // The pending text followed by `last`; leaves no pending text.
    std::string take_text(std::string_view last) {
        if (text.empty()) return std::string(last);
        text += last;
        return std::exchange(text, {});
    }
};

namespace jorv::pm {
namespace {

// The builder calls come from the Rust side and must not unwind into it: an allocation failure
// is remembered and raised when the stream is taken.
template <class F>
void build(JorvBuilder* builder, F f) noexcept {
    try {
        f(*builder);
    } catch (...) {
        builder->out_of_memory = true;
    }
}

std::string_view text_of(const std::uint8_t* text, std::size_t len) {
    return {reinterpret_cast<const char*>(text), len};
}

class BridgeConnection final : public Connection {
public:
    explicit BridgeConnection(const JorvCall& call) : call_(call) {}
    std::optional<TokenStream> lex(std::string_view text) override {
        JorvBuilder into;
        const std::uint8_t* message = nullptr;
        std::size_t message_len = 0;
        const auto status =
            call_.lex(call_.context, reinterpret_cast<const std::uint8_t*>(text.data()),
                      text.size(), &into, &message, &message_len);
        switch (status) {
            case JORV_LEX_OK: {
                auto stream = take_stream(into);
                if (!stream) panic("malformed token stream from the compiler's lexer");
                return stream;
            }
            case JORV_LEX_REFUSED:
                return std::nullopt;
            default:
                panic(std::string(message == nullptr ? std::string_view()
                                                     : text_of(message, message_len)));
        }
    }

private:
    const JorvCall& call_;
};

JorvResult make_result(std::int32_t status, std::string_view bytes) noexcept {
    auto* data = static_cast<std::uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (data == nullptr) return JorvResult{JORV_STATUS_PANIC, nullptr, 0};
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    return JorvResult{status, data, bytes.size()};
}

enum class IdentCheck { Invalid, Ascii, Unicode };

// What the compiler's client accepts without asking the compiler: an ASCII identifier, or
// `$crate`; a raw one must not be a path keyword or `_`. Text with non-ASCII characters (and
// ASCII ones only of identifiers) is for the compiler to judge.
IdentCheck check_ident(const Ident& ident) {
    const std::string_view text = ident.text;
    if (text.empty()) return IdentCheck::Invalid;
    if (!ident.raw && text == "$crate") return IdentCheck::Ascii;
    bool ascii = true;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
        } else if (!lexical::is_ascii_ident_continue(c)) {
            return IdentCheck::Invalid;
        }
    }
    if (text[0] >= '0' && text[0] <= '9') return IdentCheck::Invalid;
    if (!ascii) return utf8::is_valid(text) ? IdentCheck::Unicode : IdentCheck::Invalid;
    if (!lexical::is_ascii_ident_start(text[0])) return IdentCheck::Invalid;
    if (ident.raw && lexical::is_raw_reserved(text)) return IdentCheck::Invalid;
    return IdentCheck::Ascii;
}

// An unsuffixed decimal integer that fits in 32 bits, as the compiler's client would print it.
std::optional<std::uint32_t> small_integer(std::string_view repr) {
    if (repr.empty() || repr.size() > 10 || (repr[0] == '0' && repr.size() > 1))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : repr) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xffffffffu) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

const std::uint8_t* bytes_of(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Hands `stream` to the output callbacks, token by token with an explicit stack (the answer
// can nest deeper than the native stack allows). Gives the fault of the first token the
// compiler's client would refuse, after which nothing more is handed over.
std::optional<std::string> emit(const TokenStream& stream, const JorvOutput& out, void* cx) {
    struct Frame {
        const TokenTree* next;
        const TokenTree* end;
    };
    std::vector<Frame> stack;
    stack.reserve(16);
    stack.push_back({stream.data(), stream.data() + stream.size()});
    while (true) {
        Frame& top = stack.back();
        if (top.next == top.end) {
            stack.pop_back();
            if (stack.empty()) return std::nullopt;
            out.close(cx);
            continue;
        }
        const TokenTree& tree = *top.next++;
        if (const Ident* i = tree.ident()) {
            const IdentCheck check = check_ident(*i);
            if (check == IdentCheck::Invalid)
                return "invalid identifier from the C++ core: `" + std::string(i->raw ? "r#" : "") +
                       i->text + "`";
            (i->raw ? out.raw_ident : out.ident)(cx, bytes_of(i->text), i->text.size(),
                                                 check == IdentCheck::Unicode, i->span.handle);
        } else if (const Punct* p = tree.punct()) {
            if (!lexical::is_punct_char(p->ch))
                return "invalid punct from the C++ core: `" + std::string(1, p->ch) + "`";
            out.punct(cx, static_cast<std::uint8_t>(p->ch), p->spacing == Spacing::Joint,
                      p->span.handle);
        } else if (const Literal* l = tree.literal()) {
            if (const auto value = small_integer(l->repr)) {
                out.integer(cx, *value, l->span.handle);
            } else if (!l->repr.empty() && utf8::is_valid(l->repr)) {
                out.literal(cx, bytes_of(l->repr), l->repr.size(), l->span.handle);
            } else {
                return "invalid literal from the C++ core: `" + l->repr + "`";
            }
        } else if (const Group* g = tree.group()) {
            out.open(cx, static_cast<std::int32_t>(g->delimiter), g->span.handle, g->stream.size());
            stack.push_back({g->stream.data(), g->stream.data() + g->stream.size()});
        }
    }
}

}  // namespace

std::optional<TokenStream> take_stream(JorvBuilder& builder) {
    if (builder.out_of_memory) throw std::bad_alloc();
    if (builder.malformed || builder.open.size() != 1 || !builder.text.empty()) return std::nullopt;
    return std::exchange(builder.open[0].stream, {});
}

JorvResult run_derive(const JorvCall& call, Derive derive) noexcept {
    try {
        std::optional<TokenStream> output;
        {
            BridgeConnection connection(call);
            ConnectionScope scope(connection);
            auto input = call.input == nullptr ? std::nullopt : take_stream(*call.input);
            if (!input) panic("malformed token stream from the compiler");
            output = derive(std::move(*input));
        }
        if (auto fault = emit(*output, call.output, call.context)) {
            return make_result(JORV_STATUS_PANIC, *fault);
        }
        return JorvResult{JORV_STATUS_OK, nullptr, 0};
    } catch (const Panic& p) {
        return make_result(JORV_STATUS_PANIC, p.message());
    } catch (const std::bad_alloc&) {
        return make_result(JORV_STATUS_PANIC, "memory allocation failed");
    } catch (const std::exception& e) {
        return make_result(JORV_STATUS_PANIC, e.what());
    } catch (...) {
        return make_result(JORV_STATUS_PANIC, "unknown C++ exception");
    }
}

}  // namespace jorv::pm

using jorv::pm::build;
using jorv::pm::Delimiter;
using jorv::pm::Span;

extern "C" JorvBuilder* jorv_builder_new(void) {
    return new (std::nothrow) JorvBuilder;
}

extern "C" void jorv_builder_free(JorvBuilder* builder) {
    delete builder;
}

extern "C" void jorv_input_text(JorvBuilder* builder, const std::uint8_t* text, std::size_t len) {
    build(builder, [&](JorvBuilder& b) { b.text += jorv::pm::text_of(text, len); });
}

extern "C" void jorv_input_ident(JorvBuilder* builder, const std::uint8_t* text, std::size_t len,
                                 std::uint32_t span) {
    build(builder, [&](JorvBuilder& b) {
        std::string name = b.take_text(jorv::pm::text_of(text, len));
        const bool raw = name.starts_with("r#");
        if (raw) name.erase(0, 2);
        b.into().emplace_back(jorv::pm::Ident{std::move(name), raw, Span{span}});
    });
}

extern "C" void jorv_input_punct(JorvBuilder* builder, std::uint32_t ch, std::int32_t joint,
                                 std::uint32_t span) {
    build(builder, [&](JorvBuilder& b) {
        if (ch == 0 || ch >= 0x80) {
            b.malformed = true;
            return;
        }
        b.into().emplace_back(jorv::pm::Punct{
            static_cast<char>(ch), joint != 0 ? jorv::pm::Spacing::Joint : jorv::pm::Spacing::Alone,
            Span{span}});
    });
}

extern "C" void jorv_input_literal(JorvBuilder* builder, const std::uint8_t* text, std::size_t len,
                                   std::uint32_t span) {
    build(builder, [&](JorvBuilder& b) {
        b.into().emplace_back(
            jorv::pm::Literal{b.take_text(jorv::pm::text_of(text, len)), Span{span}});
    });
}

extern "C" void jorv_input_open(JorvBuilder* builder, std::int32_t delimiter, std::uint32_t span) {
    build(builder, [&](JorvBuilder& b) {
        if (delimiter < 0 || delimiter > 3) {
            b.malformed = true;
            return;
        }
        b.open.push_back({{}, static_cast<Delimiter>(delimiter), Span{span}});
        b.into().reserve(8);  // most groups are short; spares the first few moves
    });
}

extern "C" void jorv_input_close(JorvBuilder* builder) {
    build(builder, [&](JorvBuilder& b) {
        if (b.open.size() < 2) {
            b.malformed = true;
            return;
        }
        JorvBuilder::Open done = std::move(b.open.back());
        b.open.pop_back();
        b.into().emplace_back(jorv::pm::Group{done.delimiter, std::move(done.stream), done.span});
    });
}

extern "C" void jorv_bridge_free(std::uint8_t* data) {
    std::free(data);
}
