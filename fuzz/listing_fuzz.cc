// Fuzz target: spq-dump's position step and listing over a whole queue file made from the input,
// their output checked against a plain model of what they must write.
//
// Input: a control byte (bit 0: -pretty; bit 1: standard output is a terminal; bit 2: a position
// file; bits 3-5: the most bytes a read returns, 0 for no limit; bits 6-7: -limit, 0 for all),
// then the position: a byte whose top bit asks for the offset of frame N (its low 6 bits, with
// count N), or else the number (low 4 bits) of raw position file bytes that follow. Then a byte F:
// when not 0, reads of the queue file fail (EIO) once they reach F - 1 bytes past the header. Then
// frames:
// a length byte and that many payload bytes each, until the length byte 255, after which the rest
// is a tail of raw bytes. The file is a valid header, those frames and the tail.
//
// The model reads frames by hand from the position's offset, and writes what the listing must:
// the "Using pos file" line or the warning, then per frame "#N offset=O length=L" and the payload
// line (the rendering under -pretty when prettyJSON gives one, else the raw bytes; on a terminal
// their shown form, platform/text/terminal_safe.h), and the read error of an oversized frame or a
// failed read. Into
// a pipe each line must be one write; on a terminal a line may take several, none longer than the
// listing's buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/big_endian.h"
#include "platform/base/file.h"
#include "platform/base/output.h"
#include "platform/text/terminal_safe.h"
#include "spq/cmd/spq-dump/listing.h"
#include "spq/cmd/spq-dump/options.h"
#include "spq/cmd/spq-dump/position_step.h"
#include "spq/cmd/spq-dump/pretty.h"
#include "spq/io.h"
#include "testing/memory_fs.h"
#include "testing/queue_file.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr const char* kQueuePath = "/q/fuzz.d.m.0.log";
constexpr const char* kPosPath = "q.pos";

// Every write the listing makes, by stream.
struct Written {
  std::vector<std::string> out;
  std::vector<std::string> err;
};
Written* written = nullptr;

ssize_t KeepWrite(int fd, const void* buf, size_t count) {
  (fd == platform::kStdout ? written->out : written->err)
      .emplace_back(static_cast<const char*>(buf), count);
  return static_cast<ssize_t>(count);
}
constexpr platform::OutputSyscalls kKeep{KeepWrite};

// Takes bytes from the front of the input.
class Input {
 public:
  explicit Input(std::string_view bytes) : bytes_(bytes) {}
  bool empty() const { return bytes_.empty(); }
  uint8_t Byte() {
    if (bytes_.empty()) return 0;
    const auto b = static_cast<uint8_t>(bytes_[0]);
    bytes_.remove_prefix(1);
    return b;
  }
  std::string_view Take(size_t n) {
    const std::string_view taken = bytes_.substr(0, n);
    bytes_.remove_prefix(taken.size());
    return taken;
  }

 private:
  std::string_view bytes_;
};

std::string Decimal(int64_t v) { return std::to_string(v); }

// The payload line the listing must write for `payload`.
std::string PayloadLine(std::string_view payload, bool pretty, bool terminal) {
  spq_dump::PrettyResult rendered{std::string(), false};
  if (pretty) rendered = spq_dump::prettyJSON(payload);
  std::string line = rendered.ok ? rendered.text : std::string(payload);
  line += '\n';
  if (!terminal) return line;
  std::string shown;
  if (rendered.ok) {
    platform::AppendTerminalSafeJson(line, shown);
  } else {
    platform::AppendTerminalSafe(line, shown);
  }
  return shown;
}

// The lines the listing must write, reading frames by hand from `offset`, and what goes to
// standard error.
struct Model {
  std::vector<std::string> out;
  std::string err;
  int64_t listed = 0;
};

// Whether reading the bytes from `from` up to `to` of a file of `size` bytes meets the read that
// fails once the position reaches `fail_at`, before the data ends.
bool ReadFails(int64_t from, int64_t to, int64_t size, std::optional<int64_t> fail_at) {
  if (!fail_at) return false;
  return from >= *fail_at || (*fail_at <= size && *fail_at < to);
}

void ModelListing(std::string_view file, int64_t offset, std::optional<int64_t> fail_at,
                  int64_t limit, bool pretty, bool terminal, Model& m) {
  const auto file_size = static_cast<int64_t>(file.size());
  const std::string read_error = std::string(": read ") + kQueuePath + ": input/output error\n";
  int64_t& listed = m.listed;
  while (limit <= 0 || listed < limit) {
    // A position file may put the offset anywhere up to the largest one.
    const int64_t prefix_end = offset > INT64_MAX - 6 ? INT64_MAX : offset + 6;
    if (ReadFails(offset, prefix_end, file_size, fail_at)) {
      m.err += "read error at offset " + Decimal(offset) + read_error;
      return;
    }
    if (offset > static_cast<int64_t>(file.size()) ||
        file.size() - static_cast<size_t>(offset) < 6) {
      return;
    }
    const std::string_view prefix = file.substr(static_cast<size_t>(offset), 6);
    if (prefix[0] != '~' || prefix[5] != '~') return;
    const uint64_t size = platform::DecodeBigEndian(prefix.substr(1, 4));
    if (size > 10485760) {
      m.err += "read error at offset " + Decimal(offset) + ": size " + std::to_string(size) +
               " exceeds the limit 10485760: invalid message size\n";
      return;
    }
    if (size > 0 &&
        ReadFails(offset + 6, offset + 6 + static_cast<int64_t>(size), file_size, fail_at)) {
      m.err += "read error at offset " + Decimal(offset) + read_error;
      return;
    }
    if (file.size() - static_cast<size_t>(offset) - 6 < size) return;
    ++listed;
    m.out.push_back("#" + Decimal(listed) + " offset=" + Decimal(offset) +
                    " length=" + Decimal(static_cast<int64_t>(6 + size)) + "\n");
    m.out.push_back(
        PayloadLine(file.substr(static_cast<size_t>(offset) + 6, size), pretty, terminal));
    offset += static_cast<int64_t>(6 + size);
  }
}

