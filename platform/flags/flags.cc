/*
 * Reads command-line options into variables the caller owns. The registering methods write each
 * default to its target and store the target under its name. Parse then calls ParseOne with one
 * shared index until a step ends the run; ParseOne finds the option, takes a value where its kind
 * needs one, and SetValue converts and stores it. Integers go through ParseInt64, which splits off
 * the sign and leaves base, digits and underscores to ParseMagnitude. Usage prints from the same
 * map.
 */
#include "platform/flags/flags.h"

#include <limits>
#include <utility>

#include "platform/base/str_cat.h"
#include "platform/text/quote.h"

namespace platform {

// constinit makes both ready before any dynamic initialization runs, so globals elsewhere may use
// them whatever their order.
constinit const FixedError errParse("parse error");
constinit const FixedError errRange("value out of range");

namespace {

// The value of `c` as a digit of any base up to 36, or -1.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

struct Base {
  int radix = 10;
  size_t prefix_size = 0;  // bytes before the first digit
  bool explicit_prefix = false;
};

Base DetectBase(std::string_view body) {
  if (body.empty() || body[0] != '0') return {};
  // A two-byte prefix counts only with something after it, so "0x" alone is octal and fails on x.
  if (body.size() >= 3) {
    switch (body[1]) {
      case 'x':
      case 'X':
        return {16, 2, true};
      case 'o':
      case 'O':
        return {8, 2, true};
      case 'b':
      case 'B':
        return {2, 2, true};
      default:
        break;
    }
  }
  // The leading "0" is skipped but not marked explicit. So "0" has no digits left and stays 0, and
  // in "0_7" the "0" still counts as the digit before the underscore.
  return {8, 1, false};
}

// Only called once every other byte is known to be a digit, so "not an underscore" means "digit".
// An explicit base prefix counts as a digit before the first underscore.
bool UnderscoresWellPlaced(std::string_view body, const Base& base) {
  // An underscore must follow a digit and may not come last: "1__0" fails at the second one, "1_"
  // at the final return.
  enum class Last { kStart, kDigit, kUnderscore };
  Last last = base.explicit_prefix ? Last::kDigit : Last::kStart;
  for (size_t i = base.explicit_prefix ? base.prefix_size : 0; i < body.size(); ++i) {
    if (body[i] != '_') {
      last = Last::kDigit;
      continue;
    }
    if (last != Last::kDigit) return false;
    last = Last::kUnderscore;
  }
  return last == Last::kDigit;
}

// The unsigned magnitude after the sign.
Result<uint64_t> ParseMagnitude(std::string_view body) {
  if (body.empty()) return errParse;
  const Base base = DetectBase(body);
  const auto radix = static_cast<uint64_t>(base.radix);
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t n = 0;
  bool saw_underscore = false;
  for (char c : body.substr(base.prefix_size)) {
    if (c == '_') {
      saw_underscore = true;
      continue;
    }
    const int digit = DigitValue(c);
    if (digit < 0 || digit >= base.radix) return errParse;
    const auto d = static_cast<uint64_t>(digit);
    // Tested before multiplying, since unsigned overflow would wrap unnoticed. In base 10 with n =
    // 1844674407370955161, a digit 5 gives a limit of exactly n and passes; a digit 6 gives a
    // limit one lower and fails.
    if (n > (kMax - d) / radix) return errRange;
    n = n * radix + d;
  }
  // Comes after the loop, so an overflow wins over a misplaced underscore.
  if (saw_underscore && !UnderscoresWellPlaced(body, base)) return errParse;
  return n;
}

}  // namespace

Result<int64_t> ParseInt64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const Result<uint64_t> magnitude = ParseMagnitude(text);
  if (magnitude.err()) return magnitude.err();
  constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;  // of INT64_MIN
  if (magnitude.value() > kMinMagnitude || (!negative && magnitude.value() == kMinMagnitude)) {
    return errRange;
  }
  // 2^63 has no positive int64_t to negate, so the minimum is returned directly; smaller
  // magnitudes convert without loss.
  if (magnitude.value() == kMinMagnitude) return std::numeric_limits<int64_t>::min();
  const auto value = static_cast<int64_t>(magnitude.value());
  return negative ? -value : value;
}

Result<bool> ParseBool(std::string_view text) {
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" ||
      text == "True") {
    return true;
  }
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" ||
      text == "False") {
    return false;
  }
  return errParse;
}

// What one call of ParseOne found. A default Step means that an option was set and reading goes
// on; error is filled for kError only.
struct FlagSet::Step {
  enum class Kind { kOption, kEnd, kHelp, kError };
  Kind kind = Kind::kOption;
  std::string error;
};

FlagSet::FlagSet(std::string program_name) : program_name_(std::move(program_name)) {}

void FlagSet::String(std::string name, std::string* target, std::string default_value,
                     std::string usage) {
  *target = default_value;
  // Moves from default_value, so the target must have its copy before this line.
  Add(std::move(name), Flag{target, std::move(default_value), std::move(usage)});
}

void FlagSet::Int64(std::string name, int64_t* target, int64_t default_value, std::string usage) {
  *target = default_value;
  Add(std::move(name),
      Flag{target, default_value == 0 ? "" : StrCat(default_value), std::move(usage)});
}

void FlagSet::Bool(std::string name, bool* target, bool default_value, std::string usage) {
  *target = default_value;
  Add(std::move(name), Flag{target, default_value ? "true" : "", std::move(usage)});
}

