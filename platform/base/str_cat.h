// Building a line or a message from pieces: StrCat("offset=", offset, "\n").
//
// A piece is text (std::string, std::string_view or a C string), taken byte for byte, or an
// integer, written in plain decimal with a leading "-" when negative. Nothing is allocated but the
// result: StrAppend onto a cleared string whose capacity suffices allocates nothing at all.
#ifndef PLATFORM_BASE_STR_CAT_H_
#define PLATFORM_BASE_STR_CAT_H_

#include <charconv>
#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {
namespace str_cat_internal {

// One piece, as text. An integer is formatted into the piece's own digits.
class Piece {
 public:
  Piece(std::string_view text) : text_(text) {}  // NOLINT: implicit on purpose

  // Characters and booleans are left out: 'x' and true are not numbers to be written.
  template <std::integral Int>
  requires(!std::same_as<Int, bool> && !std::same_as<Int, char>)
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

void Append(std::string& out, std::initializer_list<std::string_view> pieces);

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
