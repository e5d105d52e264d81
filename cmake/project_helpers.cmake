# Warnings for our own code. The diagnostics that depend on the optimiser's
# view of inlined library code (gcc 12 reports false overlaps and
# uninitialised members inside std::string and std::regex at -O2, more so
# with the sanitizers) stay warnings in optimised builds; unoptimised builds,
# the test suite's among them, treat every warning as an error.
# Fuzz builds use another compiler, whose extra diagnostics must not stop
# them: there warnings stay warnings.
function(pos_warnings target)
  if(POS_FUZZ)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror
    $<$<NOT:$<CONFIG:Debug>>:-Wno-error=maybe-uninitialized -Wno-error=restrict
                              -Wno-error=stringop-overflow -Wno-error=array-bounds>)
endfunction()

# pos_library(NAME SOURCES ... DEPS ...): one static library per folder,
# includable as "folder/header.h" from the project root.
function(pos_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  pos_warnings(${name})
endfunction()

# pos_test(NAME SOURCES ... DEPS ... [LABELS ...]): a GoogleTest binary whose
# tests are registered with CTest one by one.
function(pos_test name)
  if(NOT POS_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  pos_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

# Fuzz builds (scripts/fuzz): clang with libFuzzer's coverage in every
# library and the sanitizers; only the tests/fuzz targets are built there.
option(POS_FUZZ "Build the libFuzzer targets of tests/fuzz (clang only)" OFF)
if(POS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "POS_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
