// Closing arrays and objects: the member order of each object, the written sizes that closing
// settles; and the growth of the storage the parser fills.
#include <algorithm>

#include "platform/json/layout.h"
#include "platform/json/parser.h"

namespace platform::json {

// An array's node gets its element count and its subtree's end; its own bytes (brackets, the
// closing line) are all it adds to what its elements settled.
void Reader::Parser::CloseArray() {
  const OpenContainer& open = *--top_;
  const uint32_t end = NodeIndex(node_next_);
  nodes_[open.node].data = Pack(open.count, end);
  const uint64_t own = layout::ContainerOwn(Depth(), open.count == 0);
  Closed(open.size + own, own);
}

// Settles an object's member order once: ascending by decoded key and, of equal keys, only the
// member read last, whose line alone counts towards the written size. Writing (and any later
// reader of the tree) simply follows it.
void Reader::Parser::CloseObject() {
  const OpenContainer& open = *--top_;
  MemberEntry* const members = members_ + open.first_member;
  const size_t count = static_cast<size_t>(member_next_ - members);
  if (tree_.order.capacity() - tree_.order_size < count + 1) {
    tree_.order.Reserve(std::max(2 * tree_.order.capacity(), tree_.order_size + count + 1),
                        tree_.order_size);
  }
  uint32_t* const order = tree_.order.data();
  const size_t order_start = tree_.order_size;
  const MemberOrder sorted = reader_.sorter_.Sort(members, count, tree_, order + order_start + 1);
  size_t kept = count;
  uint64_t size = open.size;
  // Equal keys stand next to each other in key order, in reading order among themselves, so each
  // member followed by one of its own key is the one dropped; when the sort has shown the keys
  // distinct, the check is spared.
  if (sorted.may_repeat) {
    kept = 0;
    for (size_t i = 0; i < count; ++i) {
      const MemberEntry& member = members[sorted.positions[i]];
      if (i + 1 < count) {
        const MemberEntry& next = members[sorted.positions[i + 1]];
        if (next.prefix == member.prefix && next.key_size == member.key_size &&
            tree_.View(next.key, next.key_size) == tree_.View(member.key, member.key_size)) {
          size -= member.size;
          continue;
        }
      }
      order[order_start + 1 + kept++] = member.index;
    }
  }
  order[order_start] = static_cast<uint32_t>(kept);
  tree_.order_size += kept + 1;
  // The object's members are the last entries; their room serves its parent's next members.
  member_next_ = members;
  nodes_[open.node].data = Pack(static_cast<uint32_t>(order_start), NodeIndex(node_next_));
  settled_.ObjectClosed();
  const uint64_t written = layout::ContainerSize(Depth(), size);
  JSON_CHECK((kept == 0) == (size == 0));
  Closed(written, written);
}

// Counts the written size of a container just closed towards its parent, or as the whole text.
// `unsettled` is what of it the settled bytes do not hold yet: all of an object, an array's own
// brackets and line breaks.
void Reader::Parser::Closed(uint64_t written, uint64_t unsettled) {
  if (top_ == stack_) {
    tree_.written_size = written;
    settled_.SetWhole(written);
    return;
  }
  OpenContainer& parent = top_[-1];
  if (parent.is_array) {
    const uint64_t line = parent.element_line;
    parent.size += line + written;
    settled_.Add(line + unsettled);
  } else {
    // The container's own member entry is the last one, its members being gone.
    MemberEntry& entry = member_next_[-1];
    entry.size += written;
    parent.size += entry.size;
  }
}

// Room for more than `used` items, sized by extrapolating from the share of the text read so far
// (up to p), so that the storage ends up close to its final size instead of up to twice it.
size_t Reader::Parser::ProjectedCapacity(size_t used, const char* p) const {
  const size_t read = static_cast<size_t>(p - base_) + 1;
  const size_t total = tree_.text.size() + 1;
  const size_t projected = used * (total / read) + used * (total % read) / read;
  return std::max(projected + projected / 8, used + used / 4) + 16;
}

void Reader::Parser::GrowNodes(const char* p) {
  const size_t used = static_cast<size_t>(node_next_ - nodes_);
  tree_.nodes.Reserve(ProjectedCapacity(used, p), used);
  nodes_ = tree_.nodes.data();
  node_next_ = nodes_ + used;
  node_limit_ = nodes_ + tree_.nodes.capacity();
}

void Reader::Parser::GrowMembers() {
  PodArray<MemberEntry>& storage = reader_.members_;
  const size_t used = static_cast<size_t>(member_next_ - members_);
  storage.Reserve(std::max<size_t>(2 * used, 32), used);
  members_ = storage.data();
  member_next_ = members_ + used;
  member_limit_ = members_ + storage.capacity();
}

void Reader::Parser::GrowStack() {
  PodArray<OpenContainer>& storage = reader_.stack_;
  const size_t used = static_cast<size_t>(top_ - stack_);
  storage.Reserve(std::min<size_t>(std::max<size_t>(2 * used, 16), kMaxDepth), used);
  stack_ = storage.data();
  top_ = stack_ + used;
  stack_limit_ = stack_ + storage.capacity();
}

}  // namespace platform::json
