// What a frame's picture is made of, in one number: a render whose stamp is the last one's shows
// the same picture, so the last one is shown again rather than drawn (SWFPlayerFrameStamp.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct TSWFPlayerEngine;
struct TPlayerMatrix;

// The stamp of what E would draw now under View at Quality into a Width x Height frame; false
// when the picture cannot be told by a stamp (a video is shown, or a text field whose definition
// a script changes in place), and then it is drawn. Held keeps what the stamp names by address
// (filters and paints that scripts made) alive until the next stamp replaces it, so that another
// object cannot take the same address meanwhile.
bool FrameStamp(TSWFPlayerEngine& E, const TPlayerMatrix& View, int Width, int Height, uint64_t& Stamp,
                std::vector<std::shared_ptr<const void>>& Held);
