# bench times whole games in-process against the floor of two 64000-byte
# copies a frame; scripts/bench.sh runs it with the other measurements:
#   bench SCRIPT...
add_executable(bench ${CMAKE_SOURCE_DIR}/tools/bench.cpp)
target_link_libraries(bench PRIVATE brodenhaim_hosts)
