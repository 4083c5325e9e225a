// FQueueHeader, the header message of a queue file (schema: spq/spq.proto), and its decoder.
#ifndef SPQ_HEADER_H_
#define SPQ_HEADER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace spq {

// The decoded header. Absent fields are zero. Fields the decoder does not know, and known fields
// that came with an unexpected wire type, are kept byte for byte in `unknown_fields` and never
// inspected.
struct FQueueHeader {
  int32_t Version = 0;      // field 1, int32
  uint32_t MaxCount = 0;    // field 10, uint32
  int64_t CreatedTime = 0;  // field 20, int64
  int64_t OutdateTime = 0;  // field 21, int64
  std::string unknown_fields;

  int32_t GetVersion() const { return Version; }
  uint32_t GetMaxCount() const { return MaxCount; }
  int64_t GetCreatedTime() const { return CreatedTime; }
  int64_t GetOutdateTime() const { return OutdateTime; }
};

// The same getters on a header that may be absent: nullptr gives 0.
int32_t GetVersion(const FQueueHeader* header);
uint32_t GetMaxCount(const FQueueHeader* header);
int64_t GetCreatedTime(const FQueueHeader* header);
int64_t GetOutdateTime(const FQueueHeader* header);

// The decoding error; every malformed input gives this one value.
extern const platform::FixedError errInvalidWireFormat;

// Decodes all of `bytes` as an FQueueHeader in the Protocol Buffers wire format. A field that
// occurs more than once keeps its last occurrence. Varints are 1 to 10 bytes; malformed tags, field
// numbers, wire types, lengths, groups or a truncated field fail with errInvalidWireFormat, whose
// text is "proto:", U+00A0 and "cannot parse invalid wire-format data". Group nesting depth is
// limited only by the input's length and uses no recursion.
platform::Result<FQueueHeader> DecodeFQueueHeader(std::string_view bytes);

}  // namespace spq

#endif  // SPQ_HEADER_H_
