#include "platform/base/error.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ErrorTest, EmptyErrorIsSuccess) {
  Error e;
  EXPECT_FALSE(e);
  EXPECT_EQ(e.Message(), "");
  EXPECT_FALSE(e.Is(errEOF));
  EXPECT_FALSE(e.Cause());
}

TEST(ErrorTest, WrapShowsCauseAndKeepsItMatchable) {
  Error inner = Error::Wrap("size 11 exceeds the limit 10: ", errEOF);
  Error outer = Error::Wrap("failed to read header size from file '/q/a.b.c.d.log': ", inner);
  EXPECT_EQ(outer.Message(),
            "failed to read header size from file '/q/a.b.c.d.log': size 11 exceeds the limit 10: "
            "EOF");
  EXPECT_TRUE(outer.Is(errEOF));
  EXPECT_TRUE(outer.Is(inner));
  EXPECT_TRUE(outer.Is(outer));
  EXPECT_FALSE(outer.Is(errUnexpectedEOF));
  EXPECT_EQ(outer.Cause(), inner);
}

TEST(ErrorTest, IdentityNotMessageDecidesMatching) {
  Error look_alike = Error::New("EOF");
  EXPECT_FALSE(look_alike.Is(errEOF));
  EXPECT_FALSE(look_alike == errEOF);
  EXPECT_EQ(errEOF.Message(), "EOF");
  EXPECT_EQ(errUnexpectedEOF.Message(), "unexpected EOF");
}

}  // namespace
}  // namespace platform
