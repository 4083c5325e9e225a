// The text form of a FileReport: "key: value" lines, keys named like the JSON form's fields.
#ifndef SPQ_CMD_SPQ_CHECK_TEXT_REPORT_H_
#define SPQ_CMD_SPQ_CHECK_TEXT_REPORT_H_

#include <string>

#include "platform/time/local_time.h"
#include "spq/cmd/spq-check/report.h"

namespace spq_check {

// The report's lines, each ending in a line feed, in this order; a line whose fact is unknown is
// left out:
//   path, name_ok, dest and method (or name_error),
//   header.length, header.version, header.max_count,
//   header.created and header.outdated (RFC 3339 in `zone`, then the seconds in parentheses),
//   frames.count, frames.payload_bytes, frames.min_payload, frames.max_payload,
//   frames.first_offset, frames.last_offset,
//   bytes_read, file_size, end (DescribeEnd),
//   pos.path, pos.offset, pos.processed_events, pos.on_boundary, pos.frames_after,
//   pos.bytes_after (or pos.error),
//   one "finding: KIND: MESSAGE" line per finding, and last "ok: true" or "ok: false".
// Texts are written byte for byte.
std::string TextReport(const FileReport& report, const platform::Zone& zone);

}  // namespace spq_check

#endif  // SPQ_CMD_SPQ_CHECK_TEXT_REPORT_H_
