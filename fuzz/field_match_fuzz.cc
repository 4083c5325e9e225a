// Fuzz target: -where's field paths, values and matcher. The input is a path, a value and a
// payload separated by NUL bytes. A path that parses must parse again the same when every step is
// written quoted; and the matcher must agree with a slow model: the payload taken as JSON when the
// indenting reader takes it and it is well-formed UTF-8, the path walked in the reader's tree
// (which keeps the last of repeated members), and numbers compared as exact decimals. So that the
// tree keeps numbers exactly, the model first rewrites each number as a string holding its
// canonical digits and exponent, marked apart from the strings the payload had.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nul_split.h"
#include "platform/json/field_lookup.h"
#include "platform/json/field_path.h"
#include "platform/json/field_value.h"
#include "platform/json/json.h"
#include "platform/text/utf8.h"
#include "testing/json_reference.h"

namespace {

namespace json = platform::json;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool ReaderAccepts(std::string_view payload) {
  const std::string_view text = spq_testing::ReferenceTrimFront(payload);
  if (text.empty() || (text[0] != '{' && text[0] != '[')) return false;
  json::Document doc;
  return !doc.Parse(text) && platform::IsWellFormedUtf8(payload);
}

// A number's exact value as text: "0", or its significant digits and the power of ten of the
// point before them ("-15e1" for -1.5). Exponents beyond any value -where takes are marked apart.
std::string Canonical(std::string_view number) {
  std::string sign;
  if (number[0] == '-') {
    sign = "-";
    number.remove_prefix(1);
  }
  const size_t e = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, e);
  int64_t exponent = 0;
  bool huge = false;
  if (e != std::string_view::npos) {
    std::string_view digits = number.substr(e + 1);
    const bool negative = digits[0] == '-';
    if (digits[0] == '-' || digits[0] == '+') digits.remove_prefix(1);
    for (char c : digits) {
      exponent = exponent * 10 + (c - '0');
      if (exponent > 1000000000000000) huge = true;
      if (huge) break;
    }
    if (negative) exponent = -exponent;
  }
  const size_t point = mantissa.find('.');
  std::string digits(mantissa.substr(0, point));
  int64_t before_point = static_cast<int64_t>(digits.size());
  if (point != std::string_view::npos) digits += mantissa.substr(point + 1);
  while (!digits.empty() && digits[0] == '0') {
    digits.erase(0, 1);
    --before_point;
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) return "0";
  if (huge) return "huge " + std::string(number);
  return sign + digits + "e" + std::to_string(before_point + exponent);
}

// The text with every number made a string "\u0000N" and its canonical form, and every string
// that is no key marked "\u0000S". `text` is JSON.
std::string NumbersAsStrings(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      size_t j = i + 1;
      while (text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      ++j;
      size_t k = j;
      while (k < text.size() &&
             (text[k] == ' ' || text[k] == '\t' || text[k] == '\n' || text[k] == '\r')) {
        ++k;
      }
      if (k < text.size() && text[k] == ':') {
        out += text.substr(i, j - i);
      } else {
        out += "\"\\u0000S";
        out += text.substr(i + 1, j - i - 1);
      }
      i = j;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t j = i + 1;
      while (j < text.size() &&
             std::string_view("0123456789.eE+-").find(text[j]) != std::string_view::npos) {
        ++j;
      }
      out += "\"\\u0000N" + Canonical(text.substr(i, j - i)) + "\"";
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

bool ModelMatches(const json::FieldPath& path, const json::FieldValue& value,
                  std::string_view payload) {
  if (!ReaderAccepts(payload)) return false;
  json::Document doc;
  const std::string rewritten = NumbersAsStrings(spq_testing::ReferenceTrimFront(payload));
  // Rewritten, the text may nest no deeper, but it may be longer than the reader takes.
  if (doc.Parse(rewritten)) return false;
  std::optional<json::Value> at = doc.root();
  for (const json::PathStep& step : path.steps) {
    const json::Value v = *at;
    at.reset();
    if (v.kind() == json::Kind::kObject) {
      for (size_t i = 0; i < v.size(); ++i) {
        if (v.KeyAt(i) == step.name) at = v.At(i);
      }
    } else if (v.kind() == json::Kind::kArray && step.index && *step.index < v.size()) {
      at = v.At(*step.index);
    }
    if (!at) return false;
  }
  if (at->kind() != json::Kind::kString) return at->kind() == value.kind;
  const std::string text = at->string();
  const std::string_view mark = std::string_view("\0S", 2);
  if (text.compare(0, 2, mark) == 0) {
    return value.kind == json::Kind::kString && text.substr(2) == value.text;
  }
  return value.kind == json::Kind::kNumber && text.substr(2) == Canonical(value.text);
}

// A JSON string of `name`: quotes, backslashes and controls escaped.
std::string Quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts =
      SplitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parts.size() != 3) return 0;
  const json::PathParse path = json::ParseFieldPath(parts[0]);
  if (path.err) return 0;
  Check(path.size <= parts[0].size() && !path.path.steps.empty());

  std::string quoted;
  for (const json::PathStep& step : path.path.steps) {
    if (!quoted.empty()) quoted += '.';
    quoted += Quoted(step.name);
  }
  const json::PathParse again = json::ParseFieldPath(quoted);
  Check(!again.err && again.size == quoted.size() &&
        again.path.steps.size() == path.path.steps.size());
  for (size_t i = 0; i < again.path.steps.size(); ++i) {
    // Valid UTF-8 names come back as they were; a quoted step is never an index.
    Check(!again.path.steps[i].index);
    if (platform::IsWellFormedUtf8(path.path.steps[i].name)) {
      Check(again.path.steps[i].name == path.path.steps[i].name);
    }
  }

  platform::Result<json::FieldValue> value = json::ParseFieldValue(parts[1]);
  if (value.err()) return 0;
  const bool model = ModelMatches(path.path, value.value(), parts[2]);
  json::FieldMatcher matcher(path.path, value.value());
  Check(matcher.Matches(parts[2]) == model);
  return 0;
}
