/*
 * Turns Rust source text into nested token trees in one forward pass and gives nothing at the
 * first malformed piece. Lexer::run alternates skip_trivia, which drops whitespace and plain
 * comments but pushes doc comments as tokens, with token, which picks a scanner by the next
 * character. The scanners share the cursor pos_ and a stack of open groups: they push into the
 * innermost group and then move pos_ past what they took. Quoted literals are first delimited by
 * their quotes, then checked by check_body, and literal adds a suffix and pushes them. A fixed
 * span, when given, replaces the offset-based ones.
 */
#include "proc_macro/testing/test_lexer.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "support/rust_lexical.hpp"
#include "support/string_literal.hpp"
#include "support/utf8.hpp"

namespace jorv::pm::testing {
namespace {

// The punct characters but `'`, which starts a character literal or a lifetime instead.
bool is_operator(char c) {
    // Leaving `'` out also decides spacing: in `&'a` the `&` is alone, because the character after
    // it does not count as an operator.
    return c != '\'' && lexical::is_punct_char(c);
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(char c) {
    // Needs a character that is_hex_digit accepts. Setting bit 0x20 lowercases a letter, so `B`
    // (0x42) becomes `b` (0x62) and gives 1 + 10 = 11.
    return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Pattern_White_Space, the compiler's whitespace.
bool is_whitespace(char32_t c) {
    // Takes decoded code points, not bytes. A no-break space (0xa0) is not in the set, nor does it
    // start an identifier, so it is refused as a stray character.
    return c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0x200e || c == 0x200f ||
           c == 0x2028 || c == 0x2029;
}

// An approximation of XID_Start / XID_Continue outside ASCII: every code point passes except the
// Latin-1 symbols, the punctuation and symbol blocks, emoji, private use and specials.
bool is_unicode_id_start(char32_t c) {
    // ASCII is false here because callers test letters, digits and `_` themselves before they
    // decode anything.
    if (c < 0x80 || is_whitespace(c)) return false;
    // Between 0x80 and 0xbf only the three letters `ª`, `µ` and `º` can start an identifier.
    if (c < 0xc0) return c == 0xaa || c == 0xb5 || c == 0xba;
    // The multiplication and division signs sit in the middle of the Latin-1 letters.
    if (c == 0xd7 || c == 0xf7) return false;
    if (c >= 0x0300 && c <= 0x036f) return false;  // combining marks continue only
    if (c >= 0x2000 && c <= 0x2bff) return false;
    if (c >= 0x3000 && c <= 0x3003) return false;
    if (c >= 0xd800 && c <= 0xf8ff) return false;
    if (c >= 0xfe00 && c <= 0xfe0f) return false;
    if (c >= 0xff00 && c <= 0xff0f) return false;
    if (c >= 0xfff0 && c <= 0xffff) return false;
    if (c >= 0x1f000 && c <= 0x1faff) return false;
    if (c >= 0xf0000) return false;
    return true;
}

bool is_unicode_id_continue(char32_t c) {
    // Adds what may follow but not begin a name: combining marks and the two zero-width joiner
    // characters.
    return is_unicode_id_start(c) || (c >= 0x0300 && c <= 0x036f) || c == 0x200c || c == 0x200d;
}

// What a literal's body may hold; each kind has the compiler's escape rules.
enum class Quoted { Char, Byte, Str, ByteStr, CStr, RawStr, RawByteStr, RawCStr };

bool is_byte_kind(Quoted k) {
    return k == Quoted::Byte || k == Quoted::ByteStr || k == Quoted::RawByteStr;
}
bool is_raw_kind(Quoted k) {
    return k == Quoted::RawStr || k == Quoted::RawByteStr || k == Quoted::RawCStr;
}
bool is_c_kind(Quoted k) {
    return k == Quoted::CStr || k == Quoted::RawCStr;
}

// Checks one escape at body[pos] == '\\' and advances past it. `value` gets the escaped value.
bool check_escape(std::string_view body, std::size_t& pos, Quoted kind, char32_t& value) {
    // A backslash at the very end reads as a zero character, which no case matches, so it is
    // refused. After a refusal `pos` may lie past the end, and the caller has to stop there.
    const char c = pos + 1 < body.size() ? body[pos + 1] : '\0';
    pos += 2;
    switch (c) {
        case 'n':
            value = '\n';
            return true;
        case 'r':
            value = '\r';
            return true;
        case 't':
            value = '\t';
            return true;
        case '\\':
        case '\'':
        case '"':
            value = static_cast<unsigned char>(c);
            return true;
        case '0':
            value = 0;
            return true;
        case 'x': {
            // The length test comes first, so that both digits can be read without a bounds check.
            // `\x4` at the end of a body fails here.
            if (pos + 2 > body.size() || !is_hex_digit(body[pos]) || !is_hex_digit(body[pos + 1])) {
                return false;
            }
            value = static_cast<char32_t>(hex_value(body[pos]) * 16 + hex_value(body[pos + 1]));
            pos += 2;
            // Only byte and C strings may name bytes past ASCII.
            return value < 0x80 || is_byte_kind(kind) || is_c_kind(kind);
        }
        case 'u': {
            // A Unicode escape names a code point, not a byte, so byte literals refuse it; C
            // strings accept it.
            if (is_byte_kind(kind) || pos >= body.size() || body[pos] != '{') return false;
            ++pos;
            value = 0;
            int digits = 0;
            for (; pos < body.size() && body[pos] != '}'; ++pos) {
                if (body[pos] == '_' && digits > 0) continue;
                if (!is_hex_digit(body[pos]) || ++digits > 6) return false;
                value = value * 16 + static_cast<char32_t>(hex_value(body[pos]));
            }
            if (pos >= body.size() || digits == 0) return false;
            ++pos;
            // Six digits can exceed the last code point, and surrogates are not characters in
            // Rust.
            return value <= 0x10ffff && !(value >= 0xd800 && value <= 0xdfff);
        }
        default:
            return false;
    }
}

// Checks a literal's body (between its quotes) the way the compiler unescapes it.
bool check_body(std::string_view body, Quoted kind) {
    // `units` counts characters and escapes, not bytes, so that `'é'` and `'\n'` each count as
    // one.
    std::size_t pos = 0;
    int units = 0;
    while (pos < body.size()) {
        ++units;
        const char c = body[pos];
        char32_t value = 0;
        if (c == '\\' && !is_raw_kind(kind)) {
            // Only the string kinds have line continuations; in a character or byte literal a
            // backslash before a newline goes to check_escape, which refuses it.
            if (kind != Quoted::Char && kind != Quoted::Byte && pos + 1 < body.size() &&
                body[pos + 1] == '\n') {
                // A line continuation skips the newline and the whitespace after it.
                pos += 2;
                while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t' ||
                                             body[pos] == '\n' || body[pos] == '\r')) {
                    ++pos;
                }
                continue;
            }
            if (!check_escape(body, pos, kind, value)) return false;
            if (is_c_kind(kind) && value == 0) return false;
            continue;
        }
        const utf8::CodePoint cp = utf8::decode(body, pos);
        // Bytes that don't decode have length zero; going on with them would leave `pos` in place
        // and loop forever.
        if (cp.length == 0) return false;
        value = cp.value;
        // A carriage return is accepted only as the first half of a CR LF pair, in raw strings
        // too.
        if (value == '\r' && !(pos + 1 < body.size() && body[pos + 1] == '\n')) return false;
        if ((kind == Quoted::Char || kind == Quoted::Byte) &&
            (value == '\'' || value == '\n' || value == '\r' || value == '\t')) {
            return false;
        }
        // Concerns written-out characters only, since escapes have left the loop body by now:
        // `b"\xff"` passes and `b"ÿ"` does not.
        if (is_byte_kind(kind) && value >= 0x80) return false;
        if (is_c_kind(kind) && value == 0) return false;
        pos += cp.length;
    }
    // Refuses the empty `''` (0 units) and the overlong `b'ab'` (2 units).
    if (kind == Quoted::Char || kind == Quoted::Byte) return units == 1;
    return true;
}

// One pass over one text. Run it once: run() moves the finished stream out, and the source must
// outlive the pass because only a view of it is kept.
class Lexer {
public:
    Lexer(std::string_view source, std::optional<Span> fixed) : src_(source), fixed_(fixed) {}

