# quill_options: the one place for language level, warnings and sanitizers; every target links it.
add_library(quill_options INTERFACE)
target_compile_features(quill_options INTERFACE cxx_std_20)
set_target_properties(quill_options PROPERTIES INTERFACE_CXX_EXTENSIONS OFF)
target_compile_options(quill_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual)
if(QUILL_WERROR)
  target_compile_options(quill_options INTERFACE -Werror)
endif()
if(QUILL_SANITIZE)
  target_compile_options(quill_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(quill_options INTERFACE -fsanitize=address,undefined)
endif()
target_compile_definitions(quill_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING)
target_include_directories(quill_options INTERFACE ${PROJECT_SOURCE_DIR})
# Two builds of one commit give the same bytes wherever they are made: no source or build folder
# ends up in a program, nor in the debugging information its build ID is computed from. The build
# folder's own rule comes last, so that it wins where the build folder lies in the sources.
target_compile_options(quill_options INTERFACE -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
if(WIN32)
  # The wide Windows API throughout; every program carries its C and C++ run-times, so it runs from
  # a folder of its own with only the system's DLLs beside it. No link time in the PE header, so
  # that two builds of one commit are byte for byte the same.
  target_compile_definitions(quill_options INTERFACE UNICODE _UNICODE)
  target_link_options(quill_options INTERFACE -static -Wl,--no-insert-timestamp)
endif()

# Every registered case has a time limit, so that a hang fails the run instead of stalling it; a
# test that needs longer says so with PROPERTIES TIMEOUT.
set(QUILL_TEST_TIMEOUT 60 CACHE STRING "Seconds one test case may run before it counts as hung")

# quill_add_gtest(NAME SOURCES... LIBS ... [PROPERTIES ...]): one test executable, its cases
# registered with ctest. In a Windows cross build every case runs under Wine through the build's
# emulator, with a longer limit.
function(quill_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quill_options GTest::gtest)
  if(NOT "GTest::gtest_main" IN_LIST ARG_LIBS AND NOT "quill_qt_test_main" IN_LIST ARG_LIBS)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set(discovery_timeout 60)
  set(timeout ${QUILL_TEST_TIMEOUT})
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    # Listing the cases starts Wine, which makes its prefix on first use.
    set(discovery_timeout 600)
    set(timeout 180)
  endif()
  # The caller's properties come last, so a TIMEOUT of its own wins.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT ${discovery_timeout} PROPERTIES TIMEOUT ${timeout} ${ARG_PROPERTIES})
endfunction()

# quill_add_layer_folders(LAYER...): the given layers' folders below the current one, where they exist.
function(quill_add_layer_folders)
  foreach(layer ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/CMakeLists.txt)
      add_subdirectory(${layer})
    endif()
  endforeach()
endfunction()
