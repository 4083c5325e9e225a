#include "spq/header.h"

#include <vector>

namespace spq {
namespace {

constexpr uint64_t kMaxFieldNumber = (uint64_t{1} << 29) - 1;
// Inside a group the wire format's own limit applies, not the schema's.
constexpr uint64_t kMaxGroupFieldNumber = (uint64_t{1} << 31) - 1;

enum WireType : uint64_t {
  kVarint = 0,
  kFixed64 = 1,
  kBytes = 2,
  kStartGroup = 3,
  kEndGroup = 4,
  kFixed32 = 5,
};

// A cursor over the header bytes. Every method returns false, and leaves the cursor unusable, when
// the bytes are malformed or run out.
class WireReader {
 public:
  explicit WireReader(std::string_view bytes) : bytes_(bytes) {}

  bool AtEnd() const { return pos_ == bytes_.size(); }
  size_t Pos() const { return pos_; }

  // 1 to 10 bytes, lowest 7 bits first. The tenth byte carries only bit 63, so it may be 0 or 1.
  bool Varint(uint64_t& value) {
    value = 0;
    for (int i = 0; i < 10; ++i) {
      if (pos_ >= bytes_.size()) return false;
      uint64_t b = static_cast<unsigned char>(bytes_[pos_++]);
      if (i == 9) {
        if (b > 1) return false;
        value |= b << 63;
        return true;
      }
      value |= (b & 0x7f) << (7 * i);
      if (b < 0x80) return true;
    }
    return false;
  }

  bool Skip(uint64_t n) {
    if (n > bytes_.size() - pos_) return false;
    pos_ += static_cast<size_t>(n);
    return true;
  }

  // Skips the value of one field that is not a group.
  bool SkipScalar(uint64_t wire_type) {
    uint64_t n = 0;
    switch (wire_type) {
      case kVarint:
        return Varint(n);
      case kFixed64:
        return Skip(8);
      case kBytes:
        return Varint(n) && Skip(n);
      case kFixed32:
        return Skip(4);
      default:
        return false;
    }
  }

  // Skips the rest of a group opened with `number`, nested groups included. The open groups are
  // kept on an explicit stack: the input is untrusted and may nest as deep as its length allows.
  bool SkipGroup(uint64_t number) {
    std::vector<uint64_t> open{number};
    while (!open.empty()) {
      uint64_t tag = 0;
      if (!Varint(tag)) return false;
      uint64_t field = tag >> 3;
      uint64_t wire_type = tag & 7;
      if (field == 0 || field > kMaxGroupFieldNumber) return false;
      if (wire_type == kEndGroup) {
        if (field != open.back()) return false;
        open.pop_back();
      } else if (wire_type == kStartGroup) {
        open.push_back(field);
      } else if (!SkipScalar(wire_type)) {
        return false;
      }
    }
    return true;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// Stores a varint field of the schema; false when `field` is not one of them.
bool SetKnownField(FQueueHeader& header, uint64_t field, uint64_t value) {
  // Higher bits than the field's type holds are dropped, as the wire format prescribes.
  switch (field) {
    case 1:
      header.Version = static_cast<int32_t>(static_cast<uint32_t>(value));
      return true;
    case 10:
      header.MaxCount = static_cast<uint32_t>(value);
      return true;
    case 20:
      header.CreatedTime = static_cast<int64_t>(value);
      return true;
    case 21:
      header.OutdateTime = static_cast<int64_t>(value);
      return true;
    default:
      return false;
  }
}

bool IsKnownField(uint64_t field) {
  return field == 1 || field == 10 || field == 20 || field == 21;
}

// One top-level field into `header`; false on malformed input.
bool DecodeField(WireReader& reader, std::string_view bytes, FQueueHeader& header) {
  size_t start = reader.Pos();
  uint64_t tag = 0;
  if (!reader.Varint(tag)) return false;
  uint64_t field = tag >> 3;
  uint64_t wire_type = tag & 7;
  if (field == 0 || field > kMaxFieldNumber || wire_type == kEndGroup) return false;
  if (wire_type == kVarint && IsKnownField(field)) {
    uint64_t value = 0;
    return reader.Varint(value) && SetKnownField(header, field, value);
  }
  bool ok = wire_type == kStartGroup ? reader.SkipGroup(field) : reader.SkipScalar(wire_type);
  if (!ok) return false;
  header.unknown_fields.append(bytes.substr(start, reader.Pos() - start));
  return true;
}

}  // namespace

constinit const platform::FixedError errInvalidWireFormat(
    "proto:\xC2\xA0"
    "cannot parse invalid wire-format data");

int32_t GetVersion(const FQueueHeader* header) { return header ? header->Version : 0; }
uint32_t GetMaxCount(const FQueueHeader* header) { return header ? header->MaxCount : 0; }
int64_t GetCreatedTime(const FQueueHeader* header) { return header ? header->CreatedTime : 0; }
int64_t GetOutdateTime(const FQueueHeader* header) { return header ? header->OutdateTime : 0; }

platform::Result<FQueueHeader> DecodeFQueueHeader(std::string_view bytes) {
  FQueueHeader header;
  WireReader reader(bytes);
  while (!reader.AtEnd()) {
    if (!DecodeField(reader, bytes, header)) return errInvalidWireFormat;
  }
  return header;
}

}  // namespace spq
