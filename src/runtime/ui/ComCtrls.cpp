/*
 * Implements page controls with tab sheets, list views with columns and items, tool bars, status
 * bars, animations and progress bars; each keeps its state here and tells its peer, when one
 * exists, what changed. Tab sheets and their page control point at each other: SetParent moves a
 * sheet between page controls through InsertPage and RemovePage, and the order of FPages is the
 * page order. List items belong to TListItems and report changes to their list view. The view
 * fires its events, re-sorts on caption changes outside update scopes and passes the change to the
 * peer. A tool bar lays out its tool buttons again whenever a style, parent or button-size setting
 * changes.
 */
#include "ui/ComCtrls.h"

#include "classes/Classes.h"
#include "core/AnsiCollation.h"
#include "core/SysUtils.h"
#include "ui/Forms.h"

#include <algorithm>

namespace rt {

// --- TTabSheet ---

KVRT_PUBLISHED(TTabSheet) {
    P.Property("Caption", &TTabSheet::Caption, &TTabSheet::SetCaption);
    P.Property("Highlighted", &TTabSheet::Highlighted, &TTabSheet::SetHighlighted);
    P.Property("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex);
    P.Property("PageControl", &TTabSheet::PageControl, &TTabSheet::SetPageControl);
    P.Property("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex);
    P.Property("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible);
    P.Property("OnHide", &TTabSheet::OnHide, &TTabSheet::OnHide);
    P.Property("OnShow", &TTabSheet::OnShow, &TTabSheet::OnShow);
}

// A new sheet starts hidden; the page control shows it when it becomes the active page.
TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
    FControlStyle.Include(csAcceptsControls);
    TWinControl::SetVisible(false);
    SetAlign(alClient);
}

TTabSheet::~TTabSheet() {
    // The page control's destructor clears FPageControl first, so pages destroyed as its children
    // skip this.
    if (FPageControl) FPageControl->RemovePage(this);
}

void TTabSheet::SetParent(TWinControl* parent) {
    auto* pc = dynamic_cast<TPageControl*>(parent);
    // The sheet leaves the old page control before the parent changes and joins the new one after.
    // Setting the same page control again neither removes nor appends it.
    if (FPageControl && FPageControl != pc) FPageControl->RemovePage(this);
    TWinControl::SetParent(parent);
    if (pc && FPageControl != pc) pc->InsertPage(this);
}

void TTabSheet::SetParentComponent(TComponent* parent) {
    // Only a windowed-control parent is taken, through SetParent, so the sheet joins a page
    // control the same way as when set in code.
    if (auto* w = dynamic_cast<TWinControl*>(parent)) SetParent(w);
}

void TTabSheet::SetPageControl(TPageControl* v) {
    SetParent(v);
}

int TTabSheet::PageIndex() const {
    if (!FPageControl) return -1;
    auto& pages = FPageControl->FPages;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int v) {
    if (!FPageControl) return;
    auto& pages = FPageControl->FPages;
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
    // Clamped after the sheet is taken out: with three pages, SetPageIndex(10) makes it the third
    // and last.
    v = std::clamp(v, 0, static_cast<int>(pages.size()));
    pages.insert(pages.begin() + v, this);
    if (FPageControl->Peer()) FPageControl->Peer()->ItemsChanged();
}

int TTabSheet::TabIndex() const {
    // Counts only visible tabs before this one. With A shown, B hidden and C shown, C has tab
    // index 1; a hidden tab has -1.
    if (!FPageControl || !FTabVisible) return -1;
    int index = 0;
    for (TTabSheet* p : FPageControl->FPages) {
        if (p == this) return index;
        if (p->FTabVisible) ++index;
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool v) {
    if (v == FTabVisible) return;
    FTabVisible = v;
    if (FPageControl) {
        if (FPageControl->Peer()) FPageControl->Peer()->ItemsChanged();
        // Hiding the active page's tab moves to the next page with a visible tab, or to none.
        // While loading, Loaded picks the active page instead.
        if (!v && FPageControl->FActivePage == this && !FPageControl->IsLoading())
            FPageControl->ChangeActivePage(FPageControl->FindNextPage(this, true, true));
    }
}

void TTabSheet::TextChanged() {
    // Only this sheet's tab is redrawn, at its page index.
    if (FPageControl && FPageControl->Peer()) FPageControl->Peer()->ItemChanged(PageIndex());
}

// --- TPageControl ---

KVRT_PUBLISHED(TPageControl) {
    P.Property("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
    P.Property("HotTrack", &TPageControl::HotTrack, &TPageControl::SetHotTrack);
    P.Property("Images", &TPageControl::Images, &TPageControl::SetImages);
    P.Property("MultiLine", &TPageControl::MultiLine, &TPageControl::SetMultiLine);
    P.Property("OwnerDraw", &TPageControl::OwnerDraw, &TPageControl::SetOwnerDraw);
    P.Property("Style", &TPageControl::Style, &TPageControl::SetStyle);
    P.Property("TabHeight", &TPageControl::TabHeight, &TPageControl::SetTabHeight);
    P.Property("TabIndex", &TPageControl::TabIndex, &TPageControl::SetTabIndex);
    P.Property("TabPosition", &TPageControl::TabPosition, &TPageControl::SetTabPosition);
    P.Property("TabWidth", &TPageControl::TabWidth, &TPageControl::SetTabWidth);
    P.Property("OnChange", &TPageControl::OnChange, &TPageControl::OnChange);
    P.Property("OnChanging", &TPageControl::OnChanging, &TPageControl::OnChanging);
    P.Property("OnDrawTab", &TPageControl::OnDrawTab, &TPageControl::OnDrawTab);
}

TPageControl::TPageControl(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 289, 193);
    FTabStop = true;
    FControlStyle.Include(csAcceptsControls);
}

TPageControl::~TPageControl() {
    // The pages are destroyed as children; they must not call back into this half-destroyed object.
    for (TTabSheet* p : FPages) p->FPageControl = nullptr;
    FPages.clear();
    FActivePage = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const {
    // An index out of range raises EListError rather than returning null.
    if (index < 0 || index >= PageCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FPages[static_cast<size_t>(index)];
}

TCustomImageList* TPageControl::Images() const {
    return FImages.get();
}
void TPageControl::SetImages(TCustomImageList* v) {
    FImages = v;
}

void TPageControl::InsertPage(TTabSheet* page) {
    // A new page goes last. Outside loading it is hidden unless active, and it becomes active when
    // there is none. During loading, Loaded settles visibility and the active page.
    FPages.push_back(page);
    page->FPageControl = this;
    if (page != FActivePage && page->Visible() && !IsLoading() && !page->IsLoading()) page->SetVisible(false);
    if (!FActivePage && !IsLoading() && !page->IsLoading()) ChangeActivePage(page);
    if (Peer()) Peer()->ItemsChanged();
}

void TPageControl::RemovePage(TTabSheet* page) {
    // While the page control or its owners are being destroyed no other page comes forward: its
    // handlers would run on a half-destroyed form.
    bool destroying = false;
    for (const TComponent* c = this; c && !destroying; c = c->Owner()) destroying = c->IsDestroying();
    if (destroying && page == FActivePage) FActivePage = nullptr;
    // A removed active page hands over to the next page with a visible tab, or to none when there
    // is no such page. OnHide and OnShow of that change run while the page is still in FPages.
    if (page == FActivePage) {
        TTabSheet* next = FindNextPage(page, true, true);
        ChangeActivePage(next == page ? nullptr : next);
        if (FActivePage == page) FActivePage = nullptr;
    }
    FPages.erase(std::remove(FPages.begin(), FPages.end(), page), FPages.end());
    page->FPageControl = nullptr;
    if (Peer()) Peer()->ItemsChanged();
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // Only pages of this control can become active; null leaves no page active.
    if (page && page->FPageControl != this)
        throw EInvalidOperation("Tab sheet " + page->Name() + " is not a page of " + Name());
    // While loading only the field is set: no visibility change, focus move or event happens until
    // Loaded.
    if (IsLoading()) {
        FActivePage = page;
        return;
    }
    ChangeActivePage(page);
}

void TPageControl::SetActivePageIndex(int v) {
    // Any index out of range leaves no page active.
    if (v >= 0 && v < PageCount())
        SetActivePage(FPages[static_cast<size_t>(v)]);
    else
        SetActivePage(nullptr);
}

void TPageControl::SetTabIndex(int v) {
    // Counts visible tabs only, as TTabSheet::TabIndex does; an index past them changes nothing.
    int index = 0;
    for (TTabSheet* p : FPages) {
        if (!p->TabVisible()) continue;
        if (index++ == v) {
            SetActivePage(p);
            return;
        }
    }
}

// Switches pages without OnChanging or OnChange; ChangePageByUser adds those. The new page is
// shown and brought to the front before the focus moves, so its controls can take the focus. The
// old page is hidden and gets OnHide only after that move succeeded.
void TPageControl::ChangeActivePage(TTabSheet* page) {
    if (page == FActivePage) return;
    TTabSheet* old = FActivePage;
    TCustomForm* form = GetParentForm(this);
    // Focus follows only when the form is active and its focused control lies inside the old page.
    bool focusInOld = form && old && form->IsActive() && old->ContainsControl(form->FocusedControl());
    if (page) {
        page->SetVisible(true);
        page->BringToFront();
    }
    if (focusInOld && page) {
        try {
            // FindNextControl, given no starting control, picks the control on the new page to
            // focus. Without one, the page control takes the focus if it can.
            if (TWinControl* target = page->FindNextControl(nullptr, true, true, false))
                target->SetFocus();
            else if (CanFocus())
                SetFocus();
        } catch (...) {
            // The focus could not leave the old page (a validation refused): stay on it.
            if (page != old) page->SetVisible(false);
            throw;
        }
    }
    // FActivePage changes only after the focus moved, so a refusal above leaves the old page
    // active and visible.
    FActivePage = page;
    if (old) {
        old->SetVisible(false);
        old->OnHide(old);
    }
    if (page) page->OnShow(page);
    // The peer's selection is the page index, with pages whose tab is hidden counted too.
    if (Peer()) Peer()->SetSelection(page ? page->PageIndex() : -1, 0);
}

// Walks the pages in a circle from current and skips it: with four pages and current at index 1,
// going forward visits 2, 3 and 0. A current page not in the list starts the walk at the first
// page going forward and at the last going back. Returns null when no other page qualifies.
TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const {
    auto n = static_cast<int>(FPages.size());
    if (n == 0) return nullptr;
    auto it = std::find(FPages.begin(), FPages.end(), current);
    int start = it == FPages.end() ? (goForward ? n - 1 : 0) : static_cast<int>(it - FPages.begin());
    for (int step = 1; step <= n; ++step) {
        // Adding n before the second % keeps the backward index non-negative: start 0 and step 1
        // give (-1 + 4) % 4 = 3.
        int i = goForward ? (start + step) % n : ((start - step) % n + n) % n;
        TTabSheet* p = FPages[static_cast<size_t>(i)];
        if (p == current) continue;
        if (!checkTabVisible || p->TabVisible()) return p;
    }
    return nullptr;
}

void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible) {
    TTabSheet* page = FindNextPage(FActivePage, goForward, checkTabVisible);
    // Keyboard page changes go through ChangePageByUser, so OnChanging can veto them and OnChange
    // follows.
    if (page && page != FActivePage) ChangePageByUser(page);
}

bool TPageControl::ChangePageByUser(TTabSheet* page) {
    // Null, the active page and pages of another control change nothing and return false.
    if (!page || page == FActivePage || page->FPageControl != this) return false;
    if (!CanChange()) return false;
    ChangeActivePage(page);
    Change();
    return true;
}

bool TPageControl::CanChange() {
    bool allow = true;
    // The handler sets allow to false to keep the current page.
    OnChanging(this, allow);
    return allow;
}

void TPageControl::Change() {
    OnChange(this);
}

void TPageControl::AdjustClientRect(TRect& rect) const {
    // The tab strip takes TabHeight + 4 when TabHeight is set, otherwise the font height plus 10,
    // inside a 4-pixel border. With TabHeight 0, font height -11 and tabs on top, the strip is 21
    // and a rect of 0, 0, 289, 193 becomes 4, 25, 285, 189.
    int tab = FTabHeight > 0 ? FTabHeight + 4 : std::abs(Font()->Height()) + 10;
    rect.Left += 4;
    rect.Right -= 4;
    rect.Bottom -= 4;
    rect.Top += 4;
    switch (FTabPosition) {
    case tpTop:
        rect.Top += tab;
        break;
    case tpBottom:
        rect.Bottom -= tab;
        break;
    case tpLeft:
        rect.Left += tab;
        break;
    case tpRight:
        rect.Right -= tab;
        break;
    }
}

bool TPageControl::WantsKey(Word key, TShiftState) const {
    // VK_LEFT to VK_DOWN are the four arrow keys, which the control keeps for switching pages.
    return key >= VK_LEFT && key <= VK_DOWN;
}

void TPageControl::DefaultKeyDown(Word& key, TShiftState shift) {
    // Left and Up go to the previous page, Right and Down to the next.
    if (key == VK_LEFT || key == VK_UP) SelectNextPage(false);
    if (key == VK_RIGHT || key == VK_DOWN) SelectNextPage(true);
    (void)shift;
}

void TPageControl::Loaded() {
    TCustomControl::Loaded();
    // A streamed active page that is not a page of this control is dropped; without one, the first
    // page with a visible tab becomes active. Then only the active page stays visible.
    if (FActivePage && FActivePage->FPageControl != this) FActivePage = nullptr;
    if (!FActivePage)
        for (TTabSheet* p : FPages)
            if (p->TabVisible()) {
                FActivePage = p;
                break;
            }
    for (TTabSheet* p : FPages) p->SetVisible(p == FActivePage);
}

// --- list view: columns ---

KVRT_PUBLISHED(TListColumn) {
    P.Property("Alignment", &TListColumn::Alignment, &TListColumn::SetAlignment);
    P.Property("AutoSize", &TListColumn::AutoSize, &TListColumn::SetAutoSize);
    P.Property("Caption", &TListColumn::Caption, &TListColumn::SetCaption);
    P.Property("ImageIndex", &TListColumn::ImageIndex, &TListColumn::SetImageIndex);
    P.Property("MaxWidth", &TListColumn::MaxWidth, &TListColumn::SetMaxWidth);
    P.Property("MinWidth", &TListColumn::MinWidth, &TListColumn::SetMinWidth);
    P.Property("Tag", &TListColumn::Tag, &TListColumn::SetTag);
    P.Property("Width", &TListColumn::Width, &TListColumn::SetWidth);
}

TListColumn::TListColumn(TCollection* collection) : TCollectionItem(collection) {}

void TListColumn::SetAlignment(TAlignment v) {
    FAlignment = v;
    Changed(false);
}

void TListColumn::SetAutoSize(bool v) {
    FAutoSize = v;
    Changed(false);
}

void TListColumn::SetCaption(const std::string& v) {
    FCaption = v;
    Changed(false);
}

void TListColumn::SetWidth(int v) {
    auto* columns = dynamic_cast<TListColumns*>(Collection());
    TCustomListView* lv = columns ? columns->ListView() : nullptr;
    // Two special widths are worked out from text. ColumnHeaderWidth fits the caption, and
    // ColumnTextWidth also fits every item's text in this column, each plus 14. Both need the
    // column's list view for its font.
    if ((v == ColumnHeaderWidth || v == ColumnTextWidth) && lv) {
        int w = Backend().TextWidth(*lv->Font(), FCaption) + 14;
        if (v == ColumnTextWidth) {
            int col = Index();
            for (int i = 0; i < lv->Items()->Count(); ++i) {
                TListItem* item = lv->Items()->Item(i);
                // Column 0 shows item captions and column c shows sub item c - 1; an item with
                // fewer sub items counts as empty text.
                std::string text = col == 0                              ? item->Caption()
                                   : col - 1 < item->SubItems()->Count() ? item->SubItems()->Get(col - 1)
                                                                         : std::string();
                w = std::max(w, Backend().TextWidth(*lv->Font(), text) + 14);
            }
        }
        v = w;
    }
    // Negative widths become 0, and MinWidth and MaxWidth apply only when positive, MaxWidth last.
    // With ColumnTextWidth, a caption 40 wide and item text 70 wide give 84, and MaxWidth 80 then
    // makes it 80.
    if (v < 0) v = 0;
    if (FMinWidth > 0) v = std::max(v, FMinWidth);
    if (FMaxWidth > 0) v = std::min(v, FMaxWidth);
    FWidth = v;
    Changed(false);
}

KVRT_PUBLISHED(TListColumns) {}

TListColumns::TListColumns(TCustomListView* owner) : TOwnedCollection<TListColumn>(owner) {}

void TListColumns::Update(TCollectionItem* item) {
    TOwnedCollection<TListColumn>::Update(item);
    // Any column change makes the view's peer redraw all items through ColumnsChanged.
    if (TCustomListView* lv = ListView()) lv->ColumnsChanged();
}

TCustomListView* TListColumns::ListView() const {
    // The constructor takes a list view as owner, hence the unchecked cast; the view's destructor
    // detaches it with SetOwner(nullptr).
    return static_cast<TCustomListView*>(Owner());
}

// --- list view: items ---

KVRT_PUBLISHED(TListItem) {
    P.Property("Caption", &TListItem::Caption, &TListItem::SetCaption);
    P.Property("Checked", &TListItem::Checked, &TListItem::SetChecked);
    P.Property("ImageIndex", &TListItem::ImageIndex, &TListItem::SetImageIndex);
    P.Property("Selected", &TListItem::Selected, &TListItem::SetSelected);
    P.Property("StateIndex", &TListItem::StateIndex, &TListItem::SetStateIndex);
    P.Property("SubItems", &TListItem::SubItems, &TListItem::SetSubItems, TypeInfo_TStrings());
}

TListItem::TListItem(TListItems* owner) : FOwner(owner), FSubItems(new TStringsObject) {
    // The item watches its own sub items, so editing them reports a text change to the list view
    // through SubItemsChanged.
    FSubItems->AddObserver(this);
}

void TListItem::SubItemsChanged() {
    if (TCustomListView* lv = ListView()) lv->ItemChanged(this, ctText);
}

TListItem::~TListItem() {
    FSubItems->RemoveObserver(this);
    if (FOwner) {
        // Items mostly go from the end (a list cleared or shrunk): look from there.
        auto& items = FOwner->FItems;
        auto it = std::find(items.rbegin(), items.rend(), this);
        // std::next(it).base() is the forward iterator to the element the reverse iterator it
        // points at.
        if (it != items.rend()) items.erase(std::next(it).base());
    }
    FSubItems.reset();
}

void TListItem::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TListItem*>(source)) {
        // Selected and Focused are not copied, and the copy reports one text change.
        FCaption = other->FCaption;
        FSubItems->Assign(other->FSubItems.get());
        FImageIndex = other->FImageIndex;
        FStateIndex = other->FStateIndex;
        FData = other->FData;
        FChecked = other->FChecked;
        if (TCustomListView* lv = ListView()) lv->ItemChanged(this, ctText);
        return;
    }
    TPersistent::Assign(source);
}

TCustomListView* TListItem::ListView() const {
    return FOwner ? FOwner->FOwner : nullptr;
}

int TListItem::Index() const {
    return FOwner ? FOwner->IndexOf(this) : -1;
}

void TListItem::SetCaption(const std::string& v) {
    // An unchanged caption returns before OnChanging; a vetoed change keeps the old caption with
    // no OnChange.
    if (v == FCaption) return;
    if (TCustomListView* lv = ListView()) {
        bool allow = true;
        lv->OnChanging(lv, this, ctText, allow);
        if (!allow) return;
    }
    FCaption = v;
    if (TCustomListView* lv = ListView()) lv->ItemChanged(this, ctText);
}

void TListItem::SetImageIndex(int v) {
    // Unlike the caption there is no OnChanging and no equality check: every call reports ctImage.
    FImageIndex = v;
    if (TCustomListView* lv = ListView()) lv->ItemChanged(this, ctImage);
}

void TListItem::SetSelected(bool v) {
    if (v == FSelected) return;
    TCustomListView* lv = ListView();
    if (lv) {
        bool allow = true;
        lv->OnChanging(lv, this, ctState, allow);
        if (!allow) return;
        // In single selection the other selected items go first, each through its own SetSelected
        // with its own OnChanging and OnSelectItem, before this item's flag is set.
        if (v && !lv->MultiSelect())
            for (TListItem* other : FOwner->FItems)
                if (other != this && other->FSelected) other->SetSelected(false);
    }
    FSelected = v;
    if (lv) lv->ItemSelected(this, v);
}

void TListItem::SetFocused(bool v) {
    if (v == FFocused) return;
    // At most one item is focused: focusing clears the others' flags directly. Focus changes reach
    // neither events nor the peer.
    if (v && FOwner)
        for (TListItem* other : FOwner->FItems) other->FFocused = false;
    FFocused = v;
}

void TListItem::Delete() {
    // Deletion goes through the list so that OnDeletion and the peer hear of it.
    if (FOwner) FOwner->Delete(Index());
}

KVRT_PUBLISHED(TListItems) {}

TListItems::TListItems(TCustomListView* owner) : FOwner(owner) {}

TListItems::~TListItems() {
    for (TListItem* item : FItems) {
        // Unlisting the item first keeps its destructor from erasing from FItems while this loop
        // walks it.
        item->FOwner = nullptr;
        delete item;
    }
}

void TListItems::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TListItems*>(source)) {
        if (other == this) return;
        // The clear and refill share one update scope, so the sort and the peer refresh happen
        // once at its end.
        UpdateScope update(*this);
        Clear();
        for (TListItem* item : other->FItems) Add()->Assign(item);
        return;
    }
    TPersistent::Assign(source);
}

TListItem* TListItems::Item(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)];
}

