// Building a line or a message from pieces: StrCat("offset=", offset, "\n").
//
// A piece is text (std::string, std::string_view or a C string), taken byte for byte, or an
// integer, written in plain decimal with a leading "-" when negative. Nothing is allocated but the
// result: StrAppend onto a cleared string whose capacity suffices allocates nothing at all.
#ifndef PLATFORM_BASE_STR_CAT_H_
#define PLATFORM_BASE_STR_CAT_H_

#include <charconv>
#include <concepts>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {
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
    text_ = std::string_view(digits_, std::to_chars(digits_, digits_ + sizeof digits_, value).ptr);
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
