// The saving-parameters dialog: one page of settings per format, a source view with the image to
// save, a result view with the image as the chosen settings would write it, and the size of the
// encoded result, measured by really encoding the image.
//
// Files: iopreviewsForm.cpp (the form and its pages), iopreviews.cpp (pages shown, language,
// activation, the working copy and the commit), iopreviewsChanges.cpp (the change handlers of the
// page controls and the preview).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "forms/ComCtrls.h"
#include "forms/ComCtrlsPages.h"
#include "forms/Dialogs.h"
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"
#include "imagecore/ieutilsUI.h"
#include "imageio/vuridario.h"
#include "imageview/vuridarview.h"

// The page set of the dialog (and the DialogPage of the format registry's entries).
constexpr uint16_t ppAll = 0x0001;
constexpr uint16_t ppCurrentFileType = 0x0002;
constexpr uint16_t ppJPEG = 0x0004;
constexpr uint16_t ppTIFF = 0x0008;
constexpr uint16_t ppGIF = 0x0010;
constexpr uint16_t ppBMP = 0x0020;
constexpr uint16_t ppPCX = 0x0040;
constexpr uint16_t ppPNG = 0x0080;
constexpr uint16_t ppTGA = 0x0100;
constexpr uint16_t ppJ2000 = 0x0200;

// The dialog's own copy of the settings its pages edit, named after the parameter-set fields they
// stand for. Switching pages and previewing work on it; only a commit writes the parameter set.
struct TIOPreviewsWorkingCopy {
    int32_t JPEGQuality = 0;
    uint8_t JPEGColorSpace = 0;
    uint8_t JPEGDCTMethod = 0;
    bool JPEGOptimalHuffman = false;
    int32_t JPEGSmooth = 0;
    bool JPEGProgressive = false;
    double J2000Rate = 0;
    uint8_t J2000ColorSpace = 0;
    uint8_t TIFFCompression = 0;
    int32_t TIFFImageIndex = 0;
    uint8_t TIFFPhotometric = 0;
    int32_t TIFFXPos = 0;
    int32_t TIFFYPos = 0;
    std::string TIFFDocumentName;
    std::string TIFFImageDescription;
    std::string TIFFPageName;
    int32_t TIFFPageNumber = 0;
    int32_t TIFFPageCount = 0;
    TTIFFLZWDecompressFunction TIFFLZWDecompress = nullptr;
    TTIFFLZWCompressFunction TIFFLZWCompress = nullptr;
    int32_t BitsPerSample = 0;     // the TIFF pages' bits and samples
    int32_t SamplesPerPixel = 0;
    int32_t GIFImageIndex = 0;
    int32_t GIFXPos = 0;
    int32_t GIFYPos = 0;
    int32_t GIFDelayTime = 0;
    bool GIFFlagTranspColor = false;
    TRGB GIFTranspColor{};
    bool GIFInterlaced = false;
    TRGB GIFBackground{};
    int32_t GIFBitsPerSample = 0;
    uint8_t BMPCompression = 0;
    uint8_t PCXCompression = 0;
    bool PNGInterlaced = false;
    TRGB PNGBackground{};
    uint8_t PNGFilter = 0;
    int32_t PNGCompression = 0;
    TRGB TGABackground{};
    bool TGACompressed = false;
    std::string TGAJobName;
    std::string TGAImageID;
    // Positions in the colours lists: BMP 0..4, PCX 0..3, PNG and TGA 0..2.
    int32_t BMPColors = 0;
    int32_t PCXColors = 0;
    int32_t PNGColors = 0;
    int32_t TGAColors = 0;
};

// Bits per sample and samples per pixel that a colours choice stands for.
struct TIOPreviewsBitsSamples {
    int32_t Bits;
    int32_t Samples;
};
// The choice at index in each colours list; out-of-range indexes give the first entry.
TIOPreviewsBitsSamples TIFF1ColorsBits(int32_t index);
TIOPreviewsBitsSamples TIFF2ColorsBits(int32_t index);
TIOPreviewsBitsSamples BMPColorsBits(int32_t index);
TIOPreviewsBitsSamples PCXColorsBits(int32_t index);
TIOPreviewsBitsSamples PNGColorsBits(int32_t index);   // also the TGA list
TIOPreviewsBitsSamples J2000ColorSpaceBits(int32_t index);

class TfIOPreviews : public TForm {
public:
    // The pages in the order the page control holds them.
    enum TPageId {
        pgJPEG1, pgJPEG2, pgTIFF1, pgTIFF2, pgGIF1, pgGIF2, pgBMP1, pgPCX1, pgPNG1, pgTGA1, pgJ20001, pgCount
    };

    explicit TfIOPreviews(TComponent* owner = nullptr);
    ~TfIOPreviews() override;

