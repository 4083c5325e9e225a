// The note on a position that may not belong to the segment it is checked against. A position
// file records an offset and the messages processed up to it; a consumer's count starts anew in
// each segment, so in the segment it belongs to, the count is the number of frames before the
// offset. A position copied from another segment can still fall on a frame boundary here and
// give a plausible backlog; the two numbers differing is the sign. It is a note, not a finding:
// a count restarted on purpose is no damage.
#ifndef SPQ_CMD_SPQ_CHECK_POSITION_NOTE_H_
#define SPQ_CMD_SPQ_CHECK_POSITION_NOTE_H_

#include <optional>
#include <string>
#include <string_view>

#include "spq/cmd/spq-check/report.h"

namespace spq_check {

inline constexpr std::string_view kPositionElsewhere = "the position may belong to another segment";

// "5 processed events, but 3 frames before offset 133: the position may belong to another
// segment", when the position was read and placed on a frame boundary and the two numbers
// differ; nothing otherwise (an offset off every boundary is a finding of its own).
std::optional<std::string> PositionNote(const FileReport& report);

}  // namespace spq_check

#endif  // SPQ_CMD_SPQ_CHECK_POSITION_NOTE_H_
