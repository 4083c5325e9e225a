/*
 * Decides whether a follow can go on from its old offset by comparing the path's device, inode,
 * size and last written bytes with what it remembers. Learn and FrameTail::Keep supply that
 * memory; Check tests it from the coarsest difference to the finest and stops at the first one
 * found. When the path's stat fails, Check sets the flag that FirstGone then consumes, so
 * FirstGone is asked after it.
 */
#include "spq/cmd/spq-cat/followed_identity.h"

#include <algorithm>
#include <cstring>

#include "platform/base/read_exact.h"
#include "platform/base/str_cat.h"

namespace spq_cat {

using platform::StrCat;

// A frame shorter than kKept is kept whole: 7 bytes ending at 107 are compared from 100, while 40
// bytes ending at 140 keep 32 and are compared from 108.
void FrameTail::Keep(const char* frame, size_t length, int64_t frame_end) {
  size = std::min(length, kKept);
  std::memcpy(bytes.data(), frame + length - size, size);
  end = frame_end;
}

void FollowedIdentity::Learn(platform::File& file) {
  platform::Result<platform::FileInfo> info = file.Stat();
  known_ = !info.err();
  if (!known_) return;
  device_ = info.value().device;
  inode_ = info.value().inode;
}

bool FollowedIdentity::HoldsLastFrame(platform::File& file, int64_t position) const {
  if (last_frame_.size == 0) return true;
  const int64_t from = last_frame_.end - static_cast<int64_t>(last_frame_.size);
  return platform::HoldsBytesAt(
      file, from, std::string_view(last_frame_.bytes.data(), last_frame_.size), position);
}

FollowedCheck FollowedIdentity::Check(platform::FileSystem& fs, const std::string& path,
                                      platform::File* file, int64_t offset) {
  FollowedCheck check;
  check.offset = offset;
  if (!known_) return check;
  platform::Result<platform::FileInfo> now = fs.Stat(path);
  if (now.err()) {
    check.change = FollowedChange::kGone;
    gone_ = true;
    return check;
  }
  if (now.value().device != device_ || now.value().inode != inode_) {
    check.change = FollowedChange::kReplaced;
    check.note = StrCat("replaced by another file at the read offset ", offset,
                        ": the new one is read from its first frame");
    return check;
  }
  // Cleared once the path names the learnt file again, so that a later disappearance is reported
  // anew.
  gone_ = gone_said_ = false;
  if (file == nullptr) return check;
  // The reader's position can lie past `offset`, so it is asked of the file and handed on for the
  // comparison to restore.
  platform::Result<int64_t> position = file->Seek(0, platform::Whence::kCurrent);
  if (position.err()) return check;
  check.size = now.value().size;
  // The reader may hold bytes past the read offset, the start of a frame being written; a
  // writer that rolls back a torn write truncates them away, and that is no shrink.
  if (check.size < offset) {
    check.change = FollowedChange::kShrunk;
    check.note = StrCat("shrank to ", check.size, " bytes, below the read offset ", offset,
                        ": read again from its first frame");
    return check;
  }
  if (!HoldsLastFrame(*file, position.value())) {
    check.change = FollowedChange::kRewritten;
    check.note = StrCat("rewritten in place before the read offset ", offset,
                        ": read again from its first frame");
  }
  return check;
}

bool FollowedIdentity::FirstGone() {
  if (!gone_ || gone_said_) return false;
  gone_said_ = true;
  return true;
}

}  // namespace spq_cat
