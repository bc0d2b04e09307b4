/*
 * Declares the runtime's common controls: a page control with its tab sheets, a list view with its
 * columns and items, a tool bar with its buttons, a status bar with its panels, an animation
 * control and a progress bar. State lives in private fields behind getter and setter pairs; most
 * inline setters only store the value, while the setters without a body here are defined
 * elsewhere. Tab sheets and their page control are friends and link both ways, each sheet through
 * FPageControl and the control through FPages and FActivePage. List items, their TListItems owner
 * and TCustomListView are friends of one another, so a change made on an item can be passed up to
 * the view's private hooks.
 */
#pragma once
// Page control and tab sheets, list view, tool bar and tool buttons, status bar, animation, progress bar.
#include "classes/Collections.h"
#include "ui/ImgList.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include <memory>

#include <functional>
#include <vector>

namespace rt {

// Declared ahead because TTabSheet stores a TPageControl pointer, and the list-view classes refer
// to one another, before their definitions.
class TPageControl;
class TCustomListView;
class TListItems;

KVRT_ENUM(TTabPosition, tpTop, tpBottom, tpLeft, tpRight)
KVRT_ENUM(TTabStyle, tsTabs, tsButtons, tsFlatButtons)

KVRT_EVENT(TTabChangingEvent, void(TObject* Sender, bool& AllowChange))
KVRT_EVENT(TDrawTabEvent, void(TCustomControl* Control, int TabIndex, const TRect& Rect, bool Active))

// A page of a page control. Only the active page is Visible; TabVisible hides the tab.
class TTabSheet : public TWinControl {
    KVRT_CLASS(TTabSheet, TWinControl)
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;

    // Answers FPageControl, which starts null, so a sheet that is not on a page control gives
    // null.
    TPageControl* PageControl() const { return FPageControl; }
    void SetPageControl(TPageControl* v);
    int PageIndex() const;
    void SetPageIndex(int v);
    // The index among the visible tabs, or -1.
    int TabIndex() const;
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool v);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v) { FImageIndex = v; }
    bool Highlighted() const { return FHighlighted; }
    void SetHighlighted(bool v) { FHighlighted = v; }

    void SetParent(TWinControl* parent) override;
    void SetParentComponent(TComponent* parent) override;

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

protected:
    // The caption is the tab's text, which the page control shows.
    void TextChanged() override;

private:
    friend class TPageControl;
    TPageControl* FPageControl = nullptr;
    bool FTabVisible = true;
    // Starts at -1, the same starting ImageIndex as the list column, the list item and the tool
    // button in this header.
    int FImageIndex = -1;
    bool FHighlighted = false;
};

// Page control. SelectNextPage and a click on a tab run OnChanging (which may refuse), move the focus into
// the new page when it was in the old one, then OnChange; setting ActivePage moves the focus the same
// way but fires neither event.
class TPageControl : public TCustomControl {
    KVRT_CLASS(TPageControl, TCustomControl)
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;

    // Counts every page in FPages, including those whose tab is hidden, so it can exceed the
    // number of visible tabs that TabIndex counts among.
    int PageCount() const { return static_cast<int>(FPages.size()); }
    TTabSheet* Pages(int index) const;
    TTabSheet* ActivePage() const { return FActivePage; }
    void SetActivePage(TTabSheet* page);
    // Forwards to the active sheet's PageIndex and gives -1 when FActivePage is null.
    int ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }
    void SetActivePageIndex(int v);
    // The index of the active page among the visible tabs.
    int TabIndex() const { return FActivePage ? FActivePage->TabIndex() : -1; }
    void SetTabIndex(int v);
    // The next page after current (wrapping), skipping hidden tabs with checkTabVisible; null when no
    // other page qualifies.
    TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
    void SelectNextPage(bool goForward, bool checkTabVisible = true);
    // A page change asked for by the user (tab click, keys): OnChanging, the change, OnChange. Answers
    // whether the page changed.
    bool ChangePageByUser(TTabSheet* page);

    TCustomImageList* Images() const;
    void SetImages(TCustomImageList* v);
    bool MultiLine() const { return FMultiLine; }
    void SetMultiLine(bool v) { FMultiLine = v; }
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool v) { FOwnerDraw = v; }
    bool HotTrack() const { return FHotTrack; }
    void SetHotTrack(bool v) { FHotTrack = v; }
    TTabPosition TabPosition() const { return FTabPosition; }
    void SetTabPosition(TTabPosition v) { FTabPosition = v; }
    TTabStyle Style() const { return FStyle; }
    void SetStyle(TTabStyle v) { FStyle = v; }
    int TabHeight() const { return FTabHeight; }
    void SetTabHeight(int v) { FTabHeight = v; }
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int v) { FTabWidth = v; }

    void AdjustClientRect(TRect& rect) const override;
    bool WantsKey(Word key, TShiftState shift) const override;
    void Loaded() override;

    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;
    TDrawTabEvent OnDrawTab;

