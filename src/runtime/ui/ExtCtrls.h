/*
 * Declares the extra controls: a panel whose client area is inset by its border and bevels, a
 * radio group that owns its item list and a list of buttons built from it, a splitter, a paint box
 * that draws through OnPaint, a bevel and an image that owns its picture. Most accessors just read
 * or write a field. The setters defined in ExtCtrls.cpp clamp their values or trigger realignment
 * and relayout.
 */
#pragma once
// Panels, radio groups, splitters, bevels and images.
#include "ui/StdCtrls.h"
#include "ui/Timers.h"
#include <memory>

#include <vector>

namespace rt {

KVRT_ENUM(TResizeStyle, rsNone, rsLine, rsUpdate, rsPattern)
KVRT_ENUM(TBevelShape, bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer)
KVRT_ENUM(TBevelStyle, bsLowered, bsRaised)

class TCustomPanel : public TCustomControl {
    KVRT_CLASS(TCustomPanel, TCustomControl)
public:
    explicit TCustomPanel(TComponent* AOwner);
    TAlignment Alignment() const { return FAlignment; }
    // Alignment, BorderStyle, FullRepaint and Locked only store the value. Unlike the bevel and
    // border setters, they do not call Realign, even though AdjustClientRect reads FBorderStyle.
    void SetAlignment(TAlignment v) { FAlignment = v; }
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut v);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut v);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int v);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int v);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle v) { FBorderStyle = v; }
    bool FullRepaint() const { return FFullRepaint; }
    void SetFullRepaint(bool v) { FFullRepaint = v; }
    bool Locked() const { return FLocked; }
    void SetLocked(bool v) { FLocked = v; }
    // Shrinks rect on every side by the combined border, bevel and single-border inset.
    void AdjustClientRect(TRect& rect) const override;

private:
    TAlignment FAlignment = taCenter;
    TBevelCut FBevelInner = bvNone;
    // With these defaults, one raised outer bevel of width 1, a new panel's client area is inset
    // by 1 pixel.
    TBevelCut FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TFormBorderStyle FBorderStyle = bsNone;
    bool FFullRepaint = true;
    bool FLocked = false;
};

class TPanel : public TCustomPanel {
    KVRT_CLASS(TPanel, TCustomPanel)
public:
    explicit TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}
};

// A group box of radio buttons, one per item. ItemIndex set in code (after loading) checks the button
// and fires OnClick, as a click on a button does.
class TCustomRadioGroup : public TCustomGroupBox {
    KVRT_CLASS(TCustomRadioGroup, TCustomGroupBox)
public:
    explicit TCustomRadioGroup(TComponent* AOwner);
    ~TCustomRadioGroup() override;
    TStringsObject* Items() const { return FItems.get(); }
    // The list object is never replaced: SetItems passes v to the owned list's Assign, so the
    // pointer returned by Items stays valid for the group's lifetime.
    void SetItems(TStringsObject* v) { FItems->Assign(v); }
    int ItemIndex() const { return FItemIndex; }
    // -1 means no item is selected. Out-of-range values become -1 once loading is over.
    virtual void SetItemIndex(int v);
    int Columns() const { return FColumns; }
    void SetColumns(int v);
    int ButtonCount() const { return static_cast<int>(FButtons.size()); }
    // Throws EListError for an index outside 0 to ButtonCount()-1.
    TRadioButton* Buttons(int index) const;
    void Loaded() override;

protected:
    // Creates the button of one item; the module's radio group makes its own kind.
    virtual TRadioButton* CreateButton();
    // Places the buttons; the module's radio group arranges its own way.
    virtual void ArrangeButtons();

private:
    void ItemsChanged();
    void ShowInPeer(TControlPeer& peer) override;
    // Declared before FItems, so the destructor resets it explicitly to release it before the
    // list.
    std::unique_ptr<TItemsLink> FItemsLink;
    void ButtonClicked(TObject* sender);
    std::unique_ptr<TStringsObject> FItems;
    // These are raw pointers. Buttons come from CreateButton and are freed with Free when the item
    // count shrinks; button i always shows item i.
    std::vector<TRadioButton*> FButtons;
    int FItemIndex = -1;
    int FColumns = 1;
    // True while ItemsChanged or SetItemIndex sets checks, so ButtonClicked ignores those changes.
    bool FUpdating = false;
};

class TRadioGroup : public TCustomRadioGroup {
    KVRT_CLASS(TRadioGroup, TCustomRadioGroup)
public:
    explicit TRadioGroup(TComponent* AOwner) : TCustomRadioGroup(AOwner) {}
};

// A surface the module draws on in OnPaint, through Canvas.
class TPaintBox : public TGraphicControl {
    KVRT_CLASS(TPaintBox, TGraphicControl)
public:
    explicit TPaintBox(TComponent* AOwner);
    // Painting passes this control to OnPaint as the sender.
    void Paint() override { OnPaint(this); }
    TNotifyEvent OnPaint;
};

class TSplitter : public TGraphicControl {
    KVRT_CLASS(TSplitter, TGraphicControl)
public:
    explicit TSplitter(TComponent* AOwner);
    bool AutoSnap() const { return FAutoSnap; }
    void SetAutoSnap(bool v) { FAutoSnap = v; }
    bool Beveled() const { return FBeveled; }
    void SetBeveled(bool v) { FBeveled = v; }
    int MinSize() const { return FMinSize; }
    // Any value is stored; MoveBy uses it as the smallest size it gives the sized control.
    void SetMinSize(int v) { FMinSize = v; }
    TResizeStyle ResizeStyle() const { return FResizeStyle; }
    void SetResizeStyle(TResizeStyle v) { FResizeStyle = v; }
    // Moves the splitter by delta pixels as a drag would: the control it sizes grows or shrinks (never
    // below MinSize), then OnMoved.
    void MoveBy(int delta);
    // Fired by MoveBy only after a control was actually resized.
    TNotifyEvent OnMoved;

private:
    // Returns null when the splitter has no parent or no visible same-aligned control touches its
    // edge.
    TControl* FindSizedControl() const;
    bool FAutoSnap = true;
    bool FBeveled = false;
    int FMinSize = 30;
    TResizeStyle FResizeStyle = rsPattern;
};

class TBevel : public TGraphicControl {
    KVRT_CLASS(TBevel, TGraphicControl)
public:
    explicit TBevel(TComponent* AOwner);
    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape v) { FShape = v; }
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle v) { FStyle = v; }

private:
    TBevelShape FShape = bsBox;
    TBevelStyle FStyle = bsLowered;
};

class TImage : public TGraphicControl {
    KVRT_CLASS(TImage, TGraphicControl)
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;
    TPicture* Picture() const { return FPicture.get(); }
    void SetPicture(TPicture* v) { FPicture->Assign(v); }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v) { FAutoSize = v; }
    bool Center() const { return FCenter; }
    void SetCenter(bool v) { FCenter = v; }
    bool Stretch() const { return FStretch; }
    void SetStretch(bool v) { FStretch = v; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v) { FTransparent = v; }

private:
    // Owned by the image; SetPicture assigns into this object rather than replacing it.
    std::unique_ptr<TPicture> FPicture;
    bool FAutoSize = false;
    bool FCenter = false;
    bool FStretch = false;
    bool FTransparent = false;
};

} // namespace rt
