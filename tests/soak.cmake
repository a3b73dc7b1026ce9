# The soak's input generator (scripts/soak.sh); it plays the autopilot's
# games in-process to write good scripts.
add_executable(soak_gen ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_gen.cpp ${CMAKE_CURRENT_SOURCE_DIR}/autopilot.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/test_support.cpp)
target_include_directories(soak_gen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(soak_gen PRIVATE brodenhaim_hosts GTest::gtest)
target_compile_definitions(soak_gen PRIVATE BRODENHAIM_EXE="$<TARGET_FILE:brodenhaim>")
