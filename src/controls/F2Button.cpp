/*
 * Implements the look-up button and the helpers that ask a control's form for its F2 look-up. A
 * click focuses F2Control and sends WM_LOOKUPREQUEST to the form's window only if the focus really
 * landed there. Setting F2Control, AutoAlign or Gap places the button again.
 */
#include "controls/F2Button.h"

#include "ui/Dialogs.h"
#include "ui/Forms.h"

#include <algorithm>

namespace kvx {

using namespace rt;

// SendMessage waits until the form has handled the request. The answer is true once it is sent,
// whatever the form did with it.
bool SendLookupRequest(TWinControl* control) {
    if (!control) return false;
    TCustomForm* form = GetParentForm(control);
    if (!form) return false;
    SendMessage(form->Handle(), WM_LOOKUPREQUEST, 0, reinterpret_cast<LPARAM>(control));
    return true;
}

// A disabled control, or one that did not take the focus, gets no request.
bool FocusAndRequestLookup(TWinControl* control) {
    if (!control || !control->Enabled()) return false;
    if (control->CanFocus()) control->SetFocus();
    if (!control->Focused()) return false;
    return SendLookupRequest(control);
}

KVRT_PUBLISHED(TF2Button) {
    P.Property("F2Control", &TF2Button::F2Control, &TF2Button::SetF2Control);
    P.Property("AutoAlign", &TF2Button::AutoAlign, &TF2Button::SetAutoAlign);
    P.Property("Gap", &TF2Button::Gap, &TF2Button::SetGap);
}

TF2Button::TF2Button(TComponent* AOwner) : TGSpeedButton(AOwner) {
    SetFlat(true);
    SetGlyphIndex(8);
}

void TF2Button::SetF2Control(TWinControl* v) {
    if (v == F2Control()) return;
    if (v) {
        if (TWinControl* parent = Parent()) {
            // The first button already serving v ends the scan, and the new control is refused.
            for (int i = 0; i < parent->ComponentCount(); ++i) {
                auto* other = dynamic_cast<TF2Button*>(parent->Components(i));
                if (!other || other->F2Control() != v) continue;
                if (other != this) MessageDlg(F2ButtonTwiceError, mtError, TMsgDlgButtons{mbOK});
                return;
            }
        }
    }
    FF2Control = v;
    Align();
}

void TF2Button::SetAutoAlign(bool v) {
    FAutoAlign = v;
    Align();
}

void TF2Button::SetGap(int v) {
    FGap = std::clamp(v, 0, 255); // a byte
    Align();
}

void TF2Button::Align() {
    TWinControl* c = F2Control();
    if (!c || !FAutoAlign) return;
    // The button is a square as high as the control. Example: Left 100, Width 120, Gap 2, Height
    // 21 gives a 21×21 button at x=222.
    const int h = c->Height();
    SetBounds(c->Left() + c->Width() + FGap, c->Top(), h, h);
}

void TF2Button::Click() {
    TGSpeedButton::Click();
    FocusAndRequestLookup(F2Control());
}

} // namespace kvx
