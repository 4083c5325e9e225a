#include "platform/json/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/number_format.h"
#include "platform/json/number_read.h"
#include "platform/json/string_decode.h"
#include "platform/json/string_escape.h"

namespace platform::json {
namespace {

using namespace std::literals;

// The midpoint between the largest finite double and 2^1024, that is 2^1024 - 2^970, in full.
constexpr std::string_view kOverflowMidpoint =
    "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797"
    "75872070963302864166928879109465555478519404026306574886715058206819089020007083836762738548"
    "45817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711"
    "559699508093042880177904174497792";

uint64_t Bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// Parses `text`, which must be valid, and returns its written form.
std::string Render(std::string_view text) {
  Document doc;
  const Error err = doc.Parse(text);
  EXPECT_FALSE(err) << err.Message();
  std::string out;
  if (!err) doc.Write(out);
  return out;
}

TEST(JsonTest, Grammar) {
  struct Case {
    std::string_view text;
    const FixedError* want;  // nullptr: accepted
  };
  const Case cases[] = {
      {"{}", nullptr},
      {"[]", nullptr},
      {" \t\n\r[ \t\n\r1 \t\n\r, \t\n\r2 \t\n\r] \t\n\r", nullptr},
      {"{ \"a\" : [ true , false , null ] , \"b\" : {} }", nullptr},
      {"\"top\"", nullptr},
      {"-12.5e-3", nullptr},
      {"true", nullptr},
      {"null", nullptr},
      {"[0, -0, 0.5, 1E5, 1e+5, 1e-5, 10, 123.456e78]", nullptr},
      {"[\"\x7f\x80\xff\xfe\"]", nullptr},
      {"[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00aF\"]", nullptr},
      {"{\"\":0}", nullptr},
      {"[[[]],{}]", nullptr},
      // Nothing, or a value cut short.
      {"", &errSyntax},
      {" \n", &errSyntax},
      {"[", &errSyntax},
      {"[1", &errSyntax},
      {"[1,", &errSyntax},
      {"{", &errSyntax},
      {"{\"a\"", &errSyntax},
      {"{\"a\":", &errSyntax},
      {"{\"a\":1", &errSyntax},
      {"\"abc", &errSyntax},
      {"\"abc\\", &errSyntax},
      {"]", &errSyntax},
      // Whitespace is only these four bytes; anything after the value is refused.
      {"\f[]", &errSyntax},
      {"[\v1]", &errSyntax},
      {"[1]\f", &errSyntax},
      {"\xef\xbb\xbf[]", &errSyntax},
      {"[]\xef\xbb\xbf", &errSyntax},
      {"[1]x", &errSyntax},
      {"[1][2]", &errSyntax},
      {"{}{}", &errSyntax},
      {"[1]\0"sv, &errSyntax},
      {"[1] 2", &errSyntax},
      // Literals.
      {"[True]", &errSyntax},
      {"[NULL]", &errSyntax},
      {"[nul]", &errSyntax},
      {"[truex]", &errSyntax},
      {"[fals]", &errSyntax},
      // Numbers.
      {"[+1]", &errSyntax},
      {"[01]", &errSyntax},
      {"[-01]", &errSyntax},
      {"[00]", &errSyntax},
      {"[.5]", &errSyntax},
      {"[5.]", &errSyntax},
      {"[1.e5]", &errSyntax},
      {"[1e]", &errSyntax},
      {"[1e+]", &errSyntax},
      {"[1e5.5]", &errSyntax},
      {"[-]", &errSyntax},
      {"[- 1]", &errSyntax},
      {"[0x10]", &errSyntax},
      {"[NaN]", &errSyntax},
      {"[Infinity]", &errSyntax},
      {"[-Infinity]", &errSyntax},
      {"-", &errSyntax},
      // Strings.
      {"['a']", &errSyntax},
      {"[\"a\tb\"]", &errSyntax},
      {"[\"a\nb\"]", &errSyntax},
      {"[\"\x01\"]", &errSyntax},
      {"[\"\x1f\"]", &errSyntax},
      {"[\"a\0\"]"sv, &errSyntax},
      {"[\"\\a\"]", &errSyntax},
      {"[\"\\x41\"]", &errSyntax},
      {"[\"\\U0041\"]", &errSyntax},
      {"[\"\\u12\"]", &errSyntax},
      {"[\"\\u12G4\"]", &errSyntax},
      {"[\"\\ud800\\u12\"]", &errSyntax},
      {"[\"\\\"]", &errSyntax},
      // Arrays and objects.
      {"[1,]", &errSyntax},
      {"[,1]", &errSyntax},
      {"[1 2]", &errSyntax},
      {"[1,,2]", &errSyntax},
      {"{\"a\":1,}", &errSyntax},
      {"{,}", &errSyntax},
      {"{\"a\" 1}", &errSyntax},
      {"{\"a\":1 \"b\":2}", &errSyntax},
      {"{\"a\"::1}", &errSyntax},
      {"{a:1}", &errSyntax},
      {"{1:1}", &errSyntax},
      {"{null:1}", &errSyntax},
      {"{\"a\"}", &errSyntax},
      {"{\"a\":}", &errSyntax},
      {"{\"a\":1]", &errSyntax},
      {"[1}", &errSyntax},
      {"[1]//c", &errSyntax},
      {"[/*c*/1]", &errSyntax},
      {"[1,/*c*/2]", &errSyntax},
      {"# c\n[1]", &errSyntax},
      // Numbers that become infinite, wherever they stand.
      {"[1e400]", &errNumberOutOfRange},
      {"-1e400", &errNumberOutOfRange},
      {"{\"a\":[1,{\"b\":[2,1e309]}],\"c\":3}", &errNumberOutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text: " << testing::PrintToString(std::string(c.text)));
    Document doc;
    const Error err = doc.Parse(c.text);
    if (c.want == nullptr) {
      EXPECT_FALSE(err) << err.Message();
    } else {
      EXPECT_EQ(err, *c.want) << err.Message();
    }
  }
}

TEST(JsonTest, NumberText) {
  struct Case {
    std::string_view read;
    std::string_view written;
  };
  const Case cases[] = {
      {"0", "0"},
      {"0.0", "0"},
      {"0e400", "0"},
      {"-0", "-0"},
      {"-0.0", "-0"},
      {"1.0", "1"},
      {"1.00e0", "1"},
      {"1.50", "1.5"},
      {"1e2", "100"},
      {"1E+2", "100"},
      {"1e20", "100000000000000000000"},
      {"1e21", "1e+21"},
      {"999999999999999999999", "1e+21"},
      {"1.5e300", "1.5e+300"},
      {"0.000001", "0.000001"},
      {"0.0000001", "1e-7"},
      {"0.00000123", "0.00000123"},
      {"123e-20", "1.23e-18"},
      {"1e-10", "1e-10"},
      {"5e-324", "5e-324"},
      {"1e-400", "0"},
      {"-1e-400", "-0"},
      {"9007199254740993", "9007199254740992"},
      {"12345678901234567890", "12345678901234567000"},
      // Further shapes of both notations.
      {"-1.5", "-1.5"},
      {"0.1", "0.1"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"-123456.789", "-123456.789"},
      {"9007199254740991", "9007199254740991"},
      {"-9007199254740992", "-9007199254740992"},
      {"123456789012345680000", "123456789012345680000"},
      {"999999999999999868928", "999999999999999900000"},
      {"0.00000099999999999999995", "0.000001"},
      {"1e-6", "0.000001"},
      {"9.999999999999997e-7", "9.999999999999997e-7"},
      {"0.0000010000000000000002", "0.0000010000000000000002"},
      {"1e+0000000000000000000001", "10"},
      {"0.000000999999", "9.99999e-7"},
      {"-0.0000001", "-1e-7"},
      {"1e100", "1e+100"},
      {"-1.2345e-300", "-1.2345e-300"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"2.2250738585072014e-308", "2.2250738585072014e-308"},
      {"4.9406564584124654e-324", "5e-324"},
      {"1.2e1", "12"},
      {"1234.5e-2", "12.345"},
      {"12345678901234.5", "12345678901234.5"},
      {"1234567890123456.5", "1234567890123456.5"},
      {"100000000000000000000e-5", "1000000000000000"},
      {"0.000000000000000000000000000000000000000000000000000000001e57", "1"},
      {"1E+0", "1"},
      {"-0.0e-0", "-0"},
      {"1e-308", "1e-308"},
      {"2.5e-308", "2.5e-308"},
      {"9.99999999999999e20", "999999999999999000000"},
      {"1.00000000000000000000000000001", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "number: " << c.read);
    Document doc;
    ASSERT_FALSE(doc.Parse(c.read));
    EXPECT_EQ(Render("[" + std::string(c.read) + "]"), "[\n  " + std::string(c.written) + "\n]");
    std::string out;
    AppendNumber(doc.root().number(), out);
    EXPECT_EQ(out, c.written);
  }
}

TEST(JsonTest, NumbersRoundToNearestEven) {
  const std::string midpoint(kOverflowMidpoint);
  struct Case {
    std::string read;
    double want;
  };
  const Case cases[] = {
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740995", 9007199254740996.0},
      {"9007199254740993.000000000000000000000000000000000000", 9007199254740992.0},
      {"9007199254740993.000000000000000000000000000000000001", 9007199254740994.0},
      {"9007199254740993" + std::string(400, '0') + "1e-401", 9007199254740994.0},
      {"9999999999999999999", 1e19},
      {"18446744073709551615", 18446744073709551616.0},
      {"12345678901234567890", 12345678901234567168.0},
      {"0." + std::string(400, '0') + "1e400", 0.1},
      {"0." + std::string(400, '0') + "1e700", 1e299},
      {"0." + std::string(300, '0') + "1", 1e-301},
      {"-0." + std::string(280, '0') + "12", -1.2e-281},
      {"2.4703282292062327e-324", 0.0},
      {"2.4703282292062328e-324", 4.9406564584124654e-324},
      {"-2.4703282292062327e-324", -0.0},
      {"1e-99999999999999999999999", 0.0},
      {"-1e-99999999999999999999999", -0.0},
      {"0e99999999999999999999999", 0.0},
      {"-0e99999999999999999999999", -0.0},
      {"1.7976931348623158e308", DBL_MAX},
      {midpoint.substr(0, 308) + "1", DBL_MAX},
      {midpoint.substr(0, 1) + "." + midpoint.substr(1, 307) + "1999999999e308", DBL_MAX},
      {"-" + midpoint.substr(0, 308) + "1", -DBL_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "number: " << c.read.substr(0, 60));
    Document doc;
    const Error err = doc.Parse(c.read);
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(Bits(doc.root().number()), Bits(c.want));
  }
}

TEST(JsonTest, NumbersThatBecomeInfiniteAreRefused) {
  const std::string midpoint(kOverflowMidpoint);
  const std::string cases[] = {
      midpoint,
      "-" + midpoint,
      midpoint + ".0",
      midpoint.substr(0, 1) + "." + midpoint.substr(1) + "e308",
      "1.7976931348623159e308",
      "1e309",
      "1e99999999999999999999999",
      "0.00000000000000000000001e99999999999999999999999",
      std::string(400, '9'),
      "[0,{\"k\":[" + midpoint + "]}]",
      "0." + std::string(400, '0') + "1e710",
      "1" + std::string(400, '0') + "e-91",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    Document doc;
    EXPECT_EQ(doc.Parse(text), errNumberOutOfRange);
  }
}

TEST(JsonTest, WrittenNumbersReadBackExactly) {
  std::mt19937_64 rng(20240101);
  std::uniform_int_distribution<int> exponent(-330, 310);
  std::uniform_int_distribution<uint64_t> mantissa(1, 99999999);
  for (int i = 0; i < 200000; ++i) {
    double value;
    if (i % 2 == 0) {
      const uint64_t bits = rng();
      std::memcpy(&value, &bits, sizeof value);
      if (!std::isfinite(value)) continue;
    } else {
      // Short decimals, the values payloads mostly carry.
      const std::string decimal =
          std::to_string(mantissa(rng)) + "e" + std::to_string(exponent(rng));
      value = std::strtod(decimal.c_str(), nullptr);
      if (!std::isfinite(value)) continue;
    }
    std::string text;
    AppendNumber(value, text);
    SCOPED_TRACE(text);
    Document doc;
    ASSERT_FALSE(doc.Parse(text));
    ASSERT_EQ(Bits(doc.root().number()), Bits(value));
    const double magnitude = std::fabs(value);
    const bool positional = value == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    ASSERT_EQ(text.find('e') == std::string::npos, positional);
  }
}

// Numbers are written from their text where it is already the written form, from their digits
// where they are few, by exact integer arithmetic for up to 19 digits and a small scale, and only
// otherwise from their double; every way must give the text that the double gives.
TEST(JsonTest, NumbersWriteLikeTheirDoubles) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 300000; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 24);
    std::string mantissa;
    for (int d = 0; d < digits; ++d) mantissa += static_cast<char>('0' + rng() % 10);
    std::string text = rng() % 2 ? "-" : "";
    const size_t point = rng() % (mantissa.size() + 1);
    if (point == 0 || rng() % 4 == 0) {
      text += "0." + std::string(rng() % 8, '0') + mantissa;
    } else {
      const std::string whole = mantissa.substr(0, point);
      text += whole.find_first_not_of('0') == std::string::npos
                  ? "0"
                  : whole.substr(whole.find_first_not_of('0'));
      if (point < mantissa.size()) text += "." + mantissa.substr(point);
    }
    if (rng() % 2) text += "e" + std::to_string(static_cast<int>(rng() % 660) - 330);
    SCOPED_TRACE(text);
    const double value = std::strtod(text.c_str(), nullptr);
    Document doc;
    if (!std::isfinite(value)) {
      EXPECT_EQ(doc.Parse(text), errNumberOutOfRange);
      continue;
    }
    ASSERT_FALSE(doc.Parse(text));
    std::string want;
    AppendNumber(value, want);
    std::string got;
    doc.Write(got);
    ASSERT_EQ(got, want);
    ASSERT_EQ(Bits(doc.root().number()), Bits(value));
  }
}

