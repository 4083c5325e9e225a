#include "spq/cmd/spq-cat/frame_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "spq/io.h"

namespace spq_cat {
namespace {

// A read into less room than this moves the unread bytes to the front first, so that reads stay
// large.
constexpr size_t kLeastRead = FrameReader::kChunk / 4;

}  // namespace

FrameReader::FrameReader(platform::File& file, int64_t offset, int64_t n)
    : file_(file), offset_(offset), n_(n) {}

bool FrameReader::Fill(size_t want) {
  if (read_error_) return false;
  const size_t buffered = Buffered();
  // The unread bytes go to the front whenever the buffer changes size or the room after them
  // grows short, so that reads stay large.
  if (begin_ > 0 && (capacity_ - begin_ < want || capacity_ - end_ < kLeastRead ||
                     capacity_ != std::max(want, kChunk))) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, buffered);
    begin_ = 0;
    end_ = buffered;
  }
  // Grown to hold a large frame, and back to the chunk once it has gone by. realloc moves the
  // pages of a buffer this large rather than copying them, so the old and the new one never both
  // take memory.
  const size_t capacity = std::max(want, kChunk);
  if (capacity_ < want || (capacity_ > capacity && buffered <= capacity)) {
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
    const platform::ReadResult r =
        file_.Read(std::span<char>(buffer_.get() + end_, capacity_ - end_));
    end_ += r.n;
    if (r.err) {
      read_error_ = r.err;
      return false;
    }
    if (r.n == 0) return false;
  }
  return true;
}

bool FrameReader::SeekPast(int64_t frame_end) {
  if (!regular_) {
    platform::Result<platform::FileInfo> info = file_.Stat();
    regular_ = !info.err() && info.value().regular;
  }
  if (!*regular_) return Fill(static_cast<size_t>(frame_end - offset_));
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

FrameStep FrameReader::Next(bool want_payload) {
  FrameStep step;
  step.n = n_;
  step.offset = offset_;
  if (Buffered() < spq::FqueuePrefixSize && !Fill(spq::FqueuePrefixSize)) {
    if (read_error_) {
      step.status = FrameStatus::kReadError;
      step.err = read_error_;
    } else {
      step.status = Buffered() == 0 ? FrameStatus::kEnd : FrameStatus::kCutShort;
      step.present = static_cast<int64_t>(Buffered());
    }
    return step;
  }
  const char* prefix = buffer_.get() + begin_;
  const spq::FqueuePrefix parsed =
      spq::ParseFqueuePrefix(std::span<const char, spq::FqueuePrefixSize>(prefix, 6));
  step.size = parsed.size;
  if (parsed.err) {
    if (prefix[0] != spq::kFrameMarker || prefix[5] != spq::kFrameMarker) {
      step.status = FrameStatus::kBadMarker;
      step.start_marker = prefix[0] != spq::kFrameMarker;
      step.found = step.start_marker ? prefix[0] : prefix[5];
    } else {
      step.status = FrameStatus::kTooLarge;
    }
    return step;
  }
  const size_t frame_size = spq::FqueuePrefixSize + parsed.size;
  const bool whole =
      Buffered() >= frame_size ||
      (want_payload ? Fill(frame_size) : SeekPast(offset_ + static_cast<int64_t>(frame_size)));
  if (!whole) {
    if (read_error_) {
      step.status = FrameStatus::kReadError;
      step.err = read_error_;
      return step;
    }
    step.status = FrameStatus::kCutShort;
    step.prefix_whole = true;
    platform::Result<platform::FileInfo> info = file_.Stat();
    step.present = info.err() || !info.value().regular
                       ? static_cast<int64_t>(Buffered())
                       : std::max<int64_t>(info.value().size - offset_, 0);
    return step;
  }
  step.status = FrameStatus::kFrame;
  if (Buffered() >= frame_size) {
    step.payload = std::span<char>(buffer_.get() + begin_ + spq::FqueuePrefixSize, parsed.size);
    begin_ += frame_size;
    offset_ += static_cast<int64_t>(frame_size);
  }  // else SeekPast has moved past it
  ++n_;
  return step;
}

}  // namespace spq_cat
