#include "spq/cmd/spq-check/frame_scan.h"

#include <array>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "platform/base/big_endian.h"
#include "platform/base/str_cat.h"
#include "spq/io.h"

namespace spq_check {
namespace {

constexpr int64_t kPrefixSize = static_cast<int64_t>(spq::FqueuePrefixSize);

// What the payload buffer starts with; it grows to the largest payload and stays there.
constexpr size_t kInitialPayloadCapacity = 64 << 10;

// Tells the endings apart from what the frame reader returned for the frame at `offset`. The
// reader reports a damaged marker, a file cut short and the end of the data alike, as the end of
// input; the count of bytes it consumed and the prefix it read say which one it was.
DataEnd ClassifyEnd(const spq::ReadFqueueDataResult& frame, std::span<const char, 6> prefix,
                    int64_t offset, int64_t file_size) {
  DataEnd end;
  end.offset = offset;
  const platform::Error& err = frame.err;
  const bool input_ended = err.Is(platform::errEOF) || err.Is(platform::errUnexpectedEOF);
  if (err.Is(spq::errInvalidMessageSize)) {
    end.kind = EndKind::kTooLarge;
    end.declared = static_cast<int64_t>(platform::DecodeBigEndian({prefix.data() + 1, 4}));
    end.error = std::string(err.Message());
  } else if (frame.n == 0 && err.Is(platform::errEOF)) {
    if (offset == file_size) {
      end.kind = EndKind::kClean;
    } else {
      end.kind = EndKind::kReadError;
      end.error = platform::StrCat("the data ended at offset ", offset, " but the file was ",
                                   file_size, " bytes long: it changed while it was read");
    }
  } else if (frame.n == 0 && input_ended) {
    end.kind = EndKind::kCutShort;
    end.part = FramePart::kPrefix;
    end.declared = kPrefixSize;
    // How many prefix bytes there are: the reader's position tells (ScanFrames fills it in).
  } else if (frame.n == kPrefixSize && input_ended && (prefix[0] != '~' || prefix[5] != '~')) {
    end.kind = EndKind::kBadMarker;
    end.marker = prefix[0] != '~' ? Marker::kStart : Marker::kEnd;
    end.found = static_cast<uint8_t>(prefix[0] != '~' ? prefix[0] : prefix[5]);
  } else if (input_ended) {
    end.kind = EndKind::kCutShort;
    end.part = FramePart::kPayload;
    end.declared = static_cast<int64_t>(platform::DecodeBigEndian({prefix.data() + 1, 4}));
    end.present = frame.n - kPrefixSize;
  } else {
    end.kind = EndKind::kReadError;
    end.error = std::string(err.Message());
  }
  return end;
}

}  // namespace

ScanResult ScanFrames(platform::File& file, int64_t first_offset, int64_t file_size,
                      std::optional<int64_t> pos_offset, ScanProgress* progress) {
  ScanResult result;
  FrameStats& stats = result.frames;
  std::array<char, spq::FqueuePrefixSize> prefix;
  std::string payload;
  payload.reserve(kInitialPayloadCapacity);
  // No frame starts at the largest offset, so a missing position never matches.
  const int64_t pos = pos_offset.value_or(std::numeric_limits<int64_t>::max());
  int64_t next_progress = progress ? first_offset : std::numeric_limits<int64_t>::max();
  int64_t offset = first_offset;
  stats.first_offset = first_offset;
  for (;;) {
    if (offset == pos) result.pos.on_boundary = true;
    if (offset >= next_progress) {
      progress->Advance(offset);
      next_progress = offset + kProgressStep;
    }
    payload.clear();
    spq::ReadFqueueDataResult frame = spq::ReadFqueueData(file, prefix, std::move(payload));
    if (frame.err) {
      result.end = ClassifyEnd(frame, prefix, offset, file_size);
      result.bytes_read = offset + frame.n;
      break;
    }
    payload = std::move(frame.data);
    const auto size = static_cast<int64_t>(payload.size());
    if (stats.count == 0 || size < stats.min_payload) stats.min_payload = size;
    if (size > stats.max_payload) stats.max_payload = size;
    ++stats.count;
    stats.payload_bytes += size;
    stats.last_offset = offset;
    if (offset >= pos) {
      ++result.pos.frames_after;
      result.pos.bytes_after += frame.n;
    }
    offset += frame.n;
  }
  // The frame reader does not count the bytes of a prefix cut short; the file's position does.
  if (platform::Result<int64_t> at = file.Seek(0, platform::Whence::kCurrent); !at.err()) {
    result.bytes_read = at.value();
  }
  if (result.end.kind == EndKind::kCutShort && result.end.part == FramePart::kPrefix) {
    result.end.present = result.bytes_read - offset;
  }
  return result;
}

}  // namespace spq_check