TListItem* TListItems::Add() {
    return Insert(Count());
}

TListItem* TListItems::Insert(int index) {
    return Insert(index, std::string(), {});
}

TListItem* TListItems::Insert(int index, const std::string& caption,
                              const std::vector<std::string>& subItems) {
    index = std::clamp(index, 0, Count());
    auto* item = new TListItem(nullptr); // not in a list yet: filling it tells nobody
    item->FCaption = caption;
    {
        UpdateScope update(*item->FSubItems);
        for (const std::string& s : subItems) item->FSubItems->Add(s);
    }
    // The item is listed only now. OnInsert and the text change follow, and outside an update
    // scope the text change may re-sort the list, so on return the item's index can differ from
    // index.
    item->FOwner = this;
    FItems.insert(FItems.begin() + index, item);
    if (FOwner) {
        // The peer hears of the new row before OnInsert runs.
        if (FOwner->Peer()) FOwner->Peer()->ItemsInserted(index, 1);
        FOwner->OnInsert(FOwner, item);
        FOwner->ItemChanged(item, ctText);
    }
    return item;
}

void TListItems::Delete(int index) {
    TListItem* item = Item(index);
    // OnDeletion sees the item still listed at its index.
    if (FOwner) FOwner->OnDeletion(FOwner, item);
    // The handler may have moved or removed the item: take it out where it is now.
    if (static_cast<std::size_t>(index) < FItems.size() && FItems[static_cast<std::size_t>(index)] == item) {
        FItems.erase(FItems.begin() + index);
        item->FOwner = nullptr;
    }
    delete item; // removes itself if still listed
    // The peer is told of the index the call was given.
    if (FOwner && FOwner->Peer()) FOwner->Peer()->ItemsDeleted(index, 1);
}

