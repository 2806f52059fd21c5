// What a document owns: its text, its tables and arrays, and the decoded copies of strings and
// keys that escapes or newline normalisation required. Internal to the reader.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toml/document.hpp"

namespace jorv::toml::detail {

/// A bump allocator for decoded texts; what it hands out stays put until it is destroyed.
class TextArena {
public:
    /// Copies `text` into the arena and returns the copy.
    std::string_view store(std::string_view text);

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
};

/// The occupied slots that placing the entries of `table` in its index has passed so far, over
/// every rebuild: the work the index did, for tests of its worst case.
std::size_t index_probes(const Table& table);

/// The heap block behind a Document; its address never changes, so views into it stay valid.
struct Storage {
    std::string text;
    Table root;
    std::deque<Table> tables;  // a deque keeps element addresses when it grows
    std::deque<Array> arrays;
    TextArena decoded;
};

}  // namespace jorv::toml::detail
