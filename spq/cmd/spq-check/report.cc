/*
 * Puts the values of a report into words: a name for each kind of finding, and two sentences for a
 * damaged range. DescribeDamage tells where the range lies and what follows it in bytes,
 * DescribeCost which numbered frames stand on either side. The functions keep no state and take
 * the range as consistent, without checking it.
 */
#include "spq/cmd/spq-check/report.h"

#include <utility>

#include "platform/base/str_cat.h"

namespace spq_check {

std::string_view FindingKindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::kPath:
      return "path";
    case FindingKind::kName:
      return "name";
    case FindingKind::kFile:
      return "file";
    case FindingKind::kHeader:
      return "header";
    case FindingKind::kMaxCount:
      return "max_count";
    case FindingKind::kTTL:
      return "ttl";
    case FindingKind::kEnd:
      return "end";
    case FindingKind::kPos:
      return "pos";
  }
  // Reached only by a value outside the enumerators. With no default label above, compilers can
  // warn when a new kind lacks a case.
  return "";
}

std::string DescribeDamage(const DamagedRange& range) {
  using platform::StrAppend;
  using platform::StrCat;
  const std::string head =
      StrCat("bytes ", range.start, " to ", range.end, " (", range.bytes(), " bytes) are damaged");
  std::string text = head;
  // Only a stretch that runs to the end of the file, or to a read error, has no frames after it.
  if (range.frames_after > 0) {
    StrAppend(text, "; ", range.frames_after, " frames (", range.bytes_after,
              " bytes) follow from offset ", range.end);
  }
  if (range.read_error) {
    // The sum holds wherever the read failed: in the damaged bytes bytes_after is 0 and the offset
    // is `end` itself; in the frames after them it is where the last complete one ends.
    StrAppend(text, ", then a read error at offset ", range.end + range.bytes_after, ": ",
              *range.read_error);
  } else if (range.frames_after == 0) {
    text += ", to the end of the file";
  }
  return text;
}

std::string DescribeCost(const DamagedRange& range) {
  using platform::StrAppend;
  using platform::StrCat;
  const DamageCost& cost = range.cost;
  std::string text;
  if (const std::optional<FrameAt>& last = cost.last_before) {
    // Both ends count, hence the + 1: with last->n 40 and frames_before 20, the frames are 21 to
    // 40. A single frame gives first == last->n and the singular wording.
    const int64_t first = last->n - cost.frames_before + 1;
    text = first == last->n
               ? StrCat("frame ", first, " is whole before it (at offset ", last->offset,
                        "), ending where the damage starts")
               : StrCat("frames ", first, " to ", last->n, " are whole before it, the last (frame ",
                        last->n, " at offset ", last->offset, ") ending where the damage starts");
  } else {
    text = "no whole frame is before it";
  }
  if (range.frames_after == 0) {
    text += "; no frame follows it";
  } else if (range.frames_after == 1) {
    StrAppend(text, "; frame ", cost.first_after, " follows it");
  } else {
    // first_after is itself one of the frames, hence the - 1: 20 frames from number 21 end at 40.
    StrAppend(text, "; frames ", cost.first_after, " to ",
              cost.first_after + range.frames_after - 1, " follow it");
  }
  // The clause names the suspect frame by its number, so it needs last_before as well; reading an
  // empty optional would be undefined.
  if (cost.suspect && cost.last_before) {
    StrAppend(text, "; frame ", cost.last_before->n, " is suspect: its payload ends in ",
              spq::DescribeSuspectTail(*cost.suspect),
              ", the byte the damage begins with, so the damage may begin inside it (the format "
              "has no checksum)");
  }
  return text;
}

}  // namespace spq_check
