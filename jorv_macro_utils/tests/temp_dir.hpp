// Scratch directories and file helpers for the manifest tests.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "jorv_manifest.hpp"

namespace jorv::macro_utils::testing {

/// A fresh directory under the system's temporary directory, removed with its content at the
/// end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    /// `path()` + "/" + `name`.
    std::string operator/(std::string_view name) const;

private:
    std::string path_;
};

/// Writes `content` to `path`, replacing what is there.
void write_file(const std::string& path, std::string_view content);
/// Sets the modification (and access) time of `path` itself, following no link.
void set_modified_time(const std::string& path, ModifiedTime time);
/// The modification time that stat reports for `path`.
ModifiedTime modified_time(const std::string& path);
/// Sets CARGO_MANIFEST_DIR for the calling process.
void set_manifest_dir(const std::string& directory);

/// What `f` returns when run in a forked child whose address space may grow by at most
/// `headroom` bytes (no limit when 0, and none under AddressSanitizer, whose shadow memory a
/// limit would starve); a description of the child's end when it returns nothing.
std::string in_child(std::size_t headroom, const std::function<std::string()>& f);
/// Whether an address-space limit can be set on this build (not under AddressSanitizer).
bool can_limit_address_space();

/// The message of the jorv::pm::Panic that `f` raises; fails the test when it raises none.
std::string panic_message(const std::function<void()>& f);

}  // namespace jorv::macro_utils::testing
