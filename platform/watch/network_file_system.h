// Whether a folder lies on a file system whose changes can come from other machines, which
// inotify does not hear of.
#ifndef PLATFORM_WATCH_NETWORK_FILE_SYSTEM_H_
#define PLATFORM_WATCH_NETWORK_FILE_SYSTEM_H_

#include <string>

namespace platform {

// NFS, SMB and CIFS (both magic numbers), and FUSE, behind which anything may stand. False when
// the folder cannot be asked about.
bool IsNetworkFileSystem(const std::string& folder);

}  // namespace platform

#endif  // PLATFORM_WATCH_NETWORK_FILE_SYSTEM_H_
