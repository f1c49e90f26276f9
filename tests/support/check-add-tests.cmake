# Checks the entries HalvaneAddTests.cmake writes for a program's list of cases:
#   cmake -DWORK=<folder, made anew> -P check-add-tests.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/HalvaneAddTests.cmake)

if(LIST_BROKEN)
  halvane_add_tests(PROGRAM broken EXECUTABLE ${WORK}/broken WORKING_DIR ${WORK} CTEST_FILE ${WORK}/none.cmake
                    SEPARATE ${WORK}/none.txt TIMEOUT 30)
  return()
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# A program that only lists its cases, as GoogleTest does.
file(WRITE ${WORK}/program "#!/bin/sh
cat <<'LIST'
Running main() from gtest_main.cc
Plain.
  First
  Second
  Heavy
  DISABLED_Later
Alone.
  Only
Typed/0.  # TypeParam = int
  Works
  AlsoWorks
Values/Param.
  Takes/0  # GetParam() = [1; 2]
  Takes/1  # GetParam() = 3
DISABLED_Old.
  One
  Two
Fresh.
  NeedsItsOwnProcess
  Other
LIST
")
file(CHMOD ${WORK}/program PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE ${WORK}/separate.txt "# comment\nprog Plain.Heavy\nprog* Fresh.*\nother Plain.*\n")
halvane_add_tests(PROGRAM prog EXECUTABLE ${WORK}/program WORKING_DIR ${WORK} CTEST_FILE ${WORK}/entries.cmake
                  SEPARATE ${WORK}/separate.txt TIMEOUT 30 PROPERTIES RUN_SERIAL TRUE)

# What the entries say, one line an entry: "name | arguments | properties".
set(seen "")
function(add_test name)
  set(args "${ARGN}")
  list(POP_FRONT args)
  list(JOIN args " " args)
  set(seen "${seen}${name} | ${args}\n" PARENT_SCOPE)
endfunction()
function(set_tests_properties name keyword)
  list(JOIN ARGN " " properties)
  set(seen "${seen}  ${name}: ${properties}\n" PARENT_SCOPE)
endfunction()
include(${WORK}/entries.cmake)

set(skip "SKIP_REGULAR_EXPRESSION \\[  SKIPPED \\]")
set(expected "prog:Plain.* | --gtest_filter=Plain.*-Plain.Heavy
  prog:Plain.*: WORKING_DIRECTORY ${WORK} RUN_SERIAL TRUE
Plain.Heavy | --gtest_filter=Plain.Heavy --gtest_also_run_disabled_tests
  Plain.Heavy: WORKING_DIRECTORY ${WORK} RUN_SERIAL TRUE ${skip}
Plain.DISABLED_Later | --gtest_filter=Plain.DISABLED_Later --gtest_also_run_disabled_tests
  Plain.DISABLED_Later: WORKING_DIRECTORY ${WORK} RUN_SERIAL TRUE ${skip}
  Plain.DISABLED_Later: DISABLED TRUE
Alone.Only | --gtest_filter=Alone.Only --gtest_also_run_disabled_tests
  Alone.Only: WORKING_DIRECTORY ${WORK} RUN_SERIAL TRUE ${skip}
prog:Typed/0.* | --gtest_filter=Typed/0.*
  prog:Typed/0.*: WORKING_DIRECTORY ${WORK} RUN_SERIAL TRUE
prog:Values/Param.* | --gtest_filter=Values/Param.*
  prog:Values/Param.*: WORKING_DIRECTORY ${WORK} RUN_SERIAL TRUE
DISABLED_Old.One | --gtest_filter=DISABLED_Old.One --gtest_also_run_disabled_tests
  DISABLED_Old.One: WORKING_DIRECTORY ${WORK} RUN_SERIAL TRUE ${skip}
  DISABLED_Old.One: DISABLED TRUE
DISABLED_Old.Two | --gtest_filter=DISABLED_Old.Two --gtest_also_run_disabled_tests
  DISABLED_Old.Two: WORKING_DIRECTORY ${WORK} RUN_SERIAL TRUE ${skip}
  DISABLED_Old.Two: DISABLED TRUE
Fresh.NeedsItsOwnProcess | --gtest_filter=Fresh.NeedsItsOwnProcess --gtest_also_run_disabled_tests
  Fresh.NeedsItsOwnProcess: WORKING_DIRECTORY ${WORK} RUN_SERIAL TRUE ${skip}
Fresh.Other | --gtest_filter=Fresh.Other --gtest_also_run_disabled_tests
  Fresh.Other: WORKING_DIRECTORY ${WORK} RUN_SERIAL TRUE ${skip}
")
if(NOT seen STREQUAL expected)
  message(FATAL_ERROR "The entries are\n${seen}\nnot\n${expected}")
endif()

# Entries that hold a case of SERIAL run alone, whether the case has an entry of its own or shares
# its suite's; the others keep the properties they were given and no more.
halvane_add_tests(PROGRAM prog EXECUTABLE ${WORK}/program WORKING_DIR ${WORK} CTEST_FILE ${WORK}/serial.cmake
                  SEPARATE ${WORK}/separate.txt TIMEOUT 30 PROPERTIES LABELS x
                  SERIAL Plain.Heavy Typed/0.Also* Fresh.Needs*)
set(seen "")
include(${WORK}/serial.cmake)
set(expected "prog:Plain.* | --gtest_filter=Plain.*-Plain.Heavy
  prog:Plain.*: WORKING_DIRECTORY ${WORK} LABELS x
Plain.Heavy | --gtest_filter=Plain.Heavy --gtest_also_run_disabled_tests
  Plain.Heavy: WORKING_DIRECTORY ${WORK} LABELS x ${skip}
  Plain.Heavy: RUN_SERIAL TRUE
Plain.DISABLED_Later | --gtest_filter=Plain.DISABLED_Later --gtest_also_run_disabled_tests
  Plain.DISABLED_Later: WORKING_DIRECTORY ${WORK} LABELS x ${skip}
  Plain.DISABLED_Later: DISABLED TRUE
Alone.Only | --gtest_filter=Alone.Only --gtest_also_run_disabled_tests
  Alone.Only: WORKING_DIRECTORY ${WORK} LABELS x ${skip}
prog:Typed/0.* | --gtest_filter=Typed/0.*
  prog:Typed/0.*: WORKING_DIRECTORY ${WORK} LABELS x
  prog:Typed/0.*: RUN_SERIAL TRUE
prog:Values/Param.* | --gtest_filter=Values/Param.*
  prog:Values/Param.*: WORKING_DIRECTORY ${WORK} LABELS x
DISABLED_Old.One | --gtest_filter=DISABLED_Old.One --gtest_also_run_disabled_tests
  DISABLED_Old.One: WORKING_DIRECTORY ${WORK} LABELS x ${skip}
  DISABLED_Old.One: DISABLED TRUE
DISABLED_Old.Two | --gtest_filter=DISABLED_Old.Two --gtest_also_run_disabled_tests
  DISABLED_Old.Two: WORKING_DIRECTORY ${WORK} LABELS x ${skip}
  DISABLED_Old.Two: DISABLED TRUE
Fresh.NeedsItsOwnProcess | --gtest_filter=Fresh.NeedsItsOwnProcess --gtest_also_run_disabled_tests
  Fresh.NeedsItsOwnProcess: WORKING_DIRECTORY ${WORK} LABELS x ${skip}
  Fresh.NeedsItsOwnProcess: RUN_SERIAL TRUE
Fresh.Other | --gtest_filter=Fresh.Other --gtest_also_run_disabled_tests
  Fresh.Other: WORKING_DIRECTORY ${WORK} LABELS x ${skip}
")
if(NOT seen STREQUAL expected)
  message(FATAL_ERROR "With SERIAL, the entries are\n${seen}\nnot\n${expected}")
endif()

# A program whose listing fails is an error, not an empty set of tests.
file(WRITE ${WORK}/broken "#!/bin/sh\necho 'cannot load a library' >&2\nexit 127\n")
file(CHMOD ${WORK}/broken PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND ${CMAKE_COMMAND} -DWORK=${WORK} -DLIST_BROKEN=1 -P ${CMAKE_CURRENT_LIST_FILE}
                RESULT_VARIABLE result ERROR_VARIABLE error)
# CMake wraps a long message at spaces, so a long build path may put the path on a line of its own.
if(result EQUAL 0 OR NOT error MATCHES "Listing the cases of[ \t\r\n]+[^ \t\r\n]*/broken[ \t\r\n]+failed")
  message(FATAL_ERROR "A failed listing gave ${result}: ${error}")
endif()
