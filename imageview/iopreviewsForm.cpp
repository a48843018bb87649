// The saving-parameters dialog's form: its controls outside the pages, the eleven format pages
// with their controls and change bindings, and the simplified mode's sizes.
#include "imageview/iopreviews.h"

#include "imageview/ieutilsPaletteDialog.h"
#include "rtl/SysUtils.h"

namespace {

template <class T>
T* Place(TWinControl& parent, TComponent& owner, int left, int top, int width, int height) {
    // Each control is created with the given owner and placed on the given parent at the given
    // bounds.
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

// Design texts of the pages; the language replaces most of them.
const char16_t* const kTIFFPhotometrics[] = {u"WHITEISZERO/Gray", u"BLACKISZERO/Gray", u"RGB", u"RGBPALETTE",
                                             u"TRANSPMASK", u"CMYK", u"YCBCR", u"CIELAB"};
// Entry i stands for i+1 bits per sample, the mapping ComboBox5Click and ComboBox18Change apply.
const char16_t* const kGIFColors[] = {u"B/W", u"4", u"8", u"16", u"32", u"64", u"128", u"256"};

TComboBox* Combo(TWinControl& parent, TComponent& owner, int left, int top, int width,
                 std::initializer_list<const char16_t*> items) {
    TComboBox* combo = Place<TComboBox>(parent, owner, left, top, width, 21);
    // The drop-down list style allows only the listed entries, so ItemIndex is all the handlers
    // need to read.
    combo->SetStyle(TComboBoxStyle::csDropDownList);
    for (const char16_t* item : items) combo->Items().Add(A(item));
    return combo;
}

TTrackBar* Track(TWinControl& parent, TComponent& owner, int left, int top, int width, int max, int frequency) {
    TTrackBar* bar = Place<TTrackBar>(parent, owner, left, top, width, 30);
    // The handlers read the position directly as the setting: 0..100 for JPEG quality, 0..1000 for
    // the JPEG 2000 rate.
    bar->SetMax(max);
    bar->SetFrequency(frequency);
    return bar;
}

TUpDown* UpDownBeside(TWinControl& parent, TComponent& owner, TEdit& edit, int max) {
    // Placed flush against the edit's right edge, at the same top and height.
    TUpDown* upDown = Place<TUpDown>(parent, owner, edit.Left() + edit.Width(), edit.Top(), 16, edit.Height());
    // Without thousands separators, 1000 stays "1000". EditNumber can read that, while "1,000"
    // would make it fall back to its default.
    upDown->SetThousands(false);
    upDown->SetMax(max);
    upDown->SetAssociate(&edit);
    return upDown;
}

TPanel* Swatch(TWinControl& parent, TComponent& owner, int left, int top) {
    TPanel* swatch = Place<TPanel>(parent, owner, left, top, 40, 21);
    swatch->SetBevelOuter(TPanelBevel::bvLowered);
    swatch->SetParentColor(false);   // the swatch shows its own colour, not its parent's
    // The hand cursor marks the swatch as clickable; a click opens a colour picker.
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

    // Spans the whole client size set above.
    Image1 = Place<TImage>(*this, *this, 0, 0, 527, 425);
    Label1 = AddLabel(*this, *this, 8, 6, u"Source:");
    Label2 = AddLabel(*this, *this, 267, 6, u"Result:");
    VuridAr1 = Place<TVuridArView>(*this, *this, 8, 22, 252, 140);
    VuridAr2 = Place<TVuridArView>(*this, *this, 267, 22, 252, 140);
    // Both views send progress to VuridAr1Progress, so encoding by the source and decoding by the
    // result drive the one progress bar.
    for (TVuridArView* view : {VuridAr1, VuridAr2}) {
        view->SetBackground(clWhite);
        view->SetEnableAlphaChannel(true);
        view->SetOnProgress([this](TObject*, int32_t percent) { VuridAr1Progress(percent); });
    }
    VuridAr1->SetViewCursor(1782);
    VuridAr2->SetViewCursor(1780);
    // Only the source view reports view changes; the result view follows it.
    VuridAr1->OnViewChange = [this](TObject*, int32_t) { VuridAr1ViewChange(); };

    PageControl1 = Place<TPageControl>(*this, *this, 8, 168, 511, 222);
    PageControl1->SetHotTrack(true);
    PageControl1->OnChanging = [this](TObject*, bool& allow) { PageControl1Changing(allow); };
    PageControl1->OnChange = [this](TObject*) { PageControl1Change(); };

    // The bottom row's vertical positions follow this check box; PlaceBottomRow lines them up from
    // its top.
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
    // OK and Cancel close the modal dialog through their modal results; OK also runs Button1Click.
    Button1->SetModalResult(mrOk);
    Button1->OnClick = [this](TObject*) { Button1Click(); };
    Button2 = Place<TButton>(*this, *this, 444, 396, 75, 23);
    Button2->SetCaption(u"Cancel");
    Button2->SetCancel(true);
    Button2->SetModalResult(mrCancel);
    ColorDialog1 = new TColorDialog(this);

    // Must run before the code below, which uses the track bars created there, and before
    // FormResize lays out the pages.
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
    // Returns false when the picker is cancelled, leaving color untouched. Otherwise it hands back
    // the chosen entry.
    PickPaletteColor = [](const TRGB* palette, int32_t count, const WideString& cancelCaption, TColor& color) {
        TVuridArPaletteDialog picker;
        picker.SetPalette(palette, count);
        picker.SetCancelCaption(cancelCaption);
        if (!picker.Execute()) return false;
        color = picker.Color();
        return true;
    };
    for (TTrackBar* bar : {TrackBar13, TrackBar2, TrackBar1}) bar->SetThumbLength(10);
    // Apply stays disabled until a change handler enables it.
    Button4->SetEnabled(false);
    FormResize();
}

TfIOPreviews::~TfIOPreviews() {
    // The source view lets go of the caller's image before the views go.
    if (VuridAr1) VuridAr1->AttachExternalBitmap(nullptr);
}

void TfIOPreviews::CreatePages() {
    // The array order must follow the page ids: each index is used as a page id for the named
    // pointer, for sheets_ and for the size labels. Reordering it would put captions and controls
    // on the wrong pages.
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
        // The simplified pages hold only one or two rows of controls, so their sizes sit at 61
        // instead of 130.
        const bool simplifiedOnly = page == pgJPEG2 || page == pgTIFF2 || page == pgGIF2;
        const int top = simplifiedOnly ? 61 : 130;
        // The normal TIFF page has its text fields on the right, so its sizes go under the lists.
        const int left = page == pgTIFF1 ? 8 : 220;
        // The normal TIFF page gets captions at 8 and 110; every other page gets them at 220 and
        // 360.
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
    // The text is set before this page's change bindings are attached below, so no handler runs
    // for it.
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
    // Every control on the normal JPEG page leads to TrackBar13Change, which reads them all. The
    // two edits go through Edit22Change, which moves the track bar first.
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
    // ComboBox2Click and IsGrayPhotometric depend on this order: 0 and 1 are gray, 2 RGB, 3
    // palette and 5 CMYK.
    for (const char16_t* text : kTIFFPhotometrics) ComboBox3->Items().Add(A(text));
    Label19 = AddLabel(tiff1, *this, 8, 86, u"C&olors:");
    // ComboBox2Click uses these positions: 0 black and white, 1 sixteen colours, 2 for 256, 4 full
    // colour.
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
        // All three combo boxes and the eight edits pass themselves as the sender. Only ComboBox3
        // and ComboBox4 trigger the photometric and colour coupling.
        static_cast<TComboBox*>(control)->OnChange = [this](TObject* sender) { ComboBox2Click(sender); };
    }
    for (TEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8})
        edit->OnChange = [this](TObject* sender) { ComboBox2Click(sender); };

