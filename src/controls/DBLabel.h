#pragma once
// The attached label: stands beside an input control and can take its caption from the control's data
// field.
#include "ui/StdCtrls.h"

namespace kvx {

KVRT_ENUM(TPos, psTop, psLeft, psRight, psBottom)

inline constexpr const char* DBLabelTwiceError = "不能同时有两个 DBLabel 指到同一个 Control.";
inline constexpr const char* DBLabelDefaultCaption = "挂靠标签";

class TDBLabel : public rt::TLabel {
    KVRT_CLASS(TDBLabel, rt::TLabel)
public:
    explicit TDBLabel(rt::TComponent* AOwner);

    // Refuses a control another attached label under the same parent already describes (error dialog).
    rt::TWinControl* FocusControl() const { return rt::TLabel::FocusControl(); }
    void SetFocusControl(rt::TWinControl* v);
    bool AutoAlign() const { return FAutoAlign; }
    void SetAutoAlign(bool v);
    bool AutoCaption() const { return FAutoCaption; }
    void SetAutoCaption(bool v);
    int Gap() const { return FGap; }
    void SetGap(int v);
    TPos Pos() const { return FPos; }
    void SetPos(TPos v);

    // Caption from the control's data field (when AutoCaption), then the place beside it (when AutoAlign).
    void Realign();
    // Once a resource is read: its references (the control, the control's data source) are resolved.
    void Loaded() override;

private:
    void UpdateCaption();
    void UpdatePlace();
    bool FAutoAlign = true;
    bool FAutoCaption = true;
    int FGap = 4;
    TPos FPos = psLeft;
};

} // namespace kvx