int TListItems::DeleteSelected() {
    // Selected items are collected from the end and told of in that order.
    std::vector<TListItem*> told;
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if ((*it)->FSelected) told.push_back(*it);
    if (told.empty()) return 0;
    UpdateScope update(*this); // its end tells the view once
    // A handler may free or add items: once the list's length has changed, an item is told of only
    // while it is still listed.
    if (FOwner) {
        const std::size_t length = FItems.size();
        for (TListItem* item : told)
            if (FItems.size() == length || IndexOf(item) >= 0) FOwner->OnDeletion(FOwner, item);
    }
    std::vector<TListItem*> gone;
    // Removes whatever is selected now, which can differ from the items told of if a handler
    // changed the selection. The count returned is of the items actually removed.
    std::erase_if(FItems, [&](TListItem* item) {
        if (!item->FSelected) return false;
        gone.push_back(item);
        return true;
    });
    for (TListItem* item : gone) {
        item->FOwner = nullptr;
        delete item;
    }
    return static_cast<int>(gone.size());
}

void TListItems::Clear() {
    UpdateScope update(*this);
    while (!FItems.empty()) Delete(Count() - 1);
}

int TListItems::IndexOf(const TListItem* item) const {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TListItems::BeginUpdate() {
    ++FUpdateCount;
}

void TListItems::EndUpdate() {
    // Scopes nest, and only the outermost end sorts when needed and refreshes the peer's whole
    // item list. An EndUpdate without a BeginUpdate does nothing.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FOwner) {
        FOwner->SortIfNeeded();
        if (FOwner->Peer()) FOwner->Peer()->ItemsChanged();
    }
}

