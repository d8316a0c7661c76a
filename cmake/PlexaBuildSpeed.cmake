# Build-time settings shared by every target (included by the root
# CMakeLists.txt before any folder is added; plexa_finish_targets() runs after
# the last one). They apply to targets by default, so a new target gets them
# without a line of its own:
#
# - Unity build: each target compiles its sources in batches of
#   PLEXA_UNITY_BATCH_SIZE files, so the heavy standard, XML and test headers
#   are parsed once per batch instead of once per file. A target leaves with
#   set_target_properties(<t> PROPERTIES UNITY_BUILD OFF); a single file with
#   set_source_files_properties(<f> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
#   and a comment saying why it cannot share a batch.
# - Precompiled headers (GCC): one precompiled header per kind of target,
#   built once and reused by all of them (plexa_pch_lib for libraries and
#   plug-ins, plexa_pch_qt for those that link Qt6::Widgets, plexa_pch_test
#   for test programs; plexa_test() marks those).
#   A target leaves with set_target_properties(<t> PROPERTIES PLEXA_PCH OFF);
#   other executables join with PLEXA_PCH ON (and without gtest in them).
# - A fast linker: lld when installed, else mold from 2.4 on, else the default.
#
# Options: PLEXA_UNITY_BUILD, PLEXA_UNITY_BATCH_SIZE, PLEXA_PCH, PLEXA_LINKER.

