/*
 * Opens queue files for reading: a path is parsed into an FQueue, whose OpenRead opens the file,
 * reads the length-prefixed header and applies the header rules. The public overloads meet in Open
 * and differ in where the current time comes from and in whether a broken rule fails the call or
 * is just reported. On success the caller receives the open file, positioned just past the header
 * block, together with the decoded header.
 */
#include "spq/fqueue.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "platform/base/big_endian.h"
#include "platform/base/path.h"
#include "platform/base/read_exact.h"
#include "platform/base/str_cat.h"

namespace spq {
namespace {

// Tells a file that simply stops, before or within the wanted bytes, from one whose read failed
// for another reason.
bool IsEndOfData(const platform::Error& err) {
  return err.Is(platform::errEOF) || err.Is(platform::errUnexpectedEOF);
}

// True when `outdate_time` lies strictly after `now` + 3600 s. With whole seconds on one side, that
// is outdate_time > floor(now) + 3600, whatever the fraction of the second.
bool TooFarAhead(int64_t outdate_time, std::chrono::system_clock::time_point now) {
  using std::chrono::seconds;
  // At 1000.9 s the floor is 1000 and the limit 4600: an outdate time of 4600 passes and 4601 is
  // refused, just as with the exact limit of 4600.9.
  const int64_t now_seconds = std::chrono::floor<seconds>(now).time_since_epoch().count();
  int64_t limit = 0;
  // A limit past the 64-bit range refuses nothing.
  if (__builtin_add_overflow(now_seconds, kMaxTTLAheadSeconds, &limit)) return false;
  return outdate_time > limit;
}

}  // namespace

constinit const platform::FixedError errInvalidFQueue(
    "src, dst, method should not be empty or contain '.'");
constinit const platform::FixedError errInvalidMaxCount("invalid maxCount");
constinit const platform::FixedError errInvalidTTL("invalid ttl");

ReadHeaderResult ReadHeader(platform::File& file) {
  ReadHeaderResult result;
  char size_buf[kHeaderLengthSize];
  platform::ReadResult got = platform::ReadExact(file, size_buf);
  // Set before the error check, so a failed read still reports how many bytes were there.
  result.bytes_read = static_cast<int64_t>(got.n);
  if (got.err) {
    result.ends_inside = IsEndOfData(got.err);
    result.err = platform::Error::Wrap(
        platform::StrCat("failed to read header size from file '", file.Name(), "': "), got.err);
    return result;
  }
  // The length is taken as signed, so ff ff ff ff reads as -1 and fails the range check below
  // instead of passing for a huge size.
  const int32_t size =
      static_cast<int32_t>(platform::DecodeBigEndian(std::string_view(size_buf, sizeof size_buf)));
  result.length = size;
  // This check must come before the second read: it keeps the span within the fixed-size
  // header_buf.
  if (size < 1 || size > kMaxHeaderSize) {
    result.err = platform::Error::New(platform::StrCat("invalid header size ", size));
    return result;
  }
  char header_buf[kMaxHeaderSize];
  std::span<char> header_bytes(header_buf, static_cast<size_t>(size));
  got = platform::ReadExact(file, header_bytes);
  result.bytes_read += static_cast<int64_t>(got.n);
  if (got.err) {
    result.ends_inside = IsEndOfData(got.err);
    result.err = platform::Error::Wrap(platform::StrCat("failed to read header (", got.n, "/", size,
                                                        ") from file '", file.Name(), "': "),
                                       got.err);
    return result;
  }
  platform::Result<FQueueHeader> header =
      DecodeFQueueHeader(std::string_view(header_bytes.data(), header_bytes.size()));
  if (header.err()) {
    result.err = platform::Error::Wrap(
        platform::StrCat("failed to unmarshal header from file '", file.Name(), "': "),
        header.err());
    return result;
  }
  result.header = std::move(header.value());
  // The block keeps the raw bytes, length field included, so its size equals bytes_read. It is
  // filled only once the header has decoded.
  result.block.assign(size_buf, sizeof size_buf);
  result.block.append(header_bytes.data(), header_bytes.size());
  return result;
}

std::vector<platform::Error> CheckHeader(const FQueueHeader& header,
                                         std::chrono::system_clock::time_point now) {
  std::vector<platform::Error> verdicts;
  if (header.MaxCount > kMaxMaxCount) verdicts.push_back(errInvalidMaxCount);
  // Keep this rule last: Open returns the last verdict when it may return just one.
  if (TooFarAhead(header.OutdateTime, now)) verdicts.push_back(errInvalidTTL);
  return verdicts;
}

std::string FQueue::String() const {
  return platform::StrCat(platform::path::Join(basedir_, name_), " (dest ", dest_, ", method ",
                          method_, ")");
}

OpenReadResult FQueue::OpenRead(platform::FileSystem& fs) const {
  // The clock is read only here; the overloads that take `now` give the same verdict for the same
  // file and time.
  return OpenRead(fs, std::chrono::system_clock::now());
}

OpenReadResult FQueue::OpenRead(platform::FileSystem& fs,
                                std::chrono::system_clock::time_point now) const {
  // Null tells Open to treat a broken rule as a failure and close the file.
  return Open(fs, now, nullptr);
}

OpenReadResult FQueue::OpenRead(platform::FileSystem& fs, std::chrono::system_clock::time_point now,
                                std::vector<platform::Error>& rules_broken) const {
  // Cleared first because Open leaves the list alone when opening or reading fails, and verdicts
  // of an earlier call would otherwise remain.
  rules_broken.clear();
  return Open(fs, now, &rules_broken);
}

OpenReadResult FQueue::Open(platform::FileSystem& fs, std::chrono::system_clock::time_point now,
                            std::vector<platform::Error>* rules_broken) const {
  platform::Result<std::unique_ptr<platform::File>> opened =
      fs.Open(platform::path::Join(basedir_, name_));
  if (opened.err()) return {nullptr, {}, opened.err(), 0, false};
  std::unique_ptr<platform::File> file = std::move(opened.value());
  ReadHeaderResult header = ReadHeader(*file);
  platform::Error err = header.err;
  if (!err) {
    // One error to return: the last verdict, so that the ttl rule wins over the maxCount limit.
    std::vector<platform::Error> verdicts = CheckHeader(header.header, now);
    // With a list to fill, the broken rules go there and err stays empty, so the file is still
    // returned open.
    if (rules_broken != nullptr) {
      *rules_broken = std::move(verdicts);
    } else if (!verdicts.empty()) {
      err = verdicts.back();
    }
  }
  if (err) {
    // The read failure is what the caller needs to hear; a close failure after it adds nothing.
    (void)file->Close();
    // A failed header read reports 0 bytes and no header, but ends_inside is passed on, so the
    // caller can still tell a header that stops early from other failures.
    return {nullptr, {}, err, 0, header.ends_inside};
  }
  return {std::move(file), std::move(header.header), platform::Error(), header.bytes_read,
          false,           std::move(header.block)};
}

platform::Result<FQueue> OpenFQueue(std::string_view path) {
  if (path.size() < 3 || path.front() != '/' || !path.ends_with("log")) {
    return errInvalidFQueue;
  }
  FQueue q;
  q.name_ = platform::path::Base(path);
  int separators = 0;
  size_t part_start = 0;
  // Each dot closes the part before it. In "q.d.m.000001.log" the dots at 1, 3, 5 and 12 give dest
  // "d", method "m" and sequence "000001"; the first part and the ending are not stored
  // separately.
  for (size_t i = 0; i < q.name_.size(); ++i) {
    if (separators > 4) return errInvalidFQueue;
    // A leading dot belongs to the first part, as in a hidden file's name.
    if (q.name_[i] != '.' || i == 0) continue;
    if (separators == 1) q.dest_ = q.name_.substr(part_start, i - part_start);
    if (separators == 2) q.method_ = q.name_.substr(part_start, i - part_start);
    if (separators == 3) q.sequence_ = q.name_.substr(part_start, i - part_start);
    part_start = i + 1;
    ++separators;
  }
  // Catches names with too few dots, and also one whose fifth dot is its last character, which the
  // check inside the loop would not get to see.
  if (separators != 4) return errInvalidFQueue;
  q.basedir_ = platform::path::Dir(path);
  return q;
}

}  // namespace spq
