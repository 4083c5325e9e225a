// The public face of the JSON layer: a Document holds one tree with the reader and writer that
// fill and walk it, and Value reads the tree.
#include <new>

#include "platform/json/json.h"
#include "platform/json/layout.h"
#include "platform/json/number_read.h"
#include "platform/json/reader.h"
#include "platform/json/string_decode.h"
#include "platform/json/tree.h"
#include "platform/json/writer.h"

namespace platform::json {

constinit const FixedError errSyntax("invalid JSON syntax");
constinit const FixedError errTooDeep("JSON nesting too deep");
constinit const FixedError errNumberOutOfRange("JSON number out of range");
constinit const FixedError errInputTooLarge("JSON text too large");
constinit const FixedError errWrittenTooLarge("written JSON text too large");

struct Document::Storage {
  Tree tree;
  Reader reader;
  Writer writer;
};

Document::Document() : storage_(std::make_unique<Storage>()) {}

Document::~Document() = default;

// An allocation that fails while reading is turned into an error here, and only here: the text
// is then simply not one this document can hold, and its storage is given back for what comes
// next.
Error Document::Parse(std::string_view text, uint64_t written_limit) {
  try {
    // The reader stops at the limit itself, for it sees the text's size settle as it reads.
    Error err = storage_->reader.Read(text, storage_->tree, written_limit);
    if (!err) storage_->writer.Prepare(storage_->tree);
    return err;
  } catch (const std::bad_alloc&) {
    ReleaseStorage();
    return errOutOfMemory;
  }
}

Value Document::root() const { return Value(&storage_->tree, 0); }

uint64_t Document::WrittenSize() const { return storage_->tree.written_size; }

// The writer trusts the size the reader settled for the room it writes into; here is where the
// two are held to agree.
char* Document::WriteTo(char* out) {
  char* const end = storage_->writer.Write(storage_->tree, out);
  JSON_CHECK(static_cast<uint64_t>(end - out) == storage_->tree.written_size);
  return end;
}

void Document::Write(std::string& out) {
  const size_t start = out.size();
  out.resize(start + WrittenSize() + kWriteSlack);
  char* end = WriteTo(out.data() + start);
  out.resize(static_cast<size_t>(end - out.data()));
}

size_t Document::MemoryUsage() const {
  return storage_->tree.MemoryUsage() + storage_->reader.MemoryUsage() +
         storage_->writer.MemoryUsage();
}

void Document::ReleaseStorage() {
  storage_->tree.Release();
  storage_->reader.Release();
  storage_->writer.Release();
}

void Document::DiscardUnusedStorage() {
  storage_->tree.DiscardUnused();
  storage_->reader.Discard();
}

Kind Value::kind() const { return KindOf(tree_->nodes[index_].head); }

double Value::number() const {
  const uint64_t data = tree_->nodes[index_].data;
  return NumberValue(tree_->View(Lo(data), Hi(data)));
}

std::string Value::string() const {
  const Node& n = tree_->nodes[index_];
  // A string's written form reads back as the string it was written from.
  const char* start = tree_->Bytes(Lo(n.data)) + 1;
  const char* end = Lo(n.data) < tree_->text.size() ? tree_->text.data() + tree_->text.size()
                                                    : tree_->arena.data() + tree_->arena.size();
  std::string decoded;
  DecodeString(start, start, end, decoded);
  return decoded;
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
