/*
 * Keeps the items a collection owns as raw pointers. An item joins its collection in its own
 * constructor through InsertItem and leaves it in its destructor through RemoveItem, so Add (the
 * factory), Delete and Clear all come down to constructing or deleting items. Each change goes
 * through Changed, which calls Update only while FUpdateCount is zero. Update tells the observers
 * and then OnUpdate.
 */
#include "classes/Collections.h"

#include "classes/Classes.h"

#include <algorithm>

namespace rt {

KVRT_PUBLISHED(TCollectionItem) {}

TCollectionItem::TCollectionItem(TCollection* collection) : FCollection(nullptr) {
    // FCollection stays null until InsertItem sets it; an item made with a null collection belongs
    // to none.
    if (collection) collection->InsertItem(this);
}

TCollectionItem::~TCollectionItem() {
    if (FCollection) FCollection->RemoveItem(this);
}

int TCollectionItem::Index() const {
    if (!FCollection) return -1;
    auto& items = FCollection->FItems;
    auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int v) {
    int cur = Index();
    if (cur < 0 || v == cur) return;
    auto& items = FCollection->FItems;
    // Clamps to the size before the erase, so the result is still a valid insert position; with 3
    // items, SetIndex(7) on the first gives 2, the end.
    v = std::clamp(v, 0, static_cast<int>(items.size()) - 1);
    items.erase(items.begin() + cur);
    items.insert(items.begin() + v, this);
    Changed(true);
}

void TCollectionItem::Changed(bool all) {
    if (FCollection) FCollection->Changed(all ? nullptr : this);
}

KVRT_PUBLISHED(TCollection) {}

TCollection::TCollection(TClass itemClass, TItemFactory factory)
    : FItemClass(itemClass), FFactory(std::move(factory)) {}

TCollection::~TCollection() {
    FreeItems();
}

void TCollection::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TCollection*>(source)) {
        if (other == this) return;
        UpdateScope update(*this);
        Clear();
        // Each new item copies its source item through its own Assign, inside one update block.
        for (TCollectionItem* item : other->FItems) Add()->Assign(item);
        return;
    }
    TPersistent::Assign(source);
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)];
}

TCollectionItem* TCollection::Add() {
    return FFactory(this);
}

TCollectionItem* TCollection::Insert(int index) {
    // Add appends and reports, then SetIndex moves the item and reports again.
    TCollectionItem* item = Add();
    item->SetIndex(index);
    return item;
}

void TCollection::Delete(int index) {
    // The item's destructor removes it from FItems and reports.
    delete Items(index);
}

void TCollection::Clear() {
    if (FItems.empty()) return;
    BeginUpdate();
    FreeItems();
    EndUpdate();
}

void TCollection::FreeItems() {
    FClearing = true;
    while (!FItems.empty()) {
        TCollectionItem* last = FItems.back();
        FItems.pop_back();
        // Nulling FCollection first keeps the item's destructor from calling RemoveItem.
        last->FCollection = nullptr;
        delete last;
    }
    FClearing = false;
}

void TCollection::EndUpdate() {
    // Extra EndUpdate calls are ignored; the last one reports once, with a null item.
    if (FUpdateCount > 0 && --FUpdateCount == 0) Changed(nullptr);
}

TCollectionItem* TCollection::FindItemID(int id) const {
    for (TCollectionItem* item : FItems)
        if (item->FID == id) return item;
    return nullptr;
}

void TCollection::InsertItem(TCollectionItem* item) {
    FItems.push_back(item);
    item->FCollection = this;
    // IDs only grow and are not reused, so FindItemID still finds an item after moves and
    // deletions.
    item->FID = FNextID++;
    Changed(nullptr);
}

void TCollection::RemoveItem(TCollectionItem* item) {
    FItems.erase(std::remove(FItems.begin(), FItems.end(), item), FItems.end());
    item->FCollection = nullptr;
    if (!FClearing) Changed(nullptr);
}

void TCollection::Changed(TCollectionItem* item) {
    if (FUpdateCount == 0) Update(item);
}

void TCollection::Update(TCollectionItem* item) {
    if (!FObservers.empty()) {
        // Iterates a copy, so an observer may remove itself while it is being told.
        const std::vector<TCollectionObserver*> observers = FObservers;
        for (TCollectionObserver* o : observers) o->CollectionUpdated(*this, item);
    }
    OnUpdate(this, item);
}

void TCollection::AddObserver(TCollectionObserver* observer) {
    if (observer && std::find(FObservers.begin(), FObservers.end(), observer) == FObservers.end())
        FObservers.push_back(observer);
}

void TCollection::RemoveObserver(TCollectionObserver* observer) {
    FObservers.erase(std::remove(FObservers.begin(), FObservers.end(), observer), FObservers.end());
}

} // namespace rt
