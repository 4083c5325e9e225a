/*
 * Builds benchmark payloads as text from random draws: small JSON messages, pages of them,
 * multi-megabyte documents and raw payloads that are not whole JSON. Values are finished JSON
 * fragments that get joined without escaping, so each string table must already hold its escapes.
 * Small messages are the building block: pages, record arrays and the truncated raw payloads all
 * take them from SmallMessage. One Rng is passed by reference through every generator, so adding,
 * removing or moving a draw changes everything produced after it. The message number feeds times,
 * sequence numbers and keys, and in LargePayload also picks the shape. NestingDepth stands apart
 * and measures finished text.
 */
#include "workload_payloads.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

#include "spq/io.h"

namespace bench {
namespace {

// ---------------------------------------------------------------------------------------------
// Writing JSON text the way different producers do: members in the producer's own order (never
// sorted), with or without a space after ":" and ",".

struct Style {
  bool spaced = false;
  // Both separators are views of string literals, so they stay valid after the Style is gone.
  std::string_view Colon() const { return spaced ? ": " : ":"; }
  std::string_view Comma() const { return spaced ? ", " : ","; }
};

Style PickStyle(Rng& rng) { return Style{.spaced = rng.Chance(40)}; }

using Member = std::pair<std::string, std::string>;  // key as JSON text content, value as JSON

// Members shuffled, and never left in ascending key order, so the writer always has to sort.
std::string Object(std::vector<Member> members, Style style, Rng& rng) {
  // Walks down from the end, swapping each place with a random one at or before it. An empty or
  // single-member list makes no draws.
  for (size_t i = members.size(); i > 1; --i) std::swap(members[i - 1], members[rng.Below(i)]);
  // The check compares key text as written. Swapping the ends is enough when keys differ: a, b, c
  // becomes c, b, a. Equal keys count as sorted, so a list of one repeated key would stay in
  // order.
  if (members.size() > 1 &&
      std::is_sorted(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return a.first < b.first; })) {
    std::swap(members.front(), members.back());
  }
  std::string s = "{";
  for (size_t i = 0; i < members.size(); ++i) {
    if (i > 0) s += style.Comma();
    s += '"';
    // The key goes in as it stands, so a quotation mark or backslash in it must already be
    // escaped.
    s += members[i].first;
    s += '"';
    s += style.Colon();
    s += members[i].second;
  }
  return s + "}";
}

// Items must be complete JSON values; an empty list gives [].
std::string Array(const std::vector<std::string>& items, Style style) {
  std::string s = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) s += style.Comma();
    s += items[i];
  }
  return s + "]";
}

// `content` is already JSON string content (escapes written out).
std::string Str(std::string_view content) { return "\"" + std::string(content) + "\""; }

