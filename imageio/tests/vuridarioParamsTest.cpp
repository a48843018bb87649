// The parameter set: its defaults, the setters that keep coupled fields in step, the resets, and
// the two copies (everything, and only the writer options).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imageio/vuridario.h"
#include "imageview/vuridarview.h"

namespace {

// The fake routines do nothing; they exist only as distinct addresses to compare against.
void FakeGIFDecompress(TStream&, int32_t, int32_t, bool, uint8_t*) {}
uint8_t* FakeTIFFDecompress(const uint8_t*, int32_t, int32_t, void*&) { return nullptr; }

// Sets the installed LZW routines for one test and restores them afterwards.
struct InstalledLZWScope {
    // The members copy the installed routines before the constructor body replaces them, so the
    // destructor can put the originals back and later tests see them even after a failed check.
    TGIFLZWDecompressFunction gif = DefGIFLZWDecompress;
    TTIFFLZWDecompressFunction tiff = DefTIFFLZWDecompress;
    InstalledLZWScope() {
        DefGIFLZWDecompress = FakeGIFDecompress;
        DefTIFFLZWDecompress = FakeTIFFDecompress;
    }
    ~InstalledLZWScope() {
        DefGIFLZWDecompress = gif;
        DefTIFFLZWDecompress = tiff;
    }
};

// The maker of each marker below treats this payload as EXIF data and the other as not EXIF.
const uint8_t kExifPayload[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I'};
const uint8_t kXmpPayload[] = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0};

// A maker-note directory: count 2, entries (tag 1, type 3, count 1, value 7) and (tag 2, type 2,
// count 4, value "ab\0\0"), little-endian.
std::vector<uint8_t> MakerNoteBytes() {
    // 2 count bytes plus two 12-byte entries: 26 bytes in all.
    return {2, 0,                                       // entry count
            1, 0, 3, 0, 1, 0, 0, 0, 7, 0, 0, 0,         // tag 1 SHORT 1 = 7
            2, 0, 2, 0, 4, 0, 0, 0, 'a', 'b', 0, 0};    // tag 2 ASCII 4 = "ab"
}

}  // namespace

TEST(IOParamsVals, NewSetWithoutOwnerHasTheDocumentedDefaults) {
    // The scope must be created before params, since the fakes are copied in when params is
    // constructed.
    InstalledLZWScope lzw;
    TIOParamsVals params(nullptr);
    EXPECT_EQ(params.Owner(), nullptr);
    // Without an owner the size and resolution stay zero.
    EXPECT_EQ(params.Width, 0);
    EXPECT_EQ(params.Height, 0);
    EXPECT_EQ(params.DpiX, 0);
    EXPECT_EQ(params.DpiY, 0);
    EXPECT_EQ(params.BitsPerSample, 8);
    EXPECT_EQ(params.SamplesPerPixel, 3);
    EXPECT_EQ(params.JPEGQuality, 80);
    EXPECT_EQ(params.JPEGScale, 1);
    // GIFVersion is held as text, compared against the literal.
    EXPECT_EQ(params.GIFVersion, "GIF89a");
    EXPECT_EQ(params.GIFAction, 2);
    EXPECT_EQ(params.PSTitle, "No Title");
    EXPECT_EQ(params.PDFCompression, 2);
    EXPECT_DOUBLE_EQ(params.TGAGamma, 2.2);
    EXPECT_DOUBLE_EQ(params.RAWGamma, 0.6);
    EXPECT_TRUE(params.RAWQuickInterpolate);
    EXPECT_TRUE(params.PSDReplaceLayers);
    EXPECT_EQ(params.TIFFSubIndex, -1);
    EXPECT_EQ(params.TIFFPageNumber, -1);
    EXPECT_TRUE(params.TIFFByteOrderII);
    EXPECT_EQ(params.ICOBackground, IEMakeRGB(255, 255, 255));
    EXPECT_EQ(params.GIFBackground, IEMakeRGB(0, 0, 0));
    EXPECT_EQ(params.TGADate, Date());
    // The icon size list holds one entry, 64 x 64 at 8 bits.
    EXPECT_EQ(params.ICOSizes[0], (TIOICOSize{64, 64}));
    // Entries past the first are zero; sizes are checked at index 1 and bit counts at index 15.
    EXPECT_EQ(params.ICOSizes[1], (TIOICOSize{0, 0}));
    EXPECT_EQ(params.ICOBitCount[0], 8);
    EXPECT_EQ(params.ICOBitCount[15], 0);
    // The EXIF reset leaves EXIFOrientation 0 while TIFFOrientation is 1.
    EXPECT_EQ(params.TIFFOrientation, 1);
    EXPECT_EQ(params.EXIFOrientation, 0);
    EXPECT_EQ(params.EXIFExposureMode, -1);
    EXPECT_EQ(params.EXIFSubjectDistanceRange, -1);
    EXPECT_DOUBLE_EQ(params.EXIFDigitalZoomRatio, -1.0);
    // The installed LZW routines are copied in.
    EXPECT_EQ(params.GIFLZWDecompress, FakeGIFDecompress);
    EXPECT_EQ(params.TIFFLZWDecompress, FakeTIFFDecompress);
    // Owned lists exist and are empty; objects made on first use do not exist yet.
    EXPECT_EQ(params.JPEGMarkers->GetCount(), 0);
    EXPECT_EQ(params.GIFComments->Count(), 0);
    EXPECT_EQ(params.EXIFThumbnail, nullptr);
    EXPECT_EQ(params.ImagingAnnot(), nullptr);
    EXPECT_EQ(params.InputICCProfile(), nullptr);
    EXPECT_EQ(params.ColorMapCount(), 0);
}

