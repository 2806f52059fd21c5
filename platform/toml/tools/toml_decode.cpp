// Reads a TOML document from the file named by the one argument, or from standard input, and
// prints it as toml-test's tagged JSON. Exits 1 with the error on standard error when the
// document is invalid, 2 when the input cannot be read.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "toml/document.hpp"

namespace {

using jorv::toml::Array;
using jorv::toml::Item;
using jorv::toml::Kind;
using jorv::toml::Table;

void write_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters in the comparison with 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            // Needs seven bytes: backslash, `u`, four digits and the terminating zero.
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    out += '"';
}

// The value is a JSON string whatever the type, as in {"type":"integer","value":"1"}. `type` is
// written without escaping, so callers must pass plain names.
void write_scalar(std::string& out, std::string_view type, std::string_view value) {
    out += "{\"type\":\"";
    out += type;
    out += "\",\"value\":";
    write_string(out, value);
    out += '}';
}

std::string format_float(double value) {
    // Handled first so that the sign of a NaN is never printed.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // whatever the locale: 1.0 gives `1`. It adds no terminating zero, hence the explicit end
    // below.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The RFC 3339 form: upper-case `T` and `Z`, and seconds where the document left them out.
std::string format_date_time(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == 't' || c == ' ') c = 'T';
        if (c == 'z') c = 'Z';
    }
    // The first colon follows the hour, even when an offset has one too. In `1979-05-27T07:32Z` it
    // is at 13, and 13 + 6 exceeds the size of 17, so `:00` goes in at 16, before the `Z`. With
    // `+01:00` the text is long enough, but the character at 16 is `+`, not a colon. The size test
    // must come first, as it keeps the index in range.
    const std::size_t time = out.find(':');
    if (time != std::string::npos && (time + 6 > out.size() || out[time + 3] != ':')) {
        out.insert(time + 3, ":00");
    }
    return out;
}

// Declared early because items, tables and arrays write each other recursively.
void write_item(std::string& out, const Item& item);

// Tables become plain JSON objects without a type tag, in entry order; an empty one gives `{}`.
void write_table(std::string& out, const Table& table) {
    out += '{';
    bool first = true;
    for (const Table::Entry& entry : table.entries()) {
        if (!first) out += ',';
        first = false;
        write_string(out, entry.key);
        out += ':';
        write_item(out, entry.item);
    }
    out += '}';
}

void write_array(std::string& out, const Array& array) {
    out += '[';
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (i > 0) out += ',';
        write_item(out, array[i]);
    }
    out += ']';
}

// Containers recurse and scalars are tagged. The kind decides which accessor may be called, so a
// new kind needs its own case: there is no default, and it would otherwise write nothing and leave
// broken JSON.
void write_item(std::string& out, const Item& item) {
    switch (item.kind()) {
        case Kind::Table:
        case Kind::InlineTable:
            write_table(out, *item.table());
            break;
        case Kind::Array:
        case Kind::ArrayOfTables:
            write_array(out, *item.array());
            break;
        case Kind::String:
            write_scalar(out, "string", item.string());
            break;
        case Kind::Integer:
            write_scalar(out, "integer", std::to_string(item.integer()));
            break;
        case Kind::Float:
            write_scalar(out, "float", format_float(item.floating()));
            break;
        case Kind::Boolean:
            write_scalar(out, "bool", item.boolean() ? "true" : "false");
            break;
        case Kind::OffsetDateTime:
            write_scalar(out, "datetime", format_date_time(item.date_time()));
            break;
        case Kind::LocalDateTime:
            write_scalar(out, "datetime-local", format_date_time(item.date_time()));
            break;
        // A date has no time part to complete, so it is written as it stands.
        case Kind::LocalDate:
            write_scalar(out, "date-local", item.date_time());
            break;
        case Kind::LocalTime:
            write_scalar(out, "time-local", format_date_time(item.date_time()));
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: toml_decode [file]\n";
        return 2;
    }
    std::string text;
    if (argc == 2) {
        // Binary mode keeps carriage returns, which the parser has rules for, from being
        // translated away.
        std::ifstream file(argv[1], std::ios::binary);
        if (!file) {
            std::cerr << "toml_decode: cannot open " << argv[1] << "\n";
            return 2;
        }
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } else {
        std::ostringstream input;
        // Empty input only sets the fail bit on `input`; str() still gives an empty text to parse.
        input << std::cin.rdbuf();
        text = input.str();
    }
    auto document = jorv::toml::Document::parse(std::move(text));
    if (!document) {
        const jorv::toml::Error& error = document.error();
        std::cerr << error.line << ":" << error.column << ": " << error.description << "\n";
        return 1;
    }
    // The result is built in full and printed only after a successful parse, so an invalid
    // document leaves standard output empty.
    std::string out;
    write_table(out, document->root());
    out += '\n';
    std::cout << out;
    return 0;
}
