/*
 * Implements a backend that shows nothing and records what controls ask of it. Each control gets a
 * THeadlessPeer that turns every peer call into a TShownRecord, and list classes are given a
 * reader that renders their items as comma text. The painter and the menu peer log drawing and
 * menu operations the same way. The backend keeps these logs trimmed and holds a latest-value map
 * per path and aspect. It also keeps a queue of invalidated peers that PumpEvents paints, a
 * mutex-guarded wake flag for WaitForEvents, and a timer clock that only AdvanceTimers moves.
 */
#include "backend/HeadlessBackend.h"

#include "classes/Strings.h"
#include "ui/ComCtrls.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/Grids.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include "ui/Timers.h"

#include "ui/Forms.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace rt {

// Any value outside the enumeration answers "?".
const char* PeerAspectName(TPeerAspect aspect) {
    switch (aspect) {
    case paBounds:
        return "Bounds";
    case paText:
        return "Text";
    case paVisible:
        return "Visible";
    case paEnabled:
        return "Enabled";
    case paFont:
        return "Font";
    case paColor:
        return "Color";
    case paHint:
        return "Hint";
    case paItems:
        return "Items";
    case paSelection:
        return "Selection";
    case paChecked:
        return "Checked";
    case paState:
        return "State";
    case paFocus:
        return "Focus";
    case paParent:
        return "Parent";
    case paZOrder:
        return "ZOrder";
    case paCell:
        return "Cell";
    case paPaint:
        return "Paint";
    }
    return "?";
}

namespace {

const char* BoolText(bool b) {
    return b ? "True" : "False";
}

// Pair(10, 20) gives "10,20", and two pairs joined make the bounds text "10,20,121,21".
std::string Pair(int a, int b) {
    return std::to_string(a) + "," + std::to_string(b);
}

// How a peer of a list control shows its items: as comma text read through the control's class.
using TItemsText = std::string (*)(TControl& control);

class THeadlessPeer : public TControlPeer {
public:
    // Creation and destruction are reported to the backend: PeerCount follows them, and a
    // destroyed peer is removed from the paint queues so that a pending paint never reaches it.
    THeadlessPeer(THeadlessBackend& backend, TControl& control, TItemsText items = nullptr)
        : TControlPeer(control), FBackend(backend), FItems(items) {
        FBackend.PeerCreated();
    }
    ~THeadlessPeer() override { FBackend.PeerDestroyed(this); }

