#include "spq/cmd/spq-cat/envelope.h"

#include <bit>
#include <cstring>

#include "platform/base/str_cat.h"
#include "platform/json/compact.h"
#include "platform/json/line_writer.h"
#include "platform/text/terminal_safe.h"
#include "platform/text/utf8.h"
#include "spq/cmd/spq-cat/base64.h"

namespace spq_cat {
namespace {

constexpr std::string_view kJsonField = ",\"json\":";
constexpr std::string_view kTextField = ",\"text\":";
constexpr std::string_view kBase64Field = ",\"base64\":\"";
constexpr std::string_view kLineEnd = "}\n";
constexpr std::string_view kStringLineEnd = "\"}\n";

// The pieces a large text or binary payload is written in: a multiple of 3 bytes, so that each
// piece's base64 ends without padding.
constexpr size_t kPiece = size_t{48} << 10;

char* Put(char* o, std::string_view s) {
  std::memcpy(o, s.data(), s.size());
  return o + s.size();
}

// The number of decimal digits of `value`: the bit width gives it to within one.
int DecimalDigits(uint64_t value) {
  static constexpr uint64_t kPowers[20] = {1,
                                           10,
                                           100,
                                           1000,
                                           10000,
                                           100000,
                                           1000000,
                                           10000000,
                                           100000000,
                                           1000000000,
                                           10000000000,
                                           100000000000,
                                           1000000000000,
                                           10000000000000,
                                           100000000000000,
                                           1000000000000000,
                                           10000000000000000,
                                           100000000000000000,
                                           1000000000000000000,
                                           10000000000000000000u};
  // 1233 / 4096 is just over log10 2.
  const auto log = static_cast<int>((std::bit_width(value | 1) * 1233) >> 12);
  return log + 1 - (value < kPowers[log]);
}

// Written in place, from the last digit back, rather than into a scratch buffer and copied.
char* PutNumber(char* o, int64_t value) {
  const auto magnitude = static_cast<uint64_t>(value);
  char* const end = o + DecimalDigits(magnitude);
  platform::WriteDecimal(magnitude, end);
  return end;
}

// Copies `s` in blocks of 16 bytes, reading and writing up to 15 bytes past its end, as the caller
// has made room for: a call to memcpy for a prefix of varying size cost as much as the rest of the
// line's head.
char* PutBlocks(char* o, std::string_view s) {
  for (size_t i = 0; i < s.size(); i += 16) std::memcpy(o + i, s.data() + i, 16);
  return o + s.size();
}

// Well-formed UTF-8 throughout. Runs of ASCII, most of a typical text, are passed over eight
// bytes at a time; the rest goes to the one UTF-8 rule.
bool IsText(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t block;
    std::memcpy(&block, s.data() + i, 8);
    if ((block & 0x8080808080808080u) != 0) break;
  }
  return platform::IsWellFormedUtf8(s.substr(i));
}

// The JSON string of a text, quotes included, escaped as the project's JSON writers escape.
void AppendJsonString(std::string_view text, std::string& out) {
  platform::json::LineWriter writer(out);
  writer.String(text);
}

// Where to cut well-formed UTF-8 at most `max` bytes in: before a character, never inside one, so
// that each piece escapes as it would within the whole.
size_t PieceEnd(std::string_view text, size_t max) {
  if (text.size() <= max) return text.size();
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

}  // namespace

std::string_view PayloadFieldName(PayloadField field) {
  switch (field) {
    case PayloadField::kJson:
      return "json";
    case PayloadField::kText:
      return "text";
    case PayloadField::kBase64:
      return "base64";
  }
  return "";
}

EnvelopeWriter::EnvelopeWriter(bool to_terminal, size_t large_payload)
    : to_terminal_(to_terminal),
      large_payload_(large_payload),
      shown_(to_terminal ? std::make_unique<platform::ShownPieces>() : nullptr) {}

void EnvelopeWriter::StartFile(std::string_view path, std::string_view dest,
                               std::string_view method) {
  prefix_.clear();
  platform::json::LineWriter writer(prefix_);
  writer.BeginObject();
  writer.String("file", path);
  writer.String("dest", dest);
  writer.String("method", method);
  prefix_ += ",\"n\":";
  // Blocks of 16 bytes are read from it, so the string holds that many more.
  prefix_size_ = prefix_.size();
  prefix_.append(16, '\0');
}

char* EnvelopeWriter::WriteHead(const MessagePlace& place, char* o) const {
  o = PutBlocks(o, std::string_view(prefix_.data(), prefix_size_));
  o = PutNumber(o, place.n);
  o = Put(o, ",\"offset\":");
  o = PutNumber(o, place.offset);
  o = Put(o, ",\"length\":");
  return PutNumber(o, place.length);
}

// The common case, written straight into the output buffer: the payload is compacted where the
// line is going, and only when it turns out not to be JSON is the line begun again.
void EnvelopeWriter::WriteSmall(const MessagePlace& place, std::string_view payload,
                                platform::BufferedOutput& out, PayloadField& field) {
  const size_t head = HeadRoom();
  char* o = out.Reserve(head + kJsonField.size() + payload.size() + platform::json::kCompactSlack +
                        kLineEnd.size());
  if (char* end = platform::json::CompactJson(payload, Put(WriteHead(place, o), kJsonField))) {
    out.Commit(Put(end, kLineEnd));
    field = PayloadField::kJson;
  } else if (IsText(payload)) {
    scratch_.clear();
    AppendJsonString(payload, scratch_);
    o = out.Reserve(head + kTextField.size() + scratch_.size() + kLineEnd.size());
    out.Commit(Put(Put(Put(WriteHead(place, o), kTextField), scratch_), kLineEnd));
    field = PayloadField::kText;
  } else {
    o = out.Reserve(head + kBase64Field.size() + Base64Size(payload.size()) +
                    kStringLineEnd.size());
    char* encoded_end = EncodeBase64(payload, Put(WriteHead(place, o), kBase64Field));
    out.Commit(Put(encoded_end, kStringLineEnd));
    field = PayloadField::kBase64;
  }
  out.FlushIfFull();
}

// The line in pieces handed to `emit`, none much larger than kPiece but a compacted JSON payload,
// which is handed on from the payload's own buffer.
template <typename Emit>
PayloadField EnvelopeWriter::WritePieces(const MessagePlace& place, std::span<char> payload,
                                         Emit&& emit) {
  std::string head(HeadRoom(), '\0');
  head.resize(static_cast<size_t>(WriteHead(place, head.data()) - head.data()));
  emit(head);
  if (std::optional<size_t> size = platform::json::CompactJsonInPlace(payload)) {
    emit(kJsonField);
    emit(std::string_view(payload.data(), *size));
    emit(kLineEnd);
    return PayloadField::kJson;
  }
  std::string_view rest(payload.data(), payload.size());
  if (IsText(rest)) {
    emit(kTextField);
    emit("\"");
    while (!rest.empty()) {
      const size_t end = PieceEnd(rest, kPiece);
      scratch_.clear();
      AppendJsonString(rest.substr(0, end), scratch_);
      emit(std::string_view(scratch_).substr(1, scratch_.size() - 2));
      rest.remove_prefix(end);
    }
    emit(kStringLineEnd);
    return PayloadField::kText;
  }
  emit(kBase64Field);
  char encoded[Base64Size(kPiece)];
  while (!rest.empty()) {
    const std::string_view piece = rest.substr(0, kPiece);
    emit(std::string_view(encoded, static_cast<size_t>(EncodeBase64(piece, encoded) - encoded)));
    rest.remove_prefix(piece.size());
  }
  emit(kStringLineEnd);
  return PayloadField::kBase64;
}

PayloadField EnvelopeWriter::Write(const MessagePlace& place, std::span<char> payload,
                                   platform::BufferedOutput& out) {
  if (!to_terminal_) {
    if (payload.size() <= large_payload_) {
      PayloadField field;
      WriteSmall(place, std::string_view(payload.data(), payload.size()), out, field);
      return field;
    }
    return WritePieces(place, payload, [&out](std::string_view piece) { out.Append(piece); });
  }
  // Each piece ends on a character boundary, so shown one by one they make the line's shown form.
  return WritePieces(place, payload, [this, &out](std::string_view piece) {
    shown_->Show(piece, platform::ShownForm::kJson,
                 [&out](std::string_view shown) { out.Append(shown); });
  });
}

}  // namespace spq_cat
