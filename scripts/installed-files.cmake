# SPDX-License-Identifier: MIT
# The list of what `make install` put where, and its removal by `make uninstall`.
#   cmake -DACTION=record -DMANIFEST=build/install_manifest.txt -DLIST=build/installed-files.txt -P ...
#     right after `cmake --install`: copies CMake's manifest (paths under the prefix) to LIST
#     with $ENV{DESTDIR} in front of each, since CMake rewrites its manifest on every install
#     and every CPack run of the build directory.
#   cmake -DACTION=remove -DLIST=build/installed-files.txt -P ...
#     removes every file in LIST, then the directories of ours that this leaves empty, then
#     LIST; nothing else.
if(ACTION STREQUAL "record")
  file(STRINGS "${MANIFEST}" installed)
  set(content "")
  foreach(path ${installed})
    string(APPEND content "$ENV{DESTDIR}${path}\n")
  endforeach()
  file(WRITE "${LIST}" "${content}")
  return()
endif()
if(NOT ACTION STREQUAL "remove")
  message(FATAL_ERROR "ACTION must be record or remove")
endif()
if(NOT EXISTS "${LIST}")
  message(FATAL_ERROR "Nothing to uninstall: no ${LIST} (make install writes it)")
endif()
file(STRINGS "${LIST}" installed)
set(parents)
foreach(path ${installed})
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
  endif()
  get_filename_component(parent "${path}" DIRECTORY)
  list(APPEND parents "${parent}")
endforeach()
# Only the share directory is ours alone; bin/ and the manual's sections are shared.
list(REMOVE_DUPLICATES parents)
list(SORT parents ORDER DESCENDING)
foreach(dir ${parents})
  if(dir MATCHES "/share/zorvane(/.*)?$" AND IS_DIRECTORY "${dir}")
    file(GLOB left "${dir}/*" "${dir}/.*")
    if(NOT left)
      message(STATUS "Removing ${dir}/")
      file(REMOVE_RECURSE "${dir}")
    endif()
  endif()
endforeach()
file(REMOVE "${LIST}")
