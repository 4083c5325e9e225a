#include "spq/frame_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace spq {
namespace {

constexpr int64_t kPrefix = static_cast<int64_t>(FqueuePrefixSize);

// A read into less room than this moves the unread bytes to the front first, so that reads stay
// large.
constexpr size_t kLeastRead = FrameReader::kChunk / 4;
// The most one frame can ask the buffer to hold (its bytes and the byte after it), and what a
// buffer grown for frames keeps: a run of large payloads then takes fresh pages once, not once a
// frame. Only a buffer grown beyond it, by the resume search reading ahead, goes back to a chunk.
constexpr size_t kOneFrame = FqueuePrefixSize + kMaxMessageSize + 1;
constexpr size_t kKeptCapacity = kOneFrame + FrameReader::kChunk;

}  // namespace

int64_t FrameStep::bytes_read() const {
  switch (outcome) {
    case FrameOutcome::kFrame:
      return offset + length();
    case FrameOutcome::kBadMarker:
      return offset + present;
    case FrameOutcome::kTooLarge:
      return offset + kPrefix;
    case FrameOutcome::kEnd:
    case FrameOutcome::kCutShort:
    case FrameOutcome::kReadError:
      break;
  }
  return offset + present + (part == EndPart::kPayload ? kPrefix : 0);
}

DataEnd EndOf(const FrameStep& step) {
  switch (step.outcome) {
    case FrameOutcome::kFrame:
    case FrameOutcome::kEnd:
      return DataEnd::Clean(step.offset);
    case FrameOutcome::kCutShort:
      return DataEnd::CutShort(step.offset, step.part,
                               step.part == EndPart::kPrefix ? kPrefix : int64_t{step.size},
                               step.present);
    case FrameOutcome::kBadMarker:
      return DataEnd::BadMarker(step.offset, step.marker, step.found);
    case FrameOutcome::kTooLarge:
      return DataEnd::TooLarge(
          step.offset, step.size,
          std::string(PrefixError({PrefixVerdict::kTooLarge, step.size}).Message()));
    case FrameOutcome::kReadError:
      return DataEnd::ReadError(step.offset, std::string(step.err.Message()));
  }
  return DataEnd::NotRead();
}

FrameReader::FrameReader(platform::File& file, int64_t offset, int64_t n)
    : file_(file), offset_(offset), n_(n) {}

// The buffer keeps room for one byte after what it is asked to hold (the byte after a payload).
// It grows to hold a large frame, with half as much again (a chunk at least) to spare, so that
// the resume search, which keeps asking for bytes far ahead as it moves on, moves each byte
// about twice at most (up to a frame's worth, which is kept); one grown beyond that goes back to
// the chunk once a small request finds few bytes held. realloc moves the pages of a buffer this
// large rather than copying them, so the old and the new one never both take memory.
bool FrameReader::Hold(size_t want) {
  GiveBackSpare();
  if (Buffered() >= want) return true;
  return !ended_ && Fill(want);
}

bool FrameReader::Fill(size_t want) {
  if (Buffered() >= want) return true;
  if (read_error_) return false;
  const size_t held = Buffered();
  const size_t room = want + 1;
  const bool grow = capacity_ < room;
  const bool shrink = capacity_ > kKeptCapacity && room <= kChunk && held < kChunk;
  if (begin_ > 0 &&
      (grow || shrink || capacity_ - begin_ < room || capacity_ - end_ < kLeastRead)) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, held);
    begin_ = 0;
    end_ = held;
  }
  if (grow || shrink) {
    const size_t spared = room + std::max(kChunk, room / 2);
    const size_t capacity = room <= kChunk      ? kChunk
                            : room <= kOneFrame ? std::min(spared, kKeptCapacity)
                                                : spared;
    char* resized = static_cast<char*>(std::realloc(buffer_.get(), capacity));
    if (resized == nullptr) {
      read_error_ = platform::errOutOfMemory;
      return false;
    }
    (void)buffer_.release();
    buffer_.reset(resized);
    capacity_ = capacity;
  }
  while (Buffered() < want) {
    // The last byte of room stays free: it is the byte lent after a payload.
    const platform::ReadResult r =
        file_.Read(std::span<char>(buffer_.get() + end_, capacity_ - 1 - end_));
    end_ += r.n;
    if (r.err) {
      read_error_ = r.err;
      return Buffered() >= want;
    }
    if (r.n == 0) {
      ended_ = true;
      return false;
    }
  }
  return true;
}

void FrameReader::Skip(size_t count, int64_t n) {
  GiveBackSpare();
  begin_ += count;
  offset_ += static_cast<int64_t>(count);
  n_ = n;
}

void FrameReader::Reread() {
  GiveBackSpare();
  if (Buffered() == 0) return;
  if (file_.Seek(offset_, platform::Whence::kStart).err()) return;
  begin_ = end_ = 0;
}

