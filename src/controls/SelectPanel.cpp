/*
 * Lets the user give a value either as a range (begin and final masked edits, each with an
 * optional look-up button) or as a list of rows (a report list view with look-up, delete and clear
 * buttons). Style picks the frame, and sp_UserChoice adds a check box that switches between the
 * two. The list view is what users and forms see and may edit directly. Such edits set FListDirty,
 * and SyncFromView rebuilds the row model FList from the items before the model is read. Sorting,
 * adding and restoring write the model and refill the items inside ChangeView. Layout places the
 * frames and children; child mouse, key and click events are forwarded to the panel's own events.
 */
#include "controls/SelectPanel.h"

#include "core/SysUtils.h"
#include "support/LibStrs.h"
#include "ui/Forms.h"
#include "ui/Graphics.h"
#include "ui/Messages.h"

#include <algorithm>

namespace kvx {

using namespace rt;

namespace {

// Default hints, one per child in the order ApplyChildHints assigns them: check box, begin edit,
// begin button, final edit, final button, list view, list button, delete button, clear button.
const char* const DefaultChildHints[9] = {
    "用户自定输入方式",  "区间选择-起始信息",     "区间选择-起始信息开窗",
    "区间选择-截止信息", "区间选择-截止信息开窗", "多选-己选择的信息",
    "多选-信息开窗",     "多选-删除一笔信息",     "多选-删除己选信息",
};

// Characters of a UTF-8 text (continuation bytes not counted).
std::size_t CharCount(std::string_view s) {
    // Counts every byte whose top two bits are not 10, so ASCII and lead bytes count and
    // continuation bytes do not; "ab" followed by one three-byte character gives 3. The result is
    // a width in characters that SizeColumns multiplies by the width of "W".
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A row is the item's caption followed by its sub-items, so an item with 2 sub-items gives a row
// of 3 strings.
TPanelRow RowOf(const TListItem* item) {
    TPanelRow row;
    row.reserve(static_cast<std::size_t>(item->SubItems()->Count()) + 1);
    row.push_back(item->Caption());
    for (int i = 0; i < item->SubItems()->Count(); ++i) row.push_back(item->SubItems()->Strings(i));
    return row;
}

} // namespace

// --- children ---

KVRT_PUBLISHED(TTolvMaskEdit) {
    // Lets streaming and the designer read and set the flag that mutes Change.
    P.Property("NoChange", &TTolvMaskEdit::NoChange, &TTolvMaskEdit::SetNoChange);
}

// While NoChange is set, text changes raise no change event; SetEditMask relies on this while it
// clears and restores the begin text.
void TTolvMaskEdit::Change() {
    if (!FNoChange) TMaskEdit::Change();
}

KVRT_PUBLISHED(TTolvListView) {
    P.Property("ColumnsAutoSize", &TTolvListView::ColumnsAutoSize, &TTolvListView::SetColumnsAutoSize);
}

// A left click first tries to take focus; if the view still is not focused, the click is not
// passed on, so items are never selected in an unfocused view.
void TTolvListView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        if (CanFocus()) SetFocus();
        if (!Focused()) return;
    }
    TListView::MouseDown(button, shift, x, y);
}

// The check box publishes nothing beyond its base class.
KVRT_PUBLISHED(TTolvCheckBox) {}

// --- the panel ---

KVRT_PUBLISHED(TSelectPanel) {
    // Properties and events open to streaming and the designer; the three word lists and
    // ColumnCaptions are streamed as string lists, which a form resource fills in place (handled
    // in ListEdited).
    P.Property("Style", &TSelectPanel::Style, &TSelectPanel::SetStyle);
    P.Property("UserChoice", &TSelectPanel::UserChoice, &TSelectPanel::SetUserChoice);
    P.Property("HintWord", &TSelectPanel::HintWord, &TSelectPanel::SetHintWord);
    P.Property("BeginWords", &TSelectPanel::BeginWords, &TSelectPanel::SetBeginWords, TypeInfo_TStrings());
    P.Property("FinalWords", &TSelectPanel::FinalWords, &TSelectPanel::SetFinalWords, TypeInfo_TStrings());
    P.Property("ChildHints", &TSelectPanel::ChildHints, &TSelectPanel::SetChildHints, TypeInfo_TStrings());
    P.Property("ValueType", &TSelectPanel::ValueType, &TSelectPanel::SetValueType);
    P.Property("EditMask", &TSelectPanel::EditMask, &TSelectPanel::SetEditMask);
    P.Property("DateType", &TSelectPanel::DateType, &TSelectPanel::SetDateType);
    P.Property("DateSign", &TSelectPanel::DateSign, &TSelectPanel::SetDateSign);
    P.Property("AutoChangeDateSite", &TSelectPanel::AutoChangeDateSite, &TSelectPanel::SetAutoChangeDateSite);
    P.Property("Discard", &TSelectPanel::Discard, &TSelectPanel::SetDiscard);
    P.Property("UseDiscard", &TSelectPanel::UseDiscard, &TSelectPanel::SetUseDiscard);
    P.Property("CanOpenWin", &TSelectPanel::CanOpenWin, &TSelectPanel::SetCanOpenWin);
    P.Property("GlyphIndex", &TSelectPanel::GlyphIndex, &TSelectPanel::SetGlyphIndex);
    P.Property("UseVertical", &TSelectPanel::UseVertical, &TSelectPanel::SetUseVertical);
    P.Property("OtherWidth", &TSelectPanel::OtherWidth, &TSelectPanel::SetOtherWidth);
    P.Property("OtherHeight", &TSelectPanel::OtherHeight, &TSelectPanel::SetOtherHeight);
    // Items and Columns belong to the inner list view and are passed through to it.
    P.Property("Items", &TSelectPanel::Items, &TSelectPanel::SetItems);
    P.Property("Columns", &TSelectPanel::Columns, &TSelectPanel::SetColumns);
    P.Property("ColumnCaptions", &TSelectPanel::ColumnCaptions, &TSelectPanel::SetColumnCaptions,
               TypeInfo_TStrings());
    P.Property("ShowColumnHeader", &TSelectPanel::ShowColumnHeader, &TSelectPanel::SetShowColumnHeader);
    P.Property("ColumnsAutoSize", &TSelectPanel::ColumnsAutoSize, &TSelectPanel::SetColumnsAutoSize);
    P.Property("HideSelection", &TSelectPanel::HideSelection, &TSelectPanel::SetHideSelection);
    P.Property("SortListBox", &TSelectPanel::SortListBox, &TSelectPanel::SetSortListBox);
    P.Property("CheckDuplicate", &TSelectPanel::CheckDuplicate, &TSelectPanel::SetCheckDuplicate);
    // Events are published with the event field itself as both reader and writer.
    P.Property("OnStyleChanging", &TSelectPanel::OnStyleChanging, &TSelectPanel::OnStyleChanging);
    P.Property("OnStyleChange", &TSelectPanel::OnStyleChange, &TSelectPanel::OnStyleChange);
    P.Property("OnTypeClick", &TSelectPanel::OnTypeClick, &TSelectPanel::OnTypeClick);
    P.Property("OnOpenWinClick", &TSelectPanel::OnOpenWinClick, &TSelectPanel::OnOpenWinClick);
    P.Property("OnDeleteClick", &TSelectPanel::OnDeleteClick, &TSelectPanel::OnDeleteClick);
    P.Property("OnClearClick", &TSelectPanel::OnClearClick, &TSelectPanel::OnClearClick);
    P.Property("OnItemSelect", &TSelectPanel::OnItemSelect, &TSelectPanel::OnItemSelect);
    P.Property("OnItemChange", &TSelectPanel::OnItemChange, &TSelectPanel::OnItemChange);
    P.Property("OnItemChanging", &TSelectPanel::OnItemChanging, &TSelectPanel::OnItemChanging);
}