TEST(IOParamsVals, SetDefaultParamsResetsAllButSizeResolutionAndMediaCounts) {
    TIOParamsVals params(nullptr);
    params.Width = 640;
    params.Height = 480;
    params.SetDpiX(72);
    params.SetDpiY(96);
    // SetImageCount writes MediaFileFrameCount as well; the reset then clears ImageCount and
    // GIFImageCount but not MediaFileFrameCount.
    params.SetImageCount(12);   // also the media-file frame count
    params.MediaFileFrameDelay = 40;
    params.JPEGQuality = 10;
    params.FileType = 3;
    params.FileName = u"a.jpg";
    params.ColorMap.assign(4, IEMakeRGB(1, 2, 3));
    params.GIFComments->Add("hello");
    params.EXIFMake = "Maker";
    // These Get calls create the profile and the annotation, so the reset is shown to free them,
    // as the null checks afterwards require.
    params.GetInputICCProfile();
    params.GetImagingAnnot();
    params.EXIFThumbnail = std::make_unique<TIEBitmap>(2, 2, ie24RGB);

    params.SetDefaultParams();

    EXPECT_EQ(params.Width, 640);
    EXPECT_EQ(params.Height, 480);
    EXPECT_EQ(params.DpiX, 72);
    EXPECT_EQ(params.DpiY, 96);
    EXPECT_EQ(params.MediaFileFrameCount, 12);
    EXPECT_EQ(params.MediaFileFrameDelay, 40);
    EXPECT_EQ(params.ImageCount, 0);
    EXPECT_EQ(params.GIFImageCount, 0);
    EXPECT_EQ(params.JPEGQuality, 80);
    EXPECT_EQ(params.FileType, 0);
    EXPECT_TRUE(params.FileName.empty());
    EXPECT_EQ(params.ColorMapCount(), 0);
    EXPECT_EQ(params.GIFComments->Count(), 0);
    EXPECT_TRUE(params.EXIFMake.empty());
    EXPECT_EQ(params.InputICCProfile(), nullptr);
    EXPECT_EQ(params.ImagingAnnot(), nullptr);
    EXPECT_EQ(params.EXIFThumbnail, nullptr);
}

