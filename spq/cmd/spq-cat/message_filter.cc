/*
 * Turns the filter options into compiled tests once, then runs them on each payload. Build stops
 * at the first option it can't use and returns an error naming it, so a filter that exists is
 * complete. Matches joins the tests with a logical and: patterns first, then field values, then
 * the time window through InWindow. The field tests run on payloads not yet known to be JSON, and
 * a single check at the end settles that for all of them.
 */
#include "spq/cmd/spq-cat/message_filter.h"

#include <tuple>
#include <utility>

#include "platform/base/str_cat.h"
#include "platform/text/quote.h"

namespace spq_cat {

using platform::Error;
using platform::Quote;
using platform::StrCat;
namespace json = platform::json;

namespace {

Error Invalid(std::string_view flag, std::string_view value, std::string_view why) {
  return Error::New(StrCat("invalid value ", Quote(value), " for flag -", flag, ": ", why));
}

// The path of a -time-field, which is all path.
platform::Result<json::FieldPath> WholePath(std::string_view text) {
  json::PathParse parse = json::ParseFieldPath(text);
  if (parse.err) return Invalid("time-field", text, parse.err.Message());
  // Parsing stops at an unquoted '=', which is how -where finds its value; here anything left over
  // is an error.
  if (parse.size != text.size()) {
    return Invalid("time-field", text, "an '=' in a name is quoted (\"a=b\")");
  }
  return std::move(parse.path);
}

}  // namespace

platform::Result<MessageFilter> MessageFilter::Build(const FilterOptions& options,
                                                     platform::WallTime now) {
  MessageFilter filter;
  for (const std::string& where : options.where) {
    json::PathParse path = json::ParseFieldPath(where);
    if (path.err) return Invalid("where", where, path.err.Message());
    if (path.size == where.size()) return Invalid("where", where, "it is FIELD=VALUE");
    // The path's size is the index of the '=', so one more skips it: "level=3" has size 5 and its
    // value starts at 6.
    platform::Result<json::FieldValue> value =
        json::ParseFieldValue(std::string_view(where).substr(path.size + 1));
    if (value.err()) return Invalid("where", where, value.err().Message());
    filter.where_.emplace_back(std::move(path.path), std::move(value.value()));
  }
  for (const std::string& grep : options.grep) {
    platform::Result<platform::Pattern> pattern = platform::Pattern::Compile(grep);
    if (pattern.err()) return Invalid("grep", grep, pattern.err().Message());
    filter.grep_.push_back(std::move(pattern.value()));
  }

  const std::optional<platform::TimeUnit> unit =
      platform::ParseTimeUnit(options.time_unit.empty() ? "s" : options.time_unit);
  if (!unit) return Invalid("time-unit", options.time_unit, "it is s, ms, us or ns");
  // The unit has been checked by now even if no bound uses it, but a -time-field without bounds is
  // neither parsed nor applied.
  if (options.since.empty() && options.until.empty()) return filter;
  if (options.time_field.empty()) {
    return Error::New("-since and -until need -time-field: the field that holds each time");
  }
  platform::Result<json::FieldPath> path = WholePath(options.time_field);
  if (path.err()) return path.err();
  TimeWindow window{json::FieldFinder(std::move(path.value())), *unit, {}, {}};
  // Both bounds are read against the same `now`, and an empty one leaves its side of the window
  // open.
  for (auto [flag, text, bound] : {std::tuple{"since", &options.since, &window.since},
                                   std::tuple{"until", &options.until, &window.until}}) {
    if (text->empty()) continue;
    platform::Result<platform::TimeBound> parsed = platform::ParseTimeBound(*text, now);
    if (parsed.err()) return Invalid(flag, *text, parsed.err().Message());
    bound->emplace(std::move(parsed.value()));
  }
  // The window includes -since and excludes -until, so equal bounds would admit nothing and are
  // refused too.
  if (window.since && window.until &&
      platform::CompareTimes(window.since->point(), window.until->point()) >= 0) {
    return Error::New(StrCat("-since ", options.since, " is not before -until ", options.until,
                             ": no time is in the window"));
  }
  filter.window_ = std::move(window);
  return filter;
}

// Called only with `window_` set. A field that is missing, of another kind or not readable as a
// time fails the test. With bounds 100 and 200, a time of 100 passes and 200 does not.
bool MessageFilter::InWindow(std::string_view payload) {
  const json::LocatedField field = window_->field.Find(payload);
  if (!field.found) return false;
  std::optional<platform::TimePoint> t;
  // A string carries its own scale as an RFC 3339 time, so the unit applies only to numbers, which
  // must be whole. The length is tested before decoding because the payload may not be JSON.
  if (field.kind == json::Kind::kString && field.text.size() >= 2) {
    t = platform::ParseRfc3339(json::DecodedString(field, scratch_));
  } else if (field.kind == json::Kind::kNumber && json::IsWholeNumber(field.text)) {
    t = platform::TimePointFromNumber(json::NumberDecimal(field.text), window_->unit);
  }
  if (!t) return false;
  if (window_->since && platform::CompareTimes(*t, window_->since->point()) < 0) return false;
  if (window_->until && platform::CompareTimes(*t, window_->until->point()) >= 0) return false;
  return true;
}

bool MessageFilter::Matches(std::string_view payload) {
  for (const platform::Pattern& pattern : grep_) {
    if (!pattern.Matches(payload)) return false;
  }
  for (json::FieldMatcher& where : where_) {
    if (!where.MatchesUnchecked(payload)) return false;
  }
  if (window_ && !InWindow(payload)) return false;
  // The matches above count only if the payload really is JSON, so this check can't be dropped.
  // Coming last, it is spared for messages already turned away, and with -grep alone it is
  // skipped, so payloads that are not JSON can pass.
  return (where_.empty() && !window_) || json::IsJsonPayload(payload);
}

}  // namespace spq_cat
