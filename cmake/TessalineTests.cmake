# GoogleTest from Debian's source package, built with this build's own flags.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# The test programs' own code, and GoogleTest's, compile at -O0: that halves their build, and
# the code under test keeps the build's optimisation, where the run time goes.
set(tessaline_test_code_options -O0)
target_compile_options(gtest PRIVATE ${tessaline_test_code_options})
target_compile_options(gtest_main PRIVATE ${tessaline_test_code_options})

# Every test program's first include is GoogleTest's header, about 1.5 s of parsing a file:
# it is parsed once per build and reused (a program built with other flags parses it itself).
if(NOT EXISTS ${CMAKE_BINARY_DIR}/gtest_pch.cpp)
  file(WRITE ${CMAKE_BINARY_DIR}/gtest_pch.cpp "")
endif()
# A program like the tests, so that the header is compiled with their flags (-fPIE, not a
# library's -fPIC: GCC refuses a header compiled with other settings).
add_executable(tessaline_gtest_pch ${CMAKE_BINARY_DIR}/gtest_pch.cpp)
target_link_libraries(tessaline_gtest_pch PRIVATE gtest_main)
target_precompile_headers(tessaline_gtest_pch PRIVATE <gtest/gtest.h>)
target_compile_options(tessaline_gtest_pch PRIVATE ${tessaline_test_code_options})

if(WIN32)
  # One wineserver for the whole run: a case then costs ~0.1 s instead of ~3 s.
  set(wine_env WINEPREFIX=${TESSALINE_WINEPREFIX} WINEARCH=win32 WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml=)
  add_test(NAME wine_server_start
    COMMAND /usr/bin/env ${wine_env} sh ${CMAKE_SOURCE_DIR}/cmake/wine-server.sh start)
  add_test(NAME wine_server_stop
    COMMAND /usr/bin/env ${wine_env} sh ${CMAKE_SOURCE_DIR}/cmake/wine-server.sh stop)
  # The start may have to make the prefix first.
  set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 600)
  set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)

  # Discovery would run every test program under Wine while the build goes on, several at a
  # time, outside the server fixture; two of them making a fresh prefix at once fail. Under
  # Wine a program is one test instead (tessaline_add_gtest).
  function(gtest_discover_tests)
    message(FATAL_ERROR "gtest_discover_tests does not work in the Windows build: use tessaline_add_gtest")
  endfunction()
endif()

# A test that runs a program of this build: natively as it is, on Windows under Wine with
# the shared wineserver. Extra arguments follow the program.
function(tessaline_add_program_test name program)
  add_test(NAME ${name} COMMAND ${program} ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  if(WIN32)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()

# A GoogleTest program: one ctest case per test natively, the whole program under Wine.
function(tessaline_add_gtest target)
  target_precompile_headers(${target} REUSE_FROM tessaline_gtest_pch)
  target_compile_options(${target} PRIVATE ${tessaline_test_code_options})
  if(WIN32)
    tessaline_add_program_test(${target} ${target})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
