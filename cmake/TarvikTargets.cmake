include(GoogleTest)

# The library suppressions every test runs with in a sanitizer build; programs the tests start
# (the application, tarvik-mcp) inherit them too. ThreadSanitizer leaves out the C library calls
# of the libraries the project does not build, whose own accesses it cannot see (tests/tsan.supp).
set(TARVIK_SANITIZER_ENVIRONMENT "")
# The same for tests that draw through Qt Quick in their own process: Qt is built without frame
# pointers, so only the slow unwinder follows a leak's allocation out of Qt to the frame the
# library suppressions name.
set(TARVIK_QT_QUICK_SANITIZER_ENVIRONMENT "")
# ThreadSanitizer writes its reports to files in the build folder rather than to error output: a
# program a test starts may send its error output nowhere, or end without the exit status a report
# would give it (scripts/test fails the run on any report found there).
set(TARVIK_SANITIZER_REPORTS "${CMAKE_BINARY_DIR}/sanitizer-reports")
if(TARVIK_SANITIZE)
  file(MAKE_DIRECTORY "${TARVIK_SANITIZER_REPORTS}")
endif()
if(TARVIK_SANITIZE STREQUAL "thread")
  set(TARVIK_SANITIZER_ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:ignore_noninstrumented_modules=1:log_path=${TARVIK_SANITIZER_REPORTS}/report")
  set(TARVIK_QT_QUICK_SANITIZER_ENVIRONMENT "${TARVIK_SANITIZER_ENVIRONMENT}")
elseif(TARVIK_SANITIZE)
  set(TARVIK_SANITIZER_ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  set(TARVIK_QT_QUICK_SANITIZER_ENVIRONMENT "${TARVIK_SANITIZER_ENVIRONMENT}:fast_unwind_on_malloc=0")
endif()

# tarvik_area_tests(<area> <sources>... [ENVIRONMENT <name=value>] [QPA_PLATFORM <platform>]): one
# test program per folder, every test labelled with the folder; ENVIRONMENT (one variable) takes the
# place of the sanitizer environment; QPA_PLATFORM sets the Qt platform (with its options) over
# it. Two separate properties, since the test discovery flattens a list-valued one.
function(tarvik_area_tests area)
  cmake_parse_arguments(ARG "" "ENVIRONMENT;QPA_PLATFORM" "" ${ARGN})
  set(target ${area}_tests)
  string(REPLACE "/" "_" target ${target})
  if(TARVIK_FUZZ)
    return()
  endif()
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE tarvik_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  set(properties LABELS ${area})
  set(environment ${TARVIK_SANITIZER_ENVIRONMENT})
  if(DEFINED ARG_ENVIRONMENT)
    set(environment ${ARG_ENVIRONMENT})
  endif()
  if(environment)
    list(APPEND properties ENVIRONMENT "${environment}")
  endif()
  if(ARG_QPA_PLATFORM)
    list(APPEND properties ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:${ARG_QPA_PLATFORM}")
  endif()
  gtest_discover_tests(${target}
    PROPERTIES ${properties}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
endfunction()

# tarvik_fuzz_target(<name> <source> <libraries>...): with TARVIK_FUZZ a libFuzzer program; otherwise
# the same target linked with a replay of its seeds in tests/fuzz_corpus/<name without _fuzz>/, run as
# a test, so every test run checks the seeds without a clang build.
function(tarvik_fuzz_target name source)
  if(TARVIK_FUZZ)
    add_executable(${name} ${source})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_targets ${name})
  else()
    add_executable(${name} ${source} ${PROJECT_SOURCE_DIR}/tests/support/fuzz_seed_replay.cpp)
    string(REGEX REPLACE "_fuzz$" "" corpus ${name})
    add_test(NAME ${name}_seeds COMMAND ${name} ${PROJECT_SOURCE_DIR}/tests/fuzz_corpus/${corpus})
    set_tests_properties(${name}_seeds PROPERTIES LABELS fuzz)
  endif()
  # Header-only helpers of the tests (a fake session, a queue executor) serve the targets too.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN})
endfunction()

# tarvik_area(<area> [LIBRARY <target>] [LINK <libraries>...]): adds the folder's *.cpp to the
# library (tarvik_core unless named), its *_test.cpp to the folder's test program and each
# *_fuzz.cpp as a fuzz target. Globbing keeps area folders free of hand-kept file lists.
function(tarvik_area area)
  cmake_parse_arguments(ARG "" "LIBRARY" "LINK" ${ARGN})
  if(NOT ARG_LIBRARY)
    set(ARG_LIBRARY tarvik_core)
  endif()
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cpp)
  set(sources ${all_sources})
  if(tests OR fuzzers)
    list(REMOVE_ITEM sources ${tests} ${fuzzers})
  endif()
  if(sources)
    target_sources(${ARG_LIBRARY} PRIVATE ${sources})
  endif()
  if(ARG_LINK)
    target_link_libraries(${ARG_LIBRARY} PRIVATE ${ARG_LINK})
  endif()
  if(tests)
    tarvik_area_tests(${area} ${tests})
    if(TARGET ${area}_tests AND NOT ARG_LIBRARY STREQUAL "tarvik_core")
      target_link_libraries(${area}_tests PRIVATE ${ARG_LIBRARY})
    endif()
  endif()
  foreach(fuzzer ${fuzzers})
    get_filename_component(name ${fuzzer} NAME_WE)
    tarvik_fuzz_target(${name} ${fuzzer} ${ARG_LIBRARY} tarvik_core)
  endforeach()
endfunction()

# tarvik_uses_test_program(<test target> <program target> <macro>): builds the program before the
# tests and hands them its path as the macro.
function(tarvik_uses_test_program tests program macro)
  if(NOT TARGET ${tests})
    return()
  endif()
  add_dependencies(${tests} ${program})
  target_compile_definitions(${tests} PRIVATE ${macro}="$<TARGET_FILE:${program}>")
endfunction()
