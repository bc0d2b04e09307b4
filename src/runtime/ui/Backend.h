#pragma once
// The view side of the user interface. The model (the controls) owns all state; a backend shows it.
//
// Outbound, the model talks to peers (ui/Peers.h): typed calls per change, made only while a peer exists.
// A backend registers a peer factory per control class; a control gets the factory of the nearest class
// in its ancestry, so a backend that knows only TControl still shows every control, and one that knows
// TCustomListBox shows list boxes and their descendants as lists. Canvases draw through the backend's
// painter; menus get menu peers.
//
// The backend also owns waiting: the event loop (WaitForEvents and the processing of what arrived),
// the modal loop of ShowModal, the presentation of message boxes, and the clock of timers. Inbound, the
// toolkit's input and state changes come back through ui/Input.h.
//
// The default backend is headless: it records what it was asked to show (see HeadlessBackend.h), has a
// fixed screen of 1024 by 768 pixels, never blocks, and leaves modal loops and message boxes to the
// scripted dialog driver (ui/Dialogs.h).
#include "rtti/Object.h"
#include "ui/Peers.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rt {

class TControl;
class TCustomForm;
class TMenu;
class TFont;
struct TDialogRecord;

using TPeerFactory = std::function<std::unique_ptr<TControlPeer>(TControl& control)>;

class TBackend {
public:
    virtual ~TBackend() = default;

    // Registers the peer factory for a control class and its descendants that have none of their own.
    void RegisterPeerClass(TClass controlClass, TPeerFactory factory);
    template <class C, class P> void RegisterPeerClass() {
        RegisterPeerClass(C::ClassInfo(),
                          [](TControl& c) { return std::make_unique<P>(static_cast<C&>(c)); });
    }
    // The peer from the factory of the nearest registered class in the control's ancestry; null when no
    // class up to TControl is registered.
    std::unique_ptr<TControlPeer> CreatePeer(TControl& control);
    virtual std::unique_ptr<TMenuPeer> CreateMenuPeer(TMenu& /*menu*/) { return nullptr; }
    // The painter a control's canvas draws with while it paints.
    virtual TPainter& Painter(TControl& control) = 0;

    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
    virtual std::vector<std::string> FontNames() const = 0;
    virtual int TextWidth(const TFont& font, std::string_view text) const = 0;
    virtual int TextHeight(const TFont& font, std::string_view text) const = 0;
    virtual void Beep() = 0;

    // The event loop. PumpEvents delivers the input and state changes the toolkit has received (through
    // ui/Input.h) without waiting; WaitForEvents blocks until something arrives (input, a posted message,
    // a due timer) or timeoutMs passes (-1: no limit). WakeUp may be called from any thread and makes a
    // waiting WaitForEvents return.
    virtual void PumpEvents() {}
    virtual void WaitForEvents(int /*timeoutMs*/) {}
    virtual void WakeUp() {}
    // Whether Application->Run ends once there is nothing left to do instead of waiting (a backend
    // without a user, like the headless one).
    virtual bool RunsUntilIdle() const { return false; }
    // The modal loop of ShowModal: returns when the form's ModalResult is set and its close checks passed
    // (ModalLoopStep in ui/Dialogs.h is one turn of it). The form is shown before and hidden after.
    virtual void RunModal(TCustomForm& form) = 0;
    // Presents a message box (no form involved), fills in and answers record.Answer.
    virtual int MessageBox(TDialogRecord& record) = 0;
    // The time in milliseconds that timers run on (monotonic).
    virtual int64_t TimerClock() const = 0;
    // Saves the form's window as the toolkit draws it now to a PNG file; false when the backend draws
    // nothing (the headless one) or the file cannot be written.
    virtual bool SavePicture(TCustomForm& /*form*/, const std::string& /*path*/) { return false; }

private:
    std::unordered_map<TClass, TPeerFactory> FFactories;
    std::unordered_map<TClass, const TPeerFactory*> FResolved; // per concrete class, null: none
};

// The active backend (headless unless another was installed).
TBackend& Backend();
// The backend built into the user-interface library (the headless one, backend/HeadlessBackend.cpp).
std::unique_ptr<TBackend> CreateDefaultBackend();
// Installs a backend (null: the default one); returns the previous one. Raises EInvalidOperation while
// any control has a peer (free the forms, or destroy their handles, first).
std::unique_ptr<TBackend> SetBackend(std::unique_ptr<TBackend> backend);

// The thread that created the user interface (the first to touch the backend). UI calls assert it in
// debug builds.
bool IsUIThread();
#ifdef NDEBUG
inline void AssertUIThread() {}
#else
void AssertUIThread();
#endif

} // namespace rt
