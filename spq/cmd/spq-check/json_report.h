// The JSON form of a FileReport: one compact object, for one line of JSON Lines.
#ifndef SPQ_CMD_SPQ_CHECK_JSON_REPORT_H_
#define SPQ_CMD_SPQ_CHECK_JSON_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/line_writer.h"
#include "platform/time/local_time.h"
#include "spq/cmd/spq-check/report.h"

namespace spq_check {

// The report as one JSON object without a line feed. Every field is always there, in this order,
// null where it does not apply; times are RFC 3339 in `zone`:
//   path, name_ok, dest, method, name_error,
//   header: null (file not opened) or {length, decoded, version, max_count, created_time,
//           created, outdate_time, outdated},
//   frames: null (not read) or {count, payload_bytes, min_payload, max_payload, first_offset,
//           last_offset} (the last four null without frames),
//   bytes_read, file_size, file_size_at_end (the size asked again when the check ended),
//   end: {kind, offset, part, declared, present, marker, found, error, description},
//   damage: null (frames not read) or [{start, end, bytes, frames_after, bytes_after,
//           read_error, description}...],
//   pos: null (no -pos) or {path, read, error, offset, processed_events, on_boundary,
//        frames_after, bytes_after, note (PositionNote, or null)},
//   findings: [{kind, message, detail}...], ok.
// A finding's detail is null but for these kinds, where its fields are always all there:
//   name: {pattern}; max_count: {max_count, limit};
//   ttl: {outdate_time, latest_allowed, beyond} (seconds: the outdate time, an hour after the
//        check, and how far the first lies beyond the second).
std::string JsonReport(const FileReport& report, const platform::Zone& zone);

// The "frames" object, one shape in file and group objects so that a field has one type
// wherever it appears: {count, payload_bytes, min_payload, max_payload, first_offset,
// last_offset}, the last four null when they do not apply (no frames; the offsets of a group,
// whose frames lie in several files).
struct FramesFields {
  int64_t count = 0;
  int64_t payload_bytes = 0;
  std::optional<int64_t> min_payload;
  std::optional<int64_t> max_payload;
  std::optional<int64_t> first_offset;
  std::optional<int64_t> last_offset;
};
void WriteFramesObject(platform::json::LineWriter& w, const FramesFields& frames);

}  // namespace spq_check

#endif  // SPQ_CMD_SPQ_CHECK_JSON_REPORT_H_
