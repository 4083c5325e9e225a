/*
 * Sums the piece sizes before copying, so that the appends that follow find the room already
 * reserved.
 */
#include "platform/base/str_cat.h"

namespace platform::str_cat_internal {

void Append(std::string& out, std::initializer_list<std::string_view> pieces) {
  size_t size = out.size();
  for (std::string_view piece : pieces) size += piece.size();
  out.reserve(size);
  for (std::string_view piece : pieces) out.append(piece);
}

}  // namespace platform::str_cat_internal
