/*
 * Compares the file system type that statfs gives with a fixed list.
 */
#include "platform/watch/network_file_system.h"

#include <sys/vfs.h>

#include <cstdint>

namespace platform {

bool IsNetworkFileSystem(const std::string& folder) {
  struct statfs fs {};
  if (::statfs(folder.c_str(), &fs) != 0) return false;
  // Narrowed to unsigned 32 bits, so a sign-extended f_type still matches constants with the top
  // bit set.
  const auto type = static_cast<uint32_t>(fs.f_type);
  return type == 0x6969 || type == 0x517B || type == 0xFF534D42u || type == 0xFE534D42u ||
         type == 0x65735546;
}

}  // namespace platform
