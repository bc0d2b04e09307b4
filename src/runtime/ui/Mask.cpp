/*
 * Implements the masked edit on top of TCustomEdit: FText holds the edit text with literals and
 * blanks, and Text reads and writes it through FMask with the MaskUtils helpers. Key handlers
 * build a MaskTyping on the current text and caret and pass its result to ApplyTyping, which marks
 * the control modified and tells the peer. Validation runs on CM_EXIT and Enter only while
 * Modified is set, and Esc restores the FEnterText that DoEnter saves.
 */
#include "ui/Mask.h"

#include "core/FormatSettings.h"
#include "ui/Forms.h"

#include <algorithm>
#include <vector>

namespace rt {

MaskSeparators CurrentMaskSeparators() {
    const FormatSettings& fs = GetFormatSettings();
    MaskSeparators s;
    s.time = std::string(1, fs.TimeSeparator);
    s.date = std::string(1, fs.DateSeparator);
    return s;
}

KVRT_PUBLISHED(TCustomMaskEdit) {
    // The mask first, so that a resource's Text is laid into it.
    P.Property("EditMask", &TCustomMaskEdit::EditMask, &TCustomMaskEdit::SetEditMask);
    P.Property("Text", &TCustomMaskEdit::GetText, &TCustomMaskEdit::SetText);
}

TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}

void TCustomMaskEdit::SetEditMask(const std::string& v) {
    if (v == FMaskText) return;
    ::rt::EditMask newMask = ParseEditMask(v, CurrentMaskSeparators());
    // The current text is moved from the old mask to the new one before FMask is replaced, since
    // the reformat needs both. The resulting MaxLength is stored directly because SetMaxLength
    // ignores values while a mask is set.
    MaskReformat r = ReformatEditText(FMask, newMask, FText);
    FMaskText = v;
    FMask = std::move(newMask);
    FMaxLength = r.maxLength;
    SetEditText(r.editText);
    if (Peer()) Peer()->StyleChanged();
}

void TCustomMaskEdit::SetMaxLength(int v) {
    if (IsMasked()) return; // the mask decides
    TCustomEdit::SetMaxLength(v);
}

std::string TCustomMaskEdit::GetText() const {
    return IsMasked() ? MaskTextFromEditText(FMask, FText) : FText;
}

void TCustomMaskEdit::SetText(const std::string& v) {
    // Assigning Text lays the value into the mask without validation and counts as a program
    // change, so Modified is cleared.
    SetEditText(IsMasked() ? MaskEditTextFromText(FMask, v) : v);
    SetModified(false);
}

std::string TCustomMaskEdit::TextWithLiterals() const {
    if (!IsMasked()) return FText;
    ::rt::EditMask saving = FMask;
    saving.saveLiterals = true;
    return MaskTextFromEditText(saving, FText);
}

void TCustomMaskEdit::SetTextWithLiterals(const std::string& v) {
    if (!IsMasked()) {
        SetText(v);
        return;
    }
    ::rt::EditMask saving = FMask;
    saving.saveLiterals = true;
    SetEditText(MaskEditTextFromText(saving, v));
    SetModified(false);
}

// Equal text returns with no events. Otherwise the caret goes to the start, then the peer,
// TextChanged and CM_TEXTCHANGED follow in that order. Modified is left as it was.
void TCustomMaskEdit::SetEditText(const std::string& v) {
    if (v == FText) return;
    FSelStart = 0;
    FSelLength = 0;
    FText = v;
    if (Peer()) Peer()->SetText(FText);
    TextChanged();
    Perform(CM_TEXTCHANGED);
}

void TCustomMaskEdit::ValidateEdit() {
    if (!IsMasked()) return;
    // A negative result means every required position is filled; otherwise it is the index in
    // EditText of the first missing one.
    int missing = ValidateEditText(FMask, FText);
    if (missing < 0) return;
    // The focus is kept only when the form is on screen and the control can take it; the exception
    // below is raised either way.
    if (TCustomForm* form = GetParentForm(this); form && form->IsShown() && CanFocus()) form->KeepFocus(this);
    FSelStart = missing;
    FSelLength = 0;
    if (Peer()) Peer()->SetSelection(FSelStart, FSelLength);
    throw EDBEditError("Invalid input value.  Use escape key to abandon changes");
}

void TCustomMaskEdit::DefaultHandler(TMessage& m) {
    if (m.Msg == CM_EXIT) {
        // Validation comes before OnExit; a failure keeps the focus here.
        if (IsMasked() && Modified()) ValidateEdit();
    }
    TCustomEdit::DefaultHandler(m);
}

