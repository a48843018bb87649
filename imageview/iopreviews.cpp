/*
 * Shows the saving-parameters dialog and moves settings between the I/O parameter set and the
 * dialog's controls. IEShowPreviewsDialog sets up the form: the pages, the language, the source
 * bitmap and Params. It then runs it modally. On activation, FormActivate picks which tabs are
 * visible and which is active, and fills the TIFF compression lists. Each page change reloads the
 * working copy Work from Params and shows it only on the active page's controls. Commit writes
 * just that page's group back to Params and sets its file type. ControlsReady is false while
 * controls are being filled in code.
 */
#include "imageview/iopreviews.h"

#include <cmath>
#include <vector>

#include "imagecore/ieutilsColor.h"
#include "imagecore/ieutilsMessages.h"
#include "imagecore/ieutilsDraw.h"
#include "imageio/vuridarioFormats.h"
#include "imageview/ieutilsPaletteDialog.h"
#include "rtl/SysUtils.h"

namespace {

// The colours lists and the bits and samples each choice stands for.
constexpr TIOPreviewsBitsSamples kTIFF1Colors[] = {{1, 1}, {4, 1}, {8, 1}, {16, 1}, {8, 3}};
constexpr TIOPreviewsBitsSamples kTIFF2Colors[] = {{1, 1}, {4, 1}, {8, 1}, {8, 3}};
// The BMP list has two entries that both stand for 8 bits and 3 samples, so BMP indexes 3 and 4
// commit the same bits and samples.
constexpr TIOPreviewsBitsSamples kBMPColors[] = {{1, 1}, {4, 1}, {8, 1}, {8, 3}, {8, 3}};
constexpr TIOPreviewsBitsSamples kPCXColors[] = {{1, 1}, {4, 1}, {8, 1}, {8, 3}};
constexpr TIOPreviewsBitsSamples kPNGColors[] = {{1, 1}, {8, 1}, {8, 3}};
// JPEG 2000 colour-space index 0 gives 8 bits with 1 sample, and indexes 1 and 2 both give 8 bits
// with 3 samples.
constexpr TIOPreviewsBitsSamples kJ2000ColorSpaces[] = {{8, 1}, {8, 3}, {8, 3}};

// The index is checked as non-negative before the size_t cast, so -1 never wraps. For example,
// index -1 or 5 on the five-entry TIFF1 table both return table[0] = {1, 1}.
template <size_t N>
TIOPreviewsBitsSamples ChoiceBits(const TIOPreviewsBitsSamples (&table)[N], int32_t index) {
    return index >= 0 && size_t(index) < N ? table[index] : table[0];
}


// The TIFF compression list: text and TIFFCompression value; LZW only with an encoder.
struct TCompressionEntry {
    const char16_t* Text;
    int32_t Value;
    bool NeedsLZW;
};
// The list order is the order shown in the combo boxes. Without LZW, every entry after it moves up
// one position: JPEG is position 6 with LZW and position 5 without it.
constexpr TCompressionEntry kTIFFCompressions[] = {
    {u"UNCOMPRESSED", 0, false}, {u"CCITT1D", 1, false}, {u"G3FAX1D", 2, false}, {u"G3FAX2D", 3, false},
    {u"G4FAX", 4, false},        {u"LZW", 5, true},      {u"JPEG", 7, false},    {u"PACKBITS", 8, false},
    {u"ZIP", 9, false}};

// For example, a size of 1200 gives "1200 bytes".
WideString BytesText(int64_t size) { return W(std::to_string(size)) + u" bytes"; }


}  // namespace

// One wrapper per colours list. The TGA page has no table of its own and reuses the PNG one.
TIOPreviewsBitsSamples TIFF1ColorsBits(int32_t index) { return ChoiceBits(kTIFF1Colors, index); }
TIOPreviewsBitsSamples TIFF2ColorsBits(int32_t index) { return ChoiceBits(kTIFF2Colors, index); }
TIOPreviewsBitsSamples BMPColorsBits(int32_t index) { return ChoiceBits(kBMPColors, index); }
TIOPreviewsBitsSamples PCXColorsBits(int32_t index) { return ChoiceBits(kPCXColors, index); }
TIOPreviewsBitsSamples PNGColorsBits(int32_t index) { return ChoiceBits(kPNGColors, index); }
TIOPreviewsBitsSamples J2000ColorSpaceBits(int32_t index) { return ChoiceBits(kJ2000ColorSpaces, index); }

