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
constexpr TIOPreviewsBitsSamples kBMPColors[] = {{1, 1}, {4, 1}, {8, 1}, {8, 3}, {8, 3}};
constexpr TIOPreviewsBitsSamples kPCXColors[] = {{1, 1}, {4, 1}, {8, 1}, {8, 3}};
constexpr TIOPreviewsBitsSamples kPNGColors[] = {{1, 1}, {8, 1}, {8, 3}};
constexpr TIOPreviewsBitsSamples kJ2000ColorSpaces[] = {{8, 1}, {8, 3}, {8, 3}};

template <size_t N>
TIOPreviewsBitsSamples ChoiceBits(const TIOPreviewsBitsSamples (&table)[N], int32_t index) {
    return index >= 0 && size_t(index) < N ? table[index] : table[0];
}

// Design texts of the pages; the language replaces most of them.
const char16_t* const kTIFFPhotometrics[] = {u"WHITEISZERO/Gray", u"BLACKISZERO/Gray", u"RGB", u"RGBPALETTE",
                                             u"TRANSPMASK", u"CMYK", u"YCBCR", u"CIELAB"};
const char16_t* const kGIFColors[] = {u"B/W", u"4", u"8", u"16", u"32", u"64", u"128", u"256"};

// The TIFF compression list: text and TIFFCompression value; LZW only with an encoder.
struct TCompressionEntry {
    const char16_t* Text;
    int32_t Value;
    bool NeedsLZW;
};
constexpr TCompressionEntry kTIFFCompressions[] = {
    {u"UNCOMPRESSED", 0, false}, {u"CCITT1D", 1, false}, {u"G3FAX1D", 2, false}, {u"G3FAX2D", 3, false},
    {u"G4FAX", 4, false},        {u"LZW", 5, true},      {u"JPEG", 7, false},    {u"PACKBITS", 8, false},
    {u"ZIP", 9, false}};

WideString BytesText(int64_t size) { return W(std::to_string(size)) + u" bytes"; }


}  // namespace

TIOPreviewsBitsSamples TIFF1ColorsBits(int32_t index) { return ChoiceBits(kTIFF1Colors, index); }
TIOPreviewsBitsSamples TIFF2ColorsBits(int32_t index) { return ChoiceBits(kTIFF2Colors, index); }
TIOPreviewsBitsSamples BMPColorsBits(int32_t index) { return ChoiceBits(kBMPColors, index); }
TIOPreviewsBitsSamples PCXColorsBits(int32_t index) { return ChoiceBits(kPCXColors, index); }
TIOPreviewsBitsSamples PNGColorsBits(int32_t index) { return ChoiceBits(kPNGColors, index); }
TIOPreviewsBitsSamples J2000ColorSpaceBits(int32_t index) { return ChoiceBits(kJ2000ColorSpaces, index); }

// =============================================================================================
// Building the form

namespace {

template <class T>
T* Place(TWinControl& parent, TComponent& owner, int left, int top, int width, int height) {
    T* control = new T(&owner);
    control->SetParent(&parent);
    control->SetBounds(left, top, width, height);
    return control;
}

TLabel* AddLabel(TWinControl& parent, TComponent& owner, int left, int top, const char16_t* text) {
    TLabel* label = Place<TLabel>(parent, owner, left, top, 10, 13);
    label->SetCaption(text);
    return label;
}

// Inches on the screen in pixels. The factors are pixel counts at 96 dpi divided by 96, rounded
// to seven places, so a bare truncation would fall one pixel short.
int DpiScaled(double inches) { return int(IEScreenDpiY * inches + 1e-4); }

TComboBox* Combo(TWinControl& parent, TComponent& owner, int left, int top, int width,
                 std::initializer_list<const char16_t*> items) {
    TComboBox* combo = Place<TComboBox>(parent, owner, left, top, width, 21);
    combo->SetStyle(TComboBoxStyle::csDropDownList);
    for (const char16_t* item : items) combo->Items().Add(A(item));
    return combo;
}

TTrackBar* Track(TWinControl& parent, TComponent& owner, int left, int top, int width, int max, int frequency) {
    TTrackBar* bar = Place<TTrackBar>(parent, owner, left, top, width, 30);
    bar->SetMax(max);
    bar->SetFrequency(frequency);
    return bar;
}

TUpDown* UpDownBeside(TWinControl& parent, TComponent& owner, TEdit& edit, int max) {
    TUpDown* upDown = Place<TUpDown>(parent, owner, edit.Left() + edit.Width(), edit.Top(), 16, edit.Height());
    upDown->SetThousands(false);
    upDown->SetMax(max);
    upDown->SetAssociate(&edit);
    return upDown;
}

TPanel* Swatch(TWinControl& parent, TComponent& owner, int left, int top) {
    TPanel* swatch = Place<TPanel>(parent, owner, left, top, 40, 21);
    swatch->SetBevelOuter(TPanelBevel::bvLowered);
    swatch->SetParentColor(false);   // the swatch shows its own colour, not its parent's
    swatch->SetCursor(crHandPoint);
    return swatch;
}

}  // namespace

