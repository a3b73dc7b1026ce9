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
  ${CMAKE_SOURCE_DIR}/hosts/common/output/code_page.cpp
  ${CMAKE_SOURCE_DIR}/hosts/common/output/digest.cpp
  ${CMAKE_SOURCE_DIR}/hosts/common/output/display_image.cpp
  ${CMAKE_SOURCE_DIR}/hosts/common/command_line/excerpt.cpp
  ${CMAKE_SOURCE_DIR}/hosts/common/command_line/decimal.cpp
  ${CMAKE_SOURCE_DIR}/hosts/common/command_line/option_values.cpp
  ${CMAKE_SOURCE_DIR}/hosts/common/input/script.cpp
  ${CMAKE_SOURCE_DIR}/hosts/common/input/script_player.cpp
  ${CMAKE_SOURCE_DIR}/hosts/common/output/output_file.cpp
  ${CMAKE_SOURCE_DIR}/hosts/common/session/output_plan.cpp
  ${CMAKE_SOURCE_DIR}/hosts/common/session/recorder.cpp
  ${CMAKE_SOURCE_DIR}/hosts/common/session/session.cpp
  ${CMAKE_SOURCE_DIR}/hosts/window/input_feed.cpp
  ${CMAKE_SOURCE_DIR}/hosts/common/output/state_json.cpp
  ${CMAKE_SOURCE_DIR}/hosts/window/host_screens.cpp)
target_include_directories(brodenhaim_web PRIVATE ${WEB_JSON_INCLUDE})
target_link_libraries(brodenhaim_web PRIVATE brodenhaim_core)
target_compile_options(brodenhaim_web PRIVATE -fno-exceptions)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/hosts/web/web_host.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS BRODENHAIM_VERSION="${PROJECT_VERSION}")
set(WEB_GLUE ${CMAKE_SOURCE_DIR}/hosts/web/page_glue.js)
# Asyncify lets the game's waits sleep. Every function with an indirect call
# could reach a sleep through it, as far as Asyncify knows; the standard
# library and the JSON code never do, and leaving them out takes the wasm
# from about 410 KB to 285 KB.
target_link_options(brodenhaim_web PRIVATE
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=16384
  "-sASYNCIFY_REMOVE=['std::*','nlohmann::*']"
  "-sASYNCIFY_IMPORTS=['web_await_input']"
  -sEXIT_RUNTIME=1
  -sENVIRONMENT=web
  -sMODULARIZE=1
  -sEXPORT_NAME=createBrodenhaim
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString
  --js-library=${WEB_GLUE})
set_target_properties(brodenhaim_web PROPERTIES
  OUTPUT_NAME brodenhaim
  RUNTIME_OUTPUT_DIRECTORY ${WEB_SITE_DIR}
  LINK_DEPENDS ${WEB_GLUE})

