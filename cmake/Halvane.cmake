# Helpers shared by every target of the tree.

# halvane_sources(OUT dir...): every .cpp/.c below the given folders (not tests,
# benches or fuzzers), found again whenever a file is added.
function(halvane_sources out)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(FILTER found EXCLUDE REGEX "/(test|bench|fuzz)/")
    list(APPEND all ${found})
  endforeach()
  if(NOT all)
    # A library whose folders hold no source yet still needs one translation unit.
    set(empty ${CMAKE_BINARY_DIR}/empty_translation_unit.cpp)
    if(NOT EXISTS ${empty})
      file(WRITE ${empty} "")
    endif()
    set(all ${empty})
  endif()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Test code is built for a cheap build rather than for speed: light optimisation and line tables
# only. The libraries under test keep the build type's flags.
# Every test program is position-independent code of one kind (Qt asks for -fPIC), so that all of
# them can use the one precompiled prelude.
set(HALVANE_TEST_COMPILE_OPTIONS -Og -g1 -fPIC)

# Child processes, a private display server, an RTMP server and the input files kept in the build
# tree, for test and benchmark programs alike (so without GoogleTest: a benchmark program has a
# main of its own).
add_library(halvane_process STATIC ${CMAKE_SOURCE_DIR}/tests/support/HalvaneProcess.cpp
                                   ${CMAKE_SOURCE_DIR}/tests/support/RtmpServer.cpp
                                   ${CMAKE_SOURCE_DIR}/tests/support/ScreenPictures.cpp
                                   ${CMAKE_SOURCE_DIR}/tests/support/FixtureFiles.cpp)