// Builds every child once, owned by the panel. Each word list gets two entries because the
// horizontal layout uses entry 0 and the vertical layout entry 1.
TSelectPanel::TSelectPanel(TComponent* AOwner)
    : TCustomGroupBox(AOwner), FHintWord("区间选择"), FBeginWords(new TStringsObject),
      FFinalWords(new TStringsObject), FChildHints(new TStringsObject), FCaptionScratch(new TStringsObject) {
    // The base SetBounds is called so the override's Layout does not run before the children
    // exist.
    TCustomGroupBox::SetBounds(Left(), Top(), 353, 45);
    FBeginWords->Add("起");
    FBeginWords->Add("起");
    FFinalWords->Add("止");
    FFinalWords->Add("止");
    for (const char* h : DefaultChildHints) FChildHints->Add(h);

    // Key events of the edits, the list view and the check box go to the panel's ChildKey
    // handlers.
    auto keys = [this](TWinControl* c) {
        c->OnKeyDown = Handler<&TSelectPanel::ChildKeyDown>(this);
        c->OnKeyUp = Handler<&TSelectPanel::ChildKeyUp>(this);
        c->OnKeyPress = Handler<&TSelectPanel::ChildKeyPress>(this);
    };
    // clicks is false for the check box only, because its OnClick already runs ChoiceClick and
    // must keep it.
    auto mouse = [this](TControl* c, bool clicks) {
        c->OnMouseDown = Handler<&TSelectPanel::ChildMouseDown>(this);
        c->OnMouseUp = Handler<&TSelectPanel::ChildMouseUp>(this);
        c->OnMouseMove = Handler<&TSelectPanel::ChildMouseMove>(this);
        if (clicks) c->OnClick = Handler<&TSelectPanel::ChildClick>(this);
        c->OnDblClick = Handler<&TSelectPanel::ChildDblClick>(this);
    };
    // Frames are borderless panels with a blank caption; their own mouse events are forwarded as
    // well.
    auto panel = [this, &mouse](TWinControl* parent) {
        auto* p = New<TPanel>(this);
        p->SetParent(parent);
        p->SetBevelOuter(bvNone);
        p->SetBevelInner(bvNone);
        p->SetCaption(" ");
        mouse(p, true);
        return p;
    };
    // Works for both TF2Button and TGSpeedButton; gives each button a 23 by 23 square and forwards
    // its mouse events. OnClick is assigned further down.
    auto button = [this](auto* b, TWinControl* parent, int glyph) {
        b->SetParent(parent);
        b->SetFlat(true);
        b->SetBounds(0, 0, 23, 23);
        b->SetGlyphIndex(glyph);
        b->SetNumGlyphs(1);
        b->OnMouseDown = Handler<&TSelectPanel::ChildMouseDown>(this);
        b->OnMouseUp = Handler<&TSelectPanel::ChildMouseUp>(this);
        b->OnMouseMove = Handler<&TSelectPanel::ChildMouseMove>(this);
        return b;
    };

    // The check box stays hidden until UpdateVisibility finds the style to be sp_UserChoice.
    FChoiceCheckBox = New<TTolvCheckBox>(this);
    FChoiceCheckBox->SetName("ChoiceCheckBox");
    FChoiceCheckBox->SetParent(this);
    FChoiceCheckBox->SetBounds(16, 17, FChoiceCheckBox->Width(), FChoiceCheckBox->Height());
    FChoiceCheckBox->SetCaption(FHintWord);
    FChoiceCheckBox->SetChecked(FUserChoice);
    FChoiceCheckBox->SetVisible(false);
    FChoiceCheckBox->OnClick = Handler<&TSelectPanel::ChoiceClick>(this);
    keys(FChoiceCheckBox);
    mouse(FChoiceCheckBox, false);

    FRangePanel = panel(this);
    FRangePanel->SetName("RangePanel");
    FRangePanel->SetCaption(" ");
    FBeginLabel = New<TLabel>(this);
    FBeginLabel->SetName("BeginLabel");
    FBeginLabel->SetParent(FRangePanel);
    FBeginLabel->SetAutoSize(true);
    FBeginLabel->SetCaption(FBeginWords->Strings(0));
    mouse(FBeginLabel, true);
    FBeginEdit = New<TTolvMaskEdit>(this);
    FBeginEdit->SetName("BeginEdit");
    FBeginEdit->SetText("");
    FBeginEdit->SetParent(FRangePanel);
    FBeginEdit->SetHeight(24);
    keys(FBeginEdit);
    mouse(FBeginEdit, true);
    // The three look-up buttons take FGlyphIndex; SetGlyphIndex changes all three together.
    FBeginButton = button(New<TF2Button>(this), FRangePanel, FGlyphIndex);
    FBeginButton->SetName("BeginButton");
    FFinalLabel = New<TLabel>(this);
    FFinalLabel->SetName("FinalLabel");
    FFinalLabel->SetParent(FRangePanel);
    FFinalLabel->SetAutoSize(true);
    FFinalLabel->SetCaption(FFinalWords->Strings(0));
    mouse(FFinalLabel, true);
    FFinalEdit = New<TTolvMaskEdit>(this);
    FFinalEdit->SetName("FinalEdit");
    FFinalEdit->SetText("");
    FFinalEdit->SetParent(FRangePanel);
    FFinalEdit->SetHeight(FBeginEdit->Height());
    keys(FFinalEdit);
    mouse(FFinalEdit, true);
    FFinalButton = button(New<TF2Button>(this), FRangePanel, FGlyphIndex);
    FFinalButton->SetName("FinalButton");

    FListPanel = panel(this);
    FListPanel->SetName("ListPanel");
    FListPanel->SetCaption(" ");
    FListView = New<TTolvListView>(this);
    FListView->SetName("ListView");
    FListView->SetParent(FListPanel);
    // Rows are read-only and unsorted in the view itself; sorting happens on the model
    // (SortByColumn, SetSortListBox), which then refills the items.
    FListView->SetViewStyle(vsReport);
    FListView->SetMultiSelect(true);
    FListView->SetRowSelect(true);
    FListView->SetReadOnly(true);
    FListView->SetShowColumnHeaders(false);
    FListView->SetSortType(stNone);
    FListView->SetHideSelection(false);
    FListView->SetCursor(crHandPoint);
    keys(FListView);
    mouse(FListView, true);
    // Selection, change and changing events reach the panel's own item events; insertions,
    // deletions and text changes also mark the model dirty.
    FListView->OnSelectItem = Handler<&TSelectPanel::ListSelectItem>(this);
    FListView->OnChange = Handler<&TSelectPanel::ListChange>(this);
    FListView->OnChanging = Handler<&TSelectPanel::ListChanging>(this);
    FListView->OnInsert = Handler<&TSelectPanel::ListInsertOrDelete>(this);
    FListView->OnDeletion = Handler<&TSelectPanel::ListInsertOrDelete>(this);
    FListView->OnColumnClick = Handler<&TSelectPanel::ListColumnClick>(this);
    FListButton = button(New<TF2Button>(this), FListPanel, FGlyphIndex);
    FListButton->SetName("ListButton");
    FListButton->SetAutoAlign(false);
    FDeleteButton = button(New<TGSpeedButton>(this), FListPanel, 47);
    FDeleteButton->SetName("DeleteButton");
    FClearButton = button(New<TGSpeedButton>(this), FListPanel, 4);
    FClearButton->SetName("ClearButton");
    FClearButton->SetNumGlyphs(2);

    // All three look-up buttons share LookupClick, which chooses the edit or the list view from
    // the sender.
    FBeginButton->OnClick = Handler<&TSelectPanel::LookupClick>(this);
    FFinalButton->OnClick = Handler<&TSelectPanel::LookupClick>(this);
    FListButton->OnClick = Handler<&TSelectPanel::LookupClick>(this);
    FDeleteButton->OnClick = Handler<&TSelectPanel::DeleteClick>(this);
    FClearButton->OnClick = Handler<&TSelectPanel::ClearClick>(this);

    // Each child takes the panel's ShowHint setting as it stands at construction.
    for (TControl* c :
         std::initializer_list<TControl*>{FChoiceCheckBox, FBeginEdit, FBeginButton, FFinalEdit, FFinalButton,
                                          FListView, FListButton, FDeleteButton, FClearButton})
        c->SetShowHint(ShowHint());
    ApplyChildHints();
    UpdateVisibility();

    // Observers are added only after the default words and hints are in, so those Adds do not
    // reach ListEdited, which would lay out or rebuild columns.
    FBeginWords->AddObserver(this);
    FFinalWords->AddObserver(this);
    FChildHints->AddObserver(this);
    FCaptionScratch->AddObserver(this);
}