TEST(IOParamsVals, CoupledSettersKeepTheirFieldsInStep) {
    TIOParamsVals params(nullptr);

    params.SetEXIFXResolution(299.9);
    params.SetEXIFYResolution(150.5);
    // DpiX and DpiY are truncated copies: 299.9 becomes 299 and 150.5 becomes 150, while the EXIF
    // fields keep the fraction.
    EXPECT_EQ(params.DpiX, 299);
    EXPECT_DOUBLE_EQ(params.EXIFXResolution, 299.9);
    EXPECT_EQ(params.DpiY, 150);
    EXPECT_DOUBLE_EQ(params.EXIFYResolution, 150.5);
    params.SetDpiX(72);
    // The coupling runs both ways: setting DpiX writes 72.0 back into EXIFXResolution.
    EXPECT_DOUBLE_EQ(params.EXIFXResolution, 72.0);
    // A resolution outside the 32-bit range is clamped, not undefined.
    params.SetEXIFXResolution(1e300);
    // 1e300 does not fit an int32_t, so DpiX holds INT32_MAX.
    EXPECT_EQ(params.DpiX, INT32_MAX);

    // One call writes the same index into all six index fields.
    params.SetImageIndex(3);
    for (int32_t index : {params.ImageIndex, params.TIFFImageIndex, params.DCXImageIndex,
                          params.GIFImageIndex, params.ICOImageIndex, params.CURImageIndex})
        EXPECT_EQ(index, 3);

    // One call writes the count into all five count fields.
    params.SetImageCount(5);
    for (int32_t count : {params.ImageCount, params.TIFFImageCount, params.AVIFrameCount,
                          params.GIFImageCount, params.MediaFileFrameCount})
        EXPECT_EQ(count, 5);

    params.SetEXIFOrientation(6);
    EXPECT_EQ(params.TIFFOrientation, 6);
    EXPECT_EQ(params.EXIFOrientation, 6);
    // Either orientation setter updates the other field too.
    params.SetTIFFOrientation(3);
    EXPECT_EQ(params.EXIFOrientation, 3);

    params.SetEnableAdjustOrientation(true);
    EXPECT_TRUE(params.TIFFEnableAdjustOrientation && params.JPEGEnableAdjustOrientation &&
                params.EnableAdjustOrientation);
    // The RAW thumbnail option is outside this setter's coupling and stays false.
    params.SetGetExifThumbnail(true);
    EXPECT_TRUE(params.GetThumbnail && params.JPEGGetExifThumbnail);
    EXPECT_FALSE(params.RAWGetExifThumbnail);

    // Array elements by index; an index outside the array is ignored.
    params.SetEXIFISOSpeedRatings(1, 400);
    params.SetEXIFReferenceBlackWhite(5, 255.0);
    params.SetEXIFWhitePoint(2, 9.0);
    EXPECT_EQ(params.GetEXIFISOSpeedRatings(1), 400);
    EXPECT_DOUBLE_EQ(params.GetEXIFReferenceBlackWhite(5), 255.0);
    EXPECT_DOUBLE_EQ(params.GetEXIFWhitePoint(2), 0.0);
    EXPECT_DOUBLE_EQ(params.GetEXIFWhitePoint(-1), 0.0);
}

TEST(IOParamsVals, ResetEXIFRemovesOnlyTheFirstEXIFMarker) {
    TIOParamsVals params(nullptr);
    // Four markers: an APP1 without EXIF, an APP2 with EXIF data, and two EXIF APP1 markers.
    params.JPEGMarkers->AddMarker(0xE1, kXmpPayload, sizeof kXmpPayload);    // APP1, not EXIF
    params.JPEGMarkers->AddMarker(0xE2, kExifPayload, sizeof kExifPayload);  // EXIF text, APP2
    params.JPEGMarkers->AddMarker(0xE1, kExifPayload, sizeof kExifPayload);  // first EXIF APP1
    params.JPEGMarkers->AddMarker(0xE1, kExifPayload, sizeof kExifPayload);  // second EXIF APP1
    params.HasEXIFData = true;
    params.EXIFMake = "Maker";
    params.EXIFGPSLatitude = {1, 2, 3};
    params.EXIFContrast = 2;
    params.EXIFThumbnail = std::make_unique<TIEBitmap>(2, 2, ie24RGB);
    const std::vector<uint8_t> note = MakerNoteBytes();
    params.EXIFMakerNote->Data().WriteBuffer(note.data(), int64_t(note.size()));
    params.EXIFMakerNote->ReadTags();

    // Only the third marker goes: the APP2 stays despite its EXIF data, and the second EXIF APP1
    // moves up to index 2.
    params.ResetEXIF();

    ASSERT_EQ(params.JPEGMarkers->GetCount(), 3);
    EXPECT_EQ(params.JPEGMarkers->GetMarkerType(0), 0xE1);
    EXPECT_EQ(params.JPEGMarkers->GetMarkerType(1), 0xE2);
    EXPECT_EQ(params.JPEGMarkers->GetMarkerType(2), 0xE1);
    EXPECT_TRUE(IEIsEXIFBlock(params.JPEGMarkers->GetMarkerData(2), params.JPEGMarkers->GetMarkerLength(2)));
    EXPECT_FALSE(params.HasEXIFData);
    EXPECT_TRUE(params.EXIFMake.empty());
    EXPECT_DOUBLE_EQ(params.EXIFGPSLatitude[2], 0.0);
    // EXIFContrast goes back to -1, like the other EXIF fields whose unset value is -1.
    EXPECT_EQ(params.EXIFContrast, -1);
    EXPECT_EQ(params.EXIFThumbnail, nullptr);
    // Both the raw maker-note bytes and the 2 parsed tags are cleared.
    EXPECT_EQ(params.EXIFMakerNote->Data().Size(), 0);
    EXPECT_EQ(params.EXIFMakerNote->NumTags(), 0);
}

