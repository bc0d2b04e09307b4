/*
 * Keeps a whole number in the text of an edit: the text is the only store of the number, so Value
 * parses and clamps it each time and SetValue writes the clamped number back as text. Typed
 * characters are screened first (IsValidChar, EditorEnabled); signs then go to TypeSign, and a
 * digit typed into a lone zero replaces that zero; everything else falls through to TCustomEdit.
 * The Up and Down keys and the buttons step Value by Increment through SetValue, so the clamp
 * stops them at the limits. On CM_EXIT an out-of-range number is written back clamped.
 */
#include "ui/Spin.h"

#include "core/SysUtils.h"

#include <algorithm>

namespace rt {

// Names the properties that can be read and written by name; each maps to the getter and setter
// below.
KVRT_PUBLISHED(TSpinEdit) {
    P.Property("EditorEnabled", &TSpinEdit::EditorEnabled, &TSpinEdit::SetEditorEnabled);
    P.Property("Increment", &TSpinEdit::Increment, &TSpinEdit::SetIncrement);
    P.Property("MaxValue", &TSpinEdit::MaxValue, &TSpinEdit::SetMaxValue);
    P.Property("MinValue", &TSpinEdit::MinValue, &TSpinEdit::SetMinValue);
    P.Property("Value", &TSpinEdit::Value, &TSpinEdit::SetValue);
}

TSpinEdit::TSpinEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
    FControlStyle.Exclude(csSetCaption);
    // Written straight into FText rather than through SetText, so construction fires no change
    // event and makes no peer call; starting at "0" lets the first typed digit replace the zero.
    FText = "0";
}

// Equal limits mean no range at all: the defaults, 0 and 0, leave every value as typed. Otherwise
// the order of the limits does not matter: with MinValue 10 and MaxValue 1, 15 becomes 10, because
// std::clamp is given the smaller limit first.
int TSpinEdit::CheckValue(int v) const {
    if (FMaxValue != FMinValue)
        v = std::clamp(v, std::min(FMinValue, FMaxValue), std::max(FMinValue, FMaxValue));
    return v;
}

// Min -5 and Max 5 gives true, Min 0 and Max 100 gives false, and the unbounded 0 and 0 gives
// true.
bool TSpinEdit::AllowsNegative() const {
    return FMinValue == FMaxValue || std::min(FMinValue, FMaxValue) < 0;
}

int TSpinEdit::Value() const {
    int v = 0;
    // Stepping from a text that is no number starts at 0: a lone "-" goes on to -1, not to the far end.
    if (!TryStrToInt(GetText(), v)) v = 0;
    // A parsed number is clamped too: "12a" reads as 0, and with the range 5..10 that comes back
    // as 5.
    return CheckValue(v);
}

void TSpinEdit::SetValue(int v) {
    SetText(IntToStr(CheckValue(v)));
}

void TSpinEdit::UpClick() {
    if (ReadOnly()) {
        Backend().Beep();
        return;
    }
    // Text "9", Increment 5 and MaxValue 10 give 14, which SetValue writes as "10". SetModified
    // comes after SetValue because TCustomEdit::SetText clears the modified flag.
    SetValue(Value() + FIncrement);
    SetModified(true);
}

void TSpinEdit::DownClick() {
    if (ReadOnly()) {
        Backend().Beep();
        return;
    }
    SetValue(Value() - FIncrement);
    SetModified(true);
}

// Control characters below 32, such as backspace, pass so that the base class can handle them; '+'
// is always accepted.
bool TSpinEdit::IsValidChar(TKeyChar key) const {
    if (key == '-') return AllowsNegative();
    return key == '+' || (key >= '0' && key <= '9') || key < 32;
}

void TSpinEdit::TypeSign(bool Negative) {
    const std::string text = GetText();
    const std::string trimmed = Trim(text);
    // The whole text selected, or nothing typed yet: a minus starts a new number.
    if (Negative && (trimmed.empty() || (FSelLength > 0 && FSelLength >= Utf8Length(text)))) {
        SetEditText("-", 1);
        return;
    }
    // A plus on an empty text leaves it empty.
    if (trimmed.empty()) return;
    const size_t lead = text.find_first_not_of(' ');
    const bool signed_ = text[lead] == '-' || text[lead] == '+';
    std::string digits = text.substr(lead + (signed_ ? 1 : 0));
    // A lone zero is no number to sign yet: the digits typed next follow the sign.
    if (digits == "0") digits.clear();
    // Text "12" with '-' gives "-12"; "-12" with '+' gives "12"; "0" with '-' gives "-", so the
    // next digit follows the sign.
    const std::string result = Negative ? "-" + digits : digits.empty() ? "0" : digits;
    // The limit is checked against the byte size of the result, and the text is left unchanged
    // when it is exceeded.
    if (FMaxLength > 0 && static_cast<int>(result.size()) > FMaxLength) {
        Backend().Beep();
        return;
    }
    // The caret keeps its digit: in "12" with the caret at 2, '-' gives shift 1 and caret 3, after
    // the same "2". A minus never leaves the caret in front of the sign.
    const int shift = static_cast<int>(result.size()) - static_cast<int>(text.size());
    SetEditText(result, std::max(Negative ? 1 : 0, FSelStart + FSelLength + shift));
}

void TSpinEdit::DefaultKeyPress(TKeyChar& key) {
    // With the editor disabled, only control characters get through. A sign or digit in a
    // read-only edit falls through to the base class, which refuses it because CanInsert is false.
    if (!IsValidChar(key) || (!FEditorEnabled && key >= 32)) {
        key = 0;
        Backend().Beep();
        return;
    }
    if ((key == '-' || key == '+') && !ReadOnly()) {
        TypeSign(key == '-');
        return;
    }
    if (key >= '0' && key <= '9' && FSelLength == 0 && !ReadOnly()) {
        // "0" (or "-0") holds the place of the number: the first digit replaces the zero instead of
        // making "07" or "70".
        const std::string text = GetText();
        // Only applies when nothing is selected: "-0" followed by '7' gives "-7", with the caret
        // at the end.
        if (text == "0" || text == "-0" || text == "+0") {
            const std::string result = text.substr(0, text.size() - 1) + static_cast<char>(key);
            SetEditText(result, static_cast<int>(result.size()));
            return;
        }
    }
    TCustomEdit::DefaultKeyPress(key);
}

bool TSpinEdit::WantsKey(Word key, TShiftState shift) const {
    return TCustomEdit::WantsKey(key, shift);
}

// Left, Right, Home, End and Delete keep the edit's handling; Up and Down step the value instead.
void TSpinEdit::DefaultKeyDown(Word& key, TShiftState shift) {
    if (key == VK_UP) {
        UpClick();
        return;
    }
    if (key == VK_DOWN) {
        DownClick();
        return;
    }
    TCustomEdit::DefaultKeyDown(key, shift);
}

void TSpinEdit::DefaultHandler(TMessage& m) {
    if (m.Msg == CM_EXIT) {
        int v = 0;
        // Text that is no number, such as "-", is left alone. With range 0..100, "150" is
        // rewritten as "100". The base handler runs in either case.
        if (TryStrToInt(GetText(), v) && CheckValue(v) != v) SetValue(v);
    }
    TCustomEdit::DefaultHandler(m);
}

} // namespace rt