protected:
    virtual bool CanChange();
    virtual void Change();
    void DefaultKeyDown(Word& key, TShiftState shift) override;

private:
    // TControl::CreatePeer calls this right after the toolkit peer is made and before the peer's
    // Created(), so the override is the hook for handing this control's state to a new peer.
    void ShowInPeer(TControlPeer& peer) override;
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void ChangeActivePage(TTabSheet* page);
    void ShowPage(TTabSheet* page, bool visible);

    // Every page in order, whether its tab is visible or not; PageCount is its size.
    std::vector<TTabSheet*> FPages;
    // Null when no page is active; ActivePageIndex and TabIndex then answer -1 without asking a
    // sheet.
    TTabSheet* FActivePage = nullptr;
    // Held through TComponentPtr, as every image list and menu reference stored in this header is,
    // while Images() hands out a plain pointer.
    TComponentPtr<TCustomImageList> FImages;
    bool FMultiLine = false;
    bool FOwnerDraw = false;
    bool FHotTrack = false;
    TTabPosition FTabPosition = tpTop;
    TTabStyle FStyle = tsTabs;
    int FTabHeight = 0;
    int FTabWidth = 0;
};

// --- list view ---

KVRT_ENUM(TViewStyle, vsIcon, vsSmallIcon, vsList, vsReport)
KVRT_ENUM(TSortType, stNone, stData, stText, stBoth)
KVRT_ENUM(TItemChange, ctText, ctImage, ctState)
constexpr int ColumnHeaderWidth = -2;
constexpr int ColumnTextWidth = -1;

class TListItem;
class TListColumn;

// The reference parameters (AllowChange, Compare, S, AllowEdit) let a handler hand an answer back
// to the code that fires the event.
KVRT_EVENT(TLVChangeEvent, void(TObject* Sender, TListItem* Item, TItemChange Change))
KVRT_EVENT(TLVChangingEvent, void(TObject* Sender, TListItem* Item, TItemChange Change, bool& AllowChange))
KVRT_EVENT(TLVSelectItemEvent, void(TObject* Sender, TListItem* Item, bool Selected))
KVRT_EVENT(TLVCompareEvent, void(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare))
KVRT_EVENT(TLVColumnClickEvent, void(TObject* Sender, TListColumn* Column))
KVRT_EVENT(TLVEditedEvent, void(TObject* Sender, TListItem* Item, std::string& S))
KVRT_EVENT(TLVEditingEvent, void(TObject* Sender, TListItem* Item, bool& AllowEdit))
KVRT_EVENT(TLVDeletedEvent, void(TObject* Sender, TListItem* Item))

class TListColumn : public TCollectionItem {
    // A list view column, held as an item of a TListColumns collection; it starts left-aligned,
    // without auto size, with image index -1 and 50 pixels wide.
    KVRT_CLASS(TListColumn, TCollectionItem)
public:
    explicit TListColumn(TCollection* collection);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v);
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& v);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v) { FImageIndex = v; }
    int MaxWidth() const { return FMaxWidth; }
    void SetMaxWidth(int v) { FMaxWidth = v; }
    int MinWidth() const { return FMinWidth; }
    void SetMinWidth(int v) { FMinWidth = v; }
    int Tag() const { return FTag; }
    void SetTag(int v) { FTag = v; }
    // Pixels; ColumnHeaderWidth (-2) sizes the column to its caption, ColumnTextWidth (-1) to its texts.
    int Width() const { return FWidth; }
    void SetWidth(int v);
    // The caption serves as the collection's display name, so a column without a caption shows an
    // empty one.
    std::string DisplayName() const override { return FCaption; }

