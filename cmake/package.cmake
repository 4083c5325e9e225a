# The Debian package: whatever cmake --install installs (see install.cmake and spq_command), under
# /usr, with the dependencies of its binaries.

# The .deb: cpack --config CPackConfig.cmake in the build folder, or the package workflow.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME spq-dump)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "spq-dump shows what one file of the spq file queue holds: whether its name and\n"
  "header are valid, the header's metadata, and every message with its number,\n"
  "byte offset and frame length, each followed by its payload (raw, or re-indented\n"
  "when it is JSON). It can start at the position recorded in a .pos file. It only\n"
  "ever reads.")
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
