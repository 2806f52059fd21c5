// I/O errors as the manifest's modification-time query reports them, described the way Rust's
// `std::io::Error` prints with `{:?}`.
#pragma once

#include <string>
#include <utility>

namespace jorv::macro_utils {

/// An operating-system error (its errno), or an error of our own with a kind and a message.
class IoError {
public:
    /// The error for an errno value; its kind and text come from the number.
    static IoError os(int code);
    /// An error of kind InvalidData with the given message.
    static IoError invalid_data(std::string message);

    /// The errno, or 0 for an error of our own.
    int code() const { return code_; }
    /// Rust's name for the kind: "NotFound", "PermissionDenied", ..., "Uncategorized".
    const std::string& kind() const { return kind_; }
    const std::string& message() const { return message_; }

    /// `Os { code: 2, kind: NotFound, message: "No such file or directory" }`, or
    /// `Custom { kind: InvalidData, error: "invalid timestamp" }`.
    std::string describe() const;

    friend bool operator==(const IoError&, const IoError&) = default;

private:
    IoError(int code, std::string kind, std::string message)
        : code_(code), kind_(std::move(kind)), message_(std::move(message)) {}

    int code_;
    std::string kind_;
    std::string message_;
};

}  // namespace jorv::macro_utils