TfIOPreviews::TfIOPreviews(TComponent* owner) : TForm(owner) {
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(TPosition::poScreenCenter);
    SetClientSize(527, 425);
    SetCaption(u"Parameters preview");
    Font().SetName("MS Sans Serif");
    Font().SetHeight(-11);

    Image1 = Place<TImage>(*this, *this, 0, 0, 527, 425);
    Image1->SetAlign(TAlign::alClient);
    Label1 = AddLabel(*this, *this, 8, 6, u"Source:");
    Label2 = AddLabel(*this, *this, 267, 6, u"Result:");
    VuridAr1 = Place<TVuridArView>(*this, *this, 8, 22, 252, 140);
    VuridAr2 = Place<TVuridArView>(*this, *this, 267, 22, 252, 140);
    for (TVuridArView* view : {VuridAr1, VuridAr2}) {
        view->SetBackground(clWhite);
        view->SetOnProgress([this](TObject*, int32_t percent) { VuridAr1Progress(percent); });
    }
    VuridAr1->SetViewCursor(1782);
    VuridAr2->SetViewCursor(1780);
    VuridAr1->OnViewChange = [this](TObject*, int32_t) { VuridAr1ViewChange(); };

    PageControl1 = Place<TPageControl>(*this, *this, 8, 168, 511, 222);
    PageControl1->SetHotTrack(true);
    PageControl1->OnChanging = [this](TObject*, bool& allow) { PageControl1Changing(allow); };
    PageControl1->OnChange = [this](TObject*) { PageControl1Change(); };

    chkLockPreview = Place<TCheckBox>(*this, *this, 8, 398, 120, 17);
    chkLockPreview->SetCaption(u"Lock Preview");
    chkLockPreview->SetHint(u"Automatically updates your preview with the changes you have selected");
    chkLockPreview->OnClick = [this](TObject*) { SpeedButton1Click(); };
    ProgressBar1 = Place<TProgressBar>(*this, *this, 132, 401, 80, 14);
    Button3 = Place<TButton>(*this, *this, 216, 396, 72, 23);
    Button3->SetCaption(u"&Preview");
    Button3->OnClick = [this](TObject*) { Button3Click(); };
    Button4 = Place<TButton>(*this, *this, 292, 396, 72, 23);
    Button4->SetCaption(u"&Apply");
    Button4->OnClick = [this](TObject*) { Button4Click(); };
    Button1 = Place<TButton>(*this, *this, 368, 396, 72, 23);
    Button1->SetCaption(u"OK");
    Button1->SetDefault(true);
    Button1->SetModalResult(mrOk);
    Button1->OnClick = [this](TObject*) { Button1Click(); };
    Button2 = Place<TButton>(*this, *this, 444, 396, 75, 23);
    Button2->SetCaption(u"Cancel");
    Button2->SetCancel(true);
    Button2->SetModalResult(mrCancel);
    ColorDialog1 = new TColorDialog(this);

    CreatePages();
    OnResize = [this](TObject*) { FormResize(); };

    // Creation: the preview fonts of both views' I/O components, the palette picker's Cancel
    // caption, the track bars' thumbs, and Apply disabled until something changes.
    for (TVuridArView* view : {VuridAr1, VuridAr2}) {
        TFont& font = view->GetIO().PreviewFont;
        font.SetCharset(1);   // the default character set
        font.SetColor(clWindowText);
        font.SetHeight(-11);
        font.SetName("MS Sans Serif");
        font.SetStyle(0);
    }
    PaletteCancelCaption = u"&Cancel";
    PickPaletteColor = [](const TRGB* palette, int32_t count, const WideString& cancelCaption, TColor& color) {
        TVuridArPaletteDialog picker;
        picker.SetPalette(palette, count);
        picker.SetCancelCaption(cancelCaption);
        if (!picker.Execute()) return false;
        color = picker.Color();
        return true;
    };
    for (TTrackBar* bar : {TrackBar13, TrackBar2, TrackBar1}) bar->SetThumbLength(10);
    Button4->SetEnabled(false);
    FormResize();
}