// For short pieces only: the result is cut at 127 characters, and text that may be longer has to
// be appended outside. Arguments pass through C varargs, so strings must come as char pointers and
// integer types must match the format.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buf[128];
  const int n = std::snprintf(buf, sizeof buf, format, args...);
  // snprintf returns the length it wanted, not what it wrote: 200 is clamped to the 127 characters
  // in the buffer, and a negative error result gives an empty string.
  return std::string(buf, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

// Taking the array by reference lets N be deduced. Each entry is equally likely, so a repeated
// entry weighs more: "info" fills three of the six places in kLevels.
template <typename T, size_t N>
const T& Pick(Rng& rng, const T (&items)[N]) {
  return items[rng.Below(N)];
}

// A double written with all 17 significant digits, like 0.12345678901234567.
std::string Digits17(double value) { return Format("%.17g", value); }

// A short decimal such as 21.5, -0.25 or 3.0.
std::string ShortDecimal(Rng& rng, int64_t range) {
  // The draw is made signed before the subtraction, which would otherwise wrap. A range of 50
  // draws 0 to 9999 and gives -5000 to 4999, that is -50.00 to 49.99.
  const int64_t cents =
      static_cast<int64_t>(rng.Below(static_cast<uint64_t>(range) * 200)) - range * 100;
  std::string s = Format("%.2f", static_cast<double>(cents) / 100);
  // Drops one zero at most, so a digit always remains after the point: 21.50 becomes 21.5 and 3.00
  // becomes 3.0.
  if (s.back() == '0') s.pop_back();
  return s;
}

// An ISO 8601 time string of message `i`, some 37 ms after the one before.
std::string IsoTime(int64_t i) {
  // Counts from noon, so message 0 is at 12:00:00.000 on the 5th. Message 1,200,000 is 44,400,000
  // ms later, at 00:20:00.000 on the 6th.
  const int64_t ms = 12 * 3600 * 1000 + i * 37;
  // The remainder keeps the day between 5 and 28, valid in the fixed month; after 24 days the
  // dates start again.
  const int64_t day = 5 + ms / 86400000 % 24;
  return Format("\"2024-03-%02" PRId64 "T%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64
                "Z\"",
                day, ms / 3600000 % 24, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

// Returns bare digits, one draw each; callers add the quotes.
std::string Hex(Rng& rng, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < digits; ++i) s += kDigits[rng.Below(16)];
  return s;
}

// A bijection on 32 bits, so keys made from counters are unique but not in counting order.
uint32_t Scramble(uint32_t x) {
  // Each step can be undone: a xor with the value's own right shift leaves the top bits readable,
  // and multiplying by an odd number is invertible modulo 2^32. An even multiplier would make
  // different counters collide. Zero maps to zero.
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

// ---------------------------------------------------------------------------------------------
// Small messages.

const char* const kLevels[] = {"info", "info", "info", "debug", "warn", "error"};
const char* const kLogMessages[] = {
    "request served",
    "cache miss for key \\\"user:42\\\"",
    "retrying upstream call",
    "slow query: SELECT * FROM orders WHERE id > 10 AND state <> 'done'",
    "connection reset by peer",
    "payment accepted \\u2013 receipt sent",
    "queue drained in one pass",
};
const char* const kMethods[] = {"GET", "POST", "PUT", "DELETE"};
const char* const kTags[] = {"api", "prod", "eu", "v2", "canary", "batch", "billing"};
// Used as format strings, each with exactly one %d for an int. Four backslashes in the source are
// two in the JSON text and one once it is parsed.
const char* const kErrDetails[] = {
    "open C:\\\\ProgramData\\\\svc\\\\queue\\\\q%d.dat: access denied",
    "path \\\\\\\\fileserver\\\\share\\\\in\\\\%d not found",
    "regex \\\\d+\\\\.\\\\d+ failed on input %d",
};
// Some literals are split because a hex escape takes every hex digit that follows: without the
// break, the C after \xb0 would become part of the escape.
const char* const kUnits[] = {
    "\xc2\xb0"
    "C",
    "\xc2\xb5"
    "A",
    "m\xc2\xb3/h", "k\xce\xa9", "\xe2\x80\xb0"};
// Names as producers send them: raw UTF-8, or ASCII with \u escapes (surrogate pairs included).
const char* const kNames[] = {
    "Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m",
    "Jos\xc3\xa9 N\xc3\xba\xc3\xb1"
    "ez",
    "\xc5\x81ukasz \xc5\xbb\xc3\xb3\xc5\x82\xc4\x87",
    "Ant\xc3\xb3nio Dvo\xc5\x99\xc3\xa1k",
    "Fran\\u00e7oise M\\u00fcller",
    "\\u674e\\u5c0f\\u9f99",
    "Kai \\ud83d\\ude80 Tanaka",
    "Ren\\u00e9e \\ud83c\\udf89",
};
// Covers what a JSON writer may have to escape: angle brackets, ampersands, control characters,
// and U+2028 both raw and as an escape.
const char* const kBios[] = {
    "likes <b>bold</b> & <i>italic</i>",         "first line\\u2028second line",
    "raw separator \xe2\x80\xa8 in the middle",  "tab\\there, newline\\nthere",
    "bell\\u0007 and escape\\u001b[0m codes",    "caf\\u00e9 cr\\u00e8me & \\\"quotes\\\"",
    "\\ud83d\\ude00 emoji fan \xf0\x9f\x8e\xb8", "a < b > c & d",
};
const char* const kEvents[] = {"profile.updated", "profile.viewed", "account.created",
                               "session.started"};
const char* const kLangs[] = {"de-CH", "fr-FR", "pt-BR", "ja-JP", "en-GB"};

std::string Tags(Rng& rng, Style style) {
  std::vector<std::string> tags;
  // One to four tags, drawn independently, so the same tag can appear twice.
  const uint64_t n = rng.Between(1, 4);
  for (uint64_t t = 0; t < n; ++t) tags.push_back(Str(Pick(rng, kTags)));
  return Array(tags, style);
}

std::string LogLine(Rng& rng, int64_t i, Style style) {
  const std::string level = Pick(rng, kLevels);
  // Braced lists evaluate left to right, so the draws follow the written order. An "error" level
  // forces status 500 without a draw; otherwise 200 comes nine times in ten.
  std::vector<Member> ctx = {
      {"path", Format("\"/api/v2/orders/%d/items\"", static_cast<int>(rng.Below(100000)))},
      {"status", level == "error" ? "500"
                 : rng.Chance(90) ? "200"
                                  : "404"},
      {"latency", Digits17(rng.Unit() * 2)},
      {"retries", std::to_string(rng.Below(4))},
  };
  if (rng.Chance(50)) ctx.push_back({"method", Str(Pick(rng, kMethods))});
  std::vector<Member> members = {
      {"level", Str(level)},
      {"msg", Str(Pick(rng, kLogMessages))},
      {"time", IsoTime(i)},
      {"host", Format("\"web-%02d.eu-west-1\"", static_cast<int>(rng.Below(40)))},
      {"ctx", Object(std::move(ctx), style, rng)},
      {"tags", Tags(rng, style)},
  };
  // Error messages always carry "err" and skip the draw; the others get it five times in a
  // hundred.
  if (level == "error" || rng.Chance(5)) {
    // The code is negative, from -1 for a draw of 0 down to -32768 for 32767.
    members.push_back(
        {"err", Object({{"code", std::to_string(-1 - static_cast<int64_t>(rng.Below(32768)))},
                        {"detail",
                         Str(Format(Pick(rng, kErrDetails), static_cast<int>(rng.Below(1000))))}},
                       style, rng)});
  }
  if (rng.Chance(40)) members.push_back({"trace", Str(Hex(rng, 32))});
  return Object(std::move(members), style, rng);
}

// Each message has its own band of 17 sequence numbers, so they rise strictly with `i`: message 2
// lands between 2^53 + 35 and 2^53 + 51.
std::string Telemetry(Rng& rng, int64_t i, Style style) {
  std::vector<std::string> readings;
  const uint64_t n = rng.Between(3, 10);
  for (uint64_t r = 0; r < n; ++r) readings.push_back(ShortDecimal(rng, 50));
  // Sequence numbers above 2^53, where a double no longer holds every integer.
  const uint64_t seq = 9007199254740993ull + static_cast<uint64_t>(i) * 17 + rng.Below(17);
  // Latitude and longitude are scaled to -90 to 90 and -180 to 180. Longitude comes either with
  // full digits or with six decimals, so both long and short numbers occur.
  std::vector<Member> members = {
      {"device", Format("\"sensor-%06x\"", static_cast<unsigned>(rng.Below(1 << 24)))},
      {"seq", std::to_string(seq)},
      {"lat", Digits17(rng.Unit() * 180 - 90)},
      {"lon",
       rng.Chance(50) ? Digits17(rng.Unit() * 360 - 180) : Format("%.6f", rng.Unit() * 360 - 180)},
      {"alt", Format("%.1f", rng.Unit() * 3000)},
      {"readings", Array(readings, style)},
      {"unit", Str(Pick(rng, kUnits))},
      {"ok", rng.Chance(95) ? "true" : "false"},
  };
  if (rng.Chance(50)) members.push_back({"battery", Format("%.2f", rng.Unit())});
  if (rng.Chance(30)) members.push_back({"fw", Str("2.14.7")});
  return Object(std::move(members), style, rng);
}

std::string ProfileEvent(Rng& rng, int64_t i, Style style) {
  // The id starts at 100000, so it always has six digits.
  std::vector<Member> user = {
      {"name", Str(Pick(rng, kNames))},
      {"id", std::to_string(100000 + rng.Below(900000))},
  };
  if (rng.Chance(50)) user.push_back({"display", Str(Pick(rng, kNames))});
  std::vector<Member> members = {
      {"event", Str(Pick(rng, kEvents))},
      {"user", Object(std::move(user), style, rng)},
      {"bio", Str(Pick(rng, kBios))},
      {"verified", rng.Chance(50) ? "true" : "false"},
      {"avatar", rng.Chance(50) ? "null"
                                : Format("\"https://cdn.example.com/a/%d.png\"",
                                         static_cast<int>(rng.Below(1000000)))},
      {"prefs", Object({{"lang", Str(Pick(rng, kLangs))},
                        {"theme", rng.Chance(50) ? "null" : "\"dark\""},
                        {"newsletter", rng.Chance(30) ? "true" : "false"}},
                       style, rng)},
  };
  if (rng.Chance(50)) members.push_back({"seen", IsoTime(i)});
  return Object(std::move(members), style, rng);
}

// Both bounds are inclusive; SmallMessage throws away anything outside them.
constexpr size_t kSmallMin = 150;
constexpr size_t kSmallMax = 300;

// ---------------------------------------------------------------------------------------------
// Large payloads.

const char* const kWords[] = {
    "queue",
    "message",
    "offset",
    "frame",
    "payload",
    "header",
    "the",
    "and",
    "of",
    "a",
    "to",
    "in",
    "is",
    "that",
    "for",
    "with",
    "caf\xc3\xa9",
    "na\xc3\xafve",
    "\xc3\xbc"
    "ber",
    "stra\xc3\x9f"
    "e",
    "\xce\xbb",
    "\xe2\x82\xac"
    "10",
    "\\\"quoted\\\"",
    "a\\\\b",
    "x<y",
    "a&b",
    "\\u00e9t\\u00e9",
    "\\ud83d\\ude00",
};

// Text of about `bytes` bytes of JSON string content: words, sentences and paragraphs.
std::string Prose(Rng& rng, size_t bytes) {
  std::string s;
  // Only whole words and separators are added, so the text can run slightly past `bytes` but never
  // ends inside an escape.
  while (s.size() < bytes) {
    s += Pick(rng, kWords);
    const uint64_t r = rng.Below(40);
    // Out of 40 draws on average, one ends a paragraph, three end a sentence, two add a comma and
    // the rest add a space.
    s += r == 0 ? ".\\n\\n" : r < 4 ? ". " : r < 6 ? ", " : " ";
  }
  return s;
}

// Returns the whole array, brackets included. The size is tested before each record, so the result
// passes `target` by at most one record, its separator and the closing bracket.
std::string RecordArrayMembers(Rng& rng, int64_t i, size_t target, Style style) {
  std::string records = "[";
  for (int64_t r = 0; records.size() < target; ++r) {
    if (r > 0) records += style.Comma();
    // Each payload has 100000 message numbers to itself. At 150 bytes or more per record, 10 MiB
    // needs fewer than 70,000, so the payloads from Records do not share numbers. SmallMessage
    // picks its own spacing, so records can differ from the array around them.
    records += SmallMessage(rng, i * 100000 + r);
  }
  return records + "]";
}

std::string Records(Rng& rng, int64_t i, size_t target, Style style) {
  return Object({{"batch", std::to_string(i)},
                 {"source", Str("orders-eu")},
                 {"records", RecordArrayMembers(rng, i, target, style)}},
                style, rng);
}

std::string Matrix(Rng& rng, int64_t i, size_t target, Style style) {
  const uint64_t cols = rng.Between(64, 512);
  // Drawn once, so one matrix keeps one notation throughout.
  const int notation = static_cast<int>(rng.Below(3));
  std::string data = "[";
  uint64_t rows = 0;
  // The size is tested between rows only, so every row has exactly `cols` values and the text may
  // run one row past `target`.
  for (; data.size() < target; ++rows) {
    if (rows > 0) data += style.Comma();
    data += '[';
    for (uint64_t c = 0; c < cols; ++c) {
      if (c > 0) data += style.Comma();
      // Values lie in [-100, 100). A Unit of 0.75 gives 50, written 50 in the first two notations
      // and 5.0000e+01 in the third.
      const double v = (rng.Unit() - 0.5) * 200;
      data += notation == 0 ? Digits17(v) : notation == 1 ? Format("%.6g", v) : Format("%.4e", v);
    }
    data += ']';
  }
  data += ']';
  return Object({{"name", Format("\"m%d\"", static_cast<int>(i))},
                 {"rows", std::to_string(rows)},
                 {"cols", std::to_string(cols)},
                 {"data", std::move(data)}},
                style, rng);
}

std::string Text(Rng& rng, int64_t i, size_t target, Style style) {
  std::vector<std::string> paragraphs;
  size_t size = 0;
  // About a third of the target goes into paragraphs and the rest into one long body string: of
  // 9,000,000 bytes, 3,000,000 and 6,000,000.
  while (size < target / 3) {
    paragraphs.push_back(Str(Prose(rng, rng.Between(1000, 8000))));
    size += paragraphs.back().size();
  }
  return Object({{"title", Str(Prose(rng, 40))},
                 {"doc", std::to_string(i)},
                 {"lang", Str(Pick(rng, kLangs))},
                 {"body", Str(Prose(rng, target - target / 3))},
                 {"paragraphs", Array(paragraphs, style)}},
                style, rng);
}

std::string Map(Rng& rng, int64_t i, Style style) {
  const uint64_t keys = rng.Between(190000, 210000);
  std::vector<Member> members;
  members.reserve(keys);
  for (uint64_t k = 0; k < keys; ++k) {
    // `k` stays below 2^20, so it never touches the bits of the shifted `i`, and Scramble keeps
    // the results distinct: i = 3, k = 5 feeds it 0x300005. The id alone makes a key unique, as
    // tags repeat.
    const uint32_t id = Scramble(static_cast<uint32_t>(i) << 20 ^ static_cast<uint32_t>(k));
    std::string key = Format("user:%08x:%s", id, Pick(rng, kTags));
    std::string value;
    switch (rng.Below(5)) {
      case 0:
        value = std::to_string(rng.Below(1000000));
        break;
      case 1:
        value = ShortDecimal(rng, 1000);
        break;
      case 2:
        value = Str(Pick(rng, kLevels));
        break;
      case 3:
        // Both formats must take the same two arguments; only the spacing differs.
        value = Format(style.spaced ? "{\"n\": %d, \"ok\": %s}" : "{\"n\":%d,\"ok\":%s}",
                       static_cast<int>(rng.Below(100)), rng.Chance(50) ? "true" : "null");
        break;
      default:
        value = Digits17(rng.Unit());
        break;
    }
    members.push_back({std::move(key), std::move(value)});
  }
  return Object(std::move(members), style, rng);
}

// Records, then a note whose length brings the payload to exactly the frame limit.
std::string AtLimit(Rng& rng, int64_t i, Style style) {
  // Put together by hand because Object would shuffle the members, and the note has to come last
  // to absorb the remaining length.
  std::string s = "{\"records\"";
  s += style.Colon();
  // The 8192 bytes held back cover the array's overshoot and leave room for the note.
  s += RecordArrayMembers(rng, i, spq::kMaxMessageSize - 8192, style);
  s += style.Comma();
  s += "\"note\"";
  s += style.Colon();
  s += '"';
  // Two bytes are kept for the closing quotation mark and brace. The loop ends only because kWords
  // has plain words that pass the test below.
  while (s.size() < spq::kMaxMessageSize - 2) {
    const std::string_view word = Pick(rng, kWords);
    // Plain ASCII words only, so that the cut below splits neither an escape nor a character.
    if (std::any_of(word.begin(), word.end(), [](char c) { return c == '\\' || c & 0x80; })) {
      continue;
    }
    s += word;
    s += ' ';
  }
  // The loop has reached at least this size, so this only cuts; with the two bytes added next the
  // total is exactly the limit.
  s.resize(spq::kMaxMessageSize - 2);
  return s + "\"}";
}

// kDeepLevels objects and arrays, each inside the one before, each carrying some text.
std::string Deep(Rng& rng, Style style) {
  std::string open;
  // Collects one closing bracket per level in opening order, then is reversed so the innermost
  // closes first: levels 1 to 3 give }}], which becomes ]}}.
  std::string close;
  for (int depth = 1; depth <= kDeepLevels; ++depth) {
    const std::string label = Str(Prose(rng, rng.Between(600, 1500)));
    const bool innermost = depth == kDeepLevels;
    // Every third level is an array, the others objects. The innermost level gets no trailing
    // comma or "child" key, since nothing follows it.
    if (depth % 3 == 0) {
      open += "[" + label + std::string(style.Comma()) + Digits17(rng.Unit());
      open += innermost ? "" : std::string(style.Comma());
      close += "]";
    } else {
      // The label is appended separately because it is far longer than Format's buffer. The
      // temporary strings behind the c_str() pointers live until the statement ends.
      open += Format("{\"depth\"%s%d%s\"label\"%s", std::string(style.Colon()).c_str(), depth,
                     std::string(style.Comma()).c_str(), std::string(style.Colon()).c_str());
      open += label;
      if (!innermost) open += std::string(style.Comma()) + "\"child\"" + std::string(style.Colon());
      close += "}";
    }
  }
  std::reverse(close.begin(), close.end());
  return open + close;
}

// ---------------------------------------------------------------------------------------------
// Raw payloads.

const char* const kLogSources[] = {"worker-3", "scheduler", "http", "db-pool"};
// Names containing a comma carry their own quotation marks, so they stay one field in a CSV row.
const char* const kCustomers[] = {"\"M\xc3\xbcller, J\xc3\xbcrgen\"", "alice", "bob",
                                  "\"O'Brien, Siobh\xc3\xa1n\"", "\xe7\x8e\x8b\xe8\x8a\xb3"};

std::string RawLogLine(Rng& rng, int64_t i) {
  // Treats `i` as milliseconds past noon: 61005 gives 12:01:01.005.
  std::string s = Format("2024-03-05 12:%02d:%02d.%03d ", static_cast<int>(i / 60000 % 60),
                         static_cast<int>(i / 1000 % 60), static_cast<int>(i % 1000));
  s += Pick(rng, kLevels);
  s += Format(" [%s] order %d processed in %.3f ms user=%s", Pick(rng, kLogSources),
              static_cast<int>(rng.Below(1000000)), rng.Unit() * 50, Pick(rng, kCustomers));
  if (rng.Chance(30)) {
    s += "\njava.lang.IllegalStateException: queue closed";
    // Filling to 260 bytes, here and in the other raw generators, keeps the text above the 230
    // that RawPayload may keep.
    while (s.size() < 260) {
      s += Format("\n\tat com.example.queue.Reader.poll(Reader.java:%d)",
                  static_cast<int>(rng.Below(900)));
    }
  }
  while (s.size() < 260)
    s += Format(" k%d=v%d", static_cast<int>(rng.Below(100)), static_cast<int>(rng.Below(1000)));
  return s;
}

std::string Csv(Rng& rng, int64_t i) {
  std::string s = "order_id,customer,amount,currency,created\n";
  for (int64_t row = 0; s.size() < 260; ++row) {
    s +=
        Format("%d,%s,%s,EUR,2024-03-%02d\n", static_cast<int>(i * 10 + row), Pick(rng, kCustomers),
               ShortDecimal(rng, 500).c_str(), static_cast<int>(1 + rng.Below(28)));
  }
  return s;
}

std::string Binary(Rng& rng) {
  // Any byte value can occur, zero included, so the payload must be handled by its length.
  std::string s;
  while (s.size() < 260) s += static_cast<char>(rng.Below(256));
  return s;
}

}  // namespace

std::string SmallMessage(Rng& rng, int64_t i) {
  for (;;) {
    const Style style = PickStyle(rng);
    std::string s;
    switch (rng.Below(3)) {
      case 0:
        s = LogLine(rng, i, style);
        break;
      case 1:
        s = Telemetry(rng, i, style);
        break;
      default:
        s = ProfileEvent(rng, i, style);
        break;
    }
    // A rejected message has still used its draws, and the next try picks style and kind afresh
    // with the same `i`.
    if (s.size() >= kSmallMin && s.size() <= kSmallMax) return s;
  }
}

std::string MediumMessage(Rng& rng, int64_t i) {
  const Style style = PickStyle(rng);
  const size_t target = rng.Between(9000, 11000);
  std::vector<Member> index;
  std::vector<std::string> records;
  size_t size = 0;
  // The 8 roughly covers an entry's punctuation and position digits. At 150 bytes or more per
  // record, at most 65 fit, so the 100 numbers per page do not overlap.
  while (size < target) {
    records.push_back(SmallMessage(rng, i * 100 + static_cast<int64_t>(records.size())));
    // The record is already in the list, so the key uses a count from 1 while the value is the
    // position from 0: on page 2 the first entry maps Scramble(201) to 0.
    index.push_back({Format("ord-%08x", Scramble(static_cast<uint32_t>(i * 100) +
                                                 static_cast<uint32_t>(records.size()))),
                     std::to_string(records.size() - 1)});
    size += records.back().size() + index.back().first.size() + 8;
  }
  return Object({{"page", std::to_string(i)},
                 {"generated", IsoTime(i)},
                 {"index", Object(std::move(index), style, rng)},
                 {"records", Array(records, style)},
                 {"next", rng.Chance(80) ? Str(Hex(rng, 16)) : "null"}},
                style, rng);
}

std::string LargePayload(Rng& rng, int64_t i, int64_t count) {
  const Style style = PickStyle(rng);
  // The last payload is the deep one and the one before it is at the limit. With a count of 1,
  // only the deep one is made.
  if (i == count - 1) return Deep(rng, style);
  if (i == count - 2) return AtLimit(rng, i, style);
  // Between 5 and 10 MiB, less 64 KiB for the overshoot and the smaller members. It is drawn even
  // when Map, whose size follows from its key count, ignores it.
  const size_t target = rng.Between(5 << 20, 10 << 20) - 65536;
  switch (i % 4) {
    case 0:
      return Records(rng, i, target, style);
    case 1:
      return Matrix(rng, i, target, style);
    case 2:
      return Text(rng, i, target, style);
    default:
      return Map(rng, i, style);
  }
}

std::string RawPayload(Rng& rng, int64_t i) {
  std::string s;
  switch (rng.Below(4)) {
    case 0:
      s = Binary(rng);
      break;
    case 1:
      s = RawLogLine(rng, i);
      break;
    case 2:
      s = Csv(rng, i);
      break;
    default:
      // JSON cut short: it starts like a message, so the reader goes some way before it gives up.
      s = SmallMessage(rng, i);
      // At most 95 percent is kept, so the closing brace is always lost: 200 bytes become 100 to
      // 190. Returning here skips the shared cut below.
      s.resize(s.size() * rng.Between(50, 95) / 100);
      return s;
  }
  // Every source that gets here has at least 260 bytes, so this shortens and never pads with zero
  // bytes. The cut may split a UTF-8 character.
  s.resize(rng.Between(170, 230));
  return s;
}

// Expects well-formed JSON, as bracket kinds are not matched. Brackets inside strings do not
// count: {"a[":[1]} gives 2. Empty or scalar text gives 0.
int NestingDepth(std::string_view json) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Incremented before the comparison, so the outermost container counts as 1.
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace bench