// =============================================================================================
// Pages and language

bool TfIOPreviews::SelectPages(uint16_t pages) {
    // The ppCurrentFileType bit stays set in Pages. The format's own bit is added to it.
    Pages = pages;
    if (pages & ppCurrentFileType) {
        // Without Params the switch sees 0 and adds no page bit.
        switch (Params ? Params->FileType : 0) {
        case ioTIFF: Pages |= ppTIFF; break;
        case ioGIF: Pages |= ppGIF; break;
        case ioJPEG: Pages |= ppJPEG; break;
        case ioPCX: Pages |= ppPCX; break;
        case ioBMP: Pages |= ppBMP; break;
        case ioPNG: Pages |= ppPNG; break;
        case ioTGA: Pages |= ppTGA; break;
        // Both JPEG 2000 file types share the single J2000 page.
        case ioJP2:
        case ioJ2K: Pages |= ppJ2000; break;
        default: break;
        }
    }
    // The result is false only when the request was exactly ppCurrentFileType and no format bit
    // was added. A request such as ppAll | ppCurrentFileType always gives true.
    return Pages != ppCurrentFileType;
}

void TfIOPreviews::ApplyLanguage(TMsgLanguage language) {
    // Captions come from numbered message slots in the chosen language. withColon appends ":" and
    // group pads a group-box title with a space on each side.
    auto text = [language](int32_t slot) { return W(IEGetMessage(slot, language)); };
    auto withColon = [&](int32_t slot) { return text(slot) + u":"; };
    auto group = [&](int32_t slot) { return u" " + text(slot) + u" "; };
    SetCaption(text(37));
    Label1->SetCaption(withColon(1));
    Label2->SetCaption(withColon(2));
    Button2->SetCaption(text(4));
    Button1->SetCaption(text(3));
    Button3->SetCaption(text(0));
    chkLockPreview->SetCaption(text(5));
    Button4->SetCaption(text(120));
    // Each row lists the controls that share one message slot, and each gets that text followed by
    // a colon.
    const std::pair<std::vector<TControl*>, int32_t> colonRows[] = {
        {{Label23, Label72}, 38},
        {{Label26}, 39},
        {{Label27}, 40},
        {{Label57, Label71, Label7}, 49},
        {{Label66}, 123},
        {{Label5, Label81, Label37, Label43, Label56, CheckBox1}, 47},
        {{Label6, Label20}, 48},
        {{Label12, Label64}, 51},
        {{Label13, Label65}, 52},
        {{Label14}, 53},
        {{Label15}, 54},
        {{Label8}, 56},
        {{Label10}, 57},
        {{Label19, Label82, Label21, Label87, Label38, Label44, Label49, Label62}, 58},
        {{CheckBox4}, 59},
        {{Label34}, 60},
        {{CheckBox5}, 61},
        {{Label35, Label54, Label63}, 62},
        {{Label31}, 63},
        {{Label32}, 64},
        {{Label33}, 65},
        {{Label55}, 66},
    };
    for (const auto& [controls, slot] : colonRows)
        for (TControl* control : controls) control->SetCaption(withColon(slot));
    // Every page's size captions use slots 43 and 44. Their values are filled elsewhere.
    for (size_t page = 0; page < size_t(pgCount); ++page) {
        OriginalSizeCaption[page]->SetCaption(withColon(43));
        CompressedSizeCaption[page]->SetCaption(withColon(44));
    }
    CheckBox2->SetCaption(text(42));
    CheckBox3->SetCaption(text(46));
    CheckBox6->SetCaption(text(61));
    Label16->SetCaption(text(55));
    for (TGroupBox* box : {GroupBox5, GroupBox2, GroupBox3}) box->SetCaption(group(45));
    GroupBox1->SetCaption(group(50));
    // This is the cancel caption handed to the palette picker, with "&" in front of the text.
    PaletteCancelCaption = u"&" + text(4);
}

// =============================================================================================
// TIFF compression list

