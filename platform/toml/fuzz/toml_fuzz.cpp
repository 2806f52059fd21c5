// Parses arbitrary bytes; a valid document is walked whole and every key must be found again
// through Table::find. Crashes, sanitizer reports and failed checks are the findings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toml/document.hpp"

namespace {

using jorv::toml::Item;
using jorv::toml::Table;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// An explicit stack: the tables of a document may nest thousands deep.
void walk(const Table& root) {
    std::vector<const Item*> items;
    std::vector<const Table*> tables{&root};
    while (!tables.empty() || !items.empty()) {
        if (!items.empty()) {
            const Item* item = items.back();
            items.pop_back();
            if (const Table* table = item->table()) tables.push_back(table);
            if (const auto* array = item->array()) {
                for (const Item& element : array->items()) items.push_back(&element);
            }
            continue;
        }
        const Table* table = tables.back();
        tables.pop_back();
        for (const Table::Entry& entry : table->entries()) {
            check(table->find(entry.key) == &entry.item);
            items.push_back(&entry.item);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const auto document = jorv::toml::Document::parse(std::move(text));
    if (!document) {
        const jorv::toml::Error& error = document.error();
        check(error.offset <= size && error.line >= 1 && error.column >= 1);
        check(!error.description.empty());
        return 0;
    }
    walk(document->root());
    return 0;
}
