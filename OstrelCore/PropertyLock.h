#pragma once
// One value behind its own lock, so that a shared object's field can be read and written
// from several threads. Reads copy the value out under the lock, writes copy it in.
// `modify` reads a copy, lets the caller change it and writes it back: the lock is not held
// in between, so two concurrent modifications can lose one of them.
#include "OstrelCore/UnfairLock.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <utility>

namespace ostrelcore {

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Bare JSON of a value; an absent optional is null.
template <typename BasicJson, typename T>
void assignJson(BasicJson& json, const T& value) {
    if constexpr (IsOptional<T>::value) {
        if (value) assignJson(json, *value);
        else json = nullptr;
    } else {
        json = value;
    }
}

template <typename T, typename BasicJson>
T readJson(const BasicJson& json) {
    if constexpr (IsOptional<T>::value) {
        if (json.is_null()) return std::nullopt;
        return T(readJson<typename T::value_type>(json));
    } else {
        return json.template get<T>();
    }
}
}  // namespace detail

template <typename T>
class PropertyLock {
public:
    PropertyLock() : lock_(std::make_shared<UnfairLock>()), value_() {}
    explicit PropertyLock(T wrappedValue) : lock_(std::make_shared<UnfairLock>()), value_(std::move(wrappedValue)) {}

    // A copy shares the lock object of the record it was copied from.
    PropertyLock(const PropertyLock& other) : lock_(other.lock_), value_(other.wrappedValue()) {}
    PropertyLock& operator=(const PropertyLock& other) {
        if (this != &other) setWrappedValue(other.wrappedValue());
        return *this;
    }

    T wrappedValue() const {
        return lock_->withLock([&] { return value_; });
    }

    void setWrappedValue(T newValue) {
        lock_->withLock([&] { value_ = std::move(newValue); });
    }

    template <typename Change>
    void modify(Change&& change) {
        T copy = wrappedValue();
        std::forward<Change>(change)(copy);
        setWrappedValue(std::move(copy));
    }

    // Encodes the bare value while holding the lock (released also when encoding throws).
    template <typename BasicJson>
    void encode(BasicJson& json) const {
        lock_->withLock([&] { detail::assignJson(json, value_); });
    }

    // Decodes the bare value and pairs it with a new lock.
    template <typename BasicJson>
    static PropertyLock decode(const BasicJson& json) {
        return PropertyLock(detail::readJson<T>(json));
    }

    const std::shared_ptr<UnfairLock>& lock() const { return lock_; }

private:
    std::shared_ptr<UnfairLock> lock_;
    T value_;
};

template <typename BasicJson, typename T>
void to_json(BasicJson& json, const PropertyLock<T>& property) {
    property.encode(json);
}

template <typename BasicJson, typename T>
void from_json(const BasicJson& json, PropertyLock<T>& property) {
    property.setWrappedValue(detail::readJson<T>(json));
}

}  // namespace ostrelcore
