// Fuzz target: position files against their layout: 8 bytes of big-endian signed offset and 4 of
// unsigned count, the rest ignored, an empty regular file standing for 0 and 0. The input's first
// byte chooses what the file is (bit 0: a pipe, read whatever size it reports; bit 1: its size
// cannot be asked; bits 2-4: the most bytes a read returns, 0 for no limit; bits 5-7: k, and a
// read fails once 2k - 1 bytes are read, 1 to 13, or never for 0); the rest is its content.
// The result, numbers or the exact error text, must be what the layout gives.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/big_endian.h"
#include "spq/pos_file.h"
#include "testing/memory_fs.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr const char* kPath = "q.pos";

// What reading `n` bytes from `start` gives: nothing (success), or the failure's text.
std::optional<std::string> ReadFailure(size_t size, std::optional<int64_t> fail_at, size_t start,
                                       size_t n) {
  const size_t stop = fail_at ? std::min(size, static_cast<size_t>(*fail_at)) : size;
  if (start + n <= stop) return std::nullopt;
  if (fail_at && static_cast<size_t>(*fail_at) <= size) {
    return std::string("read ") + kPath + ": input/output error";
  }
  return stop > start ? "unexpected EOF" : "EOF";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t control = data[0];
  const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool pipe = control & 1;
  spq_testing::Faults faults;
  if (control & 2) faults.stat_errno = 5;  // EIO
  faults.max_read = (control >> 2) & 7;
  if ((control >> 5) != 0) faults.fail_read_at = 2 * (control >> 5) - 1;

  spq_testing::MemoryFileSystem fs;
  if (pipe) {
    fs.AddPipe(kPath, content, faults);
  } else {
    fs.AddFile(kPath, content, faults);
  }
  const spq::PosFile got = spq::readPosFile(fs, kPath);

  std::string want_error;
  if (faults.stat_errno != 0) {
    want_error = std::string("failed to stat pos file: stat ") + kPath + ": input/output error";
  } else if (!pipe && content.empty()) {
    // An empty regular file: offset 0, count 0, nothing read.
  } else if (auto failed = ReadFailure(content.size(), faults.fail_read_at, 0, 8)) {
    want_error = "failed to read current offset: " + *failed;
  } else if (auto failed_count = ReadFailure(content.size(), faults.fail_read_at, 8, 4)) {
    want_error = "failed to read processed events count: " + *failed_count;
  }
  Check(std::string(got.err.Message()) == want_error);
  if (!want_error.empty() || content.empty()) {
    Check(got.offset == 0 && got.processed_events == 0);
    return 0;
  }
  const std::string_view bytes(content);
  Check(got.offset == static_cast<int64_t>(platform::DecodeBigEndian(bytes.substr(0, 8))));
  Check(got.processed_events ==
        static_cast<uint32_t>(platform::DecodeBigEndian(bytes.substr(8, 4))));
  return 0;
}
