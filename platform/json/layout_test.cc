#include "platform/json/layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "platform/json/json.h"

namespace platform::json {
namespace {

// Random JSON texts whose written forms take every path of the size accounting: nesting, empty
// containers, repeated keys at every level, keys and strings that are written as they stand, need
// decoding, carry markup, line separators or bytes to repair, long and short pieces, numbers that
// are rewritten, and whitespace.
class RandomText {
 public:
  explicit RandomText(uint32_t seed) : rng_(seed) {}

  std::string Next() {
    std::string out;
    Value(out, 0);
    return out;
  }

 private:
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  void Space(std::string& out) {
    static constexpr std::string_view kSpaces[] = {"", "", "", " ", "\n  ", "\t\r\n"};
    out += kSpaces[Below(std::size(kSpaces))];
  }

  void String(std::string& out) {
    static constexpr std::string_view kPieces[] = {
        "a",
        "key",
        "<",
        "&amp;",
        "\\n",
        "\\u003c",
        "\\u0041",
        "\\/",
        "\xe2\x80\xa8",
        "\xe2\x80\xa9",
        "\xe2\x82\xac",
        "\\u2028",
        "\xff",
        "\xc3",
        "\\ud800",
        "\\ud83d\\ude00",
        "\xf0\x9f\x98\x80",
        "\\\"",
        "\\\\",
        "\\u001b",
        "\\t",
        "0123456789abcdef0123456789abcdef",
    };
    out += '"';
    const size_t pieces = Below(5);
    for (size_t i = 0; i < pieces; ++i) out += kPieces[Below(std::size(kPieces))];
    out += '"';
  }

  void Number(std::string& out) {
    static constexpr std::string_view kNumbers[] = {
        "0",
        "-0",
        "1",
        "12345",
        "1.5",
        "1.50",
        "1e2",
        "1E+2",
        "-0.0",
        "0.000001",
        "1e-7",
        "12345678901234567890",
        "3.141592653589793",
        "1e21",
        "123456789012345678901234567890",
    };
    out += kNumbers[Below(std::size(kNumbers))];
  }

  void Value(std::string& out, int depth) {
    Space(out);
    const size_t choice = depth >= 6 ? Below(5) : Below(8);
    switch (choice) {
      case 0:
        out += "null";
        break;
      case 1:
        out += Below(2) ? "true" : "false";
        break;
      case 2:
      case 3:
        Number(out);
        break;
      case 4:
        String(out);
        break;
      case 5:
      case 6: {
        out += '{';
        const size_t members = Below(7);
        for (size_t i = 0; i < members; ++i) {
          if (i != 0) out += ',';
          Space(out);
          String(out);
          Space(out);
          out += ':';
          Value(out, depth + 1);
        }
        Space(out);
        out += '}';
        break;
      }
      default: {
        out += '[';
        const size_t elements = Below(6);
        for (size_t i = 0; i < elements; ++i) {
          if (i != 0) out += ',';
          Value(out, depth + 1);
        }
        Space(out);
        out += ']';
        break;
      }
    }
    Space(out);
  }

  std::mt19937 rng_;
};

// The writer's end is where the settled size says, for every random text; it stores nothing past
// the slack, and what it writes reads back as itself.
TEST(LayoutTest, WriterEndsAtTheSettledSize) {
  constexpr unsigned char kGuard = 0xA5;
  constexpr size_t kGuardSize = 64;
  RandomText texts(18);
  Document doc;
  Document again;
  for (int i = 0; i < 3000; ++i) {
    const std::string text = texts.Next();
    SCOPED_TRACE(text);
    ASSERT_FALSE(doc.Parse(text));
    const size_t size = doc.WrittenSize();
    const size_t room = size + kWriteSlack;
    const std::unique_ptr<char[]> out(new char[room + kGuardSize]);
    std::memset(out.get() + room, kGuard, kGuardSize);
    const char* end = doc.WriteTo(out.get());
    ASSERT_EQ(static_cast<size_t>(end - out.get()), size);
    for (size_t g = 0; g < kGuardSize; ++g) {
      ASSERT_EQ(static_cast<unsigned char>(out[room + g]), kGuard);
    }
    const std::string_view written(out.get(), size);
    ASSERT_FALSE(again.Parse(written));
    std::string rewritten;
    again.Write(rewritten);
    ASSERT_EQ(rewritten, written);
  }
}

// The pieces the sizes count are the text's pieces.
TEST(LayoutTest, SizesOfThePieces) {
  EXPECT_EQ(layout::LineStart(0), 1u);
  EXPECT_EQ(layout::LineStart(3), 7u);
  EXPECT_EQ(layout::ElementLine(1), std::string_view("\n  1,").size() - 1);
  EXPECT_EQ(layout::MemberLine(1, 3), std::string_view("\n  \"a\": ,").size());
  EXPECT_EQ(layout::ContainerSize(2, 0), 2u);
  // [1,2] at level 2: "[\n      1,\n      2\n    ]".
  const uint64_t lines = 2 * (layout::ElementLine(3) + 1);
  EXPECT_EQ(layout::ContainerSize(2, lines),
            std::string_view("[\n      1,\n      2\n    ]").size());
  EXPECT_EQ(layout::ContainerSize(2, lines), lines + layout::ContainerOwn(2, false));
  EXPECT_EQ(layout::Literal(Kind::kFalse), "false");
}

}  // namespace
}  // namespace platform::json