TfIOPreviews::~TfIOPreviews() {
    // The source view lets go of the caller's image before the views go.
    if (VuridAr1) VuridAr1->AttachExternalBitmap(nullptr);
}

void TfIOPreviews::CreatePages() {
    const std::pair<TTabSheet**, const char16_t*> sheets[pgCount] = {
        {&TabSheetJPEG1, u"JPEG"}, {&TabSheetJPEG2, u"JPEG"}, {&TabSheetTIFF1, u"TIFF"}, {&TabSheetTIFF2, u"TIFF"},
        {&TabSheetGIF1, u"GIF"},   {&TabSheetGIF2, u"GIF"},   {&TabSheetBMP1, u"BMP"},   {&TabSheetPCX1, u"PCX"},
        {&TabSheetPNG1, u"PNG"},   {&TabSheetTGA1, u"TGA"},   {&TabSheetJ20001, u"JPEG2000"}};
    for (int page = 0; page < pgCount; ++page) {
        TTabSheet* sheet = new TTabSheet(this);
        sheet->SetCaption(sheets[page].second);
        sheet->SetPageControl(PageControl1);
        *sheets[page].first = sheet;
        sheets_[size_t(page)] = sheet;
    }

    // The size captions and values of every page: side by side, the value under its caption.
    for (int page = 0; page < pgCount; ++page) {
        TTabSheet& sheet = *sheets_[size_t(page)];
        const bool simplifiedOnly = page == pgJPEG2 || page == pgTIFF2 || page == pgGIF2;
        const int top = simplifiedOnly ? 61 : 130;
        // The normal TIFF page has its text fields on the right, so its sizes go under the lists.
        const int left = page == pgTIFF1 ? 8 : 220;
        const int right = left + (page == pgTIFF1 ? 102 : 140);
        OriginalSizeCaption[size_t(page)] = AddLabel(sheet, *this, left, top, u"Original size:");
        OriginalSizeValue[size_t(page)] = AddLabel(sheet, *this, left, top + 16, u"---");
        CompressedSizeCaption[size_t(page)] = AddLabel(sheet, *this, right, top, u"Compressed size:");
        CompressedSizeValue[size_t(page)] = AddLabel(sheet, *this, right, top + 16, u"---");
    }

    // JPEG, normal page.
    TTabSheet& jpeg1 = *TabSheetJPEG1;
    Label23 = AddLabel(jpeg1, *this, 8, 8, u"&Quality:");
    Edit22 = Place<TEdit>(jpeg1, *this, 100, 4, 40, 21);
    Edit22->SetText(u"0");
    TrackBar13 = Track(jpeg1, *this, 150, 0, 200, 100, 5);
    Label57 = AddLabel(jpeg1, *this, 8, 40, u"P&hotometric:");
    ComboBox13 = Combo(jpeg1, *this, 100, 36, 100, {u"RGB", u"GrayScale", u"YCbCr", u"CMYK", u"YCbCrK"});
    GroupBox5 = Place<TGroupBox>(jpeg1, *this, 8, 64, 200, 120);
    GroupBox5->SetCaption(u" Advanced ");
    Label26 = AddLabel(*GroupBox5, *this, 8, 20, u"&DCT method:");
    ComboBox1 = Combo(*GroupBox5, *this, 110, 16, 80, {u"ISLOW", u"IFAST", u"FLOAT"});
    Label27 = AddLabel(*GroupBox5, *this, 8, 46, u"&Smoothing factor:");
    Edit23 = Place<TEdit>(*GroupBox5, *this, 120, 42, 44, 21);
    UpDown11 = UpDownBeside(*GroupBox5, *this, *Edit23, 100);
    CheckBox2 = Place<TCheckBox>(*GroupBox5, *this, 8, 70, 184, 17);
    CheckBox2->SetCaption(u"&Optimal Huffman");
    CheckBox3 = Place<TCheckBox>(*GroupBox5, *this, 8, 94, 184, 17);
    CheckBox3->SetCaption(u"P&rogressive");
    TrackBar13->OnChange = [this](TObject*) { TrackBar13Change(); };
    CheckBox2->OnClick = [this](TObject*) { TrackBar13Change(); };
    CheckBox3->OnClick = [this](TObject*) { TrackBar13Change(); };
    ComboBox1->OnChange = [this](TObject*) { TrackBar13Change(); };
    ComboBox13->OnChange = [this](TObject*) { TrackBar13Change(); };
    Edit22->OnChange = [this](TObject*) { Edit22Change(); };
    Edit23->OnChange = [this](TObject*) { Edit22Change(); };

    // JPEG, simplified page.
    TTabSheet& jpeg2 = *TabSheetJPEG2;
    Label72 = AddLabel(jpeg2, *this, 8, 8, u"&Quality:");
    Edit16 = Place<TEdit>(jpeg2, *this, 100, 4, 40, 21);
    TrackBar2 = Track(jpeg2, *this, 150, 0, 200, 100, 5);
    TrackBar2->OnChange = [this](TObject*) { TrackBar2Change(); };
    Edit16->OnChange = [this](TObject*) { Edit16Change(); };

    // TIFF, normal page.
    TTabSheet& tiff1 = *TabSheetTIFF1;
    Label5 = AddLabel(tiff1, *this, 8, 8, u"&Compression:");
    ComboBox2 = Combo(tiff1, *this, 96, 4, 124, {});
    Label6 = AddLabel(tiff1, *this, 8, 34, u"&Image index:");
    Edit1 = Place<TEdit>(tiff1, *this, 96, 30, 50, 21);
    UpDown1 = UpDownBeside(tiff1, *this, *Edit1, 1000);
    Label7 = AddLabel(tiff1, *this, 8, 60, u"P&hotometric:");
    ComboBox3 = Combo(tiff1, *this, 96, 56, 124, {});
    for (const char16_t* text : kTIFFPhotometrics) ComboBox3->Items().Add(A(text));
    Label19 = AddLabel(tiff1, *this, 8, 86, u"C&olors:");
    ComboBox4 = Combo(tiff1, *this, 96, 82, 124, {u"B/W", u"16", u"256", u"65536", u"16M"});
    GroupBox1 = Place<TGroupBox>(tiff1, *this, 222, 0, 273, 66);
    GroupBox1->SetCaption(u" Scanned document info ");
    Label8 = AddLabel(*GroupBox1, *this, 8, 20, u"H&oriz. Position (inch):");
    Edit2 = Place<TEdit>(*GroupBox1, *this, 190, 16, 70, 21);
    Label10 = AddLabel(*GroupBox1, *this, 8, 44, u"&Vert. Position (inch):");
    Edit3 = Place<TEdit>(*GroupBox1, *this, 190, 40, 70, 21);
    Label12 = AddLabel(tiff1, *this, 222, 76, u"&Name:");
    Edit4 = Place<TEdit>(tiff1, *this, 315, 72, 180, 21);
    Label13 = AddLabel(tiff1, *this, 222, 100, u"&Description:");
    Edit5 = Place<TEdit>(tiff1, *this, 315, 96, 180, 21);
    Label14 = AddLabel(tiff1, *this, 222, 124, u"P&age name:");
    Edit6 = Place<TEdit>(tiff1, *this, 315, 120, 180, 21);
    Label15 = AddLabel(tiff1, *this, 222, 148, u"Page N&umber:");
    Edit7 = Place<TEdit>(tiff1, *this, 315, 144, 50, 21);
    Label16 = AddLabel(tiff1, *this, 372, 148, u"o&f");
    Edit8 = Place<TEdit>(tiff1, *this, 400, 144, 50, 21);
    for (TWinControl* control : {static_cast<TWinControl*>(ComboBox2), static_cast<TWinControl*>(ComboBox3),
                                 static_cast<TWinControl*>(ComboBox4)}) {
        static_cast<TComboBox*>(control)->OnChange = [this](TObject* sender) { ComboBox2Click(sender); };
    }
    for (TEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8})
        edit->OnChange = [this](TObject* sender) { ComboBox2Click(sender); };

    // TIFF, simplified page.
    TTabSheet& tiff2 = *TabSheetTIFF2;
    Label81 = AddLabel(tiff2, *this, 8, 8, u"&Compression:");
    ComboBox16 = Combo(tiff2, *this, 100, 4, 124, {});
    Label82 = AddLabel(tiff2, *this, 8, 34, u"C&olors:");
    ComboBox17 = Combo(tiff2, *this, 100, 30, 124, {u"2", u"16", u"256", u"16777216"});
    ComboBox16->OnChange = [this](TObject* sender) { ComboBox16Change(sender); };
    ComboBox17->OnChange = [this](TObject* sender) { ComboBox16Change(sender); };

    // GIF, normal page.
    TTabSheet& gif1 = *TabSheetGIF1;
    Label20 = AddLabel(gif1, *this, 8, 8, u"&Image index:");
    Edit9 = Place<TEdit>(gif1, *this, 110, 4, 50, 21);
    UpDown2 = UpDownBeside(gif1, *this, *Edit9, 1000);
    Label21 = AddLabel(gif1, *this, 8, 34, u"&Colors:");
    ComboBox5 = Combo(gif1, *this, 110, 30, 70, {});
    for (const char16_t* text : kGIFColors) ComboBox5->Items().Add(A(text));
    CheckBox4 = Place<TCheckBox>(gif1, *this, 8, 58, 150, 17);
    CheckBox4->SetCaption(u"&Transparent:");
    Label34 = AddLabel(gif1, *this, 8, 84, u"T&ransparent color:");
    Panel3 = Swatch(gif1, *this, 150, 80);
    CheckBox5 = Place<TCheckBox>(gif1, *this, 8, 106, 150, 17);
    CheckBox5->SetCaption(u"I&nterlaced:");
    Label35 = AddLabel(gif1, *this, 8, 134, u"&Background:");
    Panel4 = Swatch(gif1, *this, 150, 130);
    GroupBox2 = Place<TGroupBox>(gif1, *this, 222, 0, 273, 100);
    GroupBox2->SetCaption(u" Advanced ");
    Label33 = AddLabel(*GroupBox2, *this, 8, 20, u"&Delay time:");
    Edit12 = Place<TEdit>(*GroupBox2, *this, 130, 16, 50, 21);
    LabelDelayUnit = AddLabel(*GroupBox2, *this, 186, 20, u"1/100 s");
    Label31 = AddLabel(*GroupBox2, *this, 8, 46, u"&Horiz. Position:");
    Edit10 = Place<TEdit>(*GroupBox2, *this, 130, 42, 50, 21);
    Label32 = AddLabel(*GroupBox2, *this, 8, 72, u"&Vert. Position:");
    Edit11 = Place<TEdit>(*GroupBox2, *this, 130, 68, 50, 21);
    ComboBox5->OnChange = [this](TObject*) { ComboBox5Click(); };
    CheckBox4->OnClick = [this](TObject*) { ComboBox5Click(); };
    CheckBox5->OnClick = [this](TObject*) { ComboBox5Click(); };
    for (TEdit* edit : {Edit9, Edit10, Edit11, Edit12}) edit->OnChange = [this](TObject*) { ComboBox5Click(); };
    Panel3->OnClick = [this](TObject*) { Panel3Click(); };
    Panel4->OnClick = [this](TObject*) { Panel4Click(); };

    // GIF, simplified page.
    TTabSheet& gif2 = *TabSheetGIF2;
    Label87 = AddLabel(gif2, *this, 8, 8, u"&Colors:");
    ComboBox18 = Combo(gif2, *this, 100, 4, 70, {});
    for (const char16_t* text : kGIFColors) ComboBox18->Items().Add(A(text));
    ComboBox18->OnChange = [this](TObject*) { ComboBox18Change(); };

    // BMP and PCX.
    TTabSheet& bmp = *TabSheetBMP1;
    Label37 = AddLabel(bmp, *this, 8, 8, u"&Compression:");
    ComboBox6 = Combo(bmp, *this, 100, 4, 124, {u"UNCOMPRESSED", u"RLE"});
    Label38 = AddLabel(bmp, *this, 8, 34, u"C&olors:");
    ComboBox7 = Combo(bmp, *this, 100, 30, 124, {u"B/W", u"16", u"256", u"16M", u"16M (32bit)"});
    ComboBox6->OnChange = [this](TObject*) { ComboBox6Change(); };
    ComboBox7->OnChange = [this](TObject*) { ComboBox6Change(); };
    TTabSheet& pcx = *TabSheetPCX1;
    Label43 = AddLabel(pcx, *this, 8, 8, u"&Compression:");
    ComboBox8 = Combo(pcx, *this, 100, 4, 124, {u"UNCOMPRESSED", u"RLE"});
    Label44 = AddLabel(pcx, *this, 8, 34, u"C&olors:");
    ComboBox9 = Combo(pcx, *this, 100, 30, 124, {u"B/W", u"16", u"256", u"16M"});
    ComboBox8->OnChange = [this](TObject*) { ComboBox8Change(); };
    ComboBox9->OnChange = [this](TObject*) { ComboBox8Change(); };

    // PNG.
    TTabSheet& png = *TabSheetPNG1;
    Label49 = AddLabel(png, *this, 8, 8, u"C&olors:");
    ComboBox10 = Combo(png, *this, 100, 4, 70, {u"B/W", u"256", u"16M"});
    Label54 = AddLabel(png, *this, 8, 34, u"&Background:");
    Panel1 = Swatch(png, *this, 100, 30);
    CheckBox6 = Place<TCheckBox>(png, *this, 8, 58, 150, 17);
    CheckBox6->SetCaption(u"I&nterlaced");
    GroupBox3 = Place<TGroupBox>(png, *this, 222, 0, 273, 100);
    GroupBox3->SetCaption(u" Advanced ");
    Label55 = AddLabel(*GroupBox3, *this, 8, 20, u"&Filter");
    ComboBox11 = Combo(*GroupBox3, *this, 110, 16, 80, {u"None", u"Sub", u"Paeth"});
    Label56 = AddLabel(*GroupBox3, *this, 8, 46, u"Co&mpression");
    ComboBox12 = Combo(*GroupBox3, *this, 110, 42, 80, {u"None", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"Max"});
    for (TComboBox* combo : {ComboBox10, ComboBox11, ComboBox12})
        combo->OnChange = [this](TObject*) { ComboBox10Change(); };
    CheckBox6->OnClick = [this](TObject*) { ComboBox10Change(); };
    Panel1->OnClick = [this](TObject*) { Panel1Click(); };

    // TGA.
    TTabSheet& tga = *TabSheetTGA1;
    Label62 = AddLabel(tga, *this, 8, 8, u"C&olors:");
    ComboBox14 = Combo(tga, *this, 100, 4, 70, {u"B/W", u"256", u"16M"});
    Label63 = AddLabel(tga, *this, 8, 34, u"&Background:");
    Panel5 = Swatch(tga, *this, 100, 30);
    CheckBox1 = Place<TCheckBox>(tga, *this, 8, 58, 150, 17);
    CheckBox1->SetCaption(u"Compression:");
    Label64 = AddLabel(tga, *this, 8, 90, u"&Name:");
    Edit13 = Place<TEdit>(tga, *this, 100, 86, 110, 21);
    Label65 = AddLabel(tga, *this, 8, 114, u"&Description:");
    Edit14 = Place<TEdit>(tga, *this, 100, 110, 110, 21);
    ComboBox14->OnChange = [this](TObject*) { ComboBox14Click(); };
    CheckBox1->OnClick = [this](TObject*) { ComboBox14Click(); };
    Edit13->OnChange = [this](TObject*) { ComboBox14Click(); };
    Edit14->OnChange = [this](TObject*) { ComboBox14Click(); };
    Panel5->OnClick = [this](TObject*) { Panel5Click(); };

    // JPEG 2000.
    TTabSheet& j2000 = *TabSheetJ20001;
    Label66 = AddLabel(j2000, *this, 8, 8, u"&Rate:");
    Edit15 = Place<TEdit>(j2000, *this, 100, 4, 50, 21);
    Edit15->SetText(u"0");
    TrackBar1 = Track(j2000, *this, 160, 0, 200, 1000, 20);
    Label71 = AddLabel(j2000, *this, 8, 40, u"P&hotometric:");
    ComboBox15 = Combo(j2000, *this, 100, 36, 100, {u"GrayScale", u"RGB", u"YCbCr"});
    TrackBar1->OnChange = [this](TObject*) { TrackBar1Change(); };
    ComboBox15->OnChange = [this](TObject*) { TrackBar1Change(); };
    Edit15->OnChange = [this](TObject*) { Edit15Change(); };
}