set_target_properties(halvane_process PROPERTIES UNITY_BUILD OFF POSITION_INDEPENDENT_CODE ON)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/tests/support/FixtureFiles.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             HALVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
target_include_directories(halvane_process PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(halvane_process PUBLIC Threads::Threads)

# What every test program shares: the precompiled prelude and the environment scoping it declares.
add_library(halvane_test_support STATIC ${CMAKE_SOURCE_DIR}/tests/support/HalvaneTestEnvironment.cpp)
target_compile_options(halvane_test_support PRIVATE ${HALVANE_TEST_COMPILE_OPTIONS})
set_target_properties(halvane_test_support PROPERTIES UNITY_BUILD OFF)
set(HALVANE_TEST_PRELUDE_FILE ${CMAKE_SOURCE_DIR}/tests/support/HalvaneTestPrelude.h)
target_precompile_headers(halvane_test_support PRIVATE ${HALVANE_TEST_PRELUDE_FILE})
# The compiler cache cannot see a change to a macro of a precompiled header (the macros leave no
# trace in the preprocessed text it hashes), so the prelude's digest is part of every test
# compile's command line.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${HALVANE_TEST_PRELUDE_FILE})
file(MD5 ${HALVANE_TEST_PRELUDE_FILE} prelude_digest)
target_compile_definitions(halvane_test_support PUBLIC HALVANE_TEST_PRELUDE=${prelude_digest})
target_include_directories(halvane_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(halvane_test_support PUBLIC GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads
                                                   halvane_process)

# In the sanitized builds every test program ends at an undefined-behaviour report, and fails a case
# after which a program it started wrote a sanitizer report.
if(HALVANE_ASAN OR HALVANE_TSAN)
  add_library(halvane_sanitizer_options OBJECT ${CMAKE_SOURCE_DIR}/tests/support/SanitizerOptions.cpp)
  set_target_properties(halvane_sanitizer_options PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(halvane_sanitizer_options PRIVATE GTest::gtest halvane_process)
endif()

# halvane_test_program(TARGET sources...): a GoogleTest program registered with CTest, one CTest
# entry per suite and one per case that tests/support/separate-tests.txt keeps apart (below). HALVANE_TEST_PROPERTIES, set in the
# calling folder, adds CTest properties to every case of its programs; HALVANE_TEST_SERIAL, patterns
# of cases ("Suite.Case", "*" for any run of characters), has the entries that hold them run alone
# on the machine; HALVANE_TEST_LAUNCHER, a command that runs each case's process (and the listing
# of its cases).
# HALVANE_TEST_RUSAGE (a file) appends each test process's CPU seconds to that file:
# "user system wall command", children included.
set(HALVANE_TEST_RUSAGE "" CACHE FILEPATH "Append the CPU time of every test process to this file")
function(halvane_test_program target)
  add_executable(${target} ${ARGN})
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF POSITION_INDEPENDENT_CODE OFF)
  set(launcher ${HALVANE_TEST_LAUNCHER})
  if(HALVANE_TEST_RUSAGE)
    set(launcher /usr/bin/time -a -o ${HALVANE_TEST_RUSAGE} -f "%U %S %e %C" ${launcher})
  endif()
  if(launcher)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  endif()
  target_link_libraries(${target} PRIVATE halvane_test_support)
  if(HALVANE_ASAN OR HALVANE_TSAN)
    target_link_libraries(${target} PRIVATE halvane_sanitizer_options)
  endif()
  target_compile_options(${target} PRIVATE ${HALVANE_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${target} REUSE_FROM halvane_test_support)
  halvane_discover_tests(${target} "${launcher}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${HALVANE_TEST_PROPERTIES})
endfunction()

# halvane_discover_tests(TARGET LAUNCHER properties...): the program's cases listed when CTest
# starts (again whenever the program or the list of separate cases is newer than the entries):
# one entry per suite, one per case for the cases tests/support/separate-tests.txt names
# (tests/support/HalvaneAddTests.cmake).
set(HALVANE_ADD_TESTS_SCRIPT ${CMAKE_SOURCE_DIR}/tests/support/HalvaneAddTests.cmake)
set(HALVANE_SEPARATE_TESTS ${CMAKE_SOURCE_DIR}/tests/support/separate-tests.txt)
function(halvane_discover_tests target launcher)
  set(entries ${CMAKE_CURRENT_BINARY_DIR}/${target}_entries.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  set(exe "$<TARGET_FILE:${target}>")
  file(GENERATE OUTPUT ${include_file} CONTENT
"if(EXISTS [==[${exe}]==])
  if(NOT EXISTS [==[${entries}]==] OR
     NOT [==[${entries}]==] IS_NEWER_THAN [==[${exe}]==] OR
     NOT [==[${entries}]==] IS_NEWER_THAN [==[${HALVANE_SEPARATE_TESTS}]==] OR
     NOT [==[${entries}]==] IS_NEWER_THAN [==[${HALVANE_ADD_TESTS_SCRIPT}]==] OR
     NOT [==[${entries}]==] IS_NEWER_THAN \${CMAKE_CURRENT_LIST_FILE})
    include([==[${HALVANE_ADD_TESTS_SCRIPT}]==])
    halvane_add_tests(PROGRAM ${target} EXECUTABLE [==[${exe}]==] EXECUTOR [==[${launcher}]==]
                      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==] CTEST_FILE [==[${entries}]==]
                      SEPARATE [==[${HALVANE_SEPARATE_TESTS}]==] TIMEOUT 60
                      PROPERTIES [==[${ARGN}]==] SERIAL [==[${HALVANE_TEST_SERIAL}]==])
  endif()
  include([==[${entries}]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
# CTest starts the entries it knows to be longest first; without times (a fresh build tree) it
# starts them in the order they were added, and a run on few processors ends on long cases that
# started last while the other processors wait. A fresh tree takes the times of an earlier whole
# run (cmake/test-costs.txt: "entry runs seconds" a line, "#" a comment); CTest keeps its own
# after the first run.
set(HALVANE_TEST_COSTS ${CMAKE_BINARY_DIR}/Testing/Temporary/CTestCostData.txt)
if(NOT EXISTS ${HALVANE_TEST_COSTS} AND EXISTS ${CMAKE_SOURCE_DIR}/cmake/test-costs.txt)
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/test-costs.txt cost_lines REGEX "^[^#]")
  list(JOIN cost_lines "\n" cost_text)
  file(WRITE ${HALVANE_TEST_COSTS} "${cost_text}\n")
endif()
add_test(NAME TestRegistration.SuitesShareAProcessAndListedCasesHaveTheirOwn
         COMMAND ${CMAKE_COMMAND} -DWORK=${CMAKE_BINARY_DIR}/check-add-tests
                 -P ${CMAKE_SOURCE_DIR}/tests/support/check-add-tests.cmake)

# halvane_test_batches(OUT target sources...): with HALVANE_UNITY, the test files compiled as
# batches of HALVANE_TEST_BATCH_SIZE, so that the GoogleTest templates they share are instantiated
# once a batch. Test files define many file-local helpers of the same names, so each one goes into
# a namespace of its own, after the batch has included every header its files include (headers
# are guarded, so a file's own includes then add nothing inside its namespace). Sets
# HALVANE_BATCH_OF_<file> in the caller to the batch that holds the file.
set(HALVANE_TEST_BATCH_SIZE 16 CACHE STRING "Test files compiled together in one batch")
# Writes the batch of the files in "members" (if any) for halvane_test_batches, in its scope.
macro(_halvane_close_test_batch)
  if(members)
    list(LENGTH batches number)
    set(batch ${CMAKE_CURRENT_BINARY_DIR}/${target}_batch_${number}.cpp)
    set(includes)
    set(body)
    foreach(member ${members})
      file(STRINGS ${member} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      list(APPEND includes ${lines})
      # Relative to the batch, so that a clone in another folder makes the same batch.
      file(RELATIVE_PATH path ${CMAKE_CURRENT_BINARY_DIR} ${member})
      string(APPEND body "namespace halvane_batch_${index} {\n#include \"${path}\"\n} // namespace halvane_batch_${index}\n")
      set(HALVANE_BATCH_OF_${member} ${batch} PARENT_SCOPE)
      math(EXPR index "${index} + 1")
    endforeach()
    list(REMOVE_DUPLICATES includes)
    list(JOIN includes "\n" include_text)
    file(CONFIGURE OUTPUT ${batch} CONTENT "// Made by CMake: a batch of test files.\n${include_text}\n\n${body}" @ONLY)
    set_property(SOURCE ${batch} APPEND PROPERTY OBJECT_DEPENDS ${members})
    # A batch lists its files' includes: an edited file makes the batch anew (configuring
    # takes about a second).
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${members})
    list(APPEND batches ${batch})
  endif()
  set(members)
  set(members_kind)
endmacro()
function(halvane_test_batches out target)
  list(LENGTH ARGN count)
  if(NOT HALVANE_UNITY OR count LESS 2)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  # A file that opens a named namespace of the code's (to give a type its operators, say) needs
  # them found where the type lives, not inside a batch namespace, and one that includes C headers
  # in an extern "C" block needs that block: such files stay sources of their own. A namespace
  # that only the test file names (one ending in "test") is as well off inside the batch's, and a
  # namespace alias, such as "namespace fs = std::filesystem;", opens none.
  set(apart)
  set(batchable)
  foreach(src ${ARGN})
    file(STRINGS ${src} named REGEX "^(namespace [A-Za-z_][A-Za-z0-9_:]*[ \t]*({|$)|extern \"C\")")
    list(FILTER named EXCLUDE REGEX "^namespace [A-Za-z0-9_:]*[Tt]est[ \t]*({|$)")
    if(named)
      list(APPEND apart ${src})
    else()
      list(APPEND batchable ${src})
    endif()
  endforeach()
  # The batch includes its files' headers ahead of them all, so Qt's keyword macros (slots, emit,
  # ...) reach every file of a batch that holds a Qt header: a file that uses these words for
  # something else does not share a batch with one that includes Qt. X11's headers define common
  # words (Status, Bool, None) as macros, and Qt's refuse to follow them: files that include them
  # share batches only with one another.
  set(batches ${apart})
  set(members)
  set(members_kind)
  set(index 0)
  foreach(src ${batchable} "")
    set(kind)
    if(src)
      file(STRINGS ${src} x11 REGEX "^[ \t]*#[ \t]*include[ \t]*<X11/")
      file(STRINGS ${src} qt REGEX "^[ \t]*#[ \t]*include[ \t]*<Q")
      file(STRINGS ${src} keyword REGEX "(^|[^A-Za-z0-9_])(slots|signals|emit|foreach|forever)([^A-Za-z0-9_]|$)")
      if(x11)
        set(kind x11)
      elseif(qt)
        set(kind qt)
      elseif(keyword)
        set(kind keyword)
      endif()
      if(members AND NOT "${kind}" STREQUAL "${members_kind}"
         AND ("${kind}" STREQUAL "x11" OR "${members_kind}" STREQUAL "x11" OR (kind AND members_kind)))
        _halvane_close_test_batch()
      endif()
      list(APPEND members ${src})
      if(kind)
        set(members_kind ${kind})
      endif()
    endif()
    list(LENGTH members held)
    if(held EQUAL HALVANE_TEST_BATCH_SIZE OR NOT src)
      _halvane_close_test_batch()
    endif()
  endforeach()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# halvane_tests(DIR dir PREFIX p LIBS libs... [OWN names...]): every dir/*_test.cpp, with the
# folder's other .cpp files as helpers, in one test program <prefix>_tests. DIRS instead of DIR
# gathers the tests of several folders (the formats' folders, say) into the one program, each
# folder on its include path. A test file with a main
# of its own, or named under OWN (one that sets up something for the whole process before main,
# which its neighbours would see), is a program of its own, <prefix>_<file>. Only the files that
# use them see the folder's data path and the build folder, so that moving the clone spoils the
# compiler cache for those files alone.
function(halvane_tests)
  cmake_parse_arguments(T "" "DIR;PREFIX" "DIRS;LIBS;INCLUDES;OWN" ${ARGN})
  set(dirs ${T_DIR} ${T_DIRS})
  set(tests)
  set(helpers)
  foreach(dir ${dirs})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*_test.cpp)
    list(APPEND tests ${found})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND helpers ${found})
  endforeach()
  # In the order of their names whichever folder they sit in, so that the batches do not depend on
  # how the tests are spread over the folders.
  if(T_DIRS)
    set(named)
    foreach(src ${tests})
      get_filename_component(name ${src} NAME)
      list(APPEND named "${name}|${src}")
    endforeach()
    list(SORT named)
    list(TRANSFORM named REPLACE "^[^|]*\\|" "" OUTPUT_VARIABLE tests)
  endif()
  list(FILTER helpers EXCLUDE REGEX "_test\\.cpp$")
  set(shared)
  set(programs)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    file(STRINGS ${src} own_main REGEX "^int main\\(")
    if(own_main OR name IN_LIST T_OWN)
      list(APPEND programs ${T_PREFIX}_${name})
      halvane_test_program(${T_PREFIX}_${name} ${src} ${helpers})
    else()
      list(APPEND shared ${src})
    endif()
  endforeach()
  if(shared)
    list(APPEND programs ${T_PREFIX}_tests)
    halvane_test_batches(batched ${T_PREFIX}_tests ${shared})
    halvane_test_program(${T_PREFIX}_tests ${batched} ${helpers})
  endif()
  foreach(src ${tests} ${helpers})
    file(STRINGS ${src} uses_paths REGEX "HALVANE_(TEST_DATA|BINARY_DIR)")
    if(uses_paths)
      get_filename_component(dir ${src} DIRECTORY)
      set_property(SOURCE ${src} ${HALVANE_BATCH_OF_${src}} APPEND PROPERTY COMPILE_DEFINITIONS
                   HALVANE_TEST_DATA="${dir}/data" HALVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
    endif()
  endforeach()
  foreach(target ${programs})
    target_link_libraries(${target} PRIVATE ${T_LIBS})
    target_include_directories(${target} PRIVATE ${dirs} ${T_INCLUDES})
  endforeach()
endfunction()

# halvane_benches(DIR dir LIBS libs...): one benchmark program per dir/*_bench.cpp,
# built only with HALVANE_BENCH.
function(halvane_benches)
  if(NOT HALVANE_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  cmake_parse_arguments(B "" "DIR;PREFIX" "LIBS;INCLUDES" ${ARGN})
  file(GLOB benches CONFIGURE_DEPENDS ${B_DIR}/*_bench.cpp)
  foreach(src ${benches})
    get_filename_component(name ${src} NAME_WE)
    set(target ${B_PREFIX}_${name})
    add_executable(${target} ${src})
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    target_link_libraries(${target} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
    target_include_directories(${target} PRIVATE ${B_INCLUDES})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endforeach()
endfunction()

# halvane_fuzzers(DIR dir LIBS libs...): one libFuzzer program per dir/*_fuzz.cpp, built only with
# HALVANE_FUZZ (needs clang). Every other build compiles each fuzzer with a plain entry instead and
# runs it over its seed inputs (dir/corpus/<program> or dir/corpus/<source name>) as a test, so
# the fuzzers keep building and their regression inputs keep passing without a second compiler.
# The plain entry, compiled once for every fuzzer.
if(NOT HALVANE_FUZZ)
  add_library(halvane_fuzz_replay OBJECT ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay.cpp)
  target_compile_options(halvane_fuzz_replay PRIVATE ${HALVANE_TEST_COMPILE_OPTIONS})
  set_target_properties(halvane_fuzz_replay PROPERTIES UNITY_BUILD OFF)
endif()
function(halvane_fuzzers)
  cmake_parse_arguments(F "" "DIR;PREFIX" "LIBS;INCLUDES" ${ARGN})
  file(GLOB fuzzers CONFIGURE_DEPENDS ${F_DIR}/*_fuzz.cpp)
  foreach(src ${fuzzers})
    get_filename_component(name ${src} NAME_WE)
    set(target ${F_PREFIX}_${name})
    if(HALVANE_FUZZ)
      add_executable(${target} ${src})
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    else()
      add_executable(${target} ${src} $<TARGET_OBJECTS:halvane_fuzz_replay>)
      target_compile_options(${target} PRIVATE ${HALVANE_TEST_COMPILE_OPTIONS})
      set(seeds)
      foreach(dir ${F_DIR}/corpus/${target} ${F_DIR}/corpus/${name})
        if(IS_DIRECTORY ${dir})
          list(APPEND seeds ${dir})
        endif()
      endforeach()
      if(seeds)
        add_test(NAME ${target}_seeds COMMAND ${target} ${seeds})
        set_tests_properties(${target}_seeds PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
      endif()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    target_link_libraries(${target} PRIVATE ${F_LIBS})
    target_include_directories(${target} PRIVATE ${F_INCLUDES})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    set_property(GLOBAL APPEND PROPERTY HALVANE_FUZZ_TARGETS ${target})
  endforeach()
endfunction()

# halvane_unity_guard(): puts the sources of every unity target into batches of
# CMAKE_UNITY_BUILD_BATCH_SIZE in which no two share a file-local name (cmake/unity_clashes.py
# chooses them), so that such sources need not be compiled alone. Called once, after every target
# is defined.
function(halvane_unity_guard)
  if(NOT HALVANE_UNITY)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(targets)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND targets ${found})
  endwhile()
  set(listing)
  set(unity_targets)
  foreach(target ${targets})
    get_target_property(unity ${target} UNITY_BUILD)
    get_target_property(type ${target} TYPE)
    if(NOT unity OR type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    list(APPEND unity_targets ${target})
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source ${sources})
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
      # A source kept apart on purpose stays apart.
      get_source_file_property(skip ${source} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      if(skip)
        continue()
      endif()
      string(APPEND listing "${target}\t${source}\n")
    endforeach()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/unity_sources.txt "${listing}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/unity_clashes.py)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/unity_clashes.py
                          ${CMAKE_BINARY_DIR}/unity_sources.txt ${CMAKE_UNITY_BUILD_BATCH_SIZE}
                  OUTPUT_VARIABLE groups OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  file(WRITE ${CMAKE_BINARY_DIR}/unity_groups.txt "${groups}\n")
  string(REPLACE "\n" ";" groups "${groups}")
  set(source_dirs)
  foreach(target ${unity_targets})
    set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
    get_target_property(source_dir ${target} SOURCE_DIR)
    list(APPEND source_dirs ${source_dir})
  endforeach()
  list(REMOVE_DUPLICATES source_dirs)
  foreach(entry ${groups})
    string(REPLACE "\t" ";" entry "${entry}")
    list(GET entry 0 source)
    list(GET entry 1 group)
    set_source_files_properties(${source} DIRECTORY ${source_dirs} PROPERTIES UNITY_GROUP ${group})
  endforeach()
endfunction()

# The headers that nearly every source of the largest libraries includes, precompiled once for each
# of them rather than parsed again in every unity batch (about a fifth of a batch's compile). Only
# headers that no source of the library configures with a macro of its own belong here. The
# compiler cache reads the precompiled header like any other input (the sloppiness in
# CMakeLists.txt).
set(HALVANE_PRELUDE_Kivcore
    <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <memory> <string> <vector>
    [["Result.h"]] [["RObject.h"]] [["CByteArray.h"]] [["ObjectReferences.h"]] [["CString.h"]]
    [["CObject.h"]] [["CList.h"]] [["CMemoryStream.h"]] [["CBinaryReader.h"]] [["CBinaryWriter.h"]]
    [["Console.h"]] [["ComponentCatalogue.h"]] [["Media/CVideoProperties.h"]] [["Media/CVideoSample.h"]]
    [["Media/CAudioProperties.h"]] [["Media/CAudioSample.h"]] [["Media/CLockedDataReference.h"]])
set(HALVANE_PRELUDE_gomber
    <algorithm> <chrono> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional> <map>
    <memory> <mutex> <string> <thread> <vector>
    [["zRecord.h"]] [["zString.h"]] [["zXML.h"]] [["eView.h"]] [["gxBasket.h"]] [["gxDocument.h"]]
    [["gxApp.h"]] [["bAssetManager.h"]] [["bTheaterShow.h"]] [["bShot.h"]])
set(HALVANE_PRELUDE_tisk
    <algorithm> <atomic> <cmath> <cstdlib> <cstring> <memory> <string> <thread> <vector>
    [["zRecord.h"]] [["zString.h"]] [["moMediaIDs.h"]] [["moMediaRecord.h"]] [["moColourSpace.h"]]
    [["roBuffer.h"]] [["roBuffer2.h"]] [["roBufferGroup.h"]] [["roRenderPlug.h"]] [["roRenderer.h"]])
function(halvane_library_preludes)
  foreach(target Kivcore gomber tisk)
    if(TARGET ${target})
      target_precompile_headers(${target} PRIVATE ${HALVANE_PRELUDE_${target}})
    endif()
  endforeach()
endfunction()
# Once every library is defined.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL halvane_library_preludes)
