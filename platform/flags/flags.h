// Command-line options: registration by name and kind, parsing, messages and the usage text.
//
// Arguments are read left to right. An option is an argument of two or more bytes starting with
// "-"; "-name" and "--name" mean the same. "--" is consumed and ends option processing; an empty
// argument, a lone "-" or any argument not starting with "-" ends it without being consumed, and
// everything from there on is positional. The name ends at the first "=" after its first byte; the
// rest is the inline value, taken byte for byte. Text and integer options without an inline value
// take the next argument, whatever it holds; boolean options never do (bare means true). The last
// occurrence of a repeated option wins, but for a list option, whose every occurrence adds its
// value. "h" and "help", when not registered, ask for help. The first error ends processing.
#ifndef PLATFORM_FLAGS_FLAGS_H_
#define PLATFORM_FLAGS_FLAGS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/error.h"

namespace platform {

// The reason for a value that is not a number or boolean of the accepted forms: "parse error".
extern const FixedError errParse;
// The reason for a number outside the signed 64-bit range: "value out of range".
extern const FixedError errRange;

// Parses a signed 64-bit integer: an optional "+" or "-", then "0x"/"0X" (base 16), "0o"/"0O"
// (base 8) or "0b"/"0B" (base 2) when at least one more byte follows the prefix, else a leading
// "0" for base 8, else base 10; digits 0-9 and a-z in either case below the base; "_" only between
// two digits or between a base prefix and the first digit. An invalid digit is errParse where it
// is reached; exceeding the unsigned 64-bit range is errRange at once, whatever follows; underscore
// placement is judged after every byte is read; a magnitude outside the signed range is errRange.
Result<int64_t> ParseInt64(std::string_view text);

// Parses "1", "t", "T", "TRUE", "true", "True" as true and "0", "f", "F", "FALSE", "false",
// "False" as false; anything else is errParse.
Result<bool> ParseBool(std::string_view text);

class FlagSet {
 public:
  // `program_name` is shown in the usage heading exactly as given (argv[0]; may be empty).
  explicit FlagSet(std::string program_name);

  // Register an option. The target is set to the default at once and must outlive the FlagSet.
  // Names must be non-empty, unique, and contain no "="; they must not start with "-".
  void String(std::string name, std::string* target, std::string default_value, std::string usage);
  void Int64(std::string name, int64_t* target, int64_t default_value, std::string usage);
  void Bool(std::string name, bool* target, bool default_value, std::string usage);
  // A text option that may be given many times: each value is appended to `target`, which starts
  // empty. Its usage line shows it as " string", like a text option.
  void Strings(std::string name, std::vector<std::string>* target, std::string usage);

  enum class Outcome { kOk, kHelp, kError };
  struct ParseResult {
    Outcome outcome = Outcome::kOk;
    std::string error;  // for kError: the one message line, without a line feed
  };

  // Parses the arguments that follow the program name, setting targets as options are read
  // (options before a help request or an error keep the values they set). Reads no environment
  // and touches no file.
  [[nodiscard]] ParseResult Parse(std::span<const std::string> args);

  // The usage text: "Usage of <program>:" and, for each option in byte order of its name, a line
  // "  -name" (plus " string" or " int" for text and integer options) and a line of four spaces, a
  // tab, the usage and " (default <value>)" when the default is not the zero value. Every line
  // ends with "\n".
  std::string Usage() const;

  // The arguments left after a successful Parse.
  std::span<const std::string> Positional() const { return positional_; }

 private:
  struct Flag {
    std::variant<std::string*, int64_t*, bool*, std::vector<std::string>*> target;
    std::string default_text;  // empty when the default is the zero value of its kind
    std::string usage;
  };
  struct Step;

  void Add(std::string name, Flag flag);
  Step ParseOne(std::span<const std::string> args, size_t& next) const;
  static Step SetValue(std::string_view name, const Flag& flag,
                       std::optional<std::string_view> value);

  std::string program_name_;
  std::map<std::string, Flag, std::less<>> flags_;  // ordered by name, bytewise
  std::vector<std::string> positional_;
};

}  // namespace platform

#endif  // PLATFORM_FLAGS_FLAGS_H_
