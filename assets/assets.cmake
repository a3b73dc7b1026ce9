# The built-in pictures. The sources in assets/art (indexed PNG files and
# text grids, named after the picture) become constant arrays at build time
# through tools/assetc. Sets ASSET_SOURCES for the core library.
file(GLOB ASSET_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*.cpp)
file(GLOB ART_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/assets/art/*.png
  ${CMAKE_SOURCE_DIR}/assets/art/*.grid)
list(SORT ART_SOURCES)

set(ASSETC_EXECUTABLE "" CACHE FILEPATH "A prebuilt assetc (for cross builds)")
if(NOT ASSETC_EXECUTABLE)
  find_package(PNG REQUIRED)
  add_library(brodenhaim_picture_io STATIC
    ${CMAKE_SOURCE_DIR}/tools/picture_io.cpp
    ${CMAKE_SOURCE_DIR}/assets/palette.cpp)
  target_include_directories(brodenhaim_picture_io PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(brodenhaim_picture_io PUBLIC PNG::PNG)
  add_executable(assetc ${CMAKE_SOURCE_DIR}/tools/assetc.cpp)
  target_link_libraries(assetc PRIVATE brodenhaim_picture_io)
  set(ASSETC_COMMAND $<TARGET_FILE:assetc>)
  set(ASSETC_DEPENDS assetc)
else()
  set(ASSETC_COMMAND ${ASSETC_EXECUTABLE})
  # A new converter makes the pictures again, as the built one does.
  set(ASSETC_DEPENDS ${ASSETC_EXECUTABLE})
endif()

set(GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${GENERATED_DIR}/assets)
add_custom_command(
  OUTPUT ${GENERATED_DIR}/assets/pictures.h ${GENERATED_DIR}/assets/pictures.cpp
  COMMAND ${ASSETC_COMMAND} ${GENERATED_DIR}/assets/pictures.h ${GENERATED_DIR}/assets/pictures.cpp ${ART_SOURCES}
  DEPENDS ${ASSETC_DEPENDS} ${ART_SOURCES}
  COMMENT "Converting the pictures"
  VERBATIM)
list(APPEND ASSET_SOURCES ${GENERATED_DIR}/assets/pictures.cpp)
