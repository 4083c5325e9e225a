#include "spq/cmd/spq-dump/pretty.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace spq_dump {
namespace {

using namespace std::literals;

constexpr std::string_view kBom = "\xef\xbb\xbf";

struct Outcome {
  bool ok;
  std::string text;
};

// Renders `payload` with prettyJSON and, twice, with a printer that has rendered another payload
// before, the second time with a line feed after the text, and checks that they agree.
Outcome Pretty(std::string_view payload) {
  const PrettyResult result = prettyJSON(payload);
  if (!result.ok) {
    EXPECT_EQ(result.text, "");
  }
  PrettyPrinter printer;
  EXPECT_TRUE(printer.Render("[\"warm the printer up\",{\"z\":1,\"a\":\"\\n\"}]"));
  const std::optional<std::string_view> reused = printer.Render(payload);
  EXPECT_EQ(reused.has_value(), result.ok);
  if (reused) {
    EXPECT_EQ(*reused, result.text);
  }
  const std::optional<std::string_view> line = printer.Render(payload, "\n");
  EXPECT_EQ(line.has_value(), result.ok);
  if (line) {
    EXPECT_EQ(*line, result.text + "\n");
  }
  return {result.ok, result.text};
}

TEST(PrettyTest, WorkedExample) {
  const Outcome got = Pretty(R"({"b":[1,2.50,{}],"a":"x<y","c":[]})");
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.text,
            "{\n"
            "  \"a\": \"x\\u003cy\",\n"
            "  \"b\": [\n"
            "    1,\n"
            "    2.5,\n"
            "    {}\n"
            "  ],\n"
            "  \"c\": []\n"
            "}");
}

TEST(PrettyTest, TrimAndGate) {
  struct Case {
    std::string payload;
    const char* want;  // nullptr: does not qualify
  };
  const std::string bom(kBom);
  const Case cases[] = {
      {"", nullptr},
      {"   \n\r\t", nullptr},
      {bom + " \n" + bom + bom + "\t\r", nullptr},
      {bom + " \n" + bom + "\t\r[1]", "[\n  1\n]"},
      {"\n\n  {}", "{}"},
      {bom + "{}", "{}"},
      {"\xef{}", nullptr},
      {"\xef\xbb{}", nullptr},
      {bom + "\xef\xbb{}", nullptr},
      {"\xc2\xa0{}", nullptr},
      {"\xef\xbf\xbd{}", nullptr},
      {"\f{}", nullptr},
      {"\v[]", nullptr},
      {"\"s\"", nullptr},
      {"1", nullptr},
      {" -1", nullptr},
      {"true", nullptr},
      {"false", nullptr},
      {"null", nullptr},
      {"x{}", nullptr},
      // What follows the value.
      {"{} \n\r\t", "{}"},
      {"{}" + bom, nullptr},
      {"{}\f", nullptr},
      {"{}x", nullptr},
      {"{}{}", nullptr},
      {"[1] [2]", nullptr},
      {"[1]\0"s, nullptr},
      // Breaches of the grammar.
      {"[1,]", nullptr},
      {"{\"a\":1,}", nullptr},
      {"[1]//c", nullptr},
      {"[/*c*/1]", nullptr},
      {"['a']", nullptr},
      {"[NaN]", nullptr},
      {"[+1]", nullptr},
      {"[01]", nullptr},
      {"[\"a\tb\"]", nullptr},
      {"[\"a\nb\"]", nullptr},
      {"{\"a\":1", nullptr},
      // Numbers at the edges.
      {"[1e400]", nullptr},
      {"{\"a\":[0,{\"b\":-1e400}]}", nullptr},
      {"[1e-400]", "[\n  0\n]"},
      {"[-1e-400, -0.0, 1.0, 1e21, 0.0000001, 9007199254740993]",
       "[\n  -0,\n  -0,\n  1,\n  1e+21,\n  1e-7,\n  9007199254740992\n]"},
      // Strings.
      {"[\"a\\tb\\nc\"]", "[\n  \"a\\tb\\nc\"\n]"},
      {"[\"\\/\"]", "[\n  \"/\"\n]"},
      {"[\"<>&\\u2028\\u2029\xc3\xa9\\u00e9\"]",
       "[\n  \"\\u003c\\u003e\\u0026\\u2028\\u2029\xc3\xa9\xc3\xa9\"\n]"},
      {"[\"\xff|\\ud800|\\ud83d\\ude00\"]",
       "[\n  \"\xef\xbf\xbd|\xef\xbf\xbd|\xf0\x9f\x98\x80\"\n]"},
      // Members.
      {"{\"a\":1,\"a\":2}", "{\n  \"a\": 2\n}"},
      {"{\"b\":1,\"a\":2,\"B\":3}", "{\n  \"B\": 3,\n  \"a\": 2,\n  \"b\": 1\n}"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"[[]]", "[\n  []\n]"},
      {" { \"k\" : [ 1 , { } ] } ", "{\n  \"k\": [\n    1,\n    {}\n  ]\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "payload: " << testing::PrintToString(c.payload));
    const Outcome got = Pretty(c.payload);
    if (c.want == nullptr) {
      EXPECT_FALSE(got.ok);
    } else {
      EXPECT_TRUE(got.ok);
      EXPECT_EQ(got.text, c.want);
    }
  }
}

TEST(PrettyTest, NestingLimit) {
  const size_t limit = platform::json::kMaxDepth;
  const std::string deepest = std::string(limit, '[') + std::string(limit, ']');
  const Outcome got = Pretty(deepest);
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.text.substr(0, 4), "[\n  ");
  EXPECT_EQ(got.text.substr(got.text.size() - 2), "\n]");
  // The innermost array stands alone on its line, indented to its level.
  const size_t inner = got.text.find("[]");
  ASSERT_NE(inner, std::string::npos);
  EXPECT_EQ(got.text.rfind('\n', inner), inner - 2 * (limit - 1) - 1);
  EXPECT_FALSE(Pretty(std::string(limit + 1, '[') + std::string(limit + 1, ']')).ok);
}

