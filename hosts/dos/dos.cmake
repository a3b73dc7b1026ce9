# The real-mode DOS programs, built from the same game/, render/ and assets/
# sources with g++ -m16 and linked by platform/dos/broden.ld into MZ
# executables of our own layout:
#   dos/BRODEN.EXE   the game
#   dos/BRODENT.EXE  the test program: the same game replaying a script,
#                    logging every frame (hosts/dos/replay.cpp)
#   dos/RUNWITH.EXE  the test driver (tests/dos/runwith.cpp)
# Sets DOS_DIR. Needs g++ with -m16 and the 32-bit C headers
# (libc6-dev-i386) and GNU ld.
set(BRODENHAIM_DOS_CXX g++ CACHE STRING "The compiler for the DOS programs (g++ with -m16)")
set(DOS_DIR ${CMAKE_BINARY_DIR}/dos)
file(MAKE_DIRECTORY ${DOS_DIR}/obj)

set(DOS_FLAGS
  -std=c++20 -m16 -march=i386 -mtune=i386 -ffreestanding -fno-exceptions -fno-rtti
  -fno-threadsafe-statics -fno-pic -fno-pie -fno-stack-protector -fno-asynchronous-unwind-tables
  -fomit-frame-pointer -mregparm=3 -mgeneral-regs-only -Os -ffunction-sections -fdata-sections
  --param=min-pagesize=0 -Wall -Wextra -Werror -DBRODENHAIM_DOS
  -I${CMAKE_SOURCE_DIR} -I${CMAKE_BINARY_DIR}/generated)

# dos_object(VAR SOURCE): compiles SOURCE for DOS, appends the object to VAR.
function(dos_object var source)
  get_filename_component(name ${source} NAME)
  string(MD5 tag ${source})
  string(SUBSTRING ${tag} 0 6 tag)
  set(obj ${DOS_DIR}/obj/${name}.${tag}.o)
  add_custom_command(
    OUTPUT ${obj}
    COMMAND ${BRODENHAIM_DOS_CXX} ${DOS_FLAGS} -MD -MF ${obj}.d -c ${source} -o ${obj}
    DEPENDS ${source} ${CMAKE_BINARY_DIR}/generated/assets/pictures.h
    DEPFILE ${obj}.d
    COMMENT "DOS: compiling ${name}"
    VERBATIM)
  set(${var} ${${var}} ${obj} PARENT_SCOPE)
endfunction()

# dos_program(NAME OBJECTS...): links an EXE in DOS_DIR.
function(dos_program name)
  set(exe ${DOS_DIR}/${name}.EXE)
  add_custom_command(
    OUTPUT ${exe}
    COMMAND ld -m elf_i386 -T ${CMAKE_SOURCE_DIR}/platform/dos/broden.ld --gc-sections
            -Map ${DOS_DIR}/${name}.map -o ${exe} ${ARGN}
    DEPENDS ${ARGN} ${CMAKE_SOURCE_DIR}/platform/dos/broden.ld
    COMMENT "DOS: linking ${name}.EXE"
    VERBATIM)
endfunction()

set(DOS_GAME_OBJECTS "")
foreach(src ${CORE_SOURCES} ${ASSET_SOURCES})
  dos_object(DOS_GAME_OBJECTS ${src})
endforeach()
set(DOS_BASE_OBJECTS "")
foreach(src start.S interrupts.S services.cpp changes.cpp)
  dos_object(DOS_BASE_OBJECTS ${CMAKE_SOURCE_DIR}/platform/dos/${src})
endforeach()
set(DOS_RELEASE_OBJECTS "")
dos_object(DOS_RELEASE_OBJECTS ${CMAKE_SOURCE_DIR}/hosts/dos/release.cpp)
set(DOS_TEST_OBJECTS "")
dos_object(DOS_TEST_OBJECTS ${CMAKE_SOURCE_DIR}/hosts/dos/replay.cpp)
dos_object(DOS_TEST_OBJECTS ${ROM_FONT_SOURCE})
set(DOS_DRIVER_OBJECTS "")
dos_object(DOS_DRIVER_OBJECTS ${CMAKE_SOURCE_DIR}/tests/dos/runwith.cpp)
dos_object(DOS_DRIVER_OBJECTS ${CMAKE_SOURCE_DIR}/tests/dos/timer.S)

dos_program(BRODEN ${DOS_BASE_OBJECTS} ${DOS_RELEASE_OBJECTS} ${DOS_GAME_OBJECTS})
dos_program(BRODENT ${DOS_BASE_OBJECTS} ${DOS_TEST_OBJECTS} ${DOS_GAME_OBJECTS})
dos_program(RUNWITH ${DOS_BASE_OBJECTS} ${DOS_DRIVER_OBJECTS})
add_custom_target(dos ALL DEPENDS ${DOS_DIR}/BRODEN.EXE ${DOS_DIR}/BRODENT.EXE ${DOS_DIR}/RUNWITH.EXE)
# The pictures and the character shapes are made for the host libraries.
add_dependencies(dos brodenhaim_core brodenhaim_platform)

add_executable(dostool ${CMAKE_SOURCE_DIR}/tools/dostool.cpp ${CMAKE_SOURCE_DIR}/hosts/dos/replay_records.cpp)
target_link_libraries(dostool PRIVATE brodenhaim_hosts)

# The download: brodenhaim-dos.zip with the game, its notes for a DOS
# player (README.TXT and FILE_ID.DIZ: plain ASCII, which code page 437
# shows as it is, with CR LF line ends) and the DOSBox settings that start
# it (a file for the host's DOSBox, so with the host's line ends).
set(DOS_ZIP ${CMAKE_BINARY_DIR}/brodenhaim-dos.zip)
set(DOS_PACKAGE_DIR ${DOS_DIR}/package)
set(DOS_PACKAGE_SOURCE ${CMAKE_SOURCE_DIR}/hosts/dos/package)
configure_file(${DOS_PACKAGE_SOURCE}/README.TXT.in ${DOS_PACKAGE_DIR}/README.TXT @ONLY NEWLINE_STYLE CRLF)
configure_file(${DOS_PACKAGE_SOURCE}/FILE_ID.DIZ.in ${DOS_PACKAGE_DIR}/FILE_ID.DIZ @ONLY NEWLINE_STYLE CRLF)
configure_file(${DOS_PACKAGE_SOURCE}/dosbox.conf.in ${DOS_PACKAGE_DIR}/dosbox.conf @ONLY NEWLINE_STYLE UNIX)
add_custom_command(
  OUTPUT ${DOS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy ${DOS_DIR}/BRODEN.EXE ${DOS_PACKAGE_DIR}/BRODEN.EXE
  COMMAND ${CMAKE_COMMAND} -E rm -f ${DOS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${DOS_ZIP} --format=zip --mtime=1996-06-01
          BRODEN.EXE README.TXT FILE_ID.DIZ dosbox.conf
  WORKING_DIRECTORY ${DOS_PACKAGE_DIR}
  DEPENDS ${DOS_DIR}/BRODEN.EXE ${DOS_PACKAGE_DIR}/README.TXT ${DOS_PACKAGE_DIR}/FILE_ID.DIZ
          ${DOS_PACKAGE_DIR}/dosbox.conf
  COMMENT "DOS: packing brodenhaim-dos.zip"
  VERBATIM)
add_custom_target(dos_zip ALL DEPENDS ${DOS_ZIP})