bool TfIOPreviews::TIFFLZWAvailable() { return DefTIFFLZWCompress != nullptr; }

// Walks the list, skipping the LZW row when no encoder exists, and counts only the rows shown.
// Index 5 gives 5 (LZW) with an encoder and 7 (JPEG) without one. An index past the end gives 0.
int32_t TfIOPreviews::IndexToCompression(int32_t index) const {
    const bool lzw = TIFFLZWAvailable();
    int32_t position = 0;
    for (const TCompressionEntry& entry : kTIFFCompressions) {
        if (entry.NeedsLZW && !lzw) continue;
        if (position++ == index) return entry.Value;
    }
    return 0;
}

// The inverse of IndexToCompression. For example, PackBits (8) is at position 7 with LZW and 6
// without it. A code that is not in the list, such as 6, gives position 0.
int32_t TfIOPreviews::CompressionToIndex(int32_t compression) const {
    const bool lzw = TIFFLZWAvailable();
    // Without an encoder an LZW request shows as PackBits, which then stands in its place.
    if (compression == 5 && !lzw) compression = 8;
    int32_t position = 0;
    for (const TCompressionEntry& entry : kTIFFCompressions) {
        if (entry.NeedsLZW && !lzw) continue;
        if (entry.Value == compression) return position;
        ++position;
    }
    return 0;
}

// =============================================================================================
// Activation, working copy, page change, commit

void TfIOPreviews::SetSourceBitmap(TIEBitmap* bitmap) {
    // Only the pointer is kept. The view attaches the caller's bitmap rather than owning it.
    sourceBitmap_ = bitmap;
    VuridAr1->AttachExternalBitmap(bitmap);
}

// Finds the page by comparing sheet pointers. It returns pgCount when no sheet is active.
TfIOPreviews::TPageId TfIOPreviews::ActivePageId() const {
    for (int page = 0; page < pgCount; ++page)
        if (sheets_[size_t(page)] == PageControl1->ActivePage()) return TPageId(page);
    return pgCount;
}

void TfIOPreviews::Activate() {
    // FormActivate runs before the base activation.
    FormActivate();
    TForm::Activate();
}

