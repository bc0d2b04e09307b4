/*
 * Implements the glyph settings shared by speed and bitmap buttons, the Down and group rules of
 * speed buttons and the standard kinds of bitmap buttons. Speed-button groups live in each
 * button's own fields. SetDown and SetGroupIndex call UpdateExclusive to release the other down
 * button of the same group among the parent's controls, and SetAllowAllUp copies its value to the
 * whole group. KindDefaults maps each bitmap-button kind to a caption and a modal result, which
 * SetKind applies.
 */
#include "ui/Buttons.h"

#include "ui/Forms.h"

#include <algorithm>

namespace rt {

// --- TButtonGlyph ---

void TButtonGlyph::SetBitmap(TBitmap* v) {
    FBitmap->Assign(v);
    // The image count follows the bitmap's shape when the width divides evenly by the height: 64
    // by 16 gives 4, while 80 by 16 (five) or 50 by 16 leave NumGlyphs as it was.
    if (v && !v->Empty() && v->Width() % v->Height() == 0) {
        const int n = v->Width() / v->Height();
        if (n >= 1 && n <= 4) NumGlyphs = n;
    }
}

void TButtonGlyph::SetNumGlyphs(int v) {
    NumGlyphs = std::clamp(v, 1, 4);
}

// --- TSpeedButton ---

KVRT_PUBLISHED(TSpeedButton) {
    P.Property("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp);
    P.Property("Caption", &TSpeedButton::Caption, &TSpeedButton::SetCaption);
    P.Property("Down", &TSpeedButton::Down, &TSpeedButton::SetDown);
    P.Property("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat);
    P.Property("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph);
    P.Property("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex);
    P.Property("Layout", &TSpeedButton::Layout, &TSpeedButton::SetLayout);
    P.Property("Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin);
    P.Property("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs);
    P.Property("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing);
    P.Property("Transparent", &TSpeedButton::Transparent, &TSpeedButton::SetTransparent);
}

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 23, 22);
    FControlStyle.Exclude(csSetCaption);
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetGlyph(TBitmap* v) {
    FGlyph.SetBitmap(v);
    GlyphChanged();
}

void TSpeedButton::SetNumGlyphs(int v) {
    FGlyph.SetNumGlyphs(v);
    GlyphChanged();
}

void TSpeedButton::ShowInPeer(TControlPeer& peer) {
    TGraphicControl::ShowInPeer(peer);
    peer.SetChecked(FDown ? TPeerCheck::Checked : TPeerCheck::Unchecked);
}

void TSpeedButton::SetFlat(bool v) {
    FFlat = v;
    if (Peer()) Peer()->StyleChanged();
}

void TSpeedButton::SetDown(bool v) {
    // Outside a group a button cannot stay down, so any request becomes Up. Releasing the down
    // button of a group needs AllowAllUp; otherwise the call changes nothing.
    if (FGroupIndex == 0) v = false;
    if (v == FDown) return;
    if (FDown && !v && !FAllowAllUp) return;
    FDown = v;
    FState = v ? bsExclusive : bsUp;
    if (v) UpdateExclusive();
    if (Peer()) Peer()->SetChecked(FDown ? TPeerCheck::Checked : TPeerCheck::Unchecked);
}

void TSpeedButton::SetGroupIndex(int v) {
    if (v == FGroupIndex) return;
    FGroupIndex = v;
    // Leaving every group releases the button; joining a group while down releases whichever other
    // member was down.
    if (FGroupIndex == 0) {
        FDown = false;
        FState = bsUp;
    }
    UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool v) {
    if (v == FAllowAllUp) return;
    // Written straight into each member's field, so the loop never goes back through
    // SetAllowAllUp.
    FAllowAllUp = v;
    // The group shares the setting.
    if (FGroupIndex != 0 && Parent())
        for (int i = 0; i < Parent()->ControlCount(); ++i)
            if (auto* b = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
                b && b != this && b->FGroupIndex == FGroupIndex)
                b->FAllowAllUp = v;
}

void TSpeedButton::UpdateExclusive() {
    // Only a down button in a group under a parent forces others up. Each other down member goes
    // up through its fields and peer directly, so no group rule and no OnClick runs for it.
    if (FGroupIndex == 0 || !Parent() || !FDown) return;
    for (int i = 0; i < Parent()->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
            b && b != this && b->FGroupIndex == FGroupIndex && b->FDown) {
            b->FDown = false;
            b->FState = bsUp;
            if (b->Peer()) b->Peer()->SetChecked(TPeerCheck::Unchecked);
        }
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // bsDown marks the pressed look while the left button is held; UserClick then sets the resting
    // state.
    if (button == mbLeft && Enabled()) FState = bsDown;
    TGraphicControl::MouseDown(button, shift, x, y);
}

void TSpeedButton::UserClick() {
    if (!Enabled()) return;
    // In a group an Up button goes down, and a down one goes up only with AllowAllUp. Click
    // follows whether or not Down changed.
    if (FGroupIndex != 0) {
        if (!FDown)
            SetDown(true);
        else if (FAllowAllUp)
            SetDown(false);
    }
    FState = FDown ? bsExclusive : bsUp;
    Click();
}

// --- TBitBtn ---

namespace {
struct TKindDefaults {
    const char* Caption;
    int Result;
};
// Caption and modal result for each kind; bkCustom gives an empty caption and mrNone.
TKindDefaults KindDefaults(TBitBtnKind k) {
    switch (k) {
    case bkOK:
        return {"OK", mrOk};
    case bkCancel:
        return {"Cancel", mrCancel};
    case bkHelp:
        return {"&Help", mrNone};
    case bkYes:
        return {"&Yes", mrYes};
    case bkNo:
        return {"&No", mrNo};
    case bkClose:
        return {"&Close", mrNone};
    case bkAbort:
        return {"Abort", mrAbort};
    case bkRetry:
        return {"&Retry", mrRetry};
    case bkIgnore:
        return {"&Ignore", mrIgnore};
    case bkAll:
        return {"&All", mrAll};
    case bkCustom:
        break;
    }
    return {"", mrNone};
}
} // namespace

KVRT_PUBLISHED(TBitBtn) {
    P.Property("Glyph", &TBitBtn::Glyph, &TBitBtn::SetGlyph);
    P.Property("Kind", &TBitBtn::Kind, &TBitBtn::SetKind);
    P.Property("Layout", &TBitBtn::Layout, &TBitBtn::SetLayout);
    P.Property("Margin", &TBitBtn::Margin, &TBitBtn::SetMargin);
    P.Property("NumGlyphs", &TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs);
    P.Property("Spacing", &TBitBtn::Spacing, &TBitBtn::SetSpacing);
    P.Property("Style", &TBitBtn::Style, &TBitBtn::SetStyle);
}

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner) {}
TBitBtn::~TBitBtn() = default;

void TBitBtn::SetKind(TBitBtnKind v) {
    if (v == FKind) return;
    FKind = v;
    // bkCustom keeps the current caption, Default, Cancel and modal result.
    if (v == bkCustom) return;
    TKindDefaults d = KindDefaults(v);
    // OK and Yes become the default button, Cancel and No the cancel button; each other kind
    // clears both flags.
    SetDefault(v == bkOK || v == bkYes);
    SetCancel(v == bkCancel || v == bkNo);
    // A resource that gives its own caption keeps it.
    if (!IsLoading() || Caption().empty()) SetCaption(d.Caption);
    SetModalResult(d.Result);
}

void TBitBtn::SetGlyph(TBitmap* v) {
    FGlyph.SetBitmap(v);
    if (Peer()) Peer()->StyleChanged();
}

void TBitBtn::SetNumGlyphs(int v) {
    FGlyph.SetNumGlyphs(v);
    if (Peer()) Peer()->StyleChanged();
}

void TBitBtn::Click() {
    // A Close button on a form takes TControl::Click rather than TButton::Click and then closes
    // the form. Without a parent form it clicks like an ordinary button.
    if (FKind == bkClose) {
        if (TCustomForm* form = GetParentForm(this)) {
            TControl::Click();
            form->Close();
            return;
        }
    }
    TButton::Click();
}

} // namespace rt
