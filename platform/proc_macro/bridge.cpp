#include "proc_macro/bridge.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "proc_macro/connection.hpp"
#include "proc_macro/panic.hpp"

namespace jorv::pm {
namespace {

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

void put_text(std::string& out, char tag, Span span, const std::string& text) {
    out += tag;
    put_u32(out, span.handle);
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// Reads the wire format; every read is bounds-checked.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool done() const { return pos_ == bytes_.size(); }
    bool u8(std::uint8_t& v) {
        if (pos_ >= bytes_.size()) return false;
        v = static_cast<std::uint8_t>(bytes_[pos_++]);
        return true;
    }
    bool u32(std::uint32_t& v) {
        if (bytes_.size() - pos_ < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(bytes_[pos_ + i])) << (8 * i);
        pos_ += 4;
        return true;
    }
    bool text(std::string& out) {
        std::uint32_t len = 0;
        if (!u32(len) || bytes_.size() - pos_ < len) return false;
        out.assign(bytes_.substr(pos_, len));
        pos_ += len;
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

class BridgeConnection final : public Connection {
public:
    explicit BridgeConnection(const JorvCall& call) : call_(call) {}
    Span call_site() const override { return Span{0}; }
    std::optional<TokenStream> lex(std::string_view text) override {
        const std::uint8_t* out = nullptr;
        std::size_t out_len = 0;
        const auto status = call_.lex(call_.context, reinterpret_cast<const std::uint8_t*>(text.data()),
                                      text.size(), &out, &out_len);
        std::string_view answer(reinterpret_cast<const char*>(out), out == nullptr ? 0 : out_len);
        switch (status) {
            case JORV_LEX_OK: {
                auto stream = decode(answer);
                if (!stream) panic("malformed token stream from the compiler's lexer");
                return stream;
            }
            case JORV_LEX_REFUSED:
                return std::nullopt;
            default:
                panic(std::string(answer));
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

}  // namespace

std::string encode(const TokenStream& stream) {
    std::string out;
    out.reserve(stream.size() * 12);
    // Explicit stack: the input can nest deeper than the native stack allows.
    struct Frame {
        const TokenStream* stream;
        std::size_t next;
    };
    std::vector<Frame> stack{{&stream, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.stream->size()) {
            stack.pop_back();
            if (!stack.empty()) out += 'E';
            continue;
        }
        const TokenTree& tree = (*top.stream)[top.next++];
        if (const Ident* i = tree.ident()) {
            put_text(out, i->raw ? 'R' : 'I', i->span, i->text);
        } else if (const Punct* p = tree.punct()) {
            out += p->spacing == Spacing::Joint ? 'J' : 'P';
            put_u32(out, p->span.handle);
            out += p->ch;
        } else if (const Literal* l = tree.literal()) {
            put_text(out, 'L', l->span, l->repr);
        } else if (const Group* g = tree.group()) {
            out += 'G';
            put_u32(out, g->span.handle);
            out += static_cast<char>(g->delimiter);
            stack.push_back({&g->stream, 0});
        }
    }
    return out;
}

std::optional<TokenStream> decode(std::string_view bytes) {
    Reader in(bytes);
    struct Open {
        TokenStream stream;
        Delimiter delimiter;
        Span span;
    };
    std::vector<Open> stack;
    stack.push_back({{}, Delimiter::None, Span{}});
    while (!in.done()) {
        std::uint8_t tag = 0;
        in.u8(tag);
        TokenStream& into = stack.back().stream;
        std::uint32_t span = 0;
        switch (tag) {
            case 'I':
            case 'R': {
                Ident ident;
                if (!in.u32(span) || !in.text(ident.text)) return std::nullopt;
                ident.raw = tag == 'R';
                ident.span = Span{span};
                into.emplace_back(std::move(ident));
                break;
            }
            case 'P':
            case 'J': {
                std::uint8_t ch = 0;
                if (!in.u32(span) || !in.u8(ch)) return std::nullopt;
                into.emplace_back(Punct{static_cast<char>(ch),
                                        tag == 'J' ? Spacing::Joint : Spacing::Alone, Span{span}});
                break;
            }
            case 'L': {
                Literal literal;
                if (!in.u32(span) || !in.text(literal.repr)) return std::nullopt;
                literal.span = Span{span};
                into.emplace_back(std::move(literal));
                break;
            }
            case 'G': {
                std::uint8_t delimiter = 0;
                if (!in.u32(span) || !in.u8(delimiter) || delimiter > 3) return std::nullopt;
                stack.push_back({{}, static_cast<Delimiter>(delimiter), Span{span}});
                break;
            }
            case 'E': {
                if (stack.size() < 2) return std::nullopt;
                Open done = std::move(stack.back());
                stack.pop_back();
                stack.back().stream.emplace_back(
                    Group{done.delimiter, std::move(done.stream), done.span});
                break;
            }
            default:
                return std::nullopt;
        }
    }
    if (stack.size() != 1) return std::nullopt;
    return std::move(stack.back().stream);
}

JorvResult run_derive(const JorvCall& call, Derive derive) noexcept {
    try {
        BridgeConnection connection(call);
        ConnectionScope scope(connection);
        auto input = decode(std::string_view(reinterpret_cast<const char*>(call.input), call.input_len));
        if (!input) panic("malformed token stream from the compiler");
        return make_result(JORV_STATUS_OK, encode(derive(std::move(*input))));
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

extern "C" void jorv_bridge_free(std::uint8_t* data) { std::free(data); }