    void SetBounds(int left, int top, int width, int height) override {
        Record(paBounds, Pair(left, top) + "," + Pair(width, height));
    }
    void SetText(std::string_view text) override { Record(paText, std::string(text)); }
    void SetVisible(bool visible) override { Record(paVisible, BoolText(visible)); }
    void SetEnabled(bool enabled) override { Record(paEnabled, BoolText(enabled)); }
    // Font, colour and hint are recorded when they change, not when the peer is made (the screen's
    // defaults need no record).
    void Created() override { FCreated = true; }
    void SetFont(const TFont& font) override {
        if (FCreated) Record(paFont, font.Name() + "," + std::to_string(font.Height()));
    }
    void SetColor(TColor color) override {
        if (FCreated) Record(paColor, ColorToString(color));
    }
    void SetHint(std::string_view hint) override {
        if (FCreated) Record(paHint, std::string(hint));
    }
    void SetParent(TWinControl* parent) override {
        Record(paParent, parent ? parent->Name() : std::string());
    }
    void SetZOrder(int index, int count) override {
        Record(paZOrder, std::to_string(index) + "/" + std::to_string(count));
    }
    void SetFocus() override { Record(paFocus, "True"); }
    void Invalidate() override {
        // The value counts this peer's invalidations (1, 2, ...), and the peer is also queued for
        // the next PumpEvents.
        Record(paPaint, std::to_string(++FPaints));
        FBackend.Invalidated(this);
    }
    void ItemsInserted(int index, int count) override {
        // The value is the whole item text after the change, while Call tells which change it was:
        // inserting one item at index 2 records "ItemsInserted(2,1)".
        Record(paItems, ItemsText(), "ItemsInserted(" + Pair(index, count) + ")");
    }
    void ItemsDeleted(int index, int count) override {
        Record(paItems, ItemsText(), "ItemsDeleted(" + Pair(index, count) + ")");
    }
    void ItemChanged(int index) override {
        Record(paItems, ItemsText(), "ItemChanged(" + std::to_string(index) + ")");
    }
    void ItemsChanged() override { Record(paItems, ItemsText(), "ItemsChanged"); }
    void CellChanged(int col, int row) override {
        std::string text;
        // Only string grids have cell text; any other control records an empty text, as in "2,3=".
        if (auto* grid = dynamic_cast<TStringGrid*>(&Control())) text = grid->Cells(col, row);
        Record(paCell, Pair(col, row) + "=" + text);
    }
    void SetSelection(int start, int length) override {
        // A zero length records the start alone, so "5" is recorded for a caret and "5,3" for
        // three characters selected from 5.
        Record(paSelection, length ? Pair(start, length) : std::to_string(start));
    }
    void SetChecked(TPeerCheck state) override {
        Record(paChecked, state == TPeerCheck::Grayed ? "Grayed" : BoolText(state == TPeerCheck::Checked));
    }
    void SetReadOnly(bool readOnly) override {
        Record(paState, std::string("ReadOnly=") + BoolText(readOnly), "SetReadOnly");
    }
    void SetTabStop(bool tabStop) override {
        Record(paState, std::string("TabStop=") + BoolText(tabStop), "SetTabStop");
    }
    void StyleChanged() override { Record(paState, std::string(), "StyleChanged"); }

private:
    // Peers created without a reader, such as the generic one, record empty item text.
    std::string ItemsText() { return FItems ? FItems(Control()) : std::string(); }
    void Record(TPeerAspect aspect, std::string value, std::string call = {}) {
        // Path and class are read from the control at each call, so a record always carries the
        // control's current path.
        FBackend.Record(TShownRecord{ComponentPath(&Control()), Control().ClassName(), aspect,
                                     std::move(value), std::move(call)});
    }
    THeadlessBackend& FBackend;
    TItemsText FItems;
    int FPaints = 0;
    bool FCreated = false;
};

// A list's items as comma text. Only the first kShownItems are written out (then "+N" for the rest), so
// a record costs the same however long the list grows: filling a long list item by item stays linear.
constexpr int kShownItems = 256;

template <class Get> std::string ShownItems(int count, Get get) {
    TStringList texts;
    // With 300 items the text holds the first 256 and then "+44".
    const int shown = std::min(count, kShownItems);
    for (int i = 0; i < shown; ++i) texts.Add(get(i));
    if (count > shown) texts.Add("+" + std::to_string(count - shown));
    return texts.CommaText();
}
std::string StringsItems(TStrings* items) {
    return ShownItems(items->Count(), [items](int i) { return items->Strings(i); });
}
std::string ListBoxItems(TControl& c) {
    // The static_cast relies on RegisterList pairing this reader with TCustomListBox; the same
    // holds for each reader below and its class.
    return StringsItems(static_cast<TCustomListBox&>(c).Items());
}
std::string ComboBoxItems(TControl& c) {
    return StringsItems(static_cast<TCustomComboBox&>(c).Items());
}
std::string RadioGroupItems(TControl& c) {
    return StringsItems(static_cast<TCustomRadioGroup&>(c).Items());
}
std::string PageTabs(TControl& c) {
    auto& pages = static_cast<TPageControl&>(c);
    return ShownItems(pages.PageCount(), [&pages](int i) { return pages.Pages(i)->Caption(); });
}
std::string ListViewItems(TControl& c) {
    TListItems* items = static_cast<TCustomListView&>(c).Items();
    return ShownItems(items->Count(), [items](int i) { return items->Item(i)->Caption(); });
}
std::string StatusPanels(TControl& c) {
    TStatusPanels* panels = static_cast<TStatusBar&>(c).Panels();
    return ShownItems(panels->Count(), [panels](int i) { return panels->Items(i)->Text(); });
}

std::string ColorText(TColor c) {
    return ColorToString(c);
}

class THeadlessPainter : public TPainter {
public:
    explicit THeadlessPainter(THeadlessBackend& backend) : FBackend(backend) {}
    // The painter is shared, and each call of Painter retargets it, so operations are recorded
    // under the control asked for last.
    void Target(TControl& control) { FPath = ComponentPath(&control); }

