// Path handling: purely lexical cleaning and splitting, and making a path absolute against the
// current directory.
#ifndef PLATFORM_BASE_PATH_H_
#define PLATFORM_BASE_PATH_H_

#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace platform::path {

// The shortest path that names the same file as `path` by text alone; the disk is never consulted
// and links are not resolved. Runs of "/" become one, "." elements are removed, each ".." removes
// the element before it (a ".." directly under the root is dropped, a leading ".." of a relative
// path stays), no trailing "/" remains except in "/" itself, and an empty result is ".".
std::string Clean(std::string_view path);

// The last element of `path`, after trailing slashes are removed. "" gives "." and a path of only
// slashes gives "/".
std::string Base(std::string_view path);

// All but the last element of `path`, cleaned: "." when there is no directory part, "/" for a file
// in the root.
std::string Dir(std::string_view path);

// `a` and `b` joined with "/" and cleaned. An empty argument is left out; two empty ones give "".
std::string Join(std::string_view a, std::string_view b);

// The current directory. `pwd_env` is the value of the environment variable PWD, or nullptr when it
// is not set. PWD is used when it begins with "/" and names the same device and inode as ".", so
// that a directory reached through symbolic links keeps that form; then a failure to examine "." is
// the file error "stat .: ...". Otherwise the system's current directory is returned, whatever its
// length; its failure is "getwd: " and the system error text.
Result<std::string> Getwd(const char* pwd_env);

// `path` made absolute: a path beginning with "/" is only cleaned, any other is appended to
// Getwd(pwd_env) with a "/" and the result is cleaned. Fails only when Getwd fails, with its error.
Result<std::string> MakeAbsolute(std::string_view path, const char* pwd_env);

}  // namespace platform::path

#endif  // PLATFORM_BASE_PATH_H_
