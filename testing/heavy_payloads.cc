/*
 * Builds JSON arrays by plain appending, each opening bracket matched by a closing one.
 */
#include "testing/heavy_payloads.h"

namespace spq_testing {

std::string NestedZeros(size_t depth, size_t zeros) {
  std::string s(depth, '[');
  s.reserve(2 * depth + 2 * zeros);
  for (size_t i = 0; i < zeros; ++i) s += i == 0 ? "0" : ",0";
  s.append(depth, ']');
  return s;
}

std::string NestedChains(size_t chains, size_t depth) {
  std::string s = "[";
  for (size_t i = 0; i < chains; ++i) {
    if (i != 0) s += ',';
    s.append(depth, '[');
    s += '0';
    s.append(depth, ']');
  }
  return s + "]";
}

std::string ZerosArray(size_t size) {
  // Two bytes are added until only the bracket is lacking: size 7 gives "[0,0,0]".
  std::string s = "[0";
  s.reserve(size);
  while (s.size() + 1 < size) s += ",0";
  return s + "]";
}

}  // namespace spq_testing
