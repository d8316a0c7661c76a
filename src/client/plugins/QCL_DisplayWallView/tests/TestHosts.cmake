# The wall view's test host and test signal source: libraries of the tests,
# and of the wall-drop benchmark, which drives the same host (included by
# tests/CMakeLists.txt, and by the plug-in's CMakeLists.txt in a benchmark
# build without tests).
# The wall-view test host, reused by every wall-view issue's tests.
add_library(WallViewTestHost STATIC ${CMAKE_CURRENT_LIST_DIR}/host/WallViewTestHost.cpp)
set_target_properties(WallViewTestHost PROPERTIES AUTOMOC ON)
target_include_directories(WallViewTestHost PUBLIC ${CMAKE_CURRENT_LIST_DIR}/host)
target_link_libraries(WallViewTestHost PUBLIC QCL_PlexaExplorerHelper QCL_SoftwareUI Qt6::Widgets)

# The test signal source: the signal plug-in's side of drag and drop, linked
# into the tests and built as a plug-in (QCL_TestSignalSource.so, never
# installed into bin/plugins) for runtime copies' plugin_load.xml.
add_library(WallTestSignalSource STATIC ${CMAKE_CURRENT_LIST_DIR}/signal_source/TestSignalSource.cpp)
set_target_properties(WallTestSignalSource PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(WallTestSignalSource PUBLIC ${CMAKE_CURRENT_LIST_DIR}/signal_source)
target_link_libraries(WallTestSignalSource PUBLIC QCL_PlexaExplorerHelper QCL_PluginKit QCL_XmlMenu Qt6::Core)
add_library(QCL_TestSignalSource MODULE ${CMAKE_CURRENT_LIST_DIR}/signal_source/TestSignalSourcePlugin.cpp)
target_link_libraries(QCL_TestSignalSource PRIVATE WallTestSignalSource)
set_target_properties(QCL_TestSignalSource PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/wall_test_plugins)

