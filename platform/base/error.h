// Error values: a message and at most one cause, passed around as cheap immutable values, and
// Result<T>, a value or the error that stands in its place.
//
// An empty Error means success. Context is added by wrapping, which keeps the cause so that callers
// can still ask whether a fixed error value stands anywhere in the chain. Fixed error values
// (errEOF and the library's own) are FixedError objects with static storage, constant-initialised,
// and compared by identity, never by message: their identity is their address, which exists before
// any code runs, so they match from any static initialiser whatever the order of initialisation.
#ifndef PLATFORM_BASE_ERROR_H_
#define PLATFORM_BASE_ERROR_H_

#include <cassert>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// A fixed error value. Define each one once, with static storage and constant initialisation:
//
//   constinit const FixedError errSomething("something went wrong");
//
// It converts to an Error that refers to it; it cannot be copied, as a copy would be another error.
class FixedError {
 public:
  constexpr explicit FixedError(std::string_view message) : message_(message) {}
  FixedError(const FixedError&) = delete;
  FixedError& operator=(const FixedError&) = delete;

  constexpr std::string_view message() const { return message_; }

 private:
  std::string_view message_;
};

class [[nodiscard]] Error {
 public:
  // The empty error: success.
  constexpr Error() = default;

  // The fixed error `fixed`, which must have static storage. A constant expression: usable in
  // `constinit` initialisers.
  constexpr Error(const FixedError& fixed) : fixed_(&fixed) {}  // NOLINT: implicit on purpose

  // A new error with the given message and no cause. Every call makes a distinct identity.
  static Error New(std::string message);

  // A new error whose message is `prefix` followed by the cause's message, and whose cause is
  // `cause` (the "prefix: %w" form). Wrapping the empty error gives a plain error with `prefix`.
  static Error Wrap(std::string prefix, const Error& cause);

  // True when this holds an error.
  explicit operator bool() const { return fixed_ != nullptr || made_ != nullptr; }

  // The full message; empty for the empty error. Valid while this error, or a copy, lives.
  std::string_view Message() const;

  // The wrapped cause, or the empty error.
  Error Cause() const;

  // True when `target` is this error or any error along its chain of causes, by identity. The
  // empty error matches nothing.
  bool Is(const Error& target) const;

  // Identity comparison.
  friend bool operator==(const Error& a, const Error& b) {
    return a.fixed_ == b.fixed_ && a.made_ == b.made_;
  }

 private:
  struct Rep;  // an error made at run time: its message and its cause
  explicit Error(std::shared_ptr<const Rep> made) : made_(std::move(made)) {}

  // At most one of the two is set.
  const FixedError* fixed_ = nullptr;
  std::shared_ptr<const Rep> made_;
};

// A value, or the error of the operation that failed to produce it. Built from either, so that a
// function returning Result<T> says `return value;` or `return err;`. T needs no default
// constructor.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  // `err` must not be empty.
  Result(Error err) : err_(std::move(err)) { assert(err_); }  // NOLINT: implicit on purpose
  Result(const FixedError& err) : err_(err) {}                // NOLINT: implicit on purpose

  // The error; empty on success.
  const Error& err() const { return err_; }

  // The value. Only on success: a failed result has none.
  T& value() {
    assert(value_.has_value());
    return *value_;
  }
  const T& value() const {
    assert(value_.has_value());
    return *value_;
  }

 private:
  std::optional<T> value_;
  Error err_;
};

// No byte was available where data was expected: "EOF".
extern const FixedError errEOF;
// The data ended part way through an item: "unexpected EOF".
extern const FixedError errUnexpectedEOF;
// An allocation failed: "cannot allocate memory", the system's text for ENOMEM.
extern const FixedError errOutOfMemory;

}  // namespace platform

#endif  // PLATFORM_BASE_ERROR_H_
