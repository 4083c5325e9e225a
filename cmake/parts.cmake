# Optional parts of the build: the tests, the benchmarks and the fuzz targets. The tool itself needs
# only a compiler and CMake; each part needs more, and its cache variable says what to do when that
# is missing:
#   AUTO (the default)  build the part when what it needs is found, else skip it with one line;
#   ON                  the part is wanted, and what it needs missing is an error (test presets);
#   OFF                 never build it.

# spq_part(NAME DOC): declares the cache variable NAME, AUTO unless already set.
function(spq_part name doc)
  set(${name} AUTO CACHE STRING "${doc}: AUTO, ON or OFF")
  set_property(CACHE ${name} PROPERTY STRINGS AUTO ON OFF)
endfunction()

# spq_part_decide(RESULT PART name FOUND bool NEED text PACKAGES text [FOR what])
#
# Sets RESULT in the caller to ON when the part PART is to be built (or, with FOR, the piece of it
# named by what). FOUND says whether what it needs is there; NEED names that, and PACKAGES the
# Debian packages that hold it, for the messages.
function(spq_part_decide result)
  cmake_parse_arguments(arg "" "PART;FOUND;NEED;PACKAGES;FOR" "" ${ARGN})
  if(NOT arg_FOR)
    set(arg_FOR ${arg_PART})
  endif()
  set(mode "${${arg_PART}}")
  if(mode STREQUAL "AUTO")
    set(enabled ON)
    if(NOT arg_FOUND)
      set(enabled OFF)
      message(STATUS "${arg_FOR}: skipped, ${arg_NEED} not found (Debian: ${arg_PACKAGES})")
    endif()
  elseif(mode)
    if(NOT arg_FOUND)
      message(FATAL_ERROR "${arg_PART} is ON, but ${arg_NEED} (for ${arg_FOR}) was not found; "
        "on Debian, tools/deps installs it (${arg_PACKAGES})")
    endif()
    set(enabled ON)
  else()
    set(enabled OFF)
  endif()
  set(${result} ${enabled} PARENT_SCOPE)
endfunction()
