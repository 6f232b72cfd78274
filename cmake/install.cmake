# SPDX-License-Identifier: MIT
# What `make install` puts where, under the install prefix (the Debian package takes these
# files from the same rules, see debian/zorvane.install):
#   bin/                   every program that is built
#   share/zorvane/         the screens, the help file, the sample configuration, the drop-file
#                          samples and the sample BBS directory bbs/ for a first LOCAL visit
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

# man/<program>.<section>: installed with its program.
foreach(program ${ZV_PROGRAMS})
  file(GLOB zv_page ${PROJECT_SOURCE_DIR}/man/${program}.[1-9])
  foreach(page ${zv_page})
    string(REGEX MATCH "[1-9]$" section ${page})
    install(FILES ${page} DESTINATION share/man/man${section})
  endforeach()
endforeach()
