/*
 * EditCaptionLabel finds the text that names an edit. Under KVX_LABELLED_EDITS a TQvEdit's own
 * label answers; otherwise it is the first label among the parent's controls whose FocusControl is
 * the edit. Under that switch the file also builds three stacked edits. TQvEdit owns a label and
 * keeps it beside itself, TQvDBEdit passes keys, changes and focus to a data binding, and
 * TQvBtnDBEdit adds a glyph button on its right that opens a dialog or the F2 look-up. Each
 * companion control follows the edit's parent, enabled and visible state, and is placed again
 * whenever the edit's bounds change.
 */
#include "controls/QvEdits.h"

#include "controls/F2Button.h"

namespace kvx {

using namespace rt;

std::string EditCaptionLabel(const TControl* edit) {
    if (!edit) return {};
#if KVX_LABELLED_EDITS
    // A TQvEdit answers with its own label's caption, even an empty one, and no other label is
    // searched for.
    if (auto* own = dynamic_cast<const TQvEdit*>(edit)) return own->Caption();
#endif
    TWinControl* parent = edit->Parent();
    if (!parent) return {};
    // Child controls are searched here, not owned components.
    for (int i = 0; i < parent->ControlCount(); ++i) {
        auto* label = dynamic_cast<TCustomLabel*>(parent->Controls(i));
        if (label && label->FocusControl() == edit) return label->Caption();
    }
    return {};
}

#if KVX_LABELLED_EDITS

KVRT_PUBLISHED(TQvEdit) {
    P.Property("Caption", &TQvEdit::Caption, &TQvEdit::SetCaption);
    P.Property("LabelPosition", &TQvEdit::LabelPosition, &TQvEdit::SetLabelPosition);
    P.Property("LabelSpacing", &TQvEdit::LabelSpacing, &TQvEdit::SetLabelSpacing);
}

// The edit owns the label, and the label points back at it. The label gets its parent only when
// the edit gets one (SetParent).
TQvEdit::TQvEdit(TComponent* AOwner) : TEdit(AOwner) {
    auto* label = New<TLabel>(this);
    label->SetName("EditLabel");
    label->SetCaption("");
    label->SetFocusControl(this);
    FEditLabel = label;
}

std::string TQvEdit::Caption() const {
    return FEditLabel ? FEditLabel->Caption() : std::string();
}

void TQvEdit::SetCaption(const std::string& v) {
    if (!FEditLabel) return;
    FEditLabel->SetCaption(v);
    PlaceLabel();
}

void TQvEdit::SetLabelPosition(TLabelPosition v) {
    FLabelPosition = v;
    PlaceLabel();
}

void TQvEdit::SetLabelSpacing(int v) {
    // A negative spacing is ignored and the old one kept.
    if (v < 0) return;
    FLabelSpacing = v;
    PlaceLabel();
}

void TQvEdit::SetBounds(int left, int top, int width, int height) {
    TEdit::SetBounds(left, top, width, height);
    PlaceLabel();
}

void TQvEdit::SetParent(TWinControl* parent) {
    TEdit::SetParent(parent);
    // The label takes the edit's parent, so the edit's Left and Top used in PlaceLabel are in the
    // label's own coordinates.
    if (FEditLabel) FEditLabel->SetParent(parent);
    PlaceLabel();
}

void TQvEdit::SetEnabled(bool v) {
    TEdit::SetEnabled(v);
    if (FEditLabel) FEditLabel->SetEnabled(v);
}

void TQvEdit::SetVisible(bool v) {
    TEdit::SetVisible(v);
    if (FEditLabel) FEditLabel->SetVisible(v);
}

// The label keeps its size, and nothing is clamped at 0. Example for lpLeft: L=100, T=40, H=21,
// w=50, h=13, S=3 gives left 47, top 44.
void TQvEdit::PlaceLabel() {
    TLabel* label = FEditLabel.get();
    if (!label) return;
    const int L = Left(), T = Top(), W = Width(), H = Height();
    const int w = label->Width(), h = label->Height(), S = FLabelSpacing;
    switch (FLabelPosition) {
    case lpAbove:
        label->SetBounds(L, T - h - S, w, h);
        break;
    case lpBelow:
        label->SetBounds(L, T + H + S, w, h);
        break;
    case lpLeft:
        label->SetBounds(L - w - S, T + (H - h) / 2, w, h);
        break;
    case lpRight:
        label->SetBounds(L + W + S, T + (H - h) / 2, w, h);
        break;
    }
}

KVRT_PUBLISHED(TQvDBEdit) {
    P.Property("DataField", &TQvDBEdit::DataField, &TQvDBEdit::SetDataField);
    P.Property("DataSource", &TQvDBEdit::DataSource, &TQvDBEdit::SetDataSource);
}

TQvDBEdit::TQvDBEdit(TComponent* AOwner)
    : TQvEdit(AOwner), FBinding(std::make_unique<TEditDataBinding>(this)) {}

TQvDBEdit::~TQvDBEdit() = default;

// Text goes in only when both the binding and the plain edit allow it.
bool TQvDBEdit::CanInsert(const std::string& text) const {
    return FBinding->CanChange() && TQvEdit::CanInsert(text);
}

void TQvDBEdit::DefaultKeyPress(TKeyChar& key) {
    // The binding may set the key to zero to consume it; the edit then never sees it.
    FBinding->KeyPress(key);
    if (key) TQvEdit::DefaultKeyPress(key);
}

void TQvDBEdit::DefaultKeyDown(Word& key, TShiftState shift) {
    FBinding->KeyDown(key);
    if (key) TQvEdit::DefaultKeyDown(key, shift);
}

void TQvDBEdit::Change() {
    // The binding hears of the change before the base edit's change handling runs.
    FBinding->Changed();
    TQvEdit::Change();
}

void TQvDBEdit::DoEnter() {
    FBinding->Enter();
    TQvEdit::DoEnter();
}

void TQvDBEdit::DoExit() {
    FBinding->Exit();
    TQvEdit::DoExit();
}

KVRT_PUBLISHED(TQvBtnDBEdit) {
    P.Property("ButtonHint", &TQvBtnDBEdit::ButtonHint, &TQvBtnDBEdit::SetButtonHint);
    P.Property("ButtonSpacing", &TQvBtnDBEdit::ButtonSpacing, &TQvBtnDBEdit::SetButtonSpacing);
    P.Property("GlyphIndex", &TQvBtnDBEdit::GlyphIndex, &TQvBtnDBEdit::SetGlyphIndex);
    P.Property("OnDialog", &TQvBtnDBEdit::OnDialog, &TQvBtnDBEdit::OnDialog);
    P.Method<&TQvBtnDBEdit::ButtonClicked>("ButtonClicked");
}

// The button owned by the edit starts with the index held in FGlyphIndex, and its clicks go to
// ButtonClicked.
TQvBtnDBEdit::TQvBtnDBEdit(TComponent* AOwner) : TQvDBEdit(AOwner) {
    auto* button = New<TGSpeedButton>(this);
    button->SetName("F2Button");
    button->SetFlat(true);
    button->SetGlyphIndex(FGlyphIndex);
    button->OnClick = Handler<&TQvBtnDBEdit::ButtonClicked>(this);
    FButton = button;
}

std::string TQvBtnDBEdit::ButtonHint() const {
    return FButton ? FButton->Hint() : std::string();
}

void TQvBtnDBEdit::SetButtonHint(const std::string& v) {
    if (FButton) FButton->SetHint(v);
}

void TQvBtnDBEdit::SetButtonSpacing(int v) {
    FButtonSpacing = v;
    PlaceButton();
}

void TQvBtnDBEdit::SetGlyphIndex(int v) {
    // The index is stored even while there is no button.
    if (FButton) FButton->SetGlyphIndex(v);
    FGlyphIndex = v;
}

void TQvBtnDBEdit::SetBounds(int left, int top, int width, int height) {
    TQvDBEdit::SetBounds(left, top, width, height);
    // The base call already places the label; the button is placed after it.
    PlaceButton();
}

void TQvBtnDBEdit::SetParent(TWinControl* parent) {
    TQvDBEdit::SetParent(parent);
    if (FButton) FButton->SetParent(parent);
    PlaceButton();
}

void TQvBtnDBEdit::SetEnabled(bool v) {
    TQvDBEdit::SetEnabled(v);
    if (FButton) FButton->SetEnabled(v);
}

void TQvBtnDBEdit::SetVisible(bool v) {
    TQvDBEdit::SetVisible(v);
    if (FButton) FButton->SetVisible(v);
}

void TQvBtnDBEdit::PlaceButton() {
    if (!FButton) return;
    // Same rule as TF2Button::Align: a square as high as the edit, ButtonSpacing pixels right of
    // it.
    FButton->SetBounds(Left() + Width() + FButtonSpacing, Top(), Height(), Height());
}

void TQvBtnDBEdit::ButtonClicked(TObject*) {
    // An assigned OnDialog replaces the look-up entirely. Without one, the edit focuses itself and
    // asks its form for the F2 look-up.
    if (OnDialog) {
        OnDialog(this);
        return;
    }
    FocusAndRequestLookup(this);
}

#endif

} // namespace kvx