private:
    TAlignment FAlignment = taLeftJustify;
    bool FAutoSize = false;
    std::string FCaption;
    int FImageIndex = -1;
    int FMaxWidth = 0;
    int FMinWidth = 0;
    int FTag = 0;
    // A new column is 50 pixels wide, not one of the negative special widths.
    int FWidth = 50;
};

class TListColumns : public TOwnedCollection<TListColumn> {
    // Binds the column collection to its list view; TListColumns is a friend of TCustomListView,
    // which gives its Update override access to private members such as ColumnsChanged.
    KVRT_CLASS(TListColumns, TOwnedCollection<TListColumn>)
public:
    explicit TListColumns(TCustomListView* owner);
    TCustomListView* ListView() const;

protected:
    void Update(TCollectionItem* item) override;
};

class TListItem : public TPersistent, private TStringsObserver {
    // One row of a list view: caption, sub-items, image and state indexes, a data pointer and the
    // selected, focused and checked flags. It watches its own sub-item list through the private
    // TStringsObserver base, so an edit made through SubItems() is noticed without any further
    // call.
    KVRT_CLASS(TListItem, TPersistent)
public:
    explicit TListItem(TListItems* owner);
    ~TListItem() override;
    void Assign(const TPersistent* source) override;

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& v);
    // A plain pointer into the item's own FSubItems; it stays valid as long as the item does,
    // because the item never replaces that object.
    TStringsObject* SubItems() const { return FSubItems.get(); }
    // The item keeps its own FSubItems and passes v to its Assign; v itself is not stored, so the
    // caller keeps it.
    void SetSubItems(TStringsObject* v) { FSubItems->Assign(v); }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v);
    int StateIndex() const { return FStateIndex; }
    void SetStateIndex(int v) { FStateIndex = v; }
    // An untyped value the item stores and hands back unchanged; nothing in these accessors reads
    // what it points at.
    void* Data() const { return FData; }
    void SetData(void* v) { FData = v; }
    bool Selected() const { return FSelected; }
    void SetSelected(bool v);
    bool Focused() const { return FFocused; }
    void SetFocused(bool v);
    bool Checked() const { return FChecked; }
    void SetChecked(bool v) { FChecked = v; }
    int Index() const;
    TListItems* Owner() const { return FOwner; }
    TCustomListView* ListView() const;
    void Delete();
    void MakeVisible(bool) {}

private:
    void SubItemsChanged();
    // Insertions, deletions and changes in the sub-item list all end in SubItemsChanged; the list,
    // index and count are not looked at, so every kind of edit is treated alike.
    void StringsInserted(TStrings&, int, int) override { SubItemsChanged(); }
    void StringsDeleted(TStrings&, int, int) override { SubItemsChanged(); }
    void StringsChanged(TStrings&, int) override { SubItemsChanged(); }
    friend class TListItems;
    friend class TCustomListView;
    // The TListItems given at construction; Owner() returns it, and as a friend that list can
    // reach the item's private fields.
    TListItems* FOwner;
    std::string FCaption;
    // Never replaced after construction, since SetSubItems works through Assign; SubItems()
    // therefore returns the same object for the item's whole life.
    std::unique_ptr<TStringsObject> FSubItems;
    int FImageIndex = -1;
    int FStateIndex = -1;
    void* FData = nullptr;
    bool FSelected = false;
    bool FFocused = false;
    bool FChecked = false;
};

class TListItems : public TPersistent {
    // Holds the view's items in order in FItems and knows the view through FOwner; TListItem and
    // TCustomListView are its friends.
    KVRT_CLASS(TListItems, TPersistent)
public:
    explicit TListItems(TCustomListView* owner);
    ~TListItems() override;
    void Assign(const TPersistent* source) override;

