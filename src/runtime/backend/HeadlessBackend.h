#pragma once
// The headless backend: no windows, a fixed screen of 1024 by 768 pixels, and a record of everything it
// was asked to show. Each peer call appends one entry (the control's path, its class, the aspect, the
// call and the value shown), and the backend keeps the latest value per control and aspect, so that tests
// can ask "what does the screen show for frmX/edName?". List peers show their items as comma text, read
// through the typed interface of their control class.
//
// Invalidated controls are painted when messages are next processed (Application->ProcessMessages).
// Waiting is deterministic: WaitForEvents returns as soon as a message was posted (from any thread) or
// the timeout passed; timers run on a clock of their own that only AdvanceTimers moves. Modal loops and
// message boxes are left to the dialog driver (ui/Dialogs.h), which answers them from a script. Canvases
// of controls paint into a record of drawing operations (Paintings).
#include "ui/Backend.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace rt {

enum TPeerAspect {
    paBounds,  // Left, Top, Width, Height: "10,20,121,21"
    paText,    // Caption / Text
    paVisible, // "True" / "False"
    paEnabled,
    paFont,  // "name,height"
    paColor, // "clWindow"
    paHint,
    paItems,     // list contents as comma text (items, lines, pages, list-view captions)
    paSelection, // "start" or "start,length": caret, ItemIndex, active page, grid "col,row"
    paChecked,   // "True", "False", "Grayed"
    paState,     // read-only, tab stop and anything else the control's style shows
    paFocus,     // "True" when the control received the focus
    paParent,    // the new parent's name
    paZOrder,    // "index/count" among the siblings
    paCell,      // "col,row=text"
    paPaint,     // an Invalidate (the value counts them)
};
const char* PeerAspectName(TPeerAspect aspect);

struct TShownRecord {
    std::string Path;      // "frmX/pnlTop/edName"
    std::string ClassName; // "TEdit"
    TPeerAspect Aspect;
    std::string Value; // the aspect as text ("True", "10,20,121,21", the caption, the item texts)
    std::string Call;  // the peer call with its arguments where they add to the value ("ItemsInserted(2,1)")
};

// One drawing operation of a self-drawn control: "FillRect(0,0,10,10) brush=clRed".
struct TPaintRecord {
    std::string Path;
    std::string Operation;
};

// What menu peers were told: "ItemInserted(File,0,Open)", "ItemChanged(Open)", "Popup(10,20)".
struct TMenuRecord {
    std::string Path;
    std::string Operation;
};

class THeadlessBackend : public TBackend {
public:
    THeadlessBackend();
    ~THeadlessBackend() override;
    std::unique_ptr<TMenuPeer> CreateMenuPeer(TMenu& menu) override;
    TPainter& Painter(TControl& control) override;
    int ScreenWidth() const override { return 1024; }
    int ScreenHeight() const override { return 768; }
    std::vector<std::string> FontNames() const override;
    // Measured as a simple fixed-pitch font: half the font height per ASCII character, the full height for
    // any other character.
    int TextWidth(const TFont& font, std::string_view text) const override;
    int TextHeight(const TFont& font, std::string_view text) const override;
    void Beep() override { ++FBeeps; }

    // Paints the controls invalidated since the last call (their canvases draw into Paintings).
    void PumpEvents() override;
    void WaitForEvents(int timeoutMs) override;
    void WakeUp() override;
    bool RunsUntilIdle() const override { return true; }
    void RunModal(TCustomForm& form) override;
    int MessageBox(TDialogRecord& record) override;
    int64_t TimerClock() const override { return FTimerClock; }
    // Moves the timer clock on by ms and runs the timers that fall due on the way, in time order (a timer
    // due several times runs that many times). Answers how many timer events ran.
    int AdvanceTimers(int64_t ms);

    const std::vector<TShownRecord>& Records() const { return FRecords; }
    void ClearRecords() { FRecords.clear(); }
    // The last value shown for a control path and aspect; "" when never shown.
    std::string Shown(const std::string& path, TPeerAspect aspect) const;
    bool WasShown(const std::string& path) const;
    int Beeps() const { return FBeeps; }
    int PeerCount() const { return FPeerCount; }

    const std::vector<TPaintRecord>& Paintings() const { return FPaintings; }
    void ClearPaintings() { FPaintings.clear(); }
    const std::vector<TMenuRecord>& MenuRecords() const { return FMenuRecords; }
    void ClearMenuRecords() { FMenuRecords.clear(); }

    // Called by the peers and the painter.
    void Record(TShownRecord record);
    void RecordPaint(const std::string& path, std::string operation);
    void RecordMenu(const std::string& path, std::string operation);
    void PeerCreated() { ++FPeerCount; }
    void PeerDestroyed(TControlPeer* peer);
    void Invalidated(TControlPeer* peer);

private:
    static constexpr size_t kMaxRecords = 100000;
    std::vector<TShownRecord> FRecords;
    std::map<std::pair<std::string, int>, std::string> FLatest;
    std::vector<TPaintRecord> FPaintings;
    std::vector<TMenuRecord> FMenuRecords;
    std::unique_ptr<TPainter> FPainter;
    std::vector<TControlPeer*> FDirty;
    std::vector<TControlPeer*> FPainting; // the ones being painted now
    int FBeeps = 0;
    int FPeerCount = 0;
    int64_t FTimerClock = 0;
    std::mutex FWakeMutex;
    std::condition_variable FWake;
    bool FWoken = false;
};

// The active backend when it is the headless one, else null.
THeadlessBackend* HeadlessBackend();

} // namespace rt
