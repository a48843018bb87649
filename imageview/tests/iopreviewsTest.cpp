// The saving-parameters dialog: which pages it shows, its captions in a language, each page's
// controls read back into the parameter set on OK and Apply, the couplings between related
// settings, and the preview that really encodes the image with the chosen settings.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "testsupport/TestSupport.h"
#include "forms/tests/LayoutCheck.h"
#include "imageio/vuridarioFormats.h"
#include "imageview/iopreviews.h"
#include "rtl/SysUtils.h"

namespace {

using testsupport::KeepArtifact;
using testsupport::TempDir;

// A 100 x 10 24-bit picture with smooth gradients and a sharp edge, so that lossy encodings
// change it visibly.
void FillPicture(TIEBitmap& bitmap, int32_t width = 100, int32_t height = 10) {
    // The left half is a smooth gradient and the right half is scrambled, so any lossy encoding
    // moves pixels. On the left, x below 50 keeps x*5 at 245 or less, so it never wraps. On the
    // right, x = 60 gives a red of 2220 & 255 = 172.
    bitmap.Allocate(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y) {
        // Each row is read as an array of TRGB, which fits the three-byte ie24RGB layout allocated
        // above.
        TRGB* row = reinterpret_cast<TRGB*>(bitmap.GetScanline(y));
        for (int32_t x = 0; x < width; ++x)
            row[x] = x < width / 2 ? TRGB{uint8_t(x * 5), uint8_t(y * 20), uint8_t(255 - x * 2)}
                                   : TRGB{uint8_t((x * 37) & 255), uint8_t(200), uint8_t((x * y) & 255)};
    }
}

// Converting a copy keeps the caller's bitmap and its pixel format unchanged. Images of any format
// then compare as flat, row-major 24-bit lists.
std::vector<TRGB> Pixels(TIEBitmap& bitmap) {
    TIEBitmap copy;
    copy.Assign(&bitmap);
    copy.SetPixelFormat(ie24RGB);
    std::vector<TRGB> pixels;
    for (int32_t y = 0; y < copy.GetHeight(); ++y) {
        const TRGB* row = reinterpret_cast<const TRGB*>(copy.GetScanline(y));
        pixels.insert(pixels.end(), row, row + copy.GetWidth());
    }
    return pixels;
}

double MeanDifference(const std::vector<TRGB>& a, const std::vector<TRGB>& b) {
    // Vectors of different sizes, or empty ones, return a huge value rather than dividing by zero,
    // so a comparison with them reads as wildly different.
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(a[i].r - b[i].r) + std::abs(a[i].g - b[i].g) + std::abs(a[i].b - b[i].b);
    // This is the mean per channel. For one pixel, (10,0,0) against (13,0,3) sums to 6, and 6 / 3
    // gives 2.0.
    return sum / double(a.size() * 3);
}

// An I/O component with its picture and a dialog on it, activated as the opener leaves it.
struct DialogFixture {
    // io is declared before form, so it is built first and destroyed last. The form's Params
    // pointer into io's parameter set therefore stays valid for the form's whole life.
    TVuridArIO io;
    TfIOPreviews form;
    // The set-up runs in the order an opener uses: parameters and file type, mode, language,
    // source, an empty result view, pages, and activation last. Activation comes last so that it
    // sees the chosen pages and file type.
    explicit DialogFixture(uint16_t pages = ppAll, int32_t fileType = ioJPEG, bool simplified = false) {
        FillPicture(*io.IEBitmap());
        io.IOParams().FileType = fileType;
        form.Params = &io.IOParams();
        form.SetSimplifiedPages(simplified);
        form.ApplyLanguage(msEnglish);
        form.SetSourceBitmap(io.IEBitmap());
        form.VuridAr2->MakeBlank();
        form.SelectPages(pages);
        form.FormActivate();
    }
    TIOParamsVals& params() { return io.IOParams(); }
    // Selecting the sheet through the page control runs the page-change handling, which the Apply
    // test relies on to reload the working copy.
    void Open(TfIOPreviews::TPageId page) { form.PageControl1->SelectPage(form.PageSheet(page)); }
    // The selection goes through the widget's event, as a user's click would, so the dialog's
    // coupling and commit handlers run.
    void Pick(TComboBox* combo, int index) { combo->WidgetItemSelected(index); }
    // The caption reads like "1234 bytes", the form the JPEG test rebuilds from a stream size.
    WideString Compressed(TfIOPreviews::TPageId page) { return form.CompressedSizeValue[page]->Caption(); }
};

// ---------------------------------------------------------------------------------------------
// Pages

TEST(PreviewsDialog, SelectPagesAddsTheCurrentTypesPageAndRefusesATypeWithoutOne) {
    // Each row holds the requested page mask, the current file type, the result SelectPages must
    // return and the mask it must store.
    struct Row {
        uint16_t pages;
        int32_t fileType;
        bool shown;
        uint16_t stored;
    };
    // An icon has no page, so asking only for the current type fails. With ppPNG also asked for,
    // the dialog still has a page and succeeds. JPEG and J2K get their own page bits added to the
    // mask.
    const Row rows[] = {{ppCurrentFileType, ioICO, false, ppCurrentFileType},
                        {ppCurrentFileType, ioJPEG, true, 0x0006},
                        {ppCurrentFileType, ioJ2K, true, ppCurrentFileType | ppJ2000},
                        {ppCurrentFileType | ppPNG, ioICO, true, ppCurrentFileType | ppPNG},
                        {ppAll, ioUnknown, true, ppAll}};
    for (const Row& row : rows) {
        // A fresh, unactivated form for each row shows that SelectPages needs nothing but Params.
        TIOParamsVals params(nullptr);
        params.FileType = row.fileType;
        TfIOPreviews form;
        form.Params = &params;
        EXPECT_EQ(form.SelectPages(row.pages), row.shown) << row.fileType;
        EXPECT_EQ(form.Pages, row.stored) << row.fileType;
    }
}

TEST(PreviewsDialog, ActivationShowsThePagesOfTheModeWithTheCurrentTypeActive) {
    {
        DialogFixture f(ppCurrentFileType, ioJPEG);
        // With only the current type asked for, the JPEG page is the one visible tab.
        EXPECT_EQ(f.form.ActivePageId(), TfIOPreviews::pgJPEG1);
        for (int page = 0; page < TfIOPreviews::pgCount; ++page)
            EXPECT_EQ(f.form.PageSheet(TfIOPreviews::TPageId(page))->TabVisible(), page == TfIOPreviews::pgJPEG1);
    }
    {
        // In the full mode the "1" pages are visible and their "2" variants hidden, and the page
        // of the current type is active.
        DialogFixture f(ppAll, ioPNG);
        EXPECT_EQ(f.form.ActivePageId(), TfIOPreviews::pgPNG1);
        for (auto page : {TfIOPreviews::pgJPEG1, TfIOPreviews::pgTIFF1, TfIOPreviews::pgGIF1, TfIOPreviews::pgBMP1,
                          TfIOPreviews::pgJ20001})
            EXPECT_TRUE(f.form.PageSheet(page)->TabVisible());
        for (auto page : {TfIOPreviews::pgJPEG2, TfIOPreviews::pgTIFF2, TfIOPreviews::pgGIF2})
            EXPECT_FALSE(f.form.PageSheet(page)->TabVisible());
    }
    {
        // The simplified mode uses the "2" pages instead. It shrinks the page control to 122 and
        // the form to 360, moves the lock box to 302 and hides GroupBox3.
        DialogFixture f(ppAll, ioTIFF, true);
        EXPECT_EQ(f.form.ActivePageId(), TfIOPreviews::pgTIFF2);
        EXPECT_FALSE(f.form.PageSheet(TfIOPreviews::pgTIFF1)->TabVisible());
        EXPECT_EQ(f.form.PageControl1->Height(), 122);
        EXPECT_EQ(f.form.Height(), 360);
        EXPECT_EQ(f.form.chkLockPreview->Top(), 302);
        EXPECT_FALSE(f.form.GroupBox3->Visible());
    }
}

// The 100 x 10 source at 24 bits has 300 bytes per row, already a multiple of four, and 300 * 10 =
// 3000. Each page reports the same figure.
TEST(PreviewsDialog, EveryPageShowsTheSourceRowBytesTimesHeightAsOriginalSize) {
    DialogFixture f(ppAll, ioJPEG);
    for (auto page : {TfIOPreviews::pgJPEG1, TfIOPreviews::pgTIFF1, TfIOPreviews::pgGIF1, TfIOPreviews::pgBMP1,
                      TfIOPreviews::pgPCX1, TfIOPreviews::pgPNG1, TfIOPreviews::pgTGA1, TfIOPreviews::pgJ20001}) {
        f.Open(page);
        EXPECT_EQ(f.form.OriginalSizeValue[page]->Caption(), u"3000 bytes") << page;
    }
}

TEST(PreviewsDialog, LanguageGivesCaptionsColonsAndGroupBlanks) {
    TfIOPreviews form;
    form.ApplyLanguage(msEnglish);
    EXPECT_EQ(form.Caption(), u"Parameters Preview");
    // Labels end in a colon, but CheckBox6 is a plain "Interlaced" without one. Group captions are
    // padded with a blank on each side.
    EXPECT_EQ(form.Label1->Caption(), u"Original:");
    EXPECT_EQ(form.CheckBox5->Caption(), u"Interlaced:");
    EXPECT_EQ(form.CheckBox6->Caption(), u"Interlaced");
    EXPECT_EQ(form.GroupBox2->Caption(), u" Advanced ");
    EXPECT_EQ(form.GroupBox1->Caption(), u" Scanned document info ");
    EXPECT_EQ(form.Label66->Caption(), u"Rate:");
    EXPECT_EQ(form.CheckBox1->Caption(), u"Compression:");
    EXPECT_EQ(form.OriginalSizeCaption[TfIOPreviews::pgTGA1]->Caption(), u"Original size:");
    EXPECT_EQ(form.PaletteCancelCaption, u"&Cancel");
    form.ApplyLanguage(msGerman);
    EXPECT_NE(form.Button2->Caption(), u"Cancel");
    // The palette dialog's cancel caption is the translated Cancel with an "&" accelerator in
    // front, so it follows the language.
    EXPECT_EQ(form.PaletteCancelCaption, u"&" + form.Button2->Caption());
}

TEST(PreviewsDialog, BackgroundPictureFollowsTheLibrarysDialogStyle) {
    // IEDialogsBackground is a global: 0 hides Image1, and 1 or 2 show it sized to the 527 x 360
    // client area.
    for (int32_t style : {0, 1, 2}) {
        IEDialogsBackground = style;
        TfIOPreviews form;
        form.SetClientSize(527, 360);
        EXPECT_EQ(form.Image1->Visible(), style != 0);
        if (style != 0) {
            EXPECT_EQ(form.Image1->Picture().Bitmap().Width(), 527);
            EXPECT_EQ(form.Image1->Picture().Bitmap().Height(), 360);
        }
    }
    // The global is restored so later tests see the default style.
    IEDialogsBackground = 0;
}

// ---------------------------------------------------------------------------------------------
// Controls into the parameter set

TEST(PreviewsDialog, EachPageCommitsItsControlsIntoTheParameterSet) {
    using P = TfIOPreviews;
    {
        // The dialog opens on BMP, but committing the JPEG page sets FileType to JPEG. The visible
        // page decides the type written.
        DialogFixture f(ppAll, ioBMP);
        f.Open(P::pgJPEG1);
        f.form.TrackBar13->SetPosition(33);
        f.Pick(f.form.ComboBox13, 1);
        f.Pick(f.form.ComboBox1, 2);
        f.form.Edit23->SetText(u"7");
        f.form.CheckBox2->SetChecked(true);
        f.form.CheckBox3->SetChecked(true);
        // Moving the trackbar mirrors its position into the quality edit.
        EXPECT_EQ(f.form.Edit22->Text(), u"33");
        f.form.Button1Click();
        const TIOParamsVals& p = f.params();
        EXPECT_EQ(p.FileType, ioJPEG);
        EXPECT_EQ(p.JPEGQuality, 33);
        EXPECT_EQ(p.JPEGColorSpace, 1);
        EXPECT_EQ(p.JPEGDCTMethod, 2);
        EXPECT_EQ(p.JPEGSmooth, 7);
        EXPECT_TRUE(p.JPEGOptimalHuffman);
        EXPECT_TRUE(p.JPEGProgressive);
    }
    {
        DialogFixture f(ppAll, ioTIFF);
        // Compression values and list positions differ, so the index comes from
        // CompressionToIndex.
        f.Pick(f.form.ComboBox2, f.form.CompressionToIndex(9));   // ZIP
        // Photometric index 5 must commit 8 bits and 4 samples.
        f.Pick(f.form.ComboBox3, 5);                              // CMYK: 8 bits, 4 samples
        f.form.Edit1->SetText(u"2");
        f.form.Edit4->SetText(u"scan");
        f.form.Edit7->SetText(u"3");
        f.form.Edit8->SetText(u"9");
        f.form.Button1Click();
        const TIOParamsVals& p = f.params();
        EXPECT_EQ(p.FileType, ioTIFF);
        EXPECT_EQ(p.TIFFCompression, 9);
        EXPECT_EQ(p.TIFFPhotometric, 5);
        EXPECT_EQ(p.BitsPerSample, 8);
        EXPECT_EQ(p.SamplesPerPixel, 4);
        EXPECT_EQ(p.TIFFImageIndex, 2);
        // The image index is written to the GIF field as well as the TIFF one.
        EXPECT_EQ(p.GIFImageIndex, 2);   // the index goes to every format
        EXPECT_EQ(p.TIFFDocumentName, "scan");
        EXPECT_EQ(p.TIFFPageNumber, 3);
        EXPECT_EQ(p.TIFFPageCount, 9);
    }
    {
        DialogFixture f(ppAll, ioGIF);
        // Presetting 3 samples shows that the GIF page leaves SamplesPerPixel alone.
        f.params().SamplesPerPixel = 3;
        f.Pick(f.form.ComboBox5, 3);   // "16": 4 bits
        f.form.Edit12->SetText(u"25");
        f.form.Edit10->SetText(u"4");
        f.form.CheckBox4->SetChecked(true);
        // After the transparency box is checked, Panel3 is enabled.
        EXPECT_TRUE(f.form.Panel3->Enabled());
        f.form.Button1Click();
        const TIOParamsVals& p = f.params();
        EXPECT_EQ(p.FileType, ioGIF);
        EXPECT_EQ(p.BitsPerSample, 4);
        EXPECT_EQ(p.SamplesPerPixel, 3);   // not written by the GIF page
        EXPECT_EQ(p.GIFDelayTime, 25);
        EXPECT_EQ(p.GIFXPos, 4);
        EXPECT_TRUE(p.GIFFlagTranspColor);
    }
    // Pointers to members let one loop cover the BMP, PCX, PNG and TGA pages. nullptr marks a page
    // without a compression list.
    struct ColoursRow {
        P::TPageId page;
        TComboBox* P::*compression;
        TComboBox* P::*colours;
        int choice;
        int32_t fileType, bits, samples;
    };
    // The BMP "16M (32bit)" choice still commits 8 bits and 3 samples. Choice 1 commits 4 bits and
    // one sample.
    const ColoursRow rows[] = {{P::pgBMP1, &P::ComboBox6, &P::ComboBox7, 4, ioBMP, 8, 3},   // "16M (32bit)"
                               {P::pgBMP1, &P::ComboBox6, &P::ComboBox7, 1, ioBMP, 4, 1},
                               {P::pgPCX1, &P::ComboBox8, &P::ComboBox9, 0, ioPCX, 1, 1},
                               {P::pgPNG1, nullptr, &P::ComboBox10, 1, ioPNG, 8, 1},
                               {P::pgTGA1, nullptr, &P::ComboBox14, 0, ioTGA, 1, 1}};
    for (const ColoursRow& row : rows) {
        DialogFixture f(ppAll, row.fileType);
        // Choosing compression index 1 must commit BMPCompression or PCXCompression as 1.
        if (row.compression) f.Pick(f.form.*row.compression, 1);
        f.Pick(f.form.*row.colours, row.choice);
        f.form.Button1Click();
        EXPECT_EQ(f.params().FileType, row.fileType);
        EXPECT_EQ(f.params().BitsPerSample, row.bits) << row.fileType << " " << row.choice;
        EXPECT_EQ(f.params().SamplesPerPixel, row.samples) << row.fileType << " " << row.choice;
        if (row.fileType == ioBMP) {
            EXPECT_EQ(f.params().BMPCompression, 1);
        }
        if (row.fileType == ioPCX) {
            EXPECT_EQ(f.params().PCXCompression, 1);
        }
    }
    {
        DialogFixture f(ppAll, ioPNG);
        f.Pick(f.form.ComboBox11, 2);
        f.Pick(f.form.ComboBox12, 9);
        f.form.CheckBox6->SetChecked(true);
        f.form.Button1Click();
        EXPECT_EQ(f.params().PNGFilter, 2);
        EXPECT_EQ(f.params().PNGCompression, 9);
        EXPECT_TRUE(f.params().PNGInterlaced);
    }
    {
        DialogFixture f(ppAll, ioTGA);
        f.form.CheckBox1->SetChecked(false);
        f.form.Edit13->SetText(u"job");
        f.form.Edit14->SetText(u"id");
        f.form.Button1Click();
        EXPECT_FALSE(f.params().TGACompressed);
        EXPECT_EQ(f.params().TGAJobName, "job");
        EXPECT_EQ(f.params().TGAImageID, "id");
    }
    {
        DialogFixture f(ppAll, ioJP2);
        // Edit15 is in thousandths of the rate: 250 gives 0.25 and 9 gives 0.009. The trackbar
        // follows the typed value.
        f.form.Edit15->SetText(u"250");
        EXPECT_EQ(f.form.TrackBar1->Position(), 250);
        f.Pick(f.form.ComboBox15, 0);
        f.form.Button1Click();
        EXPECT_DOUBLE_EQ(f.params().J2000Rate, 0.25);
        EXPECT_EQ(f.params().J2000ColorSpace, 0);
        EXPECT_EQ(f.params().BitsPerSample, 8);
        EXPECT_EQ(f.params().SamplesPerPixel, 1);
        // The dialog was opened for ioJP2, but this page commits ioJ2K.
        EXPECT_EQ(f.params().FileType, ioJ2K);
        f.form.Edit15->SetText(u"9");
        EXPECT_EQ(f.form.TrackBar1->Position(), 9);
        EXPECT_DOUBLE_EQ(f.form.Work.J2000Rate, 0.009);
    }
}

TEST(PreviewsDialog, NumbersThatAreNotNumbersReadAsTheirDefaults) {
    DialogFixture f(ppAll, ioJPEG);
    // Text that does not parse falls back to a quality of 50, and the trackbar is moved to match.
    f.form.Edit22->SetText(u"abc");
    EXPECT_EQ(f.form.Work.JPEGQuality, 50);
    EXPECT_EQ(f.form.TrackBar13->Position(), 50);
    f.Open(TfIOPreviews::pgJ20001);
    f.form.Edit15->SetText(u"x");
    // A rate that does not parse reads as 1.0, which puts the trackbar at 1.0 * 1000 = 1000.
    EXPECT_DOUBLE_EQ(f.form.Work.J2000Rate, 1.0);
    EXPECT_EQ(f.form.TrackBar1->Position(), 1000);
}

TEST(PreviewsDialog, ApplyStaysEnabledOnlyForRealChangesAndCommitsWithoutClosing) {
    DialogFixture f(ppAll, ioJPEG);
    EXPECT_FALSE(f.form.Button4->Enabled());
    // Running the change handler with the value it already holds leaves Apply disabled, because
    // nothing differs from the working copy.
    f.form.TrackBar13Change();   // nothing differs from the working copy
    EXPECT_FALSE(f.form.Button4->Enabled());
    f.form.TrackBar13->SetPosition(12);
    EXPECT_TRUE(f.form.Button4->Enabled());
    // Apply writes the working copy into the caller's set and disables itself again, without
    // closing the dialog.
    f.form.Button4Click();
    EXPECT_FALSE(f.form.Button4->Enabled());
    EXPECT_EQ(f.params().JPEGQuality, 12);
    // A change after Apply stays in the working copy until the next commit.
    f.form.TrackBar13->SetPosition(90);   // then Cancel: what Apply wrote stays
    EXPECT_EQ(f.params().JPEGQuality, 12);
    // Leaving the page and coming back reloads from the parameter set, so the trackbar shows the
    // applied 12 rather than 90.
    f.Open(TfIOPreviews::pgPNG1);   // a page change reloads the working copy from the set
    f.Open(TfIOPreviews::pgJPEG1);
    EXPECT_EQ(f.form.TrackBar13->Position(), 12);
}

TEST(PreviewsDialog, TIFFColoursAndPhotometricFollowEachOther) {
    DialogFixture f(ppAll, ioTIFF);
    // ComboBox3 holds the photometric choice and ComboBox4 the colours; each one picking updates
    // the other.
    f.Pick(f.form.ComboBox3, 2);   // RGB -> 16M
    EXPECT_EQ(f.form.ComboBox4->ItemIndex(), 4);
    f.Pick(f.form.ComboBox4, 1);   // 16 -> RGBPALETTE
    EXPECT_EQ(f.form.ComboBox3->ItemIndex(), 3);
    f.Pick(f.form.ComboBox4, 0);   // B/W -> BLACKISZERO
    EXPECT_EQ(f.form.ComboBox3->ItemIndex(), 1);
    f.Pick(f.form.ComboBox3, 0);   // gray keeps B/W
    EXPECT_EQ(f.form.ComboBox4->ItemIndex(), 0);
    EXPECT_EQ(f.form.Work.BitsPerSample, 1);

    DialogFixture s(ppAll, ioTIFF, true);
    // In simplified mode, G4 fax forces black-and-white with photometric 1. Choosing 256 colours
    // then resets compression to index 0, value 0, with 8 bits.
    s.Pick(s.form.ComboBox16, 4);   // G4FAX
    EXPECT_EQ(s.form.ComboBox17->ItemIndex(), 0);
    EXPECT_EQ(s.form.Work.TIFFPhotometric, 1);
    EXPECT_EQ(s.form.Work.TIFFCompression, 4);
    s.Pick(s.form.ComboBox17, 2);   // 256 colours cannot be fax-coded
    EXPECT_EQ(s.form.ComboBox16->ItemIndex(), 0);
    EXPECT_EQ(s.form.Work.TIFFCompression, 0);
    EXPECT_EQ(s.form.Work.BitsPerSample, 8);
}

TEST(PreviewsDialog, WithoutAnLZWEncoderLZWShowsAsPackBits) {
    // The global LZW encoder is saved and cleared here and restored below. Only EXPECT checks sit
    // in between, so the restore is always reached.
    const TTIFFLZWCompressFunction installed = DefTIFFLZWCompress;
    DefTIFFLZWCompress = nullptr;
    {
        DialogFixture f(ppAll, ioTIFF);
        f.params().TIFFCompression = 5;
        f.form.FormActivate();
        // Without an encoder the list has no LZW entry, and a stored LZW request selects PACKBITS.
        // Index 8 reads back as 0.
        for (int i = 0; i < f.form.ComboBox2->Items().Count(); ++i) EXPECT_NE(f.form.ComboBox2->Items().Strings(i), "LZW");
        EXPECT_EQ(f.form.ComboBox2->Items().Strings(f.form.ComboBox2->ItemIndex()), "PACKBITS");
        EXPECT_EQ(f.form.IndexToCompression(8), 0);
        // OK with no edits leaves the requested 5. After any change the list is read back, and
        // PackBits commits as 8.
        f.form.Button1Click();   // OK at once keeps the request
        EXPECT_EQ(f.params().TIFFCompression, 5);
        f.form.Edit4->SetText(u"x");   // any change reads the list back
        f.form.Button1Click();
        EXPECT_EQ(f.params().TIFFCompression, 8);
    }
    DefTIFFLZWCompress = installed;
    TfIOPreviews form;
    // With the encoder installed, each listed value survives the round trip through the list
    // index. Values 6 and 11 fall to index 0.
    for (int32_t value : {0, 1, 2, 3, 4, 5, 7, 8, 9}) EXPECT_EQ(form.IndexToCompression(form.CompressionToIndex(value)), value);
    EXPECT_EQ(form.CompressionToIndex(6), 0);
    EXPECT_EQ(form.CompressionToIndex(11), 0);
}

// ---------------------------------------------------------------------------------------------
// The preview

TEST(PreviewsDialog, JPEGPreviewIsTheRealRoundTripAndFollowsTheQuality) {
    DialogFixture f(ppAll, ioJPEG);
    // With the preview locked on, the preview button is disabled and each change re-encodes.
    // Pixels read right after SetPosition are therefore the new result.
    f.form.chkLockPreview->SetChecked(true);
    EXPECT_FALSE(f.form.Button3->Enabled());
    const std::vector<TRGB> source = Pixels(*f.io.IEBitmap());
    f.form.TrackBar13->SetPosition(95);
    const std::vector<TRGB> fine = Pixels(*f.form.VuridAr2->GetIEBitmap());
    const WideString fineSize = f.Compressed(TfIOPreviews::pgJPEG1);
    f.form.TrackBar13->SetPosition(5);
    const std::vector<TRGB> coarse = Pixels(*f.form.VuridAr2->GetIEBitmap());
    const WideString coarseSize = f.Compressed(TfIOPreviews::pgJPEG1);
    EXPECT_NE(fine, coarse);
    // Quality 95 must land nearer the source than quality 5, and quality 5 must differ by more
    // than one level per channel.
    EXPECT_LT(MeanDifference(source, fine), MeanDifference(source, coarse));
    EXPECT_GT(MeanDifference(source, coarse), 1.0);
    // Previews work on the dialog's own copy, so the caller's set keeps its quality of 80.
    EXPECT_EQ(f.params().JPEGQuality, 80);   // previews never touch the caller's set
    // The shown size is that of the stream the library writes with those settings.
    TVuridArIO encoder;
    encoder.SetIEBitmap(f.io.IEBitmap());
    encoder.IOParams().JPEGQuality = 5;
    TMemoryStream stream;
    encoder.SaveToStreamJpeg(stream);
    EXPECT_EQ(coarseSize, W(std::to_string(stream.Size())) + u" bytes");
    // std::stoi stops at the blank, so "1234 bytes" reads as 1234.
    auto bytes = [](const WideString& text) { return std::stoi(A(text)); };
    EXPECT_LT(bytes(coarseSize), bytes(fineSize));
}

TEST(PreviewsDialog, LosslessPreviewsShowTheSourceAndReducedOnesAColourMap) {
    DialogFixture f(ppAll, ioPNG);
    const std::vector<TRGB> source = Pixels(*f.io.IEBitmap());
    f.form.Button3Click();   // PNG 16M
    // A lossless 16M PNG preview reproduces the source exactly and carries no colour map.
    EXPECT_EQ(Pixels(*f.form.VuridAr2->GetIEBitmap()), source);
    EXPECT_EQ(f.form.VuridAr2->GetIO().IOParams().ColorMapCount(), 0);
    EXPECT_NE(f.Compressed(TfIOPreviews::pgPNG1), u"---");

    f.Open(TfIOPreviews::pgGIF1);
    f.Pick(f.form.ComboBox5, 0);   // B/W
    f.form.Button3Click();
    // result is a reference into the result view's parameters, so it reflects each later preview
    // run below.
    const TIOParamsVals& result = f.form.VuridAr2->GetIO().IOParams();
    // A black-and-white GIF preview gives a two-entry map of black then white, and every pixel is
    // one of them.
    ASSERT_EQ(result.ColorMapCount(), 2);
    EXPECT_EQ(result.ColorMap[0], (TRGB{0, 0, 0}));
    EXPECT_EQ(result.ColorMap[1], (TRGB{255, 255, 255}));
    for (const TRGB& pixel : Pixels(*f.form.VuridAr2->GetIEBitmap()))
        EXPECT_TRUE(pixel == (TRGB{0, 0, 0}) || pixel == (TRGB{255, 255, 255}));
    f.Pick(f.form.ComboBox5, 7);   // 256
    f.form.Button3Click();
    EXPECT_EQ(result.ColorMapCount(), 256);

    f.Open(TfIOPreviews::pgTIFF1);
    f.Pick(f.form.ComboBox3, 2);   // RGB, 16M: no colour map, the source unchanged
    f.form.Button3Click();
    EXPECT_EQ(result.ColorMapCount(), 0);
    EXPECT_EQ(Pixels(*f.form.VuridAr2->GetIEBitmap()), source);
}

TEST(PreviewsDialog, TheResultViewFollowsTheSourceViewsZoomAndScroll) {
    DialogFixture f(ppAll, ioPNG);
    // The views get real sizes once the form is shown, and the small source is then fitted above
    // 100 %.
    f.form.Show();
    f.form.FormActivate();
    EXPECT_GT(f.form.VuridAr1->Zoom(), 100.0);   // the small source is fitted to its view
    EXPECT_EQ(f.form.VuridAr2->Zoom(), f.form.VuridAr1->Zoom());
    f.form.VuridAr1->SetZoom(800);
    f.form.VuridAr1->SetScrollXY(120, 20);
    // Zooming and scrolling the source view is copied to the result view. An 800 % zoom makes the
    // scroll offset nonzero.
    EXPECT_EQ(f.form.VuridAr2->Zoom(), 800);
    EXPECT_EQ(f.form.VuridAr2->ScrollX(), f.form.VuridAr1->ScrollX());
    EXPECT_EQ(f.form.VuridAr2->ScrollY(), f.form.VuridAr1->ScrollY());
    EXPECT_GT(f.form.VuridAr2->ScrollX(), 0);
}

TEST(PreviewsDialog, GIFSwatchPicksFromThePreviewsPalette) {
    DialogFixture f(ppAll, ioGIF);
    f.Pick(f.form.ComboBox5, 1);   // 4 colours
    // Emptying the preview's map forces Panel4Click to run the preview again before offering
    // colours.
    f.form.VuridAr2->GetIO().IOParams().ColorMap.clear();
    int32_t offered = 0;
    // The hook stands in for the palette dialog. It picks the last offered entry and packs it as
    // red | green << 8 | blue << 16.
    f.form.PickPaletteColor = [&](const TRGB* palette, int32_t count, const WideString& cancel, TColor& color) {
        offered = count;
        EXPECT_EQ(cancel, u"&Cancel");
        color = TColor(palette[count - 1].r | palette[count - 1].g << 8 | palette[count - 1].b << 16);
        return true;
    };
    f.form.Panel4Click();   // runs the preview first, then offers its 4 colours
    EXPECT_EQ(offered, 4);
    // The chosen colour becomes the GIF background. Since the working copy changed, Apply is
    // enabled.
    EXPECT_EQ(f.form.Work.GIFBackground, f.form.VuridAr2->GetIO().IOParams().ColorMap[3]);
    EXPECT_TRUE(f.form.Button4->Enabled());
}

TEST(PreviewsDialog, OpenedThroughTheIOComponentsPreviewsCall) {
    TVuridArIO io;
    FillPicture(*io.IEBitmap());
    io.IOParams().FileType = ioPNG;
    io.SimplifiedParamsDialogs = false;
    // ioppApplyButton makes the Apply button visible. The modal hook then drives the dialog in
    // place of a user.
    io.PreviewsParams = ioppApplyButton;
    int shown = 0;
    TCustomForm::ModalHook = [&](TCustomForm& shownForm) {
        ++shown;
        auto& form = dynamic_cast<TfIOPreviews&>(shownForm);
        EXPECT_TRUE(form.Button4->Visible());
        form.FormActivate();
        EXPECT_EQ(form.ActivePageId(), TfIOPreviews::pgPNG1);
        // Choosing the first PNG colour entry commits 1 bit, and returning mrOk makes DoPreviews
        // succeed.
        form.ComboBox10->WidgetItemSelected(0);
        form.Button1Click();
        return mrOk;
    };
    EXPECT_TRUE(io.DoPreviews(ppCurrentFileType));
    EXPECT_EQ(io.IOParams().BitsPerSample, 1);
    io.IOParams().FileType = ioICO;   // no page for icons: no dialog
    // An icon has no page, so DoPreviews fails before showing anything, and the count stays at 1.
    EXPECT_FALSE(io.DoPreviews(ppCurrentFileType));
    EXPECT_EQ(shown, 1);
    // The global hook is cleared so later modal forms show normally.
    TCustomForm::ModalHook = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Layout and screenshots

void SaveScreenshot(TfIOPreviews& form, const std::string& name) {
    form.Show();   // the native controls paint once they have windows
    Application().ProcessMessages();
    TBitmap shot;
    shot.SetPixelFormat(TPixelFormat::pf24bit);
    // The bitmap matches the whole form so PaintTo captures every control.
    shot.SetSize(form.Width(), form.Height());
    form.PaintTo(shot.Canvas(), 0, 0);
    TempDir dir;
    TVuridArIO io;
    // The capture is copied into a library bitmap so it can be written as PNG through the I/O
    // component.
    io.IEBitmap()->CopyFromTBitmap(shot);
    io.SaveToFilePNG(W(dir.File(name)));
    ASSERT_FALSE(io.AbortFlag);
    KeepArtifact(dir.File(name), name);
}

TEST(PreviewsDialog, PagesKeepTheirControlsApartAndCaptionsWhole) {
    for (bool simplified : {false, true}) {
        DialogFixture f(ppAll, ioJPEG, simplified);
        // Both modes are checked. Each visible page runs a preview first, so its size captions are
        // filled before its layout is checked and its screenshot is taken.
        EXPECT_EQ(layoutcheck::LayoutFaults(f.form), std::vector<std::string>{}) << simplified;
        for (int page = 0; page < TfIOPreviews::pgCount; ++page) {
            TTabSheet* sheet = f.form.PageSheet(TfIOPreviews::TPageId(page));
            if (!sheet->TabVisible()) continue;
            f.Open(TfIOPreviews::TPageId(page));
            f.form.Button3Click();
            EXPECT_EQ(layoutcheck::LayoutFaults(*sheet), std::vector<std::string>{}) << A(sheet->Caption());
            SaveScreenshot(f.form, std::string("iopreviews-") + (simplified ? "simplified-" : "") +
                                       std::to_string(page) + "-" + A(sheet->Caption()) + ".png");
        }
    }
}

}  // namespace