TEST(PrettyTest, RenderingBeyondTheCapIsRefused) {
  // Each zero at level 10000 takes a line of 20000 spaces: 60000 of them come to over 1 GiB.
  const size_t depth = platform::json::kMaxDepth;
  std::string payload(depth, '[');
  for (int i = 0; i < 60000; ++i) payload += i ? ",0" : "0";
  payload += std::string(depth, ']');
  platform::json::Document doc;
  ASSERT_FALSE(doc.Parse(payload));
  EXPECT_GT(doc.WrittenSize(), kMaxRenderedSize);
  EXPECT_EQ(doc.Parse(payload, kMaxRenderedSize), platform::json::errWrittenTooLarge);
  PrettyPrinter printer;
  EXPECT_FALSE(printer.Render(payload));
  // Refused before any of it is written: nothing near the rendering's size is held.
  EXPECT_LT(printer.MemoryUsage().text, size_t{1} << 20);
}

TEST(PrettyTest, RepeatedKeysDoNotCountTowardsTheCap) {
  // Read, 300000 members at level 2000 would take over 1 GiB; written, one is left.
  const size_t depth = 2000;
  std::string payload(depth - 1, '[');
  payload += '{';
  for (int i = 0; i < 300000; ++i) payload += i ? ",\"a\":0" : "\"a\":0";
  payload += '}' + std::string(depth - 1, ']');
  PrettyPrinter printer;
  const std::optional<std::string_view> text = printer.Render(payload);
  ASSERT_TRUE(text);
  const std::string member = "\n" + std::string(2 * depth, ' ') + "\"a\": 0\n";
  EXPECT_NE(text->find(member), std::string::npos);
  EXPECT_EQ(text->find(member, text->find(member) + 1), std::string::npos);
}

