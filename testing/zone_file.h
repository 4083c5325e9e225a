// A writer of small compiled zone files (RFC 8536) for tests, with ways to damage them.
#ifndef TESTING_ZONE_FILE_H_
#define TESTING_ZONE_FILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace spq_testing {

struct ZoneFileType {
  int32_t utc_offset = 0;  // seconds east of UTC
  bool is_dst = false;
  std::string abbreviation;
  // Damage: the raw daylight-saving byte and designation index written instead of the true ones.
  std::optional<uint8_t> raw_is_dst;
  std::optional<uint8_t> raw_abbreviation_index;
};

// Replacements for the header counts of the data block a reader uses (the only block of a
// version 1 file, the 64-bit block otherwise); the data written stays as given.
struct ZoneFileCounts {
  std::optional<uint32_t> isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
};

struct ZoneFileContents {
  // The version byte: '\0' for version 1, '2', '3', or any other byte to damage the file.
  char version = '2';
  std::vector<int64_t> transition_times;  // written as given, sorted or not
  std::vector<uint8_t> transition_types;  // one per transition
  std::vector<ZoneFileType> types;
  // Versions 2 and 3: the TZ rule, written between two line feeds.
  std::string footer;
  // Leap-second records (occurrence, correction), written in both blocks.
  std::vector<std::pair<int64_t, int32_t>> leap_seconds;
  // Whether the standard/wall and UT/local indicators are written (all zero, one per type).
  bool indicators = true;

  // Damage.
  ZoneFileCounts counts;
  // Versions 2 and 3: everything after the 64-bit block, written instead of the footer.
  std::optional<std::string> raw_tail;
  // Versions 2 and 3: the version byte of the second header, when it differs from the first.
  std::optional<char> second_version;
};

// The bytes of the zone file. For versions 2 and 3 the version 1 block holds the transitions
// that fit in 32 bits; the 64-bit block holds them all.
std::string WriteZoneFile(const ZoneFileContents& contents);

// A version 2 zone file with one type at a fixed offset, no transitions and the matching footer
// (for example "<+0530>-5:30"); handy for end-to-end runs that set TZ to an absolute path.
std::string FixedOffsetZoneFile(int32_t utc_offset, const std::string& abbreviation);

}  // namespace spq_testing

#endif  // TESTING_ZONE_FILE_H_
