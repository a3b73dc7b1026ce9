# What `cmake --install` puts in place (GNU folders), and the Debian
# package CPack builds from the same rules: `cpack -G DEB` in a build folder.
include(GNUInstallDirs)

set(BRODENHAIM_HOMEPAGE "https://brodenhaim.example" CACHE STRING
  "The project's home; the AppStream screenshots are taken from its docs/images")

install(TARGETS brodenhaim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A window host built as a module of its own is looked for in lib/brodenhaim
# beside the program's folder.
if(TARGET brodenhaim_window_module)
  install(TARGETS brodenhaim_window_module LIBRARY DESTINATION lib/brodenhaim)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/data/net.brodenhaim.Raider.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${CMAKE_SOURCE_DIR}/data/net.brodenhaim.Raider.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/data/net.brodenhaim.Raider.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/net.brodenhaim.Raider.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# The manual page, made by help2man from --help and --version with the
# sections of data/brodenhaim.h2m.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
if(HELP2MAN AND GZIP AND NOT CMAKE_CROSSCOMPILING)
  set(MAN_PAGE ${CMAKE_BINARY_DIR}/data/brodenhaim.6)
  add_custom_command(OUTPUT ${MAN_PAGE}.gz
    COMMAND ${HELP2MAN} --no-info --section=6 --name=${CMAKE_PROJECT_DESCRIPTION}
            --include=${CMAKE_SOURCE_DIR}/data/brodenhaim.h2m --output=${MAN_PAGE} $<TARGET_FILE:brodenhaim>
    COMMAND ${GZIP} -9nf ${MAN_PAGE}
    DEPENDS brodenhaim ${CMAKE_SOURCE_DIR}/data/brodenhaim.h2m
    COMMENT "Writing the manual page")
  add_custom_target(man_page ALL DEPENDS ${MAN_PAGE}.gz)
  install(FILES ${MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
else()
  message(WARNING "help2man or gzip not found: no manual page")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brodenhaim)
set(CPACK_PACKAGE_VENDOR "The Brodenhaim Raider developers")
set(CPACK_PACKAGE_CONTACT "The Brodenhaim Raider developers <brodenhaim@brodenhaim.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "A small arcade game in the style of a mid-1990s PC game, 320x200 in 256 colours, steered with the mouse alone: catch the falling drops and shoot the roller. It plays in a window, or headless for tests and tools.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BRODENHAIM_HOMEPAGE}")
# The dependencies are the libraries the binary links, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