    int Count() const { return static_cast<int>(FItems.size()); }
    TListItem* Item(int index) const;
    // Same as Item(index), so an out-of-range index gets whatever answer Item gives.
    TListItem* operator[](int index) const { return Item(index); }
    TListItem* Add();
    TListItem* Insert(int index);
    // Inserts an item already holding its caption and sub-items: the view and the events hear of it once,
    // as of an item inserted and then changed.
    TListItem* Insert(int index, const std::string& caption, const std::vector<std::string>& subItems);
    void Delete(int index);
    // Deletes the selected items in one pass: each is told of (OnDeletion) from the last on, still listed
    // at its place; then the items selected at that point leave the list together and the view hears of
    // it once. The number deleted.
    int DeleteSelected();
    void Clear();
    int IndexOf(const TListItem* item) const;
    void BeginUpdate();
    void EndUpdate();
    TCustomListView* Owner() const { return FOwner; }

private:
    friend class TListItem;
    friend class TCustomListView;
    TCustomListView* FOwner;
    std::vector<TListItem*> FItems;
    int FUpdateCount = 0;
};

class TCustomListView : public TWinControl {
    KVRT_CLASS(TCustomListView, TWinControl)
public:
    explicit TCustomListView(TComponent* AOwner);
    ~TCustomListView() override;

    TListColumns* Columns() const { return FColumns.get(); }
    // The setters keep the view's own collections and pass the argument to their Assign, so
    // pointers got earlier from Columns() and Items() still name the same objects afterwards.
    void SetColumns(TListColumns* v) { FColumns->Assign(v); }
    TListItems* Items() const { return FItems.get(); }
    void SetItems(TListItems* v) { FItems->Assign(v); }
    TViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyle v);
    TSortType SortType() const { return FSortType; }
    void SetSortType(TSortType v);
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool v) { FMultiSelect = v; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    bool RowSelect() const { return FRowSelect; }
    void SetRowSelect(bool v) { FRowSelect = v; }
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool v) { FHideSelection = v; }
    bool ShowColumnHeaders() const { return FShowColumnHeaders; }
    void SetShowColumnHeaders(bool v) { FShowColumnHeaders = v; }
    bool ColumnClick() const { return FColumnClick; }
    void SetColumnClick(bool v) { FColumnClick = v; }
    bool Checkboxes() const { return FCheckboxes; }
    void SetCheckboxes(bool v) { FCheckboxes = v; }
    bool GridLines() const { return FGridLines; }
    void SetGridLines(bool v) { FGridLines = v; }
    bool HotTrack() const { return FHotTrack; }
    void SetHotTrack(bool v) { FHotTrack = v; }
    int AllocBy() const { return FAllocBy; }
    void SetAllocBy(int v) { FAllocBy = v; }
    TCustomImageList* LargeImages() const;
    void SetLargeImages(TCustomImageList* v);
    TCustomImageList* SmallImages() const;
    void SetSmallImages(TCustomImageList* v);
    TCustomImageList* StateImages() const;
    void SetStateImages(TCustomImageList* v);

    // The first selected item, or null; setting it selects only that item.
    TListItem* Selected() const;
    void SetSelected(TListItem* item);
    int ItemIndex() const;
    void SetItemIndex(int v);
    TListItem* ItemFocused() const;
    void SetItemFocused(TListItem* item);
    int SelCount() const;
    void ClearSelection();
    void SelectAll();
    // Goes straight to Items()->Clear(), so whatever that does about deletion events applies here
    // too.
    void Clear() { FItems->Clear(); }
    TListItem* FindCaption(int startIndex, const std::string& value, bool partial, bool inclusive,
                           bool wrap) const;

    // Sorting: OnCompare when assigned, else captions (stText) or data pointers (stData).
    bool AlphaSort();
    using TCompareFunc = std::function<int(TListItem*, TListItem*)>;
    bool CustomSort(const TCompareFunc& compare);

    // The user edits an item's caption: OnEditing may refuse, OnEdited may change the text.
    bool EditCaption(TListItem* item, const std::string& text);
    // The user clicks a column header (OnColumnClick when ColumnClick is on).
    void ClickColumn(int index);
    // The user clicks an item: focus, selection, OnClick.
    void ChooseItem(int index);

    bool WantsKey(Word key, TShiftState shift) const override;

    TLVChangeEvent OnChange;
    TLVChangingEvent OnChanging;
    TLVSelectItemEvent OnSelectItem;
    TLVCompareEvent OnCompare;
    TLVColumnClickEvent OnColumnClick;
    TLVEditedEvent OnEdited;
    TLVEditingEvent OnEditing;
    TLVDeletedEvent OnDeletion;
    // OnInsert uses the deletion event's type, so its handler receives just the sender and the
    // item.
    TLVDeletedEvent OnInsert;