// Decimals and integers of 16 to 19 significant digits, the way most long ones reach a payload
// (doubles printed with more digits than they need), and their neighbours in the last digit: their
// written form is the text itself, the text cut short, the cut text with its last digit raised, or
// laid out anew when rounding carries; each must be what the double gives.
TEST(JsonTest, LongDecimalsWriteLikeTheirDoubles) {
  const std::string_view table[] = {
      "0.10000000000000001",       "0.29999999999999999",   "9.9999999999999999",
      "-93.239562867163429",       "54.279279844384291",    "0.0000012345678901234567",
      "0.00000099999999999999999", "99999999999999999.5",   "1.9999999999999999999",
      "0.30000000000000004441",    "123456.78901234567",    "-0.0000010000000000000001",
      "8.0000000000000000001",     "12345678901234567.891", "0.12345678901234567890",
      "9007199254740993",          "-9007199254740995",     "18014398509481985",
      "99999999999999999",         "9999999999999999999",   "123456789012345679",
  };
  std::vector<std::string> texts(std::begin(table), std::end(table));
  // Integers about the powers of two where doubles' steps grow from 2 to 2048.
  for (int power = 53; power <= 63; ++power) {
    for (uint64_t offset = 0; offset < 40; ++offset) {
      texts.push_back(std::to_string((uint64_t{1} << power) + offset));
      texts.push_back("-" + std::to_string((uint64_t{1} << power) - offset));
    }
  }
  std::mt19937_64 rng(11);
  for (int i = 0; i < 100000; ++i) {
    const double value = std::ldexp(1.0 + static_cast<double>(rng() >> 12) / 4503599627370496.0,
                                    static_cast<int>(rng() % 100) - 30);
    const int precision = 16 + static_cast<int>(rng() % 4);
    char text[64];
    std::snprintf(text, sizeof text, "%s%.*g", rng() % 2 ? "-" : "", precision, value);
    std::string base(text);
    if (base.find('e') != std::string::npos) continue;
    texts.push_back(base);
    // Neighbours a few units away in the last digit, carrying as they must.
    for (int delta : {-2, -1, 1, 2}) {
      std::string t = base;
      int carry = delta;
      for (size_t d = t.size(); d-- > 0 && carry != 0;) {
        if (t[d] < '0' || t[d] > '9') continue;
        const int digit = t[d] - '0' + carry;
        t[d] = static_cast<char>('0' + (digit % 10 + 10) % 10);
        carry = digit < 0 ? -1 : digit / 10;
      }
      if (carry == 0) texts.push_back(t);
    }
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const double value = std::strtod(text.c_str(), nullptr);
    std::string want;
    AppendNumber(value, want);
    ASSERT_EQ(Render(text), want);
  }
}

