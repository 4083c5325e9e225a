# The Debian package: whatever cmake --install installs (see install.cmake and spq_command), under
# /usr, with the dependencies of its binaries.

# The .deb: cpack --config CPackConfig.cmake in the build folder, or the package workflow.
set(CPACK_GENERATOR DEB)
# Named for the three commands it holds. Up to 0.1.0 it was named spq-dump, for the first of them;
# it takes that package's place (and its files), so that installing it over the old one removes
# the old one, and the old name still finds it.
set(CPACK_PACKAGE_NAME ${SPQ_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_CONFLICTS spq-dump)
set(CPACK_DEBIAN_PACKAGE_REPLACES spq-dump)
set(CPACK_DEBIAN_PACKAGE_PROVIDES spq-dump)
# The completions need the bash-completion package's loader to be found at all.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The summary names every command the package holds.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "inspect and check spq queue files: spq-dump, spq-check and spq-cat")
# Each line below gets one space in front of it in the control file: the list's lines, with one
# more, are shown as they are. The description ends in a line feed, or CPack strips the last
# line's indentation away.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Diagnostic commands for the files of the spq file queue; they only ever read.\n"
  " - spq-dump shows what one queue file holds: whether its name and header\n"
  "   are valid, the header's metadata, and every message with its number, byte\n"
  "   offset and frame length, each followed by its payload (raw, or re-indented\n"
  "   when it is JSON). It can start at the position recorded in a .pos file.\n"
  " - spq-check says whether queue files, or whole folders of queues, are\n"
  "   sound: where and why each file's data ends, how far damage extends,\n"
  "   missing segments, and a consumer's backlog, as text or JSON Lines, with an\n"
  "   exit status for monitoring.\n"
  " - spq-cat writes the messages of queue files or folders of segments, in\n"
  "   order, as JSON Lines or raw payloads for scripts; it can start at a\n"
  "   consumer's position, take the last messages, and follow a live queue.\n")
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
