# What `cmake --install` puts in place, and the Debian package CPack builds
# from the same rules: `cpack -G DEB` in a build folder, or
# scripts/package.sh for a distribution's build of it (docs/packaging.md).
include(GNUInstallDirs)
# Two packages from one install: the game (component `game`, everything not
# named otherwise) and the leaderboard server (`server`, below).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME game)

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

# --- the leaderboard server, a package of its own: the server in bin/ (run
# by systemd, by scripts/server.sh or by hand, never needing root: not a
# system administrator's command of sbin/), its verifier, which only the
# server runs, in libexec/brodenhaim-server/ (the server looks there from
# its own folder), the systemd unit and an init script, the page's files
# where a built site is given, and its manual page.
set(BRODENHAIM_SERVER_SITE "" CACHE PATH
  "A built page (scripts/web.sh's build/web/site) for the server's package to serve at /")
if(TARGET brodenhaim-server)
  set(BRODENHAIM_SERVER_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/brodenhaim-server)
  set(BRODENHAIM_INSTALL_VERIFIERDIR ${CMAKE_INSTALL_LIBEXECDIR}/brodenhaim-server)
  file(RELATIVE_PATH BRODENHAIM_VERIFIER_FROM_PROGRAM /${CMAKE_INSTALL_BINDIR} /${BRODENHAIM_INSTALL_VERIFIERDIR})
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/server/main.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS BRODENHAIM_VERIFIER_FROM_PROGRAM="${BRODENHAIM_VERIFIER_FROM_PROGRAM}")
  install(TARGETS brodenhaim-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
  install(TARGETS brodenhaim-verify RUNTIME DESTINATION ${BRODENHAIM_INSTALL_VERIFIERDIR} COMPONENT server)
  if(CMAKE_OBJCOPY)
    install(CODE "
      foreach(f \"${CMAKE_INSTALL_BINDIR}/brodenhaim-server\" \"${BRODENHAIM_INSTALL_VERIFIERDIR}/brodenhaim-verify\")
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${f}\")
      endforeach()" COMPONENT server)
  endif()
  # The service's options, the same for systemd and for the init script.
  set(BRODENHAIM_SERVICE_ARGUMENTS
    "--listen 127.0.0.1 --port 8080 --db /var/lib/brodenhaim-server/board.sqlite")
  if(BRODENHAIM_SERVER_SITE)
    if(NOT EXISTS ${BRODENHAIM_SERVER_SITE}/index.html)
      message(FATAL_ERROR "BRODENHAIM_SERVER_SITE: no index.html in ${BRODENHAIM_SERVER_SITE}")
    endif()
    install(DIRECTORY ${BRODENHAIM_SERVER_SITE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/brodenhaim-server/site
      COMPONENT server)
    string(APPEND BRODENHAIM_SERVICE_ARGUMENTS " --site @PREFIX@/${CMAKE_INSTALL_DATADIR}/brodenhaim-server/site")
  endif()
  install(CODE "
    set(source_dir \"${CMAKE_SOURCE_DIR}\")
    set(bindir \"${CMAKE_INSTALL_BINDIR}\")
    set(arguments \"${BRODENHAIM_SERVICE_ARGUMENTS}\")
    include(\"${CMAKE_SOURCE_DIR}/data/server/install_service.cmake\")" COMPONENT server)
  install(FILES ${CMAKE_SOURCE_DIR}/data/copyright ${CMAKE_BINARY_DIR}/data/changelog.gz
    ${CMAKE_SOURCE_DIR}/docs/server.md ${CMAKE_SOURCE_DIR}/docs/api.md
    DESTINATION ${BRODENHAIM_SERVER_DOCDIR} COMPONENT server)
  if(HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
    set(SERVER_MAN_PAGE ${CMAKE_BINARY_DIR}/data/brodenhaim-server.1)
    add_custom_command(OUTPUT ${SERVER_MAN_PAGE}.gz
      COMMAND ${HELP2MAN} --no-info --section=1 "--name=leaderboard server that replays every game it keeps"
              --include=${CMAKE_SOURCE_DIR}/data/brodenhaim-server.h2m --output=${SERVER_MAN_PAGE}
              $<TARGET_FILE:brodenhaim-server>
      COMMAND ${GZIP} -9nf ${SERVER_MAN_PAGE}
      DEPENDS brodenhaim-server ${CMAKE_SOURCE_DIR}/data/brodenhaim-server.h2m
      COMMENT "Writing the server's manual page" VERBATIM)
    add_custom_target(server_man_page ALL DEPENDS ${SERVER_MAN_PAGE}.gz)
    install(FILES ${SERVER_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT server)
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brodenhaim)
set(CPACK_PACKAGE_VENDOR "The Brodenhaim Raider developers")
if(BRODENHAIM_MAINTAINER)
  set(CPACK_PACKAGE_CONTACT "${BRODENHAIM_MAINTAINER}")
endif()
# Each package's description begins with its own summary line. (CPack puts
# the one summary before every package's description unless that summary
# is its own default, which it is here.) The game's is the metainfo's
# description, within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_GAME_DESCRIPTION "${CMAKE_PROJECT_DESCRIPTION}
A small arcade game in the style of a mid-1990s PC game, 320x200 in 256
colours, steered with the mouse alone. Stand under the seven cans along the
top of the screen and catch the drops they let fall: every tenth catch
raises the level, and the drops fall faster. A drop that reaches the floor
costs energy, and the game is lost when the fourth life runs out.

Now and then a roller comes along the floor: shoot it to the left or right
with the mouse buttons before it touches you. At low levels bonus items
fall slowly, for points and energy.

It plays in a window, or headless for tests, replays and tools.")
set(CPACK_DEBIAN_SERVER_DESCRIPTION "leaderboard server of Brodenhaim Raider
The scores server of the arcade game Brodenhaim Raider: it keeps the games
players send it on three boards (ranked, open and the day's), and plays
every game again in a sandboxed verifier before it keeps it, with the score
of that replay. It answers the board API over HTTP, for the game's own
client and its page, and can serve the page too.

The boards are kept in a SQLite file, or in a PostgreSQL database that any
number of instances behind a reverse proxy share. It runs as a systemd
service on 127.0.0.1, as a user of its own.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME brodenhaim)
if(TARGET brodenhaim-server)
  list(APPEND CPACK_COMPONENTS_ALL server)
  set(CPACK_DEBIAN_SERVER_PACKAGE_NAME brodenhaim-server)
  set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
  # Its user made by adduser; its service enabled and started when
  # installed (invoke-rc.d's --skip-systemd-native wants a newer helper),
  # stopped when removed; the init script is the administrator's to change.
  set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS adduser)
  set(CPACK_DEBIAN_SERVER_PACKAGE_PREDEPENDS "init-system-helpers (>= 1.54~)")
  set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/data/server/postinst ${CMAKE_SOURCE_DIR}/data/server/prerm
    ${CMAKE_SOURCE_DIR}/data/server/postrm ${CMAKE_SOURCE_DIR}/data/server/conffiles)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
if(BRODENHAIM_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BRODENHAIM_HOMEPAGE}")
endif()
# The dependencies are the libraries the binary links, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
