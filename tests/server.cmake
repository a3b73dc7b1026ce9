# The leaderboard server's tests: the real server on loopback, SQLite in a
# temporary folder or a PostgreSQL cluster the test makes, real verifiers (and a test build that misbehaves).
if(BRODENHAIM_SERVER)
  brodenhaim_verifier(brodenhaim-verify-faulty)
  target_compile_definitions(brodenhaim-verify-faulty PRIVATE BRODENHAIM_VERIFIER_FAULTS)

  add_executable(brodenhaim_server_tests
    ${CMAKE_CURRENT_SOURCE_DIR}/server/server_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/server/server_instances_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/server/desktop_client_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/server/server_fixture.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/server/pg_cluster.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/test_support.cpp)
  target_include_directories(brodenhaim_server_tests PRIVATE ${CMAKE_SOURCE_DIR})
  find_package(ZLIB REQUIRED)
  target_link_libraries(brodenhaim_server_tests PRIVATE brodenhaim_hosts GTest::gtest GTest::gtest_main
                        PkgConfig::SQLITE ZLIB::ZLIB ${HTTPLIB_LIBRARY} Threads::Threads)
  target_compile_definitions(brodenhaim_server_tests PRIVATE
    BRODENHAIM_EXE="$<TARGET_FILE:brodenhaim>"
    BRODENHAIM_SERVER_EXE="$<TARGET_FILE:brodenhaim-server>"
    BRODENHAIM_VERIFY_EXE="$<TARGET_FILE:brodenhaim-verify>"
    BRODENHAIM_FAULTY_VERIFY_EXE="$<TARGET_FILE:brodenhaim-verify-faulty>"
    BRODENHAIM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    BRODENHAIM_VERSION="${PROJECT_VERSION}"
    $<$<BOOL:${BRODENHAIM_SANITIZE}>:BRODENHAIM_SANITIZED>)
  add_dependencies(brodenhaim_server_tests brodenhaim brodenhaim-server brodenhaim-verify brodenhaim-verify-faulty)
  gtest_discover_tests(brodenhaim_server_tests TEST_PREFIX server_ DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endif()
