# window_shot scales a 320x200 picture of the display as the window shows
# it (the README pictures are made with it, by scripts/readme_pictures.sh):
#   window_shot IN.png OUT.png [WIDTHxHEIGHT]
if(TARGET brodenhaim_window)
  add_executable(window_shot ${CMAKE_SOURCE_DIR}/tools/window_shot.cpp)
  target_link_libraries(window_shot PRIVATE brodenhaim_window)
endif()
