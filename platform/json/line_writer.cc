/*
 * Appends compact JSON to the caller's string as the calls arrive. A comma is settled before a
 * value is written: elements call Separate themselves, members get it through Key, so nothing
 * separates again after the colon. Open and End keep two stacks in step, one entry for each open
 * container.
 */
#include "platform/json/line_writer.h"

#include "platform/base/str_cat.h"
#include "platform/json/string_escape.h"
#include "platform/text/utf8.h"

namespace platform::json {
namespace {

// Appends `s` (well-formed UTF-8) in double quotes, escaped exactly as the writer escapes a string.
void AppendEscapedString(std::string_view s, std::string& out) {
  // The string grows by the written size first and is then filled in place, so WrittenStringSize
  // must agree with WriteString. `s` must not point into `out`, as resize may move its buffer.
  const size_t at = out.size();
  out.resize(at + WrittenStringSize(s));
  WriteString(s, out.data() + at);
}

}  // namespace

void LineWriter::Separate() {
  // With nothing open, the value is the top-level one and takes no comma.
  if (started_.empty()) return;
  if (started_.back()) out_ += ',';
  started_.back() = true;
}

void LineWriter::Text(std::string_view text) {
  if (IsWellFormedUtf8(text)) return AppendEscapedString(text, out_);
  std::string repaired;
  AppendRepairedUtf8(text, repaired);
  AppendEscapedString(repaired, out_);
}

void LineWriter::Key(std::string_view key) {
  Separate();
  Text(key);
  out_ += ':';
}

// Call only after Separate, which would otherwise mark the new container as started instead of its
// parent.
void LineWriter::Open(char bracket) {
  out_ += bracket;
  open_.push_back(bracket == '{' ? '}' : ']');
  started_.push_back(false);
}

void LineWriter::String(std::string_view key, std::string_view value) {
  Key(key);
  Text(value);
}

void LineWriter::Int(std::string_view key, int64_t value) {
  Key(key);
  StrAppend(out_, value);
}

void LineWriter::Uint(std::string_view key, uint64_t value) {
  Key(key);
  StrAppend(out_, value);
}

void LineWriter::Bool(std::string_view key, bool value) {
  Key(key);
  out_ += value ? "true" : "false";
}

void LineWriter::Null(std::string_view key) {
  Key(key);
  out_ += "null";
}

void LineWriter::BeginObject(std::string_view key) {
  Key(key);
  Open('{');
}

void LineWriter::BeginArray(std::string_view key) {
  Key(key);
  Open('[');
}

void LineWriter::String(std::string_view value) {
  Separate();
  Text(value);
}

void LineWriter::Int(int64_t value) {
  Separate();
  StrAppend(out_, value);
}

void LineWriter::Bool(bool value) {
  Separate();
  out_ += value ? "true" : "false";
}

void LineWriter::Null() {
  Separate();
  out_ += "null";
}

void LineWriter::BeginObject() {
  Separate();
  Open('{');
}

void LineWriter::BeginArray() {
  Separate();
  Open('[');
}

// Needs an open container, since back() on an empty vector is undefined.
void LineWriter::End() {
  out_ += open_.back();
  open_.pop_back();
  started_.pop_back();
}

}  // namespace platform::json