    std::optional<TokenStream> run() {
        // The bottom entry collects the top-level tokens. It is no real group, and close() refuses
        // to pop it.
        stack_.push_back({{}, Delimiter::None, Span{}, '\0'});
        while (true) {
            // Trivia goes first, so that token() starts on a real character and trailing blanks
            // don't count as a stray one.
            if (!skip_trivia()) return std::nullopt;
            if (pos_ >= src_.size()) break;
            if (!token()) return std::nullopt;
        }
        // More than one entry left means that a delimiter was opened and not closed.
        if (stack_.size() != 1) return std::nullopt;
        return std::move(stack_.back().stream);
    }

private:
    // A group whose closing delimiter is still to come; `span` is that of its opening delimiter
    // and `close` the one character that may end it.
    struct Open {
        TokenStream stream;
        Delimiter delimiter;
        Span span;
        char close;
    };

    // Reads past the end give a zero character, so the scanners can look several characters ahead
    // without bounds checks.
    char at(std::size_t pos) const { return pos < src_.size() ? src_[pos] : '\0'; }
    // With no fixed span, the token at offset 0 gets handle 1, the one at offset 4 handle 5.
    Span span(std::size_t offset) const { return fixed_ ? *fixed_ : span_at(offset); }
    void push(TokenTree tree) { stack_.back().stream.push_back(std::move(tree)); }

