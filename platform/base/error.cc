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
  return Error(std::make_shared<const Rep>(Rep{std::move(prefix), cause}));
}

const std::string& Error::Message() const {
  static const std::string kEmpty;
  return rep_ ? rep_->message : kEmpty;
}

Error Error::Cause() const { return rep_ ? rep_->cause : Error(); }

bool Error::Is(const Error& target) const {
  if (!target) return false;
  for (const Rep* r = rep_.get(); r != nullptr; r = r->cause.rep_.get()) {
    if (r == target.rep_.get()) return true;
  }
  return false;
}

const Error errEOF = Error::New("EOF");
const Error errUnexpectedEOF = Error::New("unexpected EOF");

}  // namespace platform
