#include "platform/time/tzif.h"

#include <limits>
#include <utility>

#include "platform/base/big_endian.h"
#include "platform/base/str_cat.h"

namespace platform {

constinit const FixedError errMalformedZoneFile("malformed zone file");

namespace {

constexpr std::string_view kMagic = "TZif";
constexpr size_t kHeaderSize = 44;  // magic, version, 15 unused bytes, six 32-bit counts
constexpr size_t kTypeRecordSize = 6;

Error Malformed(std::string_view what) {
  return Error::Wrap(StrCat(what, ": "), errMalformedZoneFile);
}

// A cursor over the file's bytes. Callers check Has() before every Take, so nothing here reads
// past the end.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  bool Has(uint64_t n) const { return n <= bytes_.size() - pos_; }
  std::string_view Take(size_t n) {
    std::string_view out = bytes_.substr(pos_, n);
    pos_ += n;
    return out;
  }
  uint8_t U8() { return static_cast<uint8_t>(Take(1)[0]); }
  uint32_t U32() { return static_cast<uint32_t>(DecodeBigEndian(Take(4))); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  int64_t I64() { return static_cast<int64_t>(DecodeBigEndian(Take(8))); }
  std::string_view Rest() const { return bytes_.substr(pos_); }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

struct Header {
  int version = 1;
  uint32_t isutcnt = 0;
  uint32_t isstdcnt = 0;
  uint32_t leapcnt = 0;
  uint32_t timecnt = 0;
  uint32_t typecnt = 0;
  uint32_t charcnt = 0;
};

Result<Header> ReadHeader(Cursor& in) {
  if (!in.Has(kHeaderSize)) return Malformed("header cut short");
  if (in.Take(kMagic.size()) != kMagic) return Malformed("bad signature");
  Header h;
  switch (in.U8()) {
    case 0:
      h.version = 1;
      break;
    case '2':
      h.version = 2;
      break;
    case '3':
      h.version = 3;
      break;
    default:
      return Malformed("unsupported version");
  }
  (void)in.Take(15);
  h.isutcnt = in.U32();
  h.isstdcnt = in.U32();
  h.leapcnt = in.U32();
  h.timecnt = in.U32();
  h.typecnt = in.U32();
  h.charcnt = in.U32();
  return h;
}

// The data block's size in bytes. The counts are 32-bit, so the sum cannot overflow 64 bits.
uint64_t BlockSize(const Header& h, uint64_t time_size) {
  return h.timecnt * time_size + h.timecnt + h.typecnt * uint64_t{kTypeRecordSize} + h.charcnt +
         h.leapcnt * (time_size + 4) + h.isstdcnt + h.isutcnt;
}

Error CheckCounts(const Header& h) {
  if (h.typecnt == 0) return Malformed("no local time types");
  if (h.charcnt == 0) return Malformed("no abbreviation characters");
  if (h.isstdcnt != 0 && h.isstdcnt != h.typecnt) return Malformed("bad standard/wall count");
  if (h.isutcnt != 0 && h.isutcnt != h.typecnt) return Malformed("bad UT/local count");
  return Error();
}

Error ReadTransitions(Cursor& in, const Header& h, size_t time_size, ZoneData& out) {
  out.transition_times.reserve(h.timecnt);
  for (uint32_t i = 0; i < h.timecnt; ++i) {
    int64_t t = time_size == 4 ? in.I32() : in.I64();
    if (i > 0 && t <= out.transition_times.back()) {
      return Malformed("transition times not ascending");
    }
    out.transition_times.push_back(t);
  }
  out.transition_types.reserve(h.timecnt);
  for (uint32_t i = 0; i < h.timecnt; ++i) {
    uint8_t type = in.U8();
    if (type >= h.typecnt) return Malformed("transition type out of range");
    out.transition_types.push_back(type);
  }
  return Error();
}

// The abbreviation starting at `index`; it must end with a NUL inside the designation bytes.
Result<std::string> Abbreviation(std::string_view chars, uint8_t index) {
  if (index >= chars.size()) return Malformed("abbreviation index out of range");
  size_t end = chars.find('\0', index);
  if (end == std::string_view::npos) return Malformed("abbreviation not terminated");
  return std::string(chars.substr(index, end - index));
}

Error ReadTypes(Cursor& in, const Header& h, ZoneData& out) {
  struct Raw {
    int32_t utc_offset;
    uint8_t is_dst;
    uint8_t index;
  };
  std::vector<Raw> raw;
  raw.reserve(h.typecnt);
  for (uint32_t i = 0; i < h.typecnt; ++i) {
    Raw r{in.I32(), in.U8(), in.U8()};
    // INT32_MIN has no negation, and the format forbids it.
    if (r.utc_offset == std::numeric_limits<int32_t>::min()) return Malformed("bad UT offset");
    if (r.is_dst > 1) return Malformed("bad daylight-saving flag");
    raw.push_back(r);
  }
  std::string_view chars = in.Take(h.charcnt);
  out.types.reserve(h.typecnt);
  for (const Raw& r : raw) {
    Result<std::string> abbr = Abbreviation(chars, r.index);
    if (abbr.err()) return abbr.err();
    out.types.push_back(ZoneType{r.utc_offset, r.is_dst == 1, std::move(abbr.value())});
  }
  return Error();
}

// Leap-second records are not used for local time; the indicators only matter to POSIX-rule
// conversions of old files. Both are skipped, the indicators after a check of their values.
Error SkipTrailer(Cursor& in, const Header& h, size_t time_size) {
  (void)in.Take(h.leapcnt * (time_size + 4));
  for (uint64_t i = 0; i < uint64_t{h.isstdcnt} + h.isutcnt; ++i) {
    if (in.U8() > 1) return Malformed("bad indicator");
  }
  return Error();
}

Error ReadBlock(Cursor& in, const Header& h, size_t time_size, ZoneData& out) {
  if (Error err = CheckCounts(h)) return err;
  if (!in.Has(BlockSize(h, time_size))) return Malformed("data block cut short");
  if (Error err = ReadTransitions(in, h, time_size, out)) return err;
  if (Error err = ReadTypes(in, h, out)) return err;
  return SkipTrailer(in, h, time_size);
}

// The footer is a line feed, the TZ rule and a line feed.
Result<std::string> ReadFooter(Cursor& in) {
  std::string_view rest = in.Rest();
  if (rest.empty() || rest[0] != '\n') return Malformed("footer missing");
  size_t end = rest.find('\n', 1);
  if (end == std::string_view::npos) return Malformed("footer not terminated");
  return std::string(rest.substr(1, end - 1));
}

}  // namespace

Result<ZoneData> ParseTzif(std::string_view bytes) {
  Cursor in(bytes);
  Result<Header> first = ReadHeader(in);
  if (first.err()) return first.err();
  ZoneData data;
  data.version = first.value().version;
  if (data.version == 1) {
    if (Error err = ReadBlock(in, first.value(), 4, data)) return err;
    return data;
  }
  // The 32-bit block only serves older readers; its size must still be within the file.
  uint64_t v1_size = BlockSize(first.value(), 4);
  if (!in.Has(v1_size)) return Malformed("version 1 data block cut short");
  (void)in.Take(v1_size);
  Result<Header> second = ReadHeader(in);
  if (second.err()) return second.err();
  if (second.value().version != data.version) return Malformed("headers disagree on version");
  if (Error err = ReadBlock(in, second.value(), 8, data)) return err;
  Result<std::string> footer = ReadFooter(in);
  if (footer.err()) return footer.err();
  data.footer = std::move(footer.value());
  return data;
}

}  // namespace platform
