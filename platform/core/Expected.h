#pragma once
// A value or a typed error: the return type of every fallible operation.
#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform::core {

template <typename E>
struct Unexpected {
    E error;
};

template <typename E>
Unexpected<std::decay_t<E>> unexpected(E&& e) {
    return {std::forward<E>(e)};
}

template <typename T, typename E>
class Expected {
public:
    Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <typename G>
    Expected(Unexpected<G> u) : v_(std::in_place_index<1>, E(std::move(u.error))) {}

    bool hasValue() const { return v_.index() == 0; }
    explicit operator bool() const { return hasValue(); }
    T& value() & { assert(hasValue()); return std::get<0>(v_); }
    const T& value() const& { assert(hasValue()); return std::get<0>(v_); }
    T&& value() && { assert(hasValue()); return std::get<0>(std::move(v_)); }
    const E& error() const { assert(!hasValue()); return std::get<1>(v_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T valueOr(T fallback) const { return hasValue() ? std::get<0>(v_) : std::move(fallback); }

private:
    std::variant<T, E> v_;
};

// Success without a value, or a typed error.
template <typename E>
class Expected<void, E> {
public:
    Expected() = default;
    template <typename G>
    Expected(Unexpected<G> u) : error_(E(std::move(u.error))), failed_(true) {}
    bool hasValue() const { return !failed_; }
    explicit operator bool() const { return hasValue(); }
    const E& error() const { assert(failed_); return error_; }

private:
    E error_{};
    bool failed_ = false;
};

// A plain error for layers whose callers only report what went wrong.
struct Error {
    int code = 0;
    std::string message;
};

}  // namespace platform::core
