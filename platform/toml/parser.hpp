// The TOML 1.1.0 reader: one pass over the bytes of a document, one member function per grammar
// production (the ABNF rule quoted above each), building the tables of a Storage. Internal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toml/document.hpp"
#include "toml/storage.hpp"

namespace jorv::toml::detail {

/// Arrays and inline tables may nest this deep (both kinds counted together).
inline constexpr int kMaxDepth = 80;
/// A key may have this many dotted parts, in a key/value pair and in a table header.
inline constexpr std::size_t kMaxKeyParts = 81;

/// Parses `storage.text` into `storage.root`.
class Parser {
public:
    explicit Parser(Storage& storage);

    /// Parses the whole text; false on the first fault, described by the two accessors below.
    bool parse();
    std::size_t error_offset() const { return error_offset_; }
    const std::string& error_message() const { return error_; }

private:
    // Counts one level of array or inline-table nesting for as long as it lives.
    class DepthGuard {
    public:
        explicit DepthGuard(int& depth) : depth_(++depth) {}
        ~DepthGuard() { --depth_; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;

    private:
        int& depth_;
    };

    // A key as written: its decoded parts and where each part starts.
    struct KeyPart {
        std::string_view text;
        std::size_t offset;
    };

    // The byte at `pos_ + ahead`. The text ends in a NUL that std::string guarantees, so a look
    // ahead is safe as long as every byte before it matched something other than NUL.
    char peek(std::size_t ahead = 0) const { return text_[pos_ + ahead]; }
    bool at_end() const { return pos_ >= size_; }
    bool fail(std::size_t offset, std::string message);
    bool fail_here(std::string message) { return fail(pos_, std::move(message)); }
    bool fail_unexpected(std::string_view context);
    bool fail_too_deep();

    // Structure (parser.cpp).
    bool parse_toml();
    bool parse_expression();
    bool parse_newline(std::string_view after);
    bool parse_comment();
    void skip_ws();
    bool skip_ws_comment_newline();
    bool parse_keyval(Table& table);
    bool parse_key(std::vector<KeyPart>& parts);
    bool parse_simple_key(KeyPart& part);
    bool parse_std_table();
    bool parse_array_table();
    Table* parse_header(std::size_t width, std::string_view what);
    bool parse_val(Item& out);
    bool parse_array(Item& out);
    bool parse_inline_table(Item& out);
    bool parse_literal_word(std::string_view word);

    // Table building.
    Table* new_table(Table& parent, std::string_view key, Table::Origin origin);
    Table* descend_header(Table& table, const std::vector<KeyPart>& parts, std::size_t i);
    bool fail_key(const std::vector<KeyPart>& parts, std::size_t i, std::string_view before,
                  std::string_view after = {});

    // Strings (parser_strings.cpp).
    bool parse_basic_string(std::string_view& out);
    bool parse_ml_basic_string(std::string_view& out);
    bool parse_literal_string(std::string_view& out);
    bool parse_ml_literal_string(std::string_view& out);
    bool parse_ml_string(char delimiter, std::string_view what, std::string_view& out);
    bool parse_escaped(std::string& out);
    bool parse_mlb_escaped_nl();
    bool parse_non_ascii();
    bool fail_string_char(std::string_view what);

    // Numbers and date-times (parser_values.cpp).
    bool parse_number(Item& out);
    bool parse_prefixed_int(Item& out, int base);
    bool parse_special_float(Item& out, bool negative);
    bool parse_date_time(Item& out);
    bool parse_full_date();
    bool parse_partial_time();
    bool parse_time_offset();
    bool parse_two_digits(int& value, int low, int high, std::string_view what);
    bool parse_digits(std::uint64_t& magnitude, bool& overflow);

    Storage& storage_;
    const char* text_;
    std::size_t size_;
    std::size_t pos_ = 0;
    Table* current_ = nullptr;  // the table that the current header opened
    int depth_ = 0;
    std::vector<KeyPart> key_;  // scratch for the key being parsed, reused
    std::string scratch_;       // scratch for decoding escapes, reused
    std::string number_;        // scratch for float digits without underscores
    std::size_t error_offset_ = 0;
    std::string error_;
};

}  // namespace jorv::toml::detail
