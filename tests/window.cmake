# The window host's tests. Unit tests (tests/window_*.cpp) go into the main
# test binary when the window host is built; the end-to-end tests start the
# real program under a virtual X server (Xvfb) and drive it with xdotool.
if(NOT BRODENHAIM_WINDOW)
  get_target_property(_sources brodenhaim_tests SOURCES)
  list(FILTER _sources EXCLUDE REGEX "/window_[^/]*\\.cpp$")
  set_target_properties(brodenhaim_tests PROPERTIES SOURCES "${_sources}")
  return()
endif()
target_link_libraries(brodenhaim_tests PRIVATE brodenhaim_window)

find_package(X11 REQUIRED)
file(GLOB WINDOW_E2E_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/window_e2e/*.cpp)
add_executable(brodenhaim_window_e2e ${WINDOW_E2E_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/test_support.cpp)
target_link_libraries(brodenhaim_window_e2e PRIVATE brodenhaim_hosts brodenhaim_window X11::X11 X11::Xfixes PNG::PNG
                      GTest::gtest GTest::gtest_main util)
target_compile_definitions(brodenhaim_window_e2e PRIVATE BRODENHAIM_EXE="$<TARGET_FILE:brodenhaim>")
add_dependencies(brodenhaim_window_e2e brodenhaim)
# Each test starts its own X server; they skip (not fail) where Xvfb or
# xdotool is not installed.
gtest_discover_tests(brodenhaim_window_e2e
  DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 180 LABELS window)
