# contact_sheet draws every built-in picture on one sheet and the game scene
# into two PNG files, for looking the art over:
#   contact_sheet OUTDIR
# The list of pictures is made from the same sources that assetc converts.
set(CONTACT_SHEET_LIST "")
foreach(src ${ART_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  string(APPEND CONTACT_SHEET_LIST "PICTURE(${name})\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/tools/contact_sheet_pictures.inc
  CONTENT "${CONTACT_SHEET_LIST}")

add_executable(contact_sheet ${CMAKE_SOURCE_DIR}/tools/contact_sheet.cpp)
target_link_libraries(contact_sheet PRIVATE brodenhaim_hosts)
