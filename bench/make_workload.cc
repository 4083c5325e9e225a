// Writes a queue file of COUNT frames of one payload size, for measuring a scan (bench/check.sh):
//
//   make_workload PATH COUNT PAYLOAD_BYTES [json|raw]
//
// json payloads are small objects padded to about PAYLOAD_BYTES; raw payloads are plain text.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/queue_file.h"

namespace {

std::string Payload(long i, size_t size, bool json) {
  if (!json) return std::string(size, 'x');
  std::string s = R"({"id":)" + std::to_string(i) + R"(,"kind":"order","ok":true,"pad":")";
  if (s.size() + 2 < size) s.append(size - s.size() - 2, 'p');
  return s + "\"}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PATH COUNT PAYLOAD_BYTES [json|raw]\n", argv[0]);
    return 2;
  }
  long count = std::atol(argv[2]);
  size_t size = static_cast<size_t>(std::atol(argv[3]));
  bool json = argc > 4 && std::string(argv[4]) == "json";
  std::string file =
      spq_testing::LengthPrefixed(spq_testing::EncodeHeader({.version = 1, .max_count = 1000}));
  for (long i = 0; i < count; ++i) file += spq_testing::Frame(Payload(i, size, json));
  return spq_testing::WriteFile(argv[1], file) ? 0 : 1;
}
