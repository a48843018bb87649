// What the XML form of every SWF object shares: the settings for external data files, the unit
// scale of coordinates, and the text forms of colours, rectangles, matrices, colour transforms,
// byte blocks and escaped strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/Types.h"
#include "rtl/Variants.h"
#include "swf/SWFStrings.h"
#include "swf/SWFTools.h"
#include "xml/XMLDoc.h"

// Kinds of data blocks that may go to separate data files.
constexpr uint8_t dkImage = 1;
constexpr uint8_t dkSound = 2;
constexpr uint8_t dkVideo = 3;
constexpr uint8_t dkFont = 4;
constexpr uint8_t dkActions = 5;
constexpr uint8_t dkNotIdent = 6;  // raw data of tags the library does not interpret

// Which data blocks go to data files, and where those files lie. Directories are '/' paths; a
// relative one is taken from BaseDir, the directory of the XML document.
class TXMLReadWriteSettings : public TObject {
public:
    bool RawActionFiles = false;   // action data files hold raw action records, not their XML
    uint32_t PlacementMode = 0;    // 1: placement readers skip clip actions; 2: their own attributes
    uint32_t FileCounter = 0;      // number in the next data file name
    uint8_t ExternalKinds = (1 << dkImage) | (1 << dkSound) | (1 << dkVideo);  // bit n: kind n
    std::string BaseDir;
    std::string DataDir;           // the one directory of all data files when OneDataDir
    std::string ImageDir, SoundDir, FontDir, ActionsDir, VideoDir;
    std::string FilePrefix;
    std::string Extension = ".dat";
    bool OneDataDir = true;

    // FilePrefix, the kind's name, FileCounter and Extension; the counter then goes up by one.
    std::string MakeDataFileName(uint8_t Kind);
    // The directory data files of the kind are written to; a non-empty result ends with '/'.
    std::string GetDataDir(uint8_t Kind) const;
    // A file name of the XML document resolved against BaseDir (absolute names stay).
    std::string ExpandPath(uint8_t Kind, const std::string& FileName) const;
    // GetDataDir, relative to BaseDir when it lies inside it; written in front of data file names.
    std::string GetRelativeDataDir(uint8_t Kind) const;

    std::string ClassName() const override { return "TXMLReadWriteSettings"; }
};

// Twips per XML coordinate unit: 1 when the XML gives twips, 20 when it gives pixels. Set by the
// XML read or write that runs on the calling thread; each thread has its own.
extern thread_local uint8_t XMLUnitScale;

// The attribute's value when the element has it, else Default.
Variant ReadXMLAttr(const IXMLNode& Node, const std::string& Name, const Variant& Default);
// An attribute that every writer writes: a missing one raises the variant conversion error.
Variant RequiredXMLAttr(const IXMLNode& Node, const std::string& Name);

// The element children of a node, in order; comments and text are left out.
std::vector<IXMLNode> XMLChildElements(const IXMLNode& Node);

// Colour text forms. Format 0: the packed value in decimal; 1: "$" and the bytes from the highest
// (alpha,) blue, green, red; 2: "#" and (alpha,) red, green, blue. Digits are upper case.
std::string RGBToXMLString(uint8_t Format, const TSWFRGBRec& Color);
std::string RGBAToXMLString(TSWFRGBARec Color, uint8_t Format);
void WriteXMLColorRGB(const IXMLNode& Node, uint8_t Format, const std::string& Name, const TSWFRGBRec& Color);
void WriteXMLColorRGBA(const IXMLNode& Node, TSWFRGBARec Color, uint8_t Format, const std::string& Name);
// Any of the three forms; a missing or empty attribute gives black (alpha 0 for RGBA).
TSWFRGBRec ReadXMLColorRGB(const IXMLNode& Node, const std::string& Name);
TSWFRGBARec ReadXMLColorRGBA(const IXMLNode& Node, const std::string& Name);
TSWFRGBARec XMLStringToRGBA(const std::string& S);

// Twips as XML units (divided by XMLUnitScale, towards zero), and a value in XML units as twips
// (multiplied, then made an integer by the variant rules: halves to even; a value out of range
// raises the variant cast error). A scale of 0 counts as 1.
int32_t ToXMLUnits(int32_t Twips);
int32_t FromXMLUnits(const Variant& Value);
// The attribute Name, in XML units, as twips.
int32_t ReadXMLTwips(const IXMLNode& Node, const std::string& Name);

// Rectangles, points and matrices in XML units (twips divided by XMLUnitScale).
void WriteXMLRect(const IXMLNode& Node, const TRect& R);
TRect ReadXMLRect(const IXMLNode& Node);
TPoint ReadXMLPoint(const IXMLNode& Node, const std::string& Name);
void WriteXMLMatrix(const IXMLNode& Node, const TSWFMatrixRec& M, const std::string& Name);
TSWFMatrixRec ReadXMLMatrix(const IXMLNode& Node, const std::string& Name);
void WriteXMLColorTransform(const IXMLNode& Node, const TSWFColorTransformRec& C);
TSWFColorTransformRec ReadXMLColorTransform(const IXMLNode& Node);

// Byte blocks as text: two upper-case hexadecimal digits per byte. HexToBytes ignores a last odd
// digit and raises EConvertError for a pair that is not hexadecimal.
std::string BytesToHex(const void* Data, size_t Count);
TBytes HexToBytes(std::string_view Hex);

// Control characters and '%' as "%" and two hexadecimal digits, and back (EConvertError for a
// malformed escape).
std::string PercentEscape(const std::string& S);
std::string PercentUnescape(const std::string& S);