protected:
    void DefaultKeyDown(Word& key, TShiftState shift) override;

private:
    void ShowInPeer(TControlPeer& peer) override;
    friend class TListItem;
    friend class TListItems;
    friend class TListColumns;
    // Private hooks, reachable from the friend classes TListItem, TListItems and TListColumns.
    void ItemSelected(TListItem* item, bool selected);
    void ItemChanged(TListItem* item, TItemChange change);
    void SortIfNeeded();
    int CompareItems(TListItem* a, TListItem* b);
    void ColumnsChanged();

    std::unique_ptr<TListColumns> FColumns;
    std::unique_ptr<TListItems> FItems;
    TViewStyle FViewStyle = vsIcon;
    TSortType FSortType = stNone;
    bool FMultiSelect = false;
    bool FReadOnly = false;
    bool FRowSelect = false;
    bool FHideSelection = true;
    bool FShowColumnHeaders = true;
    bool FColumnClick = true;
    bool FCheckboxes = false;
    bool FGridLines = false;
    bool FHotTrack = false;
    int FAllocBy = 0;
    bool FSorting = false;
    TComponentPtr<TCustomImageList> FLargeImages;
    TComponentPtr<TCustomImageList> FSmallImages;
    TComponentPtr<TCustomImageList> FStateImages;
};

class TListView : public TCustomListView {
    // Adds no members to TCustomListView; its constructor only forwards the owner.
    KVRT_CLASS(TListView, TCustomListView)
public:
    explicit TListView(TComponent* AOwner) : TCustomListView(AOwner) {}
};

// --- tool bar ---

KVRT_ENUM(TToolButtonStyle, tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider)
KVRT_ENUM(TEdgeBorder, ebLeft, ebTop, ebRight, ebBottom)
KVRT_SET(TEdgeBorders, TEdgeBorder)
KVRT_ENUM(TEdgeStyle, esNone, esRaised, esLowered)

class TToolBar;

class TToolButton : public TGraphicControl {
    // A tool button is a TGraphicControl, not a windowed control, so it has no window handle of
    // its own; its peer is made when the parent's CreatePeer or CreateHandleTree runs, as for any
    // graphic child.
    KVRT_CLASS(TToolButton, TGraphicControl)
public:
    explicit TToolButton(TComponent* AOwner);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool v) { FAllowAllUp = v; }
    bool Down() const { return FDown; }
    void SetDown(bool v);
    TPopupMenu* DropdownMenu() const;
    void SetDropdownMenu(TPopupMenu* v);
    bool Grouped() const { return FGrouped; }
    void SetGrouped(bool v) { FGrouped = v; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v);
    bool Indeterminate() const { return FIndeterminate; }
    void SetIndeterminate(bool v) { FIndeterminate = v; }
    bool Marked() const { return FMarked; }
    void SetMarked(bool v) { FMarked = v; }
    TToolButtonStyle Style() const { return FStyle; }
    void SetStyle(TToolButtonStyle v);
    bool Wrap() const { return FWrap; }
    void SetWrap(bool v) { FWrap = v; }
    int Index() const;
    TToolBar* ToolBar() const;

    // A check button toggles (a grouped one stays down unless AllowAllUp), then OnClick.
    void UserClick() override;
    // The arrow of a drop-down button: shows DropdownMenu below the button.
    void ClickDropDown();

    void SetParent(TWinControl* parent) override;

private:
    bool FAllowAllUp = false;
    bool FDown = false;
    TComponentPtr<TPopupMenu> FDropdownMenu;
    bool FGrouped = false;
    int FImageIndex = -1;
    bool FIndeterminate = false;
    bool FMarked = false;
    TToolButtonStyle FStyle = tbsButton;
    bool FWrap = false;
};

