// Hexadecimal digits: written in lower case, read in either case.
#ifndef PLATFORM_TEXT_HEX_H_
#define PLATFORM_TEXT_HEX_H_

namespace platform {

// The digit for each value 0 to 15.
inline constexpr char kHexDigits[] = "0123456789abcdef";

// The value (0 to 15) of a hexadecimal digit of either case, or -1 for any other byte.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace platform

#endif  // PLATFORM_TEXT_HEX_H_