    void Line(TPoint from, TPoint to, const TPaintStyle& s) override {
        Add("Line(" + Pair(from.X, from.Y) + "," + Pair(to.X, to.Y) + ") pen=" + ColorText(s.PenColor));
    }
    void Rectangle(const TRect& r, const TPaintStyle& s) override {
        Add("Rectangle(" + RectText(r) + ")" + Style(s));
    }
    void FillRect(const TRect& r, const TPaintStyle& s) override {
        Add("FillRect(" + RectText(r) + ") brush=" + ColorText(s.BrushColor));
    }
    void Ellipse(const TRect& r, const TPaintStyle& s) override {
        Add("Ellipse(" + RectText(r) + ")" + Style(s));
    }
    void Polygon(const std::vector<TPoint>& points, const TPaintStyle& s) override {
        std::string text = "Polygon(";
        for (size_t i = 0; i < points.size(); ++i) text += (i ? "," : "") + Pair(points[i].X, points[i].Y);
        Add(text + ")" + Style(s));
    }
    void TextOut(int x, int y, std::string_view text, const TFont& font, const TPaintStyle&) override {
        Add("TextOut(" + Pair(x, y) + "," + std::string(text) + ") font=" + ColorText(font.Color()));
    }
    void TextRect(const TRect& r, int x, int y, std::string_view text, const TFont& font,
                  const TPaintStyle&) override {
        Add("TextRect(" + RectText(r) + "," + Pair(x, y) + "," + std::string(text) +
            ") font=" + ColorText(font.Color()));
    }
    void Draw(int x, int y, const TBitmap& bitmap) override {
        Add("Draw(" + Pair(x, y) + ") " + Pair(bitmap.Width(), bitmap.Height()));
    }

private:
    static std::string RectText(const TRect& r) {
        return Pair(r.Left, r.Top) + "," + Pair(r.Right, r.Bottom);
    }
    static std::string Style(const TPaintStyle& s) {
        // A clear brush is written as "clear" instead of a colour, as in " pen=clBlack
        // brush=clear".
        return " pen=" + ColorText(s.PenColor) +
               " brush=" + (s.BrushClear ? "clear" : ColorText(s.BrushColor));
    }
    void Add(std::string op) { FBackend.RecordPaint(FPath, std::move(op)); }
    THeadlessBackend& FBackend;
    std::string FPath;
};

class THeadlessMenuPeer : public TMenuPeer {
public:
    THeadlessMenuPeer(THeadlessBackend& backend, TMenu& menu) : FBackend(backend), FMenu(menu) {}
    void ItemInserted(TMenuItem* parent, int index, TMenuItem* item) override {
        Add("ItemInserted(" + Name(parent) + "," + std::to_string(index) + "," + Name(item) + ")");
    }
    void ItemDeleted(TMenuItem* parent, int index) override {
        Add("ItemDeleted(" + Name(parent) + "," + std::to_string(index) + ")");
    }
    void ItemChanged(TMenuItem* item) override {
        // States are appended only when they differ from unchecked, enabled and visible:
        // "ItemChanged(Open) Open checked disabled".
        Add("ItemChanged(" + Name(item) + ") " + item->Caption() + (item->Checked() ? " checked" : "") +
            (item->Enabled() ? "" : " disabled") + (item->Visible() ? "" : " hidden"));
    }
    void Popup(int x, int y) override { Add("Popup(" + Pair(x, y) + ")"); }

private:
    // A null item, such as a null parent, is written as an empty name: "ItemInserted(,0,Open)".
    static std::string Name(TMenuItem* item) { return item ? item->Name() : std::string(); }
    void Add(std::string op) { FBackend.RecordMenu(ComponentPath(&FMenu), std::move(op)); }
    THeadlessBackend& FBackend;
    TMenu& FMenu;
};

template <class C> void RegisterList(THeadlessBackend& b, TItemsText items) {
    // The factory keeps the backend by reference and the reader by value; it is stored in the same
    // backend it refers to.
    b.RegisterPeerClass(C::ClassInfo(),
                        [&b, items](TControl& c) { return std::make_unique<THeadlessPeer>(b, c, items); });
}

} // namespace

