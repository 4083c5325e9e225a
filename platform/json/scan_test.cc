#include "platform/json/scan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::json {
namespace {

// Exactly `size` bytes on the heap, so that AddressSanitizer reports any read past them.
class Buffer {
 public:
  explicit Buffer(size_t size) : bytes_(new char[size]), size_(size) {}
  char* begin() { return bytes_.get(); }
  char* end() { return bytes_.get() + size_; }
  char& operator[](size_t i) { return bytes_[i]; }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_;
};

bool IsJsonDigit(unsigned char b) { return b >= '0' && b <= '9'; }
// Controls, the quote, the backslash and every byte from 0x80.
bool StopsPlain(unsigned char b) { return b < 0x20 || b == '"' || b == '\\' || b >= 0x80; }
// Controls, the quote, the backslash, the markup and the lead byte of U+2028 and U+2029.
bool StopsUnescaped(unsigned char b) {
  return b < 0x20 || b == '"' || b == '\\' || b == '<' || b == '>' || b == '&' || b == 0xE2;
}

size_t RunDigits(const char* p, const char* end) { return DigitRun(p, end); }
size_t RunPlain(const char* p, const char* end) {
  uint64_t markup = 0;
  return static_cast<size_t>(SkipPlain(p, end, markup) - p);
}
size_t RunUnescaped(const char* p, const char* end) {
  return static_cast<size_t>(SkipUnescaped(p, end) - p);
}

struct Scanner {
  const char* name;
  size_t (*run)(const char* p, const char* end);
  bool (*stops)(unsigned char b);  // the rule, byte by byte
};

const Scanner kScanners[] = {
    {"DigitRun", RunDigits, [](unsigned char b) { return !IsJsonDigit(b); }},
    {"SkipPlain", RunPlain, StopsPlain},
    {"SkipUnescaped", RunUnescaped, StopsUnescaped},
};

// The bytes that do not stop a scanner, in order.
std::string Passing(const Scanner& scanner) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (!scanner.stops(static_cast<unsigned char>(b))) bytes += static_cast<char>(b);
  }
  return bytes;
}

// Buffers of up to 40 bytes put a byte at each position of the first and second 16-byte blocks
// (SSE2), of the 8-byte words after them and of the tail judged byte by byte.
constexpr size_t kLongest = 40;

// Every byte value at every position of every length, among bytes that pass: the scan ends at it
// exactly when the rule says it stops.
TEST(ScanTest, EveryByteAtEveryPosition) {
  for (const Scanner& scanner : kScanners) {
    SCOPED_TRACE(scanner.name);
    const std::string passing = Passing(scanner);
    for (size_t size = 1; size <= kLongest; ++size) {
      Buffer buffer(size);
      for (size_t i = 0; i < size; ++i) buffer[i] = passing[(i * 7 + size) % passing.size()];
      ASSERT_EQ(scanner.run(buffer.begin(), buffer.end()), size);
      for (size_t pos = 0; pos < size; ++pos) {
        const char kept = buffer[pos];
        for (int b = 0; b < 256; ++b) {
          buffer[pos] = static_cast<char>(b);
          const size_t want = scanner.stops(static_cast<unsigned char>(b)) ? pos : size;
          ASSERT_EQ(scanner.run(buffer.begin(), buffer.end()), want)
              << "byte " << b << " at " << pos << " of " << size;
        }
        buffer[pos] = kept;
      }
    }
  }
}

// Every passing byte in every lane of a full-length buffer, which no stop interrupts.
TEST(ScanTest, PassingBytesInEveryLane) {
  for (const Scanner& scanner : kScanners) {
    SCOPED_TRACE(scanner.name);
    const std::string passing = Passing(scanner);
    Buffer buffer(kLongest);
    for (size_t shift = 0; shift < passing.size(); ++shift) {
      for (size_t i = 0; i < kLongest; ++i) buffer[i] = passing[(i + shift) % passing.size()];
      ASSERT_EQ(scanner.run(buffer.begin(), buffer.end()), kLongest) << "shift " << shift;
    }
  }
}

// Only the markup before the stop counts: it is part of the run, the markup after it is not.
TEST(ScanTest, SkipPlainFlagsMarkupWithinTheRun) {
  for (const char mark : {'<', '>', '&'}) {
    for (size_t size = 1; size <= kLongest; ++size) {
      Buffer buffer(size);
      for (size_t at = 0; at < size; ++at) {
        for (size_t stop = 0; stop <= size; ++stop) {
          if (stop == at) continue;
          for (size_t i = 0; i < size; ++i) buffer[i] = 'a';
          buffer[at] = mark;
          if (stop < size) buffer[stop] = '"';
          uint64_t markup = 0;
          const char* end = SkipPlain(buffer.begin(), buffer.end(), markup);
          ASSERT_EQ(static_cast<size_t>(end - buffer.begin()), stop);
          ASSERT_EQ(markup != 0, at < stop)
              << mark << " at " << at << ", stop at " << stop << " of " << size;
        }
      }
    }
  }
}

}  // namespace
}  // namespace platform::json
