#include "spq/cmd/spq-cat/diagnostics.h"

#include "platform/base/output.h"
#include "platform/base/str_cat.h"
#include "platform/text/quote.h"
#include "platform/text/terminal_safe.h"

namespace spq_cat {
namespace {

using platform::StrCat;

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

}  // namespace spq_cat
