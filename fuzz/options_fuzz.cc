// Fuzz target: spq-dump's option parsing (its real option table) held against a model of the
// command line written from the rules in platform/flags/flags.h, and integer parsing against the
// standard library's where both read the same plain decimal form. The input is split at NUL
// bytes into arguments.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nul_split.h"
#include "platform/flags/flags.h"
#include "platform/text/quote.h"
#include "spq/cmd/spq-dump/options.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

using Outcome = platform::FlagSet::Outcome;

// What the parse should end with, and the options it should leave.
struct Expected {
  spq_dump::Options options;
  Outcome outcome = Outcome::kOk;
  std::string error;
  std::vector<std::string> positional;
};

std::optional<bool> BoolOf(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == no) return false;
  }
  return std::nullopt;
}

// The model: each argument in turn, by the rules of the option grammar.
Expected Model(const std::vector<std::string>& args) {
  Expected e;
  for (size_t i = 0; i < args.size();) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-' || arg == "--") {
      e.positional.assign(args.begin() + static_cast<std::ptrdiff_t>(i + (arg == "--")),
                          args.end());
      return e;
    }
    const std::string body = arg.substr(arg[1] == '-' ? 2 : 1);
    if (body[0] == '-' || body[0] == '=') {
      e.outcome = Outcome::kError;
      e.error = "bad flag syntax: " + platform::OutsideValue(arg);
      return e;
    }
    ++i;
    const size_t eq = body.find('=', 1);
    const std::string name = body.substr(0, eq);
    std::optional<std::string> value;
    if (eq != std::string::npos) value = body.substr(eq + 1);
    const bool text = name == "file" || name == "pos";
    const bool number = name == "limit";
    const bool boolean = name == "header" || name == "pretty";
    if (!text && !number && !boolean) {
      e.outcome = name == "h" || name == "help" ? Outcome::kHelp : Outcome::kError;
      if (e.outcome == Outcome::kError) {
        e.error = "flag provided but not defined: " + platform::OutsideValue("-" + name);
      }
      return e;
    }
    if (!boolean && !value) {
      if (i == args.size()) {
        e.outcome = Outcome::kError;
        e.error = "flag needs an argument: -" + name;
        return e;
      }
      value = args[i++];
    }
    if (text) {
      (name == "file" ? e.options.file : e.options.pos) = *value;
    } else if (number) {
      const platform::Result<int64_t> n = platform::ParseInt64(*value);
      if (n.err()) {
        e.outcome = Outcome::kError;
        e.error = "invalid value " + platform::Quote(*value) +
                  " for flag -limit: " + std::string(n.err().Message());
        return e;
      }
      e.options.limit = n.value();
    } else {
      const std::optional<bool> b = value ? BoolOf(*value) : true;
      if (!b) {
        e.outcome = Outcome::kError;
        e.error =
            "invalid boolean value " + platform::Quote(*value) + " for -" + name + ": parse error";
        return e;
      }
      (name == "header" ? e.options.header : e.options.pretty) = *b;
    }
  }
  return e;
}

// A plain decimal (an optional sign, then digits without a leading zero) reads as from_chars
// reads it, range errors included.
void CheckPlainDecimal(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty() || (digits[0] == '0' && digits.size() > 1)) return;
  for (char c : digits) {
    if (c < '0' || c > '9') return;
  }
  const std::string_view signed_text = text[0] == '+' ? text.substr(1) : text;
  int64_t want = 0;
  const std::from_chars_result r =
      std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), want);
  const platform::Result<int64_t> got = platform::ParseInt64(text);
  if (r.ec == std::errc::result_out_of_range) {
    Require(got.err() == platform::errRange);
  } else {
    Require(!got.err() && got.value() == want);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckPlainDecimal(bytes);
  (void)platform::Quote(bytes);

  std::vector<std::string> args = SplitAtNul(bytes);
  spq_dump::Options options;
  platform::FlagSet flags("spq-dump");
  spq_dump::RegisterOptions(flags, options);
  const platform::FlagSet::ParseResult result = flags.Parse(args);
  const Expected want = Model(args);
  Require(result.outcome == want.outcome);
  Require(result.error == want.error);
  // Options read before a help request or an error keep their values, as the model's do.
  Require(options.file == want.options.file && options.pos == want.options.pos &&
          options.limit == want.options.limit && options.header == want.options.header &&
          options.pretty == want.options.pretty);
  if (result.outcome == Outcome::kOk) {
    Require(std::vector<std::string>(flags.Positional().begin(), flags.Positional().end()) ==
            want.positional);
  }
  return 0;
}
