// The operating system's file system behind the seam of file.h, and the file errors it makes.
//
// Reads are buffered so that many small reads cost one system call, while Seek always reports the
// exact logical position. Every system call goes through a table that a test can replace to inject
// faults (EIO, EINTR, short reads). Interrupted calls are retried; other failures become file
// errors "op name: text", for example "open /var/q/a.b.c.d.log: no such file or directory".
#ifndef PLATFORM_BASE_OS_FILE_H_
#define PLATFORM_BASE_OS_FILE_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/file.h"

namespace platform {

// The system calls the OS implementation makes, so that tests can inject faults.
struct Syscalls {
  int (*open)(const char* path, int flags);
  ssize_t (*read)(int fd, void* buf, size_t count);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fstat)(int fd, struct stat* st);
  int (*close)(int fd);
  int (*stat)(const char* path, struct stat* st);
  int (*fcntl)(int fd, int cmd, int arg);  // the F_GETFL and F_SETFL forms
};

// The real system calls.
const Syscalls& RealSyscalls();

// The operating system's file system. Open is a plain read-only open of the path; OpenRegular
// looks at the path first, so that a device is not even opened, then opens it without waiting
// (O_NONBLOCK) and checks what was opened, which a rename in between cannot get past; the file
// it hands out reads as one from Open would. OpenNoWait opens with O_NONBLOCK and clears it at
// once. ReadDir reads the directory directly (not through the table). `sys` must outlive it.
class OsFileSystem : public FileSystem {
 public:
  explicit OsFileSystem(const Syscalls& sys = RealSyscalls(), size_t buffer_size = 256 * 1024)
      : sys_(sys), buffer_size_(buffer_size) {}
  Result<std::unique_ptr<File>> Open(const std::string& path) override;
  Result<std::unique_ptr<File>> OpenRegular(const std::string& path) override;
  Result<std::unique_ptr<File>> OpenNoWait(const std::string& path) override;
  Result<FileKind> Kind(const std::string& path) override;
  Result<FileInfo> Stat(const std::string& path) override;
  Result<std::vector<DirEntry>> ReadDir(const std::string& path) override;

 private:
  // open(2) with `flags`, retried while a signal interrupts it; the descriptor or -1 and errno.
  int OpenFd(const std::string& path, int flags) const;

  const Syscalls& sys_;
  size_t buffer_size_;
};

// The file error "op name: text" for the error number `errnum`. Other file systems (the tests'
// in-memory one) make their errors with it too, so that every file error reads the same.
Error FileError(std::string_view op, std::string_view name, int errnum);

}  // namespace platform

#endif  // PLATFORM_BASE_OS_FILE_H_
