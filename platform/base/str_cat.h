// Building a line or a message from pieces: StrCat("offset=", offset, "\n").
//
// A piece is text (std::string, std::string_view or a C string), taken byte for byte, or an
// integer, written in plain decimal with a leading "-" when negative. Nothing is allocated but the
// result: StrAppend onto a cleared string whose capacity suffices allocates nothing at all.
#ifndef PLATFORM_BASE_STR_CAT_H_
#define PLATFORM_BASE_STR_CAT_H_

#include <concepts>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {
// Writes the decimal digits of x (at most 20) so that they end at `end`, two at a time from a
// table of pairs, and returns where they begin. The listing formats three numbers for every
// message, which made the general conversion's digit counting and loop a noticeable share of a
// raw listing.
inline char* WriteDecimal(uint64_t x, char* end) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  while (x >= 100) {
    end -= 2;
    std::memcpy(end, kPairs + 2 * (x % 100), 2);
    x /= 100;
  }
  if (x >= 10) {
    end -= 2;
    std::memcpy(end, kPairs + 2 * x, 2);
  } else {
    *--end = static_cast<char>('0' + x);
  }
  return end;
}

namespace str_cat_internal {

// The integers written as numbers. Characters and booleans are left out: 'x' and true are not
// numbers to be written.
template <typename T>
concept Number = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

// One piece, as text. A number is formatted into the piece's own digits.
class Piece {
 public:
  Piece(std::string_view text) : text_(text) {}  // NOLINT: implicit on purpose

  template <Number Int>
  Piece(Int value) {  // NOLINT: implicit on purpose
    char* const end = digits_ + sizeof digits_;
    char* begin;
    if constexpr (std::is_signed_v<Int>) {
      const auto wide = static_cast<int64_t>(value);
      // Negated in unsigned arithmetic, which also holds the magnitude of the most negative value.
      begin = WriteDecimal(wide < 0 ? 0 - static_cast<uint64_t>(wide) : static_cast<uint64_t>(wide),
                           end);
      if (wide < 0) *--begin = '-';
    } else {
      begin = WriteDecimal(static_cast<uint64_t>(value), end);
    }
    text_ = std::string_view(begin, static_cast<size_t>(end - begin));
  }

  Piece(const Piece&) = delete;
  Piece& operator=(const Piece&) = delete;

  std::string_view text() const { return text_; }

 private:
  char digits_[20];  // a sign and 19 digits, or 20 digits unsigned
  std::string_view text_;
};

// Inline, so that where it is used the number of pieces and the sizes of literal pieces are known
// and their copies become plain moves: the listing builds a line per message with it.
//
// Inlined into a function that starts from an empty string, g++ 12 takes the resized string for
// its short inline buffer and warns of copying past it, which cannot happen (the same kind of false
// positive as -Wrestrict in std::string concatenation).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
inline void Append(std::string& out, std::initializer_list<std::string_view> pieces) {
  const size_t old_size = out.size();
  size_t size = old_size;
  for (std::string_view piece : pieces) size += piece.size();
  out.resize(size);
  char* at = out.data() + old_size;
  for (std::string_view piece : pieces) {
    // An empty view may hold a null pointer, which memcpy must not be given.
    if (!piece.empty()) std::memcpy(at, piece.data(), piece.size());
    at += piece.size();
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace str_cat_internal

// The pieces written one after the other.
template <typename... Pieces>
[[nodiscard]] std::string StrCat(const Pieces&... pieces) {
  std::string out;
  str_cat_internal::Append(out, {str_cat_internal::Piece(pieces).text()...});
  return out;
}

// The pieces written at the end of `out`, which grows at most once. No piece may point into `out`.
template <typename... Pieces>
void StrAppend(std::string& out, const Pieces&... pieces) {
  str_cat_internal::Append(out, {str_cat_internal::Piece(pieces).text()...});
}

}  // namespace platform

#endif  // PLATFORM_BASE_STR_CAT_H_
