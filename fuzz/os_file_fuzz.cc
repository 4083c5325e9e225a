// Fuzz target: the buffered OS file against a model of what it stands for, a plain offset into
// the file's bytes. The system calls are fakes over an in-memory file whose reads the input
// cuts short, interrupts (EINTR) or fails (EIO); the input also chooses the buffer size and a
// sequence of reads, exact reads, seeks (near, far, negative, overflowing) and stats. Any answer
// that differs from the model traps.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/os_file.h"
#include "platform/base/read_exact.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The fuzzer's bytes, taken from the front; an exhausted input gives zeros.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Byte() { return empty() ? 0 : data_[at_++]; }
  uint64_t Bits(int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | Byte();
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The fake kernel: one open file over `content`. Each read takes a byte of the input to decide
// its fate; so faults and operations interleave as the input says.
struct FakeKernel {
  static inline std::string content;
  static inline int64_t offset = 0;
  static inline Input* input = nullptr;

  static int Open(const char*, int) { return 3; }
  static int Close(int) { return 0; }
  static ssize_t Read(int, void* buf, size_t count) {
    const uint8_t fate = input->Byte();
    if (fate % 8 == 1) {
      errno = EINTR;
      return -1;
    }
    if (fate % 8 == 2) {
      errno = EIO;
      return -1;
    }
    const int64_t size = static_cast<int64_t>(content.size());
    if (offset >= size) return 0;
    size_t n = std::min<size_t>(count, static_cast<size_t>(size - offset));
    if (fate % 8 >= 4) n = std::min<size_t>(n, fate / 8 + 1);  // a short read
    std::memcpy(buf, content.data() + offset, n);
    offset += static_cast<int64_t>(n);
    return static_cast<ssize_t>(n);
  }
  static off_t Lseek(int, off_t to, int whence) {
    if (whence != SEEK_SET || to < 0) {
      errno = EINVAL;
      return -1;
    }
    offset = to;
    return to;
  }
  static int Fstat(int, struct stat* st) {
    *st = {};
    st->st_mode = S_IFREG | 0644;
    st->st_size = static_cast<off_t>(content.size());
    return 0;
  }
  static int Stat(const char*, struct stat* st) { return Fstat(3, st); }
  static int Fcntl(int, int, int) { return 0; }
};

// A position the input chooses: near the file, around the buffer, far away, or at the extremes.
int64_t Position(Input& in, int64_t size) {
  const uint8_t kind = in.Byte();
  const auto small = static_cast<int64_t>(in.Bits(2));
  switch (kind % 6) {
    case 0:
      return small % (size + 64);
    case 1:
      return -small - 1;
    case 2:
      return std::numeric_limits<int64_t>::max() - small;
    case 3:
      return std::numeric_limits<int64_t>::min() + small;
    case 4:
      return static_cast<int64_t>(in.Bits(8));
    default:
      return small - 300;  // a step backwards or forwards from wherever the file is
  }
}

// Reads `want` bytes with one Read or with ReadExact and checks them against the model.
void CheckRead(platform::File& file, int64_t& model, size_t want, bool exact) {
  const int64_t size = static_cast<int64_t>(FakeKernel::content.size());
  const size_t left = model >= size ? 0 : static_cast<size_t>(size - model);
  std::vector<char> buf(want);
  platform::ReadResult r = exact ? platform::ReadExact(file, buf) : file.Read(buf);
  Check(r.n <= want && r.n <= left);
  if (r.n > 0) {
    Check(std::memcmp(buf.data(), FakeKernel::content.data() + model, r.n) == 0);
  }
  if (exact) {
    // Everything asked for, or the end, or a failure; the bytes that did arrive are counted.
    Check(r.err || r.n == want);
    if (r.err && !r.err.Is(platform::errEOF) && !r.err.Is(platform::errUnexpectedEOF)) {
      Check(r.err.Message() == "read /q: input/output error");
    } else if (r.err) {
      Check(r.n == left && r.err.Is(r.n == 0 ? platform::errEOF : platform::errUnexpectedEOF));
    }
  } else if (r.err) {
    Check(r.n == 0 && r.err.Message() == "read /q: input/output error");
  } else {
    // At least one byte unless the end has been reached or nothing was asked for.
    Check(r.n > 0 || left == 0 || want == 0);
  }
  model += static_cast<int64_t>(r.n);
}

void CheckSeek(platform::File& file, int64_t& model, int64_t offset, platform::Whence whence) {
  int64_t target = offset;
  bool valid = true;
  if (whence == platform::Whence::kCurrent) valid = !__builtin_add_overflow(model, offset, &target);
  valid = valid && target >= 0;
  platform::Result<int64_t> got = file.Seek(offset, whence);
  if (!valid) {
    Check(got.err().Message() == "seek /q: invalid argument");
    return;
  }
  Check(!got.err() && got.value() == target);
  model = target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const size_t file_size = in.Bits(2) % 5000;
  FakeKernel::content.resize(file_size);
  for (size_t i = 0; i < file_size; ++i) FakeKernel::content[i] = static_cast<char>(i * 131 % 251);
  FakeKernel::offset = 0;
  FakeKernel::input = &in;
  const uint8_t buffer_choice = in.Byte();
  const size_t buffer_size = buffer_choice == 255 ? 256 * 1024 : buffer_choice % 97;

  platform::Syscalls sys{FakeKernel::Open,  FakeKernel::Read, FakeKernel::Lseek, FakeKernel::Fstat,
                         FakeKernel::Close, FakeKernel::Stat, FakeKernel::Fcntl};
  platform::OsFileSystem fs(sys, buffer_size);
  auto opened = (buffer_choice & 1) != 0 ? fs.OpenRegular("/q") : fs.Open("/q");
  Check(!opened.err());
  platform::File& file = *opened.value();
  const int64_t model_size = static_cast<int64_t>(file_size);
  int64_t model = 0;
  for (int steps = 0; !in.empty() && steps < 200; ++steps) {
    const uint8_t op = in.Byte();
    switch (op % 6) {
      case 0:
      case 1:
        CheckRead(file, model, in.Bits(2) % 700, op % 6 == 1);
        break;
      case 2:
        CheckSeek(file, model, Position(in, model_size), platform::Whence::kStart);
        break;
      case 3:
        CheckSeek(file, model, Position(in, model_size), platform::Whence::kCurrent);
        break;
      case 4: {
        platform::Result<platform::FileInfo> info = file.Stat();
        Check(!info.err() && info.value().size == model_size && info.value().regular);
        break;
      }
      default:
        break;  // just the position check below
    }
    platform::Result<int64_t> at = file.Seek(0, platform::Whence::kCurrent);
    Check(!at.err() && at.value() == model);
  }
  Check(!file.Close());
  FakeKernel::input = nullptr;
  return 0;
}
