// The floor for the listing: reads a queue file the cheapest way and makes, per message, exactly
// the two writes the listing makes, the frame line and the payload line, with the payload written
// raw. Nothing else: no header block, no total, no checks of the name or the header.
//
//   minimal_dump QUEUE_FILE
#include <cstdio>
#include <string>

#include "frame_scanner.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s QUEUE_FILE\n", argv[0]);
    return 2;
  }
  bench::FrameScanner scanner;
  if (std::string err = scanner.Open(argv[1]); !err.empty()) {
    std::fprintf(stderr, "minimal_dump: %s\n", err.c_str());
    return 1;
  }
  std::string line;
  bench::Frame frame;
  while (scanner.Next(frame)) {
    line.clear();
    bench::AppendFrameLine(frame, line);
    bench::WriteAll(1, line);
    bench::WritePayloadLine(1, frame);
  }
  return 0;
}
