// The displacement map filter, which a script can set but the file format has no record for: the
// player keeps it in a filter list beside the recorded kinds, under an identifier of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/SWFPlayerInternal.h"
#include "swf/SWFObjectsFilters.h"

constexpr uint8_t filterDisplacementMap = 0xFF;   // past the recorded kinds (0 to 7)

enum class TDisplacementMode : uint8_t { Wrap, Clamp, Ignore, Color };

// Each pixel (x, y) takes the source pixel at (x + (cx − 128)·ScaleX / 256, y + (cy − 128)·ScaleY /
// 256), where cx and cy are the ComponentX and ComponentY channels (1 red, 2 green, 4 blue,
// 8 alpha) of the map's pixel at (x, y) − MapPoint. A pixel the map does not cover keeps its own;
// a displaced point outside the source follows Mode.
class TDisplacementMapFilter : public TSWFFilter {
public:
    TDisplacementMapFilter() : TSWFFilter(filterDisplacementMap) {}

    std::shared_ptr<const TLoadedImage> Map;   // premultiplied ARGB, as BitmapData keeps it
    int MapX = 0, MapY = 0;
    int ComponentX = 0, ComponentY = 0;
    double ScaleX = 0, ScaleY = 0;
    TDisplacementMode Mode = TDisplacementMode::Wrap;
    uint32_t Color = 0;   // straight ARGB, for Mode Color

    void Assign(const TSWFFilter& Source) override;
    // Never read from or written to a file: these do nothing.
    void ReadFromStream(TBitsEngine&) override {}
    void WriteToStream(TBitsEngine&) override {}
    void ReadFromXML(const IXMLNode&) override {}
    void WriteToXML(IXMLNode) override {}
};

// How far, in whole pixels, the bitmap that a filtered object is drawn into on the stage reaches
// beyond the object's bounds: one blur width for each pass of each blurred filter, and each
// offset filter's distance (more than the blurs' pixels reach; the bitmap's corner is what the
// object is snapped to).
int FilterBitmapReach(const TSWFFilterList& Filters, double Scale);

// ApplyFilters for an object whose origin lies at (OriginX, OriginY) of the pixels, where a
// displacement map's corner starts. Blurs are boxes as wide as the blur, whose end pixels count
// for the part the box covers; on the stage (OnStage) only the part of a blur beyond its first
// pixel grows with Scale.
void ApplyFilters(uint32_t* Pixels, int Width, int Height, int StrideWords, const TSWFFilterList& Filters, double Scale,
                  double OriginX, double OriginY, bool OnStage = true);

// Applies Filter to premultiplied ARGB pixels (rows StrideWords apart) at Scale pixels per stage
// pixel; the map's corner lies at (OriginX, OriginY) plus the scaled map point.
void ApplyDisplacementMap(uint32_t* Pixels, int Width, int Height, int StrideWords, const TDisplacementMapFilter& Filter,
                          double Scale, double OriginX, double OriginY);