class TToolBar : public TWinControl {
    KVRT_CLASS(TToolBar, TWinControl)
public:
    explicit TToolBar(TComponent* AOwner);
    int ButtonCount() const;
    TToolButton* Buttons(int index) const;
    int ButtonHeight() const { return FButtonHeight; }
    void SetButtonHeight(int v);
    int ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int v);
    bool Flat() const { return FFlat; }
    void SetFlat(bool v) { FFlat = v; }
    TCustomImageList* Images() const;
    void SetImages(TCustomImageList* v);
    TCustomImageList* DisabledImages() const;
    void SetDisabledImages(TCustomImageList* v);
    TCustomImageList* HotImages() const;
    void SetHotImages(TCustomImageList* v);
    bool ShowCaptions() const { return FShowCaptions; }
    void SetShowCaptions(bool v) { FShowCaptions = v; }
    bool List() const { return FList; }
    void SetList(bool v) { FList = v; }
    bool Wrapable() const { return FWrapable; }
    void SetWrapable(bool v) { FWrapable = v; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v) { FTransparent = v; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v) { FAutoSize = v; }
    int Indent() const { return FIndent; }
    void SetIndent(int v) { FIndent = v; }
    TEdgeBorders EdgeBorders() const { return FEdgeBorders; }
    void SetEdgeBorders(TEdgeBorders v) { FEdgeBorders = v; }
    TEdgeStyle EdgeInner() const { return FEdgeInner; }
    void SetEdgeInner(TEdgeStyle v) { FEdgeInner = v; }
    TEdgeStyle EdgeOuter() const { return FEdgeOuter; }
    void SetEdgeOuter(TEdgeStyle v) { FEdgeOuter = v; }
    // Places the buttons left to right (separators 8 pixels wide).
    void ArrangeButtons();
    void Loaded() override;

private:
    // A new tool bar's buttons are 23 wide and 22 high.
    int FButtonHeight = 22;
    int FButtonWidth = 23;
    bool FFlat = false;
    TComponentPtr<TCustomImageList> FImages;
    TComponentPtr<TCustomImageList> FDisabledImages;
    TComponentPtr<TCustomImageList> FHotImages;
    bool FShowCaptions = false;
    bool FList = false;
    bool FWrapable = true;
    bool FTransparent = false;
    bool FAutoSize = false;
    int FIndent = 0;
    // Starts with only the top edge in the set; the inner edge defaults to raised and the outer
    // edge to lowered.
    TEdgeBorders FEdgeBorders{ebTop};
    TEdgeStyle FEdgeInner = esRaised;
    TEdgeStyle FEdgeOuter = esLowered;
};

// --- status bar ---

KVRT_ENUM(TStatusPanelStyle, psText, psOwnerDraw)
KVRT_ENUM(TStatusPanelBevel, pbNone, pbLowered, pbRaised)

class TStatusPanel : public TCollectionItem {
    KVRT_CLASS(TStatusPanel, TCollectionItem)
public:
    explicit TStatusPanel(TCollection* collection) : TCollectionItem(collection) {}
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v) { FAlignment = v; }
    TStatusPanelBevel Bevel() const { return FBevel; }
    void SetBevel(TStatusPanelBevel v) { FBevel = v; }
    TStatusPanelStyle Style() const { return FStyle; }
    void SetStyle(TStatusPanelStyle v) { FStyle = v; }
    const std::string& Text() const { return FText; }
    void SetText(const std::string& v);
    int Width() const { return FWidth; }
    void SetWidth(int v);
    std::string DisplayName() const override { return FText; }

private:
    TAlignment FAlignment = taLeftJustify;
    TStatusPanelBevel FBevel = pbLowered;
    TStatusPanelStyle FStyle = psText;
    std::string FText;
    int FWidth = 50;
};

class TStatusPanels : public TOwnedCollection<TStatusPanel> {
    KVRT_CLASS(TStatusPanels, TOwnedCollection<TStatusPanel>)
public:
    explicit TStatusPanels(TPersistent* owner) : TOwnedCollection<TStatusPanel>(owner) {}
};

class TStatusBar : public TWinControl, private TCollectionObserver {
    // A status bar with its own panel collection; CollectionUpdated, from the private
    // TCollectionObserver base, is where panel changes reach the peer.
    KVRT_CLASS(TStatusBar, TWinControl)
public:
    explicit TStatusBar(TComponent* AOwner);
    ~TStatusBar() override;
    TStatusPanels* Panels() const { return FPanels.get(); }
    void SetPanels(TStatusPanels* v) { FPanels->Assign(v); }
    bool SimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool v);
    const std::string& SimpleText() const { return FSimpleText; }
    void SetSimpleText(const std::string& v);
    bool SizeGrip() const { return FSizeGrip; }
    void SetSizeGrip(bool v) { FSizeGrip = v; }
    bool AutoHint() const { return FAutoHint; }
    void SetAutoHint(bool v) { FAutoHint = v; }