void FlagSet::Strings(std::string name, std::vector<std::string>* target, std::string usage) {
  target->clear();
  Add(std::move(name), Flag{target, "", std::move(usage)});
}

// A name registered twice keeps the later Flag, and the earlier target then stays at its default.
void FlagSet::Add(std::string name, Flag flag) { flags_.insert_or_assign(std::move(name), flag); }

FlagSet::ParseResult FlagSet::Parse(std::span<const std::string> args) {
  // Cleared first, so that help or an error leaves no positionals from an earlier parse. The
  // targets are not reset: a second Parse starts from the values the first one left, and lists
  // keep growing.
  positional_.clear();
  size_t next = 0;
  for (;;) {
    Step step = ParseOne(args, next);
    switch (step.kind) {
      case Step::Kind::kOption:
        // ParseOne has moved next past the option and any value it took, so the loop always
        // advances.
        continue;
      case Step::Kind::kEnd:
        positional_.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
        return {Outcome::kOk, ""};
      case Step::Kind::kHelp:
        return {Outcome::kHelp, ""};
      case Step::Kind::kError:
        return {Outcome::kError, std::move(step.error)};
    }
  }
}

// Handles the argument at args[next]. The index stays on a positional argument, moves past "--",
// and moves by one for an option, or by two when its value is the next argument.
FlagSet::Step FlagSet::ParseOne(std::span<const std::string> args, size_t& next) const {
  if (next >= args.size()) return {Step::Kind::kEnd, ""};
  const std::string& arg = args[next];
  if (arg.size() < 2 || arg[0] != '-') return {Step::Kind::kEnd, ""};
  if (arg == "--") {
    ++next;
    return {Step::Kind::kEnd, ""};
  }
  // Strips one or two dashes; a third stays in the name and is refused below, as in "---text".
  std::string_view name = std::string_view(arg).substr(arg[1] == '-' ? 2 : 1);
  // Not empty: "-" and "--" were handled above.
  if (name[0] == '-' || name[0] == '=') {
    return {Step::Kind::kError, StrCat("bad flag syntax: ", OutsideValue(arg))};
  }
  ++next;
  std::optional<std::string_view> value;
  if (const size_t eq = name.find('=', 1); eq != std::string_view::npos) {
    value = name.substr(eq + 1);
    name = name.substr(0, eq);
  }
  // The map's std::less<> compares the view directly, so the lookup builds no string.
  const auto it = flags_.find(name);
  if (it == flags_.end()) {
    // Tried only after the lookup fails, so a registered "h" or "help" wins. An inline value is
    // ignored: "-help=x" still asks for help.
    if (name == "h" || name == "help") return {Step::Kind::kHelp, ""};
    // Named with one dash and without its inline value: "--nope=1" is reported as -nope.
    return {Step::Kind::kError,
            StrCat("flag provided but not defined: ", OutsideValue(StrCat("-", name)))};
  }
  const Flag& flag = it->second;
  if (!value && !std::holds_alternative<bool*>(flag.target)) {
    if (next >= args.size()) {
      return {Step::Kind::kError, StrCat("flag needs an argument: -", name)};
    }
    // value only views the argument; SetValue copies or converts it before the step ends.
    value = args[next++];
  }
  return SetValue(name, flag, value);
}

// Chooses by the pointer type the target holds. value is missing only for a bare boolean, which is
// why the other branches read *value unchecked. A failed conversion returns before the store and
// leaves the target as it was.
FlagSet::Step FlagSet::SetValue(std::string_view name, const Flag& flag,
                                std::optional<std::string_view> value) {
  if (std::string* const* text = std::get_if<std::string*>(&flag.target)) {
    (*text)->assign(*value);
    return {};
  }
  if (std::vector<std::string>* const* list =
          std::get_if<std::vector<std::string>*>(&flag.target)) {
    (*list)->emplace_back(*value);
    return {};
  }
  if (int64_t* const* number = std::get_if<int64_t*>(&flag.target)) {
    const Result<int64_t> parsed = ParseInt64(*value);
    if (parsed.err()) {
      return {Step::Kind::kError, StrCat("invalid value ", Quote(*value), " for flag -", name, ": ",
                                         parsed.err().Message())};
    }
    **number = parsed.value();
    return {};
  }
  bool* boolean = std::get<bool*>(flag.target);
  if (!value) {
    *boolean = true;
    return {};
  }
  const Result<bool> parsed = ParseBool(*value);
  if (parsed.err()) {
    return {Step::Kind::kError, StrCat("invalid boolean value ", Quote(*value), " for -", name,
                                       ": ", parsed.err().Message())};
  }
  *boolean = parsed.value();
  return {};
}

std::string FlagSet::Usage() const {
  std::string text = StrCat("Usage of ", program_name_, ":\n");
  for (const auto& [name, flag] : flags_) {
    StrAppend(text, "  -", name);
    if (std::holds_alternative<std::string*>(flag.target) ||
        std::holds_alternative<std::vector<std::string>*>(flag.target)) {
      StrAppend(text, " string");
    }
    if (std::holds_alternative<int64_t*>(flag.target)) StrAppend(text, " int");
    StrAppend(text, "\n    \t", flag.usage);
    if (!flag.default_text.empty()) StrAppend(text, " (default ", flag.default_text, ")");
    StrAppend(text, "\n");
  }
  return text;
}

}  // namespace platform