// Numbers of 16 to 19 digits in all, with or without a point or exponent, the point after any
// digit but the last, below 1 with up to seven zeros after the point, and with tails
// of 9s, 0s and halves, so that their written form is the text, its cut (before the point too), a
// raised cut, a patched integer, zero, or a new layout: each must be what the double gives, and
// what is said to be the text (verbatim, or its start) must be.
TEST(JsonTest, LongNumbersFormatLikeTheirDoubles) {
  std::mt19937_64 rng(13);
  const auto digit = [&rng] { return static_cast<char>('0' + rng() % 10); };
  for (int i = 0; i < 1000000; ++i) {
    const int total = 16 + i % 4;
    const int shape = static_cast<int>(rng() % 20);  // 0-15 a point, 16 below 1, else integer
    std::string digits;
    for (int d = 0; d < total; ++d) digits += digit();
    const int tail = 1 + static_cast<int>(rng() % 12);
    switch (rng() % 4) {
      case 0:
        std::fill(digits.end() - tail, digits.end(), '9');
        break;
      case 1:
        std::fill(digits.end() - tail, digits.end(), '0');
        if (rng() % 2) digits[digits.size() - tail] = '5';
        break;
      default:
        break;
    }
    std::string text = rng() % 2 ? "-" : "";
    if (shape <= 15) {
      const size_t whole = 1 + rng() % (total - 1);
      digits[0] = static_cast<char>('1' + rng() % 9);
      text += digits.substr(0, whole) + "." + digits.substr(whole);
    } else if (shape == 16) {
      const size_t zeros = rng() % 8;
      text += "0." + std::string(zeros, '0') + digits.substr(0, total - 1 - zeros);
    } else {
      digits[0] = static_cast<char>('1' + rng() % 9);
      text += digits;
    }
    if (rng() % 8 == 0) text += "e" + std::to_string(static_cast<int>(rng() % 61) - 30);
    SCOPED_TRACE(text);
    std::string want;
    AppendNumber(std::strtod(text.c_str(), nullptr), want);
    const NumberParts n = ScanNumber(text.data(), text.data() + text.size());
    ASSERT_EQ(n.end, text.data() + text.size());
    char written[kNumberRoom];
    const NumberForm form = FormatNumber(text.data(), n, written);
    if (form.verbatim) {
      ASSERT_EQ(text, want);
      continue;
    }
    ASSERT_NE(form.end, nullptr);
    ASSERT_EQ(std::string(written, form.end), want);
    if (form.in_text) {
      ASSERT_EQ(text.substr(0, want.size()), want);
    }
  }
}