// Removes the panel from the lists it watches; it had added itself to each of them in the
// constructor.
TSelectPanel::~TSelectPanel() {
    FBeginWords->RemoveObserver(this);
    FFinalWords->RemoveObserver(this);
    FChildHints->RemoveObserver(this);
    FCaptionScratch->RemoveObserver(this);
}

// True while this panel or any ancestor is loading. Size swaps are skipped then, so streamed
// bounds are kept as stored.
bool TSelectPanel::Reading() const {
    if (IsLoading()) return true;
    for (TWinControl* p = Parent(); p; p = p->Parent())
        if (p->IsLoading()) return true;
    return false;
}

// --- style and mode ---

bool TSelectPanel::IsRangeMode() const {
    // Range mode is sp_Range, or sp_UserChoice with the check box's choice on; every other state
    // is list mode.
    return FStyle == sp_Range || (FStyle == sp_UserChoice && FUserChoice);
}

// Reads the check box itself rather than FUserChoice, so the frame shown always matches the box.
// The range frame and the list frame are never shown together.
void TSelectPanel::UpdateVisibility() {
    FChoiceCheckBox->SetVisible(FStyle == sp_UserChoice);
    const bool range = FStyle == sp_Range || (FChoiceCheckBox->Visible() && FChoiceCheckBox->Checked());
    FRangePanel->SetVisible(range);
    FListPanel->SetVisible(!range);
}

// The panel keeps two sizes: the current one and FOtherWidth/FOtherHeight. For example, at 353x45
// with the other size 353x120, a swap sets 353x120 and keeps 353x45, and a second swap goes back.
// The resize runs Layout through SetBounds.
void TSelectPanel::SwapSize() {
    const int w = Width();
    const int h = Height();
    SetBounds(Left(), Top(), FOtherWidth, FOtherHeight);
    FOtherWidth = w;
    FOtherHeight = h;
}

// At run time OnStyleChanging sees the current style and the requested one and can refuse through
// accept. The value left in next is then checked against the enum range.
void TSelectPanel::SetStyle(TSelectStyle v) {
    TSelectStyle next = v;
    if (!Designing()) {
        bool accept = true;
        OnStyleChanging(this, FStyle, next, accept);
        if (!accept) return;
    }
    if (next < sp_Range || next > sp_UserChoice) return;
    const TSelectStyle old = FStyle;
    FStyle = next; // the layouts below read the new style
    UpdateVisibility();
    // The size swaps only when moving into or out of sp_Range, in the horizontal layout, and not
    // while loading. For example, sp_Range to sp_UserChoice swaps, but a change between the two
    // other styles does not.
    if (next != old && (next == sp_Range || old == sp_Range) && !FUseVertical && !Reading()) SwapSize();
    Layout();
    if (!Designing()) {
        // Handlers still read the old style; the new one is stored after them.
        FStyle = old;
        // If a handler throws, the new style is still stored before the exception goes on, so
        // FStyle matches the frames already laid out.
        try {
            OnStyleChange(this, old, next);
        } catch (...) {
            FStyle = next;
            throw;
        }
        FStyle = next;
    }
}

// Ignored unless the style is sp_UserChoice. The box is set first because UpdateVisibility reads
// the box, not the field.
void TSelectPanel::SetUserChoice(bool v) {
    if (FStyle != sp_UserChoice) return;
    FChoiceCheckBox->SetChecked(v);
    FUserChoice = v;
    Layout();
    UpdateVisibility();
}

// Runs when the user toggles the box. It updates the choice and the frames as SetUserChoice does,
// then raises OnTypeClick at run time only.
void TSelectPanel::ChoiceClick(TObject*) {
    if (FStyle != sp_UserChoice) return;
    FUserChoice = FChoiceCheckBox->Checked();
    Layout();
    UpdateVisibility();
    if (!Designing()) OnTypeClick(this);
}

// Only the sp_Range style has a vertical choice. A real change swaps the two stored sizes, as a
// style change does.
void TSelectPanel::SetUseVertical(bool v) {
    if (FStyle != sp_Range || v == FUseVertical) return;
    FUseVertical = v;
    if (!Reading()) SwapSize();
    Layout();
}

// --- words and hints ---

void TSelectPanel::SetHintWord(const std::string& v) {
    // The check box is resized to fit the new caption.
    FHintWord = v;
    FChoiceCheckBox->SetCaption(v);
    SizeCheckBox();
}

// Keeps at most the first two strings, and a null list empties words. FAssigningWords stops
// ListEdited from laying out during Assign and is cleared again on an exception. For example,
// {"A","B","C"} becomes {"A","B"}, and in sp_UserChoice the label shows "B". An empty result
// leaves the label's caption unchanged.
void TSelectPanel::AssignWords(TStringsObject& words, const TStringsObject* v) {
    TStringList next;
    if (v)
        for (int i = 0; i < std::min(2, v->Count()); ++i) next.Add(v->Strings(i));
    FAssigningWords = true;
    try {
        words.Assign(next);
    } catch (...) {
        FAssigningWords = false;
        throw;
    }
    FAssigningWords = false;
    if (words.Count() == 0) return;
    TLabel* label = &words == FBeginWords.get() ? FBeginLabel : FFinalLabel;
    const int item = FStyle == sp_UserChoice && words.Count() > 1 ? 1 : 0;
    label->SetCaption(words.Strings(item));
    Layout();
}

