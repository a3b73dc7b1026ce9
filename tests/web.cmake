# The browser tests (tests/web): the page built with Emscripten, driven in
# headless Chromium. Run from the plain build only, and alone, since they
# measure the frame rate.
if(NOT BRODENHAIM_SANITIZE)
  add_test(NAME browser COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/web/run.sh)
  set_tests_properties(browser PROPERTIES RUN_SERIAL TRUE TIMEOUT 900)
endif()
