# Install step: writes the desktop entry with the installed program's path and
# registers it as the handler of safhar: links, so the system browser hands
# sign-in links to the application. Staged installs (DESTDIR, packaging) only
# write the entry; the package's own post-installation registers it.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(applications "${prefix}/share/applications")
file(READ "${SAFHAR_DESKTOP_TEMPLATE}" entry)
string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=${CMAKE_INSTALL_PREFIX}/bin/safhar-library %u" entry "${entry}")
file(MAKE_DIRECTORY "${applications}")
file(WRITE "${applications}/safhar-library.desktop" "${entry}")
message(STATUS "Installing: ${applications}/safhar-library.desktop")

if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
if(UPDATE_DESKTOP_DATABASE)
  execute_process(COMMAND "${UPDATE_DESKTOP_DATABASE}" "${applications}" RESULT_VARIABLE rc)
endif()
find_program(XDG_MIME xdg-mime)
if(NOT XDG_MIME)
  message(WARNING "xdg-mime not found: safhar: links are not registered (install xdg-utils)")
  return()
endif()
# xdg-mime looks for the entry in the data directories; the prefix's comes first.
set(data_dirs "${prefix}/share")
if(NOT "$ENV{XDG_DATA_DIRS}" STREQUAL "")
  string(APPEND data_dirs ":$ENV{XDG_DATA_DIRS}")
else()
  string(APPEND data_dirs ":/usr/local/share:/usr/share")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "XDG_DATA_DIRS=${data_dirs}"
          "${XDG_MIME}" default safhar-library.desktop x-scheme-handler/safhar
  RESULT_VARIABLE rc)
if(rc EQUAL 0)
  message(STATUS "Registered safhar-library.desktop for x-scheme-handler/safhar")
else()
  message(WARNING "xdg-mime could not register the safhar: scheme (status ${rc})")
endif()
