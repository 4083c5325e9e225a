// prettyJSON: the re-indented form of a message payload that is a JSON object or array.
#ifndef SPQ_CMD_SPQ_DUMP_PRETTY_H_
#define SPQ_CMD_SPQ_DUMP_PRETTY_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/page_buffer.h"
#include "platform/json/json.h"

namespace spq_dump {

// The longest rendering given. Indentation grows with depth, so a payload of 10 MiB nested 10000
// deep could ask for some 100 GiB of text; such a payload is shown raw instead. The rendering's
// exact size is known once the payload is read, so a payload beyond it costs no more than its
// reading.
inline constexpr size_t kMaxRenderedSize = size_t{1} << 30;

// Renders payload after payload, keeping the value tree's storage and the text buffer from one
// to the next, which is what makes a long listing cheap.
class PrettyPrinter {
 public:
  // `max_rendered` is the longest rendering given, kMaxRenderedSize but where a test or fuzz
  // target wants to reach the limit cheaply.
  explicit PrettyPrinter(size_t max_rendered = kMaxRenderedSize) : max_rendered_(max_rendered) {}

  // The most text buffer kept for the next payload: the rendering of any payload of the usual
  // sizes (up to 10 MiB) is reused by the next one, which then need not fault in and clear those
  // pages anew, while a rare huge rendering neither stays allocated for the rest of the listing
  // nor adds to what the next huge one takes.
  static constexpr size_t kKeptCapacity = size_t{32} << 20;

  // The most tree storage (capacities) kept for the next payload, for the same reasons.
  static constexpr size_t kKeptTree = size_t{64} << 20;

  // Renders `payload` when, after leading byte-order marks and whitespace, it is one JSON object
  // or array (and its rendering stays within the longest given): members sorted by key, two-space
  // indentation, no final line feed; then `suffix`, so that a caller printing the text as a line
  // gets it in one piece. Otherwise returns nothing, also when the memory for the tree or the
  // text cannot be had. The text is valid until the next Render.
  std::optional<std::string_view> Render(std::string_view payload, std::string_view suffix = {});

  // Bytes of heap storage held (capacities), for measuring.
  struct MemoryUse {
    size_t text;
    size_t tree;
  };
  MemoryUse MemoryUsage() const;

 private:
  // Room for the text, its suffix and the writer's slack; false when it cannot be had.
  bool ReserveText(size_t size);
  // Lets go of the text buffer beyond kKeptCapacity and of tree storage beyond kKeptTree.
  void TrimStorage();

  size_t max_rendered_;
  platform::json::Document doc_;
  platform::PageBuffer text_;
  // The last payload was over 1 MiB: only such a payload can take the tree's storage past
  // kKeptTree, so only after one is its size looked at.
  bool last_large_ = false;
};

struct PrettyResult {
  std::string text;
  bool ok;
};

// The rendering of one payload, as PrettyPrinter::Render gives it without a suffix: the text and
// true, or an empty text and false when the payload does not qualify. Never reports anything
// else.
PrettyResult prettyJSON(std::string_view payload);

}  // namespace spq_dump

#endif  // SPQ_CMD_SPQ_DUMP_PRETTY_H_
