#include "platform/time/zone_rules.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace platform {
namespace {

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

}  // namespace

ZoneRules::ZoneRules(const ZoneData& data) : transition_times_(data.transition_times) {
  transition_offsets_.reserve(data.transition_types.size());
  for (uint8_t type : data.transition_types) {
    transition_offsets_.push_back(data.types[type].utc_offset);
  }
  initial_offset_ = data.types[InitialType(data)].utc_offset;
  if (!data.footer.empty()) {
    Result<PosixTz> footer = ParsePosixTz(data.footer);
    if (!footer.err()) footer_ = std::move(footer.value());
  }
}

int32_t ZoneRules::OffsetAt(int64_t unix_seconds) const {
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

Zone ZoneFromData(const ZoneData& data) { return Zone(std::make_shared<const ZoneRules>(data)); }

}  // namespace platform
