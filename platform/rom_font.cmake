# The model PC's character shapes: platform/rom_font.txt becomes the table in
# generated/platform/rom_font.cpp through tools/fontc. Sets ROM_FONT_SOURCE
# for the platform library.
set(FONTC_EXECUTABLE "" CACHE FILEPATH "A prebuilt fontc (for cross builds)")
if(NOT FONTC_EXECUTABLE)
  add_executable(fontc ${CMAKE_SOURCE_DIR}/tools/fontc.cpp)
  set(FONTC_COMMAND $<TARGET_FILE:fontc>)
  set(FONTC_DEPENDS fontc)
else()
  set(FONTC_COMMAND ${FONTC_EXECUTABLE})
  set(FONTC_DEPENDS ${FONTC_EXECUTABLE})
endif()

set(ROM_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/platform/rom_font.cpp)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/platform)
add_custom_command(
  OUTPUT ${ROM_FONT_SOURCE}
  COMMAND ${FONTC_COMMAND} ${CMAKE_SOURCE_DIR}/platform/rom_font.txt ${ROM_FONT_SOURCE}
  DEPENDS ${FONTC_DEPENDS} ${CMAKE_SOURCE_DIR}/platform/rom_font.txt
  COMMENT "Converting the character shapes"
  VERBATIM)
