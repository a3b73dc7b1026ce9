# The leaderboard server and its verifier.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SECCOMP REQUIRED IMPORTED_TARGET libseccomp)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
find_library(HTTPLIB_LIBRARY cpp-httplib REQUIRED)

# The verifier: the headless host playing one game inside its sandbox.
add_library(brodenhaim_sandbox STATIC server/sandbox.cpp)
target_include_directories(brodenhaim_sandbox PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(brodenhaim_sandbox PUBLIC PkgConfig::SECCOMP)

add_executable(brodenhaim-verify server/verifier_main.cpp server/verifier_faults.cpp)
target_link_libraries(brodenhaim-verify PRIVATE brodenhaim_hosts brodenhaim_sandbox)

# The server itself.
add_executable(brodenhaim-server
  server/main.cpp
  server/log.cpp
  server/clock.cpp
  server/verifier_pool.cpp
  server/pruner.cpp
  server/storage_sqlite.cpp
  server/storage_postgres.cpp
  server/names.cpp
  server/strict_json.cpp
  server/boards.cpp
  server/http_routes.cpp)
target_include_directories(brodenhaim-server PRIVATE ${CMAKE_SOURCE_DIR})
# Only the parts of the hosts' code it needs: the digest lines and scripts.
target_link_libraries(brodenhaim-server PRIVATE brodenhaim_hosts PkgConfig::SQLITE PkgConfig::LIBPQ PkgConfig::ICU
                      OpenSSL::Crypto Threads::Threads ${HTTPLIB_LIBRARY})
add_dependencies(brodenhaim-server brodenhaim-verify)
set_property(SOURCE server/main.cpp APPEND PROPERTY COMPILE_DEFINITIONS BRODENHAIM_VERSION="${PROJECT_VERSION}")
