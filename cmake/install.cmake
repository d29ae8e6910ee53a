# What `make install` puts where a Linux desktop finds it (prefix from CMAKE_INSTALL_PREFIX,
# /usr/local unless given; DESTDIR is honoured by `cmake --install`):
#   bin/tqwfind, bin/tqwfind-cli
#   share/tqwfind/TQWFIND.HLP                  the help file, where the help engine looks
#   share/applications/tqwfind.desktop         the desktop menu entry
#   share/icons/hicolor/32x32/apps/tqwfind.png the icon "Magnify", made at build time
#   share/metainfo/io.github.tqwfind.metainfo.xml what software centres list
#   share/man/man1/tqwfind.1                   the manual page of the desktop program
include(GNUInstallDirs)

set(TQW_DATA_DIR ${CMAKE_INSTALL_FULL_DATADIR}/tqwfind)

# The help engine looks beside the program first, then in the installed data folder.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/platform/help/help_find.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS TQW_HELP_DIR="${TQW_DATA_DIR}")

# The icon as a PNG, drawn from the resource by a small tool.
add_executable(icon_png ${CMAKE_SOURCE_DIR}/tools/icon_png.cpp
               ${CMAKE_SOURCE_DIR}/resources/icons.cpp)
target_include_directories(icon_png PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(icon_png PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/tqwfind.png
                   COMMAND icon_png ${CMAKE_BINARY_DIR}/tqwfind.png
                   DEPENDS icon_png
                   COMMENT "Drawing the icon tqwfind.png")
add_custom_target(tqwfind_icon ALL DEPENDS ${CMAKE_BINARY_DIR}/tqwfind.png)

# The menu entry starts the installed program by its full path.
set(TQW_BIN_DIR ${CMAKE_INSTALL_FULL_BINDIR})
configure_file(${CMAKE_SOURCE_DIR}/resources/tqwfind.desktop.in
               ${CMAKE_BINARY_DIR}/tqwfind.desktop @ONLY)

foreach(program tqwfind tqwfind-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/TQWFIND.HLP DESTINATION ${CMAKE_INSTALL_DATADIR}/tqwfind)
install(FILES ${CMAKE_BINARY_DIR}/tqwfind.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/tqwfind.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
# NOTE: software centres find the metadata by the component's id, so the file is installed
# under it.
install(FILES ${CMAKE_SOURCE_DIR}/resources/tqwfind.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME io.github.tqwfind.metainfo.xml)
install(FILES ${CMAKE_SOURCE_DIR}/app/desktop/man/tqwfind.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Installed for real (not staged under DESTDIR), the desktop's caches learn of the entry and
# the icon at once, where the tools for it are at hand.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    find_program(TQW_UPDATE_DESKTOP update-desktop-database)
    find_program(TQW_UPDATE_ICONS gtk-update-icon-cache)
    if(TQW_UPDATE_DESKTOP)
      execute_process(COMMAND ${TQW_UPDATE_DESKTOP} -q "${CMAKE_INSTALL_PREFIX}/share/applications"
                      ERROR_QUIET)
    endif()
    if(TQW_UPDATE_ICONS)
      execute_process(COMMAND ${TQW_UPDATE_ICONS} -q -t "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor"
                      ERROR_QUIET)
    endif()
  endif()
]])

# The command-line front end's own files (its manual page, shell completions) have their
# rules in cmake/install-cli.cmake when it is there.
include(${CMAKE_SOURCE_DIR}/cmake/install-cli.cmake OPTIONAL)

# `make test` installs into a scratch DESTDIR and checks what arrived.
add_test(NAME install_tree COMMAND ${CMAKE_SOURCE_DIR}/tests/install/check_install.sh
                                   ${CMAKE_BINARY_DIR} ${CMAKE_INSTALL_PREFIX})
set_tests_properties(install_tree PROPERTIES TIMEOUT 120)

# `make deb`'s packages, built from a copy of the tree, checked and (as root) installed and
# removed again: in the plain build only, as the package is built with its own flags.
if(NOT TQW_SANITIZE AND NOT TQW_TSAN)
  add_test(NAME deb_package COMMAND ${CMAKE_SOURCE_DIR}/tests/install/check_deb.sh
                                    ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(deb_package PROPERTIES TIMEOUT 900)
endif()
