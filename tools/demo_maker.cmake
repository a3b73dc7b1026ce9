# demo_maker plays the generated demos of tests/demos in-process with the
# test players (tests/autopilot.*) and writes their scripts; run by hand,
# then pin the digests (scripts/pin_demos.sh):
#   demo_maker OUTDIR [NAME...]
# The test players come with the tests, so it is built with them.
if(BRODENHAIM_TESTS)
  find_package(GTest REQUIRED)
  add_executable(demo_maker ${CMAKE_SOURCE_DIR}/tools/demo_maker.cpp
                 ${CMAKE_SOURCE_DIR}/tests/autopilot.cpp ${CMAKE_SOURCE_DIR}/tests/test_support.cpp)
  target_include_directories(demo_maker PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(demo_maker PRIVATE brodenhaim_hosts GTest::gtest)
  target_compile_definitions(demo_maker PRIVATE BRODENHAIM_EXE="$<TARGET_FILE:brodenhaim>")
endif()
