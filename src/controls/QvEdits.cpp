#include "controls/QvEdits.h"

namespace kvx {

using namespace rt;

std::string EditCaptionLabel(const TControl* edit) {
    if (!edit) return {};
#if KVX_LABELLED_EDITS
    if (auto* own = dynamic_cast<const TQvEdit*>(edit)) return own->Caption();
#endif
    TWinControl* parent = edit->Parent();
    if (!parent) return {};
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

#endif

} // namespace kvx