void TfIOPreviews::PlaceBottomRow() {
    const int top = chkLockPreview->Top();
    ProgressBar1->SetTop(top + 3);
    for (TButton* button : {Button3, Button4, Button1, Button2}) button->SetTop(top - 2);
}

void TfIOPreviews::SetSimplifiedPages(bool value) {
    SimplifiedPages = value;
    if (!value) return;
    PageControl1->SetHeight(DpiScaled(1.2708333));
    SetHeight(DpiScaled(3.75));
}

// =============================================================================================
// Pages and language

bool TfIOPreviews::SelectPages(uint16_t pages) {
    Pages = pages;
    if (pages & ppCurrentFileType) {
        switch (Params ? Params->FileType : 0) {
        case ioTIFF: Pages |= ppTIFF; break;
        case ioGIF: Pages |= ppGIF; break;
        case ioJPEG: Pages |= ppJPEG; break;
        case ioPCX: Pages |= ppPCX; break;
        case ioBMP: Pages |= ppBMP; break;
        case ioPNG: Pages |= ppPNG; break;
        case ioTGA: Pages |= ppTGA; break;
        case ioJP2:
        case ioJ2K: Pages |= ppJ2000; break;
        default: break;
        }
    }
    return Pages != ppCurrentFileType;
}

void TfIOPreviews::ApplyLanguage(TMsgLanguage language) {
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
    PaletteCancelCaption = u"&" + text(4);
}