// --- list view ---

KVRT_PUBLISHED(TCustomListView) {
    P.Property("AllocBy", &TCustomListView::AllocBy, &TCustomListView::SetAllocBy);
    P.Property("Checkboxes", &TCustomListView::Checkboxes, &TCustomListView::SetCheckboxes);
    P.Property("ColumnClick", &TCustomListView::ColumnClick, &TCustomListView::SetColumnClick);
    P.Property("Columns", &TCustomListView::Columns, &TCustomListView::SetColumns);
    P.Property("GridLines", &TCustomListView::GridLines, &TCustomListView::SetGridLines);
    P.Property("HideSelection", &TCustomListView::HideSelection, &TCustomListView::SetHideSelection);
    P.Property("HotTrack", &TCustomListView::HotTrack, &TCustomListView::SetHotTrack);
    P.Property("Items", &TCustomListView::Items, &TCustomListView::SetItems);
    P.Property("LargeImages", &TCustomListView::LargeImages, &TCustomListView::SetLargeImages);
    P.Property("MultiSelect", &TCustomListView::MultiSelect, &TCustomListView::SetMultiSelect);
    P.Property("ReadOnly", &TCustomListView::ReadOnly, &TCustomListView::SetReadOnly);
    P.Property("RowSelect", &TCustomListView::RowSelect, &TCustomListView::SetRowSelect);
    P.Property("ShowColumnHeaders", &TCustomListView::ShowColumnHeaders,
               &TCustomListView::SetShowColumnHeaders);
    P.Property("SmallImages", &TCustomListView::SmallImages, &TCustomListView::SetSmallImages);
    P.Property("SortType", &TCustomListView::SortType, &TCustomListView::SetSortType);
    P.Property("StateImages", &TCustomListView::StateImages, &TCustomListView::SetStateImages);
    P.Property("ViewStyle", &TCustomListView::ViewStyle, &TCustomListView::SetViewStyle);
    P.Property("OnChange", &TCustomListView::OnChange, &TCustomListView::OnChange);
    P.Property("OnChanging", &TCustomListView::OnChanging, &TCustomListView::OnChanging);
    P.Property("OnColumnClick", &TCustomListView::OnColumnClick, &TCustomListView::OnColumnClick);
    P.Property("OnCompare", &TCustomListView::OnCompare, &TCustomListView::OnCompare);
    P.Property("OnDeletion", &TCustomListView::OnDeletion, &TCustomListView::OnDeletion);
    P.Property("OnEdited", &TCustomListView::OnEdited, &TCustomListView::OnEdited);
    P.Property("OnEditing", &TCustomListView::OnEditing, &TCustomListView::OnEditing);
    P.Property("OnInsert", &TCustomListView::OnInsert, &TCustomListView::OnInsert);
    P.Property("OnSelectItem", &TCustomListView::OnSelectItem, &TCustomListView::OnSelectItem);
}

