/*
 * Builds the values that say how a queue file's data ends and turns them into stable names, a
 * damage verdict and a sentence for people. A reader calls the maker for the kind it met; the
 * maker fills in that kind's facts and leaves the other optionals empty. DescribeEnd later picks
 * its wording by kind and reads back just those facts, so a change to a maker has to be matched
 * there. Nothing here touches a file or keeps state between calls.
 */
#include "spq/data_end.h"

#include <utility>

#include "platform/base/str_cat.h"
#include "platform/text/hex.h"

namespace spq {
namespace {

// A byte as "0x" and two lower-case hexadecimal digits.
std::string Hex(uint8_t byte) {
  // The high four bits pick the first digit and the low four the second: 0x41 gives '4' and '1'.
  return {'0', 'x', platform::kHexDigits[byte >> 4], platform::kHexDigits[byte & 0xf]};
}

}  // namespace

std::string_view EndKindName(EndKind kind) {
  // With no default label, a compiler can warn when a new kind is left out. The return after the
  // switch is reached just for a value outside the enumerators.
  switch (kind) {
    case EndKind::kClean:
      return "clean";
    case EndKind::kCutShort:
      return "cut_short";
    case EndKind::kInProgress:
      return "in_progress";
    case EndKind::kBadMarker:
      return "bad_marker";
    case EndKind::kTooLarge:
      return "too_large";
    case EndKind::kReadError:
      return "read_error";
    case EndKind::kNotRead:
      return "not_read";
  }
  return "";
}

std::string_view EndPartName(EndPart part) {
  switch (part) {
    case EndPart::kHeader:
      return "header";
    case EndPart::kPrefix:
      return "prefix";
    case EndPart::kPayload:
      return "payload";
  }
  return "";
}

std::string_view MarkerName(Marker marker) { return marker == Marker::kStart ? "start" : "end"; }

DataEnd DataEnd::Clean(int64_t offset) { return {.kind = EndKind::kClean, .offset = offset}; }

DataEnd DataEnd::CutShort(int64_t offset, EndPart part, int64_t declared, int64_t present) {
  return {.kind = EndKind::kCutShort,
          .offset = offset,
          .part = part,
          .declared = declared,
          .present = present};
}

DataEnd DataEnd::InProgress(int64_t offset, EndPart part, int64_t declared, int64_t present) {
  // Starting from CutShort keeps the facts of both kinds identical, which lets AsLive convert one
  // to the other by changing the kind alone.
  DataEnd end = CutShort(offset, part, declared, present);
  end.kind = EndKind::kInProgress;
  return end;
}

DataEnd DataEnd::BadMarker(int64_t offset, Marker marker, uint8_t found) {
  return {.kind = EndKind::kBadMarker, .offset = offset, .marker = marker, .found = found};
}

DataEnd DataEnd::TooLarge(int64_t offset, int64_t declared, std::string error) {
  return {.kind = EndKind::kTooLarge,
          .offset = offset,
          .declared = declared,
          .error = std::move(error)};
}

DataEnd DataEnd::ReadError(int64_t offset, std::string error) {
  return {.kind = EndKind::kReadError, .offset = offset, .error = std::move(error)};
}

// Listing the harmless kinds too, rather than using a default, makes whoever adds a kind decide
// which side it belongs to.
bool DataEnd::IsDamage() const {
  switch (kind) {
    case EndKind::kCutShort:
    case EndKind::kBadMarker:
    case EndKind::kTooLarge:
    case EndKind::kReadError:
      return true;
    case EndKind::kClean:
    case EndKind::kInProgress:
    case EndKind::kNotRead:
      return false;
  }
  return false;
}

DataEnd DataEnd::AsLive() const {
  DataEnd live = *this;
  // CutShort(190, kPayload, 100, 4) becomes equal to InProgress(190, kPayload, 100, 4); an end of
  // another kind comes back as an unchanged copy.
  if (kind == EndKind::kCutShort) live.kind = EndKind::kInProgress;
  return live;
}

std::string DescribeEnd(const DataEnd& end) {
  using platform::StrCat;
  // Each kind's facts are set by its maker above; a missing one reads as 0 or "".
  const int64_t offset = end.offset.value_or(0);
  const int64_t declared = end.declared.value_or(0);
  const int64_t present = end.present.value_or(0);
  const bool in_prefix = end.part == EndPart::kPrefix;
  const bool in_header = end.part == EndPart::kHeader;
  switch (end.kind) {
    case EndKind::kClean:
      return StrCat("clean at offset ", offset);
    case EndKind::kCutShort:
      if (in_prefix) {
        return StrCat("cut short at offset ", offset, " in the frame prefix: ", present, " of ",
                      declared, " bytes are there");
      }
      // Whatever is not the prefix is worded as the payload here, which relies on kHeader coming
      // with kInProgress alone.
      return StrCat("cut short at offset ", offset, " in the payload: ", present, " of ", declared,
                    " declared bytes are there");
    case EndKind::kInProgress: {
      const std::string_view where = in_header ? "header" : in_prefix ? "frame prefix" : "payload";
      // Only a payload's count is called "declared": 4 bytes of a prefix at offset 190 read "in
      // the frame prefix: 4 of 6 bytes are there".
      return StrCat(
          "a write in progress at offset ", offset, ", in the ", where, ": ", present, " of ",
          declared,
          end.part == EndPart::kPayload ? " declared bytes are there" : " bytes are there");
    }
    case EndKind::kBadMarker:
      return StrCat("bad marker at offset ", offset, ": the ",
                    MarkerName(end.marker.value_or(Marker::kStart)), " marker is ",
                    Hex(end.found.value_or(0)), ", not '~'");
    case EndKind::kTooLarge:
      // The error's text already names the size and the limit, so `declared` is not repeated in
      // the sentence.
      return StrCat("length over the limit at offset ", offset, ": ", end.error.value_or(""));
    case EndKind::kReadError:
      return StrCat("read error at offset ", offset, ": ", end.error.value_or(""));
    case EndKind::kNotRead:
      return "not read";
  }
  return "";
}

}  // namespace spq