// =============================================================================================
// TIFF compression list

bool TfIOPreviews::TIFFLZWAvailable() { return DefTIFFLZWCompress != nullptr; }

int32_t TfIOPreviews::IndexToCompression(int32_t index) const {
    const bool lzw = TIFFLZWAvailable();
    int32_t position = 0;
    for (const TCompressionEntry& entry : kTIFFCompressions) {
        if (entry.NeedsLZW && !lzw) continue;
        if (position++ == index) return entry.Value;
    }
    return 0;
}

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
    sourceBitmap_ = bitmap;
    VuridAr1->AttachExternalBitmap(bitmap);
}

TfIOPreviews::TPageId TfIOPreviews::ActivePageId() const {
    for (int page = 0; page < pgCount; ++page)
        if (sheets_[size_t(page)] == PageControl1->ActivePage()) return TPageId(page);
    return pgCount;
}

void TfIOPreviews::Activate() {
    FormActivate();
    TForm::Activate();
}

void TfIOPreviews::FormActivate() {
    ControlsReady = true;
    chkLockPreview->SetChecked(DefaultLockPreview);
    Button3->SetEnabled(!chkLockPreview->Checked());

    PageControl1->SetVisible(false);
    for (TTabSheet* sheet : sheets_) sheet->SetTabVisible(false);
    const TFileFormatRecord* entry = Params ? FindFileFormat(Params->FileType) : nullptr;
    struct TModePage {
        TPageId Normal, Simplified;
        uint16_t Bit;
    };
    constexpr TModePage modePages[] = {
        {pgJPEG1, pgJPEG2, ppJPEG}, {pgTIFF1, pgTIFF2, ppTIFF}, {pgGIF1, pgGIF2, ppGIF},     {pgBMP1, pgBMP1, ppBMP},
        {pgPCX1, pgPCX1, ppPCX},    {pgPNG1, pgPNG1, ppPNG},    {pgTGA1, pgTGA1, ppTGA}, {pgJ20001, pgJ20001, ppJ2000}};
    for (const TModePage& modePage : modePages) {
        TTabSheet* sheet = sheets_[size_t(SimplifiedPages ? modePage.Simplified : modePage.Normal)];
        sheet->SetTabVisible((Pages & ppAll) || (Pages & modePage.Bit));
        if (entry && (entry->DialogPage & modePage.Bit) && sheet->TabVisible()) PageControl1->SetActivePage(sheet);
    }
    if (!PageControl1->ActivePage())
        for (TTabSheet* sheet : sheets_)
            if (sheet->TabVisible()) {
                PageControl1->SetActivePage(sheet);
                break;
            }

    if (SimplifiedPages) {
        auto sizesTo61 = [this](TPageId page) {
            OriginalSizeCaption[page]->SetTop(61);
            CompressedSizeCaption[page]->SetTop(61);
            OriginalSizeValue[page]->SetTop(77);
            CompressedSizeValue[page]->SetTop(77);
        };
        for (TPageId page : {pgBMP1, pgPCX1, pgPNG1, pgTGA1, pgJ20001}) sizesTo61(page);
        chkLockPreview->SetTop(DpiScaled(3.1458333));
        for (TControl* control : std::initializer_list<TControl*>{Label54, Panel1, GroupBox3, Label63, Panel5,
                                                                  Label64, Edit13, Label65, Edit14, Label71, ComboBox15})
            control->SetVisible(false);
    }
    PlaceBottomRow();

    ComboBox2->Items().Clear();
    for (const TCompressionEntry& entry : kTIFFCompressions)
        if (!entry.NeedsLZW || TIFFLZWAvailable()) ComboBox2->Items().Add(A(entry.Text));
    ComboBox16->Items().Assign(ComboBox2->Items());

    // The views draw a chessboard behind transparent and empty areas.
    for (TVuridArView* view : {VuridAr1, VuridAr2}) view->SetBackgroundStyle(iebsChessboard);

    PageControl1->SetVisible(true);
    LoadWorkingCopy();
    ShowWorkingCopy();
    VuridAr1->Fit();
    Application().ProcessMessages();
    PageControl1Change();
    Activated = true;
    UpdatePreview();
}

