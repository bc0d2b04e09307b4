#pragma once
// The look-up button: a glyph button that stands right of an input control and asks the form for that
// control's F2 look-up.
#include "controls/GlyphButtons.h"
#include "ui/Messages.h"

namespace kvx {

// The look-up request, sent synchronously to the window of the input control's form: first parameter
// 0, second the input control. The form handles it as the F2 key in that control.
inline constexpr uint32_t WM_LOOKUPREQUEST = rt::WM_USER + 10;
inline constexpr const char* F2ButtonTwiceError = "不能同时有两个 F2Button 指到同一个 Edit.";

// Sends the look-up request for control to its form; false when control has no form or no window.
bool SendLookupRequest(rt::TWinControl* control);
// Focuses control when it can take the focus, and sends the look-up request when it has the focus.
bool FocusAndRequestLookup(rt::TWinControl* control);

class TF2Button : public TGSpeedButton {
    KVRT_CLASS(TF2Button, TGSpeedButton)
public:
    explicit TF2Button(rt::TComponent* AOwner);

    // Refuses a control another look-up button under the same parent already serves (error dialog).
    rt::TWinControl* F2Control() const { return FF2Control.get(); }
    void SetF2Control(rt::TWinControl* v);
    bool AutoAlign() const { return FAutoAlign; }
    void SetAutoAlign(bool v);
    int Gap() const { return FGap; }
    void SetGap(int v);

    // Square, as high as F2Control, Gap pixels right of it.
    void Align();
    void Click() override;

private:
    rt::TComponentPtr<rt::TWinControl> FF2Control;
    bool FAutoAlign = true;
    int FGap = 2;
};

} // namespace kvx
