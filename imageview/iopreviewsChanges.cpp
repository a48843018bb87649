// The change handlers of the dialog's pages and the preview: each handler reads its page's
// controls into the working copy (with the couplings between related settings) and runs the
// preview under the lock when a setting that changes the encoding changed; the preview encodes
// the source with those settings, shows the size and fills the result view.
#include <algorithm>
#include <cmath>

#include "imagecore/ieutilsColor.h"
#include "imagecore/ieutilsStreams.h"
#include "imageio/vuridarioFormats.h"
#include "imageview/iopreviews.h"
#include "rtl/SysUtils.h"

namespace {

// Parses the edit's text as a whole number. Text that does not parse, such as an empty field or a
// half-typed value, gives the fallback instead.
int32_t EditNumber(const TEdit& edit, int32_t fallback) { return StrToIntDef(A(edit.Text()), fallback); }
WideString NumberText(int64_t value) { return W(std::to_string(value)); }

// Sets a combo box's selection without running the dialog's handlers.
void SetQuietly(bool& controlsReady, TComboBox& combo, int index) {
    // Every handler returns at once while ControlsReady is false, so clearing it here keeps the
    // combo box's own change event from re-entering the coupling logic. The flag is restored to
    // its previous value rather than set to true, so a call made while the dialog is still loading
    // leaves it off.
    const bool ready = controlsReady;
    controlsReady = false;
    combo.SetItemIndex(index);
    controlsReady = ready;
}

// Entries 0 and 1 of the TIFF photometric list are the two gray modes, WHITEISZERO and
// BLACKISZERO.
bool IsGrayPhotometric(int photometric) { return photometric == 0 || photometric == 1; }

}  // namespace

// Encodes only while Lock Preview is checked; otherwise changes wait for the Preview button. The
// result view is invalidated so it repaints with the new image.
void TfIOPreviews::PreviewUnderLock() {
    if (!chkLockPreview->Checked()) return;
    UpdatePreview();
    VuridAr2->Invalidate();
}

// ---------------------------------------------------------------------------------------------
// JPEG

void TfIOPreviews::TrackBar13Change() {
    // The guard keeps programmatic changes to the controls, made while the page is being filled,
    // from rewriting the working copy.
    if (!ControlsReady) return;
    const int32_t quality = TrackBar13->Position();
    const int32_t colorSpace = ComboBox13->ItemIndex();
    const int32_t dctMethod = ComboBox1->ItemIndex();
    const bool optimalHuffman = CheckBox2->Checked();
    // Smoothing is read from Edit23, so this one handler serves the whole normal JPEG page: the
    // track bar, both check boxes, both combo boxes and, through Edit22Change, both edits.
    const int32_t smooth = EditNumber(*Edit23, 0);
    const bool progressive = CheckBox3->Checked();
    TIOPreviewsWorkingCopy& w = Work;
    // When nothing differs from the working copy, nothing is encoded and Apply is left as it was.
    if (quality == w.JPEGQuality && colorSpace == w.JPEGColorSpace && dctMethod == w.JPEGDCTMethod &&
        optimalHuffman == w.JPEGOptimalHuffman && smooth == w.JPEGSmooth && progressive == w.JPEGProgressive)
        return;
    w.JPEGQuality = quality;
    // A combo box with no selection reports -1, which is clamped to 0 before it is narrowed to a
    // byte.
    w.JPEGColorSpace = uint8_t(std::max(colorSpace, 0));
    w.JPEGDCTMethod = uint8_t(std::max(dctMethod, 0));
    w.JPEGOptimalHuffman = optimalHuffman;
    w.JPEGSmooth = smooth;
    w.JPEGProgressive = progressive;
    // The working copy is updated before Edit22's text is set, so if the edit's change event runs,
    // Edit22Change finds the quality equal and does not call back into this handler.
    Edit22->SetText(NumberText(quality));
    PreviewUnderLock();
    Button4->SetEnabled(true);
}

void TfIOPreviews::Edit22Change() {
    if (!ControlsReady) return;
    // An empty or unreadable quality falls back to 50 and moves the track bar there.
    const int32_t quality = EditNumber(*Edit22, 50);
    const int32_t smooth = EditNumber(*Edit23, 0);
    if (quality != Work.JPEGQuality || smooth != Work.JPEGSmooth) {
        // The explicit call below is still needed when only the smoothing changed, because the
        // track bar then keeps its position. If setting the position already ran TrackBar13Change,
        // the second call finds nothing changed and returns.
        TrackBar13->SetPosition(quality);
        TrackBar13Change();
    }
    Button4->SetEnabled(true);
}