void TfIOPreviews::LoadWorkingCopy() {
    if (!Params) return;
    const TIOParamsVals& p = *Params;
    TIOPreviewsWorkingCopy& w = Work;
    w.JPEGQuality = p.JPEGQuality;
    w.JPEGColorSpace = p.JPEGColorSpace;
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
    if (samples == 1 && (bits == 1 || bits == 4 || bits == 8)) w.BMPColors = bits == 1 ? 0 : bits == 4 ? 1 : 2;
    else if (samples == 3 && (bits == 5 || bits == 8)) w.BMPColors = 3;
    if (samples == 1 && (bits == 1 || bits == 4 || bits == 8)) w.PCXColors = bits == 1 ? 0 : bits == 4 ? 1 : 2;
    else if (samples == 3) w.PCXColors = 3;
    const int32_t pngTga = samples == 1 ? (bits == 1 ? 0 : 1) : 2;
    w.PNGColors = pngTga;
    w.TGAColors = pngTga;
}

void TfIOPreviews::ShowWorkingCopy() {
    const TPageId page = ActivePageId();
    if (page == pgCount) return;
    const bool ready = ControlsReady;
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
        ComboBox2->SetItemIndex(CompressionToIndex(w.TIFFCompression));
        UpDown1->SetPosition(w.TIFFImageIndex);
        Edit1->SetText(number(w.TIFFImageIndex));
        ComboBox3->SetItemIndex(w.TIFFPhotometric);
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
        const int rate = int(std::lround(w.J2000Rate * 1000));
        TrackBar1->SetPosition(rate);
        Edit15->SetText(number(rate));
        ComboBox15->SetItemIndex(w.J2000ColorSpace);
        break;
    }
    default: break;
    }
    if (sourceBitmap_) {
        const int64_t size = int64_t(sourceBitmap_->GetRowLen()) * sourceBitmap_->GetHeight();
        OriginalSizeValue[page]->SetCaption(BytesText(size));
    }
    ControlsReady = ready;
}

