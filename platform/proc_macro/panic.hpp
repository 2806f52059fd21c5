// The one exception type of the system: a panic with a fixed message, raised for faults of the
// environment and caught at the bridge, where it becomes a Rust panic with the same message.
#pragma once

#include <exception>
#include <string>

namespace jorv::pm {

class Panic : public std::exception {
public:
    explicit Panic(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

[[noreturn]] inline void panic(std::string message) {
    throw Panic(std::move(message));
}

}  // namespace jorv::pm
