/*
 * Defines the error that refusals of non-regular files are matched against.
 */
#include "platform/base/file.h"

namespace platform {

constinit const FixedError errNotRegularFile("not a regular file");

}  // namespace platform
