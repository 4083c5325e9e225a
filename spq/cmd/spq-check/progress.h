// The progress indicator of a long check: one line on a terminal, rewritten in place and cleared
// at the end.
#ifndef SPQ_CMD_SPQ_CHECK_PROGRESS_H_
#define SPQ_CMD_SPQ_CHECK_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "spq/cmd/spq-check/frame_scan.h"

namespace spq_check {

// Files above this size get an indicator when standard error is a terminal.
inline constexpr int64_t kProgressMinSize = int64_t{256} << 20;

// The time between two updates of the line.
inline constexpr std::chrono::milliseconds kProgressInterval{200};

// "NAME: DONE of TOTAL MB (P%), R MB/s": megabytes of 10^6 bytes, whole numbers, rounded down;
// the rate is left out while no time has passed.
std::string FormatProgress(std::string_view name, int64_t done, int64_t total,
                           std::chrono::nanoseconds elapsed);

// Writes the progress of one file to `fd`: at once, then at most every kProgressInterval, each
// time as a carriage return and the line; the destructor blanks the line out again, if one was
// written, so that the next output starts on a clean line.
class ProgressLine : public ScanProgress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  ProgressLine(int fd, std::string name, int64_t total,
               Clock clock = std::chrono::steady_clock::now);
  ~ProgressLine() override;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Advance(int64_t offset) override;

 private:
  int fd_;
  std::string name_;
  int64_t total_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_write_;
  size_t written_width_ = 0;  // the length of the line on screen; 0 before the first
};

}  // namespace spq_check

#endif  // SPQ_CMD_SPQ_CHECK_PROGRESS_H_
