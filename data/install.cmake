# What `cmake --install` puts in place, and the Debian package CPack builds
# from the same rules: `cpack -G DEB` in a build folder, or
# scripts/package.sh for a distribution's build of it (docs/packaging.md).
include(GNUInstallDirs)

# Where things go, below the prefix: a game's program in games/, and the
# window module, which nothing but the program loads, in a folder of the
# game's own (hosts/window/window_loader.cpp looks for it there, by the path
# from the program's folder).
set(BRODENHAIM_INSTALL_GAMESDIR games)
set(BRODENHAIM_INSTALL_MODULEDIR lib/games/brodenhaim)
file(RELATIVE_PATH BRODENHAIM_MODULE_FROM_PROGRAM /${BRODENHAIM_INSTALL_GAMESDIR} /${BRODENHAIM_INSTALL_MODULEDIR})
if(TARGET brodenhaim_window_module)
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/hosts/window/window_loader.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS BRODENHAIM_MODULE_FROM_PROGRAM="${BRODENHAIM_MODULE_FROM_PROGRAM}")
endif()

# Addresses of the project, for the package and the software centre: each
# is left out of them where it is not set.
set(BRODENHAIM_HOMEPAGE "" CACHE STRING
  "The project's home (https://...); its docs/images give the software centre's screenshots")
set(BRODENHAIM_MAINTAINER "" CACHE STRING
  "Who answers for the package: 'Name <address>' (a package needs one; DEBFULLNAME and DEBEMAIL when not set)")
