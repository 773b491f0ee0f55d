/*
 * Holds either a value or an Error in one variant, whose index decides ok(). Check ok() first:
 * value() on a failure, or error() on a success, throws std::bad_variant_access.
 */
#pragma once
// Failures are values: an operation yields its result or one human-readable message.
#include <string>
#include <utility>
#include <variant>

namespace plivon {

struct Error {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
public:
    // Both constructors are implicit so a function can return either a bare value or an Error.
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    // Chosen on an rvalue Result, so the value can be moved out.
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return std::get<1>(v_).message; }

private:
    std::variant<T, Error> v_;
};

// Success without a value.
struct Ok {};
using Status = Result<Ok>;

}  // namespace plivon
