#include "toml/document.hpp"

#include <cstring>
#include <functional>

#include "toml/parser.hpp"
#include "toml/storage.hpp"

namespace jorv::toml {

namespace {

// Tables up to this size are searched linearly; larger ones get a hash index.
constexpr std::size_t kLinearLimit = 8;

std::size_t hash_key(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

// 1-based line and column (in code points) of a byte offset.
void locate(std::string_view text, Error& error) {
    std::size_t line_start = 0;
    std::size_t line = 1;
    for (std::size_t i = 0; i < error.offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    std::size_t column = 1;
    for (std::size_t i = line_start; i < error.offset && i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    }
    error.line = line;
    error.column = column;
}

}  // namespace

const Table* Item::table() const {
    return kind_ == Kind::Table || kind_ == Kind::InlineTable ? value_.table : nullptr;
}

const Array* Item::array() const {
    return kind_ == Kind::Array || kind_ == Kind::ArrayOfTables ? value_.array : nullptr;
}

std::string_view Item::string() const {
    return kind_ == Kind::String ? std::string_view(value_.text.data, value_.text.size)
                                 : std::string_view();
}

std::string_view Item::date_time() const {
    switch (kind_) {
        case Kind::OffsetDateTime:
        case Kind::LocalDateTime:
        case Kind::LocalDate:
        case Kind::LocalTime:
            return std::string_view(value_.text.data, value_.text.size);
        default:
            return {};
    }
}

const Item* Table::find(std::string_view key) const {
    return const_cast<Table*>(this)->find_mut(key);
}

Item* Table::find_mut(std::string_view key) {
    if (index_.empty()) {
        for (Entry& entry : entries_) {
            if (entry.key == key) return &entry.item;
        }
        return nullptr;
    }
    const std::size_t mask = index_.size() - 1;
    for (std::size_t slot = hash_key(key) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t at = index_[slot];
        if (at == 0) return nullptr;
        if (entries_[at - 1].key == key) return &entries_[at - 1].item;
    }
}

void Table::insert(std::string_view key, Item item) {
    entries_.push_back(Entry{key, item});
    const std::size_t size = entries_.size();
    if (size <= kLinearLimit) return;
    // Keep the index at most half full so that probes stay short.
    if (index_.size() < 2 * size) {
        rebuild_index(index_.empty() ? 32 : 2 * index_.size());
        return;
    }
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = hash_key(key) & mask;
    while (index_[slot] != 0) slot = (slot + 1) & mask;
    index_[slot] = static_cast<std::uint32_t>(size);
}

void Table::rebuild_index(std::size_t slots) {
    index_.assign(slots, 0);
    const std::size_t mask = slots - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        std::size_t slot = hash_key(entries_[i].key) & mask;
        while (index_[slot] != 0) slot = (slot + 1) & mask;
        index_[slot] = static_cast<std::uint32_t>(i + 1);
    }
}

namespace detail {

std::string_view TextArena::store(std::string_view text) {
    constexpr std::size_t kBlock = 16 * 1024;
    if (text.empty()) return {};
    if (text.size() > kBlock / 4) {
        // Large texts get a block of their own so that the current block is not wasted.
        blocks_.emplace_back(new char[text.size()]);
        std::memcpy(blocks_.back().get(), text.data(), text.size());
        return {blocks_.back().get(), text.size()};
    }
    if (left_ < text.size()) {
        blocks_.emplace_back(new char[kBlock]);
        free_ = blocks_.back().get();
        left_ = kBlock;
    }
    char* out = free_;
    std::memcpy(out, text.data(), text.size());
    free_ += text.size();
    left_ -= text.size();
    return {out, text.size()};
}

}  // namespace detail

Document::Document(std::unique_ptr<detail::Storage> storage) : storage_(std::move(storage)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

const Table& Document::root() const {
    return storage_->root;
}

std::string_view Document::text() const {
    return storage_->text;
}

Expected<Document, Error> Document::parse(std::string text) {
    auto storage = std::make_unique<detail::Storage>();
    storage->text = std::move(text);
    detail::Parser parser(*storage);
    if (!parser.parse()) {
        Error error;
        error.offset = parser.error_offset();
        error.description = parser.error_message();
        locate(storage->text, error);
        return error;
    }
    return Document(std::move(storage));
}

}  // namespace jorv::toml
