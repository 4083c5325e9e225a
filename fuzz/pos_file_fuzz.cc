// Fuzz target: position files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "spq/pos_file.h"
#include "testing/memory_fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  spq_testing::MemoryFileSystem fs;
  fs.AddFile("q.pos", std::string(reinterpret_cast<const char*>(data), size),
             {.max_read = size % 5});
  (void)spq::readPosFile(fs, "q.pos");
  return 0;
}
