# The demo corpus: every demo of tests/demos replayed by this build and its
# digests checked against the pinned ones (scripts/check_demos.sh), one
# test a demo.
file(GLOB DEMO_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/demos/*.script)
foreach(script ${DEMO_SCRIPTS})
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME demo_${name}
    COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/check_demos.sh $<TARGET_FILE:brodenhaim> ${script})
  set_tests_properties(demo_${name} PROPERTIES
    LABELS demos
    ENVIRONMENT DIGEST_COMPARE=$<TARGET_FILE:digest_compare>)
endforeach()
