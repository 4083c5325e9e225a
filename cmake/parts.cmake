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
  set(what ${arg_PART})
  set(needed_by "")
  if(arg_FOR)
    set(what ${arg_FOR})
    set(needed_by ", needed by ${arg_FOR},")
  endif()
  set(mode "${${arg_PART}}")
  if(mode STREQUAL "AUTO")
    set(enabled ON)
    if(NOT arg_FOUND)
      set(enabled OFF)
      message(STATUS "${what}: skipped, ${arg_NEED} not found (Debian packages: ${arg_PACKAGES})")
    endif()
  elseif(mode)
    if(NOT arg_FOUND)
      message(FATAL_ERROR "${arg_PART} is ON, but ${arg_NEED}${needed_by} was not found "
        "(Debian packages: ${arg_PACKAGES}; tools/deps lists what each kind of work needs)")
    endif()
    set(enabled ON)
  else()
    set(enabled OFF)
  endif()
  set(${result} ${enabled} PARENT_SCOPE)
endfunction()
