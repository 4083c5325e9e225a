#include "spq/cmd/spq-check/progress.h"

#include <algorithm>
#include <utility>

#include "platform/base/output.h"
#include "platform/base/str_cat.h"

namespace spq_check {
namespace {

constexpr int64_t kMegabyte = 1000 * 1000;

}  // namespace

std::string FormatProgress(std::string_view name, int64_t done, int64_t total,
                           std::chrono::nanoseconds elapsed) {
  // In floating point, so that no product of large sizes can overflow.
  const int64_t percent =
      total > 0 ? static_cast<int64_t>(static_cast<double>(done) * 100 / static_cast<double>(total))
                : 100;
  std::string line = platform::StrCat(name, ": ", done / kMegabyte, " of ", total / kMegabyte,
                                      " MB (", percent, "%)");
  if (elapsed.count() > 0) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const auto rate = static_cast<int64_t>(static_cast<double>(done) / seconds / kMegabyte);
    platform::StrAppend(line, ", ", rate, " MB/s");
  }
  return line;
}

ProgressLine::ProgressLine(int fd, std::string name, int64_t total, Clock clock)
    : fd_(fd), name_(std::move(name)), total_(total), clock_(std::move(clock)), start_(clock_()) {}

ProgressLine::~ProgressLine() {
  if (written_width_ == 0) return;
  std::string blank(written_width_ + 2, ' ');
  blank.front() = '\r';
  blank.back() = '\r';
  platform::WriteAll(fd_, blank);
}

void ProgressLine::Advance(int64_t offset) {
  const std::chrono::steady_clock::time_point now = clock_();
  if (written_width_ > 0 && now - last_write_ < kProgressInterval) return;
  // The first line comes at once, before there is a rate worth showing.
  const std::chrono::nanoseconds elapsed =
      written_width_ == 0 ? std::chrono::nanoseconds(0) : now - start_;
  last_write_ = now;
  std::string line = platform::StrCat("\r", FormatProgress(name_, offset, total_, elapsed));
  const size_t width = line.size() - 1;
  // A shorter line than the one before leaves no stale characters behind it.
  if (width < written_width_) line.append(written_width_ - width, ' ');
  written_width_ = std::max(written_width_, width);
  platform::WriteAll(fd_, line);
}

}  // namespace spq_check
