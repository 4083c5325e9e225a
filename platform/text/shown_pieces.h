// Text bound for a terminal written in its shown form (terminal_safe.h) through a fixed buffer,
// so that a payload of any size costs the terminal no more memory than a pipe.
#ifndef PLATFORM_TEXT_SHOWN_PIECES_H_
#define PLATFORM_TEXT_SHOWN_PIECES_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/text/terminal_safe.h"

namespace platform {

// The most bytes of a shown form handed on at once: the size of the buffer it is made in.
inline constexpr size_t kShownPiece = size_t{64} << 10;

// Makes the shown form of texts in pieces of at most kShownPiece bytes, straight from the text,
// and hands each to a sink (called with a std::string_view that lasts until it returns). It holds
// nothing but its buffer and allocates nothing. The pieces of a text joined are its shown form;
// texts that each end on a character boundary may be shown one after the other, as one would be.
class ShownPieces {
 public:
  template <typename Sink>
  void Show(std::string_view text, ShownForm form, Sink&& sink) {
    ForEachShownPiece(text, form, buffer_, sink);
  }

 private:
  std::array<char, kShownPiece> buffer_;
};

}  // namespace platform

#endif  // PLATFORM_TEXT_SHOWN_PIECES_H_
