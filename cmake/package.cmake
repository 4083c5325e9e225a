# The Debian package: whatever cmake --install installs (see install.cmake and spq_command), under
# /usr, with the dependencies of its binaries.

# The .deb: cpack --config CPackConfig.cmake in the build folder, or the package workflow.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME spq-dump)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The summary names every command the package holds.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "inspect and check spq queue files: spq-dump, spq-check and spq-cat")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Diagnostic commands for the files of the spq file queue; they only ever read.\n"
  " - spq-dump shows what one queue file holds: whether its name and header are\n"
  "   valid, the header's metadata, and every message with its number, byte offset\n"
  "   and frame length, each followed by its payload (raw, or re-indented when it\n"
  "   is JSON). It can start at the position recorded in a .pos file.\n"
  " - spq-check says whether queue files, or whole folders of queues, are sound:\n"
  "   where and why each file's data ends, how far damage extends, missing\n"
  "   segments, and a consumer's backlog, as text or JSON Lines, with an exit\n"
  "   status for monitoring.\n"
  " - spq-cat writes the messages of queue files or folders of segments, in\n"
  "   order, as JSON Lines or raw payloads for scripts; it can start at a\n"
  "   consumer's position, take the last messages, and follow a live queue.")
set(SPQ_PACKAGE_MAINTAINER
  "spq maintainers <maintainers@users.noreply.c-seed-b4ec81f8.example>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${SPQ_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are those of the binaries, worked out by dpkg-shlibdeps (from dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
