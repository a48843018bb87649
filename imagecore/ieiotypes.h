// Library-wide settings of the image I/O component that the bitmap core already reads. The I/O
// component owns them; they live here until that component exists.
#pragma once

#include <string>

// Folder for the image library's temporary files (UTF-8); empty means the system's temporary
// folder ($TMPDIR, else /tmp). Set once at start-up, read without locking.
inline std::string IETempFolder;
