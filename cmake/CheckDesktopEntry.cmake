# Installs the desktop entry under a prefix with a space and the characters the desktop's Exec
# rules escape, into WORK, and checks its Exec and TryExec lines (and the whole entry with
# desktop-file-validate, where installed).
set(CMAKE_INSTALL_PREFIX "${WORK}/Jane Doe's $HOME `x` \"y\" 100%")
file(REMOVE_RECURSE "${WORK}")
set(DESKTOP_TEMPLATE "${ROOT}/app/share/flickwright.desktop")
include("${ROOT}/cmake/InstallDesktopEntry.cmake")
file(STRINGS "${CMAKE_INSTALL_PREFIX}/share/applications/flickwright.desktop" lines REGEX "^(Try)?Exec=")
set(expected
    "Exec=\"${WORK}/Jane Doe's \\\\$HOME \\\\`x\\\\` \\\\\"y\\\\\" 100%%/bin/flickwright\""
    "TryExec=${WORK}/Jane Doe's $HOME `x` \"y\" 100%/bin/flickwright")
if(NOT lines STREQUAL expected)
  message(FATAL_ERROR "desktop entry lines:\n${lines}\nexpected:\n${expected}")
endif()
find_program(validate desktop-file-validate)
if(validate)
  execute_process(COMMAND ${validate} "${CMAKE_INSTALL_PREFIX}/share/applications/flickwright.desktop"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(failed OR said)
    message(FATAL_ERROR "desktop-file-validate: ${said}")
  endif()
endif()
