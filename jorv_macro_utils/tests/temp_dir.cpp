#include "temp_dir.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace jorv::macro_utils::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "jorv_manifest_XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

void write_file(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void set_modified_time(const std::string& path, ModifiedTime time) {
    const struct timespec times[2] = {
        {time.seconds, time.nanoseconds},
        {time.seconds, time.nanoseconds},
    };
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("utimensat failed on " + path);
    }
}

ModifiedTime modified_time(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("stat failed on " + path);
    return {status.st_mtim.tv_sec, static_cast<std::uint32_t>(status.st_mtim.tv_nsec)};
}

void set_manifest_dir(const std::string& directory) {
    ::setenv("CARGO_MANIFEST_DIR", directory.c_str(), 1);
}

std::string panic_message(const std::function<void()>& f) {
    try {
        f();
    } catch (const pm::Panic& panic) {
        return panic.message();
    }
    ADD_FAILURE() << "no panic";
    return "";
}

}  // namespace jorv::macro_utils::testing