// Observer callback for the four watched lists, which tells them apart by address.
void TSelectPanel::ListEdited(TStrings& list) {
    if (&list == FChildHints.get()) {
        ApplyChildHints();
        return;
    }
    if (&list == FCaptionScratch.get()) {
        // Filled in place (as a form resource does): the texts become the columns.
        if (!FRefillingScratch) {
            TStringsObject captions;
            captions.Assign(FCaptionScratch.get());
            SetColumnCaptions(&captions);
        }
        return;
    }
    // Edited in place (a form resource fills the list this way): laid out again once it holds both.
    if (!FAssigningWords && list.Count() >= 2) Layout();
}

// A null list clears the hints; the observer callback then reapplies them.
void TSelectPanel::SetChildHints(TStringsObject* v) {
    if (v)
        FChildHints->Assign(v);
    else
        FChildHints->Clear();
}

// Passes every user-visible text through Convert. The lists go through their setters so labels,
// hints and layout follow, which also means the word lists keep at most two entries.
void TSelectPanel::ConvertTexts(const std::function<std::string(const std::string&)>& Convert) {
    const auto convert = [&](const TStringsObject& list, void (TSelectPanel::*set)(TStringsObject*)) {
        TStringsObject copy;
        for (int i = 0; i < list.Count(); ++i) copy.Add(Convert(list.Strings(i)));
        (this->*set)(&copy);
    };
    SetHintWord(Convert(FHintWord));
    convert(*FBeginWords, &TSelectPanel::SetBeginWords);
    convert(*FFinalWords, &TSelectPanel::SetFinalWords);
    convert(*FChildHints, &TSelectPanel::SetChildHints);
    for (int i = 0; i < FListView->Columns()->Count(); ++i) {
        TListColumn* column = FListView->Columns()->Items(i);
        column->SetCaption(Convert(column->Caption()));
    }
}

// Hints are applied in the fixed child order. Hints past the ninth are ignored, and children with
// no matching hint keep whatever hint they had.
void TSelectPanel::ApplyChildHints() {
    TControl* children[9] = {FChoiceCheckBox, FBeginEdit,  FBeginButton,  FFinalEdit,  FFinalButton,
                             FListView,       FListButton, FDeleteButton, FClearButton};
    for (int i = 0; i < 9 && i < FChildHints->Count(); ++i) children[i]->SetHint(FChildHints->Strings(i));
}

// --- layout ---

int TSelectPanel::TextHeight(const std::string& text) {
    // An empty text is measured as "W", so an empty caption still takes the height of one line.
    Canvas()->Font()->Assign(Font());
    return Canvas()->TextHeight(text.empty() ? std::string("W") : text);
}

// Measures with the given font by loading it into the panel's canvas first.
int TSelectPanel::TextWidth(const std::string& text, TFont* font) {
    Canvas()->Font()->Assign(font);
    return Canvas()->TextWidth(text);
}

// The width is the caption width plus 24 and the height is the text height plus 2; the position is
// left as it is.
void TSelectPanel::SizeCheckBox() {
    FChoiceCheckBox->SetBounds(FChoiceCheckBox->Left(), FChoiceCheckBox->Top(),
                               TextWidth(FHintWord, Font()) + 24, TextHeight(FHintWord) + 2);
}

// Both frames get the same bounds, with negative sizes clamped to 0, and the frame that belongs on
// top is raised.
void TSelectPanel::LayoutFrames(TPanel* front, TPanel* back, int left, int top, int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    front->SetBounds(left, top, width, height);
    back->SetBounds(left, top, width, height);
    front->BringToFront();
}

// Takes entry 0 for the horizontal layout and entry 1 for the vertical one.
void TSelectPanel::CaptionLabels(int item) {
    // A word list too short for this layout leaves the label empty.
    FBeginLabel->SetCaption(item < FBeginWords->Count() ? FBeginWords->Strings(item) : std::string());
    FFinalLabel->SetCaption(item < FFinalWords->Count() ? FFinalWords->Strings(item) : std::string());
}

// Lays out one row: label, edit, optional button, label, edit, optional button, centred
// vertically. For example, with a frame 349 wide, labels 12 wide and buttons 23 wide, labelRight
// is 14, w is 349-14-23-12-23-8=269 and each edit gets 269/2-1=133.
void TSelectPanel::LayoutHorizontal() {
    CaptionLabels(0);
    const int iw = FRangePanel->Width();
    const int ih = FRangePanel->Height();
    const int top = (ih - FBeginEdit->Height()) / 2;
    FBeginLabel->SetBounds(2, top, FBeginLabel->Width(), FBeginLabel->Height());
    const int labelRight = FBeginLabel->Left() + FBeginLabel->Width();
    const int w = FCanOpenWin ? iw - labelRight - FBeginButton->Width() - FFinalLabel->Width() -
                                    FFinalButton->Width() - 8
                              : iw - labelRight - FFinalLabel->Width() - 4;
    const int editWidth = std::max(0, w / 2 - 1);
    FBeginEdit->SetBounds(labelRight + 1, top, editWidth, FBeginEdit->Height());
    const int beginRight = FBeginEdit->Left() + FBeginEdit->Width();
    int next = beginRight + 4;
    if (FCanOpenWin) {
        FBeginButton->SetBounds(beginRight + 2, top, FBeginButton->Width(), FBeginButton->Height());
        next = FBeginButton->Left() + FBeginButton->Width() + 2;
    }
    FFinalLabel->SetBounds(next, top, FFinalLabel->Width(), FFinalLabel->Height());
    FFinalEdit->SetBounds(FFinalLabel->Left() + FFinalLabel->Width() + 2, top, editWidth,
                          FFinalEdit->Height());
    if (FCanOpenWin)
        FFinalButton->SetBounds(FFinalEdit->Left() + FFinalEdit->Width() + 2, top, FFinalButton->Width(),
                                FFinalButton->Height());
}

// Lays out two rows, and gap splits the spare height into thirds. For example, a frame 80 high
// with 24-high edits gives gap (80-48)/3=10, the begin row at 10 and the final row at 10+10+24=44.
// The final row reuses the begin row's left edge and widths.
void TSelectPanel::LayoutVertical() {
    CaptionLabels(1);
    const int iw = FRangePanel->Width();
    const int ih = FRangePanel->Height();
    const int gap = (ih - FBeginEdit->Height() - FFinalEdit->Height()) / 3;
    FBeginLabel->SetBounds(2, gap, FBeginLabel->Width(), FBeginLabel->Height());
    const int labelRight = FBeginLabel->Left() + FBeginLabel->Width();
    const int width =
        std::max(0, FCanOpenWin ? iw - labelRight - FBeginButton->Width() - 4 : iw - labelRight - 2);
    FBeginEdit->SetBounds(labelRight + 2, FBeginLabel->Top(), width, FBeginEdit->Height());
    if (FCanOpenWin)
        FBeginButton->SetBounds(FBeginEdit->Left() + FBeginEdit->Width() + 1, FBeginLabel->Top(),
                                FBeginButton->Width(), FBeginButton->Height());
    const int finalTop = gap + FBeginLabel->Top() + FBeginEdit->Height();
    FFinalLabel->SetBounds(FBeginLabel->Left(), finalTop, FFinalLabel->Width(), FFinalLabel->Height());
    FFinalEdit->SetBounds(FBeginEdit->Left(), finalTop, FBeginEdit->Width(), FFinalEdit->Height());
    if (FCanOpenWin)
        FFinalButton->SetBounds(FBeginButton->Left(), finalTop, FFinalButton->Width(),
                                FFinalButton->Height());
}