void TfIOPreviews::FormActivate() {
    ControlsReady = true;
    chkLockPreview->SetChecked(DefaultLockPreview);
    // The manual preview button is enabled only while the preview lock is off.
    Button3->SetEnabled(!chkLockPreview->Checked());

    // The page control stays hidden while its tabs are rebuilt, and is shown again at the end.
    PageControl1->SetVisible(false);
    for (TTabSheet* sheet : sheets_) sheet->SetTabVisible(false);
    const TFileFormatRecord* entry = Params ? FindFileFormat(Params->FileType) : nullptr;
    // Each format's page in normal and simplified mode. Formats with one page name the same page
    // twice.
    struct TModePage {
        TPageId Normal, Simplified;
        uint16_t Bit;
    };
    constexpr TModePage modePages[] = {
        {pgJPEG1, pgJPEG2, ppJPEG}, {pgTIFF1, pgTIFF2, ppTIFF}, {pgGIF1, pgGIF2, ppGIF},     {pgBMP1, pgBMP1, ppBMP},
        {pgPCX1, pgPCX1, ppPCX},    {pgPNG1, pgPNG1, ppPNG},    {pgTGA1, pgTGA1, ppTGA}, {pgJ20001, pgJ20001, ppJ2000}};
    for (const TModePage& modePage : modePages) {
        TTabSheet* sheet = sheets_[size_t(SimplifiedPages ? modePage.Simplified : modePage.Normal)];
        // A tab is visible when ppAll is set or its format bit is set.
        sheet->SetTabVisible((Pages & ppAll) || (Pages & modePage.Bit));
        // The tab of the current file type becomes active. If several entries match, the last one
        // in this loop wins.
        if (entry && (entry->DialogPage & modePage.Bit) && sheet->TabVisible()) PageControl1->SetActivePage(sheet);
    }
    // Falls back to the first visible tab. If no tab is visible, nothing is active and
    // ShowWorkingCopy does nothing.
    if (!PageControl1->ActivePage())
        for (TTabSheet* sheet : sheets_)
            if (sheet->TabVisible()) {
                PageControl1->SetActivePage(sheet);
                break;
            }

    // The simplified layout moves the size rows up on the single-page formats and hides the
    // optional controls.
    if (SimplifiedPages) {
        auto sizesTo61 = [this](TPageId page) {
            OriginalSizeCaption[page]->SetTop(61);
            CompressedSizeCaption[page]->SetTop(61);
            OriginalSizeValue[page]->SetTop(77);
            CompressedSizeValue[page]->SetTop(77);
        };
        for (TPageId page : {pgBMP1, pgPCX1, pgPNG1, pgTGA1, pgJ20001}) sizesTo61(page);
        // DpiScaled takes inches, so this is a fixed physical offset converted to pixels.
        chkLockPreview->SetTop(DpiScaled(3.1458333));
        for (TControl* control : std::initializer_list<TControl*>{Label54, Panel1, GroupBox3, Label63, Panel5,
                                                                  Label64, Edit13, Label65, Edit14, Label71, ComboBox15})
            control->SetVisible(false);
    }
    PlaceBottomRow();

    // The list is rebuilt on every activation, so LZW appears only when an encoder is installed at
    // that moment. ComboBox16 copies the list so that both TIFF pages map indexes the same way.
    ComboBox2->Items().Clear();
    for (const TCompressionEntry& entry : kTIFFCompressions)
        if (!entry.NeedsLZW || TIFFLZWAvailable()) ComboBox2->Items().Add(A(entry.Text));
    ComboBox16->Items().Assign(ComboBox2->Items());

    // The views draw a chessboard behind transparent and empty areas.
    for (TVuridArView* view : {VuridAr1, VuridAr2}) view->SetBackgroundStyle(iebsChessboard);

    PageControl1->SetVisible(true);
    // The working copy is loaded and shown here, and PageControl1Change loads and shows it again
    // for the page chosen above.
    LoadWorkingCopy();
    ShowWorkingCopy();
    VuridAr1->Fit();
    Application().ProcessMessages();
    PageControl1Change();
    // Activated is set only once the controls are filled, just before the first preview.
    Activated = true;
    UpdatePreview();
}

void TfIOPreviews::LoadWorkingCopy() {
    // Without Params, Work keeps its earlier values.
    if (!Params) return;
    const TIOParamsVals& p = *Params;
    TIOPreviewsWorkingCopy& w = Work;
    w.JPEGQuality = p.JPEGQuality;
    w.JPEGColorSpace = p.JPEGColorSpace;
    // A DCT method above 2 is not copied, and Work keeps its previous method.
    if (p.JPEGDCTMethod <= 2) w.JPEGDCTMethod = p.JPEGDCTMethod;
    w.JPEGOptimalHuffman = p.JPEGOptimalHuffman;
    w.JPEGSmooth = p.JPEGSmooth;
    w.JPEGProgressive = p.JPEGProgressive;
    w.J2000Rate = p.J2000Rate;
    w.J2000ColorSpace = p.J2000ColorSpace;
    w.TIFFCompression = p.TIFFCompression;
    w.TIFFImageIndex = p.TIFFImageIndex;
    w.TIFFPhotometric = p.TIFFPhotometric;
    w.TIFFXPos = p.TIFFXPos;
    w.TIFFYPos = p.TIFFYPos;
    w.TIFFDocumentName = p.TIFFDocumentName;
    w.TIFFImageDescription = p.TIFFImageDescription;
    w.TIFFPageName = p.TIFFPageName;
    w.TIFFPageNumber = p.TIFFPageNumber;
    w.TIFFPageCount = p.TIFFPageCount;
    w.TIFFLZWDecompress = p.TIFFLZWDecompress;
    w.TIFFLZWCompress = p.TIFFLZWCompress;
    w.BitsPerSample = p.BitsPerSample;
    w.SamplesPerPixel = p.SamplesPerPixel;
    w.GIFImageIndex = p.GIFImageIndex;
    w.GIFXPos = p.GIFXPos;
    w.GIFYPos = p.GIFYPos;
    w.GIFDelayTime = p.GIFDelayTime;
    w.GIFFlagTranspColor = p.GIFFlagTranspColor;
    w.GIFTranspColor = p.GIFTranspColor;
    w.GIFInterlaced = p.GIFInterlaced;
    w.GIFBackground = p.GIFBackground;
    // GIF bits come from the shared BitsPerSample field.
    w.GIFBitsPerSample = p.BitsPerSample;
    w.BMPCompression = p.BMPCompression;
    w.PCXCompression = p.PCXCompression;
    w.PNGInterlaced = p.PNGInterlaced;
    w.PNGBackground = p.PNGBackground;
    w.PNGFilter = p.PNGFilter;
    w.PNGCompression = p.PNGCompression;
    w.TGABackground = p.TGABackground;
    w.TGACompressed = p.TGACompressed;
    w.TGAJobName = p.TGAJobName;
    w.TGAImageID = p.TGAImageID;
    const int32_t bits = p.BitsPerSample, samples = p.SamplesPerPixel;
    // Maps bits and samples to the BMP list position. For example, 4 bits with 1 sample gives 1,
    // and 5 or 8 bits with 3 samples gives 3. Any other combination leaves BMPColors as it was,
    // and position 4 is never chosen here.
    if (samples == 1 && (bits == 1 || bits == 4 || bits == 8)) w.BMPColors = bits == 1 ? 0 : bits == 4 ? 1 : 2;
    else if (samples == 3 && (bits == 5 || bits == 8)) w.BMPColors = 3;
    // Like BMP, but any 3-sample image maps to position 3 whatever its bits.
    if (samples == 1 && (bits == 1 || bits == 4 || bits == 8)) w.PCXColors = bits == 1 ? 0 : bits == 4 ? 1 : 2;
    else if (samples == 3) w.PCXColors = 3;
    // 1 bit with 1 sample gives 0. Any other single-sample depth, such as 8 or 16 bits, gives 1.
    // More than one sample gives 2.
    const int32_t pngTga = samples == 1 ? (bits == 1 ? 0 : 1) : 2;
    w.PNGColors = pngTga;
    w.TGAColors = pngTga;
}

