# Run when installing (install(CODE) in data/install.cmake): writes the
# server's systemd unit and its init script, which name the program by the
# prefix being installed to, known only then (/usr for the package). The
# init script goes in /etc for the prefix /usr, as GNUInstallDirs would put
# it, and in the prefix's etc/ otherwise.
# In: source_dir, bindir (below the prefix), arguments (the server's
# options, @PREFIX@ for the prefix).
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix STREQUAL "/usr")
  set(etc /etc)
else()
  set(etc "${prefix}/etc")
endif()
set(BINDIR "${prefix}/${bindir}")
string(REPLACE "@PREFIX@" "${prefix}" ARGUMENTS "${arguments}")
set(unit "$ENV{DESTDIR}${prefix}/lib/systemd/system/brodenhaim-server.service")
set(init "$ENV{DESTDIR}${etc}/init.d/brodenhaim-server")
message(STATUS "Installing: ${unit}")
configure_file(${source_dir}/data/brodenhaim-server.service.in ${unit} @ONLY)
message(STATUS "Installing: ${init}")
configure_file(${source_dir}/data/server/brodenhaim-server.init.in ${init} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
