/*
 * Checks the TOML reader mostly through its public interface: a test hands text to
 * Document::parse, then either walks the resulting tables, items and arrays or reads the error's
 * line, column and description. The larger tests keep their inputs in a local table of cases and
 * run one loop over it, with SCOPED_TRACE putting the case in the failure message. Small
 * generators build the inputs that are too long to write out: deep nesting, long dotted keys, big
 * tables and keys whose hashes collide. Two tests reach into the detail namespace, for the index's
 * probe count and for the SipHash function itself.
 */
#include "toml/document.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toml/sip_hash.hpp"
#include "toml/storage.hpp"

namespace jorv::toml {
namespace {

// `depth` levels of nesting, alternating arrays and inline tables when `mixed`.
std::string nested(int depth, bool arrays, bool mixed, std::string_view key = "a") {
    // A depth of 2 with `mixed` gives `a = [{k = 1}]`: level 0 is an array, level 1 an inline
    // table.
    std::string open;
    std::string close;
    for (int i = 0; i < depth; ++i) {
        // `mixed` wins over `arrays`, which then has no effect.
        const bool array = mixed ? i % 2 == 0 : arrays;
        open += array ? "[" : "{k = ";
        // Closers go in at the front, so the innermost level is closed first and the brackets pair
        // up.
        close.insert(0, array ? "]" : "}");
    }
    return std::string(key) + " = " + open + "1" + close + "\n";
}

// A dotted key of `parts` parts.
std::string dotted(int parts) {
    // The first part is already there, so the loop starts at 1: three parts give `k.k.k`. The
    // repeated name is no duplicate, since each part is looked up in the table of the part before
    // it.
    std::string key = "k";
    for (int i = 1; i < parts; ++i) key += ".k";
    return key;
}

// A table big enough to be looked up through its index.
std::string big_table() {
    // The keys run from k0 to k99, so k57 is present and k100 is the first one absent; the look-up
    // cases rely on both.
    std::string text;
    for (int i = 0; i < 100; ++i) text += "k" + std::to_string(i) + " = 1\n";
    return text;
}

// One document and whether the parser must accept it; `name` only labels a failure.
struct LimitCase {
    std::string name;
    std::string text;
    bool valid;
};

// The limits are tested in pairs, the last accepted size and the first refused one. Values may
// nest 80 deep, while keys may have 81 parts: in a key/value pair the last part names the value,
// so 81 parts put 80 tables around it. The case with two values of depth 80 fails if the depth is
// not given back after the first one.
TEST(TomlDocument, LimitsAndByteOrderMark) {
    const std::vector<LimitCase> cases = {
        {"80 arrays", nested(80, true, false), true},
        {"81 arrays", nested(81, true, false), false},
        {"80 inline tables", nested(80, false, false), true},
        {"81 inline tables", nested(81, false, false), false},
        {"80 mixed", nested(80, true, true), true},
        {"81 mixed", nested(81, true, true), false},
        {"81 parts in a key/value pair", dotted(81) + " = 1\n", true},
        {"82 parts in a key/value pair", dotted(82) + " = 1\n", false},
        {"81 parts in an inline table key", "a = {" + dotted(81) + " = 1}\n", true},
        {"82 parts in an inline table key", "a = {" + dotted(82) + " = 1}\n", false},
        {"81 parts in a table header", "[" + dotted(81) + "]\n", true},
        {"82 parts in a table header", "[" + dotted(82) + "]\n", false},
        {"81 parts in an array header", "[[" + dotted(81) + "]]\n", true},
        {"82 parts in an array header", "[[" + dotted(82) + "]]\n", false},
        {"depth counts down after a value", nested(80, true, true) + nested(80, false, true, "b"),
         true},
        {"leading byte-order mark",
         "\xEF\xBB\xBF"
         "a = 1\n",
         true},
        {"byte-order mark only", "\xEF\xBB\xBF", true},
        {"byte-order mark after the start",
         "a = 1\n\xEF\xBB\xBF"
         "b = 1\n",
         false},
        {"two byte-order marks",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "a = 1\n",
         false},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = Document::parse(c.text);
        EXPECT_EQ(document.has_value(), c.valid);
    }
    // Acceptance alone would not show that the mark was dropped; it could have become part of the
    // first key. Finding plain `a` rules that out.
    const auto bom = Document::parse(
        "\xEF\xBB\xBF"
        "a = 1\n");
    ASSERT_TRUE(bom);
    ASSERT_NE(bom->root().find("a"), nullptr);
    EXPECT_EQ(bom->root().find("a")->integer(), 1);
}

// A document, a chain of keys to follow in it, and what the last key must lead to.
struct LookupCase {
    std::string name;
    std::string text;
    std::vector<std::string> path;  // looked up from the root, each step in the table before
    std::optional<Kind> kind;       // nullopt: the last look-up gives nothing
    bool gives_table;
};

// Covers how each way of writing a table, array or scalar shows up in kind() and table(). An array
// of tables gives no table of its own, so `gives_table` is false for it although its elements are
// tables.
TEST(TomlDocument, LookUp) {
    const std::vector<LookupCase> cases = {
        {"section", "[dependencies]\njorv = \"1\"\n", {"dependencies"}, Kind::Table, true},
        {"key in a section",
         "[dependencies]\njorv = \"1\"\n",
         {"dependencies", "jorv"},
         Kind::String,
         false},
        {"table made by a header below it",
         "[dependencies.jorv]\nversion = \"1\"\n",
         {"dependencies", "jorv"},
         Kind::Table,
         true},
        {"table made by dotted keys",
         "dependencies.jorv.version = \"1\"\n",
         {"dependencies", "jorv"},
         Kind::Table,
         true},
        {"inline table",
         "dependencies = { jorv = \"1\" }\n",
         {"dependencies"},
         Kind::InlineTable,
         true},
        {"key in an inline table",
         "dependencies = { jorv = \"1\" }\n",
         {"dependencies", "jorv"},
         Kind::String,
         false},
        {"empty inline table", "dependencies = {}\n", {"dependencies"}, Kind::InlineTable, true},
        {"array of tables",
         "[[dependencies]]\njorv = 1\n",
         {"dependencies"},
         Kind::ArrayOfTables,
         false},
        {"array", "dependencies = [{ jorv = 1 }]\n", {"dependencies"}, Kind::Array, false},
        {"string", "dependencies = 'jorv'\n", {"dependencies"}, Kind::String, false},
        {"integer", "dependencies = 1\n", {"dependencies"}, Kind::Integer, false},
        {"float", "dependencies = 1.5\n", {"dependencies"}, Kind::Float, false},
        {"boolean", "dependencies = true\n", {"dependencies"}, Kind::Boolean, false},
        {"offset date-time", "d = 1979-05-27T07:32:00Z\n", {"d"}, Kind::OffsetDateTime, false},
        {"local date-time", "d = 1979-05-27 07:32\n", {"d"}, Kind::LocalDateTime, false},
        {"local date", "d = 1979-05-27\n", {"d"}, Kind::LocalDate, false},
        {"local time", "d = 07:32:00.5\n", {"d"}, Kind::LocalTime, false},
        {"quoted key equals bare key",
         "\"dependencies\" = {}\n",
         {"dependencies"},
         Kind::InlineTable,
         true},
        {"literal quoted dotted part",
         "'dev-dependencies'.jorv = 1\n",
         {"dev-dependencies", "jorv"},
         Kind::Integer,
         false},
        {"escapes are decoded", "\"j\\u006Frv\" = 1\n", {"jorv"}, Kind::Integer, false},
        {"absent key", "[dependencies]\n", {"dev-dependencies"}, std::nullopt, false},
        {"keys are case-sensitive", "[dependencies]\n", {"Dependencies"}, std::nullopt, false},
        {"no folding of - and _",
         "dev-dependencies = {}\n",
         {"dev_dependencies"},
         std::nullopt,
         false},
        {"absent key in a big table", big_table(), {"k100"}, std::nullopt, false},
        {"present key in a big table", big_table(), {"k57"}, Kind::Integer, false},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = Document::parse(c.text);
        ASSERT_TRUE(document) << document.error().description;
        const Table* table = &document->root();
        const Item* item = nullptr;
        // For {"dependencies", "jorv"} the first step finds the section and makes it `table`; the
        // second finds the string in it and leaves `table` null. A null before the last step means
        // the path is broken, and the ASSERT ends the whole test there instead of dereferencing
        // it.
        for (const std::string& key : c.path) {
            ASSERT_NE(table, nullptr);
            item = table->find(key);
            table = item != nullptr ? item->table() : nullptr;
        }
        // An absent key must give a null item, so this case has to leave before the checks below,
        // which dereference both the item and the expected kind.
        if (!c.kind) {
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->kind(), *c.kind);
        EXPECT_EQ(item->table() != nullptr, c.gives_table);
        // is_inline() must agree with the kind: true for `{ ... }`, false for tables made by
        // headers or dotted keys.
        if (table != nullptr) {
            EXPECT_EQ(table->is_inline(), *c.kind == Kind::InlineTable);
        }
    }
}

// One document holds a value of nearly every kind, with the spellings that need decoding. The C++
// literal doubles the backslashes meant for the TOML parser, while its `\r\n` are real line ends.
TEST(TomlDocument, WalksEntriesAndValues) {
    const auto document = Document::parse(
        "s = \"a\\tb\\e\\xE9\"\nm = '''\r\nx\r\ny'''\ni = -9_223_372_036_854_775_808\n"
        "h = 0xdead_BEEF\nf = -2E-2\nn = -inf\nb = false\nd = 1979-05-27 07:32Z\n"
        "a = [1, 'two', [3]]\n[[t]]\n[[t]]\nk = 1\n");
    ASSERT_TRUE(document) << document.error().description;
    const Table& root = document->root();
    std::vector<std::string_view> keys;
    // Entries come in document order, and `t` appears once although two headers name it, since
    // both add to one array.
    for (const Table::Entry& entry : root.entries()) keys.push_back(entry.key);
    EXPECT_EQ(keys,
              (std::vector<std::string_view>{"s", "m", "i", "h", "f", "n", "b", "d", "a", "t"}));
    // The escape \xE9 names a code point, not a byte, so it comes out as the two UTF-8 bytes C3
    // A9; \e is the byte 1B.
    EXPECT_EQ(root.find("s")->string(), "a\tb\x1B\xC3\xA9");
    // The line end right after the opening quotes is dropped, and the CR LF between x and y
    // becomes a single line feed.
    EXPECT_EQ(root.find("m")->string(), "x\ny");
    // The magnitude is one more than INT64_MAX, so a parser that read the digits first and negated
    // afterwards would overflow.
    EXPECT_EQ(root.find("i")->integer(), INT64_MIN);
    EXPECT_EQ(root.find("h")->integer(), 0xdeadbeef);
    EXPECT_DOUBLE_EQ(root.find("f")->floating(), -0.02);
    EXPECT_TRUE(std::isinf(root.find("n")->floating()) && root.find("n")->floating() < 0);
    EXPECT_FALSE(root.find("b")->boolean());
    // Date-times keep the document's spelling, here a space as separator and no seconds.
    EXPECT_EQ(root.find("d")->date_time(), "1979-05-27 07:32Z");
    const Array* array = root.find("a")->array();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->size(), 3u);
    EXPECT_EQ((*array)[1].string(), "two");
    EXPECT_EQ((*array)[2].array()->size(), 1u);
    const Array* tables = root.find("t")->array();
    ASSERT_EQ(tables->size(), 2u);
    // A key belongs to the latest `[[t]]`, so the first element stays empty and the second holds
    // `k`.
    EXPECT_EQ(tables->items()[0].table()->size(), 0u);
    EXPECT_EQ(tables->items()[1].table()->find("k")->integer(), 1);
}

TEST(TomlDocument, ViewsSurviveMoves) {
    // A short text lives in the string's own buffer, which a move of a std::string would not keep.
    auto parsed = Document::parse("a='b'");
    ASSERT_TRUE(parsed);
    // Two moves in a row; from here only `other` may be read, as the earlier objects have been
    // moved from.
    Document document = std::move(*parsed);
    Document other = std::move(document);
    EXPECT_EQ(other.root().find("a")->string(), "b");
    EXPECT_EQ(other.text(), "a='b'");
}

// `count` bare keys whose plain hashes agree in their low `bits` bits, so that they all start
// their probes at one slot of any index of up to 2^bits slots.
std::vector<std::string> colliding_keys(std::size_t count, int bits) {
    // Ten bits give the mask 1023.
    const std::size_t mask = (std::size_t{1} << bits) - 1;
    std::vector<std::string> keys;
    for (std::size_t i = 0; keys.size() < count; ++i) {
        std::string key = "k" + std::to_string(i);
        // About one candidate in 1024 passes when 10 bits must be zero, so 513 keys take around
        // half a million tries. The counter makes every key distinct, so they collide in the hash
        // without being duplicates.
        if ((std::hash<std::string_view>{}(key)&mask) == 0) keys.push_back(std::move(key));
    }
    return keys;
}

TEST(TomlDocument, CollidingKeysKeepTheIndexLinear) {
    // 512 entries end in an index of 1024 slots: every key starts at slot 0 of each index the
    // table goes through. Probing in one run would pass about count^2 / 2 = 131,072 slots.
    const std::size_t count = 512;
    // One key more than needed is made and taken out again: `absent` collides with the stored keys
    // too, so looking it up cannot end early at an empty first slot of the plain hash.
    std::vector<std::string> keys = colliding_keys(count + 1, 10);
    const std::string absent = keys.back();
    keys.pop_back();
    std::string text = "[package.metadata]\n";
    for (const std::string& key : keys) text += key + " = 1\n";
    const auto document = Document::parse(text);
    ASSERT_TRUE(document) << document.error().description;
    const Table* metadata = document->root().find("package")->table()->find("metadata")->table();
    ASSERT_NE(metadata, nullptr);
    // The limit is 16 * 512 = 8,192 passed slots, summed over all rebuilds and far below the
    // 131,072 of a single run.
    EXPECT_LE(detail::index_probes(*metadata), 16 * count);
    // The switched index still finds every key, and nothing else.
    ASSERT_EQ(metadata->size(), count);
    // Rebuilding the index must not disturb the entries, which still stand in the order the keys
    // were written.
    for (std::size_t i = 0; i < count; ++i) {
        const Item* item = metadata->find(keys[i]);
        ASSERT_NE(item, nullptr) << keys[i];
        EXPECT_EQ(item->integer(), 1);
        EXPECT_EQ(metadata->entries()[i].key, keys[i]);
    }
    EXPECT_EQ(metadata->find(absent), nullptr);

    // The same keys in an inline table and as dotted keys go through the same index.
    std::string dotted = "a = {";
    // Gives `a = {k1.x = 1, k2.x = 1}` with the colliding names, so each one becomes a subtable of
    // `a` and passes through the index of `a`. The local string hides the helper function of the
    // same name.
    for (std::size_t i = 0; i < count; ++i) dotted += (i ? ", " : "") + keys[i] + ".x = 1";
    const auto inline_document = Document::parse(dotted + "}\n");
    ASSERT_TRUE(inline_document) << inline_document.error().description;
    EXPECT_LE(detail::index_probes(*inline_document->root().find("a")->table()), 16 * count);
}

// The published vectors are for SipHash-2-4, so the test instantiates that; the index's 1-3
// variant comes from the same template and differs only in its round counts. Read as
// little-endian, the key bytes 00 to 07 become 0x0706050403020100.
TEST(TomlDocument, SipHashMatchesTheReferenceVectors) {
    // The reference key 00 01 .. 0f; messages 00 01 .. of each length.
    const detail::SipKey key{0x0706050403020100, 0x0f0e0d0c0b0a0908};
    // Built byte by byte because the message starts with a zero byte, at which a string made from
    // a plain literal would end.
    std::string message;
    for (char c = 0; c < 15; ++c) message += c;
    EXPECT_EQ((detail::sip_hash<2, 4>(key, "")), 0x726fdb47dd0e0e31u);
    // Fifteen bytes make one whole word and a tail of seven, which with the length byte fills the
    // last word exactly. The empty message above exercises the last word alone.
    EXPECT_EQ((detail::sip_hash<2, 4>(key, message)), 0xa129ca6149be45e5u);
}

// Lines and columns count from 1, and columns count characters, not bytes: in `s = 'é\x01'` the
// control character is at column 7 although é takes two bytes.
struct ErrorCase {
    std::string text;
    std::size_t line;
    std::size_t column;
    std::string description;
};

// The position is that of the offending token: the second `a` for a duplicate key, the name inside
// the brackets for a repeated header, and one past the last character when the document ends too
// soon.
TEST(TomlDocument, ErrorsCarryPositionAndDescription) {
    const std::vector<ErrorCase> cases = {
        {"a = 1\na = 2\n", 2, 1, "duplicate key `a`"},
        {"[x]\nkey \"v\"\n", 2, 5, "expected `=` after a key, found `\"`"},
        {"[a]\n[a]\n", 2, 2, "table `a` is defined twice"},
        {"a = { b = 1 }\na.c = 2\n", 2, 1, "dotted keys cannot add to inline table `a`"},
        {"é = 1", 1, 1, "expected a key or a table header, found a non-ASCII character"},
        {"s = 'é\x01'", 1, 7, "control character U+0001 is not allowed in a literal string"},
        {"a = 1\r", 1, 6, "a carriage return must be followed by a line feed"},
        {"a = \"\xC0\xAF\"", 1, 6, "invalid UTF-8"},
        {"a = [1 2]", 1, 8, "expected `,` or `]` in an array, found `2`"},
        {"a = ", 1, 5, "expected a value, found the end of the document"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto document = Document::parse(c.text);
        // error() may only be read when parsing failed, so a document that is accepted ends the
        // test here.
        ASSERT_FALSE(document);
        EXPECT_EQ(document.error().line, c.line);
        EXPECT_EQ(document.error().column, c.column);
        EXPECT_EQ(document.error().description, c.description);
    }
}

}  // namespace
}  // namespace jorv::toml
