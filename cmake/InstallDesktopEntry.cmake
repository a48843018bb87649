# Writes the desktop menu entry for a program installed under CMAKE_INSTALL_PREFIX (after DESTDIR)
# from the template DESKTOP_TEMPLATE, whose @FLICKWRIGHT_EXEC@ stands for the program's path.
# Exec is split into arguments by the desktop, so the path is quoted there: inside the quotes '"',
# '`', '$' and '\' take a backslash, then the entry's string rules double every backslash, and '%'
# (a field code) is doubled. A prefix with spaces (a home folder "Jane Doe") thus stays one
# argument. TryExec is a plain string: only its backslashes are doubled.
set(program "${CMAKE_INSTALL_PREFIX}/bin/flickwright")
string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" quoted "${program}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
file(READ "${DESKTOP_TEMPLATE}" entry)
string(REPLACE "\nExec=@FLICKWRIGHT_EXEC@" "\nExec=\"${quoted}\"" entry "${entry}")
string(REPLACE "\\" "\\\\" plain "${program}")
string(REPLACE "@FLICKWRIGHT_EXEC@" "${plain}" entry "${entry}")
# Installed as the template first, so that the install manifest lists it, then written.
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${DESKTOP_TEMPLATE}")
file(WRITE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/flickwright.desktop" "${entry}")