if(NOT BRODENHAIM_MAINTAINER AND DEFINED ENV{DEBEMAIL})
  if(DEFINED ENV{DEBFULLNAME})
    set(BRODENHAIM_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(BRODENHAIM_MAINTAINER "$ENV{DEBEMAIL}")
  endif()
endif()

# --- the releases, from CHANGELOG: the package's changelog and the
# metainfo's release notes
file(STRINGS ${CMAKE_SOURCE_DIR}/CHANGELOG CHANGELOG_LINES)
set(RELEASES "")          # version;date pairs, newest first
set(release "")
foreach(line IN LISTS CHANGELOG_LINES)
  if(line MATCHES "^([0-9][0-9.]*) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
    set(release ${CMAKE_MATCH_1})
    list(APPEND RELEASES ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    set(NOTES_${release} "")
  elseif(release AND line MATCHES "^  \\* (.*)$")
    list(APPEND NOTES_${release} "${CMAKE_MATCH_1}")
  elseif(release AND line MATCHES "^    (.*)$")
    list(POP_BACK NOTES_${release} note)
    list(APPEND NOTES_${release} "${note} ${CMAKE_MATCH_1}")
  endif()
endforeach()
list(LENGTH RELEASES count)
if(count EQUAL 0)
  message(FATAL_ERROR "CHANGELOG has no release")
endif()
list(GET RELEASES 0 newest)
if(NOT newest STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CHANGELOG's newest release is ${newest}, the project's version ${PROJECT_VERSION}")
endif()

# A date as Debian's changelog writes it (RFC 5322, noon UTC).
function(changelog_date iso out)
  string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" _ "${iso}")
  set(y ${CMAKE_MATCH_1})
  math(EXPR m "${CMAKE_MATCH_2}")
  math(EXPR d "${CMAKE_MATCH_3}")
  # Sakamoto's day of the week: 0 is Sunday.
  set(t 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR i "${m} - 1")
  list(GET t ${i} ti)
  if(m LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR w "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${ti} + ${d}) % 7")
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${w} day)
  list(GET months ${i} month)
  string(REGEX MATCH "^[0-9]+" year "${iso}")
  if(d LESS 10)
    set(d "0${d}")
  endif()
  set(${out} "${day}, ${d} ${month} ${year} 12:00:00 +0000" PARENT_SCOPE)
endfunction()

set(METAINFO_RELEASES "")
set(DEBIAN_CHANGELOG "")
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET RELEASES ${i} version)
  list(GET RELEASES ${j} date)
  string(APPEND METAINFO_RELEASES "    <release version=\"${version}\" date=\"${date}\">\n      <description>\n")
  string(APPEND DEBIAN_CHANGELOG "brodenhaim (${version}) unstable; urgency=medium\n\n")
  foreach(note IN LISTS NOTES_${version})
    string(REPLACE "&" "&amp;" xml "${note}")
    string(REPLACE "<" "&lt;" xml "${xml}")
    string(APPEND METAINFO_RELEASES "        <p>${xml}</p>\n")
    # Wrapped within 80 columns, after "  * ".
    string(REGEX MATCHALL "[^ ]+" words "${note}")
    set(line "  *")
    foreach(word IN LISTS words)
      string(LENGTH "${line} ${word}" n)
      if(n GREATER 78 AND NOT line STREQUAL "  *")
        string(APPEND DEBIAN_CHANGELOG "${line}\n")
        set(line "   ")
      endif()
      string(APPEND line " ${word}")
    endforeach()
    string(APPEND DEBIAN_CHANGELOG "${line}\n")
  endforeach()
  changelog_date(${date} when)
  string(APPEND METAINFO_RELEASES "      </description>\n    </release>\n")
  string(APPEND DEBIAN_CHANGELOG "\n -- ${BRODENHAIM_MAINTAINER}  ${when}\n\n")
endforeach()
string(STRIP "${METAINFO_RELEASES}" METAINFO_RELEASES)

if(BRODENHAIM_HOMEPAGE)
  string(REGEX REPLACE "/+$" "" home "${BRODENHAIM_HOMEPAGE}")
  set(METAINFO_HOMEPAGE "<url type=\"homepage\">${home}</url>")
  set(METAINFO_SCREENSHOTS "<screenshots>
    <screenshot type=\"default\">
      <caption>The title picture</caption>
      <image>${home}/docs/images/title.png</image>
    </screenshot>
    <screenshot>
      <caption>A scene in play</caption>
      <image>${home}/docs/images/scene.png</image>
    </screenshot>
  </screenshots>")
else()
  set(METAINFO_HOMEPAGE "")
  set(METAINFO_SCREENSHOTS "")
endif()

# --- the files
install(TARGETS brodenhaim RUNTIME DESTINATION ${BRODENHAIM_INSTALL_GAMESDIR})
if(TARGET brodenhaim_window_module)
  install(TARGETS brodenhaim_window_module LIBRARY DESTINATION ${BRODENHAIM_INSTALL_MODULEDIR})
endif()
# The compilers' names in the binaries are of no use installed (stripping
# leaves them).
if(CMAKE_OBJCOPY)
  install(CODE "
    foreach(f \"${BRODENHAIM_INSTALL_GAMESDIR}/brodenhaim\" \"${BRODENHAIM_INSTALL_MODULEDIR}/libbrodenhaim-window.so\")
      if(EXISTS \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${f}\")
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${f}\")
      endif()
    endforeach()")
endif()
install(FILES ${CMAKE_SOURCE_DIR}/data/net.brodenhaim.Raider.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${CMAKE_SOURCE_DIR}/data/net.brodenhaim.Raider.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/data/net.brodenhaim.Raider.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/net.brodenhaim.Raider.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The changelog, gzipped without a name or time in it (the same bytes from
# every build).
find_program(GZIP gzip REQUIRED)
file(WRITE ${CMAKE_BINARY_DIR}/data/changelog "${DEBIAN_CHANGELOG}")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/data/changelog.gz
  COMMAND ${GZIP} -9nkf ${CMAKE_BINARY_DIR}/data/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG
  COMMENT "Packing the changelog")
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/data/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/data/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page, made by help2man from --help and --version with the
# sections of data/brodenhaim.h2m.
find_program(HELP2MAN help2man)
if(HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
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
  message(WARNING "help2man not found: no manual page")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brodenhaim)
set(CPACK_PACKAGE_VENDOR "The Brodenhaim Raider developers")
if(BRODENHAIM_MAINTAINER)
  set(CPACK_PACKAGE_CONTACT "${BRODENHAIM_MAINTAINER}")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_DESCRIPTION}")
# As the metainfo's description, within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "A small arcade game in the style of a mid-1990s PC game, 320x200 in 256
colours, steered with the mouse alone. Stand under the seven cans along the
top of the screen and catch the drops they let fall: every tenth catch
raises the level, and the drops fall faster. A drop that reaches the floor
costs energy, and the game is lost when the fourth life runs out.

Now and then a roller comes along the floor: shoot it to the left or right
with the mouse buttons before it touches you. At low levels bonus items
fall slowly, for points and energy.

It plays in a window, or headless for tests, replays and tools.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
if(BRODENHAIM_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BRODENHAIM_HOMEPAGE}")
endif()
# The dependencies are the libraries the binary links, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