TEST(JsonTest, StringsAreDecodedAndRepaired) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {R"("abc")", "abc"},
      {R"("")", ""},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u00E9\u20AC\uFFFF")", "A\xc3\xa9\xc3\xa9\xe2\x82\xac\xef\xbf\xbf"},
      {R"("\u0000")", "\0"sv},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("\uDBFF\uDFFF")", "\xf4\x8f\xbf\xbf"},
      // Unpaired surrogate escapes.
      {R"("\ud800")", "\xef\xbf\xbd"},
      {R"("\udc00")", "\xef\xbf\xbd"},
      {R"("\ud800x")", "\xef\xbf\xbdx"},
      {R"("\ud800\u0041")",
       "\xef\xbf\xbd"
       "A"},
      {R"("\ud800\n")", "\xef\xbf\xbd\n"},
      {R"("\ud800\ud800\udc00")", "\xef\xbf\xbd\xf0\x90\x80\x80"},
      {R"("\udc00\ud800")", "\xef\xbf\xbd\xef\xbf\xbd"},
      // Literal bytes: well-formed UTF-8 stays, each byte that begins no sequence becomes U+FFFD.
      {"\"\x7f\"", "\x7f"},
      {"\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"\"\xef\xbb\xbf\"", "\xef\xbb\xbf"},
      {"\"\xff\"", "\xef\xbf\xbd"},
      {"\"a\xff"
       "b\"",
       "a\xef\xbf\xbd"
       "b"},
      {"\"\x80\"", "\xef\xbf\xbd"},
      {"\"\xc0\x80\"", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\"\xc2\"", "\xef\xbf\xbd"},
      {"\"\xe2\x82\"", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\"\xe0\x9f\x80\"", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\"\xed\xa0\x80\"", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\"\xf0\x9f\x98\"", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\"\xf0\x8f\xbf\xbf\"", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\"\xf4\x90\x80\x80\"", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\"\xf5\x80\"", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\"\xe2\x82\xe2\x82\xac\"", "\xef\xbf\xbd\xef\xbf\xbd\xe2\x82\xac"},
      {"\"\\n\xff\xc3\xa9\"", "\n\xef\xbf\xbd\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text: " << testing::PrintToString(std::string(c.text)));
    Document doc;
    const Error err = doc.Parse(c.text);
    ASSERT_FALSE(err) << err.Message();
    ASSERT_EQ(doc.root().kind(), Kind::kString);
    EXPECT_EQ(doc.root().string(), c.want);
  }
}

