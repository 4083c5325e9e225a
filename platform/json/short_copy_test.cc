#include "platform/json/short_copy.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

namespace platform::json {
namespace {

// Every size around the copies' boundaries, from a piece that is exactly its bytes on the heap
// (AddressSanitizer reports a read past it) into a buffer whose bytes around the target must
// stay as they were.
TEST(ShortCopyTest, CopiesExactlyThePiece) {
  for (size_t n = 0; n <= 80; ++n) {
    const std::unique_ptr<char[]> piece(new char[n == 0 ? 1 : n]);
    for (size_t i = 0; i < n; ++i) piece[i] = static_cast<char>('a' + i % 26);
    std::string out(n + 16, '#');
    CopyBytes(out.data() + 8, piece.get(), n);
    EXPECT_EQ(out, std::string(8, '#') + std::string(piece.get(), n) + std::string(8, '#'))
        << "size " << n;
  }
}

}  // namespace
}  // namespace platform::json
