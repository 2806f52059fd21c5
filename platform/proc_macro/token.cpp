#include "proc_macro/token.hpp"

namespace jorv::pm {
namespace {

void append(std::string& out, const TokenTree& tree, bool& glue);

void append_stream(std::string& out, const TokenStream& stream) {
    bool glue = true;  // nothing before the first token
    for (const TokenTree& tree : stream) append(out, tree, glue);
}

void append(std::string& out, const TokenTree& tree, bool& glue) {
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
        static constexpr const char* open[] = {"(", "{", "[", ""};
        static constexpr const char* close[] = {")", "}", "]", ""};
        const auto d = static_cast<std::size_t>(g->delimiter);
        out += open[d];
        append_stream(out, g->stream);
        out += close[d];
    }
}

}  // namespace

std::string to_string(const TokenStream& stream) {
    std::string out;
    append_stream(out, stream);
    return out;
}

std::string to_string(const TokenTree& tree) {
    std::string out;
    bool glue = true;
    append(out, tree, glue);
    return out;
}

}  // namespace jorv::pm
