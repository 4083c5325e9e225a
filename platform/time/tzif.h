// Reading compiled zone-information files (RFC 8536, signature "TZif").
//
// The reader takes the whole file as bytes and checks every count, index and length against the
// bytes that remain before trusting it, so that any input, however damaged, gives either a sound
// ZoneData or an error.
#ifndef PLATFORM_TIME_TZIF_H_
#define PLATFORM_TIME_TZIF_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"

namespace platform {

// One local time type of a zone.
struct ZoneType {
  int32_t utc_offset = 0;  // seconds east of UTC; never INT32_MIN
  bool is_dst = false;
  std::string abbreviation;
};

// The content of a zone file that matters for local time. For version 2 and 3 files this is the
// 64-bit data and the footer; the version 1 block is skipped.
struct ZoneData {
  int version = 1;                        // 1, 2 or 3
  std::vector<int64_t> transition_times;  // strictly ascending, seconds since 1970 UTC
  std::vector<uint8_t> transition_types;  // one per transition, each an index into `types`
  std::vector<ZoneType> types;            // at least one
  std::string footer;                     // the TZ rule of the footer (may be empty); v1: empty
};

// Every way a zone file can be malformed; the error's message says which.
extern const FixedError errMalformedZoneFile;

// Parses a whole zone file. The version byte must be 0, '2' or '3'. Bytes after the data block
// (version 1) or after the footer (versions 2 and 3) are ignored. On failure the error matches
// errMalformedZoneFile and the value is empty.
Result<ZoneData> ParseTzif(std::string_view bytes);

}  // namespace platform

#endif  // PLATFORM_TIME_TZIF_H_
