// Fuzz target: the header decoder and everything OpenRead and the frame reader do with a file.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "spq/fqueue.h"
#include "spq/header.h"
#include "spq/io.h"
#include "testing/memory_fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)spq::DecodeFQueueHeader(bytes);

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
