// Whether the segment a follow reads is still the file its path names, holding the bytes read
// so far. A writer may truncate it, write it anew in place, or put another file under its name
// (deleted and created again, or renamed over it); reading on from the old offset would then
// lose the new file's first messages or take them for damage.
#ifndef SPQ_CMD_SPQ_CAT_FOLLOWED_IDENTITY_H_
#define SPQ_CMD_SPQ_CAT_FOLLOWED_IDENTITY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/file.h"

namespace spq_cat {

// The last bytes of the last frame written from a segment, copied as it was written (they are
// what the file held then), and where that frame ends.
struct FrameTail {
  static constexpr size_t kKept = 32;
  std::array<char, kKept> bytes{};
  size_t size = 0;
  int64_t end = 0;

  // Keeps the last bytes of the frame `frame` (prefix and payload) that ends at `end`.
  void Keep(const char* frame, size_t length, int64_t frame_end);
};

// What became of the followed segment since the last look.
enum class FollowedChange {
  kSame,       // the same file, holding what was read (or nothing can be told)
  kShrunk,     // the same file, now ending before the read offset
  kRewritten,  // the same file, with other bytes before the read offset
  kReplaced,   // another file under the path
  kGone,       // nothing under the path
};

struct FollowedCheck {
  FollowedChange change = FollowedChange::kSame;
  int64_t size = 0;    // kShrunk: the size now
  int64_t offset = 0;  // the read offset: where the next frame was to start
  // The note that says so, "" for kSame and kGone (a segment removed is said to be gone only
  // when no later segment takes its place).
  std::string note;

  // Whatever the path names now is to be read from its first frame.
  bool restart() const {
    return change == FollowedChange::kShrunk || change == FollowedChange::kRewritten ||
           change == FollowedChange::kReplaced;
  }
};

class FollowedIdentity {
 public:
  // Learns which file `file` is (its device and inode), from an fstat; until then, and when it
  // fails, every check says kSame.
  void Learn(platform::File& file);
  // Where the frames written keep their last bytes (SegmentStream::WriteFrames).
  FrameTail* last_frame() { return &last_frame_; }

  // Looks at what `path` names now: by a stat, and when it is the file learnt, by the size and
  // by the bytes of the last frame written, read again through `file` (which is left at its
  // position). `file` is the open segment, null once it is closed: then only the identity is
  // compared. `offset` is the read offset: a size below it is a shrink. The bytes the reader
  // holds past it are its own to read again (FrameReader::Reread).
  FollowedCheck Check(platform::FileSystem& fs, const std::string& path, platform::File* file,
                      int64_t offset);

  // True the first time it is asked after a check found the segment gone: that is said once.
  bool FirstGone();

 private:
  // Whether `file` still holds the last frame's bytes where they were.
  bool HoldsLastFrame(platform::File& file, int64_t position) const;

  bool known_ = false;
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
  FrameTail last_frame_;
  bool gone_ = false;
  bool gone_said_ = false;
};

}  // namespace spq_cat

#endif  // SPQ_CMD_SPQ_CAT_FOLLOWED_IDENTITY_H_
