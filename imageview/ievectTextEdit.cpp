// In-place editing of text objects and memos: the view lends the object's text to an editor
// placed over it and takes the text back when editing ends.
#include <algorithm>
#include <cmath>

#include "imagecore/ieutilsSystem.h"
#include "imageview/ievect.h"

namespace {

// With no font on the record, the face is "Arial" and the style bits come from a value-initialised
// LOGFONTA; the text colour is the pen colour.
void FontFromRecord(TFont& font, const TIEVObjectRec& r, int32_t height) {
    LOGFONTA logFont = r.Font ? *r.Font : LOGFONTA{};
    font.SetName(r.Font ? GetFaceName(logFont) : std::string("Arial"));
    font.SetHeight(height);
    font.SetStyle(TFontStyles(IELogFontStyleBits(&logFont)));
    font.SetColor(r.PenColor);
}

}  // namespace

void TVuridArVect::SetEditedObject(hobj handle) {
    editedObject_ = handle;
    // The renderer's copy of the handle is kept in step with the view's.
    renderer_->EditedObject = handle;
}

void TVuridArVect::StartTextEdit() {
    TIEVObjectRec* found = editedObject_ >= 0 ? store_.GetObjRecord(editedObject_) : nullptr;
    // Anything but an editable text or memo clears the edited handle rather than opening an
    // editor.
    if (!found || !found->TextEditable || (found->Kind != ievkTEXT && found->Kind != ievkMEMO)) {
        SetEditedObject(-1);
        return;
    }
    TIEVObjectRec& r = *found;
    if (r.Kind == ievkTEXT) {
        TIEEdit& edit = *textEditor_;
        edit.SetParent(this);
        UpdateTextEditor();
        edit.OnKeyDown = [this](TObject* sender, uint16_t& key, TShiftState shift) { TextEditKeyDown(sender, key, shift); };
        // OnChange is cleared while the text is set, so TextEditChange does not fire for the
        // initial text. textBeforeChange_ then starts from it.
        edit.OnChange = nullptr;
        edit.SetText(UTF8Decode(r.Text.value_or(std::string())));
        textBeforeChange_ = edit.Text();
        edit.OnChange = [this](TObject* sender) { TextEditChange(sender); };
        edit.Show();
        if (edit.CanFocus()) edit.SetFocus();
    } else {
        TIETextControl& memo = *memoEditor_;
        memo.BackgroundBitmap = nullptr;
        memo.SetParent(this);
        UpdateTextEditor();
        memo.OnKeyDown = [this](TObject* sender, uint16_t& key, TShiftState shift) { MemoEditKeyDown(sender, key, shift); };
        // The memo's arrays are lent to the editor while it edits.
        memo.Text = r.Text ? std::move(*r.Text) : std::string();
        r.Text.reset();
        memo.HasCharFormats = r.MemoCharFormats.has_value();
        memo.CharFormats = r.MemoCharFormats ? std::move(*r.MemoCharFormats) : std::vector<int32_t>();
        r.MemoCharFormats.reset();
        memo.HasFormats = bool(r.MemoFormats);
        memo.Formats = r.MemoFormats ? std::move(*r.MemoFormats) : TIETextFormatList();
        r.MemoFormats.reset();
        memo.ResetText();
        memo.Show();
        if (memo.CanFocus()) memo.SetFocus();
    }
    if (OnActivateTextEdit) OnActivateTextEdit(this);
}