void TfIOPreviews::ShowWorkingCopy() {
    const TPageId page = ActivePageId();
    if (page == pgCount) return;
    const bool ready = ControlsReady;
    // The flag is saved and then restored at the end rather than forced on.
    ControlsReady = false;
    TIOPreviewsWorkingCopy& w = Work;
    auto number = [](int64_t value) { return W(std::to_string(value)); };
    switch (page) {
    case pgJPEG1:
        TrackBar13->SetPosition(w.JPEGQuality);
        Edit22->SetText(number(w.JPEGQuality));
        ComboBox13->SetItemIndex(w.JPEGColorSpace);
        ComboBox1->SetItemIndex(w.JPEGDCTMethod);
        UpDown11->SetPosition(w.JPEGSmooth);
        Edit23->SetText(number(w.JPEGSmooth));
        CheckBox2->SetChecked(w.JPEGOptimalHuffman);
        CheckBox3->SetChecked(w.JPEGProgressive);
        break;
    case pgJPEG2:
        TrackBar2->SetPosition(w.JPEGQuality);
        Edit16->SetText(number(w.JPEGQuality));
        break;
    case pgTIFF1: {
        // CompressionToIndex turns an LZW request into the PackBits position when no encoder is
        // installed.
        ComboBox2->SetItemIndex(CompressionToIndex(w.TIFFCompression));
        UpDown1->SetPosition(w.TIFFImageIndex);
        Edit1->SetText(number(w.TIFFImageIndex));
        ComboBox3->SetItemIndex(w.TIFFPhotometric);
        // Starts from the combo's current choice and derives a position from the depth: 1 sample
        // with 16 bits gives 3, and 3 samples with 8 bits gives 4. Photometric values 5 to 7 then
        // force 4, and 0 or 1 force 0 for 1 bit and 2 otherwise. Any other photometric turns a 0
        // into 4. For example, 1 bit, 1 sample and photometric 2 gives 0 and then 4.
        int colors = ComboBox4->ItemIndex();
        const int32_t bits = w.BitsPerSample;
        if (w.SamplesPerPixel == 1) {
            if (bits == 1) colors = 0;
            else if (bits >= 2 && bits <= 4) colors = 1;
            else if (bits >= 5 && bits <= 8) colors = 2;
            else if (bits == 16) colors = 3;
        } else if (w.SamplesPerPixel == 3 && bits == 8) {
            colors = 4;
        }
        const int photometric = w.TIFFPhotometric;
        if (photometric == 5 || photometric == 6 || photometric == 7) colors = 4;
        else if (photometric == 0 || photometric == 1) colors = bits == 1 ? 0 : 2;
        else if (colors == 0) colors = 4;
        ComboBox4->SetItemIndex(colors);
        Edit2->SetText(number(w.TIFFXPos));
        Edit3->SetText(number(w.TIFFYPos));
        Edit4->SetText(W(w.TIFFDocumentName));
        Edit5->SetText(W(w.TIFFImageDescription));
        Edit6->SetText(W(w.TIFFPageName));
        Edit7->SetText(number(w.TIFFPageNumber));
        Edit8->SetText(number(w.TIFFPageCount));
        break;
    }
    case pgTIFF2: {
        ComboBox16->SetItemIndex(CompressionToIndex(w.TIFFCompression));
        // Codes 1 to 4 force Work to 1 bit with 1 sample, and JPEG (7) forces 8 bits with 3
        // samples. These changes are in Work, so a commit saves them. For example, code 3 selects
        // colours position 0.
        if (w.TIFFCompression >= 1 && w.TIFFCompression <= 4) {
            w.BitsPerSample = 1;
            w.SamplesPerPixel = 1;
        } else if (w.TIFFCompression == 7) {
            w.BitsPerSample = 8;
            w.SamplesPerPixel = 3;
        }
        const int32_t bits = w.BitsPerSample;
        if (w.SamplesPerPixel == 1) {
            if (bits == 1) ComboBox17->SetItemIndex(0);
            else if (bits >= 2 && bits <= 4) ComboBox17->SetItemIndex(1);
            else if (bits >= 5 && bits <= 8) ComboBox17->SetItemIndex(2);
        } else if (w.SamplesPerPixel == 3 && bits == 8) {
            ComboBox17->SetItemIndex(3);
        }
        break;
    }
    case pgGIF1:
        UpDown2->SetPosition(w.GIFImageIndex);
        Edit9->SetText(number(w.GIFImageIndex));
        // The list is indexed from 1 bit, so 8 bits shows position 7.
        ComboBox5->SetItemIndex(w.GIFBitsPerSample - 1);
        CheckBox4->SetChecked(w.GIFFlagTranspColor);
        SetSwatchRGB(*Panel3, w.GIFTranspColor);
        CheckBox5->SetChecked(w.GIFInterlaced);
        SetSwatchRGB(*Panel4, w.GIFBackground);
        Edit12->SetText(number(w.GIFDelayTime));
        Edit10->SetText(number(w.GIFXPos));
        Edit11->SetText(number(w.GIFYPos));
        Label34->SetEnabled(w.GIFFlagTranspColor);
        Panel3->SetEnabled(w.GIFFlagTranspColor);
        break;
    case pgGIF2: ComboBox18->SetItemIndex(w.GIFBitsPerSample - 1); break;
    case pgBMP1:
        ComboBox6->SetItemIndex(w.BMPCompression);
        ComboBox7->SetItemIndex(w.BMPColors);
        break;
    case pgPCX1:
        ComboBox8->SetItemIndex(w.PCXCompression);
        ComboBox9->SetItemIndex(w.PCXColors);
        break;
    case pgPNG1:
        ComboBox10->SetItemIndex(w.PNGColors);
        SetSwatchRGB(*Panel1, w.PNGBackground);
        ComboBox11->SetItemIndex(w.PNGFilter);
        CheckBox6->SetChecked(w.PNGInterlaced);
        ComboBox12->SetItemIndex(w.PNGCompression);
        break;
    case pgTGA1:
        ComboBox14->SetItemIndex(w.TGAColors);
        SetSwatchRGB(*Panel5, w.TGABackground);
        CheckBox1->SetChecked(w.TGACompressed);
        Edit13->SetText(W(w.TGAJobName));
        Edit14->SetText(W(w.TGAImageID));
        break;
    case pgJ20001: {
        // The rate is shown in thousandths: 0.015 becomes 15 on the track bar and in the edit.
        const int rate = int(std::lround(w.J2000Rate * 1000));
        TrackBar1->SetPosition(rate);
        Edit15->SetText(number(rate));
        ComboBox15->SetItemIndex(w.J2000ColorSpace);
        break;
    }
    default: break;
    }
    if (sourceBitmap_) {
        // The raw size is row length times height. For example, 3000-byte rows over 200 lines give
        // "600000 bytes", set on the active page only.
        const int64_t size = int64_t(sourceBitmap_->GetRowLen()) * sourceBitmap_->GetHeight();
        OriginalSizeValue[page]->SetCaption(BytesText(size));
    }
    ControlsReady = ready;
}

