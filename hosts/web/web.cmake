# The browser build (configure with emcmake; see scripts/web.sh): the game
# core and the model PC with the web host, linked into site/brodenhaim.js
# and site/brodenhaim.wasm beside the page's own files.
set(WEB_SITE_DIR ${CMAKE_BINARY_DIR}/site)

# nlohmann-json is header-only: its folder alone, so that the rest of the
# build machine's /usr/include stays out of the way of Emscripten's libc.
find_path(NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(WEB_JSON_INCLUDE ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${WEB_JSON_INCLUDE})
file(CREATE_LINK ${NLOHMANN_JSON_DIR}/nlohmann ${WEB_JSON_INCLUDE}/nlohmann SYMBOLIC)

file(GLOB WEB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/hosts/web/*.cpp)
add_executable(brodenhaim_web
  ${WEB_SOURCES}
  ${CMAKE_SOURCE_DIR}/hosts/common/digest.cpp
  ${CMAKE_SOURCE_DIR}/hosts/common/display_image.cpp
  ${CMAKE_SOURCE_DIR}/hosts/common/option_values.cpp
  ${CMAKE_SOURCE_DIR}/hosts/common/script.cpp
  ${CMAKE_SOURCE_DIR}/hosts/common/script_player.cpp
  ${CMAKE_SOURCE_DIR}/hosts/common/state_json.cpp)
target_include_directories(brodenhaim_web PRIVATE ${WEB_JSON_INCLUDE})
target_link_libraries(brodenhaim_web PRIVATE brodenhaim_core)
target_compile_options(brodenhaim_web PRIVATE -fno-exceptions)
set(WEB_GLUE ${CMAKE_SOURCE_DIR}/hosts/web/page_glue.js)
# Asyncify lets the game's waits sleep. Every function with an indirect call
# could reach a sleep through it, as far as Asyncify knows; the standard
# library and the JSON code never do, and leaving them out takes the wasm
# from about 410 KB to 285 KB.
target_link_options(brodenhaim_web PRIVATE
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=16384
  "-sASYNCIFY_REMOVE=['std::*','nlohmann::*']"
  -sEXIT_RUNTIME=1
  -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString
  --js-library=${WEB_GLUE})
set_target_properties(brodenhaim_web PROPERTIES
  OUTPUT_NAME brodenhaim
  RUNTIME_OUTPUT_DIRECTORY ${WEB_SITE_DIR}
  LINK_DEPENDS ${WEB_GLUE})

# The page's own files, copied as they are.
file(GLOB WEB_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/hosts/web/page/*)
foreach(f ${WEB_PAGE_FILES})
  get_filename_component(name ${f} NAME)
  configure_file(${f} ${WEB_SITE_DIR}/${name} COPYONLY)
endforeach()
