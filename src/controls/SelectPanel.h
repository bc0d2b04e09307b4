#pragma once
// The selection panel: a group box that takes one condition either as a range (a beginning and an end
// text) or as a list of single values, as fixed at design time or as the user chooses with a check box.
// It lays out its own children, keeps the range in order when the focus leaves it, keeps the list
// sorted and free of duplicates on request, and asks its form for look-ups (message 1034).
#include "controls/F2Button.h"
#include "controls/GlyphButtons.h"
#include "controls/SelectPanelValues.h"
#include "controls/StateControls.h"
#include "i18n/CodeConverter.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Mask.h"
#include "ui/StdCtrls.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

inline const rt::TTypeInfo* KvrtTypeInfoFor(TSelectStyle*) {
    static const rt::TTypeInfo info =
        rt::MakeEnumTypeInfo("TSelectStyle", "sp_Range, sp_Discrete, sp_UserChoice");
    return &info;
}
inline const rt::TTypeInfo* KvrtTypeInfoFor(TValueType*) {
    static const rt::TTypeInfo info =
        rt::MakeEnumTypeInfo("TValueType", "vt_String, vt_Number, vt_Date, vt_Time, vt_Float, vt_OtherMask");
    return &info;
}
inline const rt::TTypeInfo* KvrtTypeInfoFor(TDateType*) {
    static const rt::TTypeInfo info = rt::MakeEnumTypeInfo(
        "TDateType", "dt_NoneCare, dt_YYYYMMDD, dt_MMDDYYYY, dt_DDMMYYYY, dt_YYMMDD, dt_YYYMMDD");
    return &info;
}
inline const rt::TTypeInfo* KvrtTypeInfoFor(TCheckDuplicate*) {
    static const rt::TTypeInfo info =
        rt::MakeEnumTypeInfo("TCheckDuplicate", "cd_None, cd_CheckCase, cd_CaseInsensitive");
    return &info;
}

class TSelectPanel;

KVRT_EVENT(TStyleChangingEvent,
           void(rt::TObject* Sender, TSelectStyle NowStyle, TSelectStyle& NewStyle, bool& Accept))
KVRT_EVENT(TStyleChangeEvent, void(rt::TObject* Sender, TSelectStyle OldStyle, TSelectStyle NewStyle))
KVRT_EVENT(TOpenWinClickEvent, void(TSelectPanel* SenderParent, rt::TObject* Sender))
KVRT_EVENT(TDeleteClickEvent, void(rt::TObject* Sender, bool& Accept))
KVRT_EVENT(TListViewSelectItemEvent,
           void(rt::TObject* Sender, rt::TListItem* xItem, int xIndex, bool xIsSelect))
KVRT_EVENT(TListViewDataChangeEvent, void(rt::TObject* Sender, rt::TListItem* Item, rt::TItemChange Change))
KVRT_EVENT(TListViewDataChangingEvent,
           void(rt::TObject* Sender, rt::TListItem* Item, rt::TItemChange Change, bool& AllowChange))

// The masked edit of the range: while NoChange is set it stays silent about changes.
class TTolvMaskEdit : public rt::TMaskEdit {
    KVRT_CLASS(TTolvMaskEdit, rt::TMaskEdit)
public:
    explicit TTolvMaskEdit(rt::TComponent* AOwner) : rt::TMaskEdit(AOwner) {}
    bool NoChange() const { return FNoChange; }
    void SetNoChange(bool v) { FNoChange = v; }

protected:
    void Change() override;

private:
    bool FNoChange = false;
};

// The list of the panel: a left-button press first takes the focus and goes on only when the list
// then has it.
class TTolvListView : public rt::TListView {
    KVRT_CLASS(TTolvListView, rt::TListView)
public:
    explicit TTolvListView(rt::TComponent* AOwner) : rt::TListView(AOwner) {}
    bool ColumnsAutoSize() const { return FColumnsAutoSize; }
    void SetColumnsAutoSize(bool v) { FColumnsAutoSize = v; }

protected:
    void MouseDown(rt::TMouseButton button, rt::TShiftState shift, int x, int y) override;

private:
    bool FColumnsAutoSize = true;
};

