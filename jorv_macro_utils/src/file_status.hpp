// The one field of a file's status that differs in name between POSIX systems.
#pragma once

#include <sys/stat.h>

#include <ctime>

namespace jorv::macro_utils {

/// The modification time of `status`: `st_mtim` in POSIX, `st_mtimespec` on Apple's systems.
inline const std::timespec& modification_time(const struct stat& status) {
#if defined(__APPLE__)
    return status.st_mtimespec;
#else
    return status.st_mtim;
#endif
}

}  // namespace jorv::macro_utils