// The list fills the frame's height, and the three buttons are stacked right of it. For example, a
// frame 300 wide with the list at left 0 and 23-wide buttons gives a list 274 wide and buttons at
// left 276.
void TSelectPanel::LayoutList() {
    const int iw = FListPanel->Width();
    const int ih = FListPanel->Height();
    const int width = std::max(0, iw - FListView->Left() - FListButton->Width() - 3);
    FListView->SetBounds(FListView->Left(), 0, width, ih);
    const int left = FListView->Width() + 2;
    FListButton->SetBounds(left, FListView->Top(), FListButton->Width(), FListButton->Height());
    FDeleteButton->SetBounds(left, FListButton->Top() + FListButton->Height(), FDeleteButton->Width(),
                             FDeleteButton->Height());
    FClearButton->SetBounds(left, FDeleteButton->Top() + FDeleteButton->Height(), FClearButton->Width(),
                            FClearButton->Height());
}

// FLayingOut stops re-entry from setters that run during layout. A null FRangePanel means the
// constructor has not built the children yet.
void TSelectPanel::Layout() {
    if (FLayingOut || !FRangePanel) return;
    FLayingOut = true;
    try {
        SizeCheckBox();
        // The frames start below the group box's own caption height.
        const int t = TextHeight(Caption());
        // In sp_UserChoice the box sits under the caption and the frames below it. Both the range
        // part (always vertical here) and the list are laid out, and the chosen one is raised.
        if (FStyle == sp_UserChoice) {
            FChoiceCheckBox->SetBounds(16, t + 1, FChoiceCheckBox->Width(), FChoiceCheckBox->Height());
            FChoiceCheckBox->BringToFront();
            const int top = FChoiceCheckBox->Top() + TextHeight(FHintWord) + 2;
            TPanel* front = FUserChoice ? FRangePanel : FListPanel;
            TPanel* back = FUserChoice ? FListPanel : FRangePanel;
            LayoutFrames(front, back, 2, top, Width() - 4, Height() - top - 2);
            LayoutVertical();
            LayoutList();
        } else {
            const int top = t + 3;
            TPanel* front = FStyle == sp_Range ? FRangePanel : FListPanel;
            TPanel* back = FStyle == sp_Range ? FListPanel : FRangePanel;
            // The front frame's bevel is taken off the right and bottom.
            const int bevel = front->BevelWidth();
            LayoutFrames(front, back, 2, top, Width() - 2 - bevel - 2, Height() - top - bevel - 2);
            if (FStyle == sp_Range) {
                if (FUseVertical)
                    LayoutVertical();
                else
                    LayoutHorizontal();
            } else {
                LayoutList();
            }
        }
    } catch (...) {
        FLayingOut = false;
        throw;
    }
    FLayingOut = false;
}

// A move alone does not lay the children out again; only a change of size does.
void TSelectPanel::SetBounds(int left, int top, int width, int height) {
    const bool resized = width != Width() || height != Height();
    TCustomGroupBox::SetBounds(left, top, width, height);
    if (resized) Layout();
}

void TSelectPanel::FontChanged() {
    TCustomGroupBox::FontChanged();
    Layout();
}

// After streaming, the items may have been filled directly, so the model is marked dirty, and the
// frames are shown and placed again.
void TSelectPanel::Loaded() {
    TCustomGroupBox::Loaded();
    FListDirty = true;
    UpdateVisibility();
    Layout();
}

// --- look-up buttons ---

void TSelectPanel::SetCanOpenWin(bool v) {
    // Shows or hides all three look-up buttons; both layouts leave room for them only when this is
    // set.
    FCanOpenWin = v;
    FBeginButton->SetVisible(v);
    FFinalButton->SetVisible(v);
    FListButton->SetVisible(v);
    Layout();
}

// v must be positive and give a non-empty glyph on all three buttons. Otherwise all three are
// reset to glyph 0 and FGlyphIndex keeps its old value. For example, 0 or a negative value always
// resets.
void TSelectPanel::SetGlyphIndex(int v) {
    bool ok = v > 0;
    for (TF2Button* b : {FBeginButton, FFinalButton, FListButton}) {
        b->SetGlyphIndex(v);
        ok = ok && !b->Glyph()->Empty();
    }
    if (!ok) {
        for (TF2Button* b : {FBeginButton, FFinalButton, FListButton}) b->SetGlyphIndex(0);
        return;
    }
    for (TF2Button* b : {FBeginButton, FFinalButton, FListButton}) b->SetNumGlyphs(1);
    FGlyphIndex = v;
}

// Focuses the target first, then sends WM_PANELLOOKUP synchronously to the owner (or, failing
// that, the parent form) with the target in LPARAM, and finally raises OnOpenWinClick.
void TSelectPanel::LookupClick(TObject* Sender) {
    if (Designing()) return;
    TWinControl* target = Sender == FBeginButton   ? static_cast<TWinControl*>(FBeginEdit)
                          : Sender == FFinalButton ? static_cast<TWinControl*>(FFinalEdit)
                                                   : static_cast<TWinControl*>(FListView);
    if (target->CanFocus()) target->SetFocus();
    TWinControl* owner = dynamic_cast<TWinControl*>(Owner());
    if (!owner) owner = GetParentForm(this);
    if (owner) SendMessage(owner->Handle(), WM_PANELLOOKUP, 0, reinterpret_cast<LPARAM>(target));
    OnOpenWinClick(this, target);
}

// --- range ---

void TSelectPanel::SetEditMask(const std::string& v) {
    // The begin text is saved and cleared, and the mask is applied to both edits. BlankMaskText
    // records what the empty begin edit shows under the new mask, or an empty string with no mask.
    // Then the text is put back. NoChange keeps the begin edit's change event silent throughout.
    const std::string text = FBeginEdit->Text();
    FBeginEdit->SetNoChange(true);
    try {
        FBeginEdit->SetText("");
        FBeginEdit->SetEditMask(v);
        FFinalEdit->SetEditMask(v);
        FRule.BlankMaskText = v.empty() ? std::string() : FBeginEdit->Text();
        FBeginEdit->SetText(text);
    } catch (...) {
        FBeginEdit->SetNoChange(false);
        throw;
    }
    FBeginEdit->SetNoChange(false);
    FEditMask = v;
}

// The texts are copied out and ordered by the shared helper with the rule and the mask. Each edit
// is written back only if its text changed. The return value tells whether the two were swapped.
bool TSelectPanel::PutRangeInOrder() {
    std::string b = FBeginEdit->Text();
    std::string e = FFinalEdit->Text();
    const bool swapped = kvx::PutRangeInOrder(FRule, FBeginEdit->EditMask(), b, e);
    if (b != FBeginEdit->Text()) FBeginEdit->SetText(b);
    if (e != FFinalEdit->Text()) FFinalEdit->SetText(e);
    return swapped;
}

// Leaving the panel always puts the range in order, even at design time; only the exit event is
// skipped there.
void TSelectPanel::DoExit() {
    PutRangeInOrder();
    if (!Designing()) TCustomGroupBox::DoExit();
}

