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
    auto* message = static_cast<std::uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (message == nullptr) return JorvResult{JORV_STATUS_PANIC, nullptr, 0};
    if (!bytes.empty()) std::memcpy(message, bytes.data(), bytes.size());
    return JorvResult{status, message, bytes.size()};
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

// The input's groups and literals by span handle, each with its place among them. The Rust side
// gives every input tree a handle of its own, from 1 in order, and keeps the input's groups and
// literals in order, so an answer tree equal to the one of its handle can go back as that tree:
// a group with both delimiters' spans, a literal without being parsed again. (An identifier or
// a punct rebuilt from its text, spacing and span is the one that came.) Indexed when first
// asked, which many answers never do.
class Originals {
public:
    struct Original {
        const TokenTree* tree = nullptr;
        std::uint32_t index = 0;  // its place among the input's groups and literals
    };

    explicit Originals(const TokenStream& input) : input_(input) {}

    // The input group or literal of `span`'s handle, or null.
    const Original* find(Span span) {
        if (span == Span::call_site()) return nullptr;
        if (by_handle_.empty()) index();
        if (span.handle >= by_handle_.size()) return nullptr;
        const Original& found = by_handle_[span.handle];
        return found.tree == nullptr || found.tree == &ambiguous() ? nullptr : &found;
    }

    // The input group of `group`'s handle if it has the same delimiter and length.
    const Original* same_shape(const Group& group) {
        const Original* found = find(group.span);
        const Group* original = found != nullptr ? found->tree->group() : nullptr;
        if (original == nullptr || original->delimiter != group.delimiter ||
            original->stream.size() != group.stream.size())
            return nullptr;
        return found;
    }

private:
    void index() {
        // No input tree has a handle above the number of trees.
        struct Count {
            std::size_t trees = 0;
            Walk enter(const TokenTree&) {
                ++trees;
                return Walk::Continue;
            }
            void leave(const Group&) {}
        };
        Count count;
        for_each_token(input_, count);
        struct Index {
            std::vector<Original>& by_handle;
            std::uint32_t next = 0;
            Walk enter(const TokenTree& tree) {
                if (tree.ident() != nullptr || tree.punct() != nullptr) return Walk::Continue;
                const std::uint32_t handle = tree.span().handle;
                if (handle != 0 && handle < by_handle.size()) {
                    // A handle on two trees names neither.
                    Original& slot = by_handle[handle];
                    slot.tree = slot.tree == nullptr ? &tree : &ambiguous();
                    slot.index = next;
                }
                ++next;
                return Walk::Continue;
            }
            void leave(const Group&) {}
        };
        by_handle_.resize(count.trees + 1);
        for_each_token(input_, Index{by_handle_});
    }
    static const TokenTree& ambiguous() {
        static const TokenTree marker;
        return marker;
    }

    const TokenStream& input_;
    std::vector<Original> by_handle_;
};

// Into `spans`, for `group` and every group inside it in order of their opening: the number of
// groups it spans (itself and all inside it) if it equals the input group of its handle, else
// 0. One walk decides it bottom-up: a group is unchanged when its handle names an input group of
// the same delimiter and length whose trees are, position by position, equal leaves or the
// unchanged groups of the same handles.
void unchanged_groups(const TokenTree& group, Originals& originals,
                      std::vector<std::uint32_t>& spans) {
    struct Decide {
        struct Open {
            const TokenTree* original;  // the input group it may equal, or null
            std::size_t next;           // the position of its next tree
            std::uint32_t index;        // its place in `spans`
            bool same;                  // every tree so far matched
        };
        Originals& originals;
        std::vector<std::uint32_t>& spans;
        std::vector<Open> open{};

        // The tree at the next position in the innermost open group's original, or null when
        // that group can no longer equal its original; moves past that position.
        const TokenTree* expected_next() {
            if (open.empty()) return nullptr;
            Open& parent = open.back();
            const std::size_t at = parent.next++;
            if (!parent.same || parent.original == nullptr) return nullptr;
            return &parent.original->group()->stream[at];
        }

        Walk enter(const TokenTree& tree) {
            const Group* group = tree.group();
            if (group == nullptr) {
                if (const TokenTree* expected = expected_next())
                    open.back().same = *expected == tree;
                return Walk::Continue;
            }
            const Originals::Original* original = originals.same_shape(*group);
            open.push_back({original != nullptr ? original->tree : nullptr, 0,
                            static_cast<std::uint32_t>(spans.size()), true});
            spans.push_back(0);
            return Walk::Continue;
        }
        void leave(const Group&) {
            const Open done = open.back();
            open.pop_back();
            const bool same = done.original != nullptr && done.same;
            if (same) spans[done.index] = static_cast<std::uint32_t>(spans.size() - done.index);
            if (const TokenTree* expected = expected_next())
                open.back().same = same && expected == done.original;
        }
    };
    spans.clear();
    for_each_token(std::span(&group, 1), Decide{originals, spans});
}