option(PLEXA_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
set(PLEXA_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")
if(PLEXA_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${PLEXA_UNITY_BATCH_SIZE})
  # In a batch every file is an included one, so GCC would warn of every
  # test fixture in an unnamed namespace; the warning means nothing here.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endif()

# Targets whose files cannot share a unity batch yet: each line says why.
# The cure is to give the clashing file-local names one home (a shared
# header) or distinct names, then to drop the line.
set(PLEXA_NO_UNITY
  # main.cpp's "using namespace qsv" makes a record type of host_api.cpp's
  # headers ambiguous (qsv:: and global DEVICE_OPTION_PARAM)
  QSV_Service
)

# GCC only: clang refuses a precompiled header made with other -D options,
# and the targets differ in theirs (export and test macros).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(_plexa_pch_default ON)
else()
  set(_plexa_pch_default OFF)
endif()
option(PLEXA_PCH "Reuse one precompiled header for the standard, XML and test headers" ${_plexa_pch_default})

# The linker: lld links the Debug test programs several times faster than
# GNU ld. mold is taken only from 2.4 on: Debian 12's mold 1.10 may start a
# program's read-only-after-relocation range on a page no LOAD segment maps
# (which program depends on section sizes, hence on the clone's path), and
# such a program cannot load ("cannot apply additional memory protection
# after relocation"). checks/relro_inside_load.sh checks every program built.
set(PLEXA_LINKER "auto" CACHE STRING "Linker: auto (lld, else mold 2.4 or later, else default), mold, lld or default")
include(CheckLinkerFlag)
set(_plexa_ld "")
if(PLEXA_LINKER STREQUAL "auto")
  check_linker_flag(CXX "-fuse-ld=lld" PLEXA_HAVE_LLD)
  if(PLEXA_HAVE_LLD)
    set(_plexa_ld lld)
  else()
    find_program(PLEXA_MOLD_PROGRAM mold)
    if(PLEXA_MOLD_PROGRAM)
      execute_process(COMMAND ${PLEXA_MOLD_PROGRAM} --version
        OUTPUT_VARIABLE _mold_version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(_mold_version MATCHES "mold ([0-9]+\\.[0-9]+)" AND CMAKE_MATCH_1 VERSION_GREATER_EQUAL 2.4)
        set(_plexa_ld mold)
      endif()
    endif()
  endif()
elseif(NOT PLEXA_LINKER STREQUAL "default")
  set(_plexa_ld ${PLEXA_LINKER})
endif()
if(_plexa_ld)
  add_link_options(-fuse-ld=${_plexa_ld})
  message(STATUS "Linker: ${_plexa_ld}")
else()
  message(STATUS "Linker: the compiler's default")
endif()

# The headers nearly every file includes; only headers that change with the
# system's release (standard library, pugixml, GoogleTest), never our own.
set(PLEXA_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef>
  <cstdint> <cstdio> <cstdlib> <cstring> <cwctype> <deque> <filesystem>
  <fstream> <functional> <list> <map> <memory> <mutex> <optional> <set>
  <shared_mutex> <sstream> <string> <string_view> <thread> <unordered_map>
  <utility> <vector>
  <pugixml.hpp>)
set(PLEXA_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

if(PLEXA_PCH)
  # ccache caches a file compiled with a precompiled header only when told
  # the header's content is in what it hashes (the Makefile sets its
  # sloppiness for the same reason).
  add_compile_options(-fpch-preprocess)
  # The same for a build started with `cmake --build` rather than make: the
  # ccache launcher gets the sloppiness itself.
  foreach(lang C CXX)
    if(CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "(^|/)ccache$")
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_${lang}_COMPILER_LAUNCHER})
    endif()
  endforeach()
  find_package(pugixml REQUIRED)
  set(_pch_dir ${CMAKE_BINARY_DIR}/plexa_pch)
  file(WRITE ${_pch_dir}/pch_stub.cpp.in "// The object that carries a shared precompiled header.\n")
  configure_file(${_pch_dir}/pch_stub.cpp.in ${_pch_dir}/pch_stub.cpp COPYONLY)
  # Libraries and plug-ins: position-independent code (-fPIC), as every library.
  add_library(plexa_pch_lib OBJECT ${_pch_dir}/pch_stub.cpp)
  target_precompile_headers(plexa_pch_lib PRIVATE ${PLEXA_PCH_HEADERS})
  target_link_libraries(plexa_pch_lib PRIVATE pugixml::pugixml)
  set_target_properties(plexa_pch_lib PROPERTIES UNITY_BUILD OFF PLEXA_PCH OFF)
  # Executables: -fPIE, which a precompiled header has to be made with too.
  if(PLEXA_BUILD_TESTS)
    add_library(plexa_pch_test OBJECT ${_pch_dir}/pch_stub.cpp)
    target_precompile_headers(plexa_pch_test PRIVATE ${PLEXA_PCH_HEADERS} ${PLEXA_PCH_TEST_HEADERS})
    target_link_libraries(plexa_pch_test PRIVATE pugixml::pugixml GTest::gtest GTest::gmock)
    set_target_properties(plexa_pch_test PROPERTIES UNITY_BUILD OFF PLEXA_PCH OFF
      POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(plexa_pch_test PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  endif()
  # Test programs that link Qt: Qt makes them -fPIC, so their header is too
  # (without Qt in it: a test file may name a variable "signals").
  if(PLEXA_BUILD_TESTS)
    add_library(plexa_pch_test_pic OBJECT ${_pch_dir}/pch_stub.cpp)
    target_precompile_headers(plexa_pch_test_pic PRIVATE ${PLEXA_PCH_HEADERS} ${PLEXA_PCH_TEST_HEADERS})
    target_link_libraries(plexa_pch_test_pic PRIVATE pugixml::pugixml GTest::gtest GTest::gmock)
    set_target_properties(plexa_pch_test_pic PROPERTIES UNITY_BUILD OFF PLEXA_PCH OFF EXCLUDE_FROM_ALL ON)
  endif()
  # Libraries and plug-ins with widgets: the same plus Qt Widgets (its
  # keywords, signals and slots, are macros: it stays out of the others).
  find_package(Qt6 QUIET COMPONENTS Widgets)
  if(TARGET Qt6::Widgets)
    add_library(plexa_pch_qt OBJECT ${_pch_dir}/pch_stub.cpp)
    target_precompile_headers(plexa_pch_qt PRIVATE ${PLEXA_PCH_HEADERS} <QtWidgets/QtWidgets>)
    target_link_libraries(plexa_pch_qt PRIVATE pugixml::pugixml Qt6::Widgets)
    set_target_properties(plexa_pch_qt PROPERTIES UNITY_BUILD OFF PLEXA_PCH OFF EXCLUDE_FROM_ALL ON)
  endif()
  add_library(plexa_pch_exe OBJECT ${_pch_dir}/pch_stub.cpp)
  target_precompile_headers(plexa_pch_exe PRIVATE ${PLEXA_PCH_HEADERS})
  target_link_libraries(plexa_pch_exe PRIVATE pugixml::pugixml)
  set_target_properties(plexa_pch_exe PROPERTIES UNITY_BUILD OFF PLEXA_PCH OFF
    POSITION_INDEPENDENT_CODE OFF EXCLUDE_FROM_ALL ON)
  target_compile_options(plexa_pch_exe PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
endif()

# Every target of `dir` and the folders below it.
function(_plexa_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _plexa_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# True when `target` links a Qt library, itself or through what the libraries
# it links pass on.
function(_plexa_links_qt target out)
  set(todo ${target})
  set(seen "")
  set(found FALSE)
  while(todo AND NOT found)
    list(POP_FRONT todo t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    # The target's own libraries, then what its libraries pass on (Qt's
    # compile options travel only that way).
    set(libs "")
    if(t STREQUAL target)
      get_target_property(libs ${t} LINK_LIBRARIES)
    endif()
    get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l IN LISTS libs ilibs)
      if(l MATCHES "^Qt6?::")
        set(found TRUE)
      elseif(TARGET ${l})
        list(APPEND todo ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# True when `target` compiles at least one C++ file of its own.
function(_plexa_has_cxx target out)
  get_target_property(sources ${target} SOURCES)
  set(found FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.(cpp|cc|cxx)$" AND NOT s MATCHES "^\\$<")
      set(found TRUE)
      break()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Hands the shared precompiled header to every target that compiles C++ and
# has not left (PLEXA_PCH OFF) or brought its own.
function(plexa_finish_targets)
  foreach(t IN LISTS PLEXA_NO_UNITY)
    if(TARGET ${t})
      set_target_properties(${t} PROPERTIES UNITY_BUILD OFF)
    endif()
  endforeach()
  if(NOT PLEXA_PCH)
    return()
  endif()
  _plexa_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(opt ${t} PLEXA_PCH)
    get_target_property(own ${t} PRECOMPILE_HEADERS)
    get_target_property(reuse ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    if((NOT opt STREQUAL "opt-NOTFOUND" AND NOT opt) OR own OR reuse)
      continue()
    endif()
    _plexa_has_cxx(${t} has_cxx)
    if(NOT has_cxx)
      continue()
    endif()
    get_target_property(is_test ${t} PLEXA_TEST)
    if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      get_target_property(pic ${t} POSITION_INDEPENDENT_CODE)
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(NOT pic AND type STREQUAL "STATIC_LIBRARY")
        continue()
      elseif(TARGET plexa_pch_qt AND "Qt6::Widgets" IN_LIST libs)
        target_precompile_headers(${t} REUSE_FROM plexa_pch_qt)
      else()
        target_precompile_headers(${t} REUSE_FROM plexa_pch_lib)
      endif()
    elseif(type STREQUAL "EXECUTABLE")
      _plexa_links_qt(${t} with_qt)
      if(is_test AND with_qt AND TARGET plexa_pch_test_pic)
        target_precompile_headers(${t} REUSE_FROM plexa_pch_test_pic)
      elseif(is_test AND TARGET plexa_pch_test)
        target_precompile_headers(${t} REUSE_FROM plexa_pch_test)
      elseif(opt AND NOT with_qt)
        target_precompile_headers(${t} REUSE_FROM plexa_pch_exe)
      endif()
    endif()
  endforeach()
endfunction()
