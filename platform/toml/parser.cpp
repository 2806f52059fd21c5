// The structure of a document: expressions, keys, table headers, arrays and inline tables, and
// the rules that decide which table a key or a header may add to.
#include "toml/parser.hpp"

#include <cstdio>
#include <string>

namespace jorv::toml::detail {

namespace {

bool is_bare(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// How a byte shows in an error message.
std::string describe(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') return "a newline";
    if (u >= 0x80) return "a non-ASCII character";
    if (u < 0x20 || u == 0x7F) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "control character U+%04X", u);
        return buffer;
    }
    return std::string("`") + c + "`";
}

std::string kind_name(Kind kind) {
    switch (kind) {
        case Kind::Table:
            return "a table";
        case Kind::InlineTable:
            return "an inline table";
        case Kind::ArrayOfTables:
            return "an array of tables";
        case Kind::Array:
            return "an array";
        default:
            return "a value";
    }
}

}  // namespace

Parser::Parser(Storage& storage)
    : storage_(storage), text_(storage.text.c_str()), size_(storage.text.size()) {}

bool Parser::parse() {
    return parse_toml();
}

bool Parser::fail(std::size_t offset, std::string message) {
    if (error_.empty()) {
        error_offset_ = offset;
        error_ = std::move(message);
    }
    return false;
}

bool Parser::fail_unexpected(std::string_view context) {
    std::string message(context);
    message += at_end() ? ", found the end of the document" : ", found " + describe(peek());
    return fail_here(std::move(message));
}

bool Parser::fail_too_deep() {
    return fail_here("arrays and inline tables may nest at most " + std::to_string(kMaxDepth) +
                     " levels deep");
}

bool Parser::fail_key(const std::vector<KeyPart>& parts, std::size_t i, std::string_view before,
                      std::string_view after) {
    std::string message(before);
    message += " `";
    for (std::size_t k = 0; k <= i; ++k) {
        if (k > 0) message += '.';
        message += parts[k].text;
    }
    message += '`';
    message += after;
    return fail(parts[i].offset, std::move(message));
}

// toml = expression *( newline expression )
bool Parser::parse_toml() {
    if (size_ >= 3 && text_[0] == '\xEF' && text_[1] == '\xBB' && text_[2] == '\xBF') pos_ = 3;
    storage_.root.origin_ = Table::Origin::Header;
    current_ = &storage_.root;
    while (true) {
        if (!parse_expression()) return false;
        if (at_end()) return true;
    }
}

// expression =  ws [ comment ]
// expression =/ ws keyval ws [ comment ]
// expression =/ ws table ws [ comment ]
bool Parser::parse_expression() {
    skip_ws();
    std::string_view after;
    const char c = peek();
    if (c == '[') {
        if (!(peek(1) == '[' ? parse_array_table() : parse_std_table())) return false;
        after = "a table header";
    } else if (is_bare(c) || c == '"' || c == '\'') {
        if (!parse_keyval(*current_)) return false;
        after = "a key/value pair";
    } else if (!(c == '#' || c == '\n' || c == '\r' || at_end())) {
        return fail_unexpected("expected a key or a table header");
    }
    skip_ws();
    if (peek() == '#' && !parse_comment()) return false;
    return parse_newline(after);
}

// newline =  %x0A     ; LF
// newline =/ %x0D.0A  ; CRLF
bool Parser::parse_newline(std::string_view after) {
    if (at_end()) return true;
    if (peek() == '\n') {
        ++pos_;
        return true;
    }
    if (peek() == '\r' && peek(1) == '\n') {
        pos_ += 2;
        return true;
    }
    if (peek() == '\r') return fail_here("a carriage return must be followed by a line feed");
    return fail_unexpected("expected a newline after " + std::string(after));
}

