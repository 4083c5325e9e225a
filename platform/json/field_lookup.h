// Finding a field in a payload's JSON and comparing it, without building a tree: the values on
// the way are passed over by a scanner that only looks for quotes and brackets.
//
// Which payloads are JSON is the compact form's rule (compact.h: one text whose top-level value
// is an object or array, well-formed UTF-8 in its strings, no infinite number). A payload that is
// not, or that lacks the field, matches nothing. As in the reader, the last of repeated members
// counts. Numbers compare as exact decimals, strings by their decoded text, true, false and null
// as themselves; an array or object matches no value.
#ifndef PLATFORM_JSON_FIELD_LOOKUP_H_
#define PLATFORM_JSON_FIELD_LOOKUP_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/field_path.h"
#include "platform/json/field_value.h"
#include "platform/json/json.h"
#include "platform/text/byte_search.h"

namespace platform::json {

// A field found in a text: its kind and its text as it stands (a string's with its quotes).
struct LocatedField {
  bool found = false;
  Kind kind = Kind::kNull;
  std::string_view text;
};

// Finds the value that `path` leads to in `payload`, following the last of repeated members.
// The payload is not checked on the way: what is found in a text that is not JSON means nothing,
// so a caller that finds what it looks for asks IsJsonPayload before trusting it. Any bytes are
// safe. `scratch` holds decoded keys that had escapes.
LocatedField LocateField(std::string_view payload, const FieldPath& path, std::string& scratch);

// Whether `payload` is JSON by the rule above.
bool IsJsonPayload(std::string_view payload);

// Whether a located field equals `value`. `scratch` holds a decoded string that had escapes.
bool FieldEquals(const LocatedField& field, const FieldValue& value, std::string& scratch);

// The decoded text of a located string field: the text between its quotes when it has no escape,
// else its decoding in `scratch`.
std::string_view DecodedString(const LocatedField& field, std::string& scratch);

// LocateField for one path over many payloads, with its working storage kept (so that it
// allocates nothing once grown), and two short cuts where the text cannot change the answer: a
// payload in which the path's longest name does not stand in quotes (and no escape could spell
// a byte of it: \/, or a \u that stands for an ASCII byte when the names are ASCII) is passed over,
// and the walk ends at the field found when none of the path's names follows it (nor any \u or
// \/), since no later member can then take its place.
class FieldFinder {
 public:
  explicit FieldFinder(FieldPath path);

  // As LocateField.
  LocatedField Find(std::string_view payload);
  std::string& scratch() { return scratch_; }

 private:
  FieldPath path_;
  // The path's names in quotes, none when one cannot stand raw, and the longest of them.
  std::vector<platform::ByteNeedle> names_;
  std::optional<platform::ByteNeedle> needle_;
  bool ascii_names_ = true;  // whether names_ hold ASCII bytes only
  std::string scratch_;
};

// One `path=value` test: the field must be there and equal the value, in a payload that is JSON.
class FieldMatcher {
 public:
  FieldMatcher(FieldPath path, FieldValue value)
      : finder_(std::move(path)), value_(std::move(value)) {}

  // The test, without the check that the payload is JSON (for a caller that tests several fields
  // of one payload and checks it once).
  bool MatchesUnchecked(std::string_view payload);
  bool Matches(std::string_view payload) {
    return MatchesUnchecked(payload) && IsJsonPayload(payload);
  }

 private:
  FieldFinder finder_;
  FieldValue value_;
};

}  // namespace platform::json

#endif  // PLATFORM_JSON_FIELD_LOOKUP_H_
