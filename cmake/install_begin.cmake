# Run by cmake --install before any file is copied: finds which of the folders in spq_install_dirs,
# and of their parents, do not exist yet, so that an uninstall can remove them again.
# Sets spq_created_dirs (absolute, under DESTDIR) and spq_record_install.

# cpack installs into a staging folder of its own; that install is not the user's.
set(spq_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
if(spq_root MATCHES "/_CPack_Packages/")
  set(spq_record_install OFF)
  return()
endif()
set(spq_record_install ON)

set(spq_created_dirs)
foreach(spq_dir ${spq_install_dirs})
  if(IS_ABSOLUTE "${spq_dir}")
    set(spq_dir "$ENV{DESTDIR}${spq_dir}")
  else()
    set(spq_dir "${spq_root}/${spq_dir}")
  endif()
  while(NOT EXISTS "${spq_dir}")
    list(APPEND spq_created_dirs "${spq_dir}")
    get_filename_component(spq_dir "${spq_dir}" DIRECTORY)
  endwhile()
endforeach()
