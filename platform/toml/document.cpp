#include "toml/document.hpp"

#include <chrono>
#include <cstring>
#include <functional>
#include <random>

#include "toml/parser.hpp"
#include "toml/sip_hash.hpp"
#include "toml/storage.hpp"

namespace jorv::toml {

namespace {

using detail::SipKey;

// Tables up to this size are searched linearly; larger ones get a hash index.
constexpr std::size_t kLinearLimit = 8;

// The longest run of occupied slots that placing one entry may pass under the plain hash. Past
// it the keys are taken to be chosen to collide, and the table's index switches to the keyed
// hash for good; below it the plain hash, which is faster, serves every ordinary table. With at
// most this many probes per entry before the switch, building an index stays linear whatever
// the keys.
constexpr std::size_t kMaxPlainProbes = 32;

// The key of the keyed hash: random, drawn once per process from the system's random source
// (std::random_device is that on every platform the crate builds for).
SipKey draw_key() {
    SipKey key;
    try {
        std::random_device source;
        const auto word = [&] { return (std::uint64_t{source()} << 32) | std::uint64_t{source()}; };
        key.k0 = word();
        key.k1 = word();
    } catch (const std::exception&) {
        // No random source: the clock and this process's addresses still vary from run to run.
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        key.k0 = static_cast<std::uint64_t>(now);
        key.k1 =
            reinterpret_cast<std::uintptr_t>(&key) ^ reinterpret_cast<std::uintptr_t>(&draw_key);
    }
    return key;
}

const SipKey& process_key() {
    static const SipKey key = draw_key();
    return key;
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
    return table_mut();
}

const Array* Item::array() const {
    return array_mut();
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

std::size_t Table::hash_of(std::string_view key) const {
    return keyed_ ? static_cast<std::size_t>(detail::sip_hash<1, 3>(process_key(), key))
                  : std::hash<std::string_view>{}(key);
}

Item* Table::find_mut(std::string_view key) {
    if (index_.empty()) {
        for (Entry& entry : entries_) {
            if (entry.key == key) return &entry.item;
        }
        return nullptr;
    }
    const std::size_t mask = index_.size() - 1;
    for (std::size_t slot = hash_of(key) & mask;; slot = (slot + 1) & mask) {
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
    } else if (!place(size - 1)) {
        keyed_ = true;
        rebuild_index(index_.size());
    }
}

void Table::rebuild_index(std::size_t slots) {
    index_.assign(slots, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!place(i)) {
            keyed_ = true;
            rebuild_index(slots);
            return;
        }
    }
}

// Puts entry `entry` into the first free slot from its hash on; false when that took more than
// kMaxPlainProbes steps under the plain hash.
bool Table::place(std::size_t entry) {
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = hash_of(entries_[entry].key) & mask;
    std::size_t probes = 0;
    while (index_[slot] != 0) {
        slot = (slot + 1) & mask;
        ++probes;
    }
    index_[slot] = static_cast<std::uint32_t>(entry + 1);
    probes_ += static_cast<std::uint32_t>(probes);
    return keyed_ || probes <= kMaxPlainProbes;
}

namespace detail {

std::size_t index_probes(const Table& table) {
    return table.probes_;
}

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
