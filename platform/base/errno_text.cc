#include "platform/base/errno_text.h"

#include <cctype>
#include <cstring>

#include "platform/base/str_cat.h"

namespace platform {
namespace {

// A leading word such as "RFS" or "STREAMS" is an abbreviation and keeps its capitals.
bool StartsWithAbbreviation(const std::string& text) {
  return text.size() >= 2 && std::isupper(static_cast<unsigned char>(text[0])) &&
         std::isupper(static_cast<unsigned char>(text[1]));
}

}  // namespace

std::string ErrnoText(int errnum) {
  // 133 (EHWPOISON) and above, and the two numbers Linux leaves unassigned, have no text of ours.
  const char* desc = nullptr;
  if (errnum > 0 && errnum <= 132 && errnum != 41 && errnum != 58) {
    // The locale-independent description: the text does not change with LANG.
    desc = strerrordesc_np(errnum);
  }
  if (desc == nullptr) return StrCat("errno ", errnum);
  std::string text(desc);
  if (!StartsWithAbbreviation(text)) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

}  // namespace platform
