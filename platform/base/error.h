// Error values: a message and at most one cause, passed around as cheap immutable values.
//
// An empty Error means success. Context is added by wrapping, which keeps the cause so that callers
// can still ask whether a fixed error value stands anywhere in the chain. Fixed error values
// (errEOF and the library's own) are created once and compared by identity, never by message.
#ifndef PLATFORM_BASE_ERROR_H_
#define PLATFORM_BASE_ERROR_H_

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class [[nodiscard]] Error {
 public:
  // The empty error: success.
  Error() = default;

  // A new error with the given message and no cause. Every call makes a distinct identity.
  static Error New(std::string message);

  // A new error whose message is `prefix` followed by the cause's message, and whose cause is
  // `cause` (the "prefix: %w" form). Wrapping the empty error gives a plain error with `prefix`.
  static Error Wrap(std::string prefix, const Error& cause);

  // True when this holds an error.
  explicit operator bool() const { return rep_ != nullptr; }

  // The full message; empty for the empty error.
  const std::string& Message() const;

  // The wrapped cause, or the empty error.
  Error Cause() const;

  // True when `target` is this error or any error along its chain of causes, by identity.
  bool Is(const Error& target) const;

  // Identity comparison.
  friend bool operator==(const Error& a, const Error& b) { return a.rep_ == b.rep_; }

 private:
  struct Rep;
  explicit Error(std::shared_ptr<const Rep> rep) : rep_(std::move(rep)) {}
  std::shared_ptr<const Rep> rep_;
};

// A value together with the error of the operation that produced it. On failure `value` holds
// whatever the operation documents (usually a default value).
template <typename T>
struct [[nodiscard]] Result {
  T value{};
  Error err;
};

// No byte was available where data was expected.
extern const Error errEOF;
// The data ended part way through an item.
extern const Error errUnexpectedEOF;

}  // namespace platform

#endif  // PLATFORM_BASE_ERROR_H_