std::unique_ptr<TBackend> CreateDefaultBackend() {
    return std::make_unique<THeadlessBackend>();
}

THeadlessBackend* HeadlessBackend() {
    return dynamic_cast<THeadlessBackend*>(&Backend());
}

THeadlessBackend::THeadlessBackend() : FPainter(std::make_unique<THeadlessPainter>(*this)) {
    // The generic peer, without an item reader, is registered for TControl, and the calls below
    // register the list classes with their readers.
    RegisterPeerClass(TControl::ClassInfo(),
                      [this](TControl& c) { return std::make_unique<THeadlessPeer>(*this, c); });
    RegisterList<TCustomListBox>(*this, ListBoxItems);
    RegisterList<TCustomComboBox>(*this, ComboBoxItems);
    RegisterList<TCustomRadioGroup>(*this, RadioGroupItems);
    RegisterList<TPageControl>(*this, PageTabs);
    RegisterList<TCustomListView>(*this, ListViewItems);
    RegisterList<TStatusBar>(*this, StatusPanels);
}

THeadlessBackend::~THeadlessBackend() = default;

std::unique_ptr<TMenuPeer> THeadlessBackend::CreateMenuPeer(TMenu& menu) {
    return std::make_unique<THeadlessMenuPeer>(*this, menu);
}

TPainter& THeadlessBackend::Painter(TControl& control) {
    static_cast<THeadlessPainter&>(*FPainter).Target(control);
    return *FPainter;
}

std::vector<std::string> THeadlessBackend::FontNames() const {
    return {"Arial", "Courier New", "MS Sans Serif", "Tahoma", "Times New Roman", "宋体", "新細明體"};
}

int THeadlessBackend::TextWidth(const TFont& font, std::string_view text) const {
    // Negative heights count by their size. With height -12, "ab" measures 6+6=12, and a UTF-8
    // lead byte adds 12 while its continuation bytes add nothing, so a three-byte CJK character
    // measures 12. An odd height rounds up, so 13 gives 7 per ASCII character.
    int h = std::abs(font.Height());
    int w = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80)
            w += (h + 1) / 2;
        else if ((b & 0xC0) != 0x80)
            w += h;
    }
    return w;
}

int THeadlessBackend::TextHeight(const TFont& font, std::string_view) const {
    // Height -12 gives 14.
    return std::abs(font.Height()) + 2;
}

void THeadlessBackend::PeerDestroyed(TControlPeer* peer) {
    --FPeerCount;
    // Both queues drop the peer, so neither the next pump nor the one in progress paints a
    // destroyed control.
    FDirty.erase(std::remove(FDirty.begin(), FDirty.end(), peer), FDirty.end());
    FPainting.erase(std::remove(FPainting.begin(), FPainting.end(), peer), FPainting.end());
}

void THeadlessBackend::Invalidated(TControlPeer* peer) {
    // A peer is queued once, however often it is invalidated before the pump.
    if (std::find(FDirty.begin(), FDirty.end(), peer) == FDirty.end()) FDirty.push_back(peer);
}

void THeadlessBackend::PumpEvents() {
    // While peers remain in FPainting only the outer pump drains them, and a nested call returns
    // at once.
    if (!FPainting.empty()) return; // a painting that processes messages
    // Invalidations made while painting wait for the next round; a painting may free controls, whose
    // peers then leave the list.
    FPainting.swap(FDirty);
    while (!FPainting.empty()) {
        TControlPeer* peer = FPainting.front();
        // The peer leaves the queue before it paints, and a failing paint goes to
        // Application->HandleException so that the remaining peers still paint.
        FPainting.erase(FPainting.begin());
        try {
            peer->Control().PaintWindow();
        } catch (Exception& e) {
            Application->HandleException(e);
        }
    }
}

