// A read-only TOML 1.1.0 document that owns its text: tables, arrays and scalar values whose
// strings are views into that text (or into decoded copies where escapes required them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.hpp"

namespace jorv::toml {

/// A parse failure: where (1-based line, 1-based column counted in characters, byte offset into
/// the text) and what.
struct Error {
    std::size_t line = 0;
    std::size_t column = 0;
    std::size_t offset = 0;
    std::string description;
};

class Table;
class Array;

namespace detail {
class Parser;
struct Storage;
std::size_t index_probes(const Table& table);
}  // namespace detail

/// What the caller can tell apart about an item.
enum class Kind {
    Table,  // a section, a table made by a header below it, or by dotted keys
    InlineTable,
    ArrayOfTables,
    Array,
    String,
    Integer,
    Float,
    Boolean,
    OffsetDateTime,
    LocalDateTime,
    LocalDate,
    LocalTime,
};

/// One value of a document: a table, an array or a scalar. Accessors of another kind give
/// nothing (nullptr, zero, false or an empty text).
class Item {
public:
    /// The boolean false.
    Item() = default;

    Kind kind() const { return kind_; }
    /// The table behind a Kind::Table or Kind::InlineTable item; nullptr for every other kind.
    const Table* table() const;
    /// The elements behind a Kind::Array or Kind::ArrayOfTables item; nullptr otherwise.
    const Array* array() const;
    /// The decoded text of a Kind::String item.
    std::string_view string() const;
    /// The value of a Kind::Integer item.
    std::int64_t integer() const { return kind_ == Kind::Integer ? value_.integer : 0; }
    /// The value of a Kind::Float item.
    double floating() const { return kind_ == Kind::Float ? value_.floating : 0.0; }
    /// The value of a Kind::Boolean item.
    bool boolean() const { return kind_ == Kind::Boolean && value_.boolean; }
    /// The text of a date-time item (any of the four kinds) as written in the document.
    std::string_view date_time() const;

private:
    friend class detail::Parser;

    struct Text {
        const char* data;
        std::size_t size;
    };
    union Value {
        std::int64_t integer;
        double floating;
        bool boolean;
        Table* table;
        Array* array;
        Text text;
    };

    Item(Kind kind, Value value) : kind_(kind), value_(value) {}

    // The parser's factories. Tables, arrays and texts belong to the document being built.
    static Item make_table(Kind kind, Table* table) { return {kind, {.table = table}}; }
    static Item make_array(Kind kind, Array* array) { return {kind, {.array = array}}; }
    static Item make_string(std::string_view text) { return make_text(Kind::String, text); }
    static Item make_date_time(Kind kind, std::string_view text) { return make_text(kind, text); }
    static Item make_integer(std::int64_t value) { return {Kind::Integer, {.integer = value}}; }
    static Item make_float(double value) { return {Kind::Float, {.floating = value}}; }
    static Item make_boolean(bool value) { return {Kind::Boolean, {.boolean = value}}; }
    static Item make_text(Kind kind, std::string_view text) {
        return {kind, {.text = {text.data(), text.size()}}};
    }

    // What the parser adds to: the table or the array behind the item, as table() and array().
    Table* table_mut() const {
        return kind_ == Kind::Table || kind_ == Kind::InlineTable ? value_.table : nullptr;
    }
    Array* array_mut() const {
        return kind_ == Kind::Array || kind_ == Kind::ArrayOfTables ? value_.array : nullptr;
    }

    Kind kind_ = Kind::Boolean;
    Value value_{.integer = 0};
};

/// A table or an inline table: its entries in the order the document defines them.
class Table {
public:
    struct Entry {
        std::string_view key;  // decoded key text
        Item item;
    };

    /// The item under `key` (compared byte for byte after decoding), or nullptr when absent.
    const Item* find(std::string_view key) const;
    /// Whether the table was written as an inline table `{ ... }`.
    bool is_inline() const { return origin_ == Origin::Inline; }
    /// The entries in definition order.
    std::span<const Entry> entries() const { return entries_; }
    /// The number of entries.
    std::size_t size() const { return entries_.size(); }

private:
    friend class detail::Parser;
    friend std::size_t detail::index_probes(const Table& table);

    // How the table came to be; decides what may still add to it while parsing.
    enum class Origin : std::uint8_t { Implicit, Header, Dotted, Inline };

    Item* find_mut(std::string_view key);
    void insert(std::string_view key, Item item);
    void rebuild_index(std::size_t slots);
    bool place(std::size_t entry);
    std::size_t hash_of(std::string_view key) const;

    std::vector<Entry> entries_;
    std::vector<std::uint32_t> index_;  // open addressing: entry index + 1, 0 = free
    Origin origin_ = Origin::Implicit;
    bool keyed_ = false;        // the index hashes with the per-process key
    std::uint32_t probes_ = 0;  // occupied slots passed while placing entries, for tests
};

/// The elements of an array or of an array of tables.
class Array {
public:
    /// The elements in document order.
    std::span<const Item> items() const { return items_; }
    /// The number of elements.
    std::size_t size() const { return items_.size(); }
    /// The element at `i`, which must be below size().
    const Item& operator[](std::size_t i) const { return items_[i]; }

private:
    friend class detail::Parser;
    std::vector<Item> items_;
};

/// A parsed document; movable, read-only, and owner of its text and of every table in it.
class Document {
public:
    /// Parses a whole document; the document takes the text over. A leading UTF-8 byte-order mark
    /// is skipped.
    static Expected<Document, Error> parse(std::string text);

    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    /// The root table.
    const Table& root() const;
    /// The whole text the document was parsed from.
    std::string_view text() const;

private:
    explicit Document(std::unique_ptr<detail::Storage> storage);

    // On the heap so that the views into the text and the tables survive a move.
    std::unique_ptr<detail::Storage> storage_;
};

}  // namespace jorv::toml