// The choice check box: the module's glyph check box as it stands.
class TTolvCheckBox : public TBitCheckBox {
    KVRT_CLASS(TTolvCheckBox, TBitCheckBox)
public:
    explicit TTolvCheckBox(rt::TComponent* AOwner) : TBitCheckBox(AOwner) {}
};

// The window message a look-up button sends to the panel's owner: first parameter 0, second the
// control the look-up is for.
inline constexpr uint32_t WM_PANELLOOKUP = rt::WM_USER + 10;

class TSelectPanel : public rt::TCustomGroupBox, public IConvertibleTexts, private rt::TStringsObserver {
    KVRT_CLASS(TSelectPanel, rt::TCustomGroupBox)
public:
    explicit TSelectPanel(rt::TComponent* AOwner);
    ~TSelectPanel() override;

    // --- style and mode ---
    TSelectStyle Style() const { return FStyle; }
    void SetStyle(TSelectStyle v);
    bool UserChoice() const { return FUserChoice; }
    void SetUserChoice(bool v);
    bool IsRangeMode() const;
    bool UseVertical() const { return FUseVertical; }
    void SetUseVertical(bool v);
    int OtherWidth() const { return FOtherWidth; }
    void SetOtherWidth(int v) { FOtherWidth = v; }
    int OtherHeight() const { return FOtherHeight; }
    void SetOtherHeight(int v) { FOtherHeight = v; }

    // --- words and hints ---
    const std::string& HintWord() const { return FHintWord; }
    void SetHintWord(const std::string& v);
    rt::TStringsObject* BeginWords() const { return FBeginWords.get(); }
    void SetBeginWords(rt::TStringsObject* v) { AssignWords(*FBeginWords, v); }
    rt::TStringsObject* FinalWords() const { return FFinalWords.get(); }
    void SetFinalWords(rt::TStringsObject* v) { AssignWords(*FFinalWords, v); }
    rt::TStringsObject* ChildHints() const { return FChildHints.get(); }
    void SetChildHints(rt::TStringsObject* v);
    // A form converted GB to BIG5 reaches the texts the panel keeps beyond its published caption: the
    // check box's word, the range words, its inner controls' hints and the list's column titles.
    void ConvertTexts(const std::function<std::string(const std::string&)>& Convert) override;

    // --- range ---
    TValueType ValueType() const { return FRule.ValueType; }
    void SetValueType(TValueType v) { FRule.ValueType = v; }
    const std::string& EditMask() const { return FEditMask; }
    void SetEditMask(const std::string& v);
    const std::string& BlankMaskText() const { return FRule.BlankMaskText; }
    TDateType DateType() const { return FRule.DateType; }
    void SetDateType(TDateType v) { FRule.DateType = v; }
    const std::string& DateSign() const { return FRule.DateSign; }
    void SetDateSign(const std::string& v) { FRule.DateSign = v; }
    bool AutoChangeDateSite() const { return FRule.AutoChangeDateSite; }
    void SetAutoChangeDateSite(bool v) { FRule.AutoChangeDateSite = v; }
    const std::string& Discard() const { return FRule.Discard; }
    void SetDiscard(const std::string& v) { FRule.Discard = v; }
    bool UseDiscard() const { return FRule.UseDiscard; }
    void SetUseDiscard(bool v) { FRule.UseDiscard = v; }
    // Puts the range in order as leaving the panel does (without OnExit); true when it was exchanged.
    bool PutRangeInOrder();

    // --- look-up buttons ---
    bool CanOpenWin() const { return FCanOpenWin; }
    void SetCanOpenWin(bool v);
    int GlyphIndex() const { return FGlyphIndex; }
    void SetGlyphIndex(int v);

