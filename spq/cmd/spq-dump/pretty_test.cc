#include "spq/cmd/spq-dump/pretty.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::literals;

constexpr std::string_view kBom = "\xef\xbb\xbf";

struct Outcome {
  bool ok;
  std::string text;
};

// Runs the three forms of prettyJSON, with buffers that hold something beforehand, and checks that
// they agree.
Outcome Pretty(std::string_view payload) {
  const PrettyResult result = prettyJSON(payload);
  std::string out = "left over";
  const bool ok = prettyJSON(payload, out);
  platform::json::Document scratch;
  std::string reused = "left over";
  EXPECT_FALSE(scratch.Parse("[\"warm the scratch up\",{\"z\":1,\"a\":\"\\n\"}]"));
  const bool reused_ok = prettyJSON(payload, reused, scratch);
  EXPECT_EQ(ok, result.ok);
  EXPECT_EQ(reused_ok, result.ok);
  EXPECT_EQ(out, result.text);
  EXPECT_EQ(reused, result.text);
  if (!result.ok) {
    EXPECT_EQ(result.text, "");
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
  EXPECT_GT(doc.WriteSizeEstimate(), kMaxRenderedSize);
  std::string out = "left over";
  EXPECT_FALSE(prettyJSON(payload, out, doc));
  EXPECT_EQ(out, "");
}

TEST(PrettyTest, RepeatedKeysDoNotCountTowardsTheCap) {
  // Read, 300000 members at level 2000 would take over 1 GiB; written, one is left.
  const size_t depth = 2000;
  std::string payload(depth - 1, '[');
  payload += '{';
  for (int i = 0; i < 300000; ++i) payload += i ? ",\"a\":0" : "\"a\":0";
  payload += '}' + std::string(depth - 1, ']');
  platform::json::Document doc;
  ASSERT_FALSE(doc.Parse(payload));
  EXPECT_GT(doc.WriteSizeEstimate(), kMaxRenderedSize);
  std::string out;
  ASSERT_TRUE(prettyJSON(payload, out, doc));
  const std::string member = "\n" + std::string(2 * depth, ' ') + "\"a\": 0\n";
  EXPECT_NE(out.find(member), std::string::npos);
  EXPECT_EQ(out.find(member, out.find(member) + 1), std::string::npos);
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