    bool starts_comment(std::size_t pos) const {
        return at(pos) == '/' && (at(pos + 1) == '/' || at(pos + 1) == '*');
    }

    // The length of the identifier-start character at `pos`, 0 when there is none.
    std::size_t id_start_length(std::size_t pos) const {
        // The length is in bytes: 1 for `a`, 2 for `é`. A digit gives 0, as no identifier starts
        // with one.
        const char c = at(pos);
        if (is_ascii_letter(c) || c == '_') return 1;
        const utf8::CodePoint cp = utf8::decode(src_, pos);
        return cp.length != 0 && is_unicode_id_start(cp.value) ? cp.length : 0;
    }

    // Scans identifier characters from `pos` (whose first one is already known to be valid).
    std::size_t scan_ident(std::size_t pos) const {
        // Gives the offset just past the name and leaves pos_ alone, so callers can look at what
        // follows before they decide what the token is.
        while (pos < src_.size()) {
            const char c = src_[pos];
            if (is_ascii_letter(c) || is_digit(c) || c == '_') {
                ++pos;
                continue;
            }
            const utf8::CodePoint cp = utf8::decode(src_, pos);
            if (cp.length == 0 || !is_unicode_id_continue(cp.value)) break;
            pos += cp.length;
        }
        return pos;
    }

    // Skips whitespace and comments, emitting doc comments. False on an unterminated comment
    // or a bare carriage return in a doc comment.
    bool skip_trivia() {
        // Loops because blanks and comments may follow each other in any number; a doc comment is
        // pushed on the way and the loop goes on.
        while (pos_ < src_.size()) {
            const utf8::CodePoint cp = utf8::decode(src_, pos_);
            if (cp.length != 0 && is_whitespace(cp.value)) {
                pos_ += cp.length;
            } else if (at(pos_) == '/' && at(pos_ + 1) == '/') {
                const std::size_t start = pos_;
                // The newline itself stays unread and is skipped as whitespace in the next round.
                std::size_t end = src_.find('\n', pos_);
                if (end == std::string_view::npos) end = src_.size();
                pos_ = end;
                const char style = at(start + 2);
                // `///` is an outer doc comment, but `////` and longer rows of slashes are plain
                // comments.
                const bool outer = style == '/' && at(start + 3) != '/';
                if (outer || style == '!') {
                    std::string_view text = src_.substr(start + 3, end - start - 3);
                    // Drops the CR of a CR LF line end. With no newline after it, the CR is a bare
                    // one and stays for doc() to refuse.
                    if (!text.empty() && text.back() == '\r' && end < src_.size()) {
                        text.remove_suffix(1);
                    }
                    if (!doc(start, style == '!', text)) return false;
                }
            } else if (at(pos_) == '/' && at(pos_ + 1) == '*') {
                const std::size_t start = pos_;
                int depth = 1;
                pos_ += 2;
                while (depth > 0) {
                    if (pos_ >= src_.size()) return false;
                    if (at(pos_) == '/' && at(pos_ + 1) == '*') {
                        ++depth;
                        pos_ += 2;
                    } else if (at(pos_) == '*' && at(pos_ + 1) == '/') {
                        --depth;
                        pos_ += 2;
                    } else {
                        ++pos_;
                    }
                }
                const char style = at(start + 2);
                const bool outer = style == '*' && at(start + 3) != '*' && at(start + 3) != '/';
                if (outer || style == '!') {
                    if (!doc(start, style == '!', src_.substr(start + 3, pos_ - start - 5))) {
                        return false;
                    }
                }
            } else {
                break;
            }
        }
        return true;
    }

