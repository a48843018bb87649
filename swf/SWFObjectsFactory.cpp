/*
 * Maps each SWF tag code to a constructor through one table sorted by code and searched by binary
 * search, and maps XML element names back to the same constructors. A code with no row, including
 * any negative one, becomes a raw-bytes tag that keeps its code, so every record still gets an
 * object. In both directions, the raw-bytes tag's own element name is checked ahead of the
 * tag-name table.
 */
#include "swf/SWFObjectsFactory.h"

#include <algorithm>
#include <array>

#include "rtl/SysUtils.h"
#include "swf/SWFObjectsABC.h"
#include "swf/SWFObjectsBitmaps.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFObjectsDoAction.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsFrame.h"
#include "swf/SWFObjectsMorph.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsRaw.h"
#include "swf/SWFObjectsShapes.h"
#include "swf/SWFObjectsSounds.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFObjectsTexts.h"
#include "swf/SWFObjectsVideo.h"
#include "swf/SWFStrings.h"

namespace {

// One table row: the tag code and a function that builds a default object of its class.
struct TTagClassRow {
    uint16_t Code;
    std::unique_ptr<TSWFObject> (*Create)();
};

// One instantiation per class gives each row a plain function pointer, which keeps the table
// constexpr.
template <typename T>
std::unique_ptr<TSWFObject> Make() {
    return std::make_unique<T>();
}

// Tag code -> class, in code order. Codes of the tag-name table that are not here (and every
// other code) give the raw-bytes tag.
constexpr auto TagClasses = std::to_array<TTagClassRow>({
    {0, Make<TSWFEnd>},
    {1, Make<TSWFShowFrame>},
    {2, Make<TSWFDefineShape>},
    {4, Make<TSWFPlaceObject>},
    {5, Make<TSWFRemoveObject>},
    {6, Make<TSWFDefineBits>},
    {7, Make<TSWFDefineButton>},
    {8, Make<TSWFJPEGTables>},
    {9, Make<TSWFSetBackgroundColor>},
    {10, Make<TSWFDefineFont>},
    {11, Make<TSWFDefineText>},
    {12, Make<TSWFDoAction>},
    {13, Make<TSWFDefineFontInfo>},
    {14, Make<TSWFDefineSound>},
    {15, Make<TSWFStartSound>},
    {17, Make<TSWFDefineButtonSound>},
    {18, Make<TSWFSoundStreamHead>},
    {19, Make<TSWFSoundStreamBlock>},
    {20, Make<TSWFDefineBitsLossless>},
    {21, Make<TSWFDefineBitsJPEG2>},
    {22, Make<TSWFDefineShape2>},
    {23, Make<TSWFDefineButtonCxform>},
    {24, Make<TSWFProtect>},
    {26, Make<TSWFPlaceObject2>},
    {28, Make<TSWFRemoveObject2>},
    {32, Make<TSWFDefineShape3>},
    {33, Make<TSWFDefineText2>},
    {34, Make<TSWFDefineButton2>},
    {35, Make<TSWFDefineBitsJPEG3>},
    {36, Make<TSWFDefineBitsLossless2>},
    {37, Make<TSWFDefineEditText>},
    {39, Make<TSWFDefineSprite>},
    {41, Make<TSWFProductInfo>},
    {43, Make<TSWFFrameLabel>},
    {45, Make<TSWFSoundStreamHead2>},
    {46, Make<TSWFDefineMorphShape>},
    {48, Make<TSWFDefineFont2>},
    {56, Make<TSWFExportAssets>},
    {57, Make<TSWFImportAssets>},
    {58, Make<TSWFEnableDebugger>},
    {59, Make<TSWFDoInitAction>},
    {60, Make<TSWFDefineVideoStream>},
    {61, Make<TSWFVideoFrame>},
    {62, Make<TSWFDefineFontInfo2>},
    {64, Make<TSWFEnableDebugger2>},
    {65, Make<TSWFScriptLimits>},
    {66, Make<TSWFSetTabIndex>},
    {69, Make<TSWFFileAttributes>},
    {70, Make<TSWFPlaceObject3>},
    {71, Make<TSWFImportAssets2>},
    {73, Make<TSWFDefineFontAlignZones>},
    {74, Make<TSWFCSMTextSettings>},
    {75, Make<TSWFDefineFont3>},
    {76, Make<TSWFSymbolClass>},
    {77, Make<TSWFMetadata>},
    {78, Make<TSWFDefineScalingGrid>},
    {82, Make<TSWFDoABC>},
    {83, Make<TSWFDefineShape4>},
    {84, Make<TSWFDefineMorphShape2>},
    {86, Make<TSWFDefineSceneAndFrameLabelData>},
    {87, Make<TSWFDefineBinaryData>},
    {88, Make<TSWFDefineFontName>},
    {89, Make<TSWFStartSound2>},
});

// TagIdToObject searches with lower_bound, which finds rows only in a table sorted by code; a row
// out of order fails the build here instead of quietly turning its tag into a raw one.
static_assert(std::is_sorted(TagClasses.begin(), TagClasses.end(),
                             [](const TTagClassRow& a, const TTagClassRow& b) { return a.Code < b.Code; }),
              "the tag class table is kept in code order");

}  // namespace

std::unique_ptr<TSWFObject> TagIdToObject(int16_t Code) {
    // Example: code 3 has no row, so lower_bound stops at the row for 4, the codes differ and the
    // result is a raw tag with code 3. A negative code compares below every row, lands on row 0
    // and also ends raw, with its code wrapped to 16 bits.
    const auto row = std::lower_bound(TagClasses.begin(), TagClasses.end(), Code,
                                      [](const TTagClassRow& r, int32_t code) { return r.Code < code; });
    if (row != TagClasses.end() && row->Code == Code) return row->Create();
    return std::make_unique<TSWFByteCodeTag>(uint16_t(Code), SUnknownTagText);
}

std::string TagElementName(const TSWFObject& Tag) {
    // Checked before the table, so a raw tag gets this name even when its code has an entry in the
    // tag-name table.
    if (dynamic_cast<const TSWFByteCodeTag*>(&Tag)) return SByteCodeTagElement;
    return TagNameById(int16_t(Tag.TagID));
}

std::unique_ptr<TSWFObject> TagObjectByElementName(const std::string& Name) {
    // SameText ignores case and runs before the name table, so this name always yields a raw tag.
    if (SameText(Name, SByteCodeTagElement)) return std::make_unique<TSWFByteCodeTag>();
    const int32_t code = TagIdByName(Name);
    // A name the table does not know gives null, which the caller has to handle.
    if (code < 0) return nullptr;
    return TagIdToObject(int16_t(code));
}
