/*
 * Sets up the surroundings that manifest tests need and tears them down again: scratch
 * directories, files with chosen timestamps, an environment variable, and a forked child with a
 * capped address space. Setup calls that fail throw std::runtime_error, so a test stops at the
 * cause. Code run in the child can hand back only text, which travels through a pipe to the parent
 * along with a note on any abnormal end.
 */
#include "temp_dir.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "file_status.hpp"

namespace jorv::macro_utils::testing {

TempDir::TempDir() {
    // mkdtemp overwrites the six X's in place, so it needs this writable string, which then holds
    // the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "jorv_manifest_XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing; an exception leaving a
    // destructor would end the test process.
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
    // stat follows a symbolic link while set_modified_time does not, so on a link the two concern
    // different files.
    if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("stat failed on " + path);
    const std::timespec& time = modification_time(status);
    return {time.tv_sec, static_cast<std::uint32_t>(time.tv_nsec)};
}

void set_manifest_dir(const std::string& directory) {
    ::setenv("CARGO_MANIFEST_DIR", directory.c_str(), 1);
}

bool can_limit_address_space() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

namespace {

// The size of this process's address space, from the first field of /proc/self/statm.
std::size_t address_space_size() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    // For example, 2500 pages of 4096 bytes give 10240000 bytes.
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return;
        // write may take only part of the text; the loop goes on with the rest.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

std::string in_child(std::size_t headroom, const std::function<std::string()>& f) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(fds[0]);
        if (headroom != 0 && can_limit_address_space()) {
            // RLIMIT_AS caps the total, not the growth, so the current size is added: 10240000 in
            // use plus 1048576 of headroom gives 11288576.
            const rlim_t limit = address_space_size() + headroom;
            const struct rlimit rl = {limit, limit};
            if (::setrlimit(RLIMIT_AS, &rl) != 0) ::_exit(3);
        }
        // Nothing may leave the child but through the pipe: the test goes on in the parent.
        try {
            write_all(fds[1], f());
        } catch (const std::exception& e) {
            // The child still exits with 0 after this, so the parent returns this text like a
            // normal result.
            write_all(fds[1], std::string("[exception in the child: ") + e.what() + "]");
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    // Drains the pipe before waitpid, since a child with more output than the pipe holds would
    // otherwise block forever. End of file arrives only once every write end is closed, the
    // parent's included.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
        } else if (!(n < 0 && errno == EINTR)) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return out;
    if (WIFSIGNALED(status))
        return out + "[child killed by signal " + std::to_string(WTERMSIG(status)) + "]";
    return out + "[child exited with status " + std::to_string(WEXITSTATUS(status)) + "]";
}

std::string panic_message(const std::function<void()>& f) {
    try {
        f();
    } catch (const pm::Panic& panic) {
        return panic.message();
    }
    // Records a failure without stopping the test, so the caller goes on with an empty message.
    ADD_FAILURE() << "no panic";
    return "";
}

}  // namespace jorv::macro_utils::testing