TCustomListView::TCustomListView(TComponent* AOwner)
    : TWinControl(AOwner), FColumns(new TListColumns(this)), FItems(new TListItems(this)) {
    SetBounds(0, 0, 250, 150);
    FTabStop = true;
    SetColor(clWindow);
    FControlStyle.Exclude(csSetCaption);
}

TCustomListView::~TCustomListView() {
    FItems->FOwner = nullptr; // no events while the list goes
    // Items are unlisted before deletion so their destructors do not search FItems. The vector is
    // emptied before the TListItems destructor runs over it.
    for (TListItem* item : FItems->FItems) item->FOwner = nullptr;
    for (TListItem* item : FItems->FItems) delete item;
    FItems->FItems.clear();
    FItems.reset();
    // The columns lose their owner so that a change while they go does not reach this view.
    FColumns->SetOwner(nullptr);
    FColumns.reset();
}

TCustomImageList* TCustomListView::LargeImages() const {
    return FLargeImages.get();
}
void TCustomListView::SetLargeImages(TCustomImageList* v) {
    FLargeImages = v;
}
TCustomImageList* TCustomListView::SmallImages() const {
    return FSmallImages.get();
}
void TCustomListView::SetSmallImages(TCustomImageList* v) {
    FSmallImages = v;
}
TCustomImageList* TCustomListView::StateImages() const {
    return FStateImages.get();
}
void TCustomListView::SetStateImages(TCustomImageList* v) {
    FStateImages = v;
}

void TCustomListView::SetViewStyle(TViewStyle v) {
    if (v == FViewStyle) return;
    FViewStyle = v;
    if (Peer()) Peer()->StyleChanged();
}

void TCustomListView::SetSortType(TSortType v) {
    if (v == FSortType) return;
    FSortType = v;
    // A new sort type sorts at once when no update scope is open.
    SortIfNeeded();
}

void TCustomListView::ColumnsChanged() {
    if (Peer()) Peer()->ItemsChanged();
}

void TCustomListView::ItemSelected(TListItem* item, bool selected) {
    OnSelectItem(this, item, selected);
    OnChange(this, item, ctState);
    // The peer's selection is the index of the first selected item, or -1 for none.
    if (Peer()) Peer()->SetSelection(ItemIndex(), 0);
}

void TCustomListView::ItemChanged(TListItem* item, TItemChange change) {
    // Text changes re-sort at once outside update scopes. Inside one the peer is not told of
    // single items, since EndUpdate refreshes them all. OnChange fires either way.
    if (change == ctText && FItems->FUpdateCount == 0) SortIfNeeded();
    OnChange(this, item, change);
    if (FItems->FUpdateCount == 0 && Peer()) Peer()->ItemChanged(item->Index());
}

TListItem* TCustomListView::Selected() const {
    for (TListItem* item : FItems->FItems)
        if (item->Selected()) return item;
    return nullptr;
}

void TCustomListView::SetSelected(TListItem* item) {
    // An item of another list view changes nothing, and null clears the selection. The others are
    // cleared first, so in single selection this item's SetSelected finds nothing left to clear.
    if (item && item->ListView() != this) return;
    for (TListItem* other : FItems->FItems)
        if (other != item && other->Selected()) other->SetSelected(false);
    if (item) {
        item->SetSelected(true);
        item->SetFocused(true);
    }
}

int TCustomListView::ItemIndex() const {
    TListItem* s = Selected();
    return s ? s->Index() : -1;
}

void TCustomListView::SetItemIndex(int v) {
    SetSelected(v >= 0 && v < FItems->Count() ? FItems->Item(v) : nullptr);
}

TListItem* TCustomListView::ItemFocused() const {
    for (TListItem* item : FItems->FItems)
        if (item->Focused()) return item;
    return nullptr;
}

void TCustomListView::SetItemFocused(TListItem* item) {
    if (item) item->SetFocused(true);
}

int TCustomListView::SelCount() const {
    return static_cast<int>(std::count_if(FItems->FItems.begin(), FItems->FItems.end(),
                                          [](TListItem* i) { return i->Selected(); }));
}

void TCustomListView::ClearSelection() {
    for (TListItem* item : FItems->FItems)
        if (item->Selected()) item->SetSelected(false);
}

void TCustomListView::SelectAll() {
    // Only multi-select views select all; each item fires its own events.
    if (!FMultiSelect) return;
    for (TListItem* item : FItems->FItems) item->SetSelected(true);
}

TListItem* TCustomListView::FindCaption(int startIndex, const std::string& value, bool partial,
                                        bool inclusive, bool wrap) const {
    int n = FItems->Count();
    if (n == 0) return nullptr;
    // The search starts at startIndex, or just after it when not inclusive, clamped to the list. A
    // partial match is a case-insensitive prefix and a full match is the whole text ignoring case;
    // wrap then searches from the top up to the start. With 5 items, startIndex 4 and inclusive
    // false, the first loop is empty and only the wrap searches.
    int first = std::clamp(inclusive ? startIndex : startIndex + 1, 0, n);
    auto matches = [&](TListItem* item) {
        return partial ? AnsiUpperCase(item->Caption()).rfind(AnsiUpperCase(value), 0) == 0
                       : AnsiSameText(item->Caption(), value);
    };
    for (int i = first; i < n; ++i)
        if (matches(FItems->Item(i))) return FItems->Item(i);
    if (wrap)
        for (int i = 0; i < first && i < n; ++i)
            if (matches(FItems->Item(i))) return FItems->Item(i);
    return nullptr;
}

