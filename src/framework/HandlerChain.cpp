/*
 * Swaps a component's Enter, Exit or Click method property for the form's handler, found by
 * property name, and keeps the displaced method in FKept under the component's name and the event.
 * Unhook and CallKept only get something other than an unassigned method after a Hook has stored
 * one.
 */
#include "framework/HandlerChain.h"

#include "classes/Component.h"
#include "support/PropUtils.h"

namespace kvx {
namespace {

// An event outside the switch yields the empty name, which HasPropByName then rejects in Hook and
// Unhook.
const char* PropertyOf(THookedEvent Event) {
    switch (Event) {
    case THookedEvent::Enter:
        return "OnEnter";
    case THookedEvent::Exit:
        return "OnExit";
    case THookedEvent::Click:
        return "OnClick";
    }
    return "";
}

} // namespace

bool THandlerChain::Hook(rt::TComponent* Component, THookedEvent Event, const rt::TMethod& Ours) {
    const char* property = PropertyOf(Event);
    if (!Component || !HasPropByName(Component, property)) return false;
    const rt::TMethod current = GetMethodPropByName(Component, property);
    // Skipping Ours means a second Hook leaves the earlier displaced handler in place.
    if (current != Ours) FKept[{Component->Name(), Event}] = current;
    SetMethodPropByName(Component, property, Ours);
    return true;
}

void THandlerChain::Unhook(rt::TComponent* Component, THookedEvent Event) {
    const char* property = PropertyOf(Event);
    if (!Component || !HasPropByName(Component, property)) return;
    // The kept entry is not erased, so a later CallKept still finds it.
    SetMethodPropByName(Component, property, Kept(Component->Name(), Event));
}

void THandlerChain::UnhookIfHeld(rt::TComponent* Component, THookedEvent Event, const rt::TMethod& Ours) {
    if (!Component || GetMethodPropByName(Component, PropertyOf(Event)) != Ours) return;
    Unhook(Component, Event);
}

rt::TMethod THandlerChain::Kept(const std::string& Name, THookedEvent Event) const {
    const auto found = FKept.find({Name, Event});
    return found == FKept.end() ? rt::TMethod() : found->second;
}

void THandlerChain::CallKept(rt::TObject* Sender, THookedEvent Event) const {
    const auto* component = dynamic_cast<const rt::TComponent*>(Sender);
    if (!component) return;
    rt::TNotifyEvent(Kept(component->Name(), Event))(Sender);
}

} // namespace kvx
