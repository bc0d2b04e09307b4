/*
 * Keeps the owner tree of components and the pointers that track them. Each TComponentRef lists
 * itself in its target's FRefs, so a component can null plain TComponentPtrs when its destruction
 * begins and TComponentLinks when its destructor runs. Owners keep children in insertion order,
 * check name uniqueness through ValidateRename, pass Notification down to their children and free
 * them last first. Free notifications are recorded on both sides, so whichever component dies
 * first unlinks itself from the other before telling it.
 */
#include "classes/Component.h"

#include "core/SysUtils.h"

#include <algorithm>

namespace rt {

// Accepts an ASCII identifier only: a letter or underscore first, then letters, digits or
// underscores. "_a1" passes; "1a", "a-b" and the empty text fail.
bool IsValidIdent(std::string_view name) {
    if (name.empty()) return false;
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!alpha(name.front())) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

// --- TComponentRef ---

void TComponentRef::Attach(TComponent* target) {
    // A component whose destruction has begun can no longer be referred to.
    if (target && target->IsDestroying() && !FUntilGone) target = nullptr;
    if (FTarget == target) return;
    // The reference leaves the old target's list first; otherwise that target would later null a
    // reference that now points elsewhere.
    if (FTarget) {
        auto& refs = FTarget->FRefs;
        refs.erase(std::remove(refs.begin(), refs.end(), this), refs.end());
    }
    FTarget = target;
    if (FTarget) FTarget->FRefs.push_back(this);
}

// --- TComponent ---

KVRT_PUBLISHED(TComponent) {
    // Both published properties go through the setters, so a Name set by the reader meets the same
    // checks as SetName.
    P.Property("Name", &TComponent::Name, &TComponent::SetName);
    P.Property("Tag", &TComponent::Tag, &TComponent::SetTag);
}

TComponent::TComponent(TComponent* AOwner) {
    // A permit is taken for each construction; without one the constructor throws before it joins
    // any owner.
    if (!detail::TNewPermit::Take())
        throw EComponentError("A component is created with New<T>, CreateForm or the class registry");
    if (AOwner) AOwner->InsertComponent(this);
}

void TComponent::BeforeDestruction() {
    BeginDestruction();
}

void TComponent::BeginDestruction() {
    // Runs from BeforeDestruction and again from the destructor; the second call finds
    // csDestroying set and only sweeps FRefs again.
    if (!IsDestroying()) Destroying();
    // The references go before any handler of the destruction runs: nobody reaches a component that is
    // on its way out through a TComponentPtr.
    std::vector<TComponentRef*> kept;
    // Plain references are nulled now; those with FUntilGone (TComponentLinks) stay attached until
    // the destructor clears them.
    for (TComponentRef* r : FRefs)
        if (r->FUntilGone)
            kept.push_back(r);
        else
            r->FTarget = nullptr;
    FRefs.swap(kept);
}

TComponent::~TComponent() {
    BeginDestruction();
    for (TComponentRef* r : FRefs) r->FTarget = nullptr;
    FRefs.clear();
    // Whoever asked to be told about our end.
    std::vector<TComponent*> notifies;
    notifies.swap(FFreeNotifies);
    // Each partner drops this component from its own list before its Notification runs, so its
    // opRemove handling finds no link left to undo.
    for (TComponent* c : notifies) {
        auto& theirs = c->FFreeNotifies;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        c->Notification(this, opRemove);
    }
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::Destroying() {
    FComponentState.Include(csDestroying);
}

void TComponent::SetComponentStateItem(TComponentStateItem item, bool on) {
    if (on)
        FComponentState.Include(item);
    else
        FComponentState.Exclude(item);
}

void TComponent::SetLoadingState(bool loading) {
    SetComponentStateItem(csLoading, loading);
    SetComponentStateItem(csReading, loading);
}

void TComponent::Loaded() {
    FComponentState.Exclude(csLoading);
}

TComponent* TComponent::Components(int index) const {
    // With three components, 0..2 are valid; 3 or -1 raise EListError with the index.
    if (index < 0 || index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FComponents[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
    if (!FOwner) return -1;
    auto& list = FOwner->FComponents;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    // An empty name never matches, so unnamed components can share an owner.
    if (name.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (SameText(c->FName, name)) return c;
    return nullptr;
}

void TComponent::SetName(const std::string& value) {
    if (FName == value) return;
    // An empty value skips the identifier check, so a name can be cleared.
    if (!value.empty() && !IsValidIdent(value))
        throw EComponentError("'" + value + "' is not a valid component name");
    // The owner checks uniqueness among its children; an unowned component calls itself with a
    // null component, which the base ValidateRename lets through.
    if (FOwner)
        FOwner->ValidateRename(this, FName, value);
    else
        ValidateRename(nullptr, FName, value);
    FName = value;
}

void TComponent::ValidateRename(TComponent* component, const std::string& curName,
                                const std::string& newName) {
    // Only a change that differs ignoring case is checked, so "Button1" may become "BUTTON1".
    if (component && !SameText(curName, newName)) {
        TComponent* other = FindComponent(newName);
        if (other && other != component)
            throw EComponentError("A component named " + newName + " already exists");
    }
}

void TComponent::InsertComponent(TComponent* component) {
    // Moving from another owner first removes the component there, which sends that owner its
    // opRemove.
    if (!component || component->FOwner == this) return;
    if (component->FOwner) component->FOwner->RemoveComponent(component);
    // An empty current name forces the uniqueness check on the component's existing name before it
    // is listed.
    ValidateRename(component, "", component->FName);
    Insert(component);
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    if (!component || component->FOwner != this) return;
    // The owner and siblings are told while the component is still listed under this owner.
    Notification(component, opRemove);
    Remove(component);
}

void TComponent::Insert(TComponent* component) {
    FComponents.push_back(component);
    component->FOwner = this;
}

void TComponent::Remove(TComponent* component) {
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), component), FComponents.end());
    component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent* last = FComponents.back();
        // Remove clears the child's FOwner before Free, so the child's destructor makes no
        // RemoveComponent call back into this loop.
        Remove(last);
        last->Free();
    }
}

void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this) return;
    // Each side is added to the other only once, so repeated calls add no duplicates.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
        FFreeNotifies.push_back(component);
    if (std::find(component->FFreeNotifies.begin(), component->FFreeNotifies.end(), this) ==
        component->FFreeNotifies.end())
        component->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (!component) return;
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), component),
                        FFreeNotifies.end());
    auto& theirs = component->FFreeNotifies;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    // Tell every owned component, so that references between siblings are cleared.
    if (operation == opRemove && component) RemoveFreeNotification(component);
    // Indexes and rereads the size on each pass, and skips the component the notice is about.
    for (size_t i = 0; i < FComponents.size(); ++i)
        if (FComponents[i] != component) FComponents[i]->Notification(component, operation);
}

} // namespace rt