void TfIOPreviews::PageControl1Changing(bool& allowChange) {
    (void)allowChange;
    ControlsReady = false;
}

void TfIOPreviews::PageControl1Change() {
    ControlsReady = true;
    LoadWorkingCopy();
    ShowWorkingCopy();
    if (chkLockPreview->Checked()) UpdatePreview();
    Button4->SetEnabled(false);
}

void TfIOPreviews::FormResize() {
    Image1->SetVisible(IEDialogsBackground != 0);
    if (IEDialogsBackground == 0) return;
    TBitmap& picture = Image1->Picture().Bitmap();
    if (IEDialogsBackground == 1) IEPaintStripesBitmap(picture, Image1->Width(), Image1->Height());
    else IEPaintNoiseBitmap(picture, Image1->Width(), Image1->Height());
    Image1->Invalidate();
}

void TfIOPreviews::Button1Click() { Commit(); }

void TfIOPreviews::Button4Click() {
    Commit();
    Button4->SetEnabled(false);
}

void TfIOPreviews::Commit() {
    if (!Params) return;
    TIOParamsVals& p = *Params;
    const TIOPreviewsWorkingCopy& w = Work;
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
        writeColours(PNGColorsBits(w.TGAColors), ioTGA);
        break;
    case pgJ20001:
        p.J2000ColorSpace = w.J2000ColorSpace;
        p.J2000Rate = w.J2000Rate;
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
    auto form = std::make_unique<TfIOPreviews>(nullptr);
    form->DefaultLockPreview = (io.PreviewsParams & ioppDefaultLockPreview) != 0;
    form->Button4->SetVisible((io.PreviewsParams & ioppApplyButton) != 0);
    form->Params = &io.IOParams();
    form->SetSimplifiedPages(io.SimplifiedParamsDialogs);
    form->DitherMethod = io.DefaultDitherMethod();
    form->ApplyLanguage(io.MsgLanguage);
    form->SetFont(io.PreviewFont);
    form->SetSourceBitmap(io.IEBitmap());
    form->VuridAr1->Update();
    form->VuridAr2->MakeBlank();
    if (!form->SelectPages(uint16_t(pages))) return false;
    if (io.OnIOPreview) io.OnIOPreview(&io, form.get());
    const bool accepted = form->ShowModal() == mrOk;
    form->SetSourceBitmap(nullptr);
    return accepted;
}

namespace {
// The I/O component's previews call opens this dialog.
const bool previewsDialogInstalled = [] {
    IEPreviewsDialog = IEShowPreviewsDialog;
    return true;
}();
}  // namespace
