/*
 * Keeps files as entries in a sorted map and hands out MemoryFile handles on them. A handle shares
 * its entry's content but has its own copy of the faults and its own position, so it stays usable
 * after the entry is replaced or removed. Kind and ReadDir also infer directories from longer
 * paths, while Open and Stat look only at the entries themselves.
 */
#include "testing/memory_fs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/os_file.h"
#include "platform/base/str_cat.h"

namespace spq_testing {
namespace {

platform::FileInfo InfoOf(MemoryFileKind kind, size_t size, uint64_t inode) {
  switch (kind) {
    case MemoryFileKind::kRegular:
      return {static_cast<int64_t>(size), true, 1, inode};
    case MemoryFileKind::kDirectory:
      return {4096, false, 1, inode};
    // Both leave the switch for the last return, which reports size 0 whatever content they hold.
    case MemoryFileKind::kPipe:
    case MemoryFileKind::kDevice:
      break;
  }
  return {0, false, 1, inode};
}

// An open handle. Writes made in place to the shared string show up in its next Read or Stat,
// since the size is taken afresh on each call. Constructing it raises the shared count of open
// handles and the first Close lowers it.
class MemoryFile final : public platform::File {
 public:
  MemoryFile(std::string name, std::shared_ptr<const std::string> content, Faults faults,
             MemoryFileKind kind, uint64_t inode, std::shared_ptr<int> open_handles)
      : name_(std::move(name)),
        content_(std::move(content)),
        faults_(faults),
        kind_(kind),
        inode_(inode),
        open_handles_(std::move(open_handles)) {
    ++*open_handles_;
  }
  // Close does its work once, so a handle that was closed earlier is not counted down twice.
  ~MemoryFile() override { (void)Close(); }

  platform::ReadResult Read(std::span<char> buf) override {
    if (closed_) return {0, platform::FileError("read", name_, EBADF)};
    if (kind_ == MemoryFileKind::kDirectory) return {0, platform::FileError("read", name_, EISDIR)};
    // An empty buffer returns before the injected fault is looked at, so it does not fail even at
    // the fault's offset.
    if (buf.empty()) return {};
    if (faults_.fail_read_at && pos_ >= *faults_.fail_read_at) {
      return {0, platform::FileError("read", name_, faults_.read_errno)};
    }
    int64_t size = static_cast<int64_t>(content_->size());
    // The position can lie beyond the end after a seek or after Rewrite shortened the content;
    // that reads as the end, and the subtraction below stays positive.
    if (pos_ >= size) return {};
    size_t n = std::min<size_t>(buf.size(), static_cast<size_t>(size - pos_));
    if (faults_.max_read > 0) n = std::min(n, faults_.max_read);
    // Stops a read short at the fault's offset, so the bytes before it are still delivered. With
    // fail_read_at 5, a read of 8 bytes from 0 gives 5 when the content is long enough, and the
    // next read fails.
    if (faults_.fail_read_at && pos_ + static_cast<int64_t>(n) > *faults_.fail_read_at) {
      n = static_cast<size_t>(*faults_.fail_read_at - pos_);
    }
    std::memcpy(buf.data(), content_->data() + pos_, n);
    pos_ += static_cast<int64_t>(n);
    return {n, platform::Error()};
  }

  platform::Result<int64_t> Seek(int64_t offset, platform::Whence whence) override {
    // Tests the position before the move: a seek that jumps from below the offset to beyond it
    // succeeds, and the one after it fails.
    if (faults_.fail_seek_at && pos_ >= *faults_.fail_seek_at) {
      return platform::FileError("seek", name_, faults_.seek_errno);
    }
    bool asks_position = whence == platform::Whence::kCurrent && offset == 0;
    bool streams = kind_ == MemoryFileKind::kPipe || kind_ == MemoryFileKind::kDevice;
    if (streams && !asks_position) return platform::FileError("seek", name_, ESPIPE);
    int64_t target = offset;
    // The overflow check returns before the wrapped sum in target could be used.
    if (whence == platform::Whence::kCurrent && __builtin_add_overflow(pos_, offset, &target)) {
      return platform::FileError("seek", name_, EINVAL);
    }
    if (target < 0) return platform::FileError("seek", name_, EINVAL);
    // There is no upper limit: a target past the end is accepted.
    pos_ = target;
    return pos_;
  }

  platform::Result<platform::FileInfo> Stat() override {
    if (faults_.stat_errno != 0) return platform::FileError("stat", name_, faults_.stat_errno);
    return InfoOf(kind_, content_->size(), inode_);
  }

  const std::string& Name() const override { return name_; }

  platform::Error Close() override {
    if (!closed_) {
      closed_ = true;
      --*open_handles_;
    }
    return platform::Error();
  }