// Every escape and every bad byte at every position of a longer string, so that the word-at-a-time
// scans of both reader and writer meet them in each lane.
TEST(JsonTest, SpecialBytesAtEveryPosition) {
  struct Case {
    std::string_view read;     // inside the quotes
    std::string_view decoded;  // the decoded bytes
    std::string_view written;  // inside the written quotes
  };
  const Case cases[] = {
      {"\\n", "\n", "\\n"},
      {"\\u0001", "\x01", "\\u0001"},
      {"<", "<", "\\u003c"},
      {">", ">", "\\u003e"},
      {"&", "&", "\\u0026"},
      {"\\\"", "\"", "\\\""},
      {"\\\\", "\\", "\\\\"},
      {"\xe2\x80\xa8", "\xe2\x80\xa8", "\\u2028"},
      {"\xe2\x80\xa9", "\xe2\x80\xa9", "\\u2029"},
      {"\xe2\x80\xa7", "\xe2\x80\xa7", "\xe2\x80\xa7"},
      {"\xe3\x80\xa8", "\xe3\x80\xa8", "\xe3\x80\xa8"},
      {"\xff", "\xef\xbf\xbd", "\xef\xbf\xbd"},
      {"\xc3\xa9", "\xc3\xa9", "\xc3\xa9"},
  };
  const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (const Case& c : cases) {
    for (size_t i = 0; i <= plain.size(); ++i) {
      SCOPED_TRACE(testing::Message()
                   << testing::PrintToString(std::string(c.read)) << " at " << i);
      const std::string head = plain.substr(0, i);
      const std::string tail = plain.substr(i);
      const std::string text = "\"" + head + std::string(c.read) + tail + "\"";
      Document doc;
      ASSERT_FALSE(doc.Parse(text));
      EXPECT_EQ(doc.root().string(), head + std::string(c.decoded) + tail);
      std::string out;
      doc.Write(out);
      EXPECT_EQ(out, "\"" + head + std::string(c.written) + tail + "\"");
    }
  }
}