    // A doc comment becomes `#` `!`? `[doc = "text"]`; the bracket group and the literal get
    // their own offsets inside the comment so that tests can tell the pieces apart.
    bool doc(std::size_t start, bool inner, std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n')) return false;
        }
        // Comments are skipped byte by byte, so invalid UTF-8 shows up only here, before it would
        // end up in a literal.
        if (!decode_all(text)) return false;
        // For a comment at offset 0 the `#` gets handle 1, the bracket group 2 and the literal 4;
        // `!`, `doc` and `=` share the handle of the `#`.
        push(Punct{'#', Spacing::Alone, span(start)});
        if (inner) push(Punct{'!', Spacing::Alone, span(start)});
        TokenStream body;
        body.emplace_back(Ident{"doc", false, span(start)});
        body.emplace_back(Punct{'=', Spacing::Alone, span(start)});
        body.emplace_back(Literal{string_literal(text, true), span(start + 3)});
        push(Group{Delimiter::Bracket, std::move(body), span(start + 1)});
        return true;
    }

    static bool decode_all(std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            const utf8::CodePoint cp = utf8::decode(text, i);
            if (cp.length == 0) return false;
            i += cp.length;
        }
        return true;
    }

    bool token() {
        // Needs pos_ on a character that is neither blank nor the start of a comment; run() sees
        // to that.
        const std::size_t start = pos_;
        const char c = src_[pos_];
        switch (c) {
            case '(':
                return open(Delimiter::Parenthesis, ')');
            case '[':
                return open(Delimiter::Bracket, ']');
            case '{':
                return open(Delimiter::Brace, '}');
            case ')':
            case ']':
            case '}':
                return close(c);
            case '\'':
                return quote_or_lifetime();
            case '"':
                return quoted(start, pos_, Quoted::Str);
            default:
                break;
        }
        if (is_operator(c)) {
            ++pos_;
            // The first `=` of `==` is joint and the second, before a space, alone. Each call
            // pushes a single character, leaving it to readers to put operators together.
            const bool joint = is_operator(at(pos_)) && !starts_comment(pos_);
            push(Punct{c, joint ? Spacing::Joint : Spacing::Alone, span(start)});
            return true;
        }
        if (is_digit(c)) return number();
        if (id_start_length(pos_) != 0) return word();
        return false;
    }

    bool open(Delimiter delimiter, char close) {
        // The group isn't pushed yet: until its close, tokens go into this new entry's stream.
        stack_.push_back({{}, delimiter, span(pos_), close});
        ++pos_;
        return true;
    }

    bool close(char c) {
        // Refuses both a closer with nothing open, as in `)`, and one of the wrong kind, as in
        // `(]`.
        if (stack_.size() < 2 || stack_.back().close != c) return false;
        Open done = std::move(stack_.back());
        // The entry must be popped before the push, which then lands in the parent; the other way
        // round the group would go into the entry being removed.
        stack_.pop_back();
        push(Group{done.delimiter, std::move(done.stream), done.span});
        ++pos_;
        return true;
    }

