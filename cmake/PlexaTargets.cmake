# Helpers shared by every deliverable's CMakeLists.txt.

# plexa_plugin(<target> FOLDER <folder under bin/>)
# A library loaded by name: no "lib" prefix, placed in its plug-in folder.
function(plexa_plugin target)
  cmake_parse_arguments(P "" "FOLDER" "" ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "")
  if(P_FOLDER)
    set_target_properties(${target} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${PLEXA_RUNTIME_DIR}/${P_FOLDER})
  endif()
endfunction()

# plexa_test(<target> SOURCES ... LIBS ...)
# One GoogleTest executable, registered with CTest test by test. Test programs
# live in build/tests so bin/ stays the runtime tree.
function(plexa_test target)
  if(NOT PLEXA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} plexa_devsim GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PLEXA_TEST ON)
  target_compile_definitions(${target} PRIVATE
    PLEXA_RUNTIME_DIR="${PLEXA_RUNTIME_DIR}"
    PLEXA_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests"
    PLEXA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # NO_PRETTY_VALUES: a parameterised case is named by its generator's name
  # (or its index), never by its printed value: CMake would otherwise keep
  # GoogleTest's "# GetParam() = ..." in the name, bytes of the parameter
  # that change from build to build and that `ctest -R` cannot pick.
  gtest_discover_tests(${target}
    NO_PRETTY_VALUES
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
endfunction()

# plexa_wm_test(<target> <gtest filter>)
# The program's tests that need a real window manager, once more on an X
# display of their own (xvfb-run -a) with Qt's X platform; the program
# starts openbox on it (PLEXA_UI_OPENBOX, src/client/ui/testsupport/WmStacking.h)
# and the tests skip where it is missing (under the offscreen platform of the
# program's ordinary run, they skip too).
function(plexa_wm_test target filter)
  find_program(XVFB_RUN xvfb-run)
  if(NOT XVFB_RUN OR NOT TARGET ${target})
    return()
  endif()
  add_test(NAME ${target}_wm
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1600x1000x24 -noreset" $<TARGET_FILE:${target}> --gtest_filter=${filter}
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # One at a time: three "xvfb-run -a" started at once may pick one display.
  set_tests_properties(${target}_wm PROPERTIES TIMEOUT 180 RESOURCE_LOCK plexa_wm_display ENVIRONMENT
    "PLEXA_UI_KEEP_PLATFORM=1;QT_QPA_PLATFORM=xcb;PLEXA_UI_OPENBOX=1")
endfunction()
