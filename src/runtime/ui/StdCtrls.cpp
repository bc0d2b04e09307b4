/*
 * Implements the standard controls: label, edit, memo, combo box, list box, button, check box,
 * radio button and group box, plus the UTF-8 helpers they measure text with. Each control keeps
 * its state in fields and mirrors a change to its peer only while Peer() is non-null; ShowInPeer
 * pushes what a new peer needs beyond the base state. Edits route all typing through
 * ReplaceSelection and SetEditText, which fire TextChanged and CM_TEXTCHANGED only when the text
 * really changed. The memo keeps Lines and its text in step under the FSyncing guard. Combo and
 * list boxes hold an ItemIndex checked against Items whenever the items link reports a change;
 * while loading the index is stored as given. Selection positions count characters and are
 * converted to byte offsets with Utf8Offset.
 */
#include "ui/StdCtrls.h"

#include "core/SysUtils.h"
#include "core/Utf8.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"

#include <algorithm>

namespace rt {

// --- text helpers ---

int Utf8Length(std::string_view s) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", two bytes,
    // counts as one character.
    int n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Turns a character index into a byte offset. Negative indexes give 0 and indexes past the end
// give the string's size: in "aéb", index 2 is byte 3.
size_t Utf8Offset(std::string_view s, int charIndex) {
    if (charIndex <= 0) return 0;
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == charIndex) return i;
            ++n;
        }
    }
    return s.size();
}

// A width for MaxLength: ASCII counts 1 and each start of a multi-byte sequence counts 2, whatever
// its length, so "aé" counts 3.
int DbcsLength(std::string_view s) {
    int n = 0;
    for (char c : s) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            n += 1;
        else if ((b & 0xC0) != 0x80)
            n += 2;
    }
    return n;
}

std::string CharToUtf8(char32_t c) {
    std::string out;
    AppendUtf8(c, out);
    return out;
}

const TTypeInfo* TypeInfo_TBorderStyle() {
    // Built once, on first use, as a function-local static.
    static const TTypeInfo info = MakeEnumTypeInfo("TBorderStyle", "bsNone, bsSingle");
    return &info;
}

const TTypeInfo* TypeInfo_TLeftRight() {
    static const TTypeInfo info = MakeEnumTypeInfo("TLeftRight", "taLeftJustify, taRightJustify");
    return &info;
}

// --- TCustomLabel ---

KVRT_PUBLISHED(TCustomLabel) {
    P.Property("Alignment", &TCustomLabel::Alignment, &TCustomLabel::SetAlignment);
    P.Property("AutoSize", &TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize);
    P.Property("Caption", &TCustomLabel::Caption, &TCustomLabel::SetCaption);
    P.Property("FocusControl", &TCustomLabel::FocusControl, &TCustomLabel::SetFocusControl);
    P.Property("Layout", &TCustomLabel::Layout, &TCustomLabel::SetLayout);
    P.Property("ShowAccelChar", &TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar);
    P.Property("Transparent", &TCustomLabel::Transparent, &TCustomLabel::SetTransparent);
    P.Property("WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap);
}

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 65, 17);
    FControlStyle.Include(csOpaque);
}

void TCustomLabel::SetAlignment(TAlignment v) {
    FAlignment = v;
    // Alignment has no setter of its own on the peer, so the change goes through StyleChanged.
    if (Peer()) Peer()->StyleChanged();
}

void TCustomLabel::SetAutoSize(bool v) {
    FAutoSize = v;
    AdjustBounds();
}

void TCustomLabel::FontChanged() {
    TGraphicControl::FontChanged();
    AdjustBounds();
}

// AdjustBounds does nothing while the form is loading, so a loaded label is sized once, here, with
// its final caption and font.
void TCustomLabel::Loaded() {
    TGraphicControl::Loaded();
    AdjustBounds();
}

void TCustomLabel::AdjustBounds() {
    // Word wrap is left out because the height would then depend on the width.
    if (!FAutoSize || IsLoading() || FWordWrap) return;
    std::string text = GetText();
    // The accelerator ampersands are not drawn, so they are taken out before measuring.
    if (FShowAccelChar) text = StringReplace(text, "&", "", true);
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    int w = c->TextWidth(text);
    // An empty caption is measured as "Wg", so the label keeps one line's height.
    int h = c->TextHeight(text.empty() ? std::string("Wg") : text);
    int left = Left();
    // A right-justified label keeps its right edge: with Left 100, Width 65 and a text 40 wide,
    // the new Left is 125.
    if (FAlignment == taRightJustify) left = Left() + Width() - w;
    SetBounds(left, Top(), w, h);
}

KVRT_PUBLISHED(TLabel) {}

// --- TCustomEdit ---