    // An identifier, a raw identifier, or a literal with a prefix (`b'x'`, `r"..."`, `c"..."`).
    bool word() {
        const std::size_t start = pos_;
        const std::size_t end = scan_ident(pos_);
        const std::string_view name = src_.substr(start, end - start);
        const char next = at(end);
        if (name == "r" && next == '#') {
            // Tells `r#name` from `r#"..."#`: only an identifier start after the `#` makes a raw
            // identifier, and anything else falls through to the raw strings.
            if (id_start_length(end + 1) != 0) {
                const std::size_t raw_end = scan_ident(end + 1);
                const std::string_view raw = src_.substr(end + 1, raw_end - end - 1);
                if (lexical::is_raw_reserved(raw)) return false;
                push(Ident{std::string(raw), true, span(start)});
                pos_ = raw_end;
                return true;
            }
        }
        // This must come before the reserved-prefix test below, which would refuse these prefixes.
        if ((name == "r" || name == "br" || name == "cr") && (next == '"' || next == '#')) {
            const Quoted kind = name == "r"    ? Quoted::RawStr
                                : name == "br" ? Quoted::RawByteStr
                                               : Quoted::RawCStr;
            return raw_string(start, end, kind);
        }
        // Passes both offsets so that the literal's text and span begin at the `b`, while the scan
        // begins at the quote.
        if (name == "b" && next == '\'') return quoted(start, end, Quoted::Byte);
        if ((name == "b" || name == "c") && next == '"') {
            return quoted(start, end, name == "b" ? Quoted::ByteStr : Quoted::CStr);
        }
        // Any other identifier right before a quote or `#` is a reserved prefix (edition 2021).
        if (next == '"' || next == '\'' || next == '#') return false;
        push(Ident{std::string(name), false, span(start)});
        pos_ = end;
        return true;
    }

    // `'` starts a lifetime when an identifier character follows that is not itself followed by
    // `'`; otherwise a char literal.
    bool quote_or_lifetime() {
        const std::size_t start = pos_;
        const char first = at(start + 1);
        const std::size_t first_length = id_start_length(start + 1);
        // `'a'` has its quote right after one character and is a literal; `'a` is a lifetime. The
        // skip is the character's byte length, so `'é'` looks three bytes on. A digit has no start
        // length and counts as one.
        const bool can_be_lifetime = (first_length != 0 || is_digit(first)) &&
                                     at(start + 1 + std::max<std::size_t>(first_length, 1)) != '\'';
        if (!can_be_lifetime) return quoted(start, start, Quoted::Char);
        if (is_digit(first)) return false;  // `'0` is no lifetime
        std::size_t name_start = start + 1;
        bool raw = false;
        if (first == 'r' && at(start + 2) == '#' && id_start_length(start + 3) != 0) {
            raw = true;
            name_start = start + 3;
        }
        const std::size_t end = scan_ident(name_start);
        if (at(end) == '\'') return false;  // a char literal of more than one character
        const std::string_view name = src_.substr(name_start, end - name_start);
        if (raw && lexical::is_raw_reserved(name)) return false;
        // The quote is joint to bind it to the name. For `'a` at offset 4 the two tokens get
        // handles 5 and 6.
        push(Punct{'\'', Spacing::Joint, span(start)});
        push(Ident{std::string(name), raw, span(start + 1)});
        pos_ = end;
        return true;
    }

    // A quoted literal whose opening quote is at `quote`; the token starts at `start` (before a
    // prefix).
    bool quoted(std::size_t start, std::size_t quote, Quoted kind) {
        const char delimiter = at(quote);
        std::size_t pos = quote + 1;
        while (true) {
            if (pos >= src_.size()) return false;
            const char c = src_[pos];
            if (c == delimiter) break;
            if (c == '\\') {
                // Steps over the escaped character too, so `\"` doesn't end the string. This may
                // pass the end of the text, which the test at the top of the loop catches.
                pos += 2;
                continue;
            }
            // A character literal can't span lines; strings can.
            if (c == '\n' && delimiter == '\'') return false;
            ++pos;
        }
        if (!check_body(src_.substr(quote + 1, pos - quote - 1), kind)) return false;
        return literal(start, pos + 1);
    }

    // A raw string; `hashes` starts at the first `#` or the opening quote.
    bool raw_string(std::size_t start, std::size_t hashes, Quoted kind) {
        std::size_t pos = hashes;
        while (at(pos) == '#') ++pos;
        const std::size_t count = pos - hashes;
        // Rust allows at most 255 hashes. Anything but a quote after them, as in `br#x`, is
        // refused.
        if (count > 255 || at(pos) != '"') return false;
        // Only a quote followed by as many hashes ends the string, so `r#"a"b"#` has the body
        // `a"b`. With no hashes the first quote ends it.
        const std::string closing = "\"" + std::string(count, '#');
        const std::size_t body_start = pos + 1;
        const std::size_t found = src_.find(closing, body_start);
        if (found == std::string_view::npos) return false;
        if (!check_body(src_.substr(body_start, found - body_start), kind)) return false;
        return literal(start, found + closing.size());
    }

