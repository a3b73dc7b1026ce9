# webart draws the web page's preview picture and icons from the built-in
# art (run by the browser build, which takes it from a native build):
#   webart OUTDIR
add_executable(webart ${CMAKE_SOURCE_DIR}/tools/webart.cpp)
target_link_libraries(webart PRIVATE brodenhaim_hosts)
