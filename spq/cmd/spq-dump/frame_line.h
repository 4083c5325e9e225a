// The listing's frame line, "#N offset=O length=L" and a line feed, made for every message: the
// line number is counted up in place as text, and the two other numbers are turned into digits
// eight at a time, which costs a fraction of a general-purpose conversion.
#ifndef SPQ_CMD_SPQ_DUMP_FRAME_LINE_H_
#define SPQ_CMD_SPQ_DUMP_FRAME_LINE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace spq_dump {

// Writes the decimal digits of `value` (a '-' first when it is below 0) at o and returns the
// position after them. Stores up to 8 bytes past them, which the caller's buffer must hold.
char* WriteDecimal(char* o, int64_t value);

// The frame lines of one listing, numbered from 1.
class FrameLine {
 public:
  FrameLine();

  // The next line, numbered one more than the one before, with the frame's offset and length;
  // valid until the next call.
  std::string_view Next(int64_t offset, int64_t length);

 private:
  // Counts the line number up by one: the last digit, and the 9s before it that carry.
  void CountUp();

  // "#", a line number's digits, " offset=", two numbers of at most 20 characters each with
  // " length=" between them, a line feed, and the 8 bytes past a number that WriteDecimal stores.
  static constexpr size_t kNumberRoom = 20;
  std::array<char, 1 + kNumberRoom + 8 + kNumberRoom + 8 + kNumberRoom + 1 + 8> text_;
  // The line number's digits end here, and " offset=" follows them.
  size_t number_end_ = 0;
};

}  // namespace spq_dump

#endif  // SPQ_CMD_SPQ_DUMP_FRAME_LINE_H_
