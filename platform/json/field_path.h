// Field paths: where a value lies inside a JSON text, written as steps joined by dots
// (`user.id`, `items.0.sku`).
//
// A step is a member name, or digits alone, which name an array's element by its index (from 0)
// as well as an object's member of that name. A name holding a dot, an equals sign or a quote, or
// one that is empty, is written as a JSON string: `"a.b".c`, `"x=y"`, `""`; inside the quotes the
// JSON escapes apply (`"caf\u00e9"`), and a quoted step names members only, never an index. So
// `-where '"a.b".c=5'` needs nothing from the shell but its single quotes.
#ifndef PLATFORM_JSON_FIELD_PATH_H_
#define PLATFORM_JSON_FIELD_PATH_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"

namespace platform::json {

// The most steps a path may have: more than a JSON text may nest, since it could never be found.
inline constexpr size_t kMaxPathSteps = 1000;

struct PathStep {
  std::string name;               // the member it takes in an object (decoded text)
  std::optional<uint64_t> index;  // the element it takes in an array, for a bare step of digits
  bool operator==(const PathStep&) const = default;
};

struct FieldPath {
  std::vector<PathStep> steps;  // never empty once parsed
};

struct PathParse {
  FieldPath path;
  size_t size = 0;  // the bytes of `text` the path took: up to the first unquoted '=', or all
  Error err;
};

// Reads a path from the start of `text` up to its first '=' outside a quoted step, or to its
// end. Fails for an empty path or step, a quoted step that is not a whole JSON string or is
// followed by something other than '.', '=' or the end, and a path of more than kMaxPathSteps
// steps.
PathParse ParseFieldPath(std::string_view text);

}  // namespace platform::json

#endif  // PLATFORM_JSON_FIELD_PATH_H_
