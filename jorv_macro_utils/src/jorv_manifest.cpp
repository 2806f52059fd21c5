#include "jorv_manifest.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <new>

#include "file_status.hpp"
#include "manifest_path.hpp"
#include "support/utf8.hpp"

namespace jorv::macro_utils {
namespace {

constexpr std::string_view kUmbrella = "jorv";
constexpr std::string_view kFamilyPrefix = "jorv_";

// The process-wide manifest cache: one entry per manifest path, replaced but never removed.
struct Manifests {
    RwLock lock;
    std::map<std::string, JorvManifest, PathLess> map;
};

// Made on first use, so nothing runs when the library is loaded, and never destroyed: it lasts
// as long as the loaded library, and no destructor at exit can take it from under a call still
// running on another thread.
Manifests& manifests() {
    alignas(Manifests) static unsigned char storage[sizeof(Manifests)];
    static Manifests* const MANIFESTS = new (storage) Manifests;
    return *MANIFESTS;
}

// Closes the descriptor when the read is over, before any panic is raised.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// The text is read whole into memory, so a file that never ends (a link to /dev/zero, a pipe
// fed forever) would grow it until the system ends the process, with no failure to report:
// unless a memory limit makes an allocation fail first, nothing else stops the read. Past this
// size the read fails instead. Real manifests stay below a megabyte; a document of this size
// would hold over a gigabyte in the cache.
constexpr std::size_t kMaxManifestBytes = std::size_t{256} << 20;

// The whole content of the file, or nothing when it cannot be opened or read to its end: a
// failed read, more than kMaxManifestBytes, or no memory left to hold the text.
std::optional<std::string> read_file(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    try {
        std::string content;
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
            if (n == 0) return content;
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::nullopt;
            }
            if (static_cast<std::size_t>(n) > kMaxManifestBytes - content.size()) {
                return std::nullopt;
            }
            content.append(buffer, static_cast<std::size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::string replace_dashes(std::string_view name) {
    std::string replaced(name);
    for (char& c : replaced) {
        if (c == '-') c = '_';
    }
    return replaced;
}

// A key is offered only by a table or an inline table; anything else offers none.
bool has_key(const toml::Item& item, std::string_view key) {
    const toml::Table* table = item.table();
    return table != nullptr && table->find(key) != nullptr;
}

}  // namespace

Expected<ModifiedTime, IoError> modified_time_from(const std::timespec& time) {
    const auto nanoseconds = static_cast<std::uint64_t>(time.tv_nsec);
    if (nanoseconds >= 1'000'000'000) return IoError::invalid_data("invalid timestamp");
    return ModifiedTime{static_cast<std::int64_t>(time.tv_sec),
                        static_cast<std::uint32_t>(nanoseconds)};
}

ModifiedTime expect_modified_time(Expected<ModifiedTime, IoError> time) {
    if (!time) pm::panic("The Cargo.toml should have a modified time: " + time.error().describe());
    return *time;
}

std::string JorvManifest::get_manifest_path() {
    const char* directory = std::getenv("CARGO_MANIFEST_DIR");
    if (directory == nullptr) pm::panic("CARGO_MANIFEST_DIR is not defined.");
    std::string path = join_manifest_path(directory);
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        pm::panic("Cargo manifest does not exist at path " + display_path(path));
    }
    return path;
}

Expected<ModifiedTime, IoError> JorvManifest::get_manifest_modified_time(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return IoError::os(errno);
    return modified_time_from(modification_time(status));
}

toml::Document JorvManifest::read_manifest(const std::string& path) {
    std::optional<std::string> text = read_file(path);
    if (!text || !utf8::is_valid(*text)) {
        pm::panic("Unable to read cargo manifest: " + display_path(path));
    }
    Expected<toml::Document, toml::Error> document = toml::Document::parse(std::move(*text));
    if (!document) pm::panic("Failed to parse cargo manifest: " + display_path(path));
    return std::move(document).value();
}

std::optional<JorvManifest::CachedRecord> JorvManifest::look_up(const std::string& path,
                                                                ModifiedTime time) {
    Manifests& cache = manifests();
    SharedLock hold(cache.lock);
    const auto entry = cache.map.find(path);
    if (entry == cache.map.end() || entry->second.modified_time != time) return std::nullopt;
    return CachedRecord{std::move(hold), &entry->second};
}

JorvManifest::CachedRecord JorvManifest::store(const std::string& path, JorvManifest record) {
    Manifests& cache = manifests();
    std::string key = path;
    ExclusiveLock hold(cache.lock);
    auto entry = cache.map.find(key);
    if (entry == cache.map.end()) {
        entry = cache.map.emplace(std::move(key), std::move(record)).first;
    } else {
        // The entry keeps its first key; the replaced record dies here, under the write lock.
        const JorvManifest replaced = std::exchange(entry->second, std::move(record));
    }
    return CachedRecord{std::move(hold).downgrade(), &entry->second};
}

syntax::Path JorvManifest::get_path(std::string_view name) const {
    if (std::optional<syntax::Path> path = maybe_get_path(name)) return std::move(*path);
    return parse_str<syntax::Path>(replace_dashes(name));
}

std::optional<syntax::Path> JorvManifest::maybe_get_path(std::string_view name) const {
    const std::string replaced = replace_dashes(name);
    const toml::Table& root = manifest.root();
    const toml::Item* dependencies = root.find("dependencies");
    const toml::Item* dev_dependencies = root.find("dev-dependencies");
    if (dependencies != nullptr) {
        if (std::optional<syntax::Path> path = find_in_deps(*dependencies, name, replaced)) {
            return path;
        }
    }
    if (dev_dependencies != nullptr) return find_in_deps(*dev_dependencies, name, replaced);
    return std::nullopt;
}

std::optional<syntax::Path> JorvManifest::find_in_deps(const toml::Item& deps,
                                                       std::string_view name,
                                                       std::string_view replaced_name) {
    if (has_key(deps, name)) return parse_str<syntax::Path>(replaced_name);
    if (!has_key(deps, kUmbrella)) return std::nullopt;
    syntax::Path path = parse_str<syntax::Path>("::" + std::string(kUmbrella));
    if (replaced_name.starts_with(kFamilyPrefix)) {
        path.push(parse_str<syntax::PathSegment>(replaced_name.substr(kFamilyPrefix.size())));
    }
    return path;
}

}  // namespace jorv::macro_utils