    // --- dialog state (the form owns none of the objects it points to) ---
    TIOParamsVals* Params = nullptr;
    uint16_t Pages = 0;
    bool SimplifiedPages = false;
    bool DefaultLockPreview = false;
    uint8_t DitherMethod = 1;
    WideString PaletteCancelCaption;
    bool ControlsReady = false;
    bool Activated = false;
    int32_t ProgressBase = 0;
    int32_t ProgressDivisor = 1;
    TIOPreviewsWorkingCopy Work;

    // --- operations ---
    // Stores pages (with the page of Params->FileType for ppCurrentFileType); false when only
    // the current type's page was asked for and that type has none.
    bool SelectPages(uint16_t pages);
    // Takes the simplified pages: the page control and the form become shorter.
    void SetSimplifiedPages(bool value);
    void ApplyLanguage(TMsgLanguage language);
    // True when a TIFF LZW encoder is installed library-wide.
    static bool TIFFLZWAvailable();
    int32_t CompressionToIndex(int32_t compression) const;
    int32_t IndexToCompression(int32_t index) const;
    // The image to save, shown (not copied) in the source view; nullptr lets go of it.
    void SetSourceBitmap(TIEBitmap* bitmap);
    TPageId ActivePageId() const;
    TTabSheet* PageSheet(TPageId page) const { return sheets_[page]; }

    // --- event handlers ---
    void FormActivate();
    void FormResize();
    void PageControl1Changing(bool& allowChange);
    void PageControl1Change();
    void Button1Click();
    void Button4Click();
    // Change handlers and the preview (iopreviewsChanges.cpp).
    void UpdatePreview();
    void TrackBar13Change();
    void Edit22Change();
    void TrackBar2Change();
    void Edit16Change();
    void TrackBar1Change();
    void Edit15Change();
    void ComboBox2Click(TObject* sender);
    void ComboBox16Change(TObject* sender);
    void ComboBox5Click();
    void ComboBox18Change();
    void ComboBox6Change();
    void ComboBox8Change();
    void ComboBox10Change();
    void ComboBox14Click();
    void Panel1Click();
    void Panel3Click();
    void Panel4Click();
    void Panel5Click();
    void SpeedButton1Click();
    void Button3Click() { UpdatePreview(); }
    void VuridAr1ViewChange();
    void VuridAr1Progress(int32_t percent);

    // Picks a colour from a palette of count entries; answers the chosen colour, or false when
    // cancelled. The palette picker in use (a test may replace it).
    std::function<bool(const TRGB* palette, int32_t count, const WideString& cancelCaption, TColor& color)>
        PickPaletteColor;

    // --- controls outside the pages ---
    TImage* Image1 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TVuridArView* VuridAr1 = nullptr;
    TVuridArView* VuridAr2 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TButton* Button3 = nullptr;
    TButton* Button4 = nullptr;
    TCheckBox* chkLockPreview = nullptr;
    TPageControl* PageControl1 = nullptr;
    TProgressBar* ProgressBar1 = nullptr;
    TColorDialog* ColorDialog1 = nullptr;

