# Where installed files go, and an uninstall. The commands install themselves (spq_command in the
# top CMakeLists.txt); what belongs to the whole package is here.
#
# CMake has no uninstall, and its install_manifest.txt is no ground for one: cpack rewrites it with
# the package's paths (/usr/bin/...), which are not this install's. So every install from this
# build folder records what it put where (files, and the folders it had to create) in
# install_record.txt, and the uninstall target removes exactly those, folders once empty.

# The Debian package's name, which its documentation folder carries too (cmake/package.cmake).
set(SPQ_PACKAGE_NAME spq-tools)

# The folders that the commands and the package install into; new commands use the same ones.
set(SPQ_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${SPQ_PACKAGE_NAME})
set(SPQ_INSTALL_DIRS ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1
  ${CMAKE_INSTALL_DATADIR}/bash-completion/completions ${SPQ_DOCDIR})
set(SPQ_INSTALL_RECORD ${PROJECT_BINARY_DIR}/install_record.txt)

# The first install rule: note the folders this install is about to create. The matching last rule
# (install_end.cmake) is added at the end of the top CMakeLists.txt.
install(CODE "set(spq_install_dirs \"${SPQ_INSTALL_DIRS}\")
set(spq_install_record \"${SPQ_INSTALL_RECORD}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install_begin.cmake)

# Debian keeps a package's copyright under its name; other installs get the same file.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${SPQ_DOCDIR})

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DRECORD=${SPQ_INSTALL_RECORD}
    -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  VERBATIM)