TEST(IOParamsVals, ResetInfoClearsWhatReadersFillAndKeepsTheSize) {
    TIOParamsVals params(nullptr);
    params.Width = 10;
    params.Height = 20;
    params.JPEGQuality = 55;
    params.IPTCInfo->AddBufferInfo(2, 5, "t", 1);
    params.JPEGMarkers->AddMarker(0xFE, "c", 1);
    params.GIFComments->Add("c");
    params.PNGTextKeys->Add("k");
    params.PXMComments->Add("p");
    params.TIFFPageName = "page";
    params.TGAAuthor = "me";
    params.XMPInfo = "<x/>";
    params.DICOMTags->AddTag(8, 16, 1, "A", "CS");
    params.EXIFMake = "Maker";
    params.GetInputICCProfile();
    params.GetImagingAnnot();
    // GetDefaultICCProfile creates the default profile, which the reset keeps.
    params.GetDefaultICCProfile();

    params.ResetInfo();

    EXPECT_EQ(params.IPTCInfo->GetCount(), 0);
    EXPECT_EQ(params.JPEGMarkers->GetCount(), 0);
    EXPECT_EQ(params.GIFComments->Count(), 0);
    EXPECT_EQ(params.PNGTextKeys->Count(), 0);
    EXPECT_EQ(params.PXMComments->Count(), 0);
    EXPECT_EQ(params.DICOMTags->GetCount(), 0);
    EXPECT_TRUE(params.TIFFPageName.empty() && params.TGAAuthor.empty() && params.XMPInfo.empty());
    EXPECT_TRUE(params.EXIFMake.empty());
    EXPECT_EQ(params.InputICCProfile(), nullptr);
    EXPECT_EQ(params.ImagingAnnot(), nullptr);
    // Writer options, the size and the default profile are not reader output.
    EXPECT_EQ(params.Width, 10);
    EXPECT_EQ(params.Height, 20);
    EXPECT_EQ(params.JPEGQuality, 55);
    EXPECT_NE(params.DefaultICCProfile(), nullptr);
}

