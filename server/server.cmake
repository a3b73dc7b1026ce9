# The leaderboard server and its verifier.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SECCOMP REQUIRED IMPORTED_TARGET libseccomp)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
find_library(HTTPLIB_LIBRARY cpp-httplib REQUIRED)

# The verifier is linked statically (below), but for the sanitizers' build
# and a distribution's (scripts/package.sh), which links it dynamically: the
# security updates of the libraries it uses then reach it, as Debian asks.
option(BRODENHAIM_STATIC_VERIFIER "Link the verifier statically (not under the sanitizers)" ON)
if(BRODENHAIM_SANITIZE)
  set(BRODENHAIM_STATIC_VERIFIER OFF)
endif()

# The verifier: the headless replay of one game inside its sandbox, on the
# model PC with the display backend that keeps no pixels
# (platform/null/pixels.cpp). Everything in it is built against that
# backend: the core, the model PC and the few pieces of the hosts it plays
# a script with and writes digest lines with.
add_library(brodenhaim_sandbox STATIC server/sandbox.cpp)
target_include_directories(brodenhaim_sandbox PUBLIC ${CMAKE_SOURCE_DIR} ${SECCOMP_INCLUDE_DIRS})
if(NOT BRODENHAIM_STATIC_VERIFIER)
  target_link_libraries(brodenhaim_sandbox PUBLIC PkgConfig::SECCOMP)
else()
  find_library(SECCOMP_STATIC_LIBRARY libseccomp.a REQUIRED)
  target_link_libraries(brodenhaim_sandbox PUBLIC ${SECCOMP_STATIC_LIBRARY})
endif()

add_library(brodenhaim_platform_null STATIC
  platform/machine.cpp
  platform/null/pixels.cpp
  ${ROM_FONT_SOURCE})
target_include_directories(brodenhaim_platform_null PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(brodenhaim_platform_null PUBLIC BRODENHAIM_NULL_DISPLAY)
brodenhaim_core_library(brodenhaim_core_null brodenhaim_platform_null)
# Optimised as one program, the null backend's empty services vanish from
# the rules' code and with them what the rules build only to draw.
# (Not under the sanitizers, whose builds are for finding faults.)
set(VERIFIER_LTO OFF)
if(NOT BRODENHAIM_SANITIZE)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT VERIFIER_LTO LANGUAGES CXX)
endif()
set_property(TARGET brodenhaim_platform_null brodenhaim_core_null PROPERTY INTERPROCEDURAL_OPTIMIZATION ${VERIFIER_LTO})
# The generated sources come from the full build's rules.
add_dependencies(brodenhaim_platform_null brodenhaim_platform)
add_dependencies(brodenhaim_core_null brodenhaim_core)

# A verifier program (the tests build one more, that misbehaves on demand).
# It is linked statically where it can be: a verifier is started for every
# game, and the dynamic loader's work would be most of a short game's CPU.
# (The sanitizers' runtime needs the dynamic build.)
function(brodenhaim_verifier name)
  add_executable(${name}
    ${CMAKE_SOURCE_DIR}/server/verifier_main.cpp
    ${CMAKE_SOURCE_DIR}/server/verifier_faults.cpp
    ${CMAKE_SOURCE_DIR}/hosts/common/command_line/decimal.cpp
    ${CMAKE_SOURCE_DIR}/hosts/common/command_line/excerpt.cpp
    ${CMAKE_SOURCE_DIR}/hosts/common/input/script.cpp
    ${CMAKE_SOURCE_DIR}/hosts/common/input/script_player.cpp
    ${CMAKE_SOURCE_DIR}/hosts/common/output/digest.cpp)
  target_link_libraries(${name} PRIVATE brodenhaim_core_null brodenhaim_sandbox nlohmann_json::nlohmann_json)
  if(BRODENHAIM_STATIC_VERIFIER)
    target_link_options(${name} PRIVATE -static-pie)
  endif()
  set_property(TARGET ${name} PROPERTY INTERPROCEDURAL_OPTIMIZATION ${VERIFIER_LTO})
endfunction()
brodenhaim_verifier(brodenhaim-verify)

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
