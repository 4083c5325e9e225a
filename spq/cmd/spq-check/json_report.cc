/*
 * Turns a finished file report into one JSON object, written front to back through a LineWriter
 * that appends to a string. JsonReport opens the object and calls one helper for each nested part,
 * so the order of the calls is the order of the fields. A helper writes its key even when it has
 * no value, as null, which keeps the set of fields the same for every file. Each Begin call needs
 * its End before the next field of the outer object.
 */
#include "spq/cmd/spq-check/json_report.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/json/line_writer.h"
#include "spq/cmd/spq-check/position_note.h"

namespace spq_check {
namespace {

using platform::json::LineWriter;

// The value is cast to int64_t, so T may be another integer type as long as its values fit.
template <typename T>
void IntOrNull(LineWriter& w, std::string_view key, const std::optional<T>& value) {
  if (value) {
    w.Int(key, static_cast<int64_t>(*value));
  } else {
    w.Null(key);
  }
}

template <typename T, typename Name>
void NameOrNull(LineWriter& w, std::string_view key, const std::optional<T>& value, Name name) {
  if (value) {
    w.String(key, name(*value));
  } else {
    w.Null(key);
  }
}

// The lambda's return type is spelled out so that it gives a view of the string held in `value`; a
// deduced type would make a copy.
void StringOrNull(LineWriter& w, std::string_view key, const std::optional<std::string>& value) {
  NameOrNull(w, key, value, [](const std::string& s) -> std::string_view { return s; });
}

// There are three states: no header gives null, one that was not decoded gives its length with
// "decoded":false and null for the fields after that, and a decoded one gives them all.
void Header(LineWriter& w, const std::optional<HeaderFacts>& header, const platform::Zone& zone) {
  if (!header) return w.Null("header");
  const std::optional<spq::FQueueHeader>& h = header->fields;
  // Generic, so that members of different integer types can be passed; each is widened to int64_t
  // to give both outcomes one type.
  const auto field = [&h](auto member) {
    return h ? std::optional<int64_t>((*h).*member) : std::nullopt;
  };
  const auto time = [&h, &zone](int64_t spq::FQueueHeader::*member) {
    return h ? std::optional<std::string>(platform::FormatRfc3339((*h).*member, zone))
             : std::nullopt;
  };
  w.BeginObject("header");
  IntOrNull(w, "length", header->length);
  w.Bool("decoded", h.has_value());
  IntOrNull(w, "version", field(&spq::FQueueHeader::Version));
  IntOrNull(w, "max_count", field(&spq::FQueueHeader::MaxCount));
  IntOrNull(w, "created_time", field(&spq::FQueueHeader::CreatedTime));
  StringOrNull(w, "created", time(&spq::FQueueHeader::CreatedTime));
  IntOrNull(w, "outdate_time", field(&spq::FQueueHeader::OutdateTime));
  StringOrNull(w, "outdated", time(&spq::FQueueHeader::OutdateTime));
  w.End();
}

// Null means the frames were not read. Frames read but none found still gives an object, with null
// for the four extremes, which are held in one optional and so are set or absent together.
void Frames(LineWriter& w, const std::optional<FrameStats>& frames) {
  if (!frames) return w.Null("frames");
  const std::optional<FrameExtremes>& x = frames->extremes;
  const auto field = [&x](int64_t FrameExtremes::*member) {
    return x ? std::optional<int64_t>((*x).*member) : std::nullopt;
  };
  WriteFramesObject(w, {.count = frames->count,
                        .payload_bytes = frames->payload_bytes,
                        .min_payload = field(&FrameExtremes::min_payload),
                        .max_payload = field(&FrameExtremes::max_payload),
                        .first_offset = field(&FrameExtremes::first_offset),
                        .last_offset = field(&FrameExtremes::last_offset)});
}

// The end is an object in every report; the parts that do not apply to its kind are null. The
// description is made from the same DataEnd as the fields.
void End(LineWriter& w, const DataEnd& end) {
  w.BeginObject("end");
  w.String("kind", EndKindName(end.kind));
  IntOrNull(w, "offset", end.offset);
  NameOrNull(w, "part", end.part, EndPartName);
  IntOrNull(w, "declared", end.declared);
  IntOrNull(w, "present", end.present);
  NameOrNull(w, "marker", end.marker, MarkerName);
  IntOrNull(w, "found", end.found);
  StringOrNull(w, "error", end.error);
  w.String("description", DescribeEnd(end));
  w.End();
}

// Null and an empty array differ: null says the frames were not read, [] that no damaged range was
// found in them.
void Damage(LineWriter& w, const std::optional<std::vector<DamagedRange>>& damage) {
  if (!damage) return w.Null("damage");
  w.BeginArray("damage");
  for (const DamagedRange& range : *damage) {
    w.BeginObject();
    w.Int("start", range.start);
    w.Int("end", range.end);
    w.Int("bytes", range.bytes());
    w.Int("frames_after", range.frames_after);
    w.Int("bytes_after", range.bytes_after);
    StringOrNull(w, "read_error", range.read_error);
    w.String("description", DescribeDamage(range));
    const DamageCost& cost = range.cost;
    w.Int("frames_before", cost.frames_before);
    if (cost.last_before) {
      w.BeginObject("last_before");
      w.Int("n", cost.last_before->n);
      w.Int("offset", cost.last_before->offset);
      w.Int("end", cost.last_before->end());
      w.End();
    } else {
      w.Null("last_before");
    }
    w.Int("first_after", cost.first_after);
    // The suspect's n and offset are those of the last frame before the damage, so both optionals
    // must be set; with either one absent the field is null.
    if (cost.suspect && cost.last_before) {
      w.BeginObject("suspect");
      w.Int("n", cost.last_before->n);
      w.Int("offset", cost.last_before->offset);
      w.Int("byte", cost.suspect->byte);
      w.Int("run", cost.suspect->run);
      w.End();
    } else {
      w.Null("suspect");
    }
    w.String("cost", DescribeCost(range));
    w.End();
  }
  w.End();
}

// Reading and placing are separate: a position that was read but not placed has its offset and
// processed events, with null for on_boundary, frames_after and bytes_after. The whole report is
// passed because PositionNote takes it.
void Pos(LineWriter& w, const FileReport& report) {
  const std::optional<PosFacts>& pos = report.pos;
  if (!pos) return w.Null("pos");
  const std::optional<PosRecord>& record = pos->record;
  const std::optional<PosPlacement>& placed = pos->placed;
  w.BeginObject("pos");
  w.String("path", pos->path);
  w.Bool("read", record.has_value());
  StringOrNull(w, "error", pos->error);
  IntOrNull(w, "offset", record ? std::optional(record->offset) : std::nullopt);
  IntOrNull(w, "processed_events", record ? std::optional(record->processed_events) : std::nullopt);
  if (placed) {
    w.Bool("on_boundary", placed->on_boundary);
  } else {
    w.Null("on_boundary");
  }
  IntOrNull(w, "frames_after", placed ? std::optional(placed->frames_after) : std::nullopt);
  IntOrNull(w, "bytes_after", placed ? std::optional(placed->bytes_after) : std::nullopt);
  StringOrNull(w, "note", PositionNote(report));
  w.End();
}

// The type held in the variant picks the fields at compile time. A new alternative in
// FindingDetail fails the static_assert below until its fields are written here.
void Detail(LineWriter& w, const FindingDetail& detail) {
  std::visit(
      [&w](const auto& d) {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, std::monostate>) {
          w.Null("detail");
        } else {
          w.BeginObject("detail");
          if constexpr (std::is_same_v<D, NameDetail>) {
            w.String("pattern", d.pattern);
          } else if constexpr (std::is_same_v<D, MaxCountDetail>) {
            w.Int("max_count", d.max_count);
            w.Int("limit", d.limit);
          } else {
            static_assert(std::is_same_v<D, TtlDetail>);
            w.Int("outdate_time", d.outdate_time);
            w.Int("latest_allowed", d.latest_allowed);
            w.Int("beyond", d.beyond);
          }
          w.End();
        }
      },
      detail);
}

}  // namespace