void TfIOPreviews::PageControl1Changing(bool& allowChange) {
    (void)allowChange;
    // allowChange is left untouched, so the change always goes ahead.
    ControlsReady = false;
}

void TfIOPreviews::PageControl1Change() {
    ControlsReady = true;
    // Reloading from Params drops any uncommitted edits made on the previous page.
    LoadWorkingCopy();
    ShowWorkingCopy();
    if (chkLockPreview->Checked()) UpdatePreview();
    // The apply button is disabled until some other code enables it again.
    Button4->SetEnabled(false);
}

void TfIOPreviews::FormResize() {
    // The picture fills the client area (set here: the form calls this before it aligns).
    Image1->SetBounds(0, 0, ClientWidth(), ClientHeight());
    // A value of 0 hides the background picture, 1 paints stripes, and any other value paints
    // noise.
    Image1->SetVisible(IEDialogsBackground != 0);
    if (IEDialogsBackground == 0) return;
    TBitmap& picture = Image1->Picture().Bitmap();
    if (IEDialogsBackground == 1) IEPaintStripesBitmap(picture, Image1->Width(), Image1->Height());
    else IEPaintNoiseBitmap(picture, Image1->Width(), Image1->Height());
    Image1->Invalidate();
}

void TfIOPreviews::Button1Click() { Commit(); }