// --- enabling and focus ---

void TSelectPanel::SetEnabled(bool v) {
    // Enables every descendant, not just direct children, because the edits, buttons and list sit
    // inside the frames. An explicit stack is used instead of recursion.
    TCustomGroupBox::SetEnabled(v);
    FEnabledState = v;
    std::vector<TWinControl*> parents{this};
    while (!parents.empty()) {
        TWinControl* p = parents.back();
        parents.pop_back();
        for (int i = 0; i < p->ControlCount(); ++i) {
            TControl* c = p->Controls(i);
            c->SetEnabled(v);
            if (auto* w = dynamic_cast<TWinControl*>(c)) parents.push_back(w);
        }
    }
}

// In list mode, focus continues into the list view when it can take focus.
void TSelectPanel::SetFocus() {
    TCustomGroupBox::SetFocus();
    if (!IsRangeMode() && FListView->CanFocus()) FListView->SetFocus();
}

// --- list ---

TListItems* TSelectPanel::Items() const {
    // The list's items live in the inner list view.
    return FListView->Items();
}

// Items replaced from outside make the model stale, so it is rebuilt from them at once.
void TSelectPanel::SetItems(TListItems* v) {
    FListView->SetItems(v);
    FListDirty = true;
    SyncFromView();
}

TListColumns* TSelectPanel::Columns() const {
    // The list's columns live in the inner list view.
    return FListView->Columns();
}

// New columns can leave the model's width stale, so it is marked dirty; it is rebuilt from the
// items when next read.
void TSelectPanel::SetColumns(TListColumns* v) {
    FListView->SetColumns(v);
    FListDirty = true;
}

// Refills the scratch list from the current column captions on every read. UpdateScope batches the
// edits, and FRefillingScratch stops ListEdited from treating the refill as a write.
TStringsObject* TSelectPanel::ColumnCaptions() const {
    FRefillingScratch = true;
    try {
        UpdateScope update(*FCaptionScratch);
        FCaptionScratch->Clear();
        for (int i = 0; i < FListView->Columns()->Count(); ++i)
            FCaptionScratch->Add(FListView->Columns()->Items(i)->Caption());
    } catch (...) {
        FRefillingScratch = false;
        throw;
    }
    FRefillingScratch = false;
    return FCaptionScratch.get();
}

// Replaces all columns. The model is then rebuilt and widths recounted, and the column widths are
// set even when the list view's ColumnsAutoSize is off.
void TSelectPanel::SetColumnCaptions(TStringsObject* v) {
    FListView->Columns()->Clear();
    if (v)
        for (int i = 0; i < v->Count(); ++i) FListView->Columns()->Add()->SetCaption(v->Strings(i));
    FListDirty = true;
    SyncFromView();
    RecountWidths();
    SizeColumns(true);
}

bool TSelectPanel::ShowColumnHeader() const {
    // These four properties are held by the inner list view and only passed through.
    return FListView->ShowColumnHeaders();
}

void TSelectPanel::SetShowColumnHeader(bool v) {
    FListView->SetShowColumnHeaders(v);
}

bool TSelectPanel::ColumnsAutoSize() const {
    return FListView->ColumnsAutoSize();
}

void TSelectPanel::SetColumnsAutoSize(bool v) {
    FListView->SetColumnsAutoSize(v);
}

bool TSelectPanel::HideSelection() const {
    return FListView->HideSelection();
}

void TSelectPanel::SetHideSelection(bool v) {
    FListView->SetHideSelection(v);
}

void TSelectPanel::SetSortListBox(bool v) {
    // Turning sorting on sorts the model by the current sort column and direction and refills the
    // view. Turning it off leaves the current order as it is.
    if (v == FOrder.Sorted) return;
    FOrder.Sorted = v;
    if (v) {
        SyncFromView();
        std::vector<TPanelRow>& rows = FList.EditRows();
        std::stable_sort(rows.begin(), rows.end(), [this](const TPanelRow& a, const TPanelRow& b) {
            return CompareRows(a, b, FOrder.SortColumn, FOrder.Ascending) < 0;
        });
        ShowAllRows();
    }
}

// Any check other than cd_None turns sorting on first, since RemoveNeighbourDuplicates compares
// neighbours. In list mode existing duplicates are removed, and the view is refilled only if a row
// went away.
void TSelectPanel::SetCheckDuplicate(TCheckDuplicate v) {
    FOrder.Duplicates = v;
    if (v != cd_None) SetSortListBox(true);
    if (v != cd_None && !IsRangeMode()) {
        SyncFromView();
        std::vector<TPanelRow>& rows = FList.EditRows();
        const std::size_t before = rows.size();
        RemoveNeighbourDuplicates(rows, v);
        if (rows.size() != before) {
            ShowAllRows();
            RecountWidths();
            SizeColumns();
        }
    }
}

// Clicking the sort column again flips the direction, and a new column starts ascending. For
// example, two clicks on column 2 sort it ascending, then descending. stable_sort keeps equal rows
// in their current order.
void TSelectPanel::SortByColumn(std::size_t index) {
    if (index == FOrder.SortColumn) {
        FOrder.Ascending = !FOrder.Ascending;
    } else {
        FOrder.SortColumn = index;
        FOrder.Ascending = true;
    }
    SyncFromView();
    std::vector<TPanelRow>& rows = FList.EditRows();
    std::stable_sort(rows.begin(), rows.end(), [this](const TPanelRow& a, const TPanelRow& b) {
        return CompareRows(a, b, FOrder.SortColumn, FOrder.Ascending) < 0;
    });
    ShowAllRows();
}

// Header clicks sort only while the headers are shown.
void TSelectPanel::ListColumnClick(TObject*, TListColumn* Column) {
    if (!Column || !FListView->ShowColumnHeaders()) return;
    SortByColumn(static_cast<std::size_t>(Column->Index()));
}

// The list view is the list users (and forms) see and may change directly; the model follows it when
// it was changed from outside.
void TSelectPanel::SyncFromView() const {
    // Returns at once unless the view was changed from outside. Otherwise it rebuilds the rows
    // from the items, padded to the widest one. For example, items with 1 and 3 sub-items give
    // rows of 2 and 4 strings, and the first row gets two empty strings added. The model's column
    // count is at least the list view's column count.
    if (!FListDirty) return;
    FListDirty = false;
    TPanelList list;
    TListItems* items = FListView->Items();
    std::vector<TPanelRow>& rows = list.EditRows();
    rows.reserve(static_cast<std::size_t>(items->Count()));
    std::size_t width = 0;
    for (int i = 0; i < items->Count(); ++i) {
        rows.push_back(RowOf(items->Item(i)));
        width = std::max(width, rows.back().size());
    }
    for (TPanelRow& row : rows) row.resize(width);
    list.Columns = std::max(width, static_cast<std::size_t>(FListView->Columns()->Count()));
    FList = std::move(list);
    const_cast<TSelectPanel*>(this)->RecountWidths();
}

// The sub-items are replaced as a whole, so any left over from a wider row go away.
void TSelectPanel::FillItem(TListItem* item, const TPanelRow& row) {
    item->SetCaption(row.empty() ? std::string() : row[0]);
    TStringList subs;
    for (std::size_t i = 1; i < row.size(); ++i) subs.Add(row[i]);
    item->SubItems()->Assign(subs);
}