    // --- list ---
    rt::TListItems* Items() const;
    void SetItems(rt::TListItems* v);
    rt::TListColumns* Columns() const;
    void SetColumns(rt::TListColumns* v);
    rt::TStringsObject* ColumnCaptions() const;
    void SetColumnCaptions(rt::TStringsObject* v);
    bool ShowColumnHeader() const;
    void SetShowColumnHeader(bool v);
    bool ColumnsAutoSize() const;
    void SetColumnsAutoSize(bool v);
    bool HideSelection() const;
    void SetHideSelection(bool v);
    bool SortListBox() const { return FOrder.Sorted; }
    void SetSortListBox(bool v);
    TCheckDuplicate CheckDuplicate() const { return FOrder.Duplicates; }
    void SetCheckDuplicate(TCheckDuplicate v);
    std::size_t SortColumn() const { return FOrder.SortColumn; }
    bool SortAscending() const { return FOrder.Ascending; }
    // A header click on column index: the same column again turns the order round, another one sorts
    // by it ascending.
    void SortByColumn(std::size_t index);

    // Appends a row (caption, sub-items): columns "Data1".. are added as needed, the rows padded to the
    // widest, the list kept sorted and free of duplicates as set. False when the row was not taken.
    bool AddRow(const std::vector<std::string>& Texts);
    // Many rows at once (look-up results): the same list as AddRow for each in turn, the items written
    // once; rows already listed keep their selection. The number of rows taken.
    std::size_t AddRows(std::vector<TPanelRow> Rows);
    // Removes all rows (OnClearClick is not fired).
    void ClearRows();
    // Deletes the selected rows (the delete button after OnDeleteClick accepted).
    void DeleteSelectedRows();
    std::vector<TPanelRow> Rows() const;

    // --- value ---
    TPanelValue Value() const;
    std::string SaveValueLine() const;
    // Applies a saved-value line; the style is not changed. The panel is unchanged unless the result is
    // Restored.
    TRestoreResult RestoreValueLine(std::string_view Line);
    rt::Variant ParamValue() const;

    // --- children ---
    TTolvCheckBox* ChoiceCheckBox() const { return FChoiceCheckBox; }
    rt::TPanel* RangePanel() const { return FRangePanel; }
    rt::TLabel* BeginLabel() const { return FBeginLabel; }
    TTolvMaskEdit* BeginEdit() const { return FBeginEdit; }
    TF2Button* BeginButton() const { return FBeginButton; }
    rt::TLabel* FinalLabel() const { return FFinalLabel; }
    TTolvMaskEdit* FinalEdit() const { return FFinalEdit; }
    TF2Button* FinalButton() const { return FFinalButton; }
    rt::TPanel* ListPanel() const { return FListPanel; }
    TTolvListView* ListView() const { return FListView; }
    TF2Button* ListButton() const { return FListButton; }
    TGSpeedButton* DeleteButton() const { return FDeleteButton; }
    TGSpeedButton* ClearButton() const { return FClearButton; }

    // Lays the children out for the current style and size.
    void Layout();

    void SetBounds(int left, int top, int width, int height) override;
    void SetEnabled(bool v) override;
    void SetFocus() override;
    void Loaded() override;
    bool EnabledState() const { return FEnabledState; }

    TStyleChangingEvent OnStyleChanging;
    TStyleChangeEvent OnStyleChange;
    rt::TNotifyEvent OnTypeClick;
    TOpenWinClickEvent OnOpenWinClick;
    TDeleteClickEvent OnDeleteClick;
    rt::TNotifyEvent OnClearClick;
    TListViewSelectItemEvent OnItemSelect;
    TListViewDataChangeEvent OnItemChange;
    TListViewDataChangingEvent OnItemChanging;

protected:
    void DoExit() override;
    void FontChanged() override;

private:
    bool Designing() const { return ComponentState().Contains(rt::csDesigning); }
    bool Reading() const;
    void UpdateVisibility();
    void SwapSize();
    void SizeCheckBox();
    void LayoutFrames(rt::TPanel* front, rt::TPanel* back, int left, int top, int width, int height);
    void LayoutHorizontal();
    void LayoutVertical();
    void LayoutList();
    void CaptionLabels(int item);
    int TextHeight(const std::string& text);
    int TextWidth(const std::string& text, rt::TFont* font);
    void AssignWords(rt::TStringsObject& words, const rt::TStringsObject* v);
    void ApplyChildHints();
    void ListEdited(rt::TStrings& list);
    void StringsInserted(rt::TStrings& list, int, int) override { ListEdited(list); }
    void StringsDeleted(rt::TStrings& list, int, int) override { ListEdited(list); }
    void StringsChanged(rt::TStrings& list, int) override { ListEdited(list); }

