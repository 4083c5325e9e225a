/*
 * Checks Error, which is matched by identity and not by text, and Result, which holds either a
 * value or an error. Wrapped errors are followed through their causes, both for matching and for
 * the full message. Three namespace-scope objects are filled before main runs, and a later test
 * reads them to show that fixed errors already match at that time. The other tests build what they
 * need themselves.
 */
#include "platform/base/error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace platform {
namespace {

// errEOF is defined in error.cc. These run during static initialisation, in whatever order the
// linker gives the two files: being constant-initialised, errEOF is complete before either runs.
constinit Error constant_eof = errEOF;
const Error early_wrap = Error::Wrap("early: ", errEOF);
const bool early_match = early_wrap.Is(errEOF) && !early_wrap.Is(errUnexpectedEOF);

TEST(ErrorTest, EmptyErrorIsSuccess) {
  Error e;
  EXPECT_FALSE(e);
  EXPECT_EQ(e.Message(), "");
  EXPECT_FALSE(e.Is(errEOF));
  // An empty error matches nothing, itself included, so Is cannot tell whether two errors are both
  // success.
  EXPECT_FALSE(e.Is(e));
  EXPECT_FALSE(e.Cause());
}

TEST(ErrorTest, WrapShowsCauseAndKeepsItMatchable) {
  Error inner = Error::Wrap("size 11 exceeds the limit 10: ", errEOF);
  Error outer = Error::Wrap("failed to read header size from file '/q/a.b.c.d.log': ", inner);
  // The message is each wrap's text followed by its cause's message; the ": " between them comes
  // from the wrapping text.
  EXPECT_EQ(outer.Message(),
            "failed to read header size from file '/q/a.b.c.d.log': size 11 exceeds the limit 10: "
            "EOF");
  EXPECT_TRUE(outer.Is(errEOF));
  EXPECT_TRUE(outer.Is(inner));
  EXPECT_TRUE(outer.Is(outer));
  EXPECT_FALSE(outer.Is(errUnexpectedEOF));
  EXPECT_EQ(outer.Cause(), inner);
  EXPECT_EQ(inner.Cause(), errEOF);
  EXPECT_FALSE(Error(errEOF).Cause());
  EXPECT_EQ(Error::Wrap("alone", Error()).Message(), "alone");
  EXPECT_FALSE(Error::Wrap("alone", Error()).Cause());
}

TEST(ErrorTest, IdentityNotMessageDecidesMatching) {
  Error look_alike = Error::New("EOF");
  EXPECT_FALSE(look_alike.Is(errEOF));
  EXPECT_FALSE(look_alike == errEOF);
  // Each New makes an error of its own, so equal texts do not make two errors equal.
  EXPECT_FALSE(look_alike == Error::New("EOF"));
  EXPECT_TRUE(look_alike == look_alike);
  static constinit const FixedError other_eof("EOF");
  EXPECT_FALSE(Error(other_eof) == errEOF);
  EXPECT_FALSE(Error::Wrap("x: ", other_eof).Is(errEOF));
  EXPECT_EQ(Error(errEOF).Message(), "EOF");
  EXPECT_EQ(Error(errUnexpectedEOF).Message(), "unexpected EOF");
}

TEST(ErrorTest, FixedErrorsMatchFromStaticInitialisers) {
  EXPECT_TRUE(early_match);
  EXPECT_EQ(early_wrap.Message(), "early: EOF");
  EXPECT_EQ(constant_eof, errEOF);
  EXPECT_EQ(constant_eof.Message(), "EOF");
}

TEST(ResultTest, HoldsAValueOrAnError) {
  Result<std::string> value = std::string("text");
  EXPECT_FALSE(value.err());
  EXPECT_EQ(value.value(), "text");

  Result<std::string> made = Error::New("failed");
  EXPECT_EQ(made.err().Message(), "failed");

  Result<std::string> fixed = errEOF;
  EXPECT_EQ(fixed.err(), errEOF);
}

// A type without a default constructor, and one that can only be moved.
struct NoDefault {
  explicit NoDefault(int v) : value(v) {}
  int value;
};

Result<NoDefault> Half(int n) {
  if (n % 2 != 0) return Error::Wrap("odd: ", errUnexpectedEOF);
  // Value and error both convert to Result: Half(8) holds 4, Half(7) the wrapped error.
  return NoDefault(n / 2);
}

TEST(ResultTest, NeedsNoDefaultConstructorAndMovesItsValueOut) {
  EXPECT_EQ(Half(8).value().value, 4);
  EXPECT_TRUE(Half(7).err().Is(errUnexpectedEOF));
  EXPECT_EQ(Half(7).err().Message(), "odd: unexpected EOF");

  Result<std::unique_ptr<int>> owned = std::make_unique<int>(5);
  std::unique_ptr<int> taken = std::move(owned.value());
  EXPECT_EQ(*taken, 5);
}

}  // namespace
}  // namespace platform
