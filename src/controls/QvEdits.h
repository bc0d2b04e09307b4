#pragma once
// Edits that carry their own caption label, and reading the caption label of any edit.
#include "controls/GlyphButtons.h"
#include "ui/DBCtrls.h"
#include "ui/StdCtrls.h"

#include <memory>

#include <string>

namespace kvx {

// The caption of the label that describes edit: its own label for a labelled edit, else the first
// label under the same parent whose focus control is edit; empty when there is none.
std::string EditCaptionLabel(const rt::TControl* edit);

#if KVX_LABELLED_EDITS

KVRT_ENUM(TLabelPosition, lpAbove, lpBelow, lpLeft, lpRight)

// An edit with a label named "EditLabel" that follows it: placed on the chosen side whenever the edit's
// bounds, caption, side or spacing change, with the edit's parent, enabled state and visibility.
class TQvEdit : public rt::TEdit {
    KVRT_CLASS(TQvEdit, rt::TEdit)
public:
    explicit TQvEdit(rt::TComponent* AOwner);

    rt::TLabel* EditLabel() const { return FEditLabel.get(); }
    // The label's caption.
    std::string Caption() const;
    void SetCaption(const std::string& v);
    TLabelPosition LabelPosition() const { return FLabelPosition; }
    void SetLabelPosition(TLabelPosition v);
    // Negative values are ignored.
    int LabelSpacing() const { return FLabelSpacing; }
    void SetLabelSpacing(int v);

    void SetBounds(int left, int top, int width, int height) override;
    void SetParent(rt::TWinControl* parent) override;
    void SetEnabled(bool v) override;
    void SetVisible(bool v) override;

    void PlaceLabel();

private:
    rt::TComponentPtr<rt::TLabel> FEditLabel;
    TLabelPosition FLabelPosition = lpLeft;
    int FLabelSpacing = 4;
};

// A labelled edit showing and editing the field DataField of the dataset of DataSource, as the
// runtime's data-aware edit does (ui/DBCtrls.h); without a data source it is a plain labelled edit.
class TQvDBEdit : public TQvEdit {
    KVRT_CLASS(TQvDBEdit, TQvEdit)
public:
    explicit TQvDBEdit(rt::TComponent* AOwner);
    ~TQvDBEdit() override;

    rt::TDataSource* DataSource() const { return FBinding->DataSource(); }
    void SetDataSource(rt::TDataSource* v) { FBinding->SetDataSource(v); }
    std::string DataField() const { return FBinding->DataField(); }
    void SetDataField(const std::string& v) { FBinding->SetDataField(v); }
    rt::TField* Field() const { return FBinding->Field(); }

protected:
    bool CanInsert(const std::string& text) const override;
    void DefaultKeyPress(rt::TKeyChar& key) override;
    void DefaultKeyDown(rt::Word& key, rt::TShiftState shift) override;
    void Change() override;
    void DoEnter() override;
    void DoExit() override;

private:
    std::unique_ptr<rt::TEditDataBinding> FBinding;
};

// A labelled data edit with its own look-up button (a flat glyph button named "F2Button", glyph 8)
// standing ButtonSpacing pixels right of it, square, as high as the edit. A click on the button runs
// OnDialog (Sender: the edit) when assigned; otherwise it focuses the edit and asks the form for its
// look-up.
class TQvBtnDBEdit : public TQvDBEdit {
    KVRT_CLASS(TQvBtnDBEdit, TQvDBEdit)
public:
    explicit TQvBtnDBEdit(rt::TComponent* AOwner);

    TGSpeedButton* Button() const { return FButton.get(); }
    int ButtonSpacing() const { return FButtonSpacing; }
    void SetButtonSpacing(int v);
    int GlyphIndex() const { return FGlyphIndex; }
    void SetGlyphIndex(int v);
    std::string ButtonHint() const;
    void SetButtonHint(const std::string& v);
    rt::TNotifyEvent OnDialog;

    void SetBounds(int left, int top, int width, int height) override;
    void SetParent(rt::TWinControl* parent) override;
    void SetEnabled(bool v) override;
    void SetVisible(bool v) override;

    void PlaceButton();
    void ButtonClicked(rt::TObject* sender);

private:
    rt::TComponentPtr<TGSpeedButton> FButton;
    int FButtonSpacing = 2;
    int FGlyphIndex = 8;
};

#endif

} // namespace kvx
