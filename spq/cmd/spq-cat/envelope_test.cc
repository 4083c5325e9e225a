/*
 * Writes the same payloads through two EnvelopeWriters, one with its size limit at SIZE_MAX and
 * one at 0, and expects identical bytes from both. The lines pass through a BufferedOutput into a
 * stub write call that gathers them in one static string, so runs share that string and cannot
 * overlap. A literal first line pins the format itself, and a separate test takes base64 through
 * encoding and back.
 */
#include "spq/cmd/spq-cat/envelope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spq/cmd/spq-cat/base64.h"

namespace spq_cat {
namespace {

struct Collect {
  static inline std::string written;
  static ssize_t Write(int, const void* buf, size_t count) {
    written.append(static_cast<const char*>(buf), count);
    return static_cast<ssize_t>(count);
  }
};

std::string Lines(EnvelopeWriter& writer, const std::vector<std::string>& payloads,
                  std::vector<PayloadField>* fields = nullptr) {
  Collect::written.clear();
  const platform::OutputSyscalls sys{Collect::Write};
  platform::BufferedOutput out(platform::kStdout, 1024, sys);
  writer.StartFile("/q/a.d\xFF.m.1.log", "d\xFF", "m");
  int64_t offset = 8;
  for (size_t i = 0; i < payloads.size(); ++i) {
    // A large JSON payload is compacted within the buffer it is given, so the writer gets a copy
    // and the second run sees the same input.
    std::string copy = payloads[i];
    const auto length = static_cast<int64_t>(6 + copy.size());
    const PayloadField field =
        writer.Write({static_cast<int64_t>(i) + 1, offset, length}, copy, out);
    if (fields) fields->push_back(field);
    offset += length;
  }
  // What is still buffered reaches Collect only here, so the flush comes before the string is
  // read.
  EXPECT_FALSE(out.Flush());
  return Collect::written;
}

// Small payloads are written in place and large ones in pieces; a line must not show which.
TEST(EnvelopeWriterTest, PiecesMakeTheSameLinesAsTheWholeWriteDoes) {
  // A piece is cut at most 49152 bytes in, and the cut moves back to the start of a character:
  // with 49151 'e's before a two-byte character, byte 49152 is its second byte, so the piece ends
  // at 49151.
  const std::vector<std::string> payloads = {
      "{\"a\": [1, 2]}",
      "text with \"quotes\", < and a line\nfeed",
      std::string("\xFF\x00\x01", 3),
      "",
      " [ \"" + std::string(300000, 'w') + "\" , 1 ] ",
      std::string(150000, 'e') + "\xC3\xA9" + std::string(150000, '\x1b'),
      std::string(300001, '\x80'),
      // Characters of two, three and four bytes across the end of the first 48 KiB piece.
      std::string(49151, 'e') + "\xC3\xA9" + std::string(49152, 'e'),
      std::string(49150, 'e') + "\xE2\x82\xAC" + std::string(10, 'e'),
      std::string(49149, 'e') + "\xF0\x9F\x98\x80" + std::string(10, 'e'),
  };
  EnvelopeWriter whole(false, SIZE_MAX);
  EnvelopeWriter pieces(false, 0);
  std::vector<PayloadField> fields;
  const std::string lines = Lines(whole, payloads, &fields);
  EXPECT_EQ(Lines(pieces, payloads), lines);
  EXPECT_EQ(fields, (std::vector<PayloadField>{PayloadField::kJson, PayloadField::kText,
                                               PayloadField::kBase64, PayloadField::kText,
                                               PayloadField::kJson, PayloadField::kText,
                                               PayloadField::kBase64, PayloadField::kText,
                                               PayloadField::kText, PayloadField::kText}));
  // The length counts the frame as stored, 6 + 13 = 19, although the compacted JSON is only 11
  // bytes.
  EXPECT_EQ(lines.substr(0, lines.find('\n') + 1),
            "{\"file\":\"/q/a.d\xEF\xBF\xBD.m.1.log\",\"dest\":\"d\xEF\xBF\xBD\",\"method\":\"m\","
            "\"n\":1,\"offset\":8,\"length\":19,\"json\":{\"a\":[1,2]}}\n");
}

TEST(Base64Test, EncodesAndDecodesEveryTailLength) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFF\xFE\x00", 3), "//4A"},
  };
  for (const Case& c : cases) {
    std::string text(Base64Size(c.bytes.size()), '\0');
    // The returned end shows that Base64Size gives the exact size, padding included.
    EXPECT_EQ(EncodeBase64(c.bytes, text.data()), text.data() + text.size());
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(DecodeBase64(c.text), c.bytes);
  }
  EXPECT_EQ(DecodeBase64("Zm9"), std::nullopt);
  EXPECT_EQ(DecodeBase64("Zm9*"), std::nullopt);
}

}  // namespace
}  // namespace spq_cat