// The buffer of a rendering beyond kKeptCapacity is let go when the next payload comes; a smaller
// one is reused.
TEST(PrettyTest, OnlyAHugeTextBufferIsLetGo) {
  // Each zero at level 200 takes a line of some 400 bytes, which outweighs the brackets' lines.
  const size_t depth = 200;
  struct Case {
    int zeros;
    bool kept;
  };
  const int kept_zeros = static_cast<int>(PrettyPrinter::kKeptCapacity / 400 / 2);
  const Case cases[] = {{kept_zeros, true}, {3 * kept_zeros, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zeros);
    std::string payload(depth, '[');
    for (int i = 0; i < c.zeros; ++i) payload += i ? ",0" : "0";
    payload += std::string(depth, ']');
    PrettyPrinter printer;
    const std::optional<std::string_view> text = printer.Render(payload);
    ASSERT_TRUE(text);
    const size_t held = printer.MemoryUsage().text;
    EXPECT_GE(held, text->size());
    EXPECT_EQ(held > PrettyPrinter::kKeptCapacity, !c.kept);
    ASSERT_EQ(printer.Render("[]"), "[]");
    if (c.kept) {
      EXPECT_EQ(printer.MemoryUsage().text, held);
    } else {
      EXPECT_LT(printer.MemoryUsage().text, size_t{1} << 20);
    }
  }
}

// A large payload's tree storage serves the next payload, as do its text buffer and a huge
// rendering's given-back pages; storage beyond kKeptTree is let go before the next payload.
TEST(PrettyTest, TreeStorageIsKeptUpToItsCap) {
  struct Case {
    size_t zeros;
    bool kept;
  };
  // A zero takes a node of 16 bytes.
  const Case cases[] = {{size_t{1} << 20, true}, {PrettyPrinter::kKeptTree / 16 + 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zeros);
    std::string payload = "[0";
    for (size_t i = 1; i < c.zeros; ++i) payload += ",0";
    payload += "]";
    PrettyPrinter printer;
    const std::optional<std::string_view> first = printer.Render(payload);
    ASSERT_TRUE(first);
    const std::string want(*first);
    const PrettyPrinter::MemoryUse held = printer.MemoryUsage();
    ASSERT_EQ(printer.Render("[1]"), "[\n  1\n]");
    if (c.kept) {
      EXPECT_EQ(printer.MemoryUsage().tree, held.tree);
      EXPECT_EQ(printer.MemoryUsage().text, held.text);
      // A rendering beyond the text buffer's cap keeps the tree storage, its unused memory given
      // back, and the storage then still serves.
      const std::string deep = std::string(5000, '[') + std::string(5000, ']');
      ASSERT_TRUE(printer.Render(deep));
      EXPECT_GT(printer.MemoryUsage().text, PrettyPrinter::kKeptCapacity);
      EXPECT_GE(printer.MemoryUsage().tree, held.tree);
      EXPECT_EQ(printer.Render(payload), want);
      EXPECT_GE(printer.MemoryUsage().tree, held.tree);
    } else {
      EXPECT_LT(printer.MemoryUsage().tree, size_t{1} << 20);
    }
  }
}

TEST(PrettyTest, RenderingDependsOnlyOnTheValue) {
  const Outcome a = Pretty(R"({"n":[1.50,1E2,-0.0],"s":"\u0041\/\u00e9","o":{"y":0,"x":null}})");
  const Outcome b = Pretty(
      "\xef\xbb\xbf\n{ \"o\" : { \"x\" : null , \"y\" : 0e5 } , \"s\" : \"A/\xc3\xa9\" ,\r\n"
      "  \"n\" : [ 15e-1 , 100 , -0 ] }\n");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.text,
            "{\n  \"n\": [\n    1.5,\n    100,\n    -0\n  ],\n  \"o\": {\n    \"x\": null,\n"
            "    \"y\": 0\n  },\n  \"s\": \"A/\xc3\xa9\"\n}");
}

}  // namespace
}  // namespace spq_dump
