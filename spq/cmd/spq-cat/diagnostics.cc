#include "spq/cmd/spq-cat/diagnostics.h"

#include "platform/base/output.h"
#include "platform/base/str_cat.h"
#include "platform/text/terminal_safe.h"

namespace spq_cat {
namespace {

using platform::StrCat;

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
  Write(StrCat("spq-cat: ", path, ": ", what));
}

void Diagnostics::Note(std::string_view path, std::string_view what) {
  Write(StrCat("spq-cat: note: ", path, ": ", what));
}

}  // namespace spq_cat
