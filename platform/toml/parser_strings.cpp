// Strings: basic and literal, single- and multi-line, with escapes, line-ending backslashes and
// UTF-8 validation. A string is a view into the text unless an escape or a CRLF needs a decoded
// copy, which goes into the document's arena.
#include <cstdint>
#include <cstdio>

#include "support/utf8.hpp"
#include "toml/parser.hpp"

namespace jorv::toml::detail {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes that every kind of string takes as they are: printable ASCII but the quotes and `\`.
bool is_plain(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x20 && u < 0x7F && c != '"' && c != '\'' && c != '\\') || c == '\t';
}

}  // namespace

bool Parser::fail_string_char(std::string_view what) {
    if (at_end()) return fail_here("unterminated string");
    if (peek() == '\n' || peek() == '\r') {
        return fail_here("a newline is not allowed in " + std::string(what));
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "control character U+%04X is not allowed in ",
                  static_cast<unsigned>(static_cast<unsigned char>(peek())));
    return fail_here(buffer + std::string(what));
}

// non-ascii = %x80-D7FF / %xE000-10FFFF
// (as UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF)
bool Parser::parse_non_ascii() {
    const int length = utf8::sequence(std::string_view(text_ + pos_, size_ - pos_));
    if (length <= 0) return fail_here("invalid UTF-8");
    pos_ += static_cast<std::size_t>(length);
    return true;
}

// basic-string = quotation-mark *basic-char quotation-mark
// basic-char = basic-unescaped / escaped
// basic-unescaped = wschar / %x21 / %x23-5B / %x5D-7E / non-ascii
bool Parser::parse_basic_string(std::string_view& out) {
    ++pos_;
    std::size_t run = pos_;
    bool decoding = false;
    while (true) {
        const char c = peek();
        if (is_plain(c) || c == '\'') {
            ++pos_;
        } else if (c == '"') {
            break;
        } else if (c == '\\') {
            if (!decoding) scratch_.clear();
            decoding = true;
            scratch_.append(text_ + run, pos_ - run);
            if (!parse_escaped(scratch_)) return false;
            run = pos_;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            if (!parse_non_ascii()) return false;
        } else {
            return fail_string_char("a basic string");
        }
    }
    if (decoding) {
        scratch_.append(text_ + run, pos_ - run);
        out = storage_.decoded.store(scratch_);
    } else {
        out = std::string_view(text_ + run, pos_ - run);
    }
    ++pos_;
    return true;
}

// escaped = escape escape-seq-char
// escape-seq-char = %x22 / %x5C / %x62 / %x65 / %x66 / %x6E / %x72 / %x74
//                 / %x78 2HEXDIG / %x75 4HEXDIG / %x55 8HEXDIG
bool Parser::parse_escaped(std::string& out) {
    const std::size_t start = pos_;
    ++pos_;
    int digits = 0;
    switch (peek()) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case 'b':
            out += '\b';
            break;
        case 'e':
            out += '\x1B';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x':
            digits = 2;
            break;
        case 'u':
            digits = 4;
            break;
        case 'U':
            digits = 8;
            break;
        default:
            return fail(start, "invalid escape sequence");
    }
    ++pos_;
    if (digits == 0) return true;
    std::uint32_t code = 0;
    for (int i = 0; i < digits; ++i) {
        const int value = hex_value(peek());
        if (value < 0) {
            return fail(start, "invalid escape sequence: expected " + std::to_string(digits) +
                                   " hexadecimal digits");
        }
        code = code * 16 + static_cast<std::uint32_t>(value);
        ++pos_;
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return fail(start, "the escape does not name a Unicode scalar value");
    }
    utf8::append(out, code);
    return true;
}

// ml-basic-string = ml-basic-string-delim [ newline ] ml-basic-body ml-basic-string-delim
// ml-basic-body = *mlb-content *( mlb-quotes 1*mlb-content ) [ mlb-quotes ]
// mlb-content = basic-char / newline / mlb-escaped-nl
// mlb-quotes = 1*2quotation-mark
bool Parser::parse_ml_basic_string(std::string_view& out) {
    return parse_ml_string('"', "a multi-line basic string", out);
}

// mlb-escaped-nl = escape ws newline *( wschar / newline )
bool Parser::parse_mlb_escaped_nl() {
    const std::size_t start = pos_;
    ++pos_;
    skip_ws();
    if (peek() == '\n') {
        ++pos_;
    } else if (peek() == '\r' && peek(1) == '\n') {
        pos_ += 2;
    } else {
        return fail(start, "invalid escape sequence: a line-ending backslash must end its line");
    }
    while (true) {
        const char c = peek();
        if (c == ' ' || c == '\t' || c == '\n') {
            ++pos_;
        } else if (c == '\r' && peek(1) == '\n') {
            pos_ += 2;
        } else {
            return true;
        }
    }
}

// literal-string = apostrophe *literal-char apostrophe
// literal-char = %x09 / %x20-26 / %x28-7E / non-ascii
bool Parser::parse_literal_string(std::string_view& out) {
    ++pos_;
    const std::size_t start = pos_;
    while (true) {
        const char c = peek();
        if (is_plain(c) || c == '"' || c == '\\') {
            ++pos_;
        } else if (c == '\'') {
            break;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            if (!parse_non_ascii()) return false;
        } else {
            return fail_string_char("a literal string");
        }
    }
    out = std::string_view(text_ + start, pos_ - start);
    ++pos_;
    return true;
}

// ml-literal-string = ml-literal-string-delim [ newline ] ml-literal-body
//                     ml-literal-string-delim
// ml-literal-body = *mll-content *( mll-quotes 1*mll-content ) [ mll-quotes ]
// mll-content = literal-char / newline
// mll-quotes = 1*2apostrophe
bool Parser::parse_ml_literal_string(std::string_view& out) {
    return parse_ml_string('\'', "a multi-line literal string", out);
}

// What both multi-line strings share: three delimiters on each side, a newline right after the
// opening ones trimmed, one or two delimiters inside taken as text (and up to two of them just
// before the closing three), CRLF normalised to LF. Only the basic string (`"`) has escapes;
// the other quote, and in a literal string the backslash, are plain text.
bool Parser::parse_ml_string(char delimiter, std::string_view what, std::string_view& out) {
    const bool basic = delimiter == '"';
    const char other_quote = basic ? '\'' : '"';
    pos_ += 3;
    if (peek() == '\n') {
        ++pos_;
    } else if (peek() == '\r' && peek(1) == '\n') {
        pos_ += 2;
    }
    std::size_t run = pos_;
    bool decoding = false;
    const auto decode = [&] {
        if (!decoding) scratch_.clear();
        decoding = true;
        scratch_.append(text_ + run, pos_ - run);
    };
    while (true) {
        const char c = peek();
        if (is_plain(c) || c == other_quote || c == '\n' || (!basic && c == '\\')) {
            ++pos_;
        } else if (c == delimiter) {
            std::size_t quotes = 1;
            while (quotes < 5 && peek(quotes) == delimiter) ++quotes;
            if (quotes < 3) {
                pos_ += quotes;
                continue;
            }
            // The last three delimiters close the string; up to two before them belong to it.
            pos_ += quotes - 3;
            break;
        } else if (c == '\\') {
            decode();
            const char next = peek(1);
            if (next == ' ' || next == '\t' || next == '\n' || next == '\r') {
                if (!parse_mlb_escaped_nl()) return false;
            } else if (!parse_escaped(scratch_)) {
                return false;
            }
            run = pos_;
        } else if (c == '\r' && peek(1) == '\n') {
            // Newlines are normalised to LF.
            decode();
            scratch_ += '\n';
            pos_ += 2;
            run = pos_;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            if (!parse_non_ascii()) return false;
        } else if (c == '\r') {
            return fail_here("a carriage return must be followed by a line feed");
        } else {
            return fail_string_char(what);
        }
    }
    if (decoding) {
        scratch_.append(text_ + run, pos_ - run);
        out = storage_.decoded.store(scratch_);
    } else {
        out = std::string_view(text_ + run, pos_ - run);
    }
    pos_ += 3;
    return true;
}

}  // namespace jorv::toml::detail
