#include "platform/base/os_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/base/errno_text.h"
#include "platform/base/str_cat.h"

namespace platform {
namespace {

int SysOpen(const char* path, int flags) { return ::open(path, flags); }
int SysStat(const char* path, struct stat* st) { return ::stat(path, st); }
int SysFcntl(int fd, int cmd, int arg) { return ::fcntl(fd, cmd, arg); }

FileInfo InfoOf(const struct stat& st) {
  return FileInfo{static_cast<int64_t>(st.st_size), S_ISREG(st.st_mode),
                  static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

class OsFile final : public File {
 public:
  OsFile(const Syscalls& sys, int fd, std::string name, size_t buffer_size)
      : sys_(sys),
        fd_(fd),
        name_(std::move(name)),
        buffer_size_(std::max<size_t>(buffer_size, 1)) {}
  ~OsFile() override { (void)Close(); }
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;

  ReadResult Read(std::span<char> buf) override {
    if (buf.empty()) return {};
    if (begin_ == end_) {
      // A request at least as large as the buffer goes straight to the caller's memory: a large
      // payload is read once, not copied through the buffer.
      if (buf.size() >= buffer_size_) return ReadDirect(buf);
      ReadResult fill = Fill();
      if (fill.err || fill.n == 0) return fill;
    }
    size_t n = std::min(buf.size(), end_ - begin_);
    std::memcpy(buf.data(), buffer_.data() + begin_, n);
    begin_ += n;
    pos_ += static_cast<int64_t>(n);
    return {n, Error()};
  }

  Result<int64_t> Seek(int64_t offset, Whence whence) override {
    if (whence == Whence::kCurrent && offset == 0) return pos_;
    int64_t target = offset;
    if (whence == Whence::kCurrent) {
      if (__builtin_add_overflow(pos_, offset, &target)) return FileError("seek", name_, EINVAL);
    }
    // A move inside the bytes already buffered needs no system call.
    int64_t window_start = pos_ - static_cast<int64_t>(begin_);
    if (target >= window_start && target <= window_start + static_cast<int64_t>(end_)) {
      begin_ = static_cast<size_t>(target - window_start);
      pos_ = target;
      return pos_;
    }
    off_t got = sys_.lseek(fd_, static_cast<off_t>(target), SEEK_SET);
    if (got < 0) return FileError("seek", name_, errno);
    begin_ = end_ = 0;
    pos_ = static_cast<int64_t>(got);
    return pos_;
  }

  Result<FileInfo> Stat() override {
    struct stat st {};
    if (sys_.fstat(fd_, &st) != 0) return FileError("stat", name_, errno);
    return InfoOf(st);
  }

  // Makes reads wait for data again (OpenRegular opens without waiting).
  Error ClearNonBlocking() {
    int flags = sys_.fcntl(fd_, F_GETFL, 0);
    if (flags < 0 || sys_.fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      return FileError("open", name_, errno);
    }
    return Error();
  }

  const std::string& Name() const override { return name_; }

  Error Close() override {
    if (fd_ < 0) return Error();
    int fd = fd_;
    fd_ = -1;
    // close is not retried on EINTR: on Linux the descriptor is gone either way.
    if (sys_.close(fd) != 0) return FileError("close", name_, errno);
    return Error();
  }

 private:
  // One read(2), retried while a signal interrupts it.
  ReadResult SysRead(char* dst, size_t count) {
    count = std::min<size_t>(count, std::numeric_limits<ssize_t>::max());
    for (;;) {
      ssize_t n = sys_.read(fd_, dst, count);
      if (n >= 0) return {static_cast<size_t>(n), Error()};
      if (errno != EINTR) return {0, FileError("read", name_, errno)};
    }
  }

  ReadResult ReadDirect(std::span<char> buf) {
    ReadResult r = SysRead(buf.data(), buf.size());
    // The buffered bytes now lie behind the position; dropping them keeps a later Seek from
    // taking them for the bytes just before it.
    begin_ = end_ = 0;
    pos_ += static_cast<int64_t>(r.n);
    return r;
  }

  ReadResult Fill() {
    if (buffer_.empty()) buffer_.resize(buffer_size_);
    ReadResult r = SysRead(buffer_.data(), buffer_.size());
    begin_ = 0;
    end_ = r.n;
    return r;
  }

  const Syscalls& sys_;
  int fd_;
  std::string name_;
  size_t buffer_size_;
  std::vector<char> buffer_;  // allocated on the first buffered read
  size_t begin_ = 0;          // next unread byte in buffer_
  size_t end_ = 0;            // end of the valid bytes in buffer_
  int64_t pos_ = 0;           // logical position: the offset of the next byte Read returns
};

}  // namespace

const Syscalls& RealSyscalls() {
  static const Syscalls kReal{SysOpen, ::read, ::lseek, ::fstat, ::close, SysStat, SysFcntl};
  return kReal;
}

int OsFileSystem::OpenFd(const std::string& path, int flags) const {
  int fd;
  do {
    fd = sys_.open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

Result<std::unique_ptr<File>> OsFileSystem::Open(const std::string& path) {
  int fd = OpenFd(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileError("open", path, errno);
  std::unique_ptr<File> file = std::make_unique<OsFile>(sys_, fd, path, buffer_size_);
  return file;
}

Result<std::unique_ptr<File>> OsFileSystem::OpenRegular(const std::string& path) {
  auto not_regular = [&path] {
    return Error::Wrap(StrCat("open ", path, ": "), errNotRegularFile);
  };
  // Opening a device can act by itself (a tape rewinds, a watchdog arms), so only a path that
  // names a regular file is opened at all.
  struct stat st {};
  if (sys_.stat(path.c_str(), &st) != 0) return FileError("open", path, errno);
  if (!S_ISREG(st.st_mode)) return not_regular();
  // The path may name something else by now: O_NONBLOCK keeps a FIFO put in its place from
  // holding the open, O_NOCTTY keeps a terminal from becoming ours, and the kind of what was
  // opened decides.
  int fd = OpenFd(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return FileError("open", path, errno);
  auto file = std::make_unique<OsFile>(sys_, fd, path, buffer_size_);
  Result<FileInfo> info = file->Stat();
  if (info.err()) return info.err();
  if (!info.value().regular) return not_regular();
  if (Error err = file->ClearNonBlocking(); err) return err;
  std::unique_ptr<File> opened = std::move(file);
  return opened;
}

Result<std::unique_ptr<File>> OsFileSystem::OpenNoWait(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; once cleared, reads wait for
  // data only while a writer holds the FIFO, and one with none reads as empty.
  int fd = OpenFd(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return FileError("open", path, errno);
  auto file = std::make_unique<OsFile>(sys_, fd, path, buffer_size_);
  if (Error err = file->ClearNonBlocking(); err) return err;
  std::unique_ptr<File> opened = std::move(file);
  return opened;
}

namespace {

FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  return FileKind::kOther;
}

// Owns a directory stream.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

Result<FileInfo> OsFileSystem::Stat(const std::string& path) {
  struct stat st {};
  if (sys_.stat(path.c_str(), &st) != 0) return FileError("stat", path, errno);
  return InfoOf(st);
}

Result<FileKind> OsFileSystem::Kind(const std::string& path) {
  struct stat st {};
  if (sys_.stat(path.c_str(), &st) != 0) return FileError("stat", path, errno);
  return KindOfMode(st.st_mode);
}

Result<std::vector<DirEntry>> OsFileSystem::ReadDir(const std::string& path) {
  int fd = OpenFd(path, O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) return FileError("open", path, errno);
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
  if (!dir) {
    int err = errno;
    ::close(fd);
    return FileError("open", path, err);
  }
  std::vector<DirEntry> entries;
  for (;;) {
    errno = 0;
    const struct dirent* ent = ::readdir(dir.get());
    if (ent == nullptr) {
      if (errno != 0) return FileError("read", path, errno);
      break;
    }
    std::string_view name(ent->d_name);
    if (name == "." || name == "..") continue;
    DirEntry entry{std::string(name), FileKind::kOther, false};
    // The entry's type from the directory is enough but for links and file systems that do not
    // say; those are asked, following the link, relative to the open directory.
    if (ent->d_type == DT_REG) {
      entry.kind = FileKind::kRegular;
    } else if (ent->d_type == DT_DIR) {
      entry.kind = FileKind::kDirectory;
    } else if (ent->d_type == DT_FIFO) {
      entry.kind = FileKind::kFifo;
    } else if (ent->d_type == DT_LNK || ent->d_type == DT_UNKNOWN) {
      const int dir_fd = ::dirfd(dir.get());
      bool is_link = ent->d_type == DT_LNK;
      if (ent->d_type == DT_UNKNOWN) {
        // The entry itself first: whether it is a link, or gone meanwhile.
        struct stat own {};
        if (::fstatat(dir_fd, ent->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
        is_link = S_ISLNK(own.st_mode);
      }
      struct stat st {};
      if (::fstatat(dir_fd, ent->d_name, &st, 0) == 0) {
        entry.kind = KindOfMode(st.st_mode);
        entry.link = is_link;
      } else {
        entry.kind = FileKind::kOther;  // a link that leads nowhere
      }
    }
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

Error FileError(std::string_view op, std::string_view name, int errnum) {
  return Error::New(StrCat(op, " ", name, ": ", ErrnoText(errnum)));
}

}  // namespace platform