void TCustomMaskEdit::SelectionFromPeer(int selStart, int selLength) {
    if (!IsMasked()) {
        TCustomEdit::SelectionFromPeer(selStart, selLength);
        return;
    }
    const int length = Utf8Length(FText);
    FSelStart = std::clamp(selStart, 0, length);
    FSelLength = std::clamp(selLength, 0, length - FSelStart);
    if (FSelLength > 0) return;
    // The characters of the edit text, one per mask position.
    std::vector<std::string> shown;
    // Splits FText into UTF-8 characters by their lead byte, so that index i matches mask position
    // i; a stray continuation byte counts as one character.
    for (size_t i = 0; i < FText.size();) {
        const auto lead = static_cast<unsigned char>(FText[i]);
        const size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        shown.push_back(FText.substr(i, n));
        i += n;
    }
    const int positions = std::min(FMask.Length(), static_cast<int>(shown.size()));
    int lastFilled = -1;
    for (int i = 0; i < positions; ++i)
        if (!FMask.positions[static_cast<size_t>(i)].IsLiteral() && shown[static_cast<size_t>(i)] != FMask.blank)
            lastFilled = i;
    int next = -1;
    for (int i = lastFilled + 1; i < positions && next < 0; ++i)
        if (!FMask.positions[static_cast<size_t>(i)].IsLiteral()) next = i;
    // Example: a mask of positions 0 to 7 with literals at 2 and 5, and only positions 0 and 1
    // filled, gives lastFilled 1 and next 3. A click at 7 then puts the caret at 3, and a click at
    // or before 3 stays where it is.
    if (next >= 0 && FSelStart > next) FSelStart = next;
}

void TCustomMaskEdit::DoEnter() {
    FEnterText = FText;
    TCustomEdit::DoEnter();
}

bool TCustomMaskEdit::WantsKey(Word key, TShiftState shift) const {
    if (key == VK_ESCAPE) return IsMasked() && Modified();
    return TCustomEdit::WantsKey(key, shift);
}

void TCustomMaskEdit::ApplyTyping(const MaskTyping& typing) {
    std::string text = typing.EditText();
    // The caret may move without the text changing, so the selection goes to the peer in every
    // case, while Modified, the peer's text and the change events follow only a real change.
    bool changed = text != FText;
    FText = text;
    FSelStart = typing.Cursor();
    FSelLength = 0;
    if (changed) {
        SetModified(true);
        if (Peer()) Peer()->SetText(FText);
        TextChanged();
        Perform(CM_TEXTCHANGED);
    }
    if (Peer()) Peer()->SetSelection(FSelStart, FSelLength);
}

void TCustomMaskEdit::DefaultKeyPress(TKeyChar& key) {
    if (!IsMasked()) {
        TCustomEdit::DefaultKeyPress(key);
        return;
    }
    if (key == VK_RETURN) {
        if (Modified()) ValidateEdit();
        return;
    }
    if (key == VK_ESCAPE) return;
    if (ReadOnly()) {
        Backend().Beep();
        return;
    }
    MaskTyping typing(FMask, FText, FSelStart);
    if (key == VK_BACK) {
        if (FSelLength > 0)
            typing.ClearRange(FSelStart, FSelStart + FSelLength);
        else if (!typing.Backspace())
            return;
        ApplyTyping(typing);
        return;
    }
    if (key < 32) return;
    if (FSelLength > 0) typing.ClearRange(FSelStart, FSelStart + FSelLength);
    // The selection was cleared only in the local MaskTyping, so a character the mask rejects
    // leaves both the text and the selection as they were.
    if (!typing.TypeChar(static_cast<char32_t>(key))) {
        Backend().Beep();
        return;
    }
    ApplyTyping(typing);
}

void TCustomMaskEdit::DefaultKeyDown(Word& key, TShiftState shift) {
    // The text saved on entry comes back and Modified is cleared, so the next exit does not
    // validate; the base handler never sees this key.
    if (key == VK_ESCAPE && IsMasked() && Modified()) {
        FText = FEnterText;
        FSelStart = 0;
        FSelLength = 0;
        SetModified(false);
        if (Peer()) Peer()->SetText(FText);
        TextChanged();
        return;
    }
    if (key == VK_DELETE && IsMasked()) {
        if (ReadOnly()) return;
        MaskTyping typing(FMask, FText, FSelStart);
        if (FSelLength > 0)
            typing.ClearRange(FSelStart, FSelStart + FSelLength);
        else
            typing.Delete();
        ApplyTyping(typing);
        return;
    }
    TCustomEdit::DefaultKeyDown(key, shift);
}

KVRT_PUBLISHED(TMaskEdit) {}

} // namespace rt
