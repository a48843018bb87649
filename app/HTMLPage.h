// The HTML page written beside each movie made from an image, embedding it by its bare file name.
#pragma once
#include <cstdint>
#include <string>

#include "app/ConvertOptions.h"

// A file name as a relative URL: bytes that a URL cannot carry as they stand are percent-encoded
// (UTF-8 bytes included), so that browsers find the file whatever its name.
std::string EncodeURLPath(const std::string& Name);

// The page text for the movie file SWFName of Width x Height pixels: CR LF line ends, none after
// the last line. The name is escaped for the attribute values (and percent-encoded where a URL
// cannot hold it as it stands), and the page declares UTF-8.
std::string BuildHTMLPage(const std::string& SWFName, int32_t Width, int32_t Height);

// Writes the page for the movie at SWFPath beside it (extension ".html"). The page goes to a
// temporary file first and replaces an existing page only once it is complete; a page that cannot
// be written raises EStreamError with errno holding the system's reason (the old page then stays).
void WriteHTMLPage(const TGIF2SWFOption& Option, const std::string& SWFPath, int32_t Width, int32_t Height);