// Outside the unnamed namespace because group reports write the same object, with the offsets left
// unset.
void WriteFramesObject(LineWriter& w, const FramesFields& frames) {
  w.BeginObject("frames");
  w.Int("count", frames.count);
  w.Int("payload_bytes", frames.payload_bytes);
  IntOrNull(w, "min_payload", frames.min_payload);
  IntOrNull(w, "max_payload", frames.max_payload);
  IntOrNull(w, "first_offset", frames.first_offset);
  IntOrNull(w, "last_offset", frames.last_offset);
  w.End();
}

std::string JsonReport(const FileReport& report, const platform::Zone& zone) {
  std::string out;
  LineWriter w(out);
  w.BeginObject();
  w.String("path", report.path);
  w.Bool("name_ok", report.name.has_value());
  // Dest and method come from the parsed name, so both are null when name_ok is false.
  StringOrNull(w, "dest", report.name ? std::optional(report.name->dest) : std::nullopt);
  StringOrNull(w, "method", report.name ? std::optional(report.name->method) : std::nullopt);
  StringOrNull(w, "name_error", report.name_error);
  Header(w, report.header, zone);
  Frames(w, report.frames);
  IntOrNull(w, "bytes_read", report.bytes_read);
  IntOrNull(w, "file_size", report.file_size);
  IntOrNull(w, "file_size_at_end", report.file_size_at_end);
  End(w, report.end);
  Damage(w, report.damage);
  Pos(w, report);
  w.BeginArray("findings");
  for (const Finding& finding : report.findings) {
    w.BeginObject();
    w.String("kind", FindingKindName(finding.kind));
    w.String("message", finding.message);
    Detail(w, finding.detail);
    w.End();
  }
  w.End();
  w.Bool("ok", report.ok());
  w.End();
  return out;
}

}  // namespace spq_check
