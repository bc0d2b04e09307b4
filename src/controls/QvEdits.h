#pragma once
// Edits that carry their own caption label, and reading the caption label of any edit.
#include "ui/StdCtrls.h"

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

#endif

} // namespace kvx
