// The file-system seam: a FileSystem opens paths for reading and hands out File handles.
//
// The operating system's implementation buffers its reads so that many small reads cost one
// system call, while Seek and Offset always report the exact logical position. A test can put an
// in-memory file system in its place, or give the OS implementation a fake system-call table to
// inject faults (EIO, EINTR, short reads).
//
// Failures are file errors whose message is "op name: text", for example
// "open /var/q/a.b.c.d.log: no such file or directory".
#ifndef PLATFORM_BASE_FILE_H_
#define PLATFORM_BASE_FILE_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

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

// An open file. Destroying it closes it.
class File : public Reader {
 public:
  // Moves the position to `offset` from the start, or by `offset` from the current position, and
  // returns the new position. A position before the start is refused with the system's error.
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
  // Opens `path` for reading.
  virtual Result<std::unique_ptr<File>> Open(const std::string& path) = 0;
};

// The system calls the OS implementation makes, so that tests can inject faults.
struct Syscalls {
  int (*open)(const char* path, int flags);
  ssize_t (*read)(int fd, void* buf, size_t count);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fstat)(int fd, struct stat* st);
  int (*close)(int fd);
};

// The real system calls.
const Syscalls& RealSyscalls();

// The operating system's file system: a plain read-only open of the path. `sys` must outlive it.
class OsFileSystem : public FileSystem {
 public:
  explicit OsFileSystem(const Syscalls& sys = RealSyscalls(), size_t buffer_size = 256 * 1024)
      : sys_(sys), buffer_size_(buffer_size) {}
  Result<std::unique_ptr<File>> Open(const std::string& path) override;

 private:
  const Syscalls& sys_;
  size_t buffer_size_;
};

// The file error "op name: text" for the error number `errnum`.
Error FileError(std::string_view op, std::string_view name, int errnum);

}  // namespace platform

#endif  // PLATFORM_BASE_FILE_H_
