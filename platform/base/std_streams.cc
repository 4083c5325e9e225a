#include "platform/base/std_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/os_file.h"

namespace platform {

Error OpenClosedStandardStreams(ClosedStdout closed_stdout) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const bool read_only = fd == 0 || (fd == 1 && closed_stdout == ClosedStdout::kFailsWrites);
    // open(2) takes the lowest free descriptor, which is `fd`: those below it are open by now.
    int opened = ::open("/dev/null", read_only ? O_RDONLY : O_WRONLY);
    if (opened < 0) return FileError("open", "/dev/null", errno);
    if (opened != fd) {
      ::close(opened);
      return FileError("open", "/dev/null", EBADF);
    }
  }
  return Error();
}

}  // namespace platform
