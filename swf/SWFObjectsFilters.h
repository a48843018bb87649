// The bitmap filters of PlaceObject3 and of button records: one class per FILTER kind, each reading
// and writing its record (identifier byte and body) and its own XML element, and the filter list
// that holds them. The colour-matrix filter can also build its matrix from brightness, contrast,
// saturation and hue.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "rtl/Classes.h"
#include "swf/SWFObjects.h"
#include "xml/XMLDoc.h"

// Filter kinds by their SWF filter id.
constexpr uint8_t filterDropShadow = 0;
constexpr uint8_t filterBlur = 1;
constexpr uint8_t filterGlow = 2;
constexpr uint8_t filterBevel = 3;
constexpr uint8_t filterGradientGlow = 4;
constexpr uint8_t filterConvolution = 5;
constexpr uint8_t filterColorMatrix = 6;
constexpr uint8_t filterGradientBevel = 7;

class TSWFFilter : public TObject {
public:
    explicit TSWFFilter(uint8_t FilterID) : FilterID(FilterID) {}
    TSWFFilter(const TSWFFilter&) = delete;
    TSWFFilter& operator=(const TSWFFilter&) = delete;

    const uint8_t FilterID;

    // Copies every field; EInvalidCast when Source is of another class.
    virtual void Assign(const TSWFFilter& Source) = 0;
    // Reads the body after the identifier byte; EReadError when it runs past the stream's end.
    virtual void ReadFromStream(TBitsEngine& BE) = 0;
    // Writes the identifier byte and the body.
    virtual void WriteToStream(TBitsEngine& BE) = 0;
    virtual void ReadFromXML(const IXMLNode& Node) = 0;
    virtual void WriteToXML(IXMLNode Node) = 0;
};

// Blur: BlurX, BlurY (FIXED), Passes in the top five bits of a byte.
class TSWFBlurFilter : public TSWFFilter {
public:
    TSWFBlurFilter() : TSWFBlurFilter(filterBlur) {}

    float BlurX = 0;
    float BlurY = 0;
    uint8_t Passes = 1;

    void Assign(const TSWFFilter& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;

protected:
    explicit TSWFBlurFilter(uint8_t FilterID) : TSWFFilter(FilterID) {}
};

class TSWFGlowFilter : public TSWFBlurFilter {
public:
    TSWFGlowFilter();

    float Strength = 0;
    TSWFRGBA GlowColor{true};
    bool InnerGlow = false;
    bool Knockout = false;
    bool CompositeSource = true;

    void Assign(const TSWFFilter& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

class TSWFDropShadowFilter : public TSWFBlurFilter {
public:
    TSWFDropShadowFilter();

    float Angle = 0;   // radians
    bool CompositeSource = true;
    float Distance = 0;
    bool InnerShadow = false;
    bool Knockout = false;
    float Strength = 0;
    TSWFRGBA DropShadowColor{true};

    void Assign(const TSWFFilter& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

class TSWFBevelFilter : public TSWFBlurFilter {
public:
    TSWFBevelFilter();

    float Angle = 0;   // radians
    bool CompositeSource = true;
    float Distance = 0;
    bool InnerShadow = false;
    bool Knockout = false;
    float Strength = 0;
    TSWFRGBA ShadowColor{true};
    TSWFRGBA HighlightColor{true};
    bool OnTop = false;

    void Assign(const TSWFFilter& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

// Gradient glow, and through its descendant the gradient bevel: up to 15 entries of colour and
// ratio, indexed 1 to 15.
class TSWFGradientGlowFilter : public TSWFBlurFilter {
public:
    static constexpr int MaxColors = 15;

    TSWFGradientGlowFilter() : TSWFGradientGlowFilter(filterGradientGlow) {}

    float Angle = 0;   // radians
    bool CompositeSource = true;
    float Distance = 0;
    bool InnerShadow = false;
    bool Knockout = false;
    uint8_t NumColors = 2;   // 0 to MaxColors
    float Strength = 0;
    bool OnTop = false;

    // The colour of entry Index (1 to 15), made opaque black on first access; EListError outside.
    TSWFRGBA& GetGradientColor(int Index);
    uint8_t GetGradientRatio(int Index) const;
    void SetGradientRatio(int Index, uint8_t Ratio);

    void Assign(const TSWFFilter& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;

protected:
    explicit TSWFGradientGlowFilter(uint8_t FilterID);

private:
    std::array<std::unique_ptr<TSWFRGBA>, MaxColors> Colors_;
    std::array<uint8_t, MaxColors> Ratios_{};
};

class TSWFGradientBevelFilter : public TSWFGradientGlowFilter {
public:
    TSWFGradientBevelFilter() : TSWFGradientGlowFilter(filterGradientBevel) {}
};

class TSWFConvolutionFilter : public TSWFFilter {
public:
    TSWFConvolutionFilter() : TSWFFilter(filterConvolution) {}

    float Bias = 0;
    bool Clamp = false;
    TSWFRGBA DefaultColor{true};
    float Divisor = 0;
    std::vector<float> Matrix;   // row by row; may hold fewer than MatrixX × MatrixY values
    uint8_t MatrixX = 0;
    uint8_t MatrixY = 0;
    bool PreserveAlpha = false;

    // Value Index of the matrix; 0 for an index the list does not reach yet.
    float GetMatrixValue(int Index) const;
    // Stores value Index; the list grows with zero values up to it.
    void SetMatrixValue(int Index, float Value);

    void Assign(const TSWFFilter& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;
};

// A 4 × 5 colour matrix, row-major: rows R, G, B, A; columns R, G, B, A and offset.
class TSWFColorMatrixFilter : public TSWFFilter {
public:
    static constexpr int ValueCount = 20;

    TSWFColorMatrixFilter() : TSWFFilter(filterColorMatrix) {}

    float GetMatrixValue(int Index) const;   // EListError outside 0 to 19
    void SetMatrixValue(int Index, float Value);
    // The identity: 1 at 0, 6, 12 and 18.
    void Reset();
    // Builds the matrix from the four settings: Hue is limited to -180 to 180 degrees, the others
    // to -100 to 100; a setting of 0 changes nothing.
    void AdjustColor(int32_t Brightness, int32_t Contrast, int32_t Saturation, int32_t Hue);

    void Assign(const TSWFFilter& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteToStream(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;

private:
    std::array<float, ValueCount> Matrix_{};   // all zero until Reset or AdjustColor
};

// A new filter of the kind, or none for an id outside 0 to 7.
std::unique_ptr<TSWFFilter> FilterIdToObject(uint8_t FilterID);

// The filters of one place object or button record, in order.
class TSWFFilterList : public TObjectList<TSWFFilter> {
public:
    TSWFFilterList() : TObjectList<TSWFFilter>(true) {}

    // Appends a new filter of the kind; EReadError for an id outside 0 to 7.
    TSWFFilter* AddFilter(uint8_t FilterID);
    TSWFFilter* GetFilter(int Index) const { return Items(Index); }
    // Appends a copy of every filter of Source.
    void Assign(const TSWFFilterList& Source);

    // A count byte, then the FILTER records.
    void ReadFromStream(TBitsEngine& BE);
    // EWriteError for more filters than the count byte holds (255).
    void WriteToStream(TBitsEngine& BE);
    // One child element per filter, named by the filter name table (unknown names: drop shadow).
    void ReadFromXML(const IXMLNode& Node);
    void WriteToXML(IXMLNode Node);
};
