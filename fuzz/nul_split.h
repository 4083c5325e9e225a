// The fuzz targets of command lines take their input as arguments separated by NUL bytes.
#ifndef FUZZ_NUL_SPLIT_H_
#define FUZZ_NUL_SPLIT_H_

#include <string>
#include <string_view>
#include <vector>

// `bytes` cut at every NUL byte: one argument more than there are NULs, empty ones included.
inline std::vector<std::string> SplitAtNul(std::string_view bytes) {
  std::vector<std::string> args(1);
  for (char c : bytes) {
    if (c == '\0') {
      args.emplace_back();
    } else {
      args.back() += c;
    }
  }
  return args;
}

#endif  // FUZZ_NUL_SPLIT_H_
