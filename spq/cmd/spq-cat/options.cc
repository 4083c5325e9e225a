/*
 * Turns the command line into checked options and paths, or into an exit status with its text
 * already written. RegisterOptions ties each flag to a field of Options, so parsing fills the
 * struct directly; Refusal then checks what the flags alone cannot, and derives form and filter
 * from the strings. The usage text comes from the same registration, so it lists the options that
 * are parsed. A caller looks at exit_status before anything else, since options and paths are
 * settled only when it is unset.
 */
#include "spq/cmd/spq-cat/options.h"

#include <utility>

#include "platform/base/output.h"
#include "platform/base/str_cat.h"
#include "platform/flags/command_line.h"
#include "platform/text/quote.h"

namespace spq_cat {

static_assert(kStatusOk == platform::kStatusHelp && kStatusUsage == platform::kStatusUsageError,
              "the command-line step ends with the command's own statuses");
namespace {

// The positional arguments, in the layout of the option entries above them.
constexpr std::string_view kPathsEntry =
    "  PATH...\n"
    "    \tQueue files and folders of queue files, after the options\n";

std::string FullUsage(const platform::FlagSet& flags) {
  return platform::StrCat(flags.Usage(), kPathsEntry);
}

// The PATHs' refusals, in this command's words.
constexpr platform::PositionalWords kPathWords = {
    .missing = "at least one PATH is required",
    .empty = [](size_t) -> std::string { return "an empty PATH names no file"; },
    .option_after =
        [](std::string_view arg, std::string_view first) {
          return platform::StrCat("option ", platform::Quote(arg), " after the PATH ",
                                  platform::Quote(first),
                                  ": options go before the PATHs (put -- before a PATH that begins "
                                  "with -)");
        },
};

// The check of the values and PATHs once the options parsed: the message of the first thing
// wrong, or nothing.
std::optional<std::string> Refusal(const std::vector<std::string>& args, platform::WallTime now,
                                   CommandLine& line) {
  Options& options = line.options;
  // The checks run in a fixed order and the first failure ends them, so -format=xml -n -5 is
  // refused for the format alone. The form is set first because the -0 check below reads it.
  if (options.format == "json") {
    options.form = Format::kJson;
  } else if (options.format == "raw") {
    options.form = Format::kRaw;
  } else if (options.format == "queue") {
    options.form = Format::kQueue;
  } else {
    return platform::StrCat("invalid value ", platform::Quote(options.format),
                            " for flag -format: it is json, raw or queue");
  }
  if (options.nul && options.form != Format::kRaw) return "-0 goes with -format=raw";
  // Only an offset of 0 or more counts as given here. With -from-pos, -offset -1 is accepted as
  // none, while -offset -5 passes this check and is refused by the loop below.
  if (options.offset >= 0 && !options.from_pos.empty()) {
    return "-offset and -from-pos both say where to start: give one of them";
  }
  // -1 is "none"; a number below it is a slip (-tail -20 for -tail 20), not a wish for all.
  for (const auto& [name, value] : {std::pair<std::string_view, int64_t>{"-offset", options.offset},
                                    {"-n", options.n},
                                    {"-tail", options.tail}}) {
    if (value < -1) return platform::StrCat(name, " ", value, " is below -1");
  }
  platform::Result<MessageFilter> filter = MessageFilter::Build(options.filters, now);
  // The error's text already names the flag at fault, so it is passed on unchanged. It is copied
  // into a string because the result it belongs to ends with this function.
  if (filter.err()) return std::string(filter.err().Message());
  // An empty filter leaves the pointer null, so -time-field=ts without -since or -until has the
  // same effect as no filter option at all.
  if (!filter.value().Empty()) {
    options.filter = std::make_shared<MessageFilter>(std::move(filter.value()));
  }
  // The PATHs are checked last, so a command line with a bad option value and no PATH is refused
  // for the value.
  return platform::RefusePositionals(args, line.paths, kPathWords);
}

}  // namespace

std::string VersionLine() { return platform::StrCat("spq-cat ", SPQ_VERSION); }

// The flags keep the addresses of the fields, and the defaults given here are what an unused
// option holds after the parse. The -1 of the three numbers is the lowest value that Refusal
// accepts.
void RegisterOptions(platform::FlagSet& flags, Options& options) {
  flags.String("format", &options.format, "json",
               "Output form: json (a JSON object per message), raw (the payloads) or queue (a "
               "queue file of the frames)");
  flags.Bool("0", &options.nul, false,
             "With -format=raw, end each payload with a NUL instead of a line feed");
  flags.Int64("offset", &options.offset, -1,
              "Start at the frame at byte N of the first file (-1: its first frame)");
  flags.String("from-pos", &options.from_pos, "",
               "Start at the offset a .pos file records, in the first file");
  flags.Int64("n", &options.n, -1, "Write at most N messages (-1: no limit)");
  flags.Int64("tail", &options.tail, -1, "Write only the last N messages (-1: all)");
  flags.Bool("follow", &options.follow, false,
             "At the end, wait for more frames and for the next segment");
  flags.Bool("resync", &options.resync, false,
             "After damage, go on where intact frames resume (a line on stderr per damaged range)");
  flags.Bool("version", &options.version, false, "Print the version and exit");
  FilterOptions& filters = options.filters;
  flags.Strings("where", &filters.where,
                "Only messages whose JSON payload has FIELD=VALUE, exactly (repeatable)");
  flags.Strings("grep", &filters.grep,
                "Only messages whose payload matches the RE2 expression (repeatable)");
  flags.String("since", &filters.since, "",
               "Only messages whose -time-field is at or after TIME (RFC 3339, or -10m, -2h, -3d)");
  flags.String("until", &filters.until, "", "Only messages whose -time-field is before TIME");
  flags.String("time-field", &filters.time_field, "",
               "The JSON field that -since and -until read: an RFC 3339 time or a number");
  flags.String("time-unit", &filters.time_unit, "s",
               "What a number in -time-field counts since 1970: s, ms, us or ns");
}

std::string Usage(std::string program) {
  // Registration needs fields to point at; their values are not read back here. It is declared
  // before flags so that it is destroyed after them.
  Options unused;
  platform::FlagSet flags(std::move(program));
  RegisterOptions(flags, unused);
  return FullUsage(flags);
}

CommandLine ParseCommandLine(std::span<char* const> argv) {
  return ParseCommandLine(argv, platform::kStdout, platform::kStderr);
}

CommandLine ParseCommandLine(std::span<char* const> argv, int out_fd, int err_fd) {
  // The clock is read once for the whole parse, so both bounds of a window count back from the
  // same instant: -since -2h -until -1h spans exactly one hour.
  return ParseCommandLine(argv, out_fd, err_fd, platform::WallClockNow());
}

CommandLine ParseCommandLine(std::span<char* const> argv, int out_fd, int err_fd,
                             platform::WallTime now) {
  // Declared before flags, which point into its options, so that it outlives them.
  CommandLine line;
  platform::FlagSet flags(platform::ProgramName(argv));
  RegisterOptions(flags, line.options);
  // Argument zero is skipped only if there is one; with an empty argv, begin() + 1 would step past
  // the end.
  const std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
  const platform::FlagSet::ParseResult parsed = flags.Parse(args);
  switch (parsed.outcome) {
    case platform::FlagSet::Outcome::kHelp:
      // Asked for, so it is the output.
      line.exit_status = platform::WriteAskedFor(out_fd, FullUsage(flags), err_fd,
                                                 "spq-cat: ", kStatusWriteFailed);
      return line;
    case platform::FlagSet::Outcome::kError:
      line.exit_status = platform::ReportUsageError(err_fd, parsed.error, FullUsage(flags));
      return line;
    case platform::FlagSet::Outcome::kOk:
      break;
  }
  // Handled before Refusal, so -version needs no PATH and is not held up by a value that only
  // Refusal would reject, such as -format=xml.
  if (line.options.version) {
    line.exit_status = platform::WriteAskedFor(out_fd, VersionLine() + "\n", err_fd,
                                               "spq-cat: ", kStatusWriteFailed);
    return line;
  }
  line.paths.assign(flags.Positional().begin(), flags.Positional().end());
  // The paths must be in place by now, because Refusal checks line.paths along with the arguments
  // as typed. When it returns nothing, exit_status stays unset and the run goes on.
  if (std::optional<std::string> refusal = Refusal(args, now, line)) {
    line.exit_status = platform::ReportUsageError(err_fd, *refusal, FullUsage(flags));
  }
  return line;
}

}  // namespace spq_cat