int TCustomListView::CompareItems(TListItem* a, TListItem* b) {
    // An OnCompare handler decides every order, stData included.
    if (OnCompare.Assigned()) {
        int result = 0;
        OnCompare(this, a, b, 0, result);
        return result;
    }
    // stData orders by Data alone; otherwise captions compare with AnsiCompareStr, and stBoth
    // breaks ties by Data.
    if (FSortType == stData) return a->Data() < b->Data() ? -1 : a->Data() > b->Data() ? 1 : 0;
    int r = AnsiCompareStr(a->Caption(), b->Caption());
    if (r == 0 && FSortType == stBoth) return a->Data() < b->Data() ? -1 : a->Data() > b->Data() ? 1 : 0;
    return r;
}

namespace {

// The order CompareItems gives without an OnCompare handler for stText (byData false) and stBoth (byData
// true), with each caption's collation key taken once rather than at every comparison.
void SortByCaption(std::vector<TListItem*>& items, bool byData) {
    struct Keyed {
        TAnsiSortKey Key;
        TListItem* Item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (TListItem* item : items) keyed.push_back({TAnsiSortKey(item->Caption()), item});
    std::stable_sort(keyed.begin(), keyed.end(), [byData](const Keyed& a, const Keyed& b) {
        const int r = AnsiCompareSortKeys(a.Key, b.Key);
        if (r != 0 || !byData) return r < 0;
        return a.Item->Data() < b.Item->Data();
    });
    for (size_t i = 0; i < items.size(); ++i) items[i] = keyed[i].Item;
}

} // namespace

bool TCustomListView::CustomSort(const TCompareFunc& compare) {
    // Guards against re-entry, for example a comparison or handler that changes a caption and
    // would start another sort from inside this one; such a call returns false.
    if (FSorting) return false;
    FSorting = true;
    try {
        auto& items = FItems->FItems;
        // A given compare function comes first. Without one, text sorts with no OnCompare and no
        // stData use the precomputed keys, and the rest go through CompareItems. Each path is
        // stable, so equal items keep their order.
        if (compare)
            std::stable_sort(items.begin(), items.end(),
                             [&](TListItem* a, TListItem* b) { return compare(a, b) < 0; });
        else if (!OnCompare.Assigned() && FSortType != stData)
            SortByCaption(items, FSortType == stBoth);
        else
            std::stable_sort(items.begin(), items.end(),
                             [this](TListItem* a, TListItem* b) { return CompareItems(a, b) < 0; });
    } catch (...) {
        // The flag is cleared before the exception leaves, so later sorts still run.
        FSorting = false;
        throw;
    }
    FSorting = false;
    if (Peer()) Peer()->ItemsChanged();
    return true;
}

bool TCustomListView::AlphaSort() {
    return CustomSort(nullptr);
}

void TCustomListView::SortIfNeeded() {
    // Sorting on its own needs a sort type, no sort already running and no open update scope.
    if (FSortType != stNone && !FSorting && FItems->FUpdateCount == 0) AlphaSort();
}

bool TCustomListView::EditCaption(TListItem* item, const std::string& text) {
    if (!item || item->ListView() != this || FReadOnly) return false;
    bool allow = true;
    // ReadOnly and OnEditing can refuse. OnEdited may rewrite the text, and SetCaption's
    // OnChanging can still keep the old caption while true is returned.
    OnEditing(this, item, allow);
    if (!allow) return false;
    std::string s = text;
    OnEdited(this, item, s);
    item->SetCaption(s);
    return true;
}

void TCustomListView::ClickColumn(int index) {
    // A click reaches OnColumnClick only when ColumnClick is set and the index names a column.
    if (!FColumnClick || index < 0 || index >= FColumns->Count()) return;
    OnColumnClick(this, FColumns->Items(index));
}

void TCustomListView::ChooseItem(int index) {
    if (index < 0 || index >= FItems->Count()) return;
    TListItem* item = FItems->Item(index);
    SetSelected(item);
    // Choosing selects and focuses the item, then fires Click.
    Click();
}

bool TCustomListView::WantsKey(Word key, TShiftState) const {
    return key >= VK_LEFT && key <= VK_DOWN;
}

void TCustomListView::DefaultKeyDown(Word& key, TShiftState) {
    // With nothing selected the index is -1, so Down selects the first item.
    int index = ItemIndex();
    if (key == VK_DOWN && index + 1 < FItems->Count()) SetItemIndex(index + 1);
    if (key == VK_UP && index > 0) SetItemIndex(index - 1);
    if (key == VK_HOME && FItems->Count() > 0) SetItemIndex(0);
    if (key == VK_END && FItems->Count() > 0) SetItemIndex(FItems->Count() - 1);
}

KVRT_PUBLISHED(TListView) {}

// --- tool bar ---

KVRT_PUBLISHED(TToolButton) {
    P.Property("AllowAllUp", &TToolButton::AllowAllUp, &TToolButton::SetAllowAllUp);
    P.Property("Caption", &TToolButton::Caption, &TToolButton::SetCaption);
    P.Property("Down", &TToolButton::Down, &TToolButton::SetDown);
    P.Property("DropdownMenu", &TToolButton::DropdownMenu, &TToolButton::SetDropdownMenu);
    P.Property("Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped);
    P.Property("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex);
    P.Property("Indeterminate", &TToolButton::Indeterminate, &TToolButton::SetIndeterminate);
    P.Property("Marked", &TToolButton::Marked, &TToolButton::SetMarked);
    P.Property("Style", &TToolButton::Style, &TToolButton::SetStyle);
    P.Property("Wrap", &TToolButton::Wrap, &TToolButton::SetWrap);
}

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 23, 22);
    FControlStyle.Exclude(csSetCaption);
}

TToolBar* TToolButton::ToolBar() const {
    // A tool button belongs to a tool bar only through its parent; under any other parent ToolBar
    // is null and Index is -1.
    return dynamic_cast<TToolBar*>(Parent());
}

int TToolButton::Index() const {
    TToolBar* bar = ToolBar();
    if (!bar) return -1;
    for (int i = 0; i < bar->ButtonCount(); ++i)
        if (bar->Buttons(i) == this) return i;
    return -1;
}

TPopupMenu* TToolButton::DropdownMenu() const {
    return FDropdownMenu.get();
}
void TToolButton::SetDropdownMenu(TPopupMenu* v) {
    FDropdownMenu = v;
}

void TToolButton::SetImageIndex(int v) {
    FImageIndex = v;
    if (Peer()) Peer()->StyleChanged();
}

void TToolButton::SetStyle(TToolButtonStyle v) {
    FStyle = v;
    // Separators and dividers take width 8 when set in code; streamed widths stay as they are.
    if ((v == tbsSeparator || v == tbsDivider) && !IsLoading()) SetWidth(8);
    if (TToolBar* bar = ToolBar(); bar && !bar->IsLoading()) bar->ArrangeButtons();
}

void TToolButton::SetDown(bool v) {
    if (v == FDown) return;
    FDown = v;
    // A grouped check button going down releases every other grouped check button on the same bar,
    // setting their fields and peers directly.
    if (v && FGrouped && FStyle == tbsCheck)
        if (TToolBar* bar = ToolBar())
            for (int i = 0; i < bar->ButtonCount(); ++i) {
                TToolButton* b = bar->Buttons(i);
                if (b != this && b->FGrouped && b->FStyle == tbsCheck && b->FDown) {
                    b->FDown = false;
                    if (b->Peer()) b->Peer()->SetChecked(TPeerCheck::Unchecked);
                }
            }
    if (Peer()) Peer()->SetChecked(FDown ? TPeerCheck::Checked : TPeerCheck::Unchecked);
}

void TToolButton::UserClick() {
    if (!Enabled()) return;
    if (FStyle == tbsCheck) {
        // A check button toggles before Click, but a down grouped button without AllowAllUp stays
        // down; other styles just click.
        if (!FDown)
            SetDown(true);
        else if (!FGrouped || FAllowAllUp)
            SetDown(false);
    }
    Click();
}

void TToolButton::ClickDropDown() {
    if (!Enabled() || !FDropdownMenu) return;
    // The menu opens at the button's bottom-left corner in screen coordinates, with the button as
    // its popup component.
    TPoint p = ClientToScreen(Point(0, Height()));
    FDropdownMenu->SetPopupComponent(this);
    FDropdownMenu->Popup(p.X, p.Y);
}

void TToolButton::SetParent(TWinControl* parent) {
    TGraphicControl::SetParent(parent);
    // Outside loading, adding a button lays out its new tool bar again.
    if (TToolBar* bar = ToolBar(); bar && !bar->IsLoading() && !IsLoading()) bar->ArrangeButtons();
}

KVRT_PUBLISHED(TToolBar) {
    P.Property("AutoSize", &TToolBar::AutoSize, &TToolBar::SetAutoSize);
    P.Property("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight);
    P.Property("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth);
    P.Property("Caption", &TToolBar::Caption, &TToolBar::SetCaption);
    P.Property("DisabledImages", &TToolBar::DisabledImages, &TToolBar::SetDisabledImages);
    P.Property("EdgeBorders", &TToolBar::EdgeBorders, &TToolBar::SetEdgeBorders);
    P.Property("EdgeInner", &TToolBar::EdgeInner, &TToolBar::SetEdgeInner);
    P.Property("EdgeOuter", &TToolBar::EdgeOuter, &TToolBar::SetEdgeOuter);
    P.Property("Flat", &TToolBar::Flat, &TToolBar::SetFlat);
    P.Property("HotImages", &TToolBar::HotImages, &TToolBar::SetHotImages);
    P.Property("Images", &TToolBar::Images, &TToolBar::SetImages);
    P.Property("Indent", &TToolBar::Indent, &TToolBar::SetIndent);
    P.Property("List", &TToolBar::List, &TToolBar::SetList);
    P.Property("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions);
    P.Property("Transparent", &TToolBar::Transparent, &TToolBar::SetTransparent);
    P.Property("Wrapable", &TToolBar::Wrapable, &TToolBar::SetWrapable);
}

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
    FControlStyle.Include(csAcceptsControls);
}

int TToolBar::ButtonCount() const {
    int n = 0;
    // Only tool-button children count; other controls on the bar are not buttons.
    for (int i = 0; i < ControlCount(); ++i)
        if (dynamic_cast<TToolButton*>(Controls(i))) ++n;
    return n;
}

TToolButton* TToolBar::Buttons(int index) const {
    int n = 0;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* b = dynamic_cast<TToolButton*>(Controls(i)))
            if (n++ == index) return b;
    // With no tool button at that position, the call raises EListError.
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

void TToolBar::SetButtonHeight(int v) {
    FButtonHeight = v;
    ArrangeButtons();
}

void TToolBar::SetButtonWidth(int v) {
    FButtonWidth = v;
    ArrangeButtons();
}

TCustomImageList* TToolBar::Images() const {
    return FImages.get();
}
void TToolBar::SetImages(TCustomImageList* v) {
    FImages = v;
}
TCustomImageList* TToolBar::DisabledImages() const {
    return FDisabledImages.get();
}
void TToolBar::SetDisabledImages(TCustomImageList* v) {
    FDisabledImages = v;
}
TCustomImageList* TToolBar::HotImages() const {
    return FHotImages.get();
}
void TToolBar::SetHotImages(TCustomImageList* v) {
    FHotImages = v;
}

void TToolBar::ArrangeButtons() {
    // Skipped while loading; Loaded lays the buttons out once after streaming.
    if (IsLoading()) return;
    int x = FIndent;
    int y = 2;
    for (int i = 0; i < ButtonCount(); ++i) {
        TToolButton* b = Buttons(i);
        if (!b->Visible()) continue;
        bool separator = b->Style() == tbsSeparator || b->Style() == tbsDivider;
        // Separators keep their own width, or 8 when it is 0 or less; hidden buttons take no
        // space.
        int w = separator ? (b->Width() > 0 ? b->Width() : 8) : FButtonWidth;
        // Buttons run left to right from Indent, 2 pixels down. With Wrapable, a button that would
        // pass the client width starts a new row unless it is first in its row. With ButtonWidth
        // 23, ButtonHeight 22, Indent 0 and client width 60, the third button goes to 0, 24.
        if (FWrapable && x + w > ClientWidth() && x > FIndent) {
            x = FIndent;
            y += FButtonHeight;
        }
        b->SetBounds(x, y, w, FButtonHeight);
        x += w;
    }
}

void TToolBar::Loaded() {
    TWinControl::Loaded();
    ArrangeButtons();
}

// --- status bar ---

KVRT_PUBLISHED(TStatusPanel) {
    P.Property("Alignment", &TStatusPanel::Alignment, &TStatusPanel::SetAlignment);
    P.Property("Bevel", &TStatusPanel::Bevel, &TStatusPanel::SetBevel);
    P.Property("Style", &TStatusPanel::Style, &TStatusPanel::SetStyle);
    P.Property("Text", &TStatusPanel::Text, &TStatusPanel::SetText);
    P.Property("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth);
}

void TStatusPanel::SetText(const std::string& v) {
    FText = v;
    Changed(false);
}

void TStatusPanel::SetWidth(int v) {
    FWidth = v;
    Changed(false);
}

KVRT_PUBLISHED(TStatusPanels) {}

KVRT_PUBLISHED(TStatusBar) {
    P.Property("AutoHint", &TStatusBar::AutoHint, &TStatusBar::SetAutoHint);
    P.Property("Panels", &TStatusBar::Panels, &TStatusBar::SetPanels);
    P.Property("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel);
    P.Property("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText);
    P.Property("SizeGrip", &TStatusBar::SizeGrip, &TStatusBar::SetSizeGrip);
}

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner), FPanels(new TStatusPanels(this)) {
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
    FControlStyle.Exclude(csSetCaption);
    // The bar watches its panels and stops watching before they are freed.
    FPanels->AddObserver(this);
}

TStatusBar::~TStatusBar() {
    FPanels->RemoveObserver(this);
    FPanels.reset();
}

void TStatusBar::SetSimplePanel(bool v) {
    FSimplePanel = v;
    if (Peer()) Peer()->ItemsChanged();
}

void TStatusBar::SetSimpleText(const std::string& v) {
    FSimpleText = v;
    // Simple text goes to the peer as the control's text.
    if (Peer()) Peer()->SetText(FSimpleText);
}

// --- animation, progress ---

KVRT_PUBLISHED(TAnimate) {
    P.Property("Active", &TAnimate::Active, &TAnimate::SetActive);
    P.Property("Center", &TAnimate::Center, &TAnimate::SetCenter);
    P.Property("CommonAVI", &TAnimate::CommonAVI, &TAnimate::SetCommonAVI);
    P.Property("FileName", &TAnimate::FileName, &TAnimate::SetFileName);
    P.Property("Repetitions", &TAnimate::Repetitions, &TAnimate::SetRepetitions);
    P.Property("StartFrame", &TAnimate::StartFrame, &TAnimate::SetStartFrame);
    P.Property("StopFrame", &TAnimate::StopFrame, &TAnimate::SetStopFrame);
    P.Property("Transparent", &TAnimate::Transparent, &TAnimate::SetTransparent);
    P.Property("OnClose", &TAnimate::OnClose, &TAnimate::OnClose);
    P.Property("OnOpen", &TAnimate::OnOpen, &TAnimate::OnOpen);
    P.Property("OnStart", &TAnimate::OnStart, &TAnimate::OnStart);
    P.Property("OnStop", &TAnimate::OnStop, &TAnimate::OnStop);
}

TAnimate::TAnimate(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 100, 80);
    FControlStyle.Exclude(csSetCaption);
}

void TAnimate::SetActive(bool v) {
    // An animation can run only while open; a request to start otherwise leaves it stopped.
    if (v && !Open()) v = false;
    if (v == FActive) return;
    FActive = v;
    if (Peer()) Peer()->StyleChanged();
    // While loading, no OnStart or OnStop fires, but the peer still hears of the change.
    if (IsLoading()) return;
    if (v)
        OnStart(this);
    else
        OnStop(this);
}

void TAnimate::SetCommonAVI(TCommonAVI v) {
    if (v == FCommonAVI) return;
    bool wasOpen = Open();
    // The old clip stops before it is replaced, and choosing a common clip drops the file name.
    // Outside loading, OnClose fires for the old clip and OnOpen for the new one when it opens.
    if (FActive) SetActive(false);
    FCommonAVI = v;
    if (v != aviNone) FFileName.clear();
    if (IsLoading()) return;
    if (wasOpen) OnClose(this);
    if (Open()) OnOpen(this);
}

void TAnimate::SetFileName(const std::string& v) {
    if (v == FFileName) return;
    bool wasOpen = Open();
    if (FActive) SetActive(false);
    FFileName = v;
    // A file name overrides the common clip; an empty name leaves the clip as it was.
    if (!v.empty()) FCommonAVI = aviNone;
    if (IsLoading()) return;
    if (wasOpen) OnClose(this);
    if (Open()) OnOpen(this);
}

void TAnimate::Play(int fromFrame, int toFrame, int count) {
    FStartFrame = fromFrame;
    FStopFrame = toFrame;
    FRepetitions = count;
    // Frames and repetitions are stored even when the animation cannot start.
    SetActive(true);
}

void TAnimate::Reset() {
    SetActive(false);
    FStartFrame = 1;
    // The frames go back to the whole clip, 1 to FrameCount.
    FStopFrame = FrameCount();
}

KVRT_PUBLISHED(TProgressBar) {
    P.Property("Max", &TProgressBar::Max, &TProgressBar::SetMax);
    P.Property("Min", &TProgressBar::Min, &TProgressBar::SetMin);
    P.Property("Position", &TProgressBar::Position, &TProgressBar::SetPosition);
    P.Property("Step", &TProgressBar::Step, &TProgressBar::SetStep);
}

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 150, 16);
    FControlStyle.Exclude(csSetCaption);
}

void TProgressBar::SetMin(int v) {
    FMin = v;
    SetPosition(FPosition);
}
void TProgressBar::SetMax(int v) {
    FMax = v;
    SetPosition(FPosition);
}
void TProgressBar::SetPosition(int v) {
    // Position stays within Min and Max, and with Min above Max it becomes Min. With Min 0 and Max
    // 100, 150 gives 100, and SetMax(50) afterwards moves it to 50.
    FPosition = std::clamp(v, FMin, std::max(FMin, FMax));
    if (Peer()) Peer()->StyleChanged();
}

} // namespace rt

namespace rt {

void TPageControl::ShowInPeer(TControlPeer& peer) {
    // A new peer gets the base state, then the full page list and the active page's index.
    TCustomControl::ShowInPeer(peer);
    peer.ItemsChanged();
    peer.SetSelection(ActivePageIndex(), 0);
}

void TCustomListView::ShowInPeer(TControlPeer& peer) {
    TWinControl::ShowInPeer(peer);
    peer.ItemsChanged();
    // A new peer gets every item, then the index of the first selected one.
    peer.SetSelection(ItemIndex(), 0);
}

void TStatusBar::ShowInPeer(TControlPeer& peer) {
    TWinControl::ShowInPeer(peer);
    // A new peer gets the panels in one refresh.
    peer.ItemsChanged();
}

} // namespace rt
