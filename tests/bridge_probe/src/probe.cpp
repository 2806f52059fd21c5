// Trivial transforms behind the probe macros: each exercises one road through the bridge
// (copying input tokens, errors at copied spans, panics, the compiler's lexer).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "proc_macro/bridge.hpp"
#include "proc_macro/connection.hpp"
#include "proc_macro/panic.hpp"
#include "support/utf8.hpp"

namespace {

using jorv::pm::Delimiter;
using jorv::pm::Group;
using jorv::pm::Ident;
using jorv::pm::Literal;
using jorv::pm::Punct;
using jorv::pm::Spacing;
using jorv::pm::Span;
using jorv::pm::TokenStream;

// `::core::compile_error! { "message" }`: the path and the `!` carry `start`, the group and the
// message `end`, so the compiler reports the range from one to the other.
TokenStream compile_error(Span start, Span end, const std::string& message) {
    std::string repr = "\"";
    for (char c : message) {
        if (c == '"' || c == '\\') repr += '\\';
        repr += c;
    }
    repr += '"';
    return {
        Punct{':', Spacing::Joint, start}, Punct{':', Spacing::Alone, start},
        Ident{"core", false, start},       Punct{':', Spacing::Joint, start},
        Punct{':', Spacing::Alone, start}, Ident{"compile_error", false, start},
        Punct{'!', Spacing::Alone, start}, Group{Delimiter::Brace, {Literal{repr, end}}, end},
    };
}

// The value of a string literal without suffix, plain or raw. The compiler has already checked
// the literal, so only the escapes' shapes need reading.
std::optional<std::string> string_value(const Literal& literal) {
    std::string_view repr = literal.repr;
    if (repr.starts_with('r')) {
        repr.remove_prefix(1);
        std::size_t hashes = 0;
        while (hashes < repr.size() && repr[hashes] == '#') ++hashes;
        if (repr.size() < 2 * hashes + 2 || repr[hashes] != '"' ||
            !repr.ends_with('"' + std::string(hashes, '#')))
            return std::nullopt;
        return std::string(repr.substr(hashes + 1, repr.size() - 2 * hashes - 2));
    }
    if (repr.size() < 2 || repr.front() != '"' || repr.back() != '"') return std::nullopt;
    repr = repr.substr(1, repr.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < repr.size(); ++i) {
        if (repr[i] != '\\' || i + 1 == repr.size()) {
            out += repr[i];
            continue;
        }
        const char e = repr[++i];
        switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '0':
                out += '\0';
                break;
            case 'x':
                out +=
                    static_cast<char>(std::stoi(std::string(repr.substr(i + 1, 2)), nullptr, 16));
                i += 2;
                break;
            case 'u': {
                const std::size_t close = repr.find('}', i);
                std::string digits;
                for (char c : repr.substr(i + 2, close - i - 2))
                    if (c != '_') digits += c;
                jorv::utf8::append(out,
                                   static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16)));
                i = close;
                break;
            }
            case '\n':
                // A line continuation skips the newline and the next line's leading blanks.
                while (i + 1 < repr.size() && (repr[i + 1] == ' ' || repr[i + 1] == '\t' ||
                                               repr[i + 1] == '\n' || repr[i + 1] == '\r'))
                    ++i;
                break;
            default:
                out += e;
                break;
        }
    }
    return out;
}

// The one string literal that makes up `input`; anything else is a misuse of the probe.
std::string sole_string(const TokenStream& input, std::string_view macro) {
    std::optional<std::string> value;
    if (input.size() == 1 && input[0].literal() != nullptr)
        value = string_value(*input[0].literal());
    if (!value) jorv::pm::panic(std::string(macro) + " takes one string literal");
    return *value;
}

TokenStream echo(const TokenStream& input) {
    return input;
}

TokenStream error_at_second(const TokenStream& input) {
    if (input.size() < 3) jorv::pm::panic("error_at_second! takes three tokens or more");
    return compile_error(input[1].span(), input[2].span(), "error from the second token");
}

TokenStream panics(const TokenStream& input) {
    jorv::pm::panic(sole_string(input, "panics!"));
}

TokenStream throws(const TokenStream& input) {
    throw std::runtime_error(sole_string(input, "throws!"));
}

TokenStream lex(const TokenStream& input) {
    auto lexed = jorv::pm::lex(sole_string(input, "lex!"));
    if (lexed) return std::move(*lexed);
    return {Ident{"false", false, jorv::pm::Span::call_site()}};
}

// The derive's input starts with the item's keyword, then its name.
TokenStream error_at_name(const TokenStream& input) {
    for (std::size_t i = 0; i + 1 < input.size(); ++i) {
        if (input[i].is_ident("struct") || input[i].is_ident("enum") || input[i].is_ident("union"))
            return compile_error(input[i + 1].span(), input[i + 1].span(),
                                 "error at the item's name");
    }
    jorv::pm::panic("no item keyword in the derive's input");
}

}  // namespace

extern "C" JorvResult jorv_probe_echo(const JorvCall* call) {
    return jorv::pm::run_derive(*call, echo);
}
extern "C" JorvResult jorv_probe_error_at_second(const JorvCall* call) {
    return jorv::pm::run_derive(*call, error_at_second);
}
extern "C" JorvResult jorv_probe_panics(const JorvCall* call) {
    return jorv::pm::run_derive(*call, panics);
}
extern "C" JorvResult jorv_probe_throws(const JorvCall* call) {
    return jorv::pm::run_derive(*call, throws);
}
extern "C" JorvResult jorv_probe_lex(const JorvCall* call) {
    return jorv::pm::run_derive(*call, lex);
}
extern "C" JorvResult jorv_probe_error_at_name(const JorvCall* call) {
    return jorv::pm::run_derive(*call, error_at_name);
}
