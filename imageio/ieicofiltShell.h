// Icon handles turned into images: the colour and mask bitmaps of an icon written as a one-image
// icon file and read back by the icon reader, and the shell's icon of a file.
#pragma once

#include "graphics/GDI.h"
#include "imagecore/ieutils.h"
#include "rtl/Classes.h"

// Writes a one-image icon file of the icon's 32-bit colour bitmap (or, for a monochrome icon, the
// XOR half of its mask) and its 1-bit mask at the stream's position. Raises for a
// handle that is not a live icon (Exception).
void WriteIconToStream(TMemoryStream& stream, HICON icon);
// As WriteIconToStream; false instead of an exception (the stream keeps what was written).
bool TryWriteIconToStream(TMemoryStream& stream, HICON icon);
// Fills bitmap (ie24RGB, with an alpha channel when the icon has transparency) from the icon;
// false, with the bitmap untouched, when the handle gives no icon.
bool IconToIEBitmap(HICON icon, TIEBitmap& bitmap);
// The shell's large icon for the file as an icon handle: always nullptr here; the desktop's icons
// come as images through LoadFileShellIcon.
HICON GetShellIcon(const WideString& fileName);
// The desktop's 32-pixel icon for the file's type: its MIME type by name from the shared MIME
// database, the PNG icon of that type (or of its generic type) from the Adwaita icon theme, the
// themes it inherits and hicolor, under the data folders of $XDG_DATA_HOME and $XDG_DATA_DIRS. False, with the bitmap untouched, when no
// icon is found or it cannot be read.
bool LoadFileShellIcon(const WideString& fileName, TIEBitmap& bitmap);