// What the position step must do with `pos` (a file of 12 bytes or more holds a big-endian
// signed offset and unsigned count): false when the run must end.
bool ModelPosStep(std::string_view pos, int64_t& offset, Model& m) {
  const std::string warning = "warning: failed to read pos file: ";
  if (pos.empty()) {
    offset = 0;
  } else if (pos.size() < 8) {
    m.err += warning + "failed to read current offset: unexpected EOF\n";
    return true;
  } else if (pos.size() < 12) {
    m.err += warning + "failed to read processed events count: " +
             (pos.size() == 8 ? "EOF" : "unexpected EOF") + "\n";
    return true;
  } else {
    offset = static_cast<int64_t>(platform::DecodeBigEndian(pos.substr(0, 8)));
  }
  if (offset < 0) {
    m.err += "failed to seek to offset " + Decimal(offset) + ": seek " + kQueuePath +
             ": invalid argument\n";
    return false;
  }
  const uint64_t count = pos.size() < 12 ? 0 : platform::DecodeBigEndian(pos.substr(8, 4));
  m.out.push_back(std::string("Using pos file ") + kPosPath + ": offset=" + Decimal(offset) +
                  ", processed_events=" + std::to_string(count) + "\n");
  return true;
}

// The writes joined into lines, each up to and including its line feed.
std::vector<std::string> JoinedLines(const std::vector<std::string>& writes) {
  std::string all;
  for (const std::string& w : writes) all += w;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    end = end == std::string::npos ? all.size() : end + 1;
    lines.push_back(all.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Splits model lines the same way (a payload line may hold line feeds of its own).
std::vector<std::string> Lines(const std::vector<std::string>& model) { return JoinedLines(model); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(std::string_view(reinterpret_cast<const char*>(data), size));
  const uint8_t control = in.Byte();
  const bool pretty = control & 1;
  const bool terminal = control & 2;
  const bool with_pos = control & 4;
  const size_t max_read = (control >> 3) & 7;
  const int64_t limit = control >> 6;
  const uint8_t pos_choice = in.Byte();
  const std::string_view raw_pos = (pos_choice & 0x80) ? "" : in.Take(pos_choice & 0x0F);
  const uint8_t fault = in.Byte();

  std::string file =
      spq_testing::LengthPrefixed(spq_testing::EncodeHeader({.version = 1, .max_count = 10}));
  const auto first_offset = static_cast<int64_t>(file.size());
  std::vector<int64_t> frame_offsets;
  while (!in.empty()) {
    const uint8_t length = in.Byte();
    if (length == 255) break;
    frame_offsets.push_back(static_cast<int64_t>(file.size()));
    file += spq_testing::Frame(in.Take(length));
  }
  file += in.Take(size);

  std::string pos = std::string(raw_pos);
  if (pos_choice & 0x80) {
    const size_t n = pos_choice & 0x3F;
    const int64_t offset = n < frame_offsets.size() ? frame_offsets[n] : first_offset;
    pos.clear();
    platform::AppendBigEndian(pos, static_cast<uint64_t>(offset), 8);
    platform::AppendBigEndian(pos, n, 4);
  }

  spq_testing::MemoryFileSystem fs;
  std::optional<int64_t> fail_at;
  if (fault != 0) fail_at = first_offset + fault - 1;
  fs.AddFile(kQueuePath, file, {.max_read = max_read, .fail_read_at = fail_at});
  fs.AddFile(kPosPath, pos);
  std::unique_ptr<platform::File> queue = std::move(fs.Open(kQueuePath).value());
  Check(queue->Seek(first_offset, platform::Whence::kStart).value() == first_offset);

  Model model;
  int64_t offset = first_offset;
  const bool model_goes_on = !with_pos || ModelPosStep(pos, offset, model);
  if (model_goes_on) ModelListing(file, offset, fail_at, limit, pretty, terminal, model);

  Written got;
  written = &got;
  const bool goes_on = !with_pos || spq_dump::ApplyPosFile(fs, kPosPath, *queue, terminal, kKeep);
  int64_t listed = 0;
  if (goes_on) {
    spq_dump::Options options;
    options.pretty = pretty;
    options.limit = limit;
    listed = spq_dump::ListMessages(*queue, options,
                                    {platform::kStdout, platform::kStderr, terminal, &kKeep});
  }
  written = nullptr;

  Check(goes_on == model_goes_on);
  std::string err;
  for (const std::string& w : got.err) err += w;
  Check(err == model.err);
  Check(Lines(model.out) == JoinedLines(got.out));
  Check(listed == model.listed);
  if (terminal) {
    for (const std::string& w : got.out) Check(w.size() <= spq_dump::kShownPiece);
  } else {
    Check(got.out == model.out);  // one write per line
  }
  return 0;
}