TEST(IOParamsVals, AssignMakesAnIndependentDeepCopy) {
    TIOParamsVals source(nullptr);
    source.Width = 33;
    source.FileName = u"x.tif";
    source.JPEGQuality = 42;
    source.TIFFImageIndex = 2;   // each index field keeps its own value in the copy
    source.GIFImageIndex = 4;
    // Distinct values in the index fields show that the copy does not pass them through
    // SetImageIndex, which would make them equal.
    source.CURImageIndex = 0;
    source.SetDpiX(120);
    source.SetEXIFYResolution(99.5);
    source.SetTIFFOrientation(8);
    // The copy takes TIFFOrientation and sets both fields from it, so 8 arrives in EXIFOrientation
    // too and the 5 is lost.
    source.EXIFOrientation = 5;   // written directly: the copy follows TIFFOrientation
    source.SetGetExifThumbnail(true);
    source.ColorMap = {IEMakeRGB(1, 2, 3), IEMakeRGB(4, 5, 6)};
    source.ICOSizes[1] = {32, 32};
    source.GIFComments->Add("comment");
    source.PNGTextKeys->Add("Title");
    source.PNGTextValues->Add("Picture");
    source.JPEGMarkers->AddMarker(0xE1, kExifPayload, sizeof kExifPayload);
    source.IPTCInfo->AddBufferInfo(2, 120, "caption", 7);
    source.DICOMTags->AddTag(0x10, 0x10, 3, "Doe", "PN");
    source.EXIFMake = "Maker";
    source.EXIFThumbnail = std::make_unique<TIEBitmap>(3, 2, ie24RGB);
    source.EXIFThumbnail->GetScanline(1)[0] = 77;
    const std::vector<uint8_t> note = MakerNoteBytes();
    source.EXIFMakerNote->Data().WriteBuffer(note.data(), int64_t(note.size()));
    source.EXIFMakerNote->ReadTags();
    // An 8-byte profile; the copy's RawLength must report the same 8.
    const uint8_t profileBytes[] = {0, 0, 0, 8, 'a', 'c', 's', 'p'};
    source.GetInputICCProfile().LoadFromBuffer(profileBytes, sizeof profileBytes);
    auto mark = std::make_unique<TIEImagingObject>();
    mark->Attributes[0] = 3;
    mark->Points = {{1, 2}, {3, 4}};
    source.GetImagingAnnot().Add(std::move(mark));

    TIOParamsVals target(nullptr);
    target.GetOutputICCProfile();   // the source has none: the copy frees it
    target.Assign(&source);

    EXPECT_EQ(target.Owner(), nullptr);
    EXPECT_EQ(target.Width, 33);
    EXPECT_EQ(target.FileName, u"x.tif");
    EXPECT_EQ(target.JPEGQuality, 42);
    EXPECT_EQ(target.TIFFImageIndex, 2);
    EXPECT_EQ(target.GIFImageIndex, 4);
    EXPECT_EQ(target.CURImageIndex, 0);
    EXPECT_EQ(target.DpiX, 120);
    EXPECT_DOUBLE_EQ(target.EXIFXResolution, 120.0);
    EXPECT_DOUBLE_EQ(target.EXIFYResolution, 99.5);
    EXPECT_EQ(target.TIFFOrientation, 8);
    EXPECT_EQ(target.EXIFOrientation, 8);
    EXPECT_TRUE(target.GetThumbnail);
    EXPECT_EQ(target.ColorMap, source.ColorMap);
    EXPECT_EQ(target.ICOSizes[1], (TIOICOSize{32, 32}));
    // The comment list's text ends each line with "\r\n".
    EXPECT_EQ(target.GIFComments->Text(), "comment\r\n");
    EXPECT_EQ(target.PNGTextValues->Strings(0), "Picture");
    ASSERT_EQ(target.JPEGMarkers->GetCount(), 1);
    ASSERT_EQ(target.IPTCInfo->GetCount(), 1);
    EXPECT_EQ(target.IPTCInfo->GetDataSet(0), 120);
    ASSERT_EQ(target.DICOMTags->GetCount(), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(target.DICOMTags->GetTag(0).Data.data()), "Doe");
    EXPECT_EQ(target.EXIFMake, "Maker");
    ASSERT_NE(target.EXIFThumbnail, nullptr);
    // The thumbnail is a new bitmap with the same pixels, not the source's object.
    EXPECT_NE(target.EXIFThumbnail.get(), source.EXIFThumbnail.get());
    EXPECT_EQ(target.EXIFThumbnail->GetScanline(1)[0], 77);
    EXPECT_EQ(target.EXIFMakerNote->NumTags(), 2);
    EXPECT_EQ(target.EXIFMakerNote->Data().Size(), int64_t(note.size()));
    ASSERT_NE(target.InputICCProfile(), nullptr);
    EXPECT_EQ(target.InputICCProfile()->RawLength(), int32_t(sizeof profileBytes));
    EXPECT_EQ(target.OutputICCProfile(), nullptr);
    ASSERT_NE(target.ImagingAnnot(), nullptr);
    // The copied annotation belongs to the target, not to the source.
    EXPECT_EQ(target.ImagingAnnot()->Parent(), &target);
    ASSERT_EQ(target.ImagingAnnot()->Count(), 1);
    EXPECT_EQ(target.ImagingAnnot()->Objects(0).Points, (std::vector<TPoint>{{1, 2}, {3, 4}}));

    // Nothing is shared: changing or freeing the source leaves the copy intact.
    source.GIFComments->Clear();
    source.ColorMap.clear();
    source.ResetInfo();
    source.EXIFThumbnail.reset();
    EXPECT_EQ(target.GIFComments->Count(), 1);
    EXPECT_EQ(target.ColorMapCount(), 2);
    EXPECT_EQ(target.IPTCInfo->GetCount(), 1);
    EXPECT_EQ(target.ImagingAnnot()->Count(), 1);

    // A source without thumbnail leaves the target's in place.
    TIOParamsVals bare(nullptr);
    // Copying a bare set is not symmetric: a missing thumbnail leaves the target's in place, while
    // the annotation is freed and the maker note emptied.
    target.Assign(&bare);
    EXPECT_NE(target.EXIFThumbnail, nullptr);
    EXPECT_EQ(target.ImagingAnnot(), nullptr);
    EXPECT_EQ(target.EXIFMakerNote->NumTags(), 0);
}

