#include "platform/regex/pattern.h"

#include <re2/re2.h>

#include <optional>

#include "platform/base/str_cat.h"
#include "platform/text/byte_search.h"

namespace platform {
namespace {

// RE2's memory budget for one expression: its program and the states its matcher caches. Past it
// a match goes on more slowly, never fails; the default (8 MiB) would let a few patterns take
// more memory than the whole command should.
constexpr int64_t kMaxMemory = int64_t{2} << 20;

// The bytes that mean something in RE2's syntax; an expression with none of them matches itself.
constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}";

bool IsLiteral(std::string_view expression) {
  return expression.find_first_of(kSpecial) == std::string_view::npos;
}

}  // namespace

struct Pattern::Compiled {
  // A literal is searched for as bytes (platform/text/byte_search.h), which is faster than the
  // matcher even with the prefix search RE2 does for it (bench/find_bench).
  std::optional<std::string> literal;
  std::unique_ptr<RE2> re;
};

Pattern::Pattern(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;
Pattern::~Pattern() = default;

Result<Pattern> Pattern::Compile(std::string_view expression) {
  RE2::Options options;
  options.set_log_errors(false);  // the caller says what is wrong, once, in its own words
  options.set_max_mem(kMaxMemory);
  auto compiled = std::make_unique<Compiled>();
  compiled->re =
      std::make_unique<RE2>(re2::StringPiece(expression.data(), expression.size()), options);
  if (!compiled->re->ok()) return Error::New(compiled->re->error());
  if (IsLiteral(expression)) compiled->literal.emplace(expression);
  return Pattern(std::move(compiled));
}

bool Pattern::Matches(std::string_view text) const {
  if (compiled_->literal) {
    const std::string& literal = *compiled_->literal;
    return FindBytes(text, literal) != std::string_view::npos;
  }
  return compiled_->re->Match(re2::StringPiece(text.data(), text.size()), 0, text.size(),
                              RE2::UNANCHORED, nullptr, 0);
}

}  // namespace platform
