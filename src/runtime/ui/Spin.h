#pragma once
// The spin edit: an edit for a whole number with up and down buttons.
//
// Value reads the text as a number (0, kept in range, when it is not one: a lone sign or an emptied
// edit) and keeps it within MinValue..MaxValue when the two differ; setting Value writes the text. Typing
// accepts digits and signs only. A sign sets the sign of the number wherever the caret stands, and a
// minus only where the range holds negative numbers; a digit typed into a lone zero takes its place. Up
// and Down (keys or buttons) step by Increment and stop at the limits; leaving the control puts an
// out-of-range value back in range.
#include "ui/StdCtrls.h"

namespace rt {

class TSpinEdit : public TCustomEdit {
    KVRT_CLASS(TSpinEdit, TCustomEdit)
public:
    explicit TSpinEdit(TComponent* AOwner);

    int MinValue() const { return FMinValue; }
    void SetMinValue(int v) { FMinValue = v; }
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int v) { FMaxValue = v; }
    int Increment() const { return FIncrement; }
    void SetIncrement(int v) { FIncrement = v; }
    bool EditorEnabled() const { return FEditorEnabled; }
    void SetEditorEnabled(bool v) { FEditorEnabled = v; }
    int Value() const;
    void SetValue(int v);
    // Clamped to MinValue..MaxValue when those differ.
    int CheckValue(int v) const;
    // Whether the range takes numbers below 0 (an unbounded one does).
    bool AllowsNegative() const;

    // The up and down buttons.
    void UpClick();
    void DownClick();

    bool WantsKey(Word key, TShiftState shift) const override;
    void DefaultHandler(TMessage& message) override;

protected:
    virtual bool IsValidChar(TKeyChar key) const;
    void DefaultKeyPress(TKeyChar& key) override;
    void DefaultKeyDown(Word& key, TShiftState shift) override;

private:
    // A typed sign: the number's own sign becomes Negative's, the caret staying by the same digit.
    void TypeSign(bool Negative);
    int FMinValue = 0;
    int FMaxValue = 0;
    int FIncrement = 1;
    bool FEditorEnabled = true;
};

} // namespace rt
