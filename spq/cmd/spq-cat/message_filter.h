// Which messages are written: those whose payload passes every -where, -grep and time-window
// test given. The tests themselves are the platform's (platform/json/field_lookup.h,
// platform/regex/pattern.h, platform/time/time_point.h); this puts them together.
#ifndef SPQ_CMD_SPQ_CAT_MESSAGE_FILTER_H_
#define SPQ_CMD_SPQ_CAT_MESSAGE_FILTER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/json/field_lookup.h"
#include "platform/regex/pattern.h"
#include "platform/time/time_bound.h"

namespace spq_cat {

// The filter options as given.
struct FilterOptions {
  std::vector<std::string> where;  // -where FIELD=VALUE, each
  std::vector<std::string> grep;   // -grep REGEX, each
  std::string since;               // -since TIME
  std::string until;               // -until TIME
  std::string time_field;          // -time-field FIELD
  std::string time_unit;           // -time-unit s|ms|us|ns (default s)
};

class MessageFilter {
 public:
  // The filter the options ask for, relative times read against `now`; or the message (one line,
  // naming the option) of the first option that cannot be used: a -where without "=", a bad path
  // or value, a bad expression, a bad time or unit, -since or -until without -time-field, or a
  // -since that is not before the -until.
  static platform::Result<MessageFilter> Build(const FilterOptions& options,
                                               platform::WallTime now);

  // No test was asked for: every message passes.
  bool Empty() const { return where_.empty() && grep_.empty() && !window_; }

  // Whether the payload passes every test. The JSON tests need a payload that is JSON by the json
  // form's rule, checked once for all of them; -grep looks at the bytes as stored.
  bool Matches(std::string_view payload);

 private:
  struct TimeWindow {
    platform::json::FieldFinder field;
    platform::TimeUnit unit;
    std::optional<platform::TimeBound> since;
    std::optional<platform::TimeBound> until;
  };

  MessageFilter() = default;
  // Whether the window's field holds a time within it; JSON-ness is checked by the caller.
  bool InWindow(std::string_view payload);

  std::vector<platform::json::FieldMatcher> where_;
  std::vector<platform::Pattern> grep_;
  std::optional<TimeWindow> window_;
  std::string scratch_;
};

}  // namespace spq_cat

#endif  // SPQ_CMD_SPQ_CAT_MESSAGE_FILTER_H_
