/*
 * Builds the bytes of a compiled time zone file in memory, well formed or damaged on request.
 * WriteZoneFile emits one block with 4-byte times and, unless the version byte is zero, a second
 * with 8-byte times and a text tail. PutBlock writes both kinds, appending to one string in the
 * order the format fixes, since a reader finds each table only by adding up the header counts.
 * Damaged counts therefore change the header alone, never the tables.
 */
#include "testing/zone_file.h"

#include <cstdlib>
#include <limits>

#include "platform/base/big_endian.h"

namespace spq_testing {
namespace {

bool FitsIn32(int64_t t) {
  return t >= std::numeric_limits<int32_t>::min() && t <= std::numeric_limits<int32_t>::max();
}

// One header and its data block. `use_overrides` applies the damaged counts.
void PutBlock(std::string& out, const ZoneFileContents& contents, char version, int time_size,
              bool use_overrides) {
  std::vector<size_t> kept;
  for (size_t i = 0; i < contents.transition_times.size(); ++i) {
    // A version 1 file gets every transition, cut to 32 bits; the 32-bit block of a later
    // version only those that fit, as the format asks.
    if (time_size == 8 || contents.version == '\0' || FitsIn32(contents.transition_times[i])) {
      kept.push_back(i);
    }
  }
  // Abbreviations are stored end to end, each with a terminating zero, and `index` keeps where
  // each type's begins: "LMT" then "EST" gives 0 and 4. Equal abbreviations are not shared.
  std::string chars;
  std::vector<size_t> index;
  for (const ZoneFileType& type : contents.types) {
    index.push_back(chars.size());
    chars += type.abbreviation;
    chars += '\0';
  }
  uint32_t indicator_count = contents.indicators ? static_cast<uint32_t>(contents.types.size()) : 0;
  ZoneFileCounts c = use_overrides ? contents.counts : ZoneFileCounts{};

  out += "TZif";
  out += version;
  out.append(15, '\0');
  platform::AppendBigEndian(out, c.isutcnt.value_or(indicator_count), 4);
  platform::AppendBigEndian(out, c.isstdcnt.value_or(indicator_count), 4);
  platform::AppendBigEndian(
      out, c.leapcnt.value_or(static_cast<uint32_t>(contents.leap_seconds.size())), 4);
  platform::AppendBigEndian(out, c.timecnt.value_or(static_cast<uint32_t>(kept.size())), 4);
  platform::AppendBigEndian(out, c.typecnt.value_or(static_cast<uint32_t>(contents.types.size())),
                            4);
  platform::AppendBigEndian(out, c.charcnt.value_or(static_cast<uint32_t>(chars.size())), 4);

  for (size_t i : kept)
    platform::AppendBigEndian(out, static_cast<uint64_t>(contents.transition_times[i]), time_size);
  for (size_t i : kept) {
    // Looked up by original position, so transitions dropped from the 32-bit block do not shift
    // the types of those kept. A transition without a type gets type 0.
    out +=
        static_cast<char>(i < contents.transition_types.size() ? contents.transition_types[i] : 0);
  }
  for (size_t i = 0; i < contents.types.size(); ++i) {
    const ZoneFileType& type = contents.types[i];
    platform::AppendBigEndian(out, static_cast<uint32_t>(type.utc_offset), 4);
    out += static_cast<char>(type.raw_is_dst.value_or(type.is_dst ? 1 : 0));
    out += static_cast<char>(type.raw_abbreviation_index.value_or(static_cast<uint8_t>(index[i])));
  }
  out += chars;
  for (const auto& [occurrence, correction] : contents.leap_seconds) {
    platform::AppendBigEndian(out, static_cast<uint64_t>(occurrence), time_size);
    platform::AppendBigEndian(out, static_cast<uint32_t>(correction), 4);
  }
  // Two runs of zero bytes, one per indicator kind, sized by the real count even when the header's
  // is overridden.
  out.append(2 * size_t{indicator_count}, '\0');
}

// The written form of a POSIX offset: hours west of Greenwich, with minutes and seconds when
// needed.
std::string PosixOffset(int32_t utc_offset) {
  // Widened before negating, because the negation of the smallest int32_t does not fit in 32 bits.
  int64_t west = -int64_t{utc_offset};
  std::string text = west < 0 ? "-" : "";
  int64_t magnitude = std::llabs(west);
  text += std::to_string(magnitude / 3600);
  if (magnitude % 3600 != 0) {
    auto two = [](int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    // Minutes appear even when zero if seconds follow: 3605 east gives "-1:00:05".
    text += ":" + two(magnitude / 60 % 60);
    if (magnitude % 60 != 0) text += ":" + two(magnitude % 60);
  }
  return text;
}

}  // namespace

std::string WriteZoneFile(const ZoneFileContents& contents) {
  std::string out;
  bool v1 = contents.version == '\0';
  PutBlock(out, contents, contents.version, 4, v1);
  if (v1) return out;
  PutBlock(out, contents, contents.second_version.value_or(contents.version), 8, true);
  out += contents.raw_tail.value_or("\n" + contents.footer + "\n");
  return out;
}

std::string FixedOffsetZoneFile(int32_t utc_offset, const std::string& abbreviation) {
  ZoneFileContents contents;
  contents.types = {{utc_offset, false, abbreviation}};
  // The angle brackets let a POSIX rule carry abbreviations with digits or signs, such as "+0530".
  contents.footer = "<" + abbreviation + ">" + PosixOffset(utc_offset);
  return WriteZoneFile(contents);
}

}  // namespace spq_testing
