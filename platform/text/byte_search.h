// Finding a run of bytes in a text, fast for the short needles that filters search payloads for.
#ifndef PLATFORM_TEXT_BYTE_SEARCH_H_
#define PLATFORM_TEXT_BYTE_SEARCH_H_

#include <string>
#include <string_view>

namespace platform {

// The offset of the first occurrence of `needle` in `haystack`, or std::string_view::npos; 0 for
// an empty needle.
//
// Sixteen starting places are judged at once by two bytes of the needle, each compared at its own
// offset, and only the places where both agree are compared whole. The two are its first and last
// bytes that are not a quote or a space, which fill JSON text and would agree everywhere.
size_t FindBytes(std::string_view haystack, std::string_view needle);

// The offset of the first place where `needle` starts or the byte `stop` stands, or npos: one
// pass for a caller that looks for a needle and would look again when the text holds that byte.
size_t FindBytesOrByte(std::string_view haystack, std::string_view needle, char stop);

// A needle searched for in many texts, with the choice of its two judging bytes made once.
class ByteNeedle {
 public:
  // The needle is not empty.
  explicit ByteNeedle(std::string_view needle);

  // As FindBytes and FindBytesOrByte.
  size_t FindIn(std::string_view haystack) const;
  size_t FindInOrByte(std::string_view haystack, char stop) const;
  const std::string& bytes() const { return needle_; }

 private:
  std::string needle_;
  size_t first_ = 0;
  size_t last_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_TEXT_BYTE_SEARCH_H_
