# Build conventions shared by every target of the project.

# Our own code: warnings on, wide Win32 API, Windows 7 as the oldest target, and narrow
# literals in code page 936 (the ANSI code page of the target), so narrow log lines,
# window titles and file names are the system's bytes.
add_library(marlo_options INTERFACE)
target_compile_definitions(marlo_options INTERFACE
  UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX)
target_compile_options(marlo_options INTERFACE
  -Wall -Wextra -fexec-charset=GBK
  $<$<COMPILE_LANGUAGE:CXX>:-Wno-missing-field-initializers>)
# Sections aligned to pages in the file as in memory: Wine then maps an image's code and
# read-only data straight from the file (shared, not counted as the process's own), where with
# the linker's default 512-byte alignment it copies every section into private memory.
target_link_options(marlo_options INTERFACE -static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>
  -Wl,--file-alignment,0x1000)
target_include_directories(marlo_options INTERFACE "${CMAKE_SOURCE_DIR}" "${MARLO_GENERATED_DIR}")

# Resource scripts are UTF-8.
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} --codepage=65001")

# marlo_deliver(TARGET [NAME file-name]): the target is part of the installed file set.
# It lands in the stage tree by `cmake --install` and in the launcher's payload.
define_property(GLOBAL PROPERTY MARLO_DELIVERED_TARGETS
  BRIEF_DOCS "targets in the install folder" FULL_DOCS "targets in the install folder")
function(marlo_deliver target)
  install(TARGETS ${target} RUNTIME DESTINATION . LIBRARY DESTINATION . ARCHIVE EXCLUDE_FROM_ALL)
  set_property(GLOBAL APPEND PROPERTY MARLO_DELIVERED_TARGETS ${target})
endfunction()

# marlo_deliver_file(FILE [FOLDER sub]): a data file of the install folder, or of a folder
# in it (same rules as above).
define_property(GLOBAL PROPERTY MARLO_DELIVERED_FILES
  BRIEF_DOCS "data files in the install folder" FULL_DOCS "data files in the install folder")
define_property(GLOBAL PROPERTY MARLO_DELIVERED_FOLDER_FILES
  BRIEF_DOCS "data files in folders of the install folder, as folder|path"
  FULL_DOCS "data files in folders of the install folder, as folder|path")
function(marlo_deliver_file file)
  cmake_parse_arguments(D "" "FOLDER" "" ${ARGN})
  get_filename_component(abs "${file}" ABSOLUTE)
  if(D_FOLDER)
    install(FILES "${abs}" DESTINATION "${D_FOLDER}")
    set_property(GLOBAL APPEND PROPERTY MARLO_DELIVERED_FOLDER_FILES "${D_FOLDER}|${abs}")
  else()
    install(FILES "${abs}" DESTINATION .)
    set_property(GLOBAL APPEND PROPERTY MARLO_DELIVERED_FILES "${abs}")
  endif()
endfunction()

# marlo_add_test(NAME SOURCES ... [LIBS ...] [RESOURCE_LOCK ...] [FIXTURES ...] [TIMEOUT s] [RUN_SERIAL])
# A GoogleTest executable run under Wine by ctest, one ctest test per test case.
# FIXTURES: ctest fixtures every case requires (FIXTURES_REQUIRED), such as a peer service.
# RUN_SERIAL: each case runs with no other test beside it, for cases that read the shared
# display's pixels or need the focus (any other test's window may cover them or take it).
function(marlo_add_test name)
  if(NOT MARLO_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "RUN_SERIAL" "TIMEOUT" "SOURCES;LIBS;RESOURCE_LOCK;FIXTURES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE marlo_options test_support GTest::gtest_main GTest::gmock ${T_LIBS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    TEST_PREFIX "${name}."
    PROPERTIES TIMEOUT ${T_TIMEOUT} RUN_SERIAL ${T_RUN_SERIAL})

  # Discovery hands properties on as a flat list, which splits a list value (several locks)
  # into stray words. So list-valued properties are set by a second include that runs after
  # discovery, on every test the discovery added.
  if(T_RESOURCE_LOCK OR T_FIXTURES)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
    file(WRITE "${script}"
      "file(STRINGS [==[${CMAKE_CURRENT_BINARY_DIR}/${name}[1]_tests.cmake]==] added REGEX [==[^add_test\\(]==])\n"
      "foreach(line IN LISTS added)\n"
      "  if(line MATCHES [==[^add_test\\(\\[=\\[(.*)\\]=\\] ]==])\n"
      "    set_tests_properties(\"\${CMAKE_MATCH_1}\" PROPERTIES"
      " RESOURCE_LOCK \"${T_RESOURCE_LOCK}\" FIXTURES_REQUIRED \"${T_FIXTURES}\")\n"
      "  endif()\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  endif()
endfunction()

# marlo_add_benchmark(NAME SOURCES ... [LIBS ...]): a program that prints figures; not a test.
function(marlo_add_benchmark name)
  if(NOT MARLO_TESTS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE marlo_options ${B_LIBS})
  set_property(GLOBAL APPEND PROPERTY MARLO_BENCHMARKS ${name})
endfunction()
