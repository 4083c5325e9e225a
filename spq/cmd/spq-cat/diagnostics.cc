#include "spq/cmd/spq-cat/diagnostics.h"

#include "platform/base/output.h"
#include "platform/base/str_cat.h"
#include "platform/text/hex.h"
#include "platform/text/quote.h"
#include "platform/text/terminal_safe.h"
#include "spq/io.h"

namespace spq_cat {
namespace {

using platform::StrCat;

// The frame's bytes that are there, of those it needs: of its prefix until that is whole, then of
// the whole frame.
std::string Presence(const FrameStep& step) {
  if (!step.prefix_whole) {
    return StrCat(step.present, " of the ", spq::FqueuePrefixSize,
                  " bytes of its prefix are there");
  }
  return StrCat(step.present, " of its ", spq::FqueuePrefixSize + int64_t{step.size},
                " bytes are there");
}

std::string HexByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return StrCat("0x", std::string_view(&platform::kHexDigits[b >> 4], 1),
                std::string_view(&platform::kHexDigits[b & 15], 1));
}

// The path, and the sentence (which may quote a path or an error text), come from outside: each
// is written by the one rule for such values, so that neither can end the line. An empty path
// is shown as "".
std::string ShownPath(std::string_view path) {
  return path.empty() ? std::string("\"\"") : platform::OutsideValue(path);
}

}  // namespace

Diagnostics::Diagnostics(bool to_terminal, int fd) : to_terminal_(to_terminal), fd_(fd) {}

void Diagnostics::Write(std::string line) {
  std::string shown;
  platform::AppendShown(line, to_terminal_, shown);
  shown += '\n';
  platform::WriteAll(fd_, shown);
}

void Diagnostics::Problem(std::string_view path, std::string_view what) {
  problems_ = true;
  Write(StrCat("spq-cat: ", ShownPath(path), ": ", platform::OutsideValue(what)));
}

void Diagnostics::Note(std::string_view path, std::string_view what) {
  Write(StrCat("spq-cat: note: ", ShownPath(path), ": ", platform::OutsideValue(what)));
}

std::string DescribeEnd(const FrameStep& step) {
  switch (step.status) {
    case FrameStatus::kBadMarker:
      return StrCat("damaged frame at offset ", step.offset, ": its ",
                    step.start_marker ? "start" : "end", " marker is ", HexByte(step.found),
                    ", not '~'");
    case FrameStatus::kTooLarge:
      return StrCat("damaged frame at offset ", step.offset, ": its length ", step.size,
                    " exceeds the limit ", spq::kMaxMessageSize);
    case FrameStatus::kCutShort:
      return StrCat("cut short at offset ", step.offset, ": ", Presence(step));
    case FrameStatus::kReadError:
      return StrCat("read error at offset ", step.offset, ": ", step.err.Message());
    case FrameStatus::kFrame:
    case FrameStatus::kEnd:
      break;
  }
  return "";
}

std::string DescribeWriteInProgress(const FrameStep& step) {
  return StrCat("the frame at offset ", step.offset, " is not whole yet (", Presence(step),
                "): a write in progress");
}

}  // namespace spq_cat
