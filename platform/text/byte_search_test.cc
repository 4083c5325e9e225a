#include "platform/text/byte_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace platform {
namespace {

// Against the standard library's search, for every needle cut from texts of every length, at
// every place, so that each lands in the block loop and in the tail.
TEST(FindBytesTest, AgreesWithTheStandardSearch) {
  const std::string text =
      R"({"seq":9007199254741002,"id":"a b","x":"  \"seq\" ",  "ab":[1,2,3],"q":""})"
      "\xc3\xa9\xff end";
  for (size_t size = 0; size <= text.size(); ++size) {
    const std::string_view haystack = std::string_view(text).substr(0, size);
    for (size_t at = 0; at < text.size(); ++at) {
      for (size_t n = 0; n <= 12 && at + n <= text.size(); ++n) {
        const std::string_view needle = std::string_view(text).substr(at, n);
        ASSERT_EQ(FindBytes(haystack, needle), haystack.find(needle))
            << size << " [" << needle << "]";
        if (!needle.empty()) {
          ASSERT_EQ(ByteNeedle(needle).FindIn(haystack), haystack.find(needle))
              << size << " [" << needle << "]";
        }
        // The stop byte counts at every place, also in the last ones, where the needle no
        // longer fits.
        for (char stop : {'\\', 'd', '"'}) {
          ASSERT_EQ(FindBytesOrByte(haystack, needle, stop),
                    needle.empty() ? 0 : std::min(haystack.find(needle), haystack.find(stop)))
              << size << " [" << needle << "] " << stop;
        }
      }
    }
  }
  for (std::string_view needle : {"\"\"", "  ", "\" \"", "zz", "\"seq\":9", "end!"}) {
    EXPECT_EQ(FindBytes(text, needle), text.find(needle)) << needle;
  }
}

}  // namespace
}  // namespace platform
