/*
 * Classifies and copies tokens from one flat stream. The cursor's tests look ahead without moving;
 * its eat, expect and parse members run such a test first and advance only when it succeeds, so
 * after a failure the position is unchanged and the error carries the span of the token that did
 * not fit. Lookahead wraps the same tests and keeps a list of what was tried. The three functions
 * at the end copy whole runs of tokens and count angle brackets themselves, because `<` and `>`
 * arrive as single puncts, not as groups.
 */
#include "syntax/parse_stream.hpp"

#include <algorithm>
#include <iterator>

namespace jorv::syntax {

namespace {

// Each Stop value is one bit, so a set is tested by masking: Comma | Gt is 1 | 4 = 5, which
// contains Gt (5 & 4 = 4) but not Semi (5 & 16 = 0).
bool stops_at(Stop stop, Stop which) {
    return (static_cast<unsigned>(stop) & static_cast<unsigned>(which)) != 0;
}

// The `>` of `->`: a `>` right after a joint `-`.
bool is_arrow_head(const pm::TokenTree* prev, const pm::TokenTree& tok) {
    // The token alone cannot tell an arrow from a closing bracket, so callers pass the token they
    // took just before it, or null at the start of a run.
    if (!tok.is_punct('>') || prev == nullptr) return false;
    const pm::Punct* p = prev->punct();
    return p != nullptr && p->ch == '-' && p->spacing == pm::Spacing::Joint;
}

// The one token that groups without delimiters wrap, or `t` itself.
const pm::TokenTree* look_through(const pm::TokenTree* t) {
    // Wrappers can nest, hence the loop. A group without delimiters that holds no token or several
    // is returned as the group itself, and null comes back as null.
    while (t != nullptr) {
        const pm::Group* g = t->group();
        if (g == nullptr || g->delimiter != pm::Delimiter::None || g->stream.size() != 1) break;
        t = &g->stream.front();
    }
    return t;
}

// `'` joint and an identifier, exactly, possibly wrapped in groups without delimiters.
bool is_lifetime_group(const pm::Group& g) {
    if (g.delimiter != pm::Delimiter::None) return false;
    const pm::TokenStream& s = g.stream;
    // A single token can only be a further wrapper around the pair; a lone identifier or punct is
    // refused here.
    if (s.size() == 1) return s.front().group() != nullptr && is_lifetime_group(*s.front().group());
    return s.size() == 2 && s[0].is_punct('\'') && s[0].punct()->spacing == pm::Spacing::Joint &&
           s[1].ident() != nullptr;
}

std::string describe(char c) {
    return std::string("`") + c + "`";
}

}  // namespace

bool is_keyword(std::string_view text) {
    // The strict and reserved words of the Rust reference, `_` included, in byte order for a
    // binary search (every identifier of the input is looked up).
    static constexpr std::string_view keywords[] = {
        "Self",    "_",     "abstract", "as",     "async",  "await",  "become",  "box",
        "break",   "const", "continue", "crate",  "do",     "dyn",    "else",    "enum",
        "extern",  "false", "final",    "fn",     "for",    "if",     "impl",    "in",
        "let",     "loop",  "macro",    "match",  "mod",    "move",   "mut",     "override",
        "priv",    "pub",   "ref",      "return", "self",   "static", "struct",  "super",
        "trait",   "true",  "try",      "type",   "typeof", "unsafe", "unsized", "use",
        "virtual", "where", "while",    "yield"};
    // Byte order puts `Self` before `_` and `_` before the lowercase words. A word added out of
    // place stops the build instead of making the search miss entries.
    static_assert(std::is_sorted(std::begin(keywords), std::end(keywords)));
    // Eight is the length of the longest entries (`abstract`, `continue`, `override`), so longer
    // identifiers skip the search. A longer keyword in the table needs a larger bound here, or it
    // would never be found.
    return text.size() <= 8 && std::binary_search(std::begin(keywords), std::end(keywords), text);
}

const pm::TokenTree* ParseStream::peek_through(std::size_t n) const {
    return look_through(peek(n));
}

const pm::TokenTree& ParseStream::advance_through() {
    // The cursor moves by one outer token, so wrappers are consumed together with what they hold.
    // The reference points into the underlying stream and not into the cursor.
    return *look_through(&advance());
}

bool ParseStream::peek_punct(std::string_view op, std::size_t n) const {
    for (std::size_t i = 0; i < op.size(); ++i) {
        const pm::TokenTree* t = peek_through(n + i);
        const pm::Punct* p = t != nullptr ? t->punct() : nullptr;
        if (p == nullptr || p->ch != op[i]) return false;
        // The spacing of the last character is left unchecked, so "<" also matches the start of
        // `<=` or `<<`; a caller that cares must rule those out itself. Inside `op` it matters: `:
        // :` with a blank does not match "::".
        if (i + 1 < op.size() && p->spacing != pm::Spacing::Joint) return false;
    }
    return true;
}

bool ParseStream::peek_keyword(std::string_view keyword, std::size_t n) const {
    const pm::TokenTree* t = peek_through(n);
    return t != nullptr && t->is_ident(keyword);
}

bool ParseStream::peek_group(pm::Delimiter delimiter, std::size_t n) const {
    // Looks at the outer token as it stands, so a group without delimiters can itself be asked
    // for.
    const pm::TokenTree* t = peek(n);
    return t != nullptr && t->group() != nullptr && t->group()->delimiter == delimiter;
}

bool ParseStream::peek_lifetime(std::size_t n) const {
    const pm::TokenTree* t = peek(n);
    // The two accepted forms differ in length: a wrapped lifetime is one token of this stream, a
    // bare one is two.
    if (t != nullptr && t->group() != nullptr) return is_lifetime_group(*t->group());
    const pm::TokenTree* name = peek_through(n + 1);
    return t != nullptr && t->is_punct('\'') && t->punct()->spacing == pm::Spacing::Joint &&
           name != nullptr && name->ident() != nullptr;
}

std::optional<pm::Punct> ParseStream::eat_punct(char c) {
    // The emptiness test comes first because peek_through gives null at the end.
    if (is_empty() || !peek_through()->is_punct(c)) return std::nullopt;
    return *advance_through().punct();
}

Result<pm::Punct> ParseStream::expect_punct(char c) {
    if (std::optional<pm::Punct> p = eat_punct(c)) return *p;
    return error(describe(c));
}

Result<pm::Ident> ParseStream::parse_ident(bool allow_self) {
    if (const pm::TokenTree* t = peek_through()) {
        if (const pm::Ident* i = t->ident()) {
            // The raw flag is kept apart from the text, so `r#type` has the text "type" and must
            // be let through before the keyword test sees it.
            if (i->raw || !is_keyword(i->text) || (allow_self && i->text == "Self")) {
                return *advance_through().ident();
            }
        }
    }
    return error("identifier");
}

Result<pm::Ident> ParseStream::parse_name() {
    if (const pm::TokenTree* t = peek_through()) {
        if (const pm::Ident* i = t->ident()) {
            const std::string_view text = i->text;
            // These four are in the keyword table, so parse_ident would refuse them; they are
            // taken here first. Their raw forms fall through to parse_ident, which accepts them.
            if (!i->raw && (text == "async" || text == "await" || text == "dyn" || text == "try")) {
                return *advance_through().ident();
            }
        }
    }
    return parse_ident();
}

Error ParseStream::error(std::string_view expected) const {
    if (is_empty()) {
        return Error(end_span_, "unexpected end of input, expected " + std::string(expected));
    }
    return Error(span(), "expected " + std::string(expected));
}

Result<void> ParseStream::expect_end() const {
    if (is_empty()) return {};
    return Error(span(), "unexpected token");
}

bool Lookahead::peek_punct(std::string_view op) {
    // Recorded before the test and whatever its result, so error() makes sense once every test
    // made on this object has failed. The order of the calls is the order in the message.
    expected_.push_back("`" + std::string(op) + "`");
    return input_->peek_punct(op);
}

bool Lookahead::peek_keyword(std::string_view keyword) {
    expected_.push_back("`" + std::string(keyword) + "`");
    return input_->peek_keyword(keyword);
}

bool Lookahead::peek_group(pm::Delimiter delimiter) {
    expected_.push_back(delimiter == pm::Delimiter::Brace         ? "`{`"
                        : delimiter == pm::Delimiter::Parenthesis ? "`(`"
                        : delimiter == pm::Delimiter::Bracket     ? "`[`"
                                                                  : "group");
    return input_->peek_group(delimiter);
}

Error Lookahead::error() const {
    std::string list;
    for (std::size_t i = 0; i < expected_.size(); ++i) {
        // The last entry is joined with " or ", earlier ones with ", ": three entries give "a, b
        // or c", two give "a or b".
        if (i > 0) list += i + 1 == expected_.size() ? " or " : ", ";
        list += expected_[i];
    }
    return input_->error(list);
}

pm::TokenStream parse_type_tokens(ParseStream& input, Stop stop) {
    pm::TokenStream out;
    std::size_t depth = 0;
    const pm::TokenTree* prev = nullptr;
    while (const pm::TokenTree* t = input.peek()) {
        // Inside angle brackets a stop token belongs to the type: in `Map<K, V>, x` the first
        // comma is copied at depth 1, and the second ends the run. The stop token itself stays in
        // the input for the caller.
        if (depth == 0) {
            if ((stops_at(stop, Stop::Comma) && t->is_punct(',')) ||
                (stops_at(stop, Stop::Eq) && t->is_punct('=')) ||
                (stops_at(stop, Stop::Semi) && t->is_punct(';')) ||
                (stops_at(stop, Stop::Brace) && input.peek_group(pm::Delimiter::Brace)) ||
                (stops_at(stop, Stop::Gt) && t->is_punct('>') && !is_arrow_head(prev, *t))) {
                break;
            }
        }
        if (t->is_punct('<')) {
            // Depth goes 1, 2, 1, 0 over `Vec<Vec<u8>>`, since `>>` is two puncts. The test for a
            // positive depth below keeps the unsigned counter from wrapping on an unmatched `>`.
            ++depth;
        } else if (t->is_punct('>') && depth > 0 && !is_arrow_head(prev, *t)) {
            --depth;
        }
        // Points into the input's stream, not into `out`, whose elements may move as it grows.
        prev = &input.advance();
        out.push_back(*prev);
    }
    return out;
}

pm::TokenStream parse_expr_tokens(ParseStream& input) {
    pm::TokenStream out;
    const pm::TokenTree* prev = nullptr;
    const pm::TokenTree* before_prev = nullptr;
    std::size_t depth = 0;   // inside a turbofish, a qualified path or a cast's type arguments
    bool cast_type = false;  // after `as`, while the type's path lasts
    while (const pm::TokenTree* t = input.peek()) {
        if (depth == 0 && t->is_punct(',')) break;
        // The flag outlives identifiers, `:` and `<`, the pieces of a path, and any other token at
        // depth zero clears it. In `x as usize + y < z` the `+` does so, and the `<` stays a
        // comparison.
        if (depth == 0 && t->is_ident("as")) {
            cast_type = true;
        } else if (depth == 0 && !t->ident() && !t->is_punct(':') && !t->is_punct('<')) {
            cast_type = false;
        }
        if (t->is_punct('<')) {
            // Once inside a bracketed list no comparison is expected, so each further `<` nests.
            if (depth > 0) {
                ++depth;
            } else {
                const pm::Punct* p = prev != nullptr ? prev->punct() : nullptr;
                const pm::Punct* pp = before_prev != nullptr ? before_prev->punct() : nullptr;
                const bool turbofish = p != nullptr && p->ch == ':' && pp != nullptr &&
                                       pp->ch == ':' && pp->spacing == pm::Spacing::Joint;
                // An operand starts at the beginning or after an operator; a joint punct
                // before it makes the `<` part of that operator (`<<`, `=<`).
                const bool operand =
                    prev == nullptr || (p != nullptr && p->spacing == pm::Spacing::Alone);
                // `x as Foo<A, B>`: the type's arguments hold commas too.
                const bool cast_arguments = cast_type && prev != nullptr && prev->ident();
                // Any other `<` is an operator and leaves the depth at zero, so a comma after it
                // still ends the expression. In `f::<A, B>(x), y` the turbofish raises the depth
                // to 1, the comma after `A` is copied, and the one before `y` ends the run.
                if (turbofish || operand || cast_arguments) depth = 1;
            }
        } else if (t->is_punct('>') && depth > 0 && !is_arrow_head(prev, *t)) {
            --depth;
        }
        // Must be saved before `prev` is overwritten; the turbofish test needs the last two
        // tokens.
        before_prev = prev;
        prev = &input.advance();
        out.push_back(*prev);
    }
    return out;
}

Result<pm::TokenStream> parse_angle_tokens(ParseStream& input) {
    pm::TokenStream out;
    if (!input.peek_punct("<")) return input.error("`<`");
    const pm::TokenTree* prev = &input.advance();
    out.push_back(*prev);
    std::size_t depth = 1;
    while (depth > 0) {
        const pm::TokenTree* t = input.peek();
        // Input that ends inside the list is reported at the end span. The tokens taken so far
        // stay consumed.
        if (t == nullptr) return input.error("`>`");
        if (t->is_punct('<')) {
            ++depth;
        } else if (t->is_punct('>') && !is_arrow_head(prev, *t)) {
            // The loop ends right after the matching bracket, so in `<A<B>>::c` the `::c` is left
            // for the caller.
            --depth;
        }
        prev = &input.advance();
        out.push_back(*prev);
    }
    return out;
}

}  // namespace jorv::syntax
