// The package manifest of the package being compiled: found through CARGO_MANIFEST_DIR, parsed,
// cached per manifest path (read again when its modification time changes), and asked for the
// path under which the package reaches a crate of the jorv family.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "io_error.hpp"
#include "proc_macro/connection.hpp"
#include "proc_macro/panic.hpp"
#include "rw_lock.hpp"
#include "support/expected.hpp"
#include "syntax/parse.hpp"
#include "syntax/path.hpp"
#include "toml/document.hpp"

namespace jorv::macro_utils {

/// A file's modification time: seconds since the Unix epoch and nanoseconds below 1e9.
struct ModifiedTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    friend bool operator==(const ModifiedTime&, const ModifiedTime&) = default;
};

/// The modification time in a file status, or the InvalidData "invalid timestamp" error when
/// its nanoseconds, read as unsigned, are 1e9 or more.
Expected<ModifiedTime, IoError> modified_time_from(const std::timespec& time);

/// The time, or the panic "The Cargo.toml should have a modified time: " + the error's
/// description.
ModifiedTime expect_modified_time(Expected<ModifiedTime, IoError> time);

/// One parsed package manifest and the modification time queried before it was read.
struct JorvManifest {
    toml::Document manifest;
    ModifiedTime modified_time;

    /// Runs `f` on the cached manifest of the package being compiled, reading and caching it
    /// first when the cache holds none with the file's current modification time. `f` runs
    /// under the cache's read lock and must not call `shared` again.
    template <class F>
    static auto shared(F f) -> decltype(f(std::declval<const JorvManifest&>()));

    /// CARGO_MANIFEST_DIR joined with "Cargo.toml"; panics when the variable is absent or the
    /// path's status cannot be queried.
    static std::string get_manifest_path();
    /// The modification time of `path`, following symbolic links.
    static Expected<ModifiedTime, IoError> get_manifest_modified_time(const std::string& path);
    /// Reads and parses the whole manifest; panics when it cannot be read whole as UTF-8 (a
    /// failed read, no memory left for the text, or a file past 256 MiB) or parsed.
    static toml::Document read_manifest(const std::string& path);

    /// The path of crate `name`: as the manifest's dependency tables decide, else `name` with
    /// every "-" turned into "_".
    syntax::Path get_path(std::string_view name) const;
    /// The path of crate `name` when "dependencies" or "dev-dependencies" lists it or `jorv`.
    std::optional<syntax::Path> maybe_get_path(std::string_view name) const;
    /// One dependency table's answer: its key `name` wins over the umbrella key `jorv`.
    static std::optional<syntax::Path> find_in_deps(const toml::Item& deps, std::string_view name,
                                                    std::string_view replaced_name);

    /// `text` lexed by the compiler and parsed whole as a T (a path or a path segment); nothing
    /// when it does not lex or parse.
    template <class T>
    static std::optional<T> try_parse_str(std::string_view text);
    /// Like try_parse_str, but panics where that gives nothing.
    template <class T>
    static T parse_str(std::string_view text);

private:
    // A read hold on the cache with the record it guards.
    struct CachedRecord {
        SharedLock hold;
        const JorvManifest* record;
    };

    // The record for `path` with time `time`, still under the read lock; nothing (and the lock
    // released) on a miss.
    static std::optional<CachedRecord> look_up(const std::string& path, ModifiedTime time);
    // Stores `record` for `path` under the write lock and downgrades it to a read hold.
    static CachedRecord store(const std::string& path, JorvManifest record);
};

template <class F>
auto JorvManifest::shared(F f) -> decltype(f(std::declval<const JorvManifest&>())) {
    const std::string path = get_manifest_path();
    const ModifiedTime time = expect_modified_time(get_manifest_modified_time(path));
    if (std::optional<CachedRecord> hit = look_up(path, time)) return f(*hit->record);
    // Read with no lock held, so a slow file system holds up no other expansion.
    JorvManifest record{read_manifest(path), time};
    const CachedRecord stored = store(path, std::move(record));
    return f(*stored.record);
}

template <class T>
std::optional<T> JorvManifest::try_parse_str(std::string_view text) {
    std::optional<pm::TokenStream> tokens = pm::lex(text);
    if (!tokens) return std::nullopt;
    Expected<T, syntax::Error> parsed = syntax::parse_all<T>(*tokens);
    if (!parsed) return std::nullopt;
    return std::move(parsed).value();
}

template <class T>
T JorvManifest::parse_str(std::string_view text) {
    std::optional<T> parsed = try_parse_str<T>(text);
    if (!parsed) pm::panic("called `Option::unwrap()` on a `None` value");
    return std::move(*parsed);
}

}  // namespace jorv::macro_utils