    // The list model and its mirror in the list view.
    void SyncFromView() const;
    void ShowAllRows();
    void FillItem(rt::TListItem* item, const TPanelRow& row);
    void EnsureColumns(std::size_t count);
    void RecountWidths();
    void NoteWidths(const TPanelRow& row);
    void SizeColumns(bool always = false);

    // Child events passed on.
    void ChoiceClick(rt::TObject* Sender);
    void LookupClick(rt::TObject* Sender);
    void DeleteClick(rt::TObject* Sender);
    void ClearClick(rt::TObject* Sender);
    void ChildClick(rt::TObject* Sender);
    void ChildDblClick(rt::TObject* Sender);
    void ChildMouseDown(rt::TObject* Sender, rt::TMouseButton Button, rt::TShiftState Shift, int X, int Y);
    void ChildMouseUp(rt::TObject* Sender, rt::TMouseButton Button, rt::TShiftState Shift, int X, int Y);
    void ChildMouseMove(rt::TObject* Sender, rt::TShiftState Shift, int X, int Y);
    void ChildKeyDown(rt::TObject* Sender, rt::Word& Key, rt::TShiftState Shift);
    void ChildKeyUp(rt::TObject* Sender, rt::Word& Key, rt::TShiftState Shift);
    void ChildKeyPress(rt::TObject* Sender, rt::TKeyChar& Key);
    void ListSelectItem(rt::TObject* Sender, rt::TListItem* Item, bool Selected);
    void ListChange(rt::TObject* Sender, rt::TListItem* Item, rt::TItemChange Change);
    void ListChanging(rt::TObject* Sender, rt::TListItem* Item, rt::TItemChange Change, bool& Allow);
    void ListInsertOrDelete(rt::TObject* Sender, rt::TListItem* Item);
    void ListColumnClick(rt::TObject* Sender, rt::TListColumn* Column);
    rt::TObject* PassedSender(rt::TObject* child) const;
    rt::TPoint ToPanel(rt::TObject* child, int x, int y) const;

    TSelectStyle FStyle = sp_Range;
    bool FUserChoice = true;
    bool FUseVertical = false;
    int FOtherWidth = 200;
    int FOtherHeight = 105;
    std::string FHintWord;
    std::unique_ptr<rt::TStringsObject> FBeginWords;
    std::unique_ptr<rt::TStringsObject> FFinalWords;
    std::unique_ptr<rt::TStringsObject> FChildHints;
    mutable std::unique_ptr<rt::TStringsObject> FCaptionScratch;
    std::string FEditMask;
    TRangeRule FRule;
    bool FCanOpenWin = true;
    int FGlyphIndex = 8;
    bool FEnabledState = true;
    bool FLayingOut = false;
    bool FAssigningWords = false;
    mutable bool FRefillingScratch = false;

    mutable TPanelList FList;
    TListOrder FOrder;
    mutable bool FListDirty = false;
    int FSyncing = 0;
    // Runs a change of the list view's items that mirrors FList (the view's own notifications are not
    // taken for the user's edits meanwhile); when it fails, FList is read back from the view next time.
    template <class F> void ChangeView(F&& change) {
        ++FSyncing;
        try {
            change();
        } catch (...) {
            --FSyncing;
            FListDirty = true;
            throw;
        }
        --FSyncing;
    }
    std::vector<std::size_t> FColumnChars;

    TTolvCheckBox* FChoiceCheckBox = nullptr;
    rt::TPanel* FRangePanel = nullptr;
    rt::TLabel* FBeginLabel = nullptr;
    TTolvMaskEdit* FBeginEdit = nullptr;
    TF2Button* FBeginButton = nullptr;
    rt::TLabel* FFinalLabel = nullptr;
    TTolvMaskEdit* FFinalEdit = nullptr;
    TF2Button* FFinalButton = nullptr;
    rt::TPanel* FListPanel = nullptr;
    TTolvListView* FListView = nullptr;
    TF2Button* FListButton = nullptr;
    TGSpeedButton* FDeleteButton = nullptr;
    TGSpeedButton* FClearButton = nullptr;
};

} // namespace kvx
