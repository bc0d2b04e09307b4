#pragma once
// The module's own state controls: each behaves like the platform control of its kind, with one
// difference.
#include "ui/ComCtrls.h"
#include "ui/Controls.h"
#include "ui/ExtCtrls.h"
#include "ui/Spin.h"
#include "ui/StdCtrls.h"

#include <memory>

namespace kvx {

// A spin edit that drops a sign standing after the first character (a typed sign signs the number, so
// only a pasted "1-2" leaves one there) and stays silent while empty: OnChange fires only for a text that
// is not blank.
class TQvSpinEdit : public rt::TSpinEdit {
    KVRT_CLASS(TQvSpinEdit, rt::TSpinEdit)
public:
    explicit TQvSpinEdit(rt::TComponent* AOwner);

protected:
    void Change() override;
};

// The default state pictures of the check box (19 x 14, one image): "CHECKED", "UNCHECKED" or
// "GRAYED"; null for any other name.
std::unique_ptr<rt::TBitmap> CheckBoxBitmap(const std::string& name);

// A check box drawn entirely from three state pictures.
class TBitCheckBox : public rt::TCustomControl {
    KVRT_CLASS(TBitCheckBox, rt::TCustomControl)
public:
    explicit TBitCheckBox(rt::TComponent* AOwner);

    rt::TCheckBoxState State() const { return FState; }
    void SetState(rt::TCheckBoxState v);
    bool Checked() const { return FState == rt::cbChecked; }
    void SetChecked(bool v) { SetState(v ? rt::cbChecked : rt::cbUnchecked); }
    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool v) { FAllowGrayed = v; }
    // taRightJustify: picture left, text right of it; taLeftJustify: text from the left edge, picture at
    // the right edge.
    rt::TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(rt::TAlignment v);

    // A null bitmap puts the default picture back. A picture whose width is a whole multiple of its
    // height holds that many images (1 or 2: normal, disabled).
    rt::TBitmap* CheckedGlyph() const { return FGlyphs[rt::cbChecked].get(); }
    void SetCheckedGlyph(rt::TBitmap* v) { SetGlyph(rt::cbChecked, v); }
    rt::TBitmap* UncheckedGlyph() const { return FGlyphs[rt::cbUnchecked].get(); }
    void SetUncheckedGlyph(rt::TBitmap* v) { SetGlyph(rt::cbUnchecked, v); }
    rt::TBitmap* GrayedGlyph() const { return FGlyphs[rt::cbGrayed].get(); }
    void SetGrayedGlyph(rt::TBitmap* v) { SetGlyph(rt::cbGrayed, v); }
    int CheckedNumGlyphs() const { return FNumGlyphs[rt::cbChecked]; }
    void SetCheckedNumGlyphs(int v) { SetNumGlyphs(rt::cbChecked, v); }
    int UncheckedNumGlyphs() const { return FNumGlyphs[rt::cbUnchecked]; }
    void SetUncheckedNumGlyphs(int v) { SetNumGlyphs(rt::cbUnchecked, v); }
    int GrayedNumGlyphs() const { return FNumGlyphs[rt::cbGrayed]; }
    void SetGrayedNumGlyphs(int v) { SetNumGlyphs(rt::cbGrayed, v); }

    // Unchecked -> grayed (with AllowGrayed) or checked; checked -> unchecked; grayed -> checked.
    void Toggle();
    // Toggle, then OnClick, then the focus when the box can take it.
    void UserClick() override;
    // The caption's accelerator focuses the box and, when it got the focus, toggles it (no OnClick).
    bool AcceleratorPressed() override;
    void Paint() override;
    // The rectangle the caption is drawn in.
    rt::TRect TextRect();

protected:
    void DefaultKeyPress(rt::TKeyChar& key) override;

private:
    void SetGlyph(rt::TCheckBoxState state, rt::TBitmap* v);
    void SetNumGlyphs(rt::TCheckBoxState state, int v);
    rt::TCheckBoxState FState = rt::cbUnchecked;
    bool FAllowGrayed = false;
    rt::TAlignment FAlignment = rt::taRightJustify;
    std::unique_ptr<rt::TBitmap> FGlyphs[3];
    int FNumGlyphs[3] = {1, 1, 1};
};

// A radio button that paints its own caption over the system's.
class TQvRadioButton : public rt::TRadioButton {
    KVRT_CLASS(TQvRadioButton, rt::TRadioButton)
public:
    explicit TQvRadioButton(rt::TComponent* AOwner);
    ~TQvRadioButton() override;
    rt::TCanvas* Canvas() const { return FCanvas.get(); }
    void SetEnabled(bool v) override;
    void PaintWindow() override;
    // Where the caption starts, from the font size in points.
    static int CaptionOffset(int points);

private:
    std::unique_ptr<rt::TCanvas> FCanvas;
};

// The button a radio group makes for one item.
class TQvGroupButton : public TQvRadioButton {
    KVRT_CLASS(TQvGroupButton, TQvRadioButton)
public:
    using TQvRadioButton::TQvRadioButton;
};

// The platform radio group built from the module's radio buttons, with its own arrangement (mirrored
// when BiDiMode is right to left).
class TQvRadioGroup : public rt::TCustomRadioGroup {
    KVRT_CLASS(TQvRadioGroup, rt::TCustomRadioGroup)
public:
    explicit TQvRadioGroup(rt::TComponent* AOwner);
    void SetBounds(int left, int top, int width, int height) override;
    // Clamped to -1 .. the last item (the platform group takes an index out of range as -1).
    void SetItemIndex(int v) override;

protected:
    rt::TRadioButton* CreateButton() override;
    void ArrangeButtons() override;
};

// A page control that draws its own tabs (fixed size): OnDrawTab draws a tab when assigned; otherwise
// the active tab is filled in the active-caption colour with its text bold, the others in the
// inactive-caption colour with their text 2 pixels lower. Tab indexes count visible tabs only.
class TExtPageControl : public rt::TPageControl {
    KVRT_CLASS(TExtPageControl, rt::TPageControl)
public:
    explicit TExtPageControl(rt::TComponent* AOwner);

    int VisibleTabCount() const;
    // The page of the tabIndex-th visible tab, or null.
    rt::TTabSheet* PageOfTab(int tabIndex) const;
    // The rectangle of a tab: tabs of TabWidth x TabHeight side by side from the left.
    rt::TRect TabRect(int tabIndex) const;
    void Paint() override;

protected:
    virtual void DrawTab(int tabIndex, const rt::TRect& rect, bool active);
};

} // namespace kvx