// comment = comment-start-symbol *non-eol
// non-eol = %x09 / %x20-7E / non-ascii
bool Parser::parse_comment() {
    ++pos_;
    while (true) {
        const auto c = static_cast<unsigned char>(peek());
        if ((c >= 0x20 && c < 0x7F) || c == '\t') {
            ++pos_;
        } else if (c >= 0x80) {
            if (!parse_non_ascii()) return false;
        } else if (c == '\n' || c == '\r' || at_end()) {
            return true;  // the caller checks that a carriage return starts a CRLF
        } else {
            return fail_here(describe(peek()) + " is not allowed in a comment");
        }
    }
}

// ws = *wschar
// wschar = %x20 / %x09
void Parser::skip_ws() {
    while (peek() == ' ' || peek() == '\t') ++pos_;
}

// ws-comment-newline = *( wschar / [ comment ] newline )
bool Parser::skip_ws_comment_newline() {
    while (true) {
        const char c = peek();
        if (c == ' ' || c == '\t' || c == '\n') {
            ++pos_;
        } else if (c == '\r') {
            if (peek(1) != '\n')
                return fail_here("a carriage return must be followed by a line feed");
            pos_ += 2;
        } else if (c == '#') {
            if (!parse_comment()) return false;
        } else {
            return true;
        }
    }
}

// keyval = key keyval-sep val
// keyval-sep = ws %x3D ws ; =
bool Parser::parse_keyval(Table& table) {
    if (!parse_key(key_)) return false;
    skip_ws();
    if (peek() != '=') return fail_unexpected("expected `=` after a key");
    ++pos_;
    skip_ws();
    // Each part before the last names a table that this very key/value block made with dotted
    // keys, or a new one; tables of headers, inline tables and values are closed to it.
    Table* target = &table;
    for (std::size_t i = 0; i + 1 < key_.size(); ++i) {
        Item* item = target->find_mut(key_[i].text);
        if (item == nullptr) {
            target = new_table(*target, key_[i].text, Table::Origin::Dotted);
        } else if (item->kind() == Kind::Table &&
                   item->table_mut()->origin_ == Table::Origin::Dotted) {
            target = item->table_mut();
        } else if (item->kind() == Kind::Table) {
            return fail_key(key_, i, "dotted keys cannot add to table",
                            ", which is defined elsewhere");
        } else if (item->kind() == Kind::InlineTable) {
            return fail_key(key_, i, "dotted keys cannot add to inline table");
        } else {
            return fail_key(key_, i, "key", " holds " + kind_name(item->kind()) + ", not a table");
        }
    }
    const KeyPart last = key_.back();
    if (target->find_mut(last.text) != nullptr) {
        return fail_key(key_, key_.size() - 1, "duplicate key");
    }
    Item value;
    if (!parse_val(value)) return false;
    target->insert(last.text, value);
    return true;
}

// key = simple-key / dotted-key
// dotted-key = simple-key 1*( dot-sep simple-key )
// dot-sep   = ws %x2E ws  ; . Period
bool Parser::parse_key(std::vector<KeyPart>& parts) {
    parts.clear();
    while (true) {
        if (parts.size() == kMaxKeyParts) {
            return fail_here("a key may have at most " + std::to_string(kMaxKeyParts) +
                             " dotted parts");
        }
        KeyPart part;
        if (!parse_simple_key(part)) return false;
        parts.push_back(part);
        const std::size_t after = pos_;
        skip_ws();
        if (peek() != '.') {
            pos_ = after;
            return true;
        }
        ++pos_;
        skip_ws();
    }
}

// simple-key = quoted-key / unquoted-key
// unquoted-key = 1*( ALPHA / DIGIT / %x2D / %x5F ) ; A-Z / a-z / 0-9 / - / _
// quoted-key = basic-string / literal-string
bool Parser::parse_simple_key(KeyPart& part) {
    part.offset = pos_;
    const char c = peek();
    if (c == '"' || c == '\'') {
        if (peek(1) == c && peek(2) == c) return fail_here("a multi-line string cannot be a key");
        return c == '"' ? parse_basic_string(part.text) : parse_literal_string(part.text);
    }
    const std::size_t start = pos_;
    while (is_bare(peek())) ++pos_;
    if (pos_ == start) return fail_unexpected("expected a key");
    part.text = std::string_view(text_ + start, pos_ - start);
    return true;
}