void TfIOPreviews::Button4Click() {
    // Writes Params without closing the dialog, then disables the apply button.
    Commit();
    Button4->SetEnabled(false);
}

// Only the active page's group is written, and FileType becomes that page's format. Other formats'
// fields in Params are left unchanged.
void TfIOPreviews::Commit() {
    if (!Params) return;
    TIOParamsVals& p = *Params;
    const TIOPreviewsWorkingCopy& w = Work;
    // Sets the bits and samples that a colours choice stands for, together with the file type.
    auto writeColours = [&p](TIOPreviewsBitsSamples colors, int32_t fileType) {
        p.BitsPerSample = colors.Bits;
        p.SamplesPerPixel = colors.Samples;
        p.FileType = fileType;
    };
    switch (ActivePageId()) {
    case pgJPEG1:
    case pgJPEG2:
        p.JPEGQuality = w.JPEGQuality;
        p.JPEGColorSpace = w.JPEGColorSpace;
        // Like loading, a DCT method above 2 is not written.
        if (w.JPEGDCTMethod <= 2) p.JPEGDCTMethod = w.JPEGDCTMethod;
        p.JPEGOptimalHuffman = w.JPEGOptimalHuffman;
        p.JPEGSmooth = w.JPEGSmooth;
        p.JPEGProgressive = w.JPEGProgressive;
        p.FileType = ioJPEG;
        break;
    case pgTIFF1:
    case pgTIFF2:
        p.TIFFCompression = w.TIFFCompression;
        p.SetImageIndex(w.TIFFImageIndex);
        p.TIFFPhotometric = w.TIFFPhotometric;
        p.TIFFXPos = w.TIFFXPos;
        p.TIFFYPos = w.TIFFYPos;
        p.TIFFDocumentName = w.TIFFDocumentName;
        p.TIFFImageDescription = w.TIFFImageDescription;
        p.TIFFPageName = w.TIFFPageName;
        p.TIFFPageNumber = w.TIFFPageNumber;
        p.TIFFPageCount = w.TIFFPageCount;
        p.SamplesPerPixel = w.SamplesPerPixel;
        p.BitsPerSample = w.BitsPerSample;
        p.FileType = ioTIFF;
        break;
    case pgGIF1:
    case pgGIF2:
        p.SetImageIndex(w.GIFImageIndex);
        p.GIFXPos = w.GIFXPos;
        p.GIFYPos = w.GIFYPos;
        p.GIFDelayTime = w.GIFDelayTime;
        p.GIFFlagTranspColor = w.GIFFlagTranspColor;
        p.GIFTranspColor = w.GIFTranspColor;
        p.GIFInterlaced = w.GIFInterlaced;
        p.GIFBackground = w.GIFBackground;
        // GIF writes only the bits. SamplesPerPixel keeps its value in Params.
        p.BitsPerSample = w.GIFBitsPerSample;
        p.FileType = ioGIF;
        break;
    case pgBMP1:
        p.BMPCompression = w.BMPCompression;
        writeColours(BMPColorsBits(w.BMPColors), ioBMP);
        break;
    case pgPCX1:
        p.PCXCompression = w.PCXCompression;
        writeColours(PCXColorsBits(w.PCXColors), ioPCX);
        break;
    case pgPNG1:
        p.PNGBackground = w.PNGBackground;
        p.PNGInterlaced = w.PNGInterlaced;
        p.PNGFilter = w.PNGFilter;
        p.PNGCompression = w.PNGCompression;
        writeColours(PNGColorsBits(w.PNGColors), ioPNG);
        break;
    case pgTGA1:
        p.TGABackground = w.TGABackground;
        p.TGACompressed = w.TGACompressed;
        p.TGAJobName = w.TGAJobName;
        p.TGAImageID = w.TGAImageID;
        // TGA colours go through the PNG table.
        writeColours(PNGColorsBits(w.TGAColors), ioTGA);
        break;
    case pgJ20001:
        p.J2000ColorSpace = w.J2000ColorSpace;
        p.J2000Rate = w.J2000Rate;
        // The file type is always ioJ2K, even for a page shown for JP2. For example, colour space
        // 0 writes 8 bits with 1 sample.
        writeColours(J2000ColorSpaceBits(w.J2000ColorSpace), ioJ2K);
        break;
    default: break;
    }
}

