/*
 * Fills a buffer by reading on after short reads, and uses that to compare a few bytes at a chosen
 * file offset.
 */
#include "platform/base/read_exact.h"

#include <array>
#include <cstring>

namespace platform {

ReadResult ReadExact(Reader& reader, std::span<char> buf) {
  size_t got = 0;
  while (got < buf.size()) {
    ReadResult r = reader.Read(buf.subspan(got));
    got += r.n;
    // Bytes that arrive together with an error are already counted in got.
    if (r.err) return {got, r.err};
    if (r.n == 0) return {got, got == 0 ? errEOF : errUnexpectedEOF};
  }
  return {got, Error()};
}

bool HoldsBytesAt(File& file, int64_t at, std::string_view bytes, int64_t position) {
  std::array<char, 64> now{};
  // Longer input is answered false before the file is moved.
  if (bytes.size() > now.size()) return false;
  bool same = false;
  if (!file.Seek(at, Whence::kStart).err()) {
    const ReadResult r = ReadExact(file, std::span<char>(now.data(), bytes.size()));
    same = !r.err && std::memcmp(now.data(), bytes.data(), bytes.size()) == 0;
  }
  (void)file.Seek(position, Whence::kStart);
  return same;
}

}  // namespace platform
