/*
 * Cleans, splits and joins paths by text, and asks the system for the current directory when a
 * relative path must become absolute. Clean does the central work: Dir, Join and MakeAbsolute pass
 * what they build through it, while Base cuts its answer straight out of the input. MakeAbsolute
 * calls Getwd for a path without a leading slash, and Getwd turns to getcwd when PWD does not
 * prove itself.
 */
#include "platform/base/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/errno_text.h"
#include "platform/base/os_file.h"
#include "platform/base/str_cat.h"

namespace platform::path {
namespace {

std::string_view TrimTrailingSlashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The system's own answer. The buffer grows on ERANGE; the C library builds names longer than the
// kernel's page-sized limit itself, so no length is refused here.
Result<std::string> SystemGetwd() {
  std::string buf(4096, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      buf.resize(std::strlen(buf.data()));
      return buf;
    }
    int err = errno;
    if (err == EINTR) continue;
    // Doubling runs from 4096 bytes up to 1 GiB; if even that is too small, ERANGE is returned as
    // an error.
    if (err == ERANGE && buf.size() < (size_t{1} << 30)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    return Error::New(StrCat("getwd: ", ErrnoText(err)));
  }
}

}  // namespace

std::string Clean(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> elems;
  size_t start = 0;
  // The bound is inclusive, so "a/" gets a last pass at start 2 for the empty element after the
  // slash, which is skipped. That pass moves start past the size and ends the loop.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view elem = path.substr(start, end - start);
    start = end + 1;
    if (elem.empty() || elem == ".") continue;
    // "a/../.." pushes "a", pops it, then keeps the second ".." because nothing is left to pop.
    if (elem != "..") {
      elems.push_back(elem);
    } else if (!elems.empty() && elems.back() != "..") {
      elems.pop_back();
    } else if (!rooted) {
      // A relative path cannot climb above its start by text alone, so the ".." stays.
      elems.push_back(elem);
    }
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < elems.size(); ++i) {
    if (i > 0) out += '/';
    out += elems[i];
  }
  if (out.empty()) out = ".";
  return out;
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  std::string_view trimmed = TrimTrailingSlashes(path);
  if (trimmed.empty()) return "/";
  size_t slash = trimmed.rfind('/');
  return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::string Dir(std::string_view path) {
  std::string_view trimmed = TrimTrailingSlashes(path);
  if (trimmed.empty()) return path.empty() ? "." : "/";
  size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Keeping the slash in the slice makes "/a" yield "/"; without it Clean would get an empty text
  // and answer ".".
  return Clean(trimmed.substr(0, slash + 1));
}

std::string Join(std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? "" : Clean(b);
  if (b.empty()) return Clean(a);
  return Clean(StrCat(a, "/", b));
}

Result<std::string> Getwd(const char* pwd_env) {
  if (pwd_env != nullptr && pwd_env[0] == '/') {
    struct stat dot {};
    if (::stat(".", &dot) != 0) return FileError("stat", ".", errno);
    struct stat pwd {};
    // stat follows links, so a PWD that goes through one still matches "."; one that cannot be
    // examined is passed over without an error. The text is returned as given, not cleaned.
    if (::stat(pwd_env, &pwd) == 0 && SameFile(dot, pwd)) return std::string(pwd_env);
  }
  return SystemGetwd();
}

Result<std::string> MakeAbsolute(std::string_view path, const char* pwd_env) {
  if (!path.empty() && path.front() == '/') return Clean(path);
  Result<std::string> wd = Getwd(pwd_env);
  if (wd.err()) return wd.err();
  StrAppend(wd.value(), "/", path);
  return Clean(wd.value());
}

}  // namespace platform::path
