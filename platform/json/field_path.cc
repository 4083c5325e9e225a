/*
 * Splits dotted text into decoded steps in one left-to-right pass, ending at the text's end or at
 * the first '=' outside quotes. Each turn of the loop reads one step, quoted through DecodeString
 * or bare by scanning to the next '.' or '='. A failure returns a fresh PathParse, so steps
 * already read are dropped.
 */
#include "platform/json/field_path.h"

#include <utility>

#include "platform/base/str_cat.h"
#include "platform/json/string_decode.h"

namespace platform::json {
namespace {

// The index a bare step of digits names: digits alone, no leading zero, within 19 digits.
std::optional<uint64_t> IndexOf(std::string_view step) {
  // Nineteen nines still fit in 64 bits, so the sum below cannot overflow.
  if (step.empty() || step.size() > 19 || (step.size() > 1 && step[0] == '0')) return {};
  uint64_t index = 0;
  for (char c : step) {
    if (c < '0' || c > '9') return {};
    index = index * 10 + static_cast<uint64_t>(c - '0');
  }
  return index;
}

PathParse Failed(std::string message) {
  PathParse parse;
  parse.err = Error::New(std::move(message));
  return parse;
}

}  // namespace

PathParse ParseFieldPath(std::string_view text) {
  PathParse parse;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  for (;;) {
    if (parse.path.steps.size() == kMaxPathSteps) {
      return Failed(StrCat("a field path has at most ", kMaxPathSteps, " steps"));
    }
    PathStep step;
    if (p != end && *p == '"') {
      const char* const closed = DecodeString(p + 1, p + 1, end, step.name);
      if (closed == nullptr) return Failed("a quoted step of a field path is no JSON string");
      p = closed;
      if (p != end && *p != '.' && *p != '=') {
        return Failed("a quoted step of a field path is followed by '.', '=' or nothing");
      }
    } else {
      const char* const start = p;
      while (p != end && *p != '.' && *p != '=') ++p;
      step.name.assign(start, p);
      if (step.name.empty()) {
        // `.a` also fails on its first step, but stops at a dot and so gets the second message.
        return Failed(parse.path.steps.empty() && (p == end || *p == '=')
                          ? "the field path is empty"
                          : "a field path has an empty step (quote an empty name: \"\")");
      }
      step.index = IndexOf(step.name);
    }
    parse.path.steps.push_back(std::move(step));
    if (p == end || *p == '=') break;
    // Another step must follow, so `a.` fails as having an empty one.
    ++p;  // the dot
  }
  parse.size = static_cast<size_t>(p - begin);
  return parse;
}

}  // namespace platform::json
