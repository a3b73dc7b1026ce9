# artgen draws the title picture, the logo and the banner into assets/art.
# It is run by hand after a change to the fonts or the drawing:
#   artgen assets/art
if(TARGET brodenhaim_picture_io)
  add_executable(artgen ${CMAKE_SOURCE_DIR}/tools/artgen.cpp)
  target_link_libraries(artgen PRIVATE brodenhaim_picture_io)
endif()
