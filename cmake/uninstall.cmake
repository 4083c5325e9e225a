# Undoes the installs recorded in RECORD (see install.cmake): removes each file, then each folder
# that the installs created, deepest first, when nothing else has been put in it; then the record.
#
#   cmake -DRECORD=build/install_record.txt -P uninstall.cmake
if(NOT EXISTS "${RECORD}")
  message(FATAL_ERROR "nothing to uninstall: ${RECORD} not found (no cmake --install from here)")
endif()
file(STRINGS "${RECORD}" entries)

set(dirs)
foreach(entry ${entries})
  if(entry MATCHES "^file (.*)$")
    if(EXISTS "${CMAKE_MATCH_1}" OR IS_SYMLINK "${CMAKE_MATCH_1}")
      message(STATUS "Removing: ${CMAKE_MATCH_1}")
      file(REMOVE "${CMAKE_MATCH_1}")
    endif()
  elseif(entry MATCHES "^dir (.*)$")
    list(APPEND dirs "${CMAKE_MATCH_1}")
  endif()
endforeach()

# A folder's path sorts after its parent's, which is a prefix of it: descending order removes
# children first.
list(SORT dirs ORDER DESCENDING)
foreach(dir ${dirs})
  if(IS_DIRECTORY "${dir}")
    file(GLOB left LIST_DIRECTORIES true "${dir}/*" "${dir}/.*")
    if(left)
      message(STATUS "Keeping, not empty: ${dir}")
    else()
      message(STATUS "Removing: ${dir}")
      file(REMOVE_RECURSE "${dir}")
    endif()
  endif()
endforeach()
file(REMOVE "${RECORD}")
