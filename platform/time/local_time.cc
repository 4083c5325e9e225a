#include "platform/time/local_time.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "platform/base/str_cat.h"
#include "platform/time/civil_date.h"
#include "platform/time/tzif.h"
#include "platform/time/zone_rules.h"

namespace platform {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Real zone files are a few kilobytes; the cap stops a huge file from being read in whole.
constexpr size_t kMaxZoneFileSize = size_t{4} << 20;
constexpr std::string_view kLocaltimePath = "/etc/localtime";
constexpr std::array<std::string_view, 4> kZoneDirs = {
    "/usr/share/zoneinfo/", "/usr/share/lib/zoneinfo/", "/usr/lib/locale/TZ/", "/etc/zoneinfo"};

Result<std::string> ReadWholeFile(FileSystem& fs, const std::string& path) {
  // The lookup only consults TZ: a FIFO, device or directory of that name moves the search on at
  // once, where opening it could wait for ever or read without end.
  Result<std::unique_ptr<File>> file = fs.OpenRegular(path);
  if (file.err()) return file.err();
  std::string content;
  std::array<char, 16384> chunk;
  for (;;) {
    ReadResult r = file.value()->Read(chunk);
    content.append(chunk.data(), r.n);
    if (r.err) return r.err;
    if (r.n == 0) break;
    if (content.size() > kMaxZoneFileSize) {
      return Error::New(StrCat("larger than ", kMaxZoneFileSize, " bytes"));
    }
  }
  // Nothing was written, so a failing close changes nothing about what was read.
  (void)file.value()->Close();
  return content;
}

Result<Zone> ReadZoneFile(FileSystem& fs, const std::string& path) {
  auto failed = [&path](const Error& cause) {
    return Error::Wrap(StrCat("failed to read zone file '", path, "': "), cause);
  };
  Result<std::string> bytes = ReadWholeFile(fs, path);
  if (bytes.err()) return failed(bytes.err());
  Result<ZoneData> data = ParseTzif(bytes.value());
  if (data.err()) return failed(data.err());
  return ZoneFromData(data.value());
}

Zone LoadOrUtc(FileSystem& fs, const std::string& path) {
  Result<Zone> zone = ReadZoneFile(fs, path);
  return zone.err() ? Zone::Utc() : std::move(zone.value());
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

int32_t Zone::OffsetAt(int64_t unix_seconds) const {
  return rules_ ? rules_->OffsetAt(unix_seconds) : 0;
}

Zone LoadLocalZone(const char* tz_env, FileSystem& fs) {
  if (tz_env == nullptr) return LoadOrUtc(fs, std::string(kLocaltimePath));
  std::string_view tz(tz_env);
  if (!tz.empty() && tz.front() == ':') tz.remove_prefix(1);
  if (tz.empty() || tz == "UTC") return Zone::Utc();
  if (tz.front() == '/') return LoadOrUtc(fs, std::string(tz));
  for (std::string_view dir : kZoneDirs) {
    Result<Zone> zone = ReadZoneFile(fs, JoinZonePath(dir, tz));
    if (!zone.err()) return std::move(zone.value());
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
