#include "platform/local_time.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "platform/civil_date.h"

namespace platform {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Real zone files are a few kilobytes; the cap only stops a path such as /dev/zero.
constexpr size_t kMaxZoneFileSize = size_t{4} << 20;
constexpr std::string_view kLocaltimePath = "/etc/localtime";
constexpr std::array<std::string_view, 4> kZoneDirs = {
    "/usr/share/zoneinfo/", "/usr/share/lib/zoneinfo/", "/usr/lib/locale/TZ/", "/etc/zoneinfo"};

// The type in force before the first transition. The first type serves unless a transition uses
// it; then, if the first transition moves into daylight time, the standard type listed nearest
// before the one it moves to; else the first standard type; else the first type after all.
size_t InitialType(const ZoneData& data) {
  const std::vector<uint8_t>& used = data.transition_types;
  if (std::find(used.begin(), used.end(), 0) == used.end()) return 0;
  size_t first = used.front();
  if (data.types[first].is_dst) {
    for (size_t i = first; i-- > 0;) {
      if (!data.types[i].is_dst) return i;
    }
  }
  for (size_t i = 0; i < data.types.size(); ++i) {
    if (!data.types[i].is_dst) return i;
  }
  return 0;
}

Result<std::string> ReadWholeFile(FileSystem& fs, const std::string& path) {
  Result<std::unique_ptr<File>> file = fs.Open(path);
  if (file.err) return {{}, file.err};
  std::string content;
  std::array<char, 16384> chunk;
  for (;;) {
    ReadResult r = file.value->Read(chunk);
    content.append(chunk.data(), r.n);
    if (r.err) return {{}, r.err};
    if (r.n == 0) break;
    if (content.size() > kMaxZoneFileSize) {
      return {{}, Error::New("larger than " + std::to_string(kMaxZoneFileSize) + " bytes")};
    }
  }
  // Nothing was written, so a failing close changes nothing about what was read.
  (void)file.value->Close();
  return {std::move(content), Error()};
}

Result<Zone> ReadZoneFile(FileSystem& fs, const std::string& path) {
  auto failed = [&path](const Error& cause) {
    return Result<Zone>{{}, Error::Wrap("failed to read zone file '" + path + "': ", cause)};
  };
  Result<std::string> bytes = ReadWholeFile(fs, path);
  if (bytes.err) return failed(bytes.err);
  Result<ZoneData> data = ParseTzif(bytes.value);
  if (data.err) return failed(data.err);
  return {Zone::FromData(data.value), Error()};
}

Zone LoadOrUtc(FileSystem& fs, const std::string& path) {
  Result<Zone> zone = ReadZoneFile(fs, path);
  return zone.err ? Zone::Utc() : std::move(zone.value);
}

std::string JoinZonePath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string FormatYear(int64_t year) {
  // The magnitude of any year reached from int64 seconds is far below INT64_MAX.
  char buf[32];
  std::snprintf(buf, sizeof buf, year < 0 ? "-%04" PRId64 : "%04" PRId64, year < 0 ? -year : year);
  return buf;
}

std::string FormatOffset(int32_t offset) {
  if (offset == 0) return "Z";
  int64_t minutes = (offset < 0 ? -int64_t{offset} : int64_t{offset}) / 60;
  char sign = offset < 0 && minutes != 0 ? '-' : '+';
  char buf[32];
  std::snprintf(buf, sizeof buf, "%c%02" PRId64 ":%02" PRId64, sign, minutes / 60, minutes % 60);
  return buf;
}

}  // namespace

Zone Zone::FromData(const ZoneData& data) {
  Zone zone;
  zone.transition_times_ = data.transition_times;
  zone.transition_offsets_.reserve(data.transition_types.size());
  for (uint8_t type : data.transition_types) {
    zone.transition_offsets_.push_back(data.types[type].utc_offset);
  }
  zone.initial_offset_ = data.types[InitialType(data)].utc_offset;
  if (!data.footer.empty()) {
    Result<PosixTz> footer = ParsePosixTz(data.footer);
    if (!footer.err) zone.footer_ = std::move(footer.value);
  }
  return zone;
}

int32_t Zone::OffsetAt(int64_t unix_seconds) const {
  if (transition_times_.empty()) {
    return footer_ ? footer_->OffsetAt(unix_seconds).utc_offset : initial_offset_;
  }
  auto after = std::upper_bound(transition_times_.begin(), transition_times_.end(), unix_seconds);
  if (after == transition_times_.begin()) return initial_offset_;
  if (after == transition_times_.end() && footer_) {
    return footer_->OffsetAt(unix_seconds).utc_offset;
  }
  return transition_offsets_[static_cast<size_t>(after - transition_times_.begin()) - 1];
}

Zone LoadLocalZone(const char* tz_env, FileSystem& fs) {
  if (tz_env == nullptr) return LoadOrUtc(fs, std::string(kLocaltimePath));
  std::string_view tz(tz_env);
  if (!tz.empty() && tz.front() == ':') tz.remove_prefix(1);
  if (tz.empty() || tz == "UTC") return Zone::Utc();
  if (tz.front() == '/') return LoadOrUtc(fs, std::string(tz));
  for (std::string_view dir : kZoneDirs) {
    Result<Zone> zone = ReadZoneFile(fs, JoinZonePath(dir, tz));
    if (!zone.err) return std::move(zone.value);
  }
  return Zone::Utc();
}

std::string FormatRfc3339(int64_t unix_seconds, const Zone& zone) {
  int32_t offset = zone.OffsetAt(unix_seconds);
  // Days and seconds are split before the offset is added, so that an offset carrying an instant
  // near either end past the int64 range still gives a defined date.
  int64_t days = FloorDiv(unix_seconds, kSecondsPerDay);
  int64_t seconds = FloorMod(unix_seconds, kSecondsPerDay) + offset;
  days += FloorDiv(seconds, kSecondsPerDay);
  seconds = FloorMod(seconds, kSecondsPerDay);
  CivilDate date = CivilFromDays(days);
  char clock[32];
  std::snprintf(clock, sizeof clock, "-%02d-%02dT%02d:%02d:%02d", date.month, date.day,
                static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  return FormatYear(date.year) + clock + FormatOffset(offset);
}

}  // namespace platform
