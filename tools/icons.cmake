# icons draws the game's icon from its pictures into the hicolor theme's
# folders (build/.../data/icons/NxN/apps/brodenhaim.png), for installing.
add_executable(icons ${CMAKE_SOURCE_DIR}/tools/icons.cpp)
target_link_libraries(icons PRIVATE brodenhaim_hosts)
set(ICON_DIR ${CMAKE_BINARY_DIR}/data/icons)
set(ICON_FILES "")
# Every size a desktop asks for.
set(ICON_SIZES 16 22 24 32 48 64 128 256 512)
foreach(size ${ICON_SIZES})
  list(APPEND ICON_FILES ${ICON_DIR}/${size}x${size}/apps/brodenhaim.png)
endforeach()
add_custom_command(OUTPUT ${ICON_FILES}
  COMMAND icons ${ICON_DIR} ${ICON_SIZES}
  DEPENDS icons
  COMMENT "Drawing the icons")
add_custom_target(icon_files ALL DEPENDS ${ICON_FILES})