void TVuridArVect::UpdateTextEditor() {
    if (editedObject_ < 0) return;
    TIEVObjectRec* found = store_.GetObjRecord(editedObject_);
    if (!found) return;
    TIEVObjectRec& r = *found;
    int32_t left = BitmapToClientX(r.X1), top = BitmapToClientY(r.Y1);
    int32_t right = BitmapToClientX(r.X2), bottom = BitmapToClientY(r.Y2);
    if (r.Kind == ievkTEXT) {
        TIEEdit& edit = *textEditor_;
        // Bounds come from the object's corners converted to client coordinates.
        edit.SetBounds(left, top, right - left, bottom - top);
        edit.SetColor(r.BrushStyle != TBrushStyle::bsSolid ? Background() : r.BrushColor);
        int32_t lfHeight = r.Font ? r.Font->lfHeight : 0;
        // The font height is lfHeight scaled by the zoom percent, so -20 at 150% becomes -30; a
        // zero height uses the box height instead.
        FontFromRecord(edit.Font(), r, lfHeight != 0 ? int32_t(lfHeight * ZoomY() / 100.0) : bottom - top);
    } else if (r.Kind == ievkMEMO) {
        TIETextControl& memo = *memoEditor_;
        memo.SetBounds(left, top, right - left + 1, bottom - top + 1);
        std::copy(std::begin(r.MemoMargins), std::end(r.MemoMargins), memo.Margins);
        // A record without a font uses height -11.
        FontFromRecord(memo.DefaultFont(), r, r.Font ? r.Font->lfHeight : -11);
        memo.DefaultBrush().SetColor(r.BrushColor);
        memo.DefaultBrush().SetStyle(r.MemoBrushStyle);
        memo.DefaultAlignment = r.TextAlign;
        memo.BoxBrush().SetColor(r.BrushColor);
        memo.BoxBrush().SetStyle(r.BrushStyle);
        memo.SetUniformFormat(r.MemoUniformFormat);
        memo.AutoSizeHeight = r.TextAutoSize;
        memo.LineSpacing = r.MemoLineSpacing;
        memo.BorderPen().SetColor(r.MemoBorderColor);
        memo.BorderPen().SetStyle(r.MemoBorderStyle);
        memo.LineHeight = r.MemoLineHeight;
        // ZoomY is a percentage, and the memo takes it as a factor: 150 becomes 1.5.
        memo.Zoom = ZoomY() / 100.0;
    }
}

void TVuridArVect::EndTextEdit() {
    if (editedObject_ < 0) return;
    TIEVObjectRec* found = store_.GetObjRecord(editedObject_);
    if (!found) return;
    TIEVObjectRec& r = *found;
    if (r.Kind == ievkTEXT) {
        TIEEdit& edit = *textEditor_;
        // A hidden editor means editing already ended, so a second call returns early.
        if (!edit.Visible()) return;
        r.Text = UTF8Encode(edit.Text());
        if (!destroying_ && r.TextAutoSize) {
            Canvas().SetFont(edit.Font());
            // The text width in pixels is turned into bitmap units: 300 pixels at 200% zoom gives
            // a width of 150.
            r.X2 = r.X1 + int32_t(Canvas().TextWidth(std::string_view(*r.Text)) / (ZoomX() / 100.0));
        }
        edit.OnChange = nullptr;
        edit.OnKeyDown = nullptr;
        edit.Hide();
    } else if (r.Kind == ievkMEMO) {
        TIETextControl& memo = *memoEditor_;
        if (!memo.Visible()) return;
        memo.CompactFormats();
        // The height the content needs: the layout grows or shrinks the editor to it.
        if (!destroying_ && r.TextAutoSize) memo.Update();
        // The height the layout produced is converted back from zoomed pixels into bitmap units.
        if (!destroying_ && r.TextAutoSize) r.Y2 = r.Y1 + int32_t(memo.ClientHeight() / (ZoomY() / 100.0));
        r.Text = std::move(memo.Text);
        memo.Text.clear();
        // Format arrays return only if the record had them when editing began; otherwise the
        // record stays without them.
        if (memo.HasCharFormats) r.MemoCharFormats = std::move(memo.CharFormats);
        memo.CharFormats.clear();
        if (memo.HasFormats) r.MemoFormats = std::make_unique<TIETextFormatList>(std::move(memo.Formats));
        memo.Formats.clear();
        memo.HasFormats = memo.HasCharFormats = false;
        memo.OnKeyDown = nullptr;
        memo.Hide();
    } else {
        return;
    }
    if (OnDeactivateTextEdit) OnDeactivateTextEdit(this);
    // Focus returns to the view unless it is being destroyed.
    if (!destroying_ && CanFocus()) SetFocus();
    DoVectorialChanged();
}

