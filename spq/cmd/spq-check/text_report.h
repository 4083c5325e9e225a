// The text form of a FileReport: "key: value" lines, keys named like the JSON form's fields.
#ifndef SPQ_CMD_SPQ_CHECK_TEXT_REPORT_H_
#define SPQ_CMD_SPQ_CHECK_TEXT_REPORT_H_

#include <string>
#include <string_view>

#include "platform/time/local_time.h"
#include "spq/cmd/spq-check/report.h"

namespace spq_check {

// The report's lines, each ending in a line feed, in this order; a line whose fact is absent is
// left out:
//   path, name_ok, dest and method (or name_error),
//   header.length, header.version, header.max_count,
//   header.created and header.outdated (RFC 3339 in `zone`, then the seconds in parentheses),
//   frames.count, frames.payload_bytes, frames.min_payload, frames.max_payload,
//   frames.first_offset, frames.last_offset,
//   bytes_read, file_size, file_size_at_end (only when the size changed), end (DescribeEnd),
//   one "damage: ..." line per damaged range (DescribeDamage),
//   pos.path, pos.offset, pos.processed_events, pos.on_boundary, pos.frames_after,
//   pos.bytes_after (or pos.error), pos.note (PositionNote, when there is one),
//   one "finding: KIND: MESSAGE" line per finding, and last "ok: true" or "ok: false".
// Texts that hold outside bytes (paths, names, error texts, sentences and messages that quote
// them) are written as AppendTextValue writes them, so that no line holds a line feed of its own.
std::string TextReport(const FileReport& report, const platform::Zone& zone);

// The summary's line for a file: empty for a sound file; else
//   file: PATH: KIND: MESSAGE[ (and N more findings)]
// with the file's first finding, and its line feed.
std::string SummaryLine(const FileReport& report);

// A text from outside as a value of the text form: as it is, unless it holds a control
// character (a byte below 0x20, such as a line feed, or 0x7f) or begins with a double quote;
// then between double quotes with escapes, as platform::Quote writes it ("\n" for a line feed,
// "\"" and "\\" for a quote and a backslash). Either way it cannot end a line or start another.
void AppendTextValue(std::string_view text, std::string& out);

}  // namespace spq_check

#endif  // SPQ_CMD_SPQ_CHECK_TEXT_REPORT_H_
