#include "platform/text/printable.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <cstdint>

namespace platform {
namespace {

TEST(IsPrintableTest, KnownCharacters) {
  EXPECT_TRUE(IsPrintable(U' '));
  EXPECT_TRUE(IsPrintable(U'a'));
  EXPECT_TRUE(IsPrintable(U'~'));
  EXPECT_TRUE(IsPrintable(0x00E9));   // Ll
  EXPECT_TRUE(IsPrintable(0x0301));   // Mn
  EXPECT_TRUE(IsPrintable(0x4E00));   // first of a First/Last range
  EXPECT_TRUE(IsPrintable(0x9FFF));   // last of that range
  EXPECT_TRUE(IsPrintable(0xFFFD));   // So
  EXPECT_TRUE(IsPrintable(0x1F600));  // So
  EXPECT_TRUE(IsPrintable(0x323AF));  // last of CJK Extension H
  EXPECT_FALSE(IsPrintable(0x00));
  EXPECT_FALSE(IsPrintable(0x7F));
  EXPECT_FALSE(IsPrintable(0x85));    // Cc
  EXPECT_FALSE(IsPrintable(0xA0));    // Zs other than space
  EXPECT_FALSE(IsPrintable(0x2028));  // Zl
  EXPECT_FALSE(IsPrintable(0x200B));  // Cf
  EXPECT_FALSE(IsPrintable(0xD800));  // surrogate
  EXPECT_FALSE(IsPrintable(0xE000));  // private use (a First/Last range)
  EXPECT_FALSE(IsPrintable(0x0378));  // unassigned
  EXPECT_FALSE(IsPrintable(0x10FFFF));
  EXPECT_FALSE(IsPrintable(0x110000));
  EXPECT_FALSE(IsPrintable(0xFFFFFFFF));
}

// ICU 72 carries the same Unicode version as the data the table was generated from.
TEST(IsPrintableTest, MatchesIcuForEveryCodePoint) {
  UVersionInfo version;
  u_getUnicodeVersion(version);
  ASSERT_EQ(version[0], 15);
  ASSERT_EQ(version[1], 0);
  constexpr uint32_t kPrintableMask =
      U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
  int mismatches = 0;
  for (UChar32 c = 0; c <= 0x10FFFF && mismatches < 10; ++c) {
    const bool want = c == 0x20 || (U_GET_GC_MASK(c) & kPrintableMask) != 0;
    if (IsPrintable(static_cast<char32_t>(c)) != want) {
      ADD_FAILURE() << "U+" << std::hex << c << " want " << want;
      ++mismatches;
    }
  }
}

}  // namespace
}  // namespace platform
