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
// The shell's large icon for the file, or nullptr. This platform has no shell icons: always nullptr.
HICON GetShellIcon(const WideString& fileName);
// GetShellIcon, IconToIEBitmap, then the icon is destroyed; false when there is no icon.
bool LoadFileShellIcon(const WideString& fileName, TIEBitmap& bitmap);
