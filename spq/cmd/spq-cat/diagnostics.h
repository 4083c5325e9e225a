// What the run says on standard error, one line per thing, each naming the file it is about, and
// the status it leaves: a problem (damage, a file that cannot be read or used) makes the status 1,
// a note does not.
#ifndef SPQ_CMD_SPQ_CAT_DIAGNOSTICS_H_
#define SPQ_CMD_SPQ_CAT_DIAGNOSTICS_H_

#include <string>
#include <string_view>

#include "spq/cmd/spq-cat/frame_reader.h"

namespace spq_cat {

class Diagnostics {
 public:
  // `to_terminal`: standard error is a terminal, so the lines, which hold paths and names from
  // outside, have their controls shown as text (platform/text/terminal_safe.h).
  explicit Diagnostics(bool to_terminal, int fd);

  // "spq-cat: PATH: WHAT". PATH and WHAT are each quoted when they hold a control byte
  // (platform::AppendOutsideValue), into a terminal, a pipe or a file.
  void Problem(std::string_view path, std::string_view what);
  // "spq-cat: note: PATH: WHAT", quoted alike.
  void Note(std::string_view path, std::string_view what);

  bool problems() const { return problems_; }

 private:
  void Write(std::string line);

  bool to_terminal_;
  int fd_;
  bool problems_ = false;
};

// The sentence for a step that ends a file's frames other than kFrame and kEnd, e.g. "damaged frame
// at offset 81: its start marker is 0x41, not '~'", "cut short at offset 182: 18 of 70 bytes of
// the frame are there", "read error at offset 23: read PATH: input/output error".
std::string DescribeEnd(const FrameStep& step);

// The note for a frame still being written at the end of the newest segment: "the frame at offset
// O is not whole yet (N of M bytes are there): a write in progress".
std::string DescribeWriteInProgress(const FrameStep& step);

}  // namespace spq_cat

#endif  // SPQ_CMD_SPQ_CAT_DIAGNOSTICS_H_
