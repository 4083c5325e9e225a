#include "platform/base/std_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/os_file.h"

namespace platform {

Error OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open(2) takes the lowest free descriptor, which is `fd`: those below it are open by now.
    int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) return FileError("open", "/dev/null", errno);
    if (opened != fd) {
      ::close(opened);
      return FileError("open", "/dev/null", EBADF);
    }
  }
  return Error();
}

}  // namespace platform
