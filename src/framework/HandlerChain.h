#pragma once
// THandlerChain: handlers the form puts in front of its controls' own. Hooking a control's event
// installs the form's handler and keeps the handler it displaced, per control and event; the form's
// handler calls that one when it lets the event through, and unhooking gives it back.
//
// Controls are told apart by name, as the form's lists of date fields and run buttons name them.
#include "rtti/Method.h"

#include <map>
#include <string>
#include <utility>

namespace rt {
class TObject;
class TComponent;
} // namespace rt

namespace kvx {

// The events a form chains its handlers into.
enum class THookedEvent { Enter, Exit, Click };

class THandlerChain {
public:
    // Installs Ours as Component's handler of Event when the component publishes that event, and keeps
    // the handler it displaces (a later hook keeps the latest one); a handler that is Ours already is
    // not kept. False when the component has no such event.
    bool Hook(rt::TComponent* Component, THookedEvent Event, const rt::TMethod& Ours);
    // Gives Component the handler kept for Event (none when none was kept).
    void Unhook(rt::TComponent* Component, THookedEvent Event);
    // The same, only while Ours still holds the event: a handler set since stays.
    void UnhookIfHeld(rt::TComponent* Component, THookedEvent Event, const rt::TMethod& Ours);
    // The handler kept for the control Name's Event; unassigned when none was kept.
    rt::TMethod Kept(const std::string& Name, THookedEvent Event) const;
    // Runs the handler kept for Sender's Event with Sender (nothing when none was kept).
    void CallKept(rt::TObject* Sender, THookedEvent Event) const;
    // Forgets every kept handler (the controls keep what they hold).
    void Clear() { FKept.clear(); }

private:
    std::map<std::pair<std::string, THookedEvent>, rt::TMethod> FKept;
};

} // namespace kvx
