#include "io_error.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

namespace jorv::macro_utils {
namespace {

// strerror_r comes in a GNU form (returns the text) and an XSI form (fills the buffer).
[[maybe_unused]] const char* strerror_text(const char* result, const char*) {
    return result;
}
[[maybe_unused]] const char* strerror_text(int, const char* buffer) {
    return buffer;
}

std::string os_message(int code) {
    char buffer[256] = {};
    return strerror_text(strerror_r(code, buffer, sizeof buffer), buffer);
}

// Rust's string Debug form, for the characters a system message can hold.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Rust's names for the errno values it categorizes.
constexpr struct {
    int code;
    const char* kind;
} kKinds[] = {
    {E2BIG, "ArgumentListTooLong"},
    {EADDRINUSE, "AddrInUse"},
    {EADDRNOTAVAIL, "AddrNotAvailable"},
    {EBUSY, "ResourceBusy"},
    {ECONNABORTED, "ConnectionAborted"},
    {ECONNREFUSED, "ConnectionRefused"},
    {ECONNRESET, "ConnectionReset"},
    {EDEADLK, "Deadlock"},
    {EDQUOT, "QuotaExceeded"},
    {EEXIST, "AlreadyExists"},
    {EFBIG, "FileTooLarge"},
    {EHOSTUNREACH, "HostUnreachable"},
    {EINTR, "Interrupted"},
    {EINVAL, "InvalidInput"},
    {EISDIR, "IsADirectory"},
    {ELOOP, "FilesystemLoop"},
    {ENOENT, "NotFound"},
    {ENOMEM, "OutOfMemory"},
    {ENOSPC, "StorageFull"},
    {ENOSYS, "Unsupported"},
    {EOPNOTSUPP, "Unsupported"},
    {EMLINK, "TooManyLinks"},
    {ENAMETOOLONG, "InvalidFilename"},
    {ENETDOWN, "NetworkDown"},
    {ENETUNREACH, "NetworkUnreachable"},
    {ENOTCONN, "NotConnected"},
    {ENOTDIR, "NotADirectory"},
    {ENOTEMPTY, "DirectoryNotEmpty"},
    {EPIPE, "BrokenPipe"},
    {EROFS, "ReadOnlyFilesystem"},
    {ESPIPE, "NotSeekable"},
    {ESTALE, "StaleNetworkFileHandle"},
    {ETIMEDOUT, "TimedOut"},
    {ETXTBSY, "ExecutableFileBusy"},
    {EXDEV, "CrossesDevices"},
    {EINPROGRESS, "InProgress"},
    {EACCES, "PermissionDenied"},
    {EPERM, "PermissionDenied"},
    {EAGAIN, "WouldBlock"},
};

// Rust's error kind for an errno value ("Uncategorized" for one it does not name).
const char* error_kind_name(int code) {
    for (const auto& entry : kKinds) {
        if (entry.code == code) return entry.kind;
    }
    return "Uncategorized";
}

}  // namespace

IoError IoError::os(int code) {
    return IoError(code, error_kind_name(code), os_message(code));
}

IoError IoError::invalid_data(std::string message) {
    return IoError(0, "InvalidData", std::move(message));
}

std::string IoError::describe() const {
    if (code_ == 0) return "Custom { kind: " + kind_ + ", error: " + quoted(message_) + " }";
    return "Os { code: " + std::to_string(code_) + ", kind: " + kind_ +
           ", message: " + quoted(message_) + " }";
}

}  // namespace jorv::macro_utils
