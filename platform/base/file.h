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
#include <vector>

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

// What an open file is.
struct FileInfo {
  int64_t size = 0;
  // A regular file, not a pipe, device, socket or directory. Only a regular file's size says how
  // many bytes reading it gives: a pipe's is 0 however much it holds.
  bool regular = false;
  // Which file it is: the same pair names the same file while it exists (st_dev and st_ino), so
  // that a path can be asked whether it still names an open file.
  uint64_t device = 0;
  uint64_t inode = 0;
};

// An open file. Destroying it closes it. Failures are file errors whose message is
// "op name: text", for example "seek /var/q/a.b.c.d.log: invalid argument".
class File : public Reader {
 public:
  // Moves the position to `offset` from the start, or by `offset` from the current position, and
  // returns the new position; Seek(0, Whence::kCurrent) asks for the position without moving. A
  // position before the start is refused with the system's error.
  virtual Result<int64_t> Seek(int64_t offset, Whence whence) = 0;
  // The file's size and kind ("stat" file error on failure).
  virtual Result<FileInfo> Stat() = 0;
  // The path the file was opened with, byte for byte.
  virtual const std::string& Name() const = 0;
  // Closes the file; later calls do nothing. The destructor closes too.
  virtual Error Close() = 0;
};

// What a path names, as stat(2) tells it (symbolic links followed).
enum class FileKind {
  kRegular,
  kDirectory,
  kFifo,
  kOther,  // a device, a socket, or anything else that is read only by asking for it by name
};

// One entry of a directory: its name (no "/") and what it names. `link` says that the entry is a
// symbolic link, whose target `kind` describes; a link that leads nowhere is not listed as one.
struct DirEntry {
  std::string name;
  FileKind kind = FileKind::kOther;
  bool link = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens `path` for reading; a failure is the file error "open PATH: text". Whatever the path
  // names is opened as the system does it: a FIFO waits for a writer, a device is opened.
  virtual Result<std::unique_ptr<File>> Open(const std::string& path) = 0;

  // Opens `path` for reading only when it names a regular file, and never waits: a FIFO (whose
  // open would wait for a writer), a device, a socket or a directory is refused at once with
  // "open PATH: not a regular file" (errNotRegularFile in its chain). For files that are only
  // consulted, such as zone files, where nothing may block that the user did not ask to read.
  virtual Result<std::unique_ptr<File>> OpenRegular(const std::string& path) = 0;

  // Opens `path` for reading as Open does, but without waiting in the open itself: a FIFO that
  // no writer holds open is opened at once and reads as empty (its end at once), one that a
  // writer holds reads as from Open. For files that are checked by name, where a stray FIFO must
  // not hold the run.
  virtual Result<std::unique_ptr<File>> OpenNoWait(const std::string& path) = 0;

  // What `path` names; a failure is the file error "stat PATH: text".
  virtual Result<FileKind> Kind(const std::string& path) = 0;

  // The size, kind and identity of the file `path` names now (symbolic links followed), without
  // opening it; a failure is the file error "stat PATH: text".
  virtual Result<FileInfo> Stat(const std::string& path) = 0;

  // The entries of the directory at `path`, sorted by name bytes, without "." and "..". Entries
  // that vanish while it is read are left out. A failure is the file error "open PATH: text"
  // (the directory cannot be opened) or "read PATH: text".
  virtual Result<std::vector<DirEntry>> ReadDir(const std::string& path) = 0;
};

// The text of OpenRegular's refusal: "not a regular file".
extern const FixedError errNotRegularFile;

}  // namespace platform

#endif  // PLATFORM_BASE_FILE_H_
