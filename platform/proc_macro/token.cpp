#include "proc_macro/token.hpp"

#include <algorithm>
#include <new>

namespace jorv::pm {
namespace {

constexpr const char* kOpen[] = {"(", "{", "[", ""};
constexpr const char* kClose[] = {")", "}", "]", ""};

// Canonical text, one tree at a time: a blank between tokens, none after a joint punct or an
// opening delimiter.
struct Printer {
    std::string& out;
    bool glue = true;  // nothing before the first token

    Walk enter(const TokenTree& tree) {
        if (!glue) out += ' ';
        glue = false;
        if (const Ident* i = tree.ident()) {
            if (i->raw) out += "r#";
            out += i->text;
        } else if (const Punct* p = tree.punct()) {
            out += p->ch;
            glue = p->spacing == Spacing::Joint;
        } else if (const Literal* l = tree.literal()) {
            out += l->repr;
        } else if (const Group* g = tree.group()) {
            out += kOpen[static_cast<std::size_t>(g->delimiter)];
            glue = true;
        }
        return Walk::Continue;
    }
    void leave(const Group& group) {
        out += kClose[static_cast<std::size_t>(group.delimiter)];
        glue = false;
    }
};

bool same_head(const Group& a, const Group& b) {
    return a.delimiter == b.delimiter && a.span == b.span && a.stream.size() == b.stream.size();
}

}  // namespace

void TokenTree::take_apart_group() noexcept {
    Group* group = std::get_if<Group>(this);
    if (group == nullptr || group->stream.empty()) return;
    // A group whose children hold no nested tokens is destroyed one level deep, with no work
    // list (most groups: argument lists, paths' generics, attribute bodies).
    const auto nests = [](const TokenTree& tree) {
        const Group* inner = std::get_if<Group>(&tree);
        return inner != nullptr && !inner->stream.empty();
    };
    if (std::none_of(group->stream.begin(), group->stream.end(), nests)) return;
    // Move every nested stream out before it is destroyed, so each destruction is shallow.
    // Should the work list itself not fit in memory, the streams go the recursive way.
    try {
        std::vector<TokenStream> pending;
        pending.push_back(std::move(group->stream));
        while (!pending.empty()) {
            TokenStream stream = std::move(pending.back());
            pending.pop_back();
            for (TokenTree& tree : stream) {
                Group* inner = std::get_if<Group>(&tree);
                if (inner != nullptr && !inner->stream.empty()) {
                    pending.push_back(std::move(inner->stream));
                }
            }
        }
    } catch (const std::bad_alloc&) {
    }
}

bool operator==(const Group& a, const Group& b) {
    if (!same_head(a, b)) return false;
    // Walks `a`'s trees with a cursor into `b`'s: equal heads give equal lengths, so the cursor
    // stays inside `b`.
    struct Compare {
        const TokenTree* other;
        std::vector<const TokenTree*> outer;  // the cursor in each enclosing group of `b`

        Walk enter(const TokenTree& x) {
            const TokenTree& y = *other++;
            if (x.index() != y.index()) return Walk::Stop;
            const Group* gx = x.group();
            if (gx == nullptr) return x.base() == y.base() ? Walk::Continue : Walk::Stop;
            const Group* gy = y.group();
            if (!same_head(*gx, *gy)) return Walk::Stop;
            outer.push_back(other);
            other = gy->stream.data();
            return Walk::Continue;
        }
        void leave(const Group&) {
            other = outer.back();
            outer.pop_back();
        }
    };
    return for_each_token(a.stream, Compare{b.stream.data(), {}});
}

std::string to_string(const TokenStream& stream) {
    std::string out;
    for_each_token(stream, Printer{out});
    return out;
}

std::string to_string(const TokenTree& tree) {
    std::string out;
    for_each_token(std::span(&tree, 1), Printer{out});
    return out;
}

}  // namespace jorv::pm
