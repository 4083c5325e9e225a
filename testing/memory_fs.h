// An in-memory file system for tests, with injectable faults.
#ifndef TESTING_MEMORY_FS_H_
#define TESTING_MEMORY_FS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/file.h"

namespace spq_testing {

// What a file does besides holding its bytes.
struct Faults {
  // Read returns at most this many bytes per call (0: no limit).
  size_t max_read = 0;
  // Once the position reaches this offset, Read fails with read_errno.
  std::optional<int64_t> fail_read_at;
  int read_errno = 5;  // EIO
  // Once the position reaches this offset, Seek fails with seek_errno, asking for the position
  // (a seek by 0) included.
  std::optional<int64_t> fail_seek_at;
  int seek_errno = 5;  // EIO
  // Size fails with this error number (0: it does not fail).
  int stat_errno = 0;
};

// What a path of the in-memory file system names.
enum class MemoryFileKind { kRegular, kDirectory, kPipe, kDevice };

class MemoryFileSystem : public platform::FileSystem {
 public:
  // Adds a file, or puts another file in the place of the one at `path` (as a rename over it
  // does): handles open on the old one read on what it held, and the new one has another inode.
  void AddFile(const std::string& path, std::string content, Faults faults = {});
  // Writes to the file at `path` itself, as a writer that holds it open does: its handles see
  // the change. Append adds to the end; Rewrite truncates it and writes `content` in its place.
  void Append(const std::string& path, const std::string& bytes);
  void Rewrite(const std::string& path, std::string content);
  // Removes the name `path`; handles open on the file read on what it held.
  void Remove(const std::string& path);
  // Adds a directory: opening it works, reading it fails with EISDIR, as on Linux.
  void AddDirectory(const std::string& path);
  // Adds a pipe that holds `content` (a FIFO with a writer that sends it and closes): it reads
  // like a file, but its size is 0 and it cannot seek (ESPIPE), asking for the position aside.
  void AddPipe(const std::string& path, std::string content, Faults faults = {});
  // Adds a device that reads as `content` and cannot seek, like a pipe, but is neither a regular
  // file nor a FIFO.
  void AddDevice(const std::string& path, std::string content = "");
  // Makes ReadDir of `path` fail with the error number `errnum`.
  void FailReadDir(const std::string& path, int errnum);

  // Missing paths fail with "open PATH: no such file or directory".
  platform::Result<std::unique_ptr<platform::File>> Open(const std::string& path) override;
  // The same for regular files (those added by AddFile); anything else is refused with
  // "open PATH: not a regular file" and does not count as opened.
  platform::Result<std::unique_ptr<platform::File>> OpenRegular(const std::string& path) override;
  // The same as Open: a pipe here always has its writer's bytes.
  platform::Result<std::unique_ptr<platform::File>> OpenNoWait(const std::string& path) override;
  // A path is a directory when it was added as one or anything lies below it.
  platform::Result<platform::FileKind> Kind(const std::string& path) override;
  // The file's size and identity (device 1, an inode of its own per file added).
  platform::Result<platform::FileInfo> Stat(const std::string& path) override;
  // The paths directly below `path`, and the directories that hold deeper ones.
  platform::Result<std::vector<platform::DirEntry>> ReadDir(const std::string& path) override;

  // How many handles are open now, and how many were ever opened.
  int open_handles() const { return *open_handles_; }
  int opens() const { return opens_; }

 private:
  struct Entry {
    std::shared_ptr<std::string> content;  // shared with the handles open on it
    Faults faults;
    MemoryFileKind kind = MemoryFileKind::kRegular;
    uint64_t inode = 0;
  };
  void Put(const std::string& path, std::string content, Faults faults, MemoryFileKind kind);
  std::map<std::string, Entry> entries_;
  std::map<std::string, int> read_dir_errnos_;
  std::shared_ptr<int> open_handles_ = std::make_shared<int>(0);
  int opens_ = 0;
  uint64_t last_inode_ = 0;
};

}  // namespace spq_testing

#endif  // TESTING_MEMORY_FS_H_
