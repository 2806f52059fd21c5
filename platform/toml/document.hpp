// A read-only TOML 1.1.0 document that owns its text. (The consumer-facing interface; the
// reader may add to it, for instance what the conformance decoder needs to walk a document.)
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "support/expected.hpp"

namespace jorv::toml {

/// A parse failure: where (1-based line and column, byte offset) and what.
struct Error {
    std::size_t line = 0;
    std::size_t column = 0;
    std::size_t offset = 0;
    std::string description;
};

class Table;

/// What the caller can tell apart about an item.
enum class Kind {
    Table,          // a section, a table made by a header below it, or by dotted keys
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

class Document {
public:
    /// Parses a whole document; the document takes the text over. A leading UTF-8 byte-order mark
    /// is skipped.
    static Expected<Document, Error> parse(std::string text);

    const Table& root() const;
    // (the implementation decides the representation behind it)
};

}  // namespace jorv::toml