FrameStep FrameReader::Refused(FrameStep step, const PrefixCheck& check) const {
  step.size = check.size;
  if (check.verdict == PrefixVerdict::kTooLarge) {
    step.outcome = FrameOutcome::kTooLarge;
    return step;
  }
  const char* prefix = buffer_.get() + begin_;
  step.outcome = FrameOutcome::kBadMarker;
  step.marker = check.verdict == PrefixVerdict::kBadStartMarker ? Marker::kStart : Marker::kEnd;
  step.found = static_cast<uint8_t>(step.marker == Marker::kStart ? prefix[0] : prefix[5]);
  step.present = kPrefix;
  return step;
}

FrameStep FrameReader::BadStartMarker(FrameStep step, int64_t present) const {
  step.outcome = FrameOutcome::kBadMarker;
  step.marker = Marker::kStart;
  step.found = static_cast<uint8_t>(buffer_.get()[begin_]);
  step.present = present;
  return step;
}

FrameStep FrameReader::CutShortOrError(FrameStep step, EndPart part, int64_t present) const {
  step.part = part;
  step.present = present;
  if (read_error_) {
    step.outcome = FrameOutcome::kReadError;
    step.err = read_error_;
    return step;
  }
  if (part == EndPart::kPrefix && present == 0) {
    step.outcome = FrameOutcome::kEnd;
    return step;
  }
  step.outcome = FrameOutcome::kCutShort;
  return step;
}

std::optional<bool> FrameReader::SeekPast(int64_t frame_end) {
  if (!regular_) {
    platform::Result<platform::FileInfo> info = file_.Stat();
    regular_ = !info.err() && info.value().regular;
  }
  if (!*regular_) return std::nullopt;
  platform::Result<platform::FileInfo> info = file_.Stat();
  if (info.err()) {
    read_error_ = info.err();
    return false;
  }
  if (info.value().size < frame_end) return false;
  platform::Result<int64_t> moved = file_.Seek(frame_end, platform::Whence::kStart);
  if (moved.err()) {
    read_error_ = moved.err();
    return false;
  }
  begin_ = end_ = 0;
  offset_ = frame_end;
  return true;
}

bool FrameReader::ReadOver(size_t frame_size, int64_t& present) {
  // The payload goes through the buffer a chunk at a time, never held whole.
  size_t missing = frame_size - Buffered();
  const int64_t frame_start = offset_;
  offset_ += static_cast<int64_t>(Buffered());
  begin_ = end_ = 0;
  // A whole prefix was held before, so the buffer is a chunk at least.
  for (;;) {
    platform::ReadResult r = file_.Read(std::span<char>(buffer_.get(), capacity_ - 1));
    if (r.n >= missing) {
      begin_ = missing;
      end_ = r.n;
      offset_ += static_cast<int64_t>(missing);
      if (r.err) read_error_ = r.err;
      return true;
    }
    missing -= r.n;
    offset_ += static_cast<int64_t>(r.n);
    if (r.err || r.n == 0) {
      if (r.err) read_error_ = r.err;
      present = offset_ - frame_start - kPrefix;
      // Nothing is held; the reader stands inside the frame, which stays where the step says.
      offset_ = frame_start;
      return false;
    }
  }
}

FrameStep FrameReader::NextSlow(StepMode mode) {
  // A step reads on past an end found before: the file may have grown since.
  ended_ = false;
  FrameStep step;
  step.n = n_;
  step.offset = offset_;
  if (!Fill(FqueuePrefixSize)) {
    const auto held = static_cast<int64_t>(Buffered());
    // A writer puts a frame's start marker first: fewer bytes than a prefix that begin with
    // another byte are damage, not a frame being written or cut short.
    if (held > 0 && !read_error_ && buffer_.get()[begin_] != kFrameMarker) {
      return BadStartMarker(step, held);
    }
    return CutShortOrError(step, EndPart::kPrefix, held);
  }
  const char* prefix = buffer_.get() + begin_;
  const PrefixCheck check =
      CheckFqueuePrefix(std::span<const char, FqueuePrefixSize>(prefix, FqueuePrefixSize));
  if (check.verdict != PrefixVerdict::kWhole) [[unlikely]] {
    return Refused(step, check);
  }
  step.size = check.size;
  const size_t frame_size = FqueuePrefixSize + check.size;
  if (Buffered() < frame_size) {
    int64_t present = 0;
    bool whole = false;
    if (mode == StepMode::kPayload) {
      whole = Fill(frame_size);
      present = static_cast<int64_t>(Buffered()) - kPrefix;
    } else {
      std::optional<bool> sought;
      if (mode == StepMode::kSeekOver)
        sought = SeekPast(offset_ + static_cast<int64_t>(frame_size));
      if (sought) {
        whole = *sought;
        if (!whole && !read_error_) {
          platform::Result<platform::FileInfo> info = file_.Stat();
          present = info.err() ? static_cast<int64_t>(Buffered()) - kPrefix
                               : info.value().size - offset_ - kPrefix;
        }
      } else {
        whole = ReadOver(frame_size, present);
      }
      if (whole) {
        ++n_;
        step.outcome = FrameOutcome::kFrame;
        return step;
      }
    }
    if (!whole) {
      return CutShortOrError(step, EndPart::kPayload,
                             std::clamp<int64_t>(present, 0, int64_t{check.size}));
    }
  }
  return TakeFrame(buffer_.get() + begin_, check.size, mode);
}

}  // namespace spq
