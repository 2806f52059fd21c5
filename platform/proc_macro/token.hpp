// Token trees as plain values: the C++ model of what the compiler hands a derive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace jorv::pm {

/// A source location issued by the current call's connection. Handle 0 is the call site.
struct Span {
    std::uint32_t handle = 0;
    /// The call site of the expansion in progress: handle 0 in every call, so no connection is
    /// needed to name it.
    static constexpr Span call_site() { return Span{0}; }
    friend bool operator==(Span, Span) = default;
};

enum class Spacing : std::uint8_t { Alone, Joint };
enum class Delimiter : std::uint8_t { Parenthesis, Brace, Bracket, None };

/// An identifier; `raw` marks the `r#` prefix, which `text` does not hold.
struct Ident {
    std::string text;
    bool raw = false;
    Span span;
    friend bool operator==(const Ident&, const Ident&) = default;
};

/// One punctuation character; multi-character operators are runs of joint puncts.
struct Punct {
    char ch = 0;
    Spacing spacing = Spacing::Alone;
    Span span;
    friend bool operator==(const Punct&, const Punct&) = default;
};

/// A literal kept as its source text (`"a"`, `1u8`, `b'x'`, `r#"..."#`).
struct Literal {
    std::string repr;
    Span span;
    friend bool operator==(const Literal&, const Literal&) = default;
};

class TokenTree;
using TokenStream = std::vector<TokenTree>;

struct Group {
    Delimiter delimiter = Delimiter::None;
    TokenStream stream;
    Span span;
    /// Compares without recursion (deeply nested input must not overflow the stack).
    friend bool operator==(const Group&, const Group&);
};

class TokenTree : public std::variant<Ident, Punct, Literal, Group> {
public:
    using variant::variant;
    TokenTree() = default;
    TokenTree(const TokenTree&) = default;
    TokenTree(TokenTree&&) noexcept = default;
    TokenTree& operator=(const TokenTree&) = default;
    TokenTree& operator=(TokenTree&&) noexcept = default;
    /// Takes nested groups apart without recursion, so no nesting depth overflows the stack.
    ~TokenTree() {
        if (std::holds_alternative<Group>(*this)) take_apart_group();
    }

    const variant& base() const { return *this; }
    friend bool operator==(const TokenTree& a, const TokenTree& b) { return a.base() == b.base(); }

    Span span() const {
        return std::visit([](const auto& t) { return t.span; }, base());
    }
    const Ident* ident() const { return std::get_if<Ident>(this); }
    const Punct* punct() const { return std::get_if<Punct>(this); }
    const Literal* literal() const { return std::get_if<Literal>(this); }
    const Group* group() const { return std::get_if<Group>(this); }
    bool is_punct(char c) const {
        const Punct* p = punct();
        return p != nullptr && p->ch == c;
    }
    /// True for an identifier written exactly `text` (a raw identifier never matches).
    bool is_ident(std::string_view text) const {
        const Ident* i = ident();
        return i != nullptr && !i->raw && i->text == text;
    }

private:
    void take_apart_group() noexcept;
};

/// What a visitor of for_each_token answers for a tree: go on (into a group's trees), pass over
/// the group's trees, or end the walk.
enum class Walk : std::uint8_t { Continue, Skip, Stop };

/// Visits `trees` and everything inside them in source order with an explicit stack, so no
/// nesting depth needs a deep native stack. `visitor.enter(tree)` comes for every tree; a group
/// entered with Walk::Continue is followed by its trees, then `visitor.leave(group)`. Returns
/// false when the visitor stopped the walk.
template <class Visitor>
bool for_each_token(std::span<const TokenTree> trees, Visitor&& visitor) {
    struct Frame {
        const TokenTree* next;
        const TokenTree* end;
    };
    std::vector<Frame> outer;  // the enclosing groups' positions, innermost last
    const TokenTree* next = trees.data();
    const TokenTree* end = next + trees.size();
    while (true) {
        if (next == end) {
            if (outer.empty()) return true;
            next = outer.back().next;
            end = outer.back().end;
            outer.pop_back();
            visitor.leave(*next[-1].group());
            continue;
        }
        const TokenTree& tree = *next++;
        const Walk walk = visitor.enter(tree);
        if (walk == Walk::Stop) return false;
        const Group* group = tree.group();
        if (group == nullptr || walk == Walk::Skip) continue;
        if (outer.empty()) outer.reserve(16);
        outer.push_back({next, end});
        next = group->stream.data();
        end = next + group->stream.size();
    }
}

/// Canonical text of a stream for tests and messages: tokens separated by one blank, except
/// that a joint punct is glued to the punct after it. Spans are not shown.
std::string to_string(const TokenStream& stream);
std::string to_string(const TokenTree& tree);

}  // namespace jorv::pm