// =============================================================================================
// Swatches

TRGB TfIOPreviews::SwatchRGB(const TPanel& swatch) { return IEColorToRGB(swatch.Color()); }

void TfIOPreviews::SetSwatchRGB(TPanel& swatch, TRGB rgb) {
    swatch.SetColor(IERGBToColor(rgb));
}

// =============================================================================================
// Opening

bool IEShowPreviewsDialog(TVuridArIO& io, int32_t pages) {
    // The unique_ptr destroys the form on every return path, including the early one.
    auto form = std::make_unique<TfIOPreviews>(nullptr);
    form->DefaultLockPreview = (io.PreviewsParams & ioppDefaultLockPreview) != 0;
    form->Button4->SetVisible((io.PreviewsParams & ioppApplyButton) != 0);
    // Params points into io, so Commit writes straight into io's parameter set.
    form->Params = &io.IOParams();
    form->SetSimplifiedPages(io.SimplifiedParamsDialogs);
    form->DitherMethod = io.DefaultDitherMethod();
    form->ApplyLanguage(io.MsgLanguage);
    form->SetFont(io.PreviewFont);
    form->SetSourceBitmap(io.IEBitmap());
    form->VuridAr1->Update();
    form->VuridAr2->MakeBlank();
    // When the requested type has no page, the dialog is never shown and the result is false.
    if (!form->SelectPages(uint16_t(pages))) return false;
    // The hook sees the form fully set up but not yet shown.
    if (io.OnIOPreview) io.OnIOPreview(&io, form.get());
    const bool accepted = form->ShowModal() == mrOk;
    // Releases the caller's bitmap from the source view before the form is destroyed.
    form->SetSourceBitmap(nullptr);
    return accepted;
}

namespace {
// The I/O component's previews call opens this dialog.
const bool previewsDialogInstalled = [] {
    // Runs during static initialisation and installs the opener in the library-wide
    // IEPreviewsDialog pointer.
    IEPreviewsDialog = IEShowPreviewsDialog;
    return true;
}();
}  // namespace