    // Emits the literal from `start` to `end` plus any identifier suffix.
    bool literal(std::size_t start, std::size_t end) {
        // The suffix stays part of the literal's text: for `1u8` the digits end at 1 and the scan
        // moves the end to 3. Strings may carry one as well.
        if (id_start_length(end) != 0) end = scan_ident(end);
        push(Literal{std::string(src_.substr(start, end - start)), span(start)});
        pos_ = end;
        return true;
    }

    std::size_t scan_digits(std::size_t pos, bool hex, bool& any) const {
        // `any` tells whether a real digit was seen; underscores are passed over without setting
        // it, so `0x_` can be refused.
        any = false;
        while (true) {
            const char c = at(pos);
            if (c == '_') {
                ++pos;
            } else if (hex ? is_hex_digit(c) : is_digit(c)) {
                any = true;
                ++pos;
            } else {
                return pos;
            }
        }
    }

    // Integer and float literals as the compiler's lexer splits them (`1..2` is `1` `..` `2`,
    // `1.` is a float, `1.foo` is `1` `.` `foo`).
    bool number() {
        const std::size_t start = pos_;
        std::size_t pos = start + 1;
        int base = 10;
        bool any = false;
        if (src_[start] == '0' && (at(pos) == 'b' || at(pos) == 'o' || at(pos) == 'x')) {
            base = at(pos) == 'b' ? 2 : at(pos) == 'o' ? 8 : 16;
            const std::size_t digits = pos + 1;
            pos = scan_digits(digits, base == 16, any);
            if (!any) return false;
            // The digits of `0b12` were scanned as decimal so that the 2 is refused here, not
            // split off as a token of its own.
            if (base != 16) {
                for (std::size_t i = digits; i < pos; ++i) {
                    if (src_[i] != '_' && src_[i] - '0' >= base) return false;
                }
            }
        } else {
            pos = scan_digits(pos, false, any);
        }
        bool is_float = false;
        // A `.` belongs to the number unless a second `.` or an identifier start follows, which
        // leaves ranges, method calls and fields intact.
        if (at(pos) == '.' && at(pos + 1) != '.' && id_start_length(pos + 1) == 0) {
            is_float = true;
            ++pos;
            // After a bare `1.` there is no exponent to look for: in `1.e3` the `e` already
            // counted as an identifier start, giving `1` `.` `e3`.
            if (is_digit(at(pos))) {
                pos = scan_digits(pos, false, any);
                if ((at(pos) == 'e' || at(pos) == 'E') && !exponent(pos)) return false;
            }
        } else if (at(pos) == 'e' || at(pos) == 'E') {
            // In `0x1e3` the `e` was taken as a digit and doesn't reach this branch. `1em` is
            // refused, as an exponent without digits.
            is_float = true;
            if (!exponent(pos)) return false;
        }
        // Refuses forms such as `0x1.5` and `0b1e3`; only decimal numbers can be floats.
        if (is_float && base != 10) return false;
        return literal(start, pos);
    }

    // An exponent at `pos` (the `e`); needs at least one digit.
    bool exponent(std::size_t& pos) const {
        // Moves the caller's `pos` past the exponent: for `e-7` past the letter, the sign and the
        // digit.
        ++pos;
        if (at(pos) == '+' || at(pos) == '-') ++pos;
        bool any = false;
        pos = scan_digits(pos, false, any);
        return any;
    }

    std::string_view src_;
    std::optional<Span> fixed_;
    std::size_t pos_ = 0;
    // Innermost open group last; during run() it holds at least the top-level entry, which push()
    // relies on.
    std::vector<Open> stack_;
};

}  // namespace

std::optional<TokenStream> lex_source(std::string_view source) {
    return Lexer(source, std::nullopt).run();
}

std::optional<TokenStream> lex_with_span(std::string_view source, Span span) {
    return Lexer(source, span).run();
}

}  // namespace jorv::pm::testing