// What both kinds of header share: the key between the brackets, `width` of them on each side,
// and the walk through every part but the last. The table that is to hold the last part, or
// nullptr after a fault.
Table* Parser::parse_header(std::size_t width, std::string_view what) {
    pos_ += width;
    skip_ws();
    if (!parse_key(key_)) return nullptr;
    skip_ws();
    for (std::size_t i = 0; i < width; ++i) {
        if (peek(i) != ']') {
            fail_unexpected("expected `" + std::string(width, ']') + "` to close " +
                            std::string(what));
            return nullptr;
        }
    }
    pos_ += width;
    Table* parent = &storage_.root;
    for (std::size_t i = 0; i + 1 < key_.size(); ++i) {
        parent = descend_header(*parent, key_, i);
        if (parent == nullptr) return nullptr;
    }
    return parent;
}

// std-table = std-table-open key std-table-close
// std-table-open  = %x5B ws     ; [ Left square bracket
// std-table-close = ws %x5D     ; ] Right square bracket
bool Parser::parse_std_table() {
    Table* parent = parse_header(1, "a table header");
    if (parent == nullptr) return false;
    const std::size_t last = key_.size() - 1;
    Item* item = parent->find_mut(key_[last].text);
    if (item == nullptr) {
        current_ = new_table(*parent, key_[last].text, Table::Origin::Header);
        return true;
    }
    if (item->kind() == Kind::Table) {
        Table* table = item->table_mut();
        if (table->origin_ == Table::Origin::Implicit) {
            // A table that only a longer header made so far may be defined once.
            table->origin_ = Table::Origin::Header;
            current_ = table;
            return true;
        }
        return fail_key(key_, last, "table",
                        table->origin_ == Table::Origin::Dotted
                            ? " is made by dotted keys and cannot be defined by a header"
                            : " is defined twice");
    }
    return fail_key(key_, last, "key", " holds " + kind_name(item->kind()) + ", not a table");
}

// array-table = array-table-open key array-table-close
// array-table-open  = %x5B.5B ws  ; [[ Double left square bracket
// array-table-close = ws %x5D.5D  ; ]] Double right square bracket
bool Parser::parse_array_table() {
    Table* parent = parse_header(2, "an array-of-tables header");
    if (parent == nullptr) return false;
    const std::size_t last = key_.size() - 1;
    Item* item = parent->find_mut(key_[last].text);
    Array* array = nullptr;
    if (item == nullptr) {
        array = &storage_.arrays.emplace_back();
        parent->insert(key_[last].text, Item::make_array(Kind::ArrayOfTables, array));
    } else if (item->kind() == Kind::ArrayOfTables) {
        array = item->array_mut();
    } else {
        return fail_key(key_, last, "key",
                        " holds " + kind_name(item->kind()) + ", not an array of tables");
    }
    Table* table = &storage_.tables.emplace_back();
    table->origin_ = Table::Origin::Header;
    array->items_.push_back(Item::make_table(Kind::Table, table));
    current_ = table;
    return true;
}

// A header walks through tables of any origin but inline ones, and into the last table of an
// array of tables; the parts it finds missing become implicit tables.
Table* Parser::descend_header(Table& table, const std::vector<KeyPart>& parts, std::size_t i) {
    Item* item = table.find_mut(parts[i].text);
    if (item == nullptr) return new_table(table, parts[i].text, Table::Origin::Implicit);
    switch (item->kind()) {
        case Kind::Table:
            return item->table_mut();
        case Kind::ArrayOfTables:
            return item->array_mut()->items_.back().table_mut();
        case Kind::InlineTable:
            fail_key(parts, i, "a header cannot add to inline table");
            return nullptr;
        default:
            fail_key(parts, i, "key", " holds " + kind_name(item->kind()) + ", not a table");
            return nullptr;
    }
}

