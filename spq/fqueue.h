// FQueue: one queue file, known by its path, and the opening of it for reading.
//
// A queue file is named <part0>.<dest>.<method>.<part3>.<last> with a path ending in "log", and
// holds a 4-byte big-endian header length H (1 to 32), H bytes of FQueueHeader, then the frames
// that ReadFqueueData reads.
#ifndef SPQ_FQUEUE_H_
#define SPQ_FQUEUE_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "spq/header.h"

namespace spq {

// "src, dst, method should not be empty or contain '.'": the path does not fit the name pattern.
extern const platform::FixedError errInvalidFQueue;
// The header checks' limits: the largest MaxCount, and how far ahead of now (in seconds) the
// OutdateTime may lie.
inline constexpr uint32_t kMaxMaxCount = 1000;
inline constexpr int64_t kMaxTTLAheadSeconds = 3600;

// "invalid maxCount": the header's MaxCount is above 1000.
extern const platform::FixedError errInvalidMaxCount;
// "invalid ttl": the header's OutdateTime is more than an hour ahead of now.
extern const platform::FixedError errInvalidTTL;

// What FQueue::OpenRead hands back. On success `file` is open and positioned at the first frame,
// which starts at `first_frame`, and the caller owns it. On failure `file` is null, `header` is
// empty and no handle is left open; `header_cut_short` says that the data ended inside the header
// block (ReadHeaderResult::ends_inside).
struct OpenReadResult {
  std::unique_ptr<platform::File> file;
  FQueueHeader header;
  platform::Error err;
  int64_t first_frame = 0;
  bool header_cut_short = false;
  // The header block as it stands in the file, its length field and the header's bytes: the
  // start of a copy of the queue file.
  std::string block;
};

// The size of the header block's length field, before the header's own bytes, and the largest
// header length it may give.
inline constexpr int64_t kHeaderLengthSize = 4;
inline constexpr int32_t kMaxHeaderSize = 32;

// What ReadHeader hands back. `length` is the header length field once its 4 bytes were read,
// whatever its value; `header` is set only on success.
struct [[nodiscard]] ReadHeaderResult {
  std::optional<int32_t> length;
  FQueueHeader header;
  platform::Error err;
  // The data ends inside the header block (the file is empty, or ends in the length field or the
  // header's bytes): a segment whose writer is creating it, or a file cut short. Set only with
  // `err`.
  bool ends_inside = false;
  // The bytes of the header block read: kHeaderLengthSize + the length on success.
  int64_t bytes_read = 0;
  // On success, the block's bytes as read (bytes_read of them).
  std::string block;
  // The block's size as far as it is known: kHeaderLengthSize while the length field is not
  // whole, else kHeaderLengthSize + the length (also when that is out of range).
  int64_t declared() const { return kHeaderLengthSize + (length ? *length : 0); }
};

// Reads the header block from the file's current position (its start): the 4-byte length H and
// H bytes of FQueueHeader, which it decodes. Leaves the file at the first frame on success and
// never closes it. Failures, where NAME is the handle's name: "failed to read header size from
// file 'NAME': " + cause; "invalid header size H"; "failed to read header (GOT/H) from file
// 'NAME': " + cause; "failed to unmarshal header from file 'NAME': " + decoding error. The two
// read failures that are the data's end (errEOF, errUnexpectedEOF) set `ends_inside`.
ReadHeaderResult ReadHeader(platform::File& file);

// The header checks, each judged on its own, in this order: errInvalidMaxCount when MaxCount is
// above 1000, errInvalidTTL when OutdateTime lies more than 3600 s after `now`. Empty when the
// header passes both.
std::vector<platform::Error> CheckHeader(const FQueueHeader& header,
                                         std::chrono::system_clock::time_point now);

// One queue file's directory, base name, destination and method. Created only by OpenFQueue and
// not changed afterwards; it keeps no state between calls.
class FQueue {
 public:
  // The directory holding the file, cleaned ("/" for a file in the root).
  const std::string& Basedir() const { return basedir_; }
  // The file's base name.
  const std::string& Name() const { return name_; }
  // The third dot-separated part of the name (index 2); may be empty.
  const std::string& Method() const { return method_; }
  // The second dot-separated part of the name (index 1); may be empty.
  const std::string& Dest() const { return dest_; }
  // The fourth dot-separated part of the name (index 3), the segment's place among the files of
  // its dest and method (see segments.h); may be empty.
  const std::string& Sequence() const { return sequence_; }

  // "PATH (dest DEST, method METHOD)", where PATH is Basedir and Name joined, e.g.
  // "/q/x.d.m.y.log (dest d, method m)". The parts are written byte for byte.
  std::string String() const;

  // Opens the file through `fs`, reads its header (ReadHeader) and checks it against the current
  // time (CheckHeader). Failures: the open error unchanged; ReadHeader's error; the last verdict
  // of CheckHeader, so errInvalidTTL when the outdate time is too far ahead, else
  // errInvalidMaxCount.
  OpenReadResult OpenRead(platform::FileSystem& fs) const;
  // The same with the current instant given; an OutdateTime up to `now` + 3600 s is accepted.
  OpenReadResult OpenRead(platform::FileSystem& fs,
                          std::chrono::system_clock::time_point now) const;
  // The same, except that a header that decodes but breaks CheckHeader's rules, which say
  // nothing of the frames, is opened all the same, with the rules broken put in `rules_broken`
  // (empty when it breaks none). For a reader of messages, to whom such a segment is no hole.
  OpenReadResult OpenRead(platform::FileSystem& fs, std::chrono::system_clock::time_point now,
                          std::vector<platform::Error>& rules_broken) const;

 private:
  friend platform::Result<FQueue> OpenFQueue(std::string_view path);
  FQueue() = default;
  // OpenRead; the rules' verdicts go to `rules_broken` when it is not null, else fail the open.
  OpenReadResult Open(platform::FileSystem& fs, std::chrono::system_clock::time_point now,
                      std::vector<platform::Error>* rules_broken) const;

  std::string basedir_;
  std::string name_;
  std::string method_;
  std::string dest_;
  std::string sequence_;
};

// Parses an absolute path ending in "log" whose base name has exactly four separating dots (a
// leading dot does not count). Touches no file. Fails with errInvalidFQueue.
platform::Result<FQueue> OpenFQueue(std::string_view path);

}  // namespace spq

#endif  // SPQ_FQUEUE_H_
