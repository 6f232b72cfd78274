# SPDX-License-Identifier: MIT
# What `make install` and `make deb` put where, under the install prefix:
#   bin/                   every program that is built
#   share/zorvane/         the screens, the help file, the sample configuration, the drop-file
#                          samples and the sample BBS directory bbs/ for a first LOCAL visit,
#                          examples/ the league's systemd service and timer
#   share/man/man6, man8   the manual page of each installed program
# `doorgame --init` finds share/zorvane/ from its own place in bin/, so these two relative
# paths are the only ones the program relies on.
set(ZV_SHARE_INSTALL_DIR share/zorvane)

install(TARGETS ${ZV_PROGRAMS} RUNTIME DESTINATION bin)

# By pattern, so that a sample added to share/ is installed without another edit here.
file(GLOB zv_share_files CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/share/*.scr
     ${PROJECT_SOURCE_DIR}/share/*.hlp
     ${PROJECT_SOURCE_DIR}/share/*.cfg
     ${PROJECT_SOURCE_DIR}/share/*.ini
     ${PROJECT_SOURCE_DIR}/share/*.sys
     ${PROJECT_SOURCE_DIR}/share/*.SYS)
install(FILES ${zv_share_files} DESTINATION ${ZV_SHARE_INSTALL_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/share/bbs DESTINATION ${ZV_SHARE_INSTALL_DIR})
# The league's systemd service and timer, as examples the sysop copies and enables himself.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/share/examples DESTINATION ${ZV_SHARE_INSTALL_DIR})

# man/<program>.<section>: installed with its program.
foreach(program ${ZV_PROGRAMS})
  file(GLOB zv_page ${PROJECT_SOURCE_DIR}/man/${program}.[1-9])
  foreach(page ${zv_page})
    string(REGEX MATCH "[1-9]$" section ${page})
    install(FILES ${page} DESTINATION share/man/man${section})
  endforeach()
endforeach()

# `make deb`: the same rules packed by CPack; dpkg-shlibdeps finds the dependencies.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zorvane maintainers <zorvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dice game door for bulletin-board systems")
# The summary above is the description's first line; these are the lines under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Zorvane is a single-player dice game that a BBS starts as a door for a caller who is
on line: he strikes out the numbers 1 to 9 with two dice. The door reads the BBS's
drop files, talks to the caller over his line with ANSI colour, keeps the players'
statistics and standings bulletins, and writes the BBS's files back.
userpurge and userconvert maintain the statistics file, doorspy is the
operator's console of a door that runs without a terminal, and doorleague
carries an InterBBS league's score packets through the binkd mailer.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
