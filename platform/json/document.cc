// The public face of the JSON layer: a Document holds one tree with the reader and writer that
// fill and walk it, and Value reads the tree.
#include <cstring>

#include "platform/json/json.h"
#include "platform/json/number_read.h"
#include "platform/json/reader.h"
#include "platform/json/tree.h"
#include "platform/json/writer.h"

namespace platform::json {

constinit const FixedError errSyntax("invalid JSON syntax");
constinit const FixedError errTooDeep("JSON nesting too deep");
constinit const FixedError errNumberOutOfRange("JSON number out of range");
constinit const FixedError errInputTooLarge("JSON text too large");

struct Document::Storage {
  Tree tree;
  Reader reader;
  Writer writer;
};

Document::Document() : storage_(std::make_unique<Storage>()) {}

Document::~Document() = default;

Error Document::Parse(std::string_view text) { return storage_->reader.Read(text, storage_->tree); }

Value Document::root() const { return Value(&storage_->tree, 0); }

void Document::Write(std::string& out) { storage_->writer.Write(storage_->tree, out, SIZE_MAX); }

bool Document::Write(std::string& out, size_t limit) {
  return storage_->writer.Write(storage_->tree, out, limit);
}

size_t Document::WriteSizeEstimate() const { return storage_->tree.write_estimate; }

size_t Document::MemoryUsage() const {
  return storage_->tree.MemoryUsage() + storage_->reader.MemoryUsage() +
         storage_->writer.MemoryUsage();
}

Kind Value::kind() const { return KindOf(tree_->nodes[index_].head); }

double Value::number() const {
  const Node& n = tree_->nodes[index_];
  if (n.head & kPlainValue) return NumberValue(tree_->View(Lo(n.data), Hi(n.data)));
  double value;
  std::memcpy(&value, &n.data, sizeof value);
  return value;
}

std::string_view Value::string() const {
  const uint64_t data = tree_->nodes[index_].data;
  return tree_->View(Lo(data), Hi(data));
}

size_t Value::size() const {
  const uint64_t data = tree_->nodes[index_].data;
  return kind() == Kind::kArray ? Lo(data) : tree_->order[Lo(data)];
}

Value Value::At(size_t i) const {
  const uint64_t data = tree_->nodes[index_].data;
  if (kind() == Kind::kObject) return Value(tree_, tree_->order[Lo(data) + 1 + i]);
  uint32_t child = index_ + 1;
  for (; i > 0; --i) child = tree_->Next(child);
  return Value(tree_, child);
}

std::string_view Value::KeyAt(size_t i) const { return tree_->KeyOf(At(i).index_); }

}  // namespace platform::json