void TfIOPreviews::TrackBar2Change() {
    if (!ControlsReady) return;
    // The simplified page edits only the quality. The other JPEG settings in the working copy keep
    // the values the normal page gave them.
    const int32_t quality = TrackBar2->Position();
    if (quality == Work.JPEGQuality) return;
    Work.JPEGQuality = quality;
    Edit16->SetText(NumberText(quality));
    PreviewUnderLock();
    Button4->SetEnabled(true);
}

void TfIOPreviews::Edit16Change() {
    if (!ControlsReady) return;
    // Uses the same fallback of 50 as the normal page. This edit and TrackBar2 mirror each other
    // in the same way as Edit22 and TrackBar13.
    const int32_t quality = EditNumber(*Edit16, 50);
    if (quality != Work.JPEGQuality) {
        TrackBar2->SetPosition(quality);
        TrackBar2Change();
    }
    Button4->SetEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// JPEG 2000: the rate edit and the track bar hold the rate times 1000.

void TfIOPreviews::TrackBar1Change() {
    if (!ControlsReady) return;
    // The track bar runs from 0 to 1000, so position 250 stands for a rate of 0.25.
    const int32_t position = TrackBar1->Position();
    const int32_t colorSpace = ComboBox15->ItemIndex();
    // The stored rate is scaled back and rounded before the comparison, so a rate of 0.25 matches
    // position 250 without an exact floating-point test.
    if (position == std::lround(Work.J2000Rate * 1000) && colorSpace == Work.J2000ColorSpace) return;
    Work.J2000Rate = position / 1000.0;
    Work.J2000ColorSpace = uint8_t(std::max(colorSpace, 0));
    // The edit shows the rate times 1000, rounded, which is the same number as the track bar
    // position.
    Edit15->SetText(NumberText(std::lround(Work.J2000Rate * 1000)));
    PreviewUnderLock();
    Button4->SetEnabled(true);
}

void TfIOPreviews::Edit15Change() {
    if (!ControlsReady) return;
    // A missing or unreadable rate falls back to 1000, a rate of 1.0. Typing 250 gives 0.25 and
    // moves the track bar to 250.
    const double rate = EditNumber(*Edit15, 1000) / 1000.0;
    // The exact comparison holds because both rates are an integer divided by 1000.0, so equal
    // integers give equal doubles.
    if (rate != Work.J2000Rate) {
        TrackBar1->SetPosition(int(std::lround(rate * 1000)));
        TrackBar1Change();
    }
    Button4->SetEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// TIFF

void TfIOPreviews::ComboBox2Click(TObject* sender) {
    if (!ControlsReady) return;
    // Photometric and colours follow each other, by which of the two was changed.
    int photometric = ComboBox3->ItemIndex();
    int colors = ComboBox4->ItemIndex();
    // The page's edits also call this handler. With an edit as the sender neither coupling branch
    // runs, and only the current selections and the text fields are stored.
    if (sender == ComboBox3) {
        // Picking RGB (2), or any entry from 5 up, sets the colours to entry 4. A gray photometric
        // keeps black and white (0) and otherwise switches to entry 2. The palette (3) sets entry
        // 2. Entry 4 leaves the colours as they are.
        if (IsGrayPhotometric(photometric)) {
            if (colors != 0) colors = 2;
        } else if (photometric == 2 || photometric >= 5) {
            colors = 4;
        } else if (photometric == 3) {
            colors = 2;
        }
        // Set quietly so the partner combo's change event does not rerun this handler and undo the
        // coupling just made.
        SetQuietly(ControlsReady, *ComboBox4, colors);
    } else if (sender == ComboBox4) {
        // Colours entry 0 turns a non-gray photometric into BLACKISZERO (1). Entry 1 always
        // selects RGBPALETTE (3). Entry 2 moves RGB and anything above the palette to RGBPALETTE
        // but leaves gray alone. Entries 3 and 4 keep the photometric.
        if (colors == 0) {
            if (!IsGrayPhotometric(photometric)) photometric = 1;
        } else if (colors == 1) {
            photometric = 3;
        } else if (colors == 2 && (photometric == 2 || photometric > 3)) {
            photometric = 3;
        }
        SetQuietly(ControlsReady, *ComboBox3, photometric);
    }

    TIOPreviewsWorkingCopy& w = Work;
    const int32_t compression = IndexToCompression(ComboBox2->ItemIndex());
    TIOPreviewsBitsSamples bits = TIFF1ColorsBits(colors);
    // CMYK overrides the bit layout taken from the colours list with four 8-bit samples.
    if (photometric == 5) bits = {8, 4};   // CMYK
    // Only compression, photometric and bit layout change the encoded file, so only they trigger a
    // preview. The image index, positions and text fields below are stored on every call without
    // one.
    if (compression != w.TIFFCompression || photometric != w.TIFFPhotometric || bits.Bits != w.BitsPerSample ||
        bits.Samples != w.SamplesPerPixel) {
        w.TIFFCompression = uint8_t(compression);
        w.TIFFPhotometric = uint8_t(std::max(photometric, 0));
        w.BitsPerSample = bits.Bits;
        w.SamplesPerPixel = bits.Samples;
        PreviewUnderLock();
    }
    w.TIFFImageIndex = EditNumber(*Edit1, 0);
    w.TIFFXPos = EditNumber(*Edit2, 0);
    w.TIFFYPos = EditNumber(*Edit3, 0);
    w.TIFFDocumentName = A(Edit4->Text());
    w.TIFFImageDescription = A(Edit5->Text());
    w.TIFFPageName = A(Edit6->Text());
    w.TIFFPageNumber = EditNumber(*Edit7, 0);
    w.TIFFPageCount = EditNumber(*Edit8, 0);
    Button4->SetEnabled(true);
}

void TfIOPreviews::ComboBox16Change(TObject* sender) {
    if (!ControlsReady) return;
    TIOPreviewsWorkingCopy& w = Work;
    int32_t compression = IndexToCompression(ComboBox16->ItemIndex());
    int32_t photometric = w.TIFFPhotometric;
    int32_t bits = w.BitsPerSample, samples = w.SamplesPerPixel;
    // Compression 1 to 4 forces black and white: the colours list moves to entry 0, and the
    // working copy gets one 1-bit sample with photometric 1. Compression 7 selects entry 3, three
    // 8-bit samples and photometric 6. Any other compression leaves the colour settings alone.
    if (sender == ComboBox16 && compression != w.TIFFCompression) {
        if (compression >= 1 && compression <= 4) {   // the CCITT family is black and white
            SetQuietly(ControlsReady, *ComboBox17, 0);
            bits = 1;
            samples = 1;
            photometric = 1;
        } else if (compression == 7) {                // JPEG is full colour
            SetQuietly(ControlsReady, *ComboBox17, 3);
            bits = 8;
            samples = 3;
            photometric = 6;
        }
    } else if (sender == ComboBox17) {
        // A colour choice keeps the photometric already in the working copy.
        const TIOPreviewsBitsSamples choice = TIFF2ColorsBits(ComboBox17->ItemIndex());
        bits = choice.Bits;
        samples = choice.Samples;
        // A colour choice the selected compression cannot carry resets the compression to entry 0.
        // For example, picking 256 colours while compression 3 is selected.
        if ((bits > 1 && compression <= 4) || (compression == 7 && bits != 8 && samples != 3)) {
            compression = 0;
            SetQuietly(ControlsReady, *ComboBox16, 0);
        }
    }
    if (compression != w.TIFFCompression || photometric != w.TIFFPhotometric || bits != w.BitsPerSample ||
        samples != w.SamplesPerPixel) {
        w.TIFFCompression = uint8_t(compression);
        w.TIFFPhotometric = uint8_t(photometric);
        w.BitsPerSample = bits;
        w.SamplesPerPixel = samples;
        PreviewUnderLock();
    }
    Button4->SetEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// GIF, BMP, PCX, PNG, TGA

void TfIOPreviews::ComboBox5Click() {
    if (!ControlsReady) return;
    TIOPreviewsWorkingCopy& w = Work;
    // Entry i of the colours list means i+1 bits per sample: B/W (entry 0) is 1 bit and 256 (entry
    // 7) is 8 bits.
    const int32_t bits = ComboBox5->ItemIndex() + 1;
    const bool interlaced = CheckBox5->Checked();
    if (bits != w.GIFBitsPerSample || interlaced != w.GIFInterlaced) {
        w.GIFBitsPerSample = bits;
        w.GIFInterlaced = interlaced;
        PreviewUnderLock();
    }
    // These values do not change the encoded pixels, so they are stored on each call without
    // running a preview.
    w.GIFImageIndex = EditNumber(*Edit9, 0);
    w.GIFXPos = EditNumber(*Edit10, 0);
    w.GIFYPos = EditNumber(*Edit11, 0);
    w.GIFDelayTime = EditNumber(*Edit12, 0);
    w.GIFFlagTranspColor = CheckBox4->Checked();
    // The transparent-colour swatch and its label can only be used while the Transparent box is
    // checked.
    Label34->SetEnabled(w.GIFFlagTranspColor);
    Panel3->SetEnabled(w.GIFFlagTranspColor);
    w.GIFInterlaced = interlaced;
    Button4->SetEnabled(true);
}

void TfIOPreviews::ComboBox18Change() {
    if (!ControlsReady) return;
    const int32_t bits = ComboBox18->ItemIndex() + 1;
    // The simplified GIF page writes the same GIFBitsPerSample as the normal page, so both pages
    // stay in step.
    if (bits != Work.GIFBitsPerSample) {
        Work.GIFBitsPerSample = bits;
        PreviewUnderLock();
    }
    Button4->SetEnabled(true);
}

void TfIOPreviews::ComboBox6Change() {
    if (!ControlsReady) return;
    const int32_t colors = ComboBox7->ItemIndex();
    // Any compression entry other than 1 (RLE) stores 0, and so does having no selection.
    const uint8_t compression = ComboBox6->ItemIndex() == 1 ? 1 : 0;
    if (colors != Work.BMPColors || compression != Work.BMPCompression) {
        Work.BMPColors = colors;
        Work.BMPCompression = compression;
        PreviewUnderLock();
    }
    Button4->SetEnabled(true);
}

void TfIOPreviews::ComboBox8Change() {
    if (!ControlsReady) return;
    const int32_t colors = ComboBox9->ItemIndex();
    // The same rule applies here: only entry 1 stores RLE, and every other entry stores 0.
    const uint8_t compression = ComboBox8->ItemIndex() == 1 ? 1 : 0;
    if (colors != Work.PCXColors || compression != Work.PCXCompression) {
        Work.PCXColors = colors;
        Work.PCXCompression = compression;
        PreviewUnderLock();
    }
    Button4->SetEnabled(true);
}

void TfIOPreviews::ComboBox10Change() {
    if (!ControlsReady) return;
    TIOPreviewsWorkingCopy& w = Work;
    const int32_t colors = ComboBox10->ItemIndex();
    const bool interlaced = CheckBox6->Checked();
    // A combo box with no selection reports -1, so the filter and the level are clamped to 0.
    const int32_t filter = std::max(ComboBox11->ItemIndex(), 0);
    const int32_t level = std::max(ComboBox12->ItemIndex(), 0);
    if (colors != w.PNGColors || interlaced != w.PNGInterlaced || filter != w.PNGFilter || level != w.PNGCompression) {
        w.PNGColors = colors;
        w.PNGInterlaced = interlaced;
        w.PNGFilter = uint8_t(filter);
        w.PNGCompression = level;
        PreviewUnderLock();
    }
    Button4->SetEnabled(true);
}

void TfIOPreviews::ComboBox14Click() {
    if (!ControlsReady) return;
    TIOPreviewsWorkingCopy& w = Work;
    const int32_t colors = ComboBox14->ItemIndex();
    const bool compressed = CheckBox1->Checked();
    if (colors != w.TGAColors || compressed != w.TGACompressed) {
        w.TGAColors = colors;
        w.TGACompressed = compressed;
        PreviewUnderLock();
    }
    // The TGA name and image ID are text fields only and are stored without running a preview.
    w.TGAJobName = A(Edit13->Text());
    w.TGAImageID = A(Edit14->Text());
    Button4->SetEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Colour swatches

bool TfIOPreviews::PickSwatchColor(TPanel& swatch, bool usePalette, int32_t paletteColors) {
    TIOParamsVals& result = VuridAr2->GetIO().IOParams();
    // Never more colours than the result's colour map holds.
    const int32_t count = std::min(paletteColors, result.ColorMapCount());
    TColor color = swatch.Color();
    bool picked = false;
    // The palette picker is used only when the caller asks for it, at least one map entry falls
    // within the count, and a picker function is set. Otherwise the system colour dialog opens on
    // the swatch's current colour.
    if (usePalette && count > 0 && PickPaletteColor) {
        picked = PickPaletteColor(result.ColorMap.data(), count, PaletteCancelCaption, color);
    } else {
        ColorDialog1->SetColor(swatch.Color());
        picked = ColorDialog1->Execute();
        if (picked) color = ColorDialog1->Color();
    }
    // On cancel the swatch keeps its old colour, so the caller's following SwatchRGB stores that
    // unchanged colour.
    if (picked) swatch.SetColor(color);
    return picked;
}

void TfIOPreviews::Panel3Click() {
    // With no colour map in the result yet, the preview runs first so the picker has a palette to
    // show. The count is 2 raised to the GIF bits, clamped to 1..8: 3 bits offers 8 colours, and
    // the shift stays within 2..256.
    if (VuridAr2->GetIO().IOParams().ColorMapCount() == 0) UpdatePreview();
    PickSwatchColor(*Panel3, true, 1 << std::clamp(Work.GIFBitsPerSample, 1, 8));
    Work.GIFTranspColor = SwatchRGB(*Panel3);
    Button4->SetEnabled(true);
}

void TfIOPreviews::Panel4Click() {
    if (VuridAr2->GetIO().IOParams().ColorMapCount() == 0) UpdatePreview();
    PickSwatchColor(*Panel4, true, 1 << std::clamp(Work.GIFBitsPerSample, 1, 8));
    Work.GIFBackground = SwatchRGB(*Panel4);
    Button4->SetEnabled(true);
}

void TfIOPreviews::Panel1Click() {
    const TIOParamsVals& result = VuridAr2->GetIO().IOParams();
    // The palette is offered only when the last preview left a colour map in the result; otherwise
    // the colour dialog is used.
    PickSwatchColor(*Panel1, result.ColorMapCount() > 0, IEColorCount(result.BitsPerSample, result.SamplesPerPixel));
    Work.PNGBackground = SwatchRGB(*Panel1);
    Button4->SetEnabled(true);
}

void TfIOPreviews::Panel5Click() {
    const TIOParamsVals& result = VuridAr2->GetIO().IOParams();
    PickSwatchColor(*Panel5, result.ColorMapCount() > 0, IEColorCount(result.BitsPerSample, result.SamplesPerPixel));
    Work.TGABackground = SwatchRGB(*Panel5);
    Button4->SetEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Lock, views and progress

void TfIOPreviews::SpeedButton1Click() {
    // Turning the lock on previews at once. The Preview button is disabled while locked, since
    // every change then previews by itself.
    if (chkLockPreview->Checked()) UpdatePreview();
    Button3->SetEnabled(!chkLockPreview->Checked());
}

void TfIOPreviews::VuridAr1ViewChange() {
    // The result view takes the source view's zoom and scroll. Both settings are applied inside
    // one paint lock.
    VuridAr2->BeginPaintLock();
    VuridAr2->SetZoom(VuridAr1->Zoom());
    VuridAr2->SetScrollXY(VuridAr1->ScrollX(), VuridAr1->ScrollY());
    VuridAr2->EndPaintLock();
}

void TfIOPreviews::VuridAr1Progress(int32_t percent) {
    // Both views report progress here. For JPEG and JPEG 2000 the divisor is 2, and the base moves
    // from 0 to 50 between encoding and decoding: encoding at 100 shows 50 and decoding at 60
    // shows 80. Other formats use divisor 1 on base 0. The max keeps a zero divisor from dividing
    // by zero.
    ProgressBar1->SetPosition(percent / std::max(ProgressDivisor, 1) + ProgressBase);
}

void TfIOPreviews::ShowCompressedSize(int64_t size, std::initializer_list<TPageId> pages) {
    // Each page id given gets the size on its compressed-size label. For example, a JPEG size
    // appears on both JPEG pages.
    for (TPageId page : pages) CompressedSizeValue[page]->SetCaption(W(std::to_string(size)) + u" bytes");
}

// ---------------------------------------------------------------------------------------------
// The preview

namespace {

// Restores the screen cursor and empties the progress bar when the preview ends, also when an
// encoder raised.
class TPreviewRunGuard {
public:
    // Stores the current screen cursor for the destructor, then shows the hourglass while the
    // preview runs.
    explicit TPreviewRunGuard(TProgressBar& bar) : bar_(bar), cursor_(Screen().Cursor()) {
        Screen().SetCursor(crHourGlass);
    }
    ~TPreviewRunGuard() {
        bar_.SetPosition(0);
        Screen().SetCursor(cursor_);
    }
    TPreviewRunGuard(const TPreviewRunGuard&) = delete;
    TPreviewRunGuard& operator=(const TPreviewRunGuard&) = delete;

private:
    TProgressBar& bar_;
    TCursor cursor_;
};

}  // namespace

void TfIOPreviews::UpdatePreview() {
    // Nothing runs before the dialog is activated, when no format page is active (pgCount), or
    // when the source view has no bitmap.
    if (!Activated) return;
    const TPageId page = ActivePageId();
    TIEBitmap* source = VuridAr1->GetIEBitmap();
    if (page == pgCount || !source) return;
    {
        // The guard's block ends before the zoom is synced below, so the cursor and the progress
        // bar are restored first.
        TPreviewRunGuard guard(*ProgressBar1);
        TMemoryStream memory;
        // The null stream only counts the bytes written, which gives the compressed size without
        // keeping the data.
        TNulStream counter;
        TVuridArIO& io = VuridAr1->GetIO();
        io.SetDefaultDitherMethod(DitherMethod);
        ProgressBase = 0;
        // The encoding settings are written into the source I/O's parameters, because the source
        // view does the encoding.
        TIOParamsVals& p = io.IOParams();
        TVuridArIO& resultIO = VuridAr2->GetIO();
        TIOParamsVals& result = resultIO.IOParams();
        const TIOPreviewsWorkingCopy& w = Work;
        // Dither method 1 selects threshold colour reduction for the palette conversions below.
        const bool useThreshold = DitherMethod == 1;

        // The result shows a copy of the source whose colours are reduced as the writer would.
        auto copySource = [&] {
            // Replaces the result view's image with a copy of the source. A size mismatch only
            // changes the caption, so the settings can still be edited.
            VuridAr2->Assign(VuridAr1);
            TIEBitmap* copy = VuridAr2->GetIEBitmap();
            if (!copy || copy->GetWidth() != source->GetWidth() || copy->GetHeight() != source->GetHeight())
                SetCaption(u"Result can not be shown but parameters may be entered");
            // The result's parameters take the source's, now carrying the encoding settings just
            // set.
            result.Assign(&p);
        };
        auto reduceWithColorMap = [&](int32_t colors) {
            // More than 256 colours have no palette, so the result keeps full colour and no colour
            // map.
            if (colors > 256) {
                result.ColorMap.clear();
                return;
            }
            // The map is sized to the colour count and filled by the palette conversion.
            result.ColorMap.assign(size_t(colors), TRGB{});
            VuridAr2->GetProc().ConvertToPalette(colors, result.ColorMap.data(), useThreshold);
        };
        auto encodeCounted = [&](auto save, std::initializer_list<TPageId> pages) {
            // Counted encoders report progress directly, so the divisor is 1 on base 0.
            ProgressDivisor = 1;
            (io.*save)(counter);
            ShowCompressedSize(counter.Size(), pages);
        };

        switch (page) {
        case pgJPEG1:
        case pgJPEG2:
            // JPEG is really encoded and decoded, so the result shows the actual output with its
            // compression loss. The two halves share the progress bar.
            ProgressDivisor = 2;
            p.JPEGQuality = w.JPEGQuality;
            p.JPEGColorSpace = w.JPEGColorSpace;
            p.JPEGDCTMethod = w.JPEGDCTMethod;
            p.JPEGOptimalHuffman = w.JPEGOptimalHuffman;
            p.JPEGSmooth = w.JPEGSmooth;
            p.JPEGProgressive = w.JPEGProgressive;
            io.SaveToStreamJpeg(memory);
            ShowCompressedSize(memory.Size(), {pgJPEG1, pgJPEG2});
            // Rewinds the stream so decoding reads from the first byte.
            memory.SetPosition(0);
            ProgressBase = 50;
            resultIO.LoadFromStreamJpeg(memory);
            break;
        case pgJ20001:
            ProgressDivisor = 2;
            p.J2000Rate = w.J2000Rate;
            p.J2000ColorSpace = w.J2000ColorSpace;
            // JPEG 2000 is always encoded as three 8-bit samples.
            p.BitsPerSample = 8;
            p.SamplesPerPixel = 3;
            io.SaveToStream(memory, ioJ2K);
            ShowCompressedSize(memory.Size(), {pgJ20001});
            memory.SetPosition(0);
            ProgressBase = 50;
            resultIO.LoadFromStreamFormat(memory, ioJ2K);
            break;
        case pgTIFF1:
        case pgTIFF2: {
            p.TIFFLZWDecompress = w.TIFFLZWDecompress;
            p.TIFFLZWCompress = w.TIFFLZWCompress;
            p.TIFFCompression = w.TIFFCompression;
            p.TIFFPhotometric = w.TIFFPhotometric;
            p.SamplesPerPixel = w.SamplesPerPixel;
            p.BitsPerSample = w.BitsPerSample;
            // TIFF is only counted. The result shows the source copy reduced as the chosen layout
            // would store it.
            encodeCounted(&TVuridArIO::SaveToStreamTIFF, {pgTIFF1, pgTIFF2});
            copySource();
            const int photometric = w.TIFFPhotometric;
            // An 8-bit, single-sample gray layout becomes gray with no map. Other photometrics up
            // to 4 get a palette reduction. CMYK and above leave the copy in full colour.
            if (w.BitsPerSample == 8 && w.SamplesPerPixel == 1 && IsGrayPhotometric(photometric)) {
                VuridAr2->GetProc().ConvertToGray();
                result.ColorMap.clear();
            } else if (photometric <= 4) {
                reduceWithColorMap(IEColorCount(w.BitsPerSample, w.SamplesPerPixel));
            }
            break;
        }
        case pgGIF1:
        case pgGIF2:
            p.BitsPerSample = w.GIFBitsPerSample;
            p.SamplesPerPixel = 1;
            p.GIFInterlaced = w.GIFInterlaced;
            encodeCounted(&TVuridArIO::SaveToStreamGIF, {pgGIF1, pgGIF2});
            copySource();
            // GIF always has one sample, so the colour count follows only its bits.
            reduceWithColorMap(IEColorCount(w.GIFBitsPerSample, 1));
            break;
        case pgBMP1:
        case pgPCX1: {
            const bool bmp = page == pgBMP1;
            const TIOPreviewsBitsSamples colors = bmp ? BMPColorsBits(w.BMPColors) : PCXColorsBits(w.PCXColors);
            if (bmp) p.BMPCompression = w.BMPCompression;
            else p.PCXCompression = w.PCXCompression;
            p.BitsPerSample = colors.Bits;
            p.SamplesPerPixel = colors.Samples;
            encodeCounted(bmp ? &TVuridArIO::SaveToStreamBMP : &TVuridArIO::SaveToStreamPCX, {page});
            copySource();
            const int32_t count = IEColorCount(colors.Bits, colors.Samples);
            // Unlike GIF, PNG and TGA, BMP and PCX keep no colour map in the result, even after
            // reducing to 256 colours or fewer.
            result.ColorMap.clear();
            if (count <= 256) VuridAr2->GetProc().ConvertTo(count, useThreshold);
            break;
        }
        case pgPNG1:
        case pgTGA1: {
            const bool png = page == pgPNG1;
            // TGA uses the PNG mapping for its colours, since both lists hold B/W, 256 and 16M in
            // the same order.
            const TIOPreviewsBitsSamples colors = PNGColorsBits(png ? w.PNGColors : w.TGAColors);
            p.BitsPerSample = colors.Bits;
            p.SamplesPerPixel = colors.Samples;
            if (png) {
                p.PNGInterlaced = w.PNGInterlaced;
                p.PNGFilter = w.PNGFilter;
                p.PNGCompression = w.PNGCompression;
            } else {
                p.TGACompressed = w.TGACompressed;
            }
            encodeCounted(png ? &TVuridArIO::SaveToStreamPNG : &TVuridArIO::SaveToStreamTGA, {page});
            copySource();
            reduceWithColorMap(IEColorCount(colors.Bits, colors.Samples));
            break;
        }
        default: break;
        }
    }
    // The Assign calls above replaced the result's image, so its zoom and scroll are synced with
    // the source again.
    VuridAr2->BeginPaintLock();
    VuridAr2->SetZoom(VuridAr1->Zoom());
    VuridAr2->SetScrollXY(VuridAr1->ScrollX(), VuridAr1->ScrollY());
    VuridAr2->EndPaintLock();
}