# The page's own files, copied as they are but for its scripts, which are
# minified by terser (from npm: scripts/web.sh installs it in
# hosts/web/minify); without terser they are copied as they are.
file(GLOB WEB_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/hosts/web/page/*)
file(GLOB WEB_PAGE_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/hosts/web/page/*.js)
list(REMOVE_ITEM WEB_PAGE_FILES ${WEB_PAGE_SCRIPTS} ${CMAKE_SOURCE_DIR}/hosts/web/page/index.html)
# The site's address, where it is known, makes the address of the page and
# of its preview picture absolute for a shared link (og:url, og:image).
set(BRODENHAIM_SITE_URL "" CACHE STRING "The address the page is served at (https://.../), for the link previews")
if(BRODENHAIM_SITE_URL)
  string(REGEX REPLACE "/*$" "/" WEB_SITE_ADDRESS "${BRODENHAIM_SITE_URL}")
  set(WEB_SITE_ADDRESS_META "<meta property=\"og:url\" content=\"${WEB_SITE_ADDRESS}\">\n")
  set(WEB_PREVIEW_ADDRESS "${WEB_SITE_ADDRESS}preview.png")
else()
  set(WEB_SITE_ADDRESS_META "")
  set(WEB_PREVIEW_ADDRESS "preview.png")
endif()
configure_file(${CMAKE_SOURCE_DIR}/hosts/web/page/index.html ${WEB_SITE_DIR}/index.html @ONLY)
foreach(f ${WEB_PAGE_FILES})
  get_filename_component(name ${f} NAME)
  configure_file(${f} ${WEB_SITE_DIR}/${name} COPYONLY)
endforeach()
find_program(TERSER terser PATHS ${CMAKE_SOURCE_DIR}/hosts/web/minify/node_modules/.bin NO_DEFAULT_PATH)
find_program(NODE_EXECUTABLE NAMES node nodejs)
if(NOT (TERSER AND NODE_EXECUTABLE))
  message(WARNING "no terser (scripts/web.sh installs it): the page's scripts are copied as they are")
endif()
foreach(script ${WEB_PAGE_SCRIPTS})
  get_filename_component(name ${script} NAME)
  if(TERSER AND NODE_EXECUTABLE)
    set(command ${NODE_EXECUTABLE} ${TERSER} ${script} --compress --mangle --ecma 2020 --output ${WEB_SITE_DIR}/${name})
  else()
    set(command ${CMAKE_COMMAND} -E copy ${script} ${WEB_SITE_DIR}/${name})
  endif()
  add_custom_command(OUTPUT ${WEB_SITE_DIR}/${name} COMMAND ${command} DEPENDS ${script}
    COMMENT "Minifying ${name}" VERBATIM)
endforeach()

# The preview picture and the icons, drawn from the game's art by webart
# (a native program: see scripts/web.sh).
set(WEBART_EXECUTABLE "" CACHE FILEPATH "webart from a native build")
set(WEB_ART_FILES ${WEB_SITE_DIR}/preview.png ${WEB_SITE_DIR}/favicon.png
  ${WEB_SITE_DIR}/icon-192.png ${WEB_SITE_DIR}/icon-512.png ${WEB_SITE_DIR}/icon-maskable-512.png)
if(NOT WEBART_EXECUTABLE)
  message(FATAL_ERROR "the browser build needs WEBART_EXECUTABLE (scripts/web.sh builds it)")
endif()
add_custom_command(
  OUTPUT ${WEB_ART_FILES}
  COMMAND ${WEBART_EXECUTABLE} ${WEB_SITE_DIR}
  DEPENDS ${WEBART_EXECUTABLE} ${ART_SOURCES}
  COMMENT "Drawing the page's preview and icons"
  VERBATIM)

# The DOS download, for the page's link to it: the zip of a native build
# (scripts/web.sh builds it).
set(DOS_ZIP_FILE "" CACHE FILEPATH "brodenhaim-dos.zip from a native build")
if(NOT DOS_ZIP_FILE)
  message(FATAL_ERROR "the browser build needs DOS_ZIP_FILE (scripts/web.sh builds it)")
endif()
add_custom_command(
  OUTPUT ${WEB_SITE_DIR}/brodenhaim-dos.zip
  COMMAND ${CMAKE_COMMAND} -E copy ${DOS_ZIP_FILE} ${WEB_SITE_DIR}/brodenhaim-dos.zip
  DEPENDS ${DOS_ZIP_FILE}
  COMMENT "Copying the DOS download"
  VERBATIM)

# The source, for the page's link to it: the files git keeps, or without
# git the source folders.
find_package(Git QUIET)
set(WEB_SOURCE_FILES "")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} ls-files
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE WEB_SOURCE_FILES OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE WEB_GIT_RESULT ERROR_QUIET)
  if(WEB_GIT_RESULT EQUAL 0)
    string(REPLACE "\n" ";" WEB_SOURCE_FILES "${WEB_SOURCE_FILES}")
  else()
    set(WEB_SOURCE_FILES "")
  endif()
endif()
if(NOT WEB_SOURCE_FILES)
  file(GLOB_RECURSE WEB_SOURCE_FILES RELATIVE ${CMAKE_SOURCE_DIR}
    ${CMAKE_SOURCE_DIR}/CMakeLists.txt ${CMAKE_SOURCE_DIR}/README.md
    ${CMAKE_SOURCE_DIR}/assets/* ${CMAKE_SOURCE_DIR}/docs/* ${CMAKE_SOURCE_DIR}/game/*
    ${CMAKE_SOURCE_DIR}/hosts/* ${CMAKE_SOURCE_DIR}/platform/* ${CMAKE_SOURCE_DIR}/render/*
    ${CMAKE_SOURCE_DIR}/scripts/* ${CMAKE_SOURCE_DIR}/tests/*.* ${CMAKE_SOURCE_DIR}/tests/window_e2e/*
    ${CMAKE_SOURCE_DIR}/tests/web/*.* ${CMAKE_SOURCE_DIR}/tests/web/fixtures/* ${CMAKE_SOURCE_DIR}/tools/*)
endif()
list(FILTER WEB_SOURCE_FILES EXCLUDE REGEX "^build/|node_modules/")
set(WEB_SOURCE_DEPENDS ${WEB_SOURCE_FILES})
list(TRANSFORM WEB_SOURCE_DEPENDS PREPEND ${CMAKE_SOURCE_DIR}/)
add_custom_command(
  OUTPUT ${WEB_SITE_DIR}/brodenhaim-source.tar.gz
  COMMAND ${CMAKE_COMMAND} -E tar czf ${WEB_SITE_DIR}/brodenhaim-source.tar.gz -- ${WEB_SOURCE_FILES}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  DEPENDS ${WEB_SOURCE_DEPENDS}
  COMMENT "Packing the source"
  VERBATIM)

# The service worker keeps what the game needs offline, under a name made
# from the files' content, so a new build replaces the cache. The page
# itself is kept as ./ (service_worker.js.in).
set(WEB_CACHED page.js hall.js board.js page.css brodenhaim.js brodenhaim.wasm
  manifest.webmanifest favicon.png icon-192.png icon-512.png icon-maskable-512.png)
set(WEB_CACHED_PATHS ${WEB_CACHED})
list(REMOVE_ITEM WEB_CACHED_PATHS brodenhaim.js brodenhaim.wasm) # the target's own
list(TRANSFORM WEB_CACHED_PATHS PREPEND ${WEB_SITE_DIR}/)
set(WEB_SW_TEMPLATE ${CMAKE_SOURCE_DIR}/hosts/web/service_worker.js.in)
string(REPLACE ";" "," WEB_CACHED_LIST "${WEB_CACHED}")
add_custom_command(
  OUTPUT ${WEB_SITE_DIR}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSITE=${WEB_SITE_DIR} -DFILES=${WEB_CACHED_LIST}
    -DTEMPLATE=${WEB_SW_TEMPLATE} -DOUTPUT=${WEB_SITE_DIR}/sw.js
    -P ${CMAKE_SOURCE_DIR}/hosts/web/service_worker.cmake
  DEPENDS ${WEB_SITE_DIR}/index.html ${WEB_CACHED_PATHS} brodenhaim_web $<TARGET_FILE:brodenhaim_web> ${WEB_SW_TEMPLATE} ${CMAKE_SOURCE_DIR}/hosts/web/service_worker.cmake
  COMMENT "Writing the service worker"
  VERBATIM)
add_custom_target(web_site ALL DEPENDS ${WEB_SITE_DIR}/sw.js ${WEB_SITE_DIR}/brodenhaim-source.tar.gz
  ${WEB_SITE_DIR}/brodenhaim-dos.zip
  ${WEB_SITE_DIR}/preview.png)
