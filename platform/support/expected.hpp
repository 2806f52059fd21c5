// A value or an error, shaped like C++23's std::expected (g++ 12 offers it only under C++23).
// Input faults travel as these values; only the fixed panics are exceptions.
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace jorv {

// The variant's index is the state: 0 holds the value and 1 the error. Access goes by index, not
// by type, so value() and error() stay unambiguous even when T and E are the same type.
template <class T, class E>
class [[nodiscard]] Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    // Left out when T and E are the same type, so that a lone argument of that type means success.
    Expected(E error) requires(!std::is_same_v<T, E>)
        : state_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & {
        assert(has_value());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(has_value());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(has_value());
        // The reference points into this object, so the caller must move from it or use it before
        // the Expected goes away.
        return std::get<0>(std::move(state_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & {
        assert(!has_value());
        return std::get<1>(state_);
    }
    const E& error() const& {
        assert(!has_value());
        return std::get<1>(state_);
    }
    E&& error() && {
        assert(!has_value());
        return std::get<1>(std::move(state_));
    }

private:
    std::variant<T, E> state_;
};

/// Success with no value, or an error.
template <class E>
class [[nodiscard]] Expected<void, E> {
public:
    // Leaves `error_` empty, which has_value() reads as success, so `return {};` reports a step
    // that worked.
    Expected() = default;
    Expected(E error) : error_(std::move(error)) {}

    bool has_value() const { return !error_.has_value(); }
    explicit operator bool() const { return has_value(); }

    E& error() & {
        assert(!has_value());
        return *error_;
    }
    const E& error() const& {
        assert(!has_value());
        return *error_;
    }
    E&& error() && {
        assert(!has_value());
        return std::move(*error_);
    }

private:
    std::optional<E> error_;
};

}  // namespace jorv
