# digest_compare checks the digests of a run against the expected ones:
#   digest_compare EXPECTED ACTUAL [--exit N] [--name NAME]
# scripts/check_demos.sh runs it for every demo; any runner that writes
# digest lines (hosts/common/output/digest.h) can be checked with it.
add_executable(digest_compare ${CMAKE_SOURCE_DIR}/tools/digest_compare.cpp)
target_link_libraries(digest_compare PRIVATE brodenhaim_hosts)