TEST(IOParamsVals, AssignCompressionInfoCopiesOnlyWriterOptions) {
    TIOParamsVals source(nullptr);
    source.BitsPerSample = 1;
    source.SamplesPerPixel = 1;
    source.TIFFCompression = 4;
    // Orientation counts as a writer option: both orientation fields arrive in the target.
    source.SetTIFFOrientation(6);
    source.JPEGQuality = 30;
    source.JPEGProgressive = true;
    source.GIFInterlaced = true;
    source.PNGCompression = 9;
    source.BMPVersion = 3;
    source.TGAGrayLevel = true;
    source.J2000Rate = 0.25;
    // Not writer options:
    source.Width = 99;
    source.FileType = 3;
    source.GIFDelayTime = 7;
    source.PSTitle = "T";
    source.GIFComments->Add("c");

    TIOParamsVals target(nullptr);
    target.AssignCompressionInfo(&source);

    EXPECT_EQ(target.BitsPerSample, 1);
    EXPECT_EQ(target.SamplesPerPixel, 1);
    EXPECT_EQ(target.TIFFCompression, 4);
    EXPECT_EQ(target.TIFFOrientation, 6);
    EXPECT_EQ(target.EXIFOrientation, 6);
    EXPECT_EQ(target.JPEGQuality, 30);
    EXPECT_TRUE(target.JPEGProgressive);
    EXPECT_TRUE(target.GIFInterlaced);
    EXPECT_EQ(target.PNGCompression, 9);
    EXPECT_EQ(target.BMPVersion, 3);
    EXPECT_TRUE(target.TGAGrayLevel);
    EXPECT_DOUBLE_EQ(target.J2000Rate, 0.25);
    // The fields that are not writer options keep the target's own defaults: 0, 0, 0, "No Title"
    // and an empty list.
    EXPECT_EQ(target.Width, 0);
    EXPECT_EQ(target.FileType, 0);
    EXPECT_EQ(target.GIFDelayTime, 0);
    EXPECT_EQ(target.PSTitle, "No Title");
    EXPECT_EQ(target.GIFComments->Count(), 0);
}

TEST(IOParamsVals, OwnedSetTakesDefaultResolutionAndTellsTheAttachedView) {
    // The view is declared before the component, so it is destroyed after it and outlives the
    // attachment made below.
    TVuridArView view;
    TVuridArIO io;
    // A set owned by a component starts at the default resolution instead of 0.
    EXPECT_EQ(io.IOParams().Owner(), &io);
    EXPECT_EQ(io.IOParams().DpiX, IEDefaultDpiX);
    EXPECT_EQ(io.IOParams().DpiY, IEDefaultDpiY);
    // The EXIF reset runs after the resolution: the EXIF resolution is back at 0.
    EXPECT_DOUBLE_EQ(io.IOParams().EXIFXResolution, 0.0);

    io.SetAttachedVuridAr(&view);
    io.IOParams().SetDpiX(204);
    io.IOParams().SetEXIFYResolution(98.7);
    // The attached view follows each resolution change: 204 directly, and 98.7 truncated to 98.
    EXPECT_EQ(view.DpiX(), 204);
    EXPECT_EQ(view.DpiY(), 98);
}
