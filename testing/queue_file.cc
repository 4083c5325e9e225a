/*
 * Builds the bytes of queue and position files in memory, which WriteFile puts on disk. A header
 * goes through EncodeHeader and then LengthPrefixed, and frames are appended after it. Lengths and
 * markers passed in by the caller are written unchecked.
 */
#include "testing/queue_file.h"

#include <fstream>

#include "platform/base/big_endian.h"

namespace spq_testing {
namespace {

// Writes seven bits per byte, lowest first, with the top bit set on all but the last: 300 becomes
// AC 02.
void AppendVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

void AppendVarintField(std::string& out, uint64_t field, uint64_t value) {
  if (value == 0) return;
  // The low three bits are the wire type, 0 for a varint. Field 10 gives the one byte 50, field 20
  // the two bytes A0 01.
  AppendVarint(out, field << 3);
  AppendVarint(out, value);
}

}  // namespace

std::string EncodeHeader(const HeaderFields& fields) {
  std::string out;
  // int32 is sign-extended to 64 bits on the wire.
  AppendVarintField(out, 1, static_cast<uint64_t>(static_cast<int64_t>(fields.version)));
  AppendVarintField(out, 10, fields.max_count);
  AppendVarintField(out, 20, static_cast<uint64_t>(fields.created_time));
  AppendVarintField(out, 21, static_cast<uint64_t>(fields.outdate_time));
  return out;
}

std::string LengthPrefixed(std::string_view header_bytes) {
  return LengthPrefixed(static_cast<int32_t>(header_bytes.size()), header_bytes);
}

std::string LengthPrefixed(int32_t length, std::string_view header_bytes) {
  std::string out;
  // The cast keeps the bit pattern, so -1 is written as FF FF FF FF.
  platform::AppendBigEndian(out, static_cast<uint32_t>(length), 4);
  out += header_bytes;
  return out;
}

std::string Frame(std::string_view payload) {
  return RawFrame('~', static_cast<uint32_t>(payload.size()), '~', payload);
}

std::string RawFrame(char start, uint32_t length, char end, std::string_view payload) {
  std::string out;
  out += start;
  platform::AppendBigEndian(out, length, 4);
  out += end;
  out += payload;
  return out;
}

std::string PosBytes(int64_t offset, uint32_t processed_events) {
  std::string out;
  platform::AppendBigEndian(out, static_cast<uint64_t>(offset), 8);
  platform::AppendBigEndian(out, processed_events, 4);
  return out;
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the result.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace spq_testing
