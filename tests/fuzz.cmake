# Fuzz harnesses (tests/fuzz), built with clang's libFuzzer in the sanitizer
# build. The tests run each on its seed corpus and then for a short while;
# scripts/fuzz.sh runs them for as long as asked.
if(NOT BRODENHAIM_FUZZ)
  return()
endif()

set(FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
set(BRODENHAIM_FUZZ_SECONDS 12 CACHE STRING "How long each fuzz test fuzzes after its seeds")
add_library(brodenhaim_fuzz_support STATIC ${FUZZ_DIR}/fuzz_support.cpp)
target_link_libraries(brodenhaim_fuzz_support PUBLIC brodenhaim_hosts)
target_include_directories(brodenhaim_fuzz_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

set(FUZZ_HARNESSES script control options record)
if(BRODENHAIM_WINDOW)
  list(APPEND FUZZ_HARNESSES window_input)
endif()
foreach(name ${FUZZ_HARNESSES})
  add_executable(fuzz_${name} ${FUZZ_DIR}/${name}_fuzz.cpp)
  target_link_libraries(fuzz_${name} PRIVATE brodenhaim_fuzz_support)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  # The fuzzer's new inputs go to a scratch corpus, never the checked-in
  # seeds; each test run starts from the seeds alone.
  add_test(NAME fuzz_${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            ${FUZZ_DIR}/run_fuzz.sh --fresh $<TARGET_FILE:fuzz_${name}> ${FUZZ_DIR}/corpus/${name}
            ${CMAKE_CURRENT_BINARY_DIR}/fuzz-work/${name} ${BRODENHAIM_FUZZ_SECONDS})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endforeach()
if(BRODENHAIM_WINDOW)
  target_link_libraries(fuzz_window_input PRIVATE brodenhaim_window)
endif()
