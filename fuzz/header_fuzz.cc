// Fuzz target: the header decoder against a plain reference decoder of the same wire rules (the
// four values, the unrecognised bytes kept, and failure exactly where the reference fails), and
// everything OpenRead and the frame reader do with the input as a whole file.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "spq/fqueue.h"
#include "spq/header.h"
#include "spq/io.h"
#include "testing/memory_fs.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A decoder written for plainness, not speed: one byte at a time, groups by recursion.
class ReferenceDecoder {
 public:
  explicit ReferenceDecoder(std::string_view bytes) : bytes_(bytes) {}

  // False on any breach of the wire rules.
  bool Decode(spq::FQueueHeader& h) {
    while (at_ < bytes_.size()) {
      const size_t start = at_;
      uint64_t tag = 0;
      if (!Varint(tag)) return false;
      const uint64_t number = tag >> 3;
      const uint64_t wire = tag & 7;
      if (number == 0 || number > 536870911 || wire == 4) return false;
      if (wire == 0 && (number == 1 || number == 10 || number == 20 || number == 21)) {
        uint64_t v = 0;
        if (!Varint(v)) return false;
        if (number == 1) h.Version = static_cast<int32_t>(static_cast<uint32_t>(v));
        if (number == 10) h.MaxCount = static_cast<uint32_t>(v);
        if (number == 20) h.CreatedTime = static_cast<int64_t>(v);
        if (number == 21) h.OutdateTime = static_cast<int64_t>(v);
        continue;
      }
      if (!Skip(wire, number)) return false;
      h.unknown_fields.append(bytes_.substr(start, at_ - start));
    }
    return true;
  }

 private:
  bool Varint(uint64_t& v) {
    v = 0;
    for (int k = 0; k < 10; ++k) {
      if (at_ >= bytes_.size()) return false;
      const auto b = static_cast<uint8_t>(bytes_[at_++]);
      if (k == 9) {
        if (b > 1) return false;
        v |= uint64_t{b} << 63;
        return true;
      }
      v |= uint64_t{b & 0x7Fu} << (7 * k);
      if ((b & 0x80) == 0) return true;
    }
    return false;
  }

  bool Bytes(uint64_t n) {
    if (n > bytes_.size() - at_) return false;
    at_ += static_cast<size_t>(n);
    return true;
  }

  // Skips a field's value of wire type `wire`; for a group, up to its end tag.
  bool Skip(uint64_t wire, uint64_t number) {
    uint64_t v = 0;
    switch (wire) {
      case 0:
        return Varint(v);
      case 1:
        return Bytes(8);
      case 2:
        return Varint(v) && Bytes(v);
      case 5:
        return Bytes(4);
      case 3:
        for (;;) {
          uint64_t tag = 0;
          if (!Varint(tag)) return false;
          const uint64_t inner = tag >> 3;
          if (inner == 0 || inner > 2147483647) return false;
          if ((tag & 7) == 4) return inner == number;
          if (!Skip(tag & 7, inner)) return false;
        }
      default:
        return false;
    }
  }

  std::string_view bytes_;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const platform::Result<spq::FQueueHeader> decoded = spq::DecodeFQueueHeader(bytes);
  spq::FQueueHeader want;
  const bool ok = ReferenceDecoder(bytes).Decode(want);
  Check(ok == !decoded.err());
  if (ok) {
    const spq::FQueueHeader& got = decoded.value();
    Check(got.Version == want.Version && got.MaxCount == want.MaxCount &&
          got.CreatedTime == want.CreatedTime && got.OutdateTime == want.OutdateTime &&
          got.unknown_fields == want.unknown_fields);
  }

  spq_testing::MemoryFileSystem fs;
  fs.AddFile("/q/a.b.c.d.log", std::string(bytes), {.max_read = size % 7});
  auto queue = spq::OpenFQueue("/q/a.b.c.d.log");
  if (queue.err()) return 0;
  spq::OpenReadResult opened = queue.value().OpenRead(fs, std::chrono::system_clock::time_point{});
  if (opened.err) return 0;
  char prefix[spq::FqueuePrefixSize];
  for (;;) {
    spq::ReadFqueueDataResult frame = spq::ReadFqueueData(*opened.file, prefix, std::string());
    if (frame.err) break;
  }
  return 0;
}
