# The window host (SDL2). Its pieces are one object library, which the tests
# link in, and the module libbrodenhaim-window.so beside the program, which
# the program loads only for a window (hosts/window/window_module.h): the
# module takes the game, the model PC and the host pieces from the program,
# which exports them, and SDL2 is a dependency of the module alone.
# Sets the targets brodenhaim_window and brodenhaim_window_module.
find_package(SDL2 REQUIRED)
file(GLOB WINDOW_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/hosts/window/*.cpp)
list(FILTER WINDOW_SOURCES EXCLUDE REGEX "/(no_window|window_loader|module_entry)\\.cpp$")
add_library(brodenhaim_window OBJECT ${WINDOW_SOURCES})
set_target_properties(brodenhaim_window PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(brodenhaim_window PUBLIC brodenhaim_hosts SDL2::SDL2)

add_library(brodenhaim_window_module MODULE
  ${CMAKE_SOURCE_DIR}/hosts/window/module_entry.cpp $<TARGET_OBJECTS:brodenhaim_window>)
set_target_properties(brodenhaim_window_module PROPERTIES
  OUTPUT_NAME brodenhaim-window PREFIX lib
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_include_directories(brodenhaim_window_module PRIVATE
  $<TARGET_PROPERTY:brodenhaim_hosts,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:brodenhaim_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(brodenhaim_window_module PRIVATE SDL2::SDL2)