 private:
  std::string name_;
  std::shared_ptr<const std::string> content_;
  Faults faults_;
  MemoryFileKind kind_;
  uint64_t inode_;
  // Shared with the file system, so the count stays valid even if a handle outlives it.
  std::shared_ptr<int> open_handles_;
  int64_t pos_ = 0;
  bool closed_ = false;
};

}  // namespace

void MemoryFileSystem::Put(const std::string& path, std::string content, Faults faults,
                           MemoryFileKind kind) {
  // Makes a new string instead of assigning to the old one, which is what leaves handles already
  // open on the old content. The inode is incremented before use, so the first entry gets 1 and no
  // number is reused, even after Remove.
  entries_[path] =
      Entry{std::make_shared<std::string>(std::move(content)), faults, kind, ++last_inode_};
}

void MemoryFileSystem::AddFile(const std::string& path, std::string content, Faults faults) {
  Put(path, std::move(content), faults, MemoryFileKind::kRegular);
}

// Changes the string that open handles share, and keeps the inode and faults. The path has to
// exist, as map::at throws otherwise.
void MemoryFileSystem::Append(const std::string& path, const std::string& bytes) {
  entries_.at(path).content->append(bytes);
}

// Assigns into the shared string, unlike AddFile, so open handles see the new content but keep
// their positions.
void MemoryFileSystem::Rewrite(const std::string& path, std::string content) {
  *entries_.at(path).content = std::move(content);
}

void MemoryFileSystem::Remove(const std::string& path) { entries_.erase(path); }

void MemoryFileSystem::AddDirectory(const std::string& path) {
  Put(path, "", Faults{}, MemoryFileKind::kDirectory);
}

void MemoryFileSystem::AddPipe(const std::string& path, std::string content, Faults faults) {
  Put(path, std::move(content), faults, MemoryFileKind::kPipe);
}

void MemoryFileSystem::AddDevice(const std::string& path, std::string content) {
  Put(path, std::move(content), Faults{}, MemoryFileKind::kDevice);
}

// The path needs no entry, because ReadDir consults this map before it checks that the path
// exists.
void MemoryFileSystem::FailReadDir(const std::string& path, int errnum) {
  read_dir_errnos_[path] = errnum;
}

platform::Result<std::unique_ptr<platform::File>> MemoryFileSystem::Open(const std::string& path) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return platform::FileError("open", path, ENOENT);
  // Counted only once the path is found, so failed opens leave opens_ unchanged.
  ++opens_;
  const Entry& e = it->second;
  std::unique_ptr<platform::File> file =
      std::make_unique<MemoryFile>(path, e.content, e.faults, e.kind, e.inode, open_handles_);
  return file;
}

platform::Result<std::unique_ptr<platform::File>> MemoryFileSystem::OpenRegular(
    const std::string& path) {
  auto it = entries_.find(path);
  // A missing path passes this test and gets its ENOENT from Open.
  if (it != entries_.end() && it->second.kind != MemoryFileKind::kRegular) {
    return platform::Error::Wrap(platform::StrCat("open ", path, ": "),
                                 platform::errNotRegularFile);
  }
  return Open(path);
}

platform::Result<std::unique_ptr<platform::File>> MemoryFileSystem::OpenNoWait(
    const std::string& path) {
  return Open(path);
}

namespace {

platform::FileKind KindOf(MemoryFileKind kind) {
  switch (kind) {
    case MemoryFileKind::kRegular:
      return platform::FileKind::kRegular;
    case MemoryFileKind::kDirectory:
      return platform::FileKind::kDirectory;
    case MemoryFileKind::kPipe:
      return platform::FileKind::kFifo;
    case MemoryFileKind::kDevice:
      break;
  }
  return platform::FileKind::kOther;
}

// "dir/" for a directory's path, so that its entries are the keys that begin with it.
std::string Prefix(const std::string& dir) { return dir.ends_with('/') ? dir : dir + "/"; }

}  // namespace

platform::Result<platform::FileKind> MemoryFileSystem::Kind(const std::string& path) {
  if (auto it = entries_.find(path); it != entries_.end()) return KindOf(it->second.kind);
  const std::string prefix = Prefix(path);
  // In sorted order the first key not less than the prefix is one that begins with it, if there is
  // such a key. For "a", the prefix "a/" finds "a/b" but not "ab".
  auto below = entries_.lower_bound(prefix);
  if (below != entries_.end() && below->first.starts_with(prefix)) {
    return platform::FileKind::kDirectory;
  }
  return platform::FileError("stat", path, ENOENT);
}

platform::Result<platform::FileInfo> MemoryFileSystem::Stat(const std::string& path) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return platform::FileError("stat", path, ENOENT);
  return InfoOf(it->second.kind, it->second.content->size(), it->second.inode);
}

platform::Result<std::vector<platform::DirEntry>> MemoryFileSystem::ReadDir(
    const std::string& path) {
  if (auto it = read_dir_errnos_.find(path); it != read_dir_errnos_.end()) {
    return platform::FileError("read", path, it->second);
  }
  platform::Result<platform::FileKind> kind = Kind(path);
  // Kind's own error speaks of "stat"; this one names the step that a directory read would fail
  // at.
  if (kind.err()) return platform::FileError("open", path, ENOENT);
  if (kind.value() != platform::FileKind::kDirectory) {
    return platform::FileError("open", path, ENOTDIR);
  }
  const std::string prefix = Prefix(path);
  std::vector<platform::DirEntry> entries;
  for (auto it = entries_.lower_bound(prefix); it != entries_.end(); ++it) {
    // Keys with a common prefix are adjacent, so the first one without it ends the listing.
    if (!it->first.starts_with(prefix)) break;
    std::string rest = it->first.substr(prefix.size());
    // The directory itself may be stored with a trailing slash, which leaves no name.
    if (rest.empty()) continue;
    size_t slash = rest.find('/');
    if (slash != std::string::npos) {
      // A deeper path: its first element is a directory of this one.
      rest.resize(slash);
      if (entries.empty() || entries.back().name != rest) {
        entries.push_back({rest, platform::FileKind::kDirectory, false});
      }
      continue;
    }
    if (!entries.empty() && entries.back().name == rest) continue;
    entries.push_back({rest, KindOf(it->second.kind), false});
  }
  // Paths are ordered with "/" among the other bytes, names without it.
  std::sort(
      entries.begin(), entries.end(),
      [](const platform::DirEntry& a, const platform::DirEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace spq_testing
