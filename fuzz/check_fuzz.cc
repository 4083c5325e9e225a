// Fuzz target: spq-check's whole check of one file, on an in-memory file system, and both forms
// of its report. The input's first byte chooses how the file is read (bit 0: as the live tail;
// bit 1: with a position file; bits 2-4: the most bytes a read returns; bit 5: a pipe, not a
// regular file); the second gives how many of the following bytes go into the file's dest (and
// the position file's name), so names carry line feeds and quotes; with a position file, the
// next 12 bytes are its content; the rest is the queue file. Traps unless: the JSON form parses
// and its `ok` agrees with its findings; the text form has one line per fact, each under a key
// of the form, with as many finding and damage lines as the report has, and ends in the one
// `ok` line; and damage always comes with a finding.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json/json.h"
#include "platform/time/local_time.h"
#include "spq/cmd/spq-check/check.h"
#include "spq/cmd/spq-check/json_report.h"
#include "spq/cmd/spq-check/text_report.h"
#include "testing/memory_fs.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The member `key` of a JSON object.
platform::json::Value Member(const platform::json::Value& object, std::string_view key) {
  for (size_t i = 0; i < object.size(); ++i) {
    if (object.KeyAt(i) == key) return object.At(i);
  }
  __builtin_trap();
}

void CheckJson(const spq_check::FileReport& report) {
  using platform::json::Kind;
  const std::string json = spq_check::JsonReport(report, platform::Zone::Utc());
  Check(json.find('\n') == std::string::npos);
  platform::json::Document doc;
  Check(!doc.Parse(json));
  const platform::json::Value ok = Member(doc.root(), "ok");
  const platform::json::Value findings = Member(doc.root(), "findings");
  Check(findings.kind() == Kind::kArray);
  Check(findings.size() == report.findings.size());
  Check((ok.kind() == Kind::kTrue) == (findings.size() == 0));
  Check(ok.kind() == Kind::kTrue || ok.kind() == Kind::kFalse);
}

// How many lines of `text` start with `prefix`.
size_t Count(const std::string& text, std::string_view prefix) {
  size_t n = 0;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    if (std::string_view(text).substr(start, end - start).starts_with(prefix)) ++n;
  }
  return n;
}

void CheckText(const spq_check::FileReport& report) {
  const std::string text = spq_check::TextReport(report, platform::Zone::Utc());
  Check(!text.empty() && text.back() == '\n');
  constexpr std::string_view kKeys[] = {
      "path: ",  "name_ok: ", "dest: ",        "method: ",    "name_error: ",
      "header.", "frames.",   "bytes_read: ",  "file_size: ", "file_size_at_end: ",
      "end: ",   "damage: ",  "damage.cost: ", "pos.",        "finding: ",
      "ok: "};
  size_t lines = 0;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string_view line = std::string_view(text).substr(start, end - start);
    Check(std::any_of(std::begin(kKeys), std::end(kKeys),
                      [line](std::string_view key) { return line.starts_with(key); }));
    Check(line.find('\r') == std::string_view::npos);
    ++lines;
  }
  Check(Count(text, "path: ") == 1 && Count(text, "end: ") == 1 && Count(text, "ok: ") == 1);
  Check(Count(text, "finding: ") == report.findings.size());
  Check(Count(text, "damage: ") == (report.damage ? report.damage->size() : 0));
  Check(Count(text, "damage.cost: ") == Count(text, "damage: "));
  Check(text.ends_with(report.ok() ? "\nok: true\n" : "\nok: false\n"));
  Check(lines > 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t control = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string_view name = rest.substr(0, std::min<size_t>(data[1] & 15, rest.size()));
  rest.remove_prefix(name.size());
  const bool with_pos = (control & 2) != 0;
  const std::string_view pos_bytes =
      with_pos ? rest.substr(0, std::min<size_t>(12, rest.size())) : std::string_view();
  rest.remove_prefix(pos_bytes.size());

  const std::string path = "/q/x." + std::string(name) + ".m.1.log";
  spq_testing::MemoryFileSystem fs;
  spq_testing::Faults faults;
  faults.max_read = (control >> 2) & 7;
  if (control & 32) {
    fs.AddPipe(path, std::string(rest), faults);
  } else {
    fs.AddFile(path, std::string(rest), faults);
  }
  spq_check::CheckSettings settings;
  settings.now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  settings.live_tail = (control & 1) != 0;
  if (with_pos) {
    settings.pos_path = "/q/p" + std::string(name) + ".pos";
    fs.AddFile(settings.pos_path, std::string(pos_bytes));
  }

  const spq_check::FileReport report = spq_check::CheckFile(fs, path, settings);
  Check(fs.open_handles() == 0);
  Check(!report.damaged() || !report.ok());
  if (report.bytes_read && report.file_size_at_end) {
    Check(*report.bytes_read <= *report.file_size_at_end);
  }
  CheckJson(report);
  CheckText(report);
  return 0;
}
