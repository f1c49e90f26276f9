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

# halvane_tests(DIR dir LIBS libs...): one test program per dir/*_test.cpp,
# named <prefix>_<file>, registered with CTest. Files in dir that do not end
# in _test.cpp are helpers linked into every test program of that folder.
function(halvane_tests)
  cmake_parse_arguments(T "" "DIR;PREFIX" "LIBS;INCLUDES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${T_DIR}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${T_DIR}/*.cpp)
  list(FILTER helpers EXCLUDE REGEX "_test\\.cpp$")
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(target ${T_PREFIX}_${name})
    add_executable(${target} ${src} ${helpers})
    target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    target_include_directories(${target} PRIVATE ${T_DIR} ${T_INCLUDES})
    target_compile_definitions(${target} PRIVATE HALVANE_TEST_DATA="${T_DIR}/data"
                               HALVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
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
    target_link_libraries(${target} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
    target_include_directories(${target} PRIVATE ${B_INCLUDES})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endforeach()
endfunction()

# halvane_fuzzers(DIR dir LIBS libs...): one libFuzzer program per dir/*_fuzz.cpp,
# built only with HALVANE_FUZZ (needs clang).
function(halvane_fuzzers)
  if(NOT HALVANE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "DIR;PREFIX" "LIBS;INCLUDES" ${ARGN})
  file(GLOB fuzzers CONFIGURE_DEPENDS ${F_DIR}/*_fuzz.cpp)
  foreach(src ${fuzzers})
    get_filename_component(name ${src} NAME_WE)
    set(target ${F_PREFIX}_${name})
    add_executable(${target} ${src})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${target} PRIVATE ${F_LIBS})
    target_include_directories(${target} PRIVATE ${F_INCLUDES})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endfunction()