private:
    void ShowInPeer(TControlPeer& peer) override;
    // Whatever item the update names is ignored: the peer is told through ItemsChanged that all
    // items changed, and with no peer the update does nothing.
    void CollectionUpdated(TCollection&, TCollectionItem*) override {
        if (Peer()) Peer()->ItemsChanged();
    }
    // Owned by the bar and never replaced; SetPanels passes the argument to its Assign, so
    // Panels() keeps naming the same object.
    std::unique_ptr<TStatusPanels> FPanels;
    bool FSimplePanel = false;
    std::string FSimpleText;
    bool FSizeGrip = true;
    bool FAutoHint = false;
};

// --- animation, progress ---

KVRT_ENUM(TCommonAVI, aviNone, aviFindFolder, aviFindFile, aviFindComputer, aviCopyFiles, aviCopyFile,
          aviRecycleFile, aviEmptyRecycle, aviDeleteFile)

// Animation control. Headless, it plays nothing but keeps the state: the clip, the frame range and
// whether it runs; Active fires OnStart / OnStop.
class TAnimate : public TWinControl {
    KVRT_CLASS(TAnimate, TWinControl)
public:
    explicit TAnimate(TComponent* AOwner);
    bool Active() const { return FActive; }
    void SetActive(bool v);
    bool Center() const { return FCenter; }
    void SetCenter(bool v) { FCenter = v; }
    TCommonAVI CommonAVI() const { return FCommonAVI; }
    void SetCommonAVI(TCommonAVI v);
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& v);
    // True when a common clip is chosen or a file name is set; no file is opened or checked here.
    bool Open() const { return FCommonAVI != aviNone || !FFileName.empty(); }
    // A fixed 30 for any open clip and 0 otherwise: with aviFindFile set it is 30, with aviNone
    // and an empty file name it is 0.
    int FrameCount() const { return Open() ? 30 : 0; }
    int Repetitions() const { return FRepetitions; }
    void SetRepetitions(int v) { FRepetitions = v; }
    int StartFrame() const { return FStartFrame; }
    void SetStartFrame(int v) { FStartFrame = v; }
    int StopFrame() const { return FStopFrame; }
    void SetStopFrame(int v) { FStopFrame = v; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v) { FTransparent = v; }
    void Play(int fromFrame, int toFrame, int count);
    // Goes through SetActive(false), so it behaves just as clearing Active does.
    void Stop() { SetActive(false); }
    void Reset();
    // Moves the start frame only; Active and the stop frame stay as they are.
    void Seek(int frame) { FStartFrame = frame; }

    TNotifyEvent OnOpen;
    TNotifyEvent OnClose;
    TNotifyEvent OnStart;
    TNotifyEvent OnStop;

private:
    bool FActive = false;
    bool FCenter = true;
    TCommonAVI FCommonAVI = aviNone;
    std::string FFileName;
    int FRepetitions = 0;
    int FStartFrame = 1;
    int FStopFrame = 0;
    bool FTransparent = true;
};

class TProgressBar : public TWinControl {
    // Keeps Min, Max, Position and Step (0, 100, 0 and 10 at first); the stepping methods change
    // Position only through SetPosition.
    KVRT_CLASS(TProgressBar, TWinControl)
public:
    explicit TProgressBar(TComponent* AOwner);
    int Min() const { return FMin; }
    void SetMin(int v);
    int Max() const { return FMax; }
    void SetMax(int v);
    int Position() const { return FPosition; }
    void SetPosition(int v);
    int Step() const { return FStep; }
    void SetStep(int v) { FStep = v; }
    // Adds Step through SetPosition, so the bar's range handling applies: at Position 95 with Step
    // 10 it asks for 105, and SetPosition decides what that becomes.
    void StepIt() { SetPosition(FPosition + FStep); }
    // Like StepIt with an explicit delta; a negative delta asks for a lower position.
    void StepBy(int delta) { SetPosition(FPosition + delta); }

private:
    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
    int FStep = 10;
};

} // namespace rt