    // --- page controls (captions: the label before each, in the comments) ---
    TTabSheet *TabSheetJPEG1 = nullptr, *TabSheetJPEG2 = nullptr, *TabSheetTIFF1 = nullptr, *TabSheetTIFF2 = nullptr,
              *TabSheetGIF1 = nullptr, *TabSheetGIF2 = nullptr, *TabSheetBMP1 = nullptr, *TabSheetPCX1 = nullptr,
              *TabSheetPNG1 = nullptr, *TabSheetTGA1 = nullptr, *TabSheetJ20001 = nullptr;
    // Per page (TPageId order): "Original size:" and "Compressed size:" with their values.
    std::array<TLabel*, pgCount> OriginalSizeCaption{}, OriginalSizeValue{}, CompressedSizeCaption{},
        CompressedSizeValue{};
    // JPEG1: quality (Label23), photometric (Label57), DCT method (Label26), smoothing (Label27).
    TLabel *Label23 = nullptr, *Label57 = nullptr, *Label26 = nullptr, *Label27 = nullptr;
    TEdit* Edit22 = nullptr;
    TTrackBar* TrackBar13 = nullptr;
    TComboBox *ComboBox13 = nullptr, *ComboBox1 = nullptr;
    TEdit* Edit23 = nullptr;
    TUpDown* UpDown11 = nullptr;
    TCheckBox *CheckBox2 = nullptr, *CheckBox3 = nullptr;
    TGroupBox* GroupBox5 = nullptr;
    // JPEG2: quality (Label72).
    TLabel* Label72 = nullptr;
    TEdit* Edit16 = nullptr;
    TTrackBar* TrackBar2 = nullptr;
    // TIFF1: compression (Label5), image index (Label6), photometric (Label7), colours (Label19),
    // positions (Label8, Label10 in GroupBox1), name (Label12), description (Label13), page name
    // (Label14), page number (Label15) "of" (Label16).
    TLabel *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label19 = nullptr, *Label8 = nullptr,
           *Label10 = nullptr, *Label12 = nullptr, *Label13 = nullptr, *Label14 = nullptr, *Label15 = nullptr,
           *Label16 = nullptr;
    TComboBox *ComboBox2 = nullptr, *ComboBox3 = nullptr, *ComboBox4 = nullptr;
    TEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr, *Edit6 = nullptr,
          *Edit7 = nullptr, *Edit8 = nullptr;
    TUpDown* UpDown1 = nullptr;
    TGroupBox* GroupBox1 = nullptr;
    // TIFF2: compression (Label81), colours (Label82).
    TLabel *Label81 = nullptr, *Label82 = nullptr;
    TComboBox *ComboBox16 = nullptr, *ComboBox17 = nullptr;
    // GIF1: image index (Label20), colours (Label21), transparent colour (Label34), background
    // (Label35), delay (Label33) with its unit, positions (Label31, Label32) in GroupBox2.
    TLabel *Label20 = nullptr, *Label21 = nullptr, *Label34 = nullptr, *Label35 = nullptr, *Label33 = nullptr,
           *LabelDelayUnit = nullptr, *Label31 = nullptr, *Label32 = nullptr;
    TEdit *Edit9 = nullptr, *Edit10 = nullptr, *Edit11 = nullptr, *Edit12 = nullptr;
    TUpDown* UpDown2 = nullptr;
    TComboBox* ComboBox5 = nullptr;
    TCheckBox *CheckBox4 = nullptr, *CheckBox5 = nullptr;
    TPanel *Panel3 = nullptr, *Panel4 = nullptr;
    TGroupBox* GroupBox2 = nullptr;
    // GIF2: colours (Label87).
    TLabel* Label87 = nullptr;
    TComboBox* ComboBox18 = nullptr;
    // BMP1: compression (Label37), colours (Label38). PCX1: compression (Label43), colours (Label44).
    TLabel *Label37 = nullptr, *Label38 = nullptr, *Label43 = nullptr, *Label44 = nullptr;
    TComboBox *ComboBox6 = nullptr, *ComboBox7 = nullptr, *ComboBox8 = nullptr, *ComboBox9 = nullptr;
    // PNG1: colours (Label49), background (Label54), filter (Label55) and compression (Label56) in
    // GroupBox3.
    TLabel *Label49 = nullptr, *Label54 = nullptr, *Label55 = nullptr, *Label56 = nullptr;
    TComboBox *ComboBox10 = nullptr, *ComboBox11 = nullptr, *ComboBox12 = nullptr;
    TPanel* Panel1 = nullptr;
    TCheckBox* CheckBox6 = nullptr;
    TGroupBox* GroupBox3 = nullptr;
    // TGA1: colours (Label62), background (Label63), name (Label64), description (Label65).
    TLabel *Label62 = nullptr, *Label63 = nullptr, *Label64 = nullptr, *Label65 = nullptr;
    TComboBox* ComboBox14 = nullptr;
    TPanel* Panel5 = nullptr;
    TCheckBox* CheckBox1 = nullptr;
    TEdit *Edit13 = nullptr, *Edit14 = nullptr;
    // J20001: rate (Label66), photometric (Label71).
    TLabel *Label66 = nullptr, *Label71 = nullptr;
    TEdit* Edit15 = nullptr;
    TTrackBar* TrackBar1 = nullptr;
    TComboBox* ComboBox15 = nullptr;

    std::string ClassName() const override { return "TfIOPreviews"; }

protected:
    void Activate() override;

private:
    void CreatePages();
    // Loads the working copy from Params and shows it on the active page.
    void LoadWorkingCopy();
    void ShowWorkingCopy();
    // Writes the active page's working values into Params.
    void Commit();
    // Lays the buttons and the lock check box out along the bottom of the client area.
    void PlaceBottomRow();
    // A length in inches on the screen, in pixels.
    static int DpiScaled(double inches);
    // The stream size as "<n> bytes" on the compressed-size values of pages.
    void ShowCompressedSize(int64_t size, std::initializer_list<TPageId> pages);
    // Runs the preview and repaints the result view when the lock is on.
    void PreviewUnderLock();
    // Swatch colour as the library's RGB triple, and back.
    static TRGB SwatchRGB(const TPanel& swatch);
    static void SetSwatchRGB(TPanel& swatch, TRGB rgb);
    // Asks for a colour for a swatch: from a palette when there is one, else from the colour
    // dialog. True when one was picked.
    bool PickSwatchColor(TPanel& swatch, bool usePalette, int32_t paletteColors);

    std::array<TTabSheet*, pgCount> sheets_{};
    TIEBitmap* sourceBitmap_ = nullptr;
};

// Opens the dialog for io's image on the given pages (the I/O component's previews call
// installs it); true when it closed with OK.
bool IEShowPreviewsDialog(TVuridArIO& io, int32_t pages);