void THeadlessBackend::WaitForEvents(int timeoutMs) {
    std::unique_lock lock(FWakeMutex);
    auto woken = [this] { return FWoken; };
    // A negative timeout waits until WakeUp; because the predicate is checked first, a wake posted
    // before the wait starts is not lost.
    if (timeoutMs < 0)
        FWake.wait(lock, woken);
    else
        FWake.wait_for(lock, std::chrono::milliseconds(timeoutMs), woken);
    // The flag is cleared after a wake or a timeout, so a wake is consumed by the wait that sees
    // it and does not carry over.
    FWoken = false;
}

void THeadlessBackend::WakeUp() {
    {
        std::lock_guard lock(FWakeMutex);
        // Setting the flag under the mutex before notifying keeps a waiter from missing it between
        // its check and its wait.
        FWoken = true;
    }
    FWake.notify_all();
}

void THeadlessBackend::RunModal(TCustomForm& form) {
    DialogDriver().RunModal(form);
}

int THeadlessBackend::MessageBox(TDialogRecord& record) {
    return DialogDriver().MessageBox(record);
}

int THeadlessBackend::AdvanceTimers(int64_t ms) {
    // A negative ms counts as 0.
    const int64_t target = FTimerClock + std::max<int64_t>(0, ms);
    int ran = 0;
    for (;;) {
        int64_t due = timers::NextDue();
        // A negative due time means no timer is pending. For example, from clock 0 with ms 250, a
        // timer due at 100 and every 100 after runs at 100 and 200, stops at 300 because 300 >
        // 250, and the clock ends at 250.
        if (due < 0 || due > target) break;
        // Taking the max keeps the clock from moving back when a timer was already overdue.
        FTimerClock = std::max(FTimerClock, due);
        ran += timers::RunDue(FTimerClock);
    }
    FTimerClock = target;
    return ran;
}

void THeadlessBackend::Record(TShownRecord record) {
    // The latest value is stored before any trimming, so Shown still answers for records trimmed
    // from FRecords or removed by ClearRecords.
    FLatest[{record.Path, static_cast<int>(record.Aspect)}] = record.Value;
    if (FRecords.size() >= kMaxRecords) // a long run keeps the recent half
        FRecords.erase(FRecords.begin(), FRecords.begin() + static_cast<std::ptrdiff_t>(kMaxRecords / 2));
    FRecords.push_back(std::move(record));
}

void THeadlessBackend::RecordPaint(const std::string& path, std::string operation) {
    // Paintings are trimmed the same way as shown records.
    if (FPaintings.size() >= kMaxRecords)
        FPaintings.erase(FPaintings.begin(),
                         FPaintings.begin() + static_cast<std::ptrdiff_t>(kMaxRecords / 2));
    FPaintings.push_back(TPaintRecord{path, std::move(operation)});
}

void THeadlessBackend::RecordMenu(const std::string& path, std::string operation) {
    // Menu records are trimmed the same way as shown records.
    if (FMenuRecords.size() >= kMaxRecords)
        FMenuRecords.erase(FMenuRecords.begin(),
                           FMenuRecords.begin() + static_cast<std::ptrdiff_t>(kMaxRecords / 2));
    FMenuRecords.push_back(TMenuRecord{path, std::move(operation)});
}

std::string THeadlessBackend::Shown(const std::string& path, TPeerAspect aspect) const {
    auto it = FLatest.find({path, static_cast<int>(aspect)});
    return it == FLatest.end() ? std::string() : it->second;
}

bool THeadlessBackend::WasShown(const std::string& path) const {
    // WasShown looks only at FRecords, so after ClearRecords or trimming it can answer false for a
    // path that Shown still knows.
    for (const auto& r : FRecords)
        if (r.Path == path) return true;
    return false;
}

} // namespace rt
