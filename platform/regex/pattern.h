// Regular expressions over bytes, in RE2's syntax, which keeps the time of a match linear in the
// text's size whatever the pattern. RE2 itself stays behind this header.
#ifndef PLATFORM_REGEX_PATTERN_H_
#define PLATFORM_REGEX_PATTERN_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace platform {

class Pattern {
 public:
  // Compiles `expression` (UTF-8, RE2 syntax: "(?i)" for case-insensitive, "(?s)" for a "." that
  // matches a line feed too). Fails with RE2's description of what is wrong.
  static Result<Pattern> Compile(std::string_view expression);

  Pattern(Pattern&&) noexcept;
  Pattern& operator=(Pattern&&) noexcept;
  ~Pattern();

  // Whether the expression matches anywhere in `text`, taken as the bytes it is.
  bool Matches(std::string_view text) const;

 private:
  struct Compiled;
  explicit Pattern(std::unique_ptr<Compiled> compiled);
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace platform

#endif  // PLATFORM_REGEX_PATTERN_H_