// Clears and refills every item in model order. Selection is lost, so AddRows restores it
// afterwards.
void TSelectPanel::ShowAllRows() {
    ChangeView([&] {
        TListItems* items = FListView->Items();
        UpdateScope update(*items);
        items->Clear();
        const std::vector<TPanelRow>& rows = FList.Rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const TPanelRow& row = rows[i];
            items->Insert(static_cast<int>(i), row.empty() ? std::string() : row[0],
                          std::vector<std::string>(row.begin() + (row.empty() ? 0 : 1), row.end()));
        }
    });
}

// Keeps one width entry per existing column, then adds columns named "Data" plus the new column
// count until count is reached. For example, with 1 column and count 3, it adds "Data2" and
// "Data3".
void TSelectPanel::EnsureColumns(std::size_t count) {
    TListColumns* columns = FListView->Columns();
    if (FColumnChars.size() < static_cast<std::size_t>(columns->Count()))
        FColumnChars.resize(static_cast<std::size_t>(columns->Count()), 0);
    while (static_cast<std::size_t>(columns->Count()) < count) {
        TListColumn* column = columns->Add();
        column->SetCaption("Data" + std::to_string(columns->Count()));
        FColumnChars.push_back(CharCount(column->Caption()));
    }
}

// Column widths only grow here; RecountWidths is what lets them shrink.
void TSelectPanel::NoteWidths(const TPanelRow& row) {
    if (FColumnChars.size() < row.size()) FColumnChars.resize(row.size(), 0);
    for (std::size_t i = 0; i < row.size(); ++i)
        FColumnChars[i] = std::max(FColumnChars[i], CharCount(row[i]));
}

// Recomputes each width from scratch: the caption's character count, then the longest text in each
// column over all rows.
void TSelectPanel::RecountWidths() {
    TListColumns* columns = FListView->Columns();
    FColumnChars.assign(static_cast<std::size_t>(columns->Count()), 0);
    for (int i = 0; i < columns->Count(); ++i)
        FColumnChars[static_cast<std::size_t>(i)] = CharCount(columns->Items(i)->Caption());
    for (const TPanelRow& row : FList.Rows()) NoteWidths(row);
}

// A column's width is the width of "W" in the list font times its character count; for example, 9
// pixels and 6 characters give 54. Unless always is set, this runs only while the list view's
// ColumnsAutoSize is on.
void TSelectPanel::SizeColumns(bool always) {
    if (!always && !FListView->ColumnsAutoSize()) return;
    TListColumns* columns = FListView->Columns();
    const int w = TextWidth("W", FListView->Font());
    for (int i = 0; i < columns->Count() && static_cast<std::size_t>(i) < FColumnChars.size(); ++i) {
        const int width = w * static_cast<int>(FColumnChars[static_cast<std::size_t>(i)]);
        if (columns->Items(i)->Width() != width) columns->Items(i)->SetWidth(width);
    }
}

// Rejects an empty row or one wider than MaxPanelColumns. FindRowPlace reads the existing items by
// index and column to decide, under FOrder, whether the row is inserted, replaces an item or is
// dropped. AddPanelRow must then accept the row for the view to change. If anything throws, the
// model is marked dirty, so the next read rebuilds it from the items, and the call returns false.
bool TSelectPanel::AddRow(const std::vector<std::string>& Texts) {
    try {
        SyncFromView();
        if (Texts.empty() || Texts.size() > MaxPanelColumns) return false;
        EnsureColumns(Texts.size());
        FList.Columns = std::max(FList.Columns, static_cast<std::size_t>(FListView->Columns()->Count()));
        // The items hold the list in its order: the row's place is found among them, and the list takes
        // the row as waiting, to put it in the same place when it is next read. Rows added one by one
        // thus shift pointers to items, not the rows themselves.
        TListItems* items = FListView->Items();
        const std::size_t width = FList.Width();
        TPanelRow row = Texts;
        if (row.size() < width) row.resize(width);
        const TRowPlacement placement = FindRowPlace(
            static_cast<std::size_t>(items->Count()),
            [&](std::size_t i, std::size_t column) {
                const TListItem* item = items->Item(static_cast<int>(i));
                if (column == 0) return item->Caption();
                const int sub = static_cast<int>(column) - 1;
                return sub < item->SubItems()->Count() ? item->SubItems()->Strings(sub) : std::string();
            },
            row, FOrder);
        if (!AddPanelRow(FList, Texts, FOrder)) return false;
        ChangeView([&] {
            // A row wider than the current rows pads every existing item with empty sub-items, so
            // all items stay the same width.
            if (width > 0 && row.size() > width) {
                for (int i = 0; i < items->Count(); ++i)
                    while (static_cast<std::size_t>(items->Item(i)->SubItems()->Count()) + 1 < row.size())
                        items->Item(i)->SubItems()->Add("");
            }
            if (placement.Kind == TRowPlacement::Inserted)
                items->Insert(static_cast<int>(placement.Index), row[0],
                              std::vector<std::string>(row.begin() + 1, row.end()));
            else if (placement.Kind == TRowPlacement::Replaced)
                FillItem(items->Item(static_cast<int>(placement.Index)), row);
            if (placement.Kind != TRowPlacement::Dropped) NoteWidths(row);
        });
        SizeColumns();
        return true;
    } catch (const std::exception&) {
        FListDirty = true;
        return false;
    }
}

// Rows wider than MaxPanelColumns are left out of the width count. If no row is usable, nothing
// changes and 0 is returned. Selection is saved by old item index, and origins maps each new index
// back to its source, so rows that were selected before are selected again after the refill.
// Returns the number of rows the model took.
std::size_t TSelectPanel::AddRows(std::vector<TPanelRow> Rows) {
    try {
        SyncFromView();
        std::size_t widest = 0;
        for (const TPanelRow& row : Rows)
            if (row.size() <= MaxPanelColumns) widest = std::max(widest, row.size());
        if (widest == 0) return 0;
        EnsureColumns(widest);
        FList.Columns = std::max(FList.Columns, static_cast<std::size_t>(FListView->Columns()->Count()));
        TListItems* items = FListView->Items();
        std::vector<bool> selected(static_cast<std::size_t>(items->Count()));
        for (int i = 0; i < items->Count(); ++i)
            selected[static_cast<std::size_t>(i)] = items->Item(i)->Selected();
        std::vector<std::size_t> origins;
        const std::size_t taken = AddPanelRows(FList, std::move(Rows), FOrder, &origins);
        ShowAllRows();
        ChangeView([&] {
            UpdateScope update(*items);
            for (std::size_t i = 0; i < origins.size(); ++i)
                if (origins[i] < selected.size() && selected[origins[i]])
                    items->Item(static_cast<int>(i))->SetSelected(true);
        });
        RecountWidths();
        SizeColumns();
        return taken;
    } catch (const std::exception&) {
        FListDirty = true;
        return 0;
    }
}

// The model is emptied together with the items and is not dirty, since both are now empty.
void TSelectPanel::ClearRows() {
    ChangeView([&] { FListView->Items()->Clear(); });
    FList.Clear();
    FListDirty = false;
    RecountWidths();
    SizeColumns();
}

