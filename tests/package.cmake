# The Debian package: built with CPack, unpacked into a scratch root and
# checked (desktop-file-validate, appstreamcli validate, the installed
# program's --version). The sanitizer build is no package.
if(NOT BRODENHAIM_SANITIZE AND BRODENHAIM_WINDOW)
  add_test(NAME package
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/check.sh ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION})
  set_tests_properties(package PROPERTIES LABELS package TIMEOUT 900)
endif()