    // TIFF, simplified page.
    TTabSheet& tiff2 = *TabSheetTIFF2;
    Label81 = AddLabel(tiff2, *this, 8, 8, u"&Compression:");
    ComboBox16 = Combo(tiff2, *this, 100, 4, 124, {});
    Label82 = AddLabel(tiff2, *this, 8, 34, u"C&olors:");
    // ComboBox16Change selects entry 0 for the CCITT compressions and entry 3 for JPEG.
    ComboBox17 = Combo(tiff2, *this, 100, 30, 124, {u"2", u"16", u"256", u"16777216"});
    // Both pass themselves as the sender so ComboBox16Change can tell which list changed.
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
    // The delay edit is stored as an integer count of the shown unit.
    LabelDelayUnit = AddLabel(*GroupBox2, *this, 186, 20, u"1/100 s");
    Label31 = AddLabel(*GroupBox2, *this, 8, 46, u"&Horiz. Position:");
    Edit10 = Place<TEdit>(*GroupBox2, *this, 130, 42, 50, 21);
    Label32 = AddLabel(*GroupBox2, *this, 8, 72, u"&Vert. Position:");
    Edit11 = Place<TEdit>(*GroupBox2, *this, 130, 68, 50, 21);
    ComboBox5->OnChange = [this](TObject*) { ComboBox5Click(); };
    CheckBox4->OnClick = [this](TObject*) { ComboBox5Click(); };
    CheckBox5->OnClick = [this](TObject*) { ComboBox5Click(); };
    // Each GIF edit reruns ComboBox5Click, which stores all of them without a preview unless bits
    // or interlacing changed.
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
    // Entry 1, RLE, is stored as compression 1 by ComboBox6Change.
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
    // Same entries as the TGA list; both are mapped through PNGColorsBits.
    ComboBox10 = Combo(png, *this, 100, 4, 70, {u"B/W", u"256", u"16M"});
    Label54 = AddLabel(png, *this, 8, 34, u"&Background:");
    Panel1 = Swatch(png, *this, 100, 30);
    CheckBox6 = Place<TCheckBox>(png, *this, 8, 58, 150, 17);
    CheckBox6->SetCaption(u"I&nterlaced");
    GroupBox3 = Place<TGroupBox>(png, *this, 222, 0, 273, 100);
    GroupBox3->SetCaption(u" Advanced ");
    Label55 = AddLabel(*GroupBox3, *this, 8, 20, u"&Filter");
    // The entry's index is stored as PNGFilter.
    ComboBox11 = Combo(*GroupBox3, *this, 110, 16, 80, {u"None", u"Sub", u"Paeth"});
    Label56 = AddLabel(*GroupBox3, *this, 8, 46, u"Co&mpression");
    // Entry indices 0 to 9 are stored directly as PNGCompression.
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
    // With a maximum of 1000, each tick every 20 positions is a rate step of 0.02.
    TrackBar1 = Track(j2000, *this, 160, 0, 200, 1000, 20);
    Label71 = AddLabel(j2000, *this, 8, 40, u"P&hotometric:");
    ComboBox15 = Combo(j2000, *this, 100, 36, 100, {u"GrayScale", u"RGB", u"YCbCr"});
    TrackBar1->OnChange = [this](TObject*) { TrackBar1Change(); };
    ComboBox15->OnChange = [this](TObject*) { TrackBar1Change(); };
    Edit15->OnChange = [this](TObject*) { Edit15Change(); };
}

// The factors are pixel counts at 96 dpi divided by 96, rounded to seven places, so a bare
// truncation would fall one pixel short.
int TfIOPreviews::DpiScaled(double inches) { return int(IEScreenDpiY * inches + 1e-4); }

void TfIOPreviews::PlaceBottomRow() {
    // With the check box at 398, this puts the bar at 401 and the buttons at 396, as the
    // constructor placed them.
    const int top = chkLockPreview->Top();
    ProgressBar1->SetTop(top + 3);
    for (TButton* button : {Button3, Button4, Button1, Button2}) button->SetTop(top - 2);
}

void TfIOPreviews::SetSimplifiedPages(bool value) {
    SimplifiedPages = value;
    // Turning simplified mode off only records the flag; the sizes are not restored here.
    if (!value) return;
    // At 96 dpi, 1.2708333 gives 121.9999968, which the small offset lifts to 122; 3.75 gives 360.
    PageControl1->SetHeight(DpiScaled(1.2708333));
    SetHeight(DpiScaled(3.75));
}
