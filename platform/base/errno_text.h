// The system error texts used in file errors.
#ifndef PLATFORM_BASE_ERRNO_TEXT_H_
#define PLATFORM_BASE_ERRNO_TEXT_H_

#include <string>

namespace platform {

// The C library's message for `errnum` with its first letter lower-cased (a leading all-capital
// abbreviation keeps its case), e.g. "no such file or directory". 0, the unassigned 41 and 58,
// negative numbers and numbers above 132 are written "errno N".
std::string ErrnoText(int errnum);

}  // namespace platform

#endif  // PLATFORM_BASE_ERRNO_TEXT_H_