KVRT_PUBLISHED(TCustomEdit) {
    P.Property("AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect);
    P.Property("AutoSize", &TCustomEdit::AutoSize, &TCustomEdit::SetAutoSize);
    P.Property("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle,
               TypeInfo_TBorderStyle());
    P.Property("CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase);
    P.Property("HideSelection", &TCustomEdit::HideSelection, &TCustomEdit::SetHideSelection);
    P.Property("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
    P.Property("OEMConvert", &TCustomEdit::OEMConvert, &TCustomEdit::SetOEMConvert);
    P.Property("PasswordChar", &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar);
    P.Property("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
    P.Property("Text", &TCustomEdit::Text, &TCustomEdit::SetText);
    P.Property("OnChange", &TCustomEdit::OnChange, &TCustomEdit::OnChange);
}

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 121, 21);
    FTabStop = true;
    SetColor(clWindow);
}

// Setting the same text returns at once, keeping the selection and the Modified flag. Otherwise
// the caret goes back to 0, and Modified is cleared after the base call, so text set by code never
// counts as a user edit.
void TCustomEdit::SetText(const std::string& v) {
    if (v == GetText()) return;
    FSelStart = 0;
    FSelLength = 0;
    TWinControl::SetText(v);
    FModified = false;
}

void TCustomEdit::TextChanged() {
    Change();
}

void TCustomEdit::Change() {
    // No OnChange while loading.
    if (IsLoading()) return;
    OnChange(this);
}

void TCustomEdit::SetMaxLength(int v) {
    // Negative values become 0, and 0 means no limit, since CanInsert checks only when the value
    // is above 0.
    FMaxLength = std::max(0, v);
}

void TCustomEdit::SetReadOnly(bool v) {
    FReadOnly = v;
    if (Peer()) Peer()->SetReadOnly(v);
}

std::string TCustomEdit::ApplyCharCase(const std::string& text) const {
    switch (FCharCase) {
    case ecUpperCase:
        return AnsiUpperCase(text);
    case ecLowerCase:
        return AnsiLowerCase(text);
    default:
        return text;
    }
}

void TCustomEdit::SetCharCase(TEditCharCase v) {
    FCharCase = v;
    // Switching to upper or lower case converts the text already there through SetText, which also
    // resets the caret and Modified; going back to ecNormal leaves the text as it is.
    if (v != ecNormal) SetText(ApplyCharCase(GetText()));
}

void TCustomEdit::SetSelStart(int v) {
    // Counts characters: with "abc", SetSelStart(10) gives 3. This also collapses the selection,
    // so set the start before the length.
    FSelStart = std::clamp(v, 0, Utf8Length(GetText()));
    FSelLength = 0;
    if (Peer()) Peer()->SetSelection(FSelStart, FSelLength);
}

void TCustomEdit::SetSelLength(int v) {
    // Limited to the characters after the start: with "abcde" and start 3, SetSelLength(5) gives
    // 2.
    FSelLength = std::clamp(v, 0, Utf8Length(GetText()) - FSelStart);
    if (Peer()) Peer()->SetSelection(FSelStart, FSelLength);
}

std::string TCustomEdit::SelText() const {
    std::string t = GetText();
    size_t a = Utf8Offset(t, FSelStart), b = Utf8Offset(t, FSelStart + FSelLength);
    return t.substr(a, b - a);
}

void TCustomEdit::SetSelText(const std::string& v) {
    ReplaceSelection(v);
}

// The peer already shows this selection, so it is only clamped and stored, never sent back.
void TCustomEdit::SelectionFromPeer(int selStart, int selLength) {
    FSelStart = std::clamp(selStart, 0, Utf8Length(GetText()));
    FSelLength = std::clamp(selLength, 0, Utf8Length(GetText()) - FSelStart);
}

void TCustomEdit::SelectAll() {
    FSelStart = 0;
    FSelLength = Utf8Length(GetText());
    if (Peer()) Peer()->SetSelection(FSelStart, FSelLength);
}

void TCustomEdit::ClearSelection() {
    if (FSelLength > 0) ReplaceSelection("");
}

// The path every user edit takes. FText is written directly instead of through SetText, so the
// caret survives and Modified becomes true. The peer's text, OnChange and CM_TEXTCHANGED follow
// only when the text differs; the selection is pushed either way, so a caret move with no change
// still reaches the peer.
void TCustomEdit::SetEditText(const std::string& text, int caret) {
    bool changed = text != GetText();
    FText = text;
    FSelStart = std::clamp(caret, 0, Utf8Length(text));
    FSelLength = 0;
    if (changed) {
        FModified = true;
        if (Peer()) Peer()->SetText(FText);
        TextChanged();
        Perform(CM_TEXTCHANGED);
    }
    if (Peer()) Peer()->SetSelection(FSelStart, FSelLength);
}

void TCustomEdit::ReplaceSelection(const std::string& text) {
    std::string t = GetText();
    size_t a = Utf8Offset(t, FSelStart), b = Utf8Offset(t, FSelStart + FSelLength);
    t.replace(a, b - a, text);
    // The caret lands after the inserted text: "abcd" with start 1 and length 2, given "X",
    // becomes "aXd" with the caret at 2.
    SetEditText(t, FSelStart + Utf8Length(text));
}

bool TCustomEdit::CanInsert(const std::string& text) const {
    if (FReadOnly) return false;
    if (FMaxLength > 0) {
        // The selected text will be replaced, so it does not count. With MaxLength 5 and "abcé"
        // (width 5), typing "x" is refused (6), but with "é" selected it fits (5 - 2 + 1 = 4).
        int current = DbcsLength(GetText()) - DbcsLength(SelText());
        if (current + DbcsLength(text) > FMaxLength) return false;
    }
    return true;
}

bool TCustomEdit::WantsKey(Word key, TShiftState) const {
    // Only the arrow keys, VK_LEFT to VK_DOWN.
    return key >= VK_LEFT && key <= VK_DOWN;
}

void TCustomEdit::DoEnter() {
    // Not when focus comes from a left-button press, so that the click can place the caret.
    if (FAutoSelect && !ControlState().Contains(csLButtonDown)) SelectAll();
    TWinControl::DoEnter();
}

void TCustomEdit::DefaultKeyPress(TKeyChar& key) {
    if (key == VK_BACK) {
        if (FReadOnly) return;
        // With no selection, backspace first selects the character before the caret; at position 0
        // nothing happens.
        if (FSelLength == 0 && FSelStart > 0) {
            --FSelStart;
            FSelLength = 1;
        }
        if (FSelLength > 0) ReplaceSelection("");
        return;
    }
    if (key < 32) {
        // Other control characters are ignored silently; Return beeps because a single-line edit
        // has no use for it.
        if (key == VK_RETURN) Backend().Beep();
        return;
    }
    // Case is applied before the length check, so the check measures the character that will
    // actually be inserted.
    std::string text = ApplyCharCase(CharToUtf8(key));
    if (!CanInsert(text)) {
        Backend().Beep();
        return;
    }
    ReplaceSelection(text);
}

void TCustomEdit::DefaultKeyDown(Word& key, TShiftState shift) {
    int length = Utf8Length(GetText());
    // The caret is the moving end of the selection: with Shift held and a selection, that is its
    // far end, and FSelStart serves as the anchor.
    int caret = FSelStart + (FSelLength > 0 && shift.Contains(ssShift) ? FSelLength : 0);
    auto moveTo = [&](int pos) {
        // With Shift, "abcdef" with start 2 and length 2 pressing Left gives caret 4 moving to 3,
        // and the selection becomes start 2, length 1.
        pos = std::clamp(pos, 0, length);
        if (shift.Contains(ssShift)) {
            int anchor = FSelStart;
            FSelStart = std::min(anchor, pos);
            FSelLength = std::abs(pos - anchor);
        } else {
            FSelStart = pos;
            FSelLength = 0;
        }
        if (Peer()) Peer()->SetSelection(FSelStart, FSelLength);
    };
    // Only plain Ctrl+A selects everything; with Alt or Shift also held, the key is not handled.
    if (key == 'A' && shift.Contains(ssCtrl) && !shift.Contains(ssAlt) && !shift.Contains(ssShift)) {
        SelectAll();
        return;
    }
    switch (key) {
    case VK_LEFT:
        // Without Shift, an existing selection collapses to its start on Left and to its end on
        // Right instead of moving.
        moveTo(FSelLength > 0 && !shift.Contains(ssShift) ? FSelStart : caret - 1);
        break;
    case VK_RIGHT:
        moveTo(FSelLength > 0 && !shift.Contains(ssShift) ? FSelStart + FSelLength : caret + 1);
        break;
    case VK_HOME:
        moveTo(0);
        break;
    case VK_END:
        moveTo(length);
        break;
    case VK_DELETE:
        if (FReadOnly) break;
        // With no selection, Delete removes the character after the caret; at the end of the text
        // it does nothing.
        if (FSelLength == 0 && FSelStart < length) FSelLength = 1;
        if (FSelLength > 0) ReplaceSelection("");
        break;
    default:
        break;
    }
}

void TCustomEdit::ShowInPeer(TControlPeer& peer) {
    TWinControl::ShowInPeer(peer);
    // Read-only is pushed only when it is set; the selection is always pushed.
    if (FReadOnly) peer.SetReadOnly(true);
    peer.SetSelection(FSelStart, FSelLength);
}

KVRT_PUBLISHED(TEdit) {}

// --- TCustomMemo ---

KVRT_PUBLISHED(TCustomMemo) {
    P.Property("Alignment", &TCustomMemo::Alignment, &TCustomMemo::SetAlignment);
    P.Property("Lines", &TCustomMemo::Lines, &TCustomMemo::SetLines, TypeInfo_TStrings());
    P.Property("ScrollBars", &TCustomMemo::ScrollBars, &TCustomMemo::SetScrollBars);
    P.Property("WantReturns", &TCustomMemo::WantReturns, &TCustomMemo::SetWantReturns);
    P.Property("WantTabs", &TCustomMemo::WantTabs, &TCustomMemo::SetWantTabs);
    P.Property("WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap);
}

// Lines is a string list of its own, kept in step with the text through the items link, which
// calls LinesChanged.
TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner), FLines(new TStringsObject) {
    SetBounds(0, 0, 185, 89);
    SetAutoSize(false);
    FControlStyle.Exclude(csSetCaption);
    FLinesLink = std::make_unique<TItemsLink>(
        *this, *FLines, [this] { LinesChanged(); }, false);
}

TCustomMemo::~TCustomMemo() {
    // The link goes first because it refers to the lines it watches.
    FLinesLink.reset();
    FLines.reset();
}

// Joins the lines with "\r\n" and no line break after the last: ["a","b"] gives "a\r\nb" and an
// empty list gives "". FSyncing stops TextChanged from splitting the text back into Lines. It is
// reset before an exception is rethrown, so that a throwing OnChange does not leave the two
// unsynchronized for good.
void TCustomMemo::LinesChanged() {
    if (FSyncing) return;
    std::string text;
    for (int i = 0; i < FLines->Count(); ++i) {
        if (i) text += "\r\n";
        text += FLines->Get(i);
    }
    FSyncing = true;
    try {
        TCustomEdit::SetText(text);
    } catch (...) {
        FSyncing = false;
        throw;
    }
    FSyncing = false;
}

void TCustomMemo::SetText(const std::string& v) {
    TCustomEdit::SetText(v);
}

// Typed text or text set by code is split into Lines under the guard, so LinesChanged returns at
// once; OnChange fires afterwards in either case.
void TCustomMemo::TextChanged() {
    if (!FSyncing) {
        FSyncing = true;
        try {
            FLines->SetText(GetText());
        } catch (...) {
            FSyncing = false;
            throw;
        }
        FSyncing = false;
    }
    TCustomEdit::TextChanged();
}

TPoint TCustomMemo::CaretPos() const {
    std::string t = GetText();
    size_t caretByte = Utf8Offset(t, FSelStart);
    int line = 0;
    size_t lineStart = 0;
    for (size_t i = 0; i < caretByte && i < t.size(); ++i) {
        if (t[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    int col = Utf8Length(std::string_view(t).substr(lineStart, caretByte - lineStart));
    return Point(col, line);
}

// Walks past p.Y newlines, stopping at the end of the text if there are fewer; the column is
// clamped to that line's length. In "ab\r\ncd", (5,1) gives column 2 and SelStart 6.
void TCustomMemo::SetCaretPos(TPoint p) {
    std::string t = GetText();
    int line = 0;
    size_t i = 0;
    while (line < p.Y && i < t.size()) {
        if (t[i] == '\n') ++line;
        ++i;
    }
    size_t lineEnd = t.find("\r\n", i);
    if (lineEnd == std::string::npos) lineEnd = t.size();
    int col = std::clamp(p.X, 0, Utf8Length(std::string_view(t).substr(i, lineEnd - i)));
    SetSelStart(Utf8Length(std::string_view(t).substr(0, i)) + col);
}

bool TCustomMemo::WantsKey(Word key, TShiftState shift) const {
    if (key == VK_RETURN) return FWantReturns;
    // Ctrl+Tab is never taken by the memo.
    if (key == VK_TAB) return FWantTabs && !shift.Contains(ssCtrl);
    return TCustomEdit::WantsKey(key, shift);
}

void TCustomMemo::DefaultKeyPress(TKeyChar& key) {
    if (key == VK_RETURN) {
        // A Return or Tab that is not wanted, or that comes in read-only mode, is swallowed
        // without a beep.
        if (FWantReturns && !ReadOnly()) ReplaceSelection("\r\n");
        return;
    }
    if (key == VK_TAB) {
        if (FWantTabs && !ReadOnly()) ReplaceSelection("\t");
        return;
    }
    TCustomEdit::DefaultKeyPress(key);
}

void TCustomMemo::DefaultKeyDown(Word& key, TShiftState shift) {
    if (key == VK_UP || key == VK_DOWN) {
        TPoint p = CaretPos();
        p.Y += key == VK_UP ? -1 : 1;
        // The column is kept, and SetCaretPos clamps it to the shorter line. At the first or last
        // line nothing moves, and an empty Lines counts as one line.
        if (p.Y >= 0 && p.Y < std::max(1, FLines->Count())) SetCaretPos(p);
        return;
    }
    TCustomEdit::DefaultKeyDown(key, shift);
}

KVRT_PUBLISHED(TMemo) {}

// --- TCustomComboBox ---

KVRT_PUBLISHED(TCustomComboBox) {
    P.Property("CharCase", &TCustomComboBox::CharCase, &TCustomComboBox::SetCharCase);
    P.Property("DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount);
    P.Property("ItemHeight", &TCustomComboBox::ItemHeight, &TCustomComboBox::SetItemHeight);
    P.Property("Items", &TCustomComboBox::Items, &TCustomComboBox::SetItems, TypeInfo_TStrings());
    P.Property("ItemIndex", &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex);
    P.Property("MaxLength", &TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength);
    P.Property("Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted);
    P.Property("Style", &TCustomComboBox::Style, &TCustomComboBox::SetStyle);
    P.Property("Text", &TCustomComboBox::Text, &TCustomComboBox::SetText);
    P.Property("OnChange", &TCustomComboBox::OnChange, &TCustomComboBox::OnChange);
    P.Property("OnCloseUp", &TCustomComboBox::OnCloseUp, &TCustomComboBox::OnCloseUp);
    P.Property("OnDrawItem", &TCustomComboBox::OnDrawItem, &TCustomComboBox::OnDrawItem);
    P.Property("OnDropDown", &TCustomComboBox::OnDropDown, &TCustomComboBox::OnDropDown);
    P.Property("OnMeasureItem", &TCustomComboBox::OnMeasureItem, &TCustomComboBox::OnMeasureItem);
    P.Property("OnSelect", &TCustomComboBox::OnSelect, &TCustomComboBox::OnSelect);
}

TCustomComboBox::TCustomComboBox(TComponent* AOwner) : TWinControl(AOwner), FItems(new TStringsObject) {
    SetBounds(0, 0, 145, 21);
    FTabStop = true;
    SetColor(clWindow);
    FControlStyle.Exclude(csSetCaption);
    FItemsLink = std::make_unique<TItemsLink>(*this, *FItems, [this] { ItemsChanged(); });
}

TCustomComboBox::~TCustomComboBox() {
    FItemsLink.reset();
    FItems.reset();
}

// The items are sent as a whole, then the selected index.
void TCustomComboBox::ShowInPeer(TControlPeer& peer) {
    TWinControl::ShowInPeer(peer);
    peer.ItemsChanged();
    peer.SetSelection(FItemIndex, 0);
}

void TCustomComboBox::ItemsChanged() {
    // While loading, nothing is checked here; Loaded settles the index and the text.
    if (IsLoading()) return; // Loaded settles index and text
    // When the items shrink below the index, it becomes -1. An editable combo keeps its typed text
    // unless no items are left; a drop-down list clears it.
    if (FItemIndex >= FItems->Count()) {
        FItemIndex = -1;
        if (FStyle == csDropDownList || FItems->Count() == 0) FText.clear();
        if (Peer()) Peer()->SetText(FText);
    } else if (FItemIndex >= 0 && FItems->Get(FItemIndex) != FText) {
        // The text shows the selected item: when that item's text is replaced (a language file, a
        // code-page conversion), the text follows it.
        FText = FItems->Get(FItemIndex);
        FSelStart = Utf8Length(FText);
        if (Peer()) Peer()->SetText(FText);
    }
}

void TCustomComboBox::SetStyle(TComboBoxStyle v) {
    if (v == FStyle) return;
    FStyle = v;
    // A drop-down list shows only items, so with none selected the text is cleared (not while
    // loading).
    if (v == csDropDownList && FItemIndex < 0 && !IsLoading()) FText.clear();
    if (Peer()) Peer()->StyleChanged();
}

void TCustomComboBox::SetItemIndex(int v) {
    if (IsLoading()) {
        FItemIndex = v; // checked once the items are read
        return;
    }
    // Anything below -1 or at Count or beyond becomes -1 with an empty text: with 3 items,
    // SetItemIndex(5) clears both. No OnChange fires for an index set by code.
    if (v < -1 || v >= FItems->Count()) v = -1;
    FItemIndex = v;
    FText = v >= 0 ? FItems->Get(v) : (FStyle == csDropDownList ? std::string() : std::string());
    if (Peer()) Peer()->SetSelection(FItemIndex, 0);
    if (Peer()) Peer()->SetText(FText);
}

void TCustomComboBox::SetText(const std::string& v) {
    // A drop-down list takes only an item's text: the index becomes that item's, and its stored
    // text is used; text that matches no item gives -1 and an empty text.
    if (FStyle == csDropDownList && !IsLoading()) {
        int index = FItems->IndexOf(v);
        FItemIndex = index;
        FText = index >= 0 ? FItems->Get(index) : std::string();
    } else {
        FText = v;
        // In the editable styles any text goes; the index survives only while the text still
        // equals its item.
        if (FItemIndex >= 0 && (FItemIndex >= FItems->Count() || FItems->Get(FItemIndex) != v))
            FItemIndex = -1;
    }
    FSelStart = Utf8Length(FText);
    if (Peer()) Peer()->SetText(FText);
    if (Peer()) Peer()->SetSelection(FItemIndex, 0);
}

// The index stored during loading is checked once the items have been read, and a valid index
// takes its item's text.
void TCustomComboBox::Loaded() {
    TWinControl::Loaded();
    if (FItemIndex >= FItems->Count()) FItemIndex = -1;
    if (FItemIndex >= 0) FText = FItems->Get(FItemIndex);
}

void TCustomComboBox::SetDroppedDown(bool v) {
    // OnDropDown and OnCloseUp fire only on a real change.
    if (v == FDroppedDown) return;
    FDroppedDown = v;
    if (v)
        OnDropDown(this);
    else
        OnCloseUp(this);
    if (Peer()) Peer()->StyleChanged();
}

void TCustomComboBox::SetSelStart(int v) {
    FSelStart = std::clamp(v, 0, Utf8Length(FText));
}

void TCustomComboBox::Clear() {
    // Clearing the items already triggers ItemsChanged through the link; the index and text are
    // reset explicitly as well.
    FItems->Clear();
    FItemIndex = -1;
    FText.clear();
    if (Peer()) Peer()->SetText(FText);
}

void TCustomComboBox::Change() {
    OnChange(this);
}
void TCustomComboBox::Select() {
    OnSelect(this);
}

// The path for a choice made by the user: state and peer are updated first, then Click, Change and
// Select fire, in that order. An index out of range is ignored.
void TCustomComboBox::ChooseItem(int index) {
    if (index < 0 || index >= FItems->Count()) return;
    FItemIndex = index;
    FText = FItems->Get(index);
    FSelStart = Utf8Length(FText);
    if (Peer()) Peer()->SetSelection(FItemIndex, 0);
    if (Peer()) Peer()->SetText(FText);
    Click();
    Change();
    Select();
}

bool TCustomComboBox::WantsKey(Word key, TShiftState) const {
    if (key >= VK_LEFT && key <= VK_DOWN) return true;
    // Return and Escape are wanted only while the list is dropped down, to close it.
    return FDroppedDown && (key == VK_RETURN || key == VK_ESCAPE);
}

void TCustomComboBox::DefaultKeyDown(Word& key, TShiftState shift) {
    if (key == VK_DOWN && shift.Contains(ssAlt)) {
        SetDroppedDown(!FDroppedDown);
        return;
    }
    if ((key == VK_RETURN || key == VK_ESCAPE) && FDroppedDown) {
        SetDroppedDown(false);
        return;
    }
    if (key == VK_UP || key == VK_DOWN) {
        int next = FItemIndex + (key == VK_DOWN ? 1 : -1);
        // Down with nothing selected goes to item 0; Up with nothing selected computes -2 and is
        // ignored, and at either end nothing happens.
        if (FItemIndex < 0 && key == VK_DOWN) next = 0;
        if (next >= 0 && next < FItems->Count() && next != FItemIndex) ChooseItem(next);
    }
}

void TCustomComboBox::DefaultKeyPress(TKeyChar& key) {
    if (FStyle == csDropDownList || FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable) {
        if (key < 32) return;
        // Select the next item starting with the character.
        std::string prefix = AnsiUpperCase(CharToUtf8(key));
        int n = FItems->Count();
        // The search starts after the current item, wraps around, and ignores case: with [Apple,
        // Banana, Avocado] and index 0, 'a' chooses 2. With no items the loop does not run, so n
        // is never used as a divisor.
        for (int step = 1; step <= n; ++step) {
            int i = (FItemIndex + step + n) % n;
            if (AnsiUpperCase(FItems->Get(i)).rfind(prefix, 0) == 0) {
                if (i != FItemIndex) ChooseItem(i);
                break;
            }
        }
        return;
    }
    std::string t = FText;
    // The editable styles edit FText at the caret here without a selection: backspace removes the
    // character before the caret, and other control characters are ignored.
    if (key == VK_BACK) {
        if (FSelStart > 0) {
            size_t a = Utf8Offset(t, FSelStart - 1), b = Utf8Offset(t, FSelStart);
            t.erase(a, b - a);
            --FSelStart;
        } else {
            return;
        }
    } else if (key < 32) {
        return;
    } else {
        std::string c = CharToUtf8(key);
        if (FCharCase == ecUpperCase) c = AnsiUpperCase(c);
        if (FCharCase == ecLowerCase) c = AnsiLowerCase(c);
        // The width of the whole text is checked, as in DbcsLength, because nothing selected is
        // replaced.
        if (FMaxLength > 0 && DbcsLength(t) + DbcsLength(c) > FMaxLength) {
            Backend().Beep();
            return;
        }
        t.insert(Utf8Offset(t, FSelStart), c);
        ++FSelStart;
    }
    FText = t;
    // The index follows the typed text when it equals an item exactly, otherwise it is -1. Change
    // fires, Select does not.
    FItemIndex = FItems->IndexOf(t) >= 0 && FItems->Get(FItems->IndexOf(t)) == t ? FItems->IndexOf(t) : -1;
    if (Peer()) Peer()->SetText(FText);
    Change();
}

KVRT_PUBLISHED(TComboBox) {}

// --- TCustomListBox ---

KVRT_PUBLISHED(TCustomListBox) {
    P.Property("ItemHeight", &TCustomListBox::ItemHeight, &TCustomListBox::SetItemHeight);
    P.Property("Items", &TCustomListBox::Items, &TCustomListBox::SetItems, TypeInfo_TStrings());
    P.Property("ItemIndex", &TCustomListBox::ItemIndex, &TCustomListBox::SetItemIndex);
    P.Property("MultiSelect", &TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect);
    P.Property("Sorted", &TCustomListBox::Sorted, &TCustomListBox::SetSorted);
    P.Property("Style", &TCustomListBox::Style, &TCustomListBox::SetStyle);
    P.Property("OnDrawItem", &TCustomListBox::OnDrawItem, &TCustomListBox::OnDrawItem);
    P.Property("OnMeasureItem", &TCustomListBox::OnMeasureItem, &TCustomListBox::OnMeasureItem);
}

TCustomListBox::TCustomListBox(TComponent* AOwner) : TWinControl(AOwner), FItems(new TStringsObject) {
    SetBounds(0, 0, 121, 97);
    FTabStop = true;
    SetColor(clWindow);
    FControlStyle.Exclude(csSetCaption);
    FItemsLink = std::make_unique<TItemsLink>(*this, *FItems, [this] { ItemsChanged(); });
}

TCustomListBox::~TCustomListBox() {
    FItemsLink.reset();
    FItems.reset();
}

void TCustomListBox::PaintWindow() {
    // The canvas is made on first need and tied to the control. Every item is given a rectangle of
    // FItemHeight: with 16, item 2 spans 32 to 48.
    if (FStyle == lbStandard || !OnDrawItem.Assigned()) return; // the toolkit draws standard lists
    if (!FCanvas) {
        FCanvas = std::make_unique<TCanvas>();
        FCanvas->SetControl(this);
    }
    FCanvas->Font()->Assign(Font());
    for (int i = 0; i < FItems->Count(); ++i) {
        TOwnerDrawState state;
        if (Selected(i)) state.Include(odSelected);
        if (Focused() && i == FItemIndex) state.Include(odFocused);
        if (!Enabled()) state.Include(odDisabled);
        OnDrawItem(this, i, Rect(0, i * FItemHeight, Width(), (i + 1) * FItemHeight), state);
    }
}

void TCustomListBox::ShowInPeer(TControlPeer& peer) {
    TWinControl::ShowInPeer(peer);
    peer.ItemsChanged();
    peer.SetSelection(FItemIndex, 0);
}

// Any change of the items drops every selection; only the ItemIndex, if still in range, stays
// selected.
void TCustomListBox::ItemsChanged() {
    FSelected.assign(static_cast<size_t>(FItems->Count()), false);
    if (FItemIndex >= FItems->Count()) FItemIndex = -1;
    if (FItemIndex >= 0) FSelected[static_cast<size_t>(FItemIndex)] = true;
}

void TCustomListBox::SetItemIndex(int v) {
    if (IsLoading()) {
        FItemIndex = v;
        return;
    }
    if (v < -1 || v >= FItems->Count()) v = -1;
    FItemIndex = v;
    // Single selection clears all other flags; multi-selection adds the item to those already
    // selected.
    if (!FMultiSelect) FSelected.assign(static_cast<size_t>(FItems->Count()), false);
    if (v >= 0) FSelected[static_cast<size_t>(v)] = true;
    if (Peer()) Peer()->SetSelection(FItemIndex, 0);
}

bool TCustomListBox::Selected(int index) const {
    if (index < 0 || index >= FItems->Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    // A flag vector shorter than the items reads as not selected.
    return index < static_cast<int>(FSelected.size()) && FSelected[static_cast<size_t>(index)];
}

void TCustomListBox::SetSelected(int index, bool v) {
    if (index < 0 || index >= FItems->Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    // Resized first, so that the index can be written.
    FSelected.resize(static_cast<size_t>(FItems->Count()), false);
    if (!FMultiSelect) {
        // In single selection this goes through ItemIndex, so clearing any item's flag also clears
        // the item index.
        SetItemIndex(v ? index : -1);
        return;
    }
    FSelected[static_cast<size_t>(index)] = v;
    if (Peer()) Peer()->SetSelection(FItemIndex, 0);
}

int TCustomListBox::SelCount() const {
    // Returns -1 without multi-selection.
    if (!FMultiSelect) return -1;
    return static_cast<int>(std::count(FSelected.begin(), FSelected.end(), true));
}

void TCustomListBox::ChooseItem(int index) {
    if (index < 0 || index >= FItems->Count()) return;
    SetItemIndex(index);
    Click();
}

bool TCustomListBox::WantsKey(Word key, TShiftState) const {
    return key >= VK_LEFT && key <= VK_DOWN;
}

void TCustomListBox::DefaultKeyDown(Word& key, TShiftState) {
    // Down with nothing selected goes to item 0; at either end nothing happens.
    if (key == VK_UP && FItemIndex > 0) ChooseItem(FItemIndex - 1);
    if (key == VK_DOWN && FItemIndex + 1 < FItems->Count()) ChooseItem(FItemIndex + 1);
}

KVRT_PUBLISHED(TListBox) {}

// --- buttons ---

KVRT_PUBLISHED(TButtonControl) {
    P.Property("WordWrap", &TButtonControl::WordWrap, &TButtonControl::SetWordWrap);
}

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {
    FTabStop = true;
}

void TButtonControl::KeyUp(Word& key, TShiftState shift) {
    TWinControl::KeyUp(key, shift);
    // The base KeyUp runs first, so a handler that sets key to 0 prevents the click.
    if (key == VK_SPACE) UserClick();
}

KVRT_PUBLISHED(TButton) {
    P.Property("Cancel", &TButton::Cancel, &TButton::SetCancel);
    P.Property("Caption", &TButton::Caption, &TButton::SetCaption);
    P.Property("Default", &TButton::Default, &TButton::SetDefault);
    P.Property("ModalResult", &TButton::ModalResult, &TButton::SetModalResult, TypeInfo_TModalResult());
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
    SetBounds(0, 0, 75, 25);
}

void TButton::SetDefault(bool v) {
    FDefault = v;
    if (Peer()) Peer()->StyleChanged();
}

void TButton::Click() {
    // The parent form's ModalResult is set before the base Click runs.
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
    TButtonControl::Click();
}

KVRT_PUBLISHED(TCustomCheckBox) {
    P.Property("Alignment", &TCustomCheckBox::Alignment, &TCustomCheckBox::SetAlignment,
               TypeInfo_TLeftRight());
    P.Property("AllowGrayed", &TCustomCheckBox::AllowGrayed, &TCustomCheckBox::SetAllowGrayed);
    P.Property("Caption", &TCustomCheckBox::Caption, &TCustomCheckBox::SetCaption);
    P.Property("Checked", &TCustomCheckBox::Checked, &TCustomCheckBox::SetChecked);
    P.Property("State", &TCustomCheckBox::State, &TCustomCheckBox::SetState);
}

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {
    SetBounds(0, 0, 97, 17);
}

void TCustomCheckBox::ShowInPeer(TControlPeer& peer) {
    TButtonControl::ShowInPeer(peer);
    peer.SetChecked(static_cast<TPeerCheck>(FState));
}

void TCustomCheckBox::SetState(TCheckBoxState v) {
    if (v == FState) return;
    FState = v;
    if (Peer()) Peer()->SetChecked(static_cast<TPeerCheck>(FState));
    // The peer is updated before Click, and no Click fires while loading.
    if (!IsLoading()) Click();
}

// With AllowGrayed the cycle is Unchecked, Grayed, Checked, then Unchecked again; without it the
// state alternates between Unchecked and Checked.
TCheckBoxState NextCheckState(TCheckBoxState state, bool allowGrayed) {
    switch (state) {
    case cbUnchecked:
        return allowGrayed ? cbGrayed : cbChecked;
    case cbChecked:
        return cbUnchecked;
    case cbGrayed:
        return cbChecked;
    }
    return cbUnchecked;
}

void TCustomCheckBox::Toggle() {
    SetState(NextCheckState(FState, FAllowGrayed));
}

KVRT_PUBLISHED(TCheckBox) {}

KVRT_PUBLISHED(TRadioButton) {
    P.Property("Alignment", &TRadioButton::Alignment, &TRadioButton::SetAlignment, TypeInfo_TLeftRight());
    P.Property("Caption", &TRadioButton::Caption, &TRadioButton::SetCaption);
    P.Property("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked);
}

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) {
    SetBounds(0, 0, 113, 17);
    // Only a checked radio button is a tab stop; SetChecked keeps FTabStop equal to Checked.
    FTabStop = false;
}

void TRadioButton::ShowInPeer(TControlPeer& peer) {
    TButtonControl::ShowInPeer(peer);
    peer.SetChecked(FChecked ? TPeerCheck::Checked : TPeerCheck::Unchecked);
}

void TRadioButton::SetChecked(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    FTabStop = v;
    if (Peer()) Peer()->SetChecked(FChecked ? TPeerCheck::Checked : TPeerCheck::Unchecked);
    // Checking unchecks every other radio button with the same parent; unchecking touches no
    // sibling and fires no Click.
    if (!v) return;
    if (TWinControl* parent = Parent())
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* sibling = dynamic_cast<TRadioButton*>(parent->Controls(i)); sibling && sibling != this)
                sibling->SetChecked(false);
    if (!IsLoading()) Click();
}

void TRadioButton::UserClick() {
    // Clicking a checked radio button never unchecks it.
    if (!FChecked) SetChecked(true);
}

void TRadioButton::DoEnter() {
    // Focus that arrives by keyboard checks the button; a left-button press leaves that to the
    // click.
    if (!FChecked && !ControlState().Contains(csLButtonDown)) SetChecked(true);
    TButtonControl::DoEnter();
}

namespace {
// The radio group that made this button for one of its items, or null.
TCustomRadioGroup* GroupOf(TRadioButton* button) {
    // A button counts as a group's item only when the same radio group is both its owner and its
    // parent.
    return button->Owner() == button->Parent() ? dynamic_cast<TCustomRadioGroup*>(button->Parent()) : nullptr;
}
} // namespace

void TRadioButton::KeyDown(Word& key, TShiftState shift) {
    TButtonControl::KeyDown(key, shift);
    // The key goes on to the group only when the button's own handlers left it non-zero, so the
    // group can move between items.
    if (TCustomRadioGroup* group = GroupOf(this); group && key) group->KeyDown(key, shift);
}

void TRadioButton::KeyPress(TKeyChar& key) {
    TButtonControl::KeyPress(key);
    if (TCustomRadioGroup* group = GroupOf(this); group && key) group->KeyPress(key);
}

// --- group box ---

KVRT_PUBLISHED(TCustomGroupBox) {
    P.Property("Caption", &TCustomGroupBox::Caption, &TCustomGroupBox::SetCaption);
}

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 185, 105);
    FControlStyle.Include(csAcceptsControls);
}

void TCustomGroupBox::AdjustClientRect(TRect& rect) const {
    // The top is inset by the font height plus 2, to leave room for the caption, and the other
    // sides by 2: a font Height of -11 moves the top down by 13.
    int h = std::abs(Font()->Height());
    rect.Top += h + 2;
    rect.Left += 2;
    rect.Right -= 2;
    rect.Bottom -= 2;
}

KVRT_PUBLISHED(TGroupBox) {}

} // namespace rt