// Hands `stream` to the output callbacks, token by token: an unchanged input tree as the
// original of its handle, anything else rebuilt. Gives the fault of the first token the
// compiler's client would refuse, after which nothing more is handed over.
std::optional<std::string> emit(const TokenStream& stream, Originals& originals,
                                const JorvOutput& out, void* cx) {
    struct Emit {
        Originals& originals;
        const JorvOutput& out;
        void* cx;
        // What unchanged_groups found for the last group it was asked about, and the place in
        // it of the next group; once every group of that one is past, the next group whose
        // shape matches its original's is asked about. So each group is decided once.
        std::vector<std::uint32_t> unchanged{};
        std::size_t next_group = 0;
        std::optional<std::string> fault{};

        Walk enter(const TokenTree& tree) {
            if (const Group* g = tree.group()) {
                const Originals::Original* original = nullptr;
                if (next_group == unchanged.size() &&
                    (original = originals.same_shape(*g)) != nullptr) {
                    unchanged_groups(tree, originals, unchanged);
                    next_group = 0;
                }
                if (next_group < unchanged.size()) {
                    if (const std::uint32_t spans = unchanged[next_group]; spans != 0) {
                        next_group += spans;
                        if (original == nullptr) original = originals.find(g->span);
                        out.original(cx, original->index);
                        return Walk::Skip;
                    }
                    ++next_group;
                }
                out.open(cx, static_cast<std::int32_t>(g->delimiter), g->span.handle,
                         g->stream.size());
                return Walk::Continue;
            }
            if (const Literal* l = tree.literal()) {
                if (const Originals::Original* original = originals.find(l->span);
                    original != nullptr && *original->tree == tree) {
                    out.original(cx, original->index);
                    return Walk::Continue;
                }
            }
            return rebuild(tree) ? Walk::Continue : Walk::Stop;
        }
        void leave(const Group&) { out.close(cx); }

        // Hands over a token the derive made or changed; false, with the fault, for one the
        // compiler's client would refuse.
        bool rebuild(const TokenTree& tree) {
            if (const Ident* i = tree.ident()) {
                const IdentCheck check = check_ident(*i);
                if (check == IdentCheck::Invalid) {
                    fault = "invalid identifier from the C++ core: `" +
                            std::string(i->raw ? "r#" : "") + i->text + "`";
                    return false;
                }
                out.ident(cx, bytes_of(i->text), i->text.size(), i->raw,
                          check == IdentCheck::Unicode, i->span.handle);
            } else if (const Punct* p = tree.punct()) {
                if (!lexical::is_punct_char(p->ch)) {
                    fault = "invalid punct from the C++ core: `" + std::string(1, p->ch) + "`";
                    return false;
                }
                out.punct(cx, static_cast<std::uint8_t>(p->ch), p->spacing == Spacing::Joint,
                          p->span.handle);
            } else if (const Literal* l = tree.literal()) {
                if (const auto value = small_integer(l->repr)) {
                    out.integer(cx, *value, l->span.handle);
                } else if (!l->repr.empty() && utf8::is_valid(l->repr)) {
                    out.literal(cx, bytes_of(l->repr), l->repr.size(), l->span.handle);
                } else {
                    fault = "invalid literal from the C++ core: `" + l->repr + "`";
                    return false;
                }
            }
            return true;
        }
    };
    Emit walk{originals, out, cx};
    for_each_token(stream, walk);
    return std::move(walk.fault);
}

}  // namespace

std::optional<TokenStream> take_stream(JorvBuilder& builder) {
    if (builder.out_of_memory) throw std::bad_alloc();
    if (builder.malformed || builder.open.size() != 1 || !builder.text.empty()) return std::nullopt;
    return std::exchange(builder.open[0].stream, {});
}

JorvResult run_derive(const JorvCall& call, DeriveCore derive) noexcept {
    try {
        // The input outlives the answer's emission, which hands back its unchanged trees.
        std::optional<TokenStream> input;
        TokenStream output;
        {
            BridgeConnection connection(call);
            ConnectionScope scope(connection);
            if (call.input != nullptr) input = take_stream(*call.input);
            if (!input) panic("malformed token stream from the compiler");
            output = derive(*input);
        }
        Originals originals(*input);
        if (auto fault = emit(output, originals, call.output, call.context)) {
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

extern "C" void jorv_builder_text(JorvBuilder* builder, const std::uint8_t* text, std::size_t len) {
    build(builder, [&](JorvBuilder& b) { b.text += jorv::pm::text_of(text, len); });
}

extern "C" void jorv_builder_ident(JorvBuilder* builder, const std::uint8_t* text, std::size_t len,
                                   std::uint32_t span) {
    build(builder, [&](JorvBuilder& b) {
        std::string name = b.take_text(jorv::pm::text_of(text, len));
        const bool raw = name.starts_with("r#");
        if (raw) name.erase(0, 2);
        b.into().emplace_back(jorv::pm::Ident{std::move(name), raw, Span{span}});
    });
}

extern "C" void jorv_builder_punct(JorvBuilder* builder, std::uint32_t ch, std::int32_t joint,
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

extern "C" void jorv_builder_literal(JorvBuilder* builder, const std::uint8_t* text,
                                     std::size_t len, std::uint32_t span) {
    build(builder, [&](JorvBuilder& b) {
        b.into().emplace_back(
            jorv::pm::Literal{b.take_text(jorv::pm::text_of(text, len)), Span{span}});
    });
}

extern "C" void jorv_builder_open(JorvBuilder* builder, std::int32_t delimiter,
                                  std::uint32_t span) {
    build(builder, [&](JorvBuilder& b) {
        if (delimiter < 0 || delimiter > 3) {
            b.malformed = true;
            return;
        }
        b.open.push_back({{}, static_cast<Delimiter>(delimiter), Span{span}});
        b.into().reserve(8);  // most groups are short; spares the first few moves
    });
}

extern "C" void jorv_builder_close(JorvBuilder* builder) {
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

extern "C" void jorv_bridge_free(std::uint8_t* message) {
    std::free(message);
}