TEST(JsonTest, StringEscapesWritten) {
  struct Case {
    std::string_view read;
    std::string_view written;
  };
  const Case cases[] = {
      {R"("\b\t\n\f\r")", R"("\b\t\n\f\r")"},
      {R"("\u0008\u0009\u000A\u000c\u000D")", R"("\b\t\n\f\r")"},
      {R"("\u0000\u0001\u001b\u001F\u000b")", R"("\u0000\u0001\u001b\u001f\u000b")"},
      {R"("x<y>z&")", R"("x\u003cy\u003ez\u0026")"},
      {R"("\u003C\u003e\u0026")", R"("\u003c\u003e\u0026")"},
      {R"("\u2028\u2029")", R"("\u2028\u2029")"},
      {R"("\/")", R"("/")"},
      {R"("\u007f\ufeff\ufffd\u00e9")", "\"\x7f\xef\xbb\xbf\xef\xbf\xbd\xc3\xa9\""},
      {R"("\ud800\ud83d\ude00")", "\"\xef\xbf\xbd\xf0\x9f\x98\x80\""},
      {"\"\xff\xe2\x82\xac\"", "\"\xef\xbf\xbd\xe2\x82\xac\""},
      {"\"\xe2\x80\"", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    EXPECT_EQ(Render(c.read), c.written);
  }
}

TEST(JsonTest, MembersSortedByKeyLastDuplicateWins) {
  struct Case {
    std::string_view read;
    std::string_view written;
  };
  const Case cases[] = {
      {R"({"b":1,"a":2,"B":3})", "{\n  \"B\": 3,\n  \"a\": 2,\n  \"b\": 1\n}"},
      {R"({"a":1,"a":2})", "{\n  \"a\": 2\n}"},
      {R"({"a":1,"b":0,"a":2})", "{\n  \"a\": 2,\n  \"b\": 0\n}"},
      {R"({"\u0061":1,"a":2})", "{\n  \"a\": 2\n}"},
      {R"({"a":2,"\u0061":1})", "{\n  \"a\": 1\n}"},
      {"{\"\xff\":1,\"\xfe\":2}", "{\n  \"\xef\xbf\xbd\": 2\n}"},
      {"{\"\\ud800\":3,\"\\ufffd\":4,\"\xff\":5}", "{\n  \"\xef\xbf\xbd\": 5\n}"},
      {R"({"ab":1,"a":2,"":3})", "{\n  \"\": 3,\n  \"a\": 2,\n  \"ab\": 1\n}"},
      {R"({"\u00e9":1,"\ud83d\ude00":2,"\uffff":3,"z":4})",
       "{\n  \"z\": 4,\n  \"\xc3\xa9\": 1,\n  \"\xef\xbf\xbf\": 3,\n  \"\xf0\x9f\x98\x80\": 2\n}"},
      {R"({"a":{"x":1},"a":[2]})", "{\n  \"a\": [\n    2\n  ]\n}"},
      {R"({"a\u0000b":1,"a":2})", "{\n  \"a\": 2,\n  \"a\\u0000b\": 1\n}"},
      {R"({"k":1,"k":2,"k":3,"j":0})", "{\n  \"j\": 0,\n  \"k\": 3\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    EXPECT_EQ(Render(c.read), c.written);
  }
}

// The decoded form of a key written between quotes in a text. The document refers to the text,
// which must outlive it.
std::string DecodedKey(const std::string& written) {
  const std::string quoted = "\"" + written + "\"";
  Document decode;
  EXPECT_FALSE(decode.Parse(quoted));
  return std::string(decode.root().string());
}

// The object's members are those of `want`, in its order (a std::map's: by key, bytewise).
void ExpectMembersAre(const Value& root, const std::map<std::string, int>& want) {
  ASSERT_EQ(root.size(), want.size());
  size_t at = 0;
  for (const auto& [key, value] : want) {
    ASSERT_EQ(root.KeyAt(at), key);
    ASSERT_EQ(root.At(at).number(), value);
    ++at;
  }
}

// Random objects of keys that share prefixes, differ in their 8th byte only, repeat or hold NUL
// bytes, small (sorted by counting places) and large (sorted with 16-byte prefixes): the members
// come out as a std::map of the keys orders them, each with the value read last.
TEST(JsonTest, MemberOrderIsThatOfAMapOfTheKeys) {
  const std::string pieces[] = {"",        "a", "b", "ab",       "user:",  "12345678", "1234567",
                                "\\u0000", "z", "Z", "\xc3\xa9", "x\\\"y", "p",        "q"};
  std::mt19937_64 rng(3);
  for (int i = 0; i < 4000; ++i) {
    const size_t members = i % 10 == 0 ? 17 + rng() % 200 : rng() % 17;
    std::map<std::string, int> want;
    std::string text = "{";
    for (size_t m = 0; m < members; ++m) {
      std::string key;
      for (int parts = static_cast<int>(rng() % 4); parts > 0; --parts) {
        key += pieces[rng() % std::size(pieces)];
      }
      text += (m ? ",\"" : "\"") + key + "\":" + std::to_string(m);
      want[DecodedKey(key)] = static_cast<int>(m);
    }
    text += "}";
    SCOPED_TRACE(text);
    Document doc;
    ASSERT_FALSE(doc.Parse(text));
    ASSERT_NO_FATAL_FAILURE(ExpectMembersAre(doc.root(), want));
    std::string rendered;
    doc.Write(rendered);
    ASSERT_EQ(rendered.size(), doc.WrittenSize());
  }
}

// Large objects (sorted by comparison, and from 1024 members by radix) whose keys all share a long
// start (some of it escaped), so that they are told apart only after it, or not at all:
// duplicates, keys that end where others go on, NUL bytes.
TEST(JsonTest, LargeObjectsOfKeysSharingTheirStartAreOrderedByKey) {
  const std::string starts[] = {"user:", "com.example.service.metrics.", "com.ex\\u0061mple.",
                                "0123456789abcdef0123456789"};
  const std::string pieces[] = {"", "a", "b", "ab", "\\u0000", "12345678", "z", "\\u00e9", "~"};
  std::mt19937_64 rng(5);
  for (int i = 0; i < 400; ++i) {
    const std::string& start = starts[i % std::size(starts)];
    const size_t members = i % 8 == 0 ? 1024 + rng() % 2000 : 17 + rng() % 300;
    std::map<std::string, int> want;
    std::string text = "{";
    for (size_t m = 0; m < members; ++m) {
      std::string key = start;
      for (int parts = static_cast<int>(rng() % 4); parts > 0; --parts) {
        key += pieces[rng() % std::size(pieces)];
      }
      if (rng() % 2) key += std::to_string(rng() % 100000);
      text += (m ? ",\"" : "\"") + key + "\":" + std::to_string(m);
      want[DecodedKey(key)] = static_cast<int>(m);
    }
    text += "}";
    SCOPED_TRACE(text.substr(0, 200));
    Document doc;
    ASSERT_FALSE(doc.Parse(text));
    ASSERT_NO_FATAL_FAILURE(ExpectMembersAre(doc.root(), want));
  }
}

// Random strings of escapes (in written form and not), markup, line separators, well-formed and
// broken UTF-8: whether a string is copied as it stands, rewritten while writing, or decoded for a
// key, it is written as its decoded form escaped.
TEST(JsonTest, StringsAreWrittenAsTheirDecodedFormEscaped) {
  const std::string pieces[] = {"abc",
                                "\\n",
                                "\\u0041",
                                "\\u00e9",
                                "\\u0080",
                                "\\u07FF",
                                "\\u0800",
                                "\\uD7FF",
                                "\\ue000",
                                "\\u2027",
                                "\\u202A",
                                "\\u001b",
                                "\\u001B",
                                "\\/",
                                "<",
                                "&",
                                ">",
                                "\xe2\x80\xa8",
                                "\xe2\x80\xa7",
                                "\xe3\x80\xa8",
                                "\xef\x80\xa9",
                                "\xff",
                                "\xc3",
                                "\xc3\xa9",
                                "\\ud83d",
                                "\\ude00",
                                "\\\"",
                                "\xf0\x9f\x98\x80",
                                "\\\\",
                                "0123456789abcdefghij"};
  std::mt19937_64 rng(11);
  for (int i = 0; i < 20000; ++i) {
    std::string body;
    for (int parts = static_cast<int>(rng() % 8); parts > 0; --parts) {
      body += pieces[rng() % std::size(pieces)];
    }
    SCOPED_TRACE(testing::PrintToString(body));
    const std::string quoted = body + "\"";
    std::string decoded;
    ASSERT_NE(DecodeString(quoted.data(), quoted.data(), quoted.data() + quoted.size(), decoded),
              nullptr);
    std::string written(WrittenStringSize(decoded), '\0');
    WriteString(decoded, written.data());
    const std::string text = "{\"" + body + "\":[\"" + body + "\"]}";
    ASSERT_EQ(Render(text), "{\n  " + written + ": [\n    " + written + "\n  ]\n}");
    Document doc;
    ASSERT_FALSE(doc.Parse(text));
    EXPECT_EQ(doc.WrittenSize(), written.size() * 2 + 18);
    EXPECT_EQ(doc.root().KeyAt(0), decoded);
    EXPECT_EQ(doc.root().At(0).At(0).string(), decoded);
  }
}

TEST(JsonTest, ManyMembersInReverseOrder) {
  std::string text = "{";
  for (int i = 999; i >= 0; --i) {
    text += "\"k" + std::to_string(1000 + i) + "\":" + std::to_string(i) + (i ? "," : "}");
  }
  std::string want = "{";
  for (int i = 0; i < 1000; ++i) {
    want +=
        "\n  \"k" + std::to_string(1000 + i) + "\": " + std::to_string(i) + (i < 999 ? "," : "");
  }
  want += "\n}";
  EXPECT_EQ(Render(text), want);
}

TEST(JsonTest, Layout) {
  struct Case {
    std::string_view read;
    std::string_view written;
  };
  const Case cases[] = {
      {"[]", "[]"},
      {"{}", "{}"},
      {" [ ] ", "[]"},
      {"[[]]", "[\n  []\n]"},
      {"[{}, []]", "[\n  {},\n  []\n]"},
      {R"({"a":{"b":{"c":[1,[true,false,null]]}}})",
       "{\n  \"a\": {\n    \"b\": {\n      \"c\": [\n        1,\n        [\n          true,\n"
       "          false,\n          null\n        ]\n      ]\n    }\n  }\n}"},
      {"\"s\"", "\"s\""},
      {"-0", "-0"},
      {"null", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    EXPECT_EQ(Render(c.read), c.written);
  }
}

TEST(JsonTest, NestingLimitCountsTheOutermostLevel) {
  struct Case {
    std::string open;
    std::string close;
    size_t unit;        // levels per `open`
    std::string inner;  // the innermost line
  };
  const Case cases[] = {
      {"[", "]", 1, "0"}, {"{\"a\":", "}", 1, "\"a\": 0"}, {"[{\"k\":", "}]", 2, "\"k\": 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    const size_t unit = c.unit;
    auto nested = [&](size_t levels) {
      std::string s;
      for (size_t i = 0; i < levels / unit; ++i) s += c.open;
      s += "0";
      for (size_t i = 0; i < levels / unit; ++i) s += c.close;
      return s;
    };
    const std::string deepest = nested(kMaxDepth);
    Document doc;
    EXPECT_FALSE(doc.Parse(deepest));
    std::string out;
    doc.Write(out);
    // The innermost value sits at level kMaxDepth on its own line.
    const size_t inner = out.find(c.inner + "\n");
    ASSERT_NE(inner, std::string::npos);
    EXPECT_EQ(out.rfind('\n', inner), inner - 2 * kMaxDepth - 1);
    EXPECT_EQ(out.back(), c.close.back());
    EXPECT_EQ(doc.Parse(nested(kMaxDepth + unit)), errTooDeep);
  }
  // The limit is on levels open at once, not on containers in total.
  std::string wide = "[";
  for (size_t i = 0; i < 2 * kMaxDepth; ++i) wide += i ? ",[]" : "[]";
  wide += "]";
  Document doc;
  EXPECT_FALSE(doc.Parse(wide));
  EXPECT_EQ(doc.Parse(std::string(kMaxDepth + 1, '[')), errTooDeep);
  EXPECT_EQ(doc.Parse(std::string(kMaxDepth, '[')), errSyntax);
}

// The size known after reading is the size written, whatever escapes, repairs, number forms and
// repeated keys do to the text; the writer stays within it and the slack.
TEST(JsonTest, WrittenSizeIsExact) {
  std::string repeated = "[[{";
  for (int i = 0; i < 1000; ++i) repeated += i ? ",\"k\":[0]" : "\"k\":[0]";
  repeated += "}]]";
  const std::string cases[] = {
      R"({"b":[1,2],"a":"x"})",
      R"(["<<<<<<<<<<&&&&&&&&&&", 1e20, "\u2028", "a\nb<", "\u00e9\/"])",
      R"(["\u0041\u0041\u0041\u0041", 1.000000000, 0e0, -0.0, 1E+2, 12345678901234567890])",
      "{\"\xff\":1,\"\xe2\x80\xa8\":[],\"<\":{},\"a\\n\":2,\"a\\u0041\":3,\"x\":\"\xc3\"}",
      R"({"a":{"x":[1,{"y":2,"y":3}]},"a":[],"b":{"c":{},"c":{"d":1}}})",
      repeated,
      "[]",
      "\"top\"",
      "-1.50e3",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    const std::string rendered = Render(text);
    Document doc;
    ASSERT_FALSE(doc.Parse(text));
    EXPECT_EQ(doc.WrittenSize(), rendered.size());
    EXPECT_FALSE(doc.Parse(text, rendered.size()));
    EXPECT_EQ(doc.Parse(text, rendered.size() - 1), errWrittenTooLarge);
    ASSERT_FALSE(doc.Parse(text));
    // Exactly the room promised, on the heap, so that AddressSanitizer sees any store past it.
    const std::unique_ptr<char[]> room(new char[rendered.size() + kWriteSlack]);
    const char* end = doc.WriteTo(room.get());
    EXPECT_EQ(std::string_view(room.get(), static_cast<size_t>(end - room.get())), rendered);
  }
}

// Values that no object holds count as soon as they are read, so a text is refused before its
// end once they pass the limit; values inside an object may yet be dropped by a repeated key.
TEST(JsonTest, WrittenLimitRefusesAsSoonAsItIsCertain) {
  std::string many = "[[[0";
  for (int i = 0; i < 1000; ++i) many += ",0";
  Document doc;
  // Cut short, but refused for its size before the reader gets to the end.
  EXPECT_EQ(doc.Parse(many, 1000), errWrittenTooLarge);
  EXPECT_EQ(doc.Parse(many), errSyntax);
  // Dropped by the repeated key, so not refused however long the first value would be written.
  const std::string dropped = R"({"a":)" + many.substr(1) + R"(]],"a":1})";
  ASSERT_FALSE(doc.Parse(dropped, 12));
  EXPECT_EQ(doc.WrittenSize(), 12u);
}

TEST(JsonTest, ValueAccess) {
  Document doc;
  ASSERT_FALSE(doc.Parse(R"({"b":[1,"x",{},[2]],"a":null,"b2":true,"b":[false,"y"]})"));
  const Value root = doc.root();
  ASSERT_EQ(root.kind(), Kind::kObject);
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(root.KeyAt(0), "a");
  EXPECT_EQ(root.KeyAt(1), "b");
  EXPECT_EQ(root.KeyAt(2), "b2");
  EXPECT_EQ(root.At(0).kind(), Kind::kNull);
  EXPECT_EQ(root.At(2).kind(), Kind::kTrue);
  const Value b = root.At(1);
  ASSERT_EQ(b.kind(), Kind::kArray);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b.At(0).kind(), Kind::kFalse);
  EXPECT_EQ(b.At(1).string(), "y");

  ASSERT_FALSE(doc.Parse(R"([1,"x\n",{"q":[]},[2]])"));
  const Value a = doc.root();
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a.At(0).number(), 1.0);
  EXPECT_EQ(a.At(1).string(), "x\n");
  EXPECT_EQ(a.At(2).KeyAt(0), "q");
  EXPECT_EQ(a.At(2).At(0).size(), 0u);
  EXPECT_EQ(a.At(3).At(0).number(), 2.0);
}

TEST(JsonTest, DocumentReuseStartsAfresh) {
  Document doc;
  ASSERT_FALSE(doc.Parse(R"({"z\n":"\u00e9\u00e9","y":[1,2,3]})"));
  EXPECT_EQ(doc.Parse(R"({"a":"\n",)"), errSyntax);
  ASSERT_FALSE(doc.Parse(R"({"b":"\t","a":[]})"));
  std::string out = "prefix:";
  doc.Write(out);
  EXPECT_EQ(out, "prefix:{\n  \"a\": [],\n  \"b\": \"\\t\"\n}");
  EXPECT_GT(doc.MemoryUsage(), 0u);
}

TEST(JsonTest, OverlongInputIsRefused) {
  const std::string text(kMaxInputSize + 1, ' ');
  Document doc;
  EXPECT_EQ(doc.Parse(text), errInputTooLarge);
}

}  // namespace
}  // namespace platform::json
