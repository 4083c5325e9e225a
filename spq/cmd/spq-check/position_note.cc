#include "spq/cmd/spq-check/position_note.h"

#include <cstdint>

#include "platform/base/str_cat.h"

namespace spq_check {

std::optional<std::string> PositionNote(const FileReport& report) {
  if (!report.pos || !report.pos->placed || !report.pos->placed->on_boundary || !report.frames) {
    return std::nullopt;
  }
  const PosRecord& record = *report.pos->record;
  // Counted in every stretch of frames: `frames` holds only those before the first damage.
  const int64_t frames_before = report.pos->placed->frames_before;
  if (frames_before == static_cast<int64_t>(record.processed_events)) return std::nullopt;
  return platform::StrCat(record.processed_events, " processed events, but ", frames_before,
                          frames_before == 1 ? " frame" : " frames", " before offset ",
                          record.offset, ": ", kPositionElsewhere);
}

}  // namespace spq_check
