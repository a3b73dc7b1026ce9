# The window host (SDL2), as a library of its own so that the tests can use
# its pieces. Sets the target brodenhaim_window.
find_package(SDL2 REQUIRED)
file(GLOB WINDOW_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/hosts/window/*.cpp)
list(FILTER WINDOW_SOURCES EXCLUDE REGEX "/no_window\\.cpp$")
add_library(brodenhaim_window STATIC ${WINDOW_SOURCES})
target_link_libraries(brodenhaim_window PUBLIC brodenhaim_hosts SDL2::SDL2)
