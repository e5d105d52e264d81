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

# Include roots, generated in the build tree so that the layers are checked
# by the compiler. Each library has a public root holding links to the
# headers it names PUBLIC_HEADERS ("folder/header.h"); each library folder
# has a private root, a link to the whole folder. A library's own sources,
# its tests and the fuzz targets of its internals see the private root;
# every other target sees only the public headers of the libraries it links.
# Including another folder's internal header, or a header of a library one
# does not link, fails to compile.
function(pos_private_root out)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${CMAKE_BINARY_DIR}/include-private/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# pos_internals(TARGET FOLDER): TARGET may include FOLDER's internal headers
# (a library's tests and programs, or a fuzz target or benchmark of its
# internals).
function(pos_internals target folder)
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/include-private/${folder})
endfunction()

# pos_library(NAME SOURCES ... PUBLIC_HEADERS ... DEPS ... PRIVATE_DEPS ...):
# one static library per folder. DEPS are the libraries its public headers
# include (its users get them too); PRIVATE_DEPS the ones only its sources use.
function(pos_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_HEADERS;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(public_root ${CMAKE_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${public_root})
  file(MAKE_DIRECTORY ${public_root}/${folder})
  foreach(header ${ARG_PUBLIC_HEADERS})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "${name}: public header ${header} does not exist")
    endif()
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${public_root}/${folder}/${header} SYMBOLIC)
  endforeach()
  pos_private_root(private_root)
  target_include_directories(${name} PUBLIC ${public_root} PRIVATE ${private_root})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  pos_warnings(${name})
endfunction()

# The shared test fixtures ("tests/support/...", "tests/integration/...")
# for tests and benchmarks: the tests folder only, no library folder.
set(_tests_root ${CMAKE_BINARY_DIR}/include-tests)
if(NOT EXISTS ${_tests_root}/tests)
  file(MAKE_DIRECTORY ${_tests_root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/tests ${_tests_root}/tests SYMBOLIC)
endif()
add_library(pos_test_support INTERFACE)
target_include_directories(pos_test_support INTERFACE ${_tests_root})

# pos_test(NAME SOURCES ... DEPS ... [LABELS ...]): a GoogleTest binary whose
# tests are registered with CTest one by one.
function(pos_test name)
  if(NOT POS_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  add_executable(${name} ${ARG_SOURCES})
  # a library folder's tests may use its internal headers
  if(EXISTS ${CMAKE_BINARY_DIR}/include-private/${folder})
    pos_internals(${name} ${folder})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} pos_test_support
                        GTest::gtest GTest::gtest_main GTest::gmock)
  pos_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  # Labels go on after discovery: the discovery script would split a list
  # of them into separate properties.
  if(ARG_LABELS)
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_file}
         "set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
endfunction()

# pos_pt_br_run(NAME [LABELS ...]): a GoogleTest binary's tests registered a
# second time, suffixed "@pt_BR", run as on a Brazilian kitchen PC: under
# LC_ALL=pt_BR.UTF-8 (scripts/setup generates it), against test ERPs whose
# quantity columns are DECIMAL (tests/integration/erp_database.h).
function(pos_pt_br_run name)
  if(NOT POS_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LABELS" ${ARGN})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_SUFFIX "@pt_BR"
                       TEST_LIST ${name}_PT_BR_TESTS)
  set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_pt_br.cmake)
  file(WRITE ${properties_file}
       "set_tests_properties(\${${name}_PT_BR_TESTS} PROPERTIES ENVIRONMENT "
       "\"LC_ALL=pt_BR.UTF-8;POS_TEST_ERP_QUANTIDADE=DECIMAL(10,3);QT_QPA_PLATFORM=offscreen\" "
       "LABELS \"${ARG_LABELS};pt_BR\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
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
