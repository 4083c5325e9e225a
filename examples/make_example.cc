// Writes the example queue file and position file under examples/:
//
//   build/debug/make_example examples   (built with the tests, the benchmarks or the fuzz targets)
//
// The header's outdate time lies in the past, so the file stays valid forever.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/base/big_endian.h"
#include "testing/queue_file.h"

namespace {

const char* const kPayloads[] = {
    R"({"id":1,"item":"tea","qty":2,"tags":["hot","green"]})",
    "plain text payload, not JSON",
    R"([{"sku":"A-7","price":2.50},{"sku":"B-1","price":1e21}])",
    "",
    R"({"note":"x<y & y>z","unicode":"caf\u00e9 \ud83d\ude00","a":null})",
    "{not json after all",
};

// The position file points just past this many messages.
constexpr int kProcessed = 2;

bool Write(const std::string& path, const std::string& bytes) {
  if (spq_testing::WriteFile(path, bytes)) return true;
  std::perror(path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "examples";
  spq_testing::HeaderFields fields{.version = 1,
                                   .max_count = 1000,
                                   .created_time = 1767225600,   // 2026-01-01T00:00:00Z
                                   .outdate_time = 1767312000};  // 2026-01-02T00:00:00Z
  std::string file = spq_testing::LengthPrefixed(spq_testing::EncodeHeader(fields));
  uint64_t pos_offset = 0;
  int index = 0;
  for (const char* payload : kPayloads) {
    if (index++ == kProcessed) pos_offset = file.size();
    file += spq_testing::Frame(payload);
  }
  std::string base = dir + "/demo.orders.create.000001";
  bool ok = Write(base + ".log", file);
  std::string pos;
  platform::AppendBigEndian(pos, pos_offset, 8);
  platform::AppendBigEndian(pos, kProcessed, 4);
  ok = Write(base + ".pos", pos) && ok;
  return ok ? 0 : 1;
}
