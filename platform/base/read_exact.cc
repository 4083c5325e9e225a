#include "platform/base/read_exact.h"

namespace platform {

ReadResult ReadExact(Reader& reader, std::span<char> buf) {
  size_t got = 0;
  while (got < buf.size()) {
    ReadResult r = reader.Read(buf.subspan(got));
    got += r.n;
    if (r.err) return {got, r.err};
    if (r.n == 0) return {got, got == 0 ? errEOF : errUnexpectedEOF};
  }
  return {got, Error()};
}

}  // namespace platform
