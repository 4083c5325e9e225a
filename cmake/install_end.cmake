# Run by cmake --install after the last file is copied: adds the files installed (as absolute
# paths, DESTDIR included) and the folders created to spq_install_record, whose earlier entries
# stay, so that one uninstall undoes every install made from this build folder.
if(NOT spq_record_install)
  return()
endif()

set(spq_entries)
if(EXISTS "${spq_install_record}")
  file(STRINGS "${spq_install_record}" spq_entries)
endif()
foreach(spq_file ${CMAKE_INSTALL_MANIFEST_FILES})
  list(APPEND spq_entries "file $ENV{DESTDIR}${spq_file}")
endforeach()
foreach(spq_dir ${spq_created_dirs})
  list(APPEND spq_entries "dir ${spq_dir}")
endforeach()
list(REMOVE_DUPLICATES spq_entries)
list(JOIN spq_entries "\n" spq_text)
file(WRITE "${spq_install_record}" "${spq_text}\n")
