// Writers of queue file bytes for tests and example files: the header message, the length-prefixed
// header block and message frames, valid or deliberately broken.
#ifndef TESTING_QUEUE_FILE_H_
#define TESTING_QUEUE_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace spq_testing {

// The header's four fields.
struct HeaderFields {
  int32_t version = 1;
  uint32_t max_count = 0;
  int64_t created_time = 0;
  int64_t outdate_time = 0;
};

// The header message in the Protocol Buffers wire format: fields in number order (1, 10, 20, 21),
// zero fields left out, a negative version written as its ten-byte sign-extended varint.
std::string EncodeHeader(const HeaderFields& fields);

// The header block: the 4-byte big-endian length of `header_bytes`, then the bytes.
std::string LengthPrefixed(std::string_view header_bytes);

// The same with an arbitrary length field, for files whose length does not match (or is out of
// range, e.g. 0, 33 or -1).
std::string LengthPrefixed(int32_t length, std::string_view header_bytes);

// One valid frame: "~", the payload's 4-byte big-endian length, "~", the payload.
std::string Frame(std::string_view payload);

// A frame with the given markers and length field, whatever the payload's real size.
std::string RawFrame(char start, uint32_t length, char end, std::string_view payload);

// The 12 bytes of a position file: the offset (8 bytes) and the processed events count (4 bytes),
// big-endian.
std::string PosBytes(int64_t offset, uint32_t processed_events);

// Writes `bytes` to `path`, replacing the file. True on success.
bool WriteFile(const std::string& path, std::string_view bytes);

}  // namespace spq_testing

#endif  // TESTING_QUEUE_FILE_H_
