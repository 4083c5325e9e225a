// The layout of the written text: where line breaks, indentation, commas and ": " go. The reader
// counts the written size with these functions and the writer lays the text out with the same
// pieces, so the two cannot disagree about a byte; JSON_CHECK holds them to it in the builds that
// check.
//
// A value at level L (the top-level value has level 0; an element or member of a container at
// level L has level L + 1) stands on its own line: a line feed, 2L spaces, for a member its
// written key and ": ", the value. Elements are separated by commas; a container with any closes
// on a line of its own at its own indentation, an empty one is "[]" or "{}".
#ifndef PLATFORM_JSON_LAYOUT_H_
#define PLATFORM_JSON_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/json/json.h"

namespace platform::json {

// The checks that the reader's sizes and the writer's text agree: on in the builds that define
// SPQ_JSON_CHECKS (the test, sanitizer and fuzz presets) and in those without NDEBUG. They end
// the process, for a disagreement means a buffer was sized wrong.
#if defined(SPQ_JSON_CHECKS) || !defined(NDEBUG)
inline constexpr bool kJsonChecks = true;
#else
inline constexpr bool kJsonChecks = false;
#endif

[[noreturn]] inline void JsonCheckFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: JSON check failed: %s\n", file, line, what);
  std::abort();
}

#define JSON_CHECK(condition)                                            \
  do {                                                                   \
    if (::platform::json::kJsonChecks && !(condition)) [[unlikely]]      \
      ::platform::json::JsonCheckFailed(#condition, __FILE__, __LINE__); \
  } while (false)

namespace layout {

inline constexpr char kLineFeed = '\n';
inline constexpr char kComma = ',';
inline constexpr size_t kIndentWidth = 2;
inline constexpr std::string_view kKeySeparator = ": ";
// "[]" and "{}", and the brackets around a container with elements.
inline constexpr uint64_t kBrackets = 2;

// The line feed and indentation that start a line at `level`.
constexpr uint64_t LineStart(size_t level) { return 1 + kIndentWidth * level; }

// What an element at `level` adds to its container besides its value: its line start and a
// comma. The last element's comma is not written, and is counted for the closing line instead.
constexpr uint64_t ElementLine(size_t level) { return LineStart(level) + 1; }

// The same for a member, whose key (its written form, quotes included) and ": " come first; from
// the ElementLine of its level, which the reader keeps with each open container.
constexpr uint64_t MemberLineFrom(uint64_t element_line, uint64_t key_written) {
  return element_line + key_written + kKeySeparator.size();
}
constexpr uint64_t MemberLine(size_t level, uint64_t key_written) {
  return MemberLineFrom(ElementLine(level), key_written);
}

// A container at `level` whose elements' lines (ElementLine or MemberLine and each value) add up
// to `lines`, 0 when it has none: its brackets and closing line, less the comma of its last
// element.
constexpr uint64_t ContainerSize(size_t level, uint64_t lines) {
  return lines == 0 ? kBrackets : kBrackets + lines - 1 + LineStart(level);
}

// What a container adds to its lines: ContainerSize less the lines themselves.
constexpr uint64_t ContainerOwn(size_t level, bool empty) {
  return empty ? kBrackets : kBrackets - 1 + LineStart(level);
}

// null, false and true by their kind's number, each padded to 8 bytes for one fixed-size copy.
inline constexpr char kLiteralText[3][8] = {"null", "false", "true"};
inline constexpr size_t kLiteralSize[3] = {std::char_traits<char>::length(kLiteralText[0]),
                                           std::char_traits<char>::length(kLiteralText[1]),
                                           std::char_traits<char>::length(kLiteralText[2])};
// By a table of sizes, so that a kind known only at run time takes no search for the text's end.
constexpr std::string_view Literal(Kind kind) {
  return {kLiteralText[static_cast<size_t>(kind)], kLiteralSize[static_cast<size_t>(kind)]};
}
static_assert(static_cast<int>(Kind::kNull) == 0 && static_cast<int>(Kind::kFalse) == 1 &&
              static_cast<int>(Kind::kTrue) == 2);

static_assert(ContainerSize(0, 0) == 2);
// [1] at level 0: "[\n  1\n]".
static_assert(ContainerSize(0, ElementLine(1) + 1) == 7);
// {"a": 1} at level 0: "{\n  \"a\": 1\n}".
static_assert(ContainerSize(0, MemberLine(1, 3) + 1) == 12);

}  // namespace layout
}  // namespace platform::json

#endif  // PLATFORM_JSON_LAYOUT_H_
