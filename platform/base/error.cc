/*
 * Builds run-time errors as shared immutable nodes, each holding its full text and its cause, and
 * walks that chain to match errors by identity.
 */
#include "platform/base/error.h"

#include <utility>

namespace platform {

struct Error::Rep {
  std::string message;
  Error cause;
};

Error Error::New(std::string message) {
  return Error(std::make_shared<const Rep>(Rep{std::move(message), Error()}));
}

Error Error::Wrap(std::string prefix, const Error& cause) {
  prefix += cause.Message();
  // The joined text is stored here, so Message can return a view without walking the chain; the
  // copied cause keeps its own node alive.
  return Error(std::make_shared<const Rep>(Rep{std::move(prefix), cause}));
}

std::string_view Error::Message() const {
  if (fixed_ != nullptr) return fixed_->message();
  return made_ ? std::string_view(made_->message) : std::string_view();
}

Error Error::Cause() const { return made_ ? made_->cause : Error(); }

bool Error::Is(const Error& target) const {
  if (!target) return false;
  // Only made errors have causes; a fixed error ends the chain.
  for (const Error* e = this; *e; e = &e->made_->cause) {
    if (*e == target) return true;
    // A fixed error has no node, so stepping to its cause would dereference null.
    if (!e->made_) return false;
  }
  return false;
}

constinit const FixedError errEOF("EOF");
constinit const FixedError errUnexpectedEOF("unexpected EOF");
constinit const FixedError errOutOfMemory("cannot allocate memory");

}  // namespace platform
