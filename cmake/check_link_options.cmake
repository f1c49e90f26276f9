# Run as a test: no build file links a library with "no undefined names" except through
# HALVANE_NO_UNDEFINED, which is empty in the sanitizer and fuzz builds (their runtimes come with
# the programs, so their libraries always miss names). A literal flag breaks those builds only,
# which the ordinary build never shows.
file(GLOB_RECURSE build_files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/CMakeLists.txt ${SOURCE_DIR}/*/CMakeLists.txt
     ${SOURCE_DIR}/*.cmake)
set(found "")
foreach(file ${build_files})
  if(file MATCHES "^build" OR file MATCHES "/\\.git/" OR file STREQUAL "cmake/check_link_options.cmake")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "no-undefined|-z,defs|-zdefs|-z defs" AND NOT line MATCHES "set\\(HALVANE_NO_UNDEFINED ")
      string(APPEND found "  ${file}:${number}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "link with \${HALVANE_NO_UNDEFINED} instead of the flag itself:\n${found}")
endif()