void TSelectPanel::DeleteSelectedRows() {
    SyncFromView();
    TListItems* items = FListView->Items();
    std::vector<TPanelRow>& rows = FList.EditRows();
    // The selected items and their rows go in one pass each: deleting them one by one shifted the
    // rows after each, which grew with the square of the rows.
    std::vector<bool> gone(rows.size());
    // Selection flags are read by index, which pairs items with rows because SyncFromView has just
    // made the model match the items in order.
    for (std::size_t i = 0; i < gone.size() && i < static_cast<std::size_t>(items->Count()); ++i)
        gone[i] = items->Item(static_cast<int>(i))->Selected();
    ChangeView([&] { items->DeleteSelected(); });
    // Compacts the rows in place. For example, rows A B C D with B and D selected become A C, with
    // kept ending at 2.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!gone[i]) {
            if (kept != i) rows[kept] = std::move(rows[i]);
            ++kept;
        }
    rows.resize(kept);
    RecountWidths();
    SizeColumns();
}

// Returns a copy of the rows after bringing the model up to date.
std::vector<TPanelRow> TSelectPanel::Rows() const {
    SyncFromView();
    return FList.Rows();
}

void TSelectPanel::DeleteClick(TObject* Sender) {
    // OnDeleteClick can refuse the deletion through accept.
    if (Designing()) return;
    bool accept = true;
    OnDeleteClick(Sender, accept);
    if (accept) DeleteSelectedRows();
}

void TSelectPanel::ClearClick(TObject* Sender) {
    // Clearing cannot be refused; focus returns to the list, and the event comes after the rows
    // are gone.
    if (Designing()) return;
    ClearRows();
    if (FListView->CanFocus()) FListView->SetFocus();
    OnClearClick(Sender);
}

// --- value ---

TPanelValue TSelectPanel::Value() const {
    // Takes a snapshot of the style, the choice, both range texts and the list model, with the
    // model brought up to date first.
    SyncFromView();
    TPanelValue v;
    v.Style = FStyle;
    v.UserChoice = FUserChoice;
    v.BeginText = FBeginEdit->Text();
    v.EndText = FFinalEdit->Text();
    FList.Rows(); // waiting rows put in place here, once, not in every copy
    v.List = FList;
    return v;
}

std::string TSelectPanel::SaveValueLine() const {
    return PanelSaveValue(Value());
}

rt::Variant TSelectPanel::ParamValue() const {
    return PanelParamValue(Value());
}

// The line is parsed into a copy of the current value, and nothing changes unless the result is
// Restored. The name before ETX decides what is applied; the style itself is not changed. In
// sp_UserChoice the choice is set first, then either the range texts or the list is restored.
TRestoreResult TSelectPanel::RestoreValueLine(std::string_view Line) {
    TPanelValue v = Value();
    const TRestoreResult r = RestorePanelValue(Line, v, FOrder);
    if (r != TRestoreResult::Restored) return r;
    const std::size_t sep = Line.find(ETX);
    const std::string_view name = Line.substr(0, sep);
    if (name == "sp_UserChoice") SetUserChoice(v.UserChoice);
    if (name == "sp_Range" || (name == "sp_UserChoice" && v.UserChoice)) {
        FBeginEdit->SetText(v.BeginText);
        FFinalEdit->SetText(v.EndText);
    } else {
        // The list model is replaced, and enough columns are made for its first row. The view is
        // refilled, and the model is not dirty because it now matches the items.
        FList = std::move(v.List);
        FList.Columns = std::max(FList.Columns, FList.Empty() ? 0 : FList.Rows().front().size());
        EnsureColumns(FList.Columns);
        ShowAllRows();
        FListDirty = false;
        RecountWidths();
        SizeColumns();
    }
    return r;
}

// --- child events ---

TObject* TSelectPanel::PassedSender(TObject* child) const {
    // The edits and the list view are reported as themselves. Labels, buttons, frames and the
    // check box are reported as the panel.
    if (child == FBeginEdit || child == FFinalEdit || child == FListView) return child;
    return const_cast<TSelectPanel*>(this);
}

TPoint TSelectPanel::ToPanel(TObject* child, int x, int y) const {
    TPoint p{x, y};
    // Coordinates of children reported as the panel are shifted by each ancestor's offset up to
    // the panel. For example, a button at (276,24) in a frame at (2,18) turns a click at (5,5)
    // into (283,47).
    if (PassedSender(child) == child) return p;
    for (auto* c = dynamic_cast<TControl*>(child); c && c != this; c = c->Parent()) {
        p.X += c->Left();
        p.Y += c->Top();
    }
    return p;
}

void TSelectPanel::ChildClick(TObject* Sender) {
    // Clicks and double clicks are forwarded only at run time.
    if (!Designing()) OnClick(PassedSender(Sender));
}

void TSelectPanel::ChildDblClick(TObject* Sender) {
    if (!Designing()) OnDblClick(PassedSender(Sender));
}

void TSelectPanel::ChildMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Mouse events are forwarded at run time only, with panel coordinates and the reported sender.
    if (Designing()) return;
    const TPoint p = ToPanel(Sender, X, Y);
    OnMouseDown(PassedSender(Sender), Button, Shift, p.X, p.Y);
}

void TSelectPanel::ChildMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Designing()) return;
    const TPoint p = ToPanel(Sender, X, Y);
    OnMouseUp(PassedSender(Sender), Button, Shift, p.X, p.Y);
}

void TSelectPanel::ChildMouseMove(TObject* Sender, TShiftState Shift, int X, int Y) {
    if (Designing()) return;
    const TPoint p = ToPanel(Sender, X, Y);
    OnMouseMove(PassedSender(Sender), Shift, p.X, p.Y);
}

void TSelectPanel::ChildKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
    // Key events keep the real child as the sender, so handlers can tell which edit or list got
    // the key.
    if (!Designing()) OnKeyDown(Sender, Key, Shift);
}

void TSelectPanel::ChildKeyUp(TObject* Sender, Word& Key, TShiftState Shift) {
    if (!Designing()) OnKeyUp(Sender, Key, Shift);
}

void TSelectPanel::ChildKeyPress(TObject* Sender, TKeyChar& Key) {
    if (!Designing()) OnKeyPress(Sender, Key);
}

void TSelectPanel::ListSelectItem(TObject* Sender, TListItem* Item, bool Selected) {
    // A null item is reported with index -1.
    if (!Designing()) OnItemSelect(Sender, Item, Item ? Item->Index() : -1, Selected);
}

void TSelectPanel::ListChange(TObject* Sender, TListItem* Item, TItemChange Change) {
    // Text changes made while FSyncing is zero mark the model dirty. The event is still raised at
    // run time either way.
    if (FSyncing == 0 && Change == ctText) FListDirty = true;
    if (!Designing()) OnItemChange(Sender, Item, Change);
}

void TSelectPanel::ListChanging(TObject* Sender, TListItem* Item, TItemChange Change, bool& Allow) {
    // The changing event, and with it the chance to refuse, is offered only while FSyncing is
    // zero.
    if (!Designing() && FSyncing == 0) OnItemChanging(Sender, Item, Change, Allow);
}

void TSelectPanel::ListInsertOrDelete(TObject*, TListItem*) {
    // Items inserted or deleted while FSyncing is zero mark the model dirty.
    if (FSyncing == 0) FListDirty = true;
}

} // namespace kvx
