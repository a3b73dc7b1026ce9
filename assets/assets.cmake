# The built-in pictures. Sets ASSET_SOURCES for the core library.
file(GLOB ASSET_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*.cpp)
