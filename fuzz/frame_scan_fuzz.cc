// Fuzz target: spq-check's chunked frame scan against the frame reader it must agree with. The
// input's first byte chooses where the frames start (at offset 0, or after a valid header), how
// many bytes each read may return and where a position offset falls; the rest is the file's
// data. The scan's frame count, payload bytes, end kind and end offset, and whether the position
// is on a frame boundary, are compared with a plain loop of ReadFqueueData over the same bytes;
// any difference traps.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "spq/cmd/spq-check/frame_scan.h"
#include "spq/cmd/spq-check/report.h"
#include "spq/io.h"
#include "spq/offset_locator.h"
#include "testing/memory_fs.h"
#include "testing/queue_file.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr const char* kPath = "/q/fuzz.a.b.0.log";

// What the frame reader makes of the data from `first_offset` on.
struct Reference {
  int64_t count = 0;
  int64_t payload_bytes = 0;
  spq_check::EndKind end = spq_check::EndKind::kNotRead;
  int64_t end_offset = 0;
  std::set<int64_t> boundaries;  // the first offset and the end of every complete frame
};

// The kind of end that ReadFqueueData's failure stands for: a prefix that reads nothing is the
// clean end, a short one is cut short; after a whole prefix, a bad marker reads as
// errUnexpectedEOF with nothing more consumed, while a payload cut short has consumed the prefix
// and either nothing (errEOF) or some of the payload.
spq_check::EndKind KindOf(const spq::ReadFqueueDataResult& got) {
  using spq_check::EndKind;
  if (got.err.Is(spq::errInvalidMessageSize)) return EndKind::kTooLarge;
  const auto prefix = static_cast<int64_t>(spq::FqueuePrefixSize);
  if (got.n == 0) return got.err.Is(platform::errEOF) ? EndKind::kClean : EndKind::kCutShort;
  if (got.n == prefix && got.err.Is(platform::errUnexpectedEOF)) return EndKind::kBadMarker;
  return EndKind::kCutShort;
}

Reference ReadAll(platform::File& file, int64_t first_offset, std::string_view content) {
  Reference ref;
  ref.end_offset = first_offset;
  ref.boundaries.insert(first_offset);
  std::array<char, spq::FqueuePrefixSize> prefix{};
  for (;;) {
    spq::ReadFqueueDataResult got = spq::ReadFqueueData(file, prefix, {});
    if (got.err) {
      ref.end = KindOf(got);
      // A few bytes too short for a prefix are damage at once when the first is not the marker.
      if (ref.end == spq_check::EndKind::kCutShort && got.n == 0 &&
          content[static_cast<size_t>(ref.end_offset)] != '~') {
        ref.end = spq_check::EndKind::kBadMarker;
      }
      return ref;
    }
    ++ref.count;
    ref.payload_bytes += static_cast<int64_t>(got.data.size());
    ref.end_offset += got.n;
    ref.boundaries.insert(ref.end_offset);
  }
}

std::unique_ptr<platform::File> OpenAt(spq_testing::MemoryFileSystem& fs, int64_t offset) {
  std::unique_ptr<platform::File> file = std::move(fs.Open(kPath).value());
  Check(file->Seek(offset, platform::Whence::kStart).value() == offset);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t control = data[0];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  // Bit 0: a valid header first. Bits 1-3: the most bytes a read returns (0: no limit), small
  // enough that prefixes and payloads are cut at every place. Bits 4-7: the position, in frame
  // prefixes from the first offset.
  std::string content;
  if (control & 1) {
    content =
        spq_testing::LengthPrefixed(spq_testing::EncodeHeader({.version = 1, .max_count = 10}));
  }
  const auto first_offset = static_cast<int64_t>(content.size());
  content.append(body);
  spq_testing::Faults faults;
  faults.max_read = (control >> 1) & 7;
  const int64_t pos = first_offset + (control >> 4) * static_cast<int64_t>(spq::FqueuePrefixSize);

  spq_testing::MemoryFileSystem fs;
  fs.AddFile(kPath, content, faults);

  std::unique_ptr<platform::File> scanned = OpenAt(fs, first_offset);
  const spq_check::ScanResult scan =
      spq_check::ScanFrames(*scanned, first_offset, {.pos_offset = pos});
  std::unique_ptr<platform::File> read = OpenAt(fs, first_offset);
  const Reference ref = ReadAll(*read, first_offset, content);

  Check(scan.frames.count == ref.count);
  Check(scan.frames.payload_bytes == ref.payload_bytes);
  Check(scan.end.kind == ref.end);
  Check(scan.end.offset == ref.end_offset);
  // Up to the first damage a position is on a boundary exactly when the frames reach it one by
  // one; past the damage it may also be a point where intact frames resume, which the library's
  // walk over the file tells apart.
  if (ref.boundaries.contains(pos)) {
    Check(scan.pos->on_boundary);
  } else if (pos <= ref.end_offset) {
    Check(!scan.pos->on_boundary);
  } else {
    std::unique_ptr<platform::File> located = OpenAt(fs, first_offset);
    Check(scan.pos->on_boundary == spq::LocateOffset(*located, first_offset, pos).IsStart());
  }
  return 0;
}
