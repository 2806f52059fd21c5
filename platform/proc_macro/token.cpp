#include "proc_macro/token.hpp"

#include <algorithm>
#include <new>

namespace jorv::pm {
namespace {

constexpr const char* kOpen[] = {"(", "{", "[", ""};
constexpr const char* kClose[] = {")", "}", "]", ""};

// Prints `count` trees from `first` and everything inside them, with an explicit stack.
void print(std::string& out, const TokenTree* first, std::size_t count) {
    struct Frame {
        const TokenTree* next;
        const TokenTree* end;
        const char* close;
    };
    std::vector<Frame> stack{{first, first + count, ""}};
    bool glue = true;  // nothing before the first token
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.end) {
            out += top.close;
            glue = false;
            stack.pop_back();
            continue;
        }
        const TokenTree& tree = *top.next++;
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
            const auto d = static_cast<std::size_t>(g->delimiter);
            out += kOpen[d];
            glue = true;
            stack.push_back({g->stream.data(), g->stream.data() + g->stream.size(), kClose[d]});
        }
    }
}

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
    struct Frame {
        const TokenStream* a;
        const TokenStream* b;
        std::size_t next;
    };
    std::vector<Frame> stack{{&a.stream, &b.stream, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.a->size()) {
            stack.pop_back();
            continue;
        }
        const TokenTree& x = (*top.a)[top.next];
        const TokenTree& y = (*top.b)[top.next];
        ++top.next;
        if (x.index() != y.index()) return false;
        const Group* gx = x.group();
        if (gx == nullptr) {
            if (!(x.base() == y.base())) return false;
            continue;
        }
        const Group* gy = y.group();
        if (!same_head(*gx, *gy)) return false;
        stack.push_back({&gx->stream, &gy->stream, 0});
    }
    return true;
}

std::string to_string(const TokenStream& stream) {
    std::string out;
    print(out, stream.data(), stream.size());
    return out;
}

std::string to_string(const TokenTree& tree) {
    std::string out;
    print(out, &tree, 1);
    return out;
}

}  // namespace jorv::pm
