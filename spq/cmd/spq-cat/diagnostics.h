// What the run says on standard error, one line per thing, each naming the file it is about, and
// the status it leaves: a problem (damage, a file that cannot be read or used) makes the status 1,
// a note does not.
#ifndef SPQ_CMD_SPQ_CAT_DIAGNOSTICS_H_
#define SPQ_CMD_SPQ_CAT_DIAGNOSTICS_H_

#include <string>
#include <string_view>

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

}  // namespace spq_cat

#endif  // SPQ_CMD_SPQ_CAT_DIAGNOSTICS_H_
