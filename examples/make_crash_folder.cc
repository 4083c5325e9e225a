// Writes a folder of queues as a crash might leave it, for trying spq-check and spq-cat on:
//
//   build/debug/make_crash_folder FOLDER POS_FILE
//
// Three queues (orders.create, orders.cancel, billing.charge) of 20 segments each, 10 JSON
// messages a segment with ids counted up through the queue. Segment 7 of orders.create holds a
// stretch of zero bytes where a write was lost, with intact frames after it; segment 13 of
// billing.charge is missing. POS_FILE, a position file, stands after the sixth message of
// orders.create's first segment, as its consumer left it.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "testing/queue_file.h"

namespace {

constexpr int kSegments = 20;
constexpr int kFramesPerSegment = 10;
constexpr int kPosFrames = 6;

struct Queue {
  const char* dest;
  const char* method;
  const char* item;
};

constexpr Queue kQueues[] = {
    {"orders", "create", "\"item\":\"tea\",\"qty\":2"},
    {"orders", "cancel", "\"reason\":\"customer\""},
    {"billing", "charge", "\"amount\":\"12.50\",\"currency\":\"EUR\""},
};

bool Write(const std::string& path, const std::string& bytes) {
  if (spq_testing::WriteFile(path, bytes)) return true;
  std::perror(path.c_str());
  return false;
}

std::string Sequence(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%06d", n);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_crash_folder FOLDER POS_FILE\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string pos_path = argv[2];
  mkdir(dir.c_str(), 0755);  // an existing folder is written into
  const spq_testing::HeaderFields fields{.version = 1,
                                         .max_count = 1000,
                                         .created_time = 1767225600,   // 2026-01-01T00:00:00Z
                                         .outdate_time = 1767312000};  // 2026-01-02T00:00:00Z
  const std::string header = spq_testing::LengthPrefixed(spq_testing::EncodeHeader(fields));
  bool ok = true;
  for (const Queue& queue : kQueues) {
    const std::string name = std::string(queue.dest) + "." + queue.method;
    int id = 0;
    for (int seg = 1; seg <= kSegments; ++seg) {
      std::string file = header;
      for (int i = 0; i < kFramesPerSegment; ++i) {
        if (name == "orders.create" && seg == 7 && i == 4) file += std::string(64, '\0');
        if (name == "orders.create" && seg == 1 && i == kPosFrames) {
          const auto offset = static_cast<int64_t>(file.size());
          ok = Write(pos_path, spq_testing::PosBytes(offset, kPosFrames)) && ok;
        }
        file += spq_testing::Frame("{\"id\":" + std::to_string(++id) + ",\"queue\":\"" + name +
                                   "\"," + queue.item + "}");
      }
      if (name == "billing.charge" && seg == 13) continue;  // lost with the crash
      ok = Write(dir + "/app." + name + "." + Sequence(seg) + ".log", file) && ok;
    }
  }
  return ok ? 0 : 1;
}
