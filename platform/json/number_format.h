// Writing a JSON number: the shortest digits that read back exactly, positional when
// 1e-6 <= |value| < 1e21 and in exponent form outside that range.
#ifndef PLATFORM_JSON_NUMBER_FORMAT_H_
#define PLATFORM_JSON_NUMBER_FORMAT_H_

#include <cstddef>
#include <string_view>

namespace platform::json {

// Room that any written number fits in.
inline constexpr size_t kNumberRoom = 32;

// Writes a finite double into o (kNumberRoom bytes) and returns the end: "0" or "-0" for zeros;
// otherwise the shortest digits that read back exactly (the nearest of equally short ones).
char* FormatDouble(double value, char* o);

// Writes into o (kNumberRoom bytes) the number whose text ReadNumber kept, exactly as FormatDouble
// writes its double, and returns the end. `readable` is the number of bytes from the text's start
// to the end of its buffer, which may be read past the number (never written) for whole-word
// scans and a fixed-size copy.
char* FormatShort(std::string_view text, size_t readable, char* o);

}  // namespace platform::json

#endif  // PLATFORM_JSON_NUMBER_FORMAT_H_
