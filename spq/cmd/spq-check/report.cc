#include "spq/cmd/spq-check/report.h"

#include "platform/base/str_cat.h"
#include "platform/text/hex.h"

namespace spq_check {
namespace {

// A byte as "0x" and two lower-case hexadecimal digits.
std::string Hex(uint8_t byte) {
  return {'0', 'x', platform::kHexDigits[byte >> 4], platform::kHexDigits[byte & 0xf]};
}

}  // namespace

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
  return "";
}

std::string_view EndKindName(EndKind kind) {
  switch (kind) {
    case EndKind::kClean:
      return "clean";
    case EndKind::kCutShort:
      return "cut_short";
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

std::string_view FramePartName(FramePart part) {
  return part == FramePart::kPrefix ? "prefix" : "payload";
}

std::string_view MarkerName(Marker marker) { return marker == Marker::kStart ? "start" : "end"; }

std::string DescribeEnd(const DataEnd& end) {
  using platform::StrCat;
  switch (end.kind) {
    case EndKind::kClean:
      return StrCat("clean at offset ", end.offset);
    case EndKind::kCutShort:
      if (end.part == FramePart::kPrefix) {
        return StrCat("cut short at offset ", end.offset, " in the frame prefix: ", end.present,
                      " of ", end.declared, " bytes are there");
      }
      return StrCat("cut short at offset ", end.offset, " in the payload: ", end.present, " of ",
                    end.declared, " declared bytes are there");
    case EndKind::kBadMarker:
      return StrCat("bad marker at offset ", end.offset, ": the ", MarkerName(end.marker),
                    " marker is ", Hex(end.found), ", not '~'");
    case EndKind::kTooLarge:
      return StrCat("length over the limit at offset ", end.offset, ": ", end.error);
    case EndKind::kReadError:
      return StrCat("read error at offset ", end.offset, ": ", end.error);
    case EndKind::kNotRead:
      return "not read";
  }
  return "";
}

}  // namespace spq_check
