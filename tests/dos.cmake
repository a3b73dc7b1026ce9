# The DOS programs in DOSBox: the release program driven by keys, memory,
# Ctrl-Break, a missing mouse driver or VGA (tests/dos/release.sh), and the
# test program replaying the demo corpus (tests/dos/demos.sh); the download
# brodenhaim-dos.zip unpacked (tests/dos/package.sh); and the release
# program in DOSBox's own default configuration, in a window on Xvfb, played
# with xdotool's mouse (tests/dos/player.py). Run in the plain build only:
# the programs are the same in every build.
if(BRODENHAIM_DOS AND NOT BRODENHAIM_SANITIZE)
  add_test(NAME dos_release COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/dos/release.sh ${CMAKE_BINARY_DIR})
  add_test(NAME dos_demos COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/dos/demos.sh ${CMAKE_BINARY_DIR})
  add_test(NAME dos_package COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/dos/package.sh ${CMAKE_BINARY_DIR})
  add_test(NAME dos_player COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/dos/player.py ${CMAKE_BINARY_DIR})
  set_tests_properties(dos_release dos_demos PROPERTIES TIMEOUT 900)
  set_tests_properties(dos_player PROPERTIES TIMEOUT 300)
endif()
