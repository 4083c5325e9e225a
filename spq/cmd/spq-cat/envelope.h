// The `json` output form: one JSON object per message and line, its fields in a fixed order —
// file, dest, method, n, offset, length — and then the payload in exactly one of three fields:
//
//   json    a payload that is a JSON object or array (as spq-dump would re-indent it) and
//           well-formed UTF-8 throughout, embedded as it stands but for its leading byte-order
//           marks and the whitespace outside its strings (platform/json/compact.h);
//   text    any other well-formed UTF-8, as a JSON string;
//   base64  everything else, in base64 (RFC 4648, padded).
//
// Every payload can be rebuilt from its line: the `text` string decodes to it, the `base64` text
// to its bytes, and the `json` value is its text up to the whitespace removed.
#ifndef SPQ_CMD_SPQ_CAT_ENVELOPE_H_
#define SPQ_CMD_SPQ_CAT_ENVELOPE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/buffered_output.h"
#include "platform/text/shown_pieces.h"

namespace spq_cat {

enum class PayloadField { kJson, kText, kBase64 };

// "json", "text" or "base64".
std::string_view PayloadFieldName(PayloadField field);

// Where one message stands in its file: its number (1 for the file's first frame), the offset of
// its frame and the frame's length (6 + the payload's).
struct MessagePlace {
  int64_t n;
  int64_t offset;
  int64_t length;
};

class EnvelopeWriter {
 public:
  // Payloads above this size are written in pieces, and compacted in their own buffer, so that the
  // output buffer never has to hold one whole.
  static constexpr size_t kLargePayload = size_t{64} << 10;

  // `to_terminal`: each line has the controls that JSON leaves raw in strings (DEL, U+0080 to
  // U+009F) written as escapes, so that the text shown is still JSON and drives nothing. It is
  // written in pieces of bounded size, as into a pipe, so a terminal costs no more memory.
  // `large_payload` is for tests, which compare the two ways of writing.
  explicit EnvelopeWriter(bool to_terminal = false, size_t large_payload = kLargePayload);

  // Sets the file whose messages follow: its path, dest and method go into every line. Texts that
  // are not well-formed UTF-8 have each bad byte written as U+FFFD, so that the line stays JSON.
  void StartFile(std::string_view path, std::string_view dest, std::string_view method);

  // Appends the line of one message, with its line feed, to `out`. `payload` lies in the caller's
  // buffer, which a large payload that is JSON is compacted within (so it no longer holds the
  // payload after). Returns the field the payload went into.
  PayloadField Write(const MessagePlace& place, std::span<char> payload,
                     platform::BufferedOutput& out);

 private:
  // Writes the line's fields up to the payload's (without a comma after them) at `o`, which has
  // room for HeadRoom() bytes, and returns the end. The room takes the prefix (copied in blocks of
  // 16 bytes, so up to 15 more), the three numbers, and the field names between them.
  char* WriteHead(const MessagePlace& place, char* o) const;
  size_t HeadRoom() const { return prefix_size_ + 16 + 3 * 20 + 20; }

  void WriteSmall(const MessagePlace& place, std::string_view payload,
                  platform::BufferedOutput& out, PayloadField& field);
  template <typename Emit>
  PayloadField WritePieces(const MessagePlace& place, std::span<char> payload, Emit&& emit);

  bool to_terminal_;
  size_t large_payload_;
  std::string prefix_;      // {"file":...,"dest":...,"method":...,"n":, and 16 bytes of padding
  size_t prefix_size_ = 0;  // without the padding
  std::string scratch_;     // an escaped text
  // For a terminal: the buffer that the line's pieces are shown through on their way out.
  std::unique_ptr<platform::ShownPieces> shown_;
};

}  // namespace spq_cat

#endif  // SPQ_CMD_SPQ_CAT_ENVELOPE_H_