Table* Parser::new_table(Table& parent, std::string_view key, Table::Origin origin) {
    Table* table = &storage_.tables.emplace_back();
    table->origin_ = origin;
    parent.insert(key, Item::make_table(Kind::Table, table));
    return table;
}

// val = string / boolean / array / inline-table / date-time / float / integer
// string = ml-basic-string / basic-string / ml-literal-string / literal-string
// boolean = true / false
bool Parser::parse_val(Item& out) {
    std::string_view text;
    switch (peek()) {
        case '"':
            if (!(peek(1) == '"' && peek(2) == '"' ? parse_ml_basic_string(text)
                                                   : parse_basic_string(text))) {
                return false;
            }
            out = Item::make_string(text);
            break;
        case '\'':
            if (!(peek(1) == '\'' && peek(2) == '\'' ? parse_ml_literal_string(text)
                                                     : parse_literal_string(text))) {
                return false;
            }
            out = Item::make_string(text);
            break;
        case '[':
            return parse_array(out);
        case '{':
            return parse_inline_table(out);
        case 't':
            if (!parse_literal_word("true")) return false;
            out = Item::make_boolean(true);
            break;
        case 'f':
            if (!parse_literal_word("false")) return false;
            out = Item::make_boolean(false);
            break;
        default:
            if (!parse_number(out)) return false;
    }
    // Whatever the grammar lets follow a value: whitespace, a comment, a newline or a separator.
    switch (peek()) {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case '#':
        case ',':
        case ']':
        case '}':
            return true;
        default:
            return at_end() || fail_unexpected("expected the end of a value");
    }
}

bool Parser::parse_literal_word(std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (peek(i) != word[i]) return fail_unexpected("expected a value");
    }
    pos_ += word.size();
    return true;
}

// array = array-open [ array-values ] ws-comment-newline array-close
// array-values =  ws-comment-newline val ws-comment-newline array-sep array-values
// array-values =/ ws-comment-newline val ws-comment-newline [ array-sep ]
bool Parser::parse_array(Item& out) {
    const DepthGuard guard(depth_);
    if (depth_ > kMaxDepth) return fail_too_deep();
    ++pos_;
    Array* array = &storage_.arrays.emplace_back();
    out = Item::make_array(Kind::Array, array);
    while (true) {
        if (!skip_ws_comment_newline()) return false;
        if (peek() == ']') break;
        Item item;
        if (!parse_val(item)) return false;
        array->items_.push_back(item);
        if (!skip_ws_comment_newline()) return false;
        if (peek() == ']') break;
        if (peek() != ',') return fail_unexpected("expected `,` or `]` in an array");
        ++pos_;
    }
    ++pos_;
    return true;
}

// inline-table = inline-table-open [ inline-table-keyvals ] ws-comment-newline inline-table-close
// inline-table-keyvals =  ws-comment-newline keyval ws-comment-newline inline-table-sep
//                         inline-table-keyvals
// inline-table-keyvals =/ ws-comment-newline keyval ws-comment-newline [ inline-table-sep ]
bool Parser::parse_inline_table(Item& out) {
    const DepthGuard guard(depth_);
    if (depth_ > kMaxDepth) return fail_too_deep();
    ++pos_;
    Table* table = &storage_.tables.emplace_back();
    table->origin_ = Table::Origin::Inline;
    out = Item::make_table(Kind::InlineTable, table);
    while (true) {
        if (!skip_ws_comment_newline()) return false;
        if (peek() == '}') break;
        if (!parse_keyval(*table)) return false;
        if (!skip_ws_comment_newline()) return false;
        if (peek() == '}') break;
        if (peek() != ',') return fail_unexpected("expected `,` or `}` in an inline table");
        ++pos_;
    }
    ++pos_;
    return true;
}

}  // namespace jorv::toml::detail
