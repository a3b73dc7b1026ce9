# hof_bench times the keeping of games for scripts/hof_bench.sh:
#   hof_bench BRODENHAIM STORE COUNT DEMO...
add_executable(hof_bench ${CMAKE_SOURCE_DIR}/tools/hof_bench.cpp)
target_link_libraries(hof_bench PRIVATE brodenhaim_hosts)