void TVuridArVect::TextEditChange(TObject* sender) {
    (void)sender;
    TIEVObjectRec* found = editedObject_ >= 0 ? store_.GetObjRecord(editedObject_) : nullptr;
    TIEEdit& edit = *textEditor_;
    // previousText_ holds the text before the latest change, which is what Escape restores.
    previousText_ = textBeforeChange_;
    textBeforeChange_ = edit.Text();
    if (!found || !found->TextAutoSize) return;
    Canvas().SetFont(edit.Font());
    std::string text = UTF8Encode(edit.Text());
    int32_t width = Canvas().TextWidth(std::string_view(text));
    edit.SetWidth(width);
    // The width gets one "M" of slack, then is converted from pixels to bitmap units.
    found->X2 = found->X1 + int32_t((width + Canvas().TextWidth(std::string_view("M"))) / (ZoomX() / 100.0));
    FullUpdate();
}

void TVuridArVect::TextEditKeyDown(TObject* sender, uint16_t& key, TShiftState shift) {
    if (OnTextKeyDown) OnTextKeyDown(sender, key, shift);
    // Enter (13) is swallowed, ends the interaction and reports a change.
    if (key == 13) {
        key = 0;
        ResetInteraction();
        DoVectorialChanged();
    } else if (key == 27) {
        key = 0;
        // The last change is taken back, the rest kept.
        TIEEdit& edit = *textEditor_;
        // OnChange is cleared so restoring the previous text does not count as a change.
        edit.OnChange = nullptr;
        edit.SetText(previousText_);
        ResetInteraction();
    }
}

void TVuridArVect::MemoEditKeyDown(TObject* sender, uint16_t& key, TShiftState shift) {
    if (OnTextKeyDown) OnTextKeyDown(sender, key, shift);
    // Only Escape is handled for the memo; Enter is left to the editor.
    if (key == 27) {
        key = 0;
        ResetInteraction();
    }
}

void TVuridArVect::KeyDown(uint16_t& key, TShiftState shift) {
    // Escape commits any edit in progress. 113 is the F2 key, which opens the editor on the first
    // selected object if it is a text or memo.
    if (key == 27) {
        EndTextEdit();
        SetEditedObject(-1);
        FullUpdate();
    } else if (key == 113 && !store_.Selection().empty()) {
        hobj first = store_.Selection()[0];
        TIEVKind kind = store_.GetObjRecord(first)->Kind;
        if (kind == ievkTEXT || kind == ievkMEMO) {
            SetEditedObject(first);
            StartTextEdit();
            FullUpdate();
        }
    }
    // After the base handling, a single selected plug-in object also gets the key.
    TVuridArView::KeyDown(key, shift);
    if (store_.Selection().size() == 1) {
        TIEVObjectRec& r = *store_.GetObjRecord(store_.Selection()[0]);
        if (r.Kind == ievkPLUGIN && r.Plugin) r.Plugin->KeyDown(key, shift);
    }
}

void TVuridArVect::DoEnter() {
    TVuridArView::DoEnter();
    if (editedObject_ >= 0) {
        TIEVObjectRec* r = store_.GetObjRecord(editedObject_);
        // When the view regains focus, it passes the focus on to whichever editor is open.
        if (r && r->Kind == ievkMEMO && memoEditor_->Visible() && memoEditor_->CanFocus()) memoEditor_->SetFocus();
        if (r && r->Kind == ievkTEXT && textEditor_->Visible() && textEditor_->CanFocus()) textEditor_->SetFocus();
    }
    Invalidate();
}

void TVuridArVect::KillFocus() {
    TVuridArView::KillFocus();
    Invalidate();
}
