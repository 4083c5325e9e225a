// The file-system seam: a FileSystem opens paths for reading and hands out File handles.
//
// Callers read through these interfaces only. The operating system's implementation is in
// os_file.h; a test can put an in-memory file system in its place.
#ifndef PLATFORM_BASE_FILE_H_
#define PLATFORM_BASE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/base/error.h"

namespace platform {

// The result of one read: how many bytes arrived and the error, if any. A count of 0 with no error
// is the end of input.
struct [[nodiscard]] ReadResult {
  size_t n = 0;
  Error err;
};

// A source of bytes.
class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to buf.size() bytes into buf. Returns at least one byte, or 0 at the end of input, or
  // an error (possibly after some bytes, which are then counted in n).
  virtual ReadResult Read(std::span<char> buf) = 0;
};

enum class Whence { kStart, kCurrent };

// An open file. Destroying it closes it. Failures are file errors whose message is
// "op name: text", for example "seek /var/q/a.b.c.d.log: invalid argument".
class File : public Reader {
 public:
  // Moves the position to `offset` from the start, or by `offset` from the current position, and
  // returns the new position; Seek(0, Whence::kCurrent) asks for the position without moving. A
  // position before the start is refused with the system's error.
  virtual Result<int64_t> Seek(int64_t offset, Whence whence) = 0;
  // The file's size in bytes ("stat" file error on failure).
  virtual Result<int64_t> Size() = 0;
  // The path the file was opened with, byte for byte.
  virtual const std::string& Name() const = 0;
  // Closes the file; later calls do nothing. The destructor closes too.
  virtual Error Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens `path` for reading; a failure is the file error "open PATH: text".
  virtual Result<std::unique_ptr<File>> Open(const std::string& path) = 0;
};

}  // namespace platform

#endif  // PLATFORM_BASE_FILE_H_
