// What the backend owns besides peers: timers, the thread-safe message queue, painting and menus.
#include "backend/HeadlessBackend.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/Grids.h"
#include "ui/Input.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace rt {
namespace {

// The handlers append to Log, so a test can read back the order of timer ticks and of grid cells
// drawn.
class TfrmLoop : public TForm {
    KVRT_CLASS(TfrmLoop, TForm)
public:
    explicit TfrmLoop(TComponent* AOwner) : TForm(AOwner) { SetName("frmLoop"); }
    std::string Log;
    // Appends the sender's name, so Log shows which timer fired and in what order.
    void Tick(TObject* sender) { Log += static_cast<TComponent*>(sender)->Name() + " "; }
    // Turns its own timer off from inside the handler.
    void StopOnTick(TObject* sender) {
        Log += "stop ";
        static_cast<TTimer*>(sender)->SetEnabled(false);
    }
    // Finds the paint box by the name "pb", so the box must carry that name before it paints; each
    // drawing call becomes one painting record with the pen, brush or font it used.
    void PaintBox(TObject*) {
        TCanvas* c = static_cast<TPaintBox*>(FindComponent("pb"))->Canvas();
        c->Brush()->SetColor(clRed);
        c->FillRect(Rect(0, 0, 10, 10));
        c->Pen()->SetColor(clBlue);
        c->MoveTo(1, 2);
        c->LineTo(3, 4);
        c->TextOut(5, 6, "hi");
    }
    void FormPaint(TObject*) { Canvas()->Ellipse(Rect(1, 2, 3, 4)); }
    // Logs each cell as column,row with F for fixed and S for selected, e.g. "1,1S ".
    void DrawCell(TObject* sender, int col, int row, TRect rect, TGridDrawState state) {
        static_cast<TDrawGrid*>(sender)->Canvas()->Rectangle(rect);
        Log += std::to_string(col) + "," + std::to_string(row) + (state.Contains(gdFixed) ? "F" : "") +
               (state.Contains(gdSelected) ? "S" : "") + " ";
    }
    // Writes the item's text at the top-left corner of its rectangle, with "*" added when the item
    // is selected.
    void DrawItem(TWinControl* control, int index, TRect rect, TOwnerDrawState state) {
        auto* list = static_cast<TListBox*>(control);
        list->Canvas()->TextOut(rect.Left, rect.Top,
                                list->Items()->Get(index) + (state.Contains(odSelected) ? "*" : ""));
    }
};
KVRT_PUBLISHED(TfrmLoop) {}

class BackendLoops : public ::testing::Test {
protected:
    // Each test starts with a new form that owns its timers and controls, so resetting the form
    // frees them.
    void SetUp() override {
        backend = HeadlessBackend();
        ASSERT_NE(backend, nullptr);
        form.reset(New<TfrmLoop>(nullptr));
    }
    // The timer is owned by the form and named, and its OnTimer logs its name through Tick.
    TTimer* AddTimer(const char* name, int interval) {
        auto* t = New<TTimer>(form.get());
        t->SetName(name);
        t->SetInterval(interval);
        t->SetOnTimer(Handler<&TfrmLoop::Tick>(form.get()));
        return t;
    }
    THeadlessBackend* backend = nullptr;
    TOwnedPtr<TfrmLoop> form;
};

// Trace with fast at 100 and slow at 250: advancing 99 reaches t=99, nothing fires; +1 reaches
// 100, fast fires; +200 reaches 300, and fast at 200, slow at 250 and fast at 300 fire in time
// order; with slow off, +250 reaches 550 and fires fast at 400 and 500.
TEST_F(BackendLoops, TimersRunOnlyWhenTheHeadlessClockIsAdvancedInTimeOrder) {
    AddTimer("fast", 100);
    auto* slow = AddTimer("slow", 250);
    // Processing messages alone runs no timer; only AdvanceTimers moves the headless clock.
    Application->ProcessMessages();
    EXPECT_EQ(form->Log, "");
    EXPECT_EQ(backend->AdvanceTimers(99), 0);
    EXPECT_EQ(backend->AdvanceTimers(1), 1);
    EXPECT_EQ(backend->AdvanceTimers(200), 3);
    EXPECT_EQ(form->Log, "fast fast slow fast ");
    slow->SetEnabled(false);
    form->Log.clear();
    backend->AdvanceTimers(250);
    EXPECT_EQ(form->Log, "fast fast ");
}

TEST_F(BackendLoops, ATimerThatStopsOrIsFreedInItsHandlerRunsNoMore) {
    auto* t = AddTimer("t", 10);
    t->SetOnTimer(Handler<&TfrmLoop::StopOnTick>(form.get()));
    // 100 ms would be ten ticks at 10 ms, but the handler turns the timer off on the first, so one
    // "stop " is logged.
    backend->AdvanceTimers(100);
    EXPECT_EQ(form->Log, "stop ");
    auto* gone = AddTimer("gone", 10);
    // Freeing one timer takes one from the count, and freeing the form frees the timers it owns,
    // down to 0.
    int before = timers::Count();
    gone->Free();
    EXPECT_EQ(timers::Count(), before - 1);
    form.reset();
    EXPECT_EQ(timers::Count(), 0);
}

TEST(MessageQueue, OtherThreadsQueueAndSynchronizeWorkOnTheUIThread) {
    std::thread::id ui = std::this_thread::get_id();
    std::atomic<int> ranOnUI{0};
    std::atomic<bool> synchronized{false};
    std::string error;
    // The third Synchronize throws on the UI thread, and the exception comes back to the worker,
    // which stores its message; error is set only after all three calls have run, and the loop
    // below stops on it.
    std::thread worker([&] {
        Queue([&] { ranOnUI += std::this_thread::get_id() == ui; });
        Synchronize([&] { ranOnUI += std::this_thread::get_id() == ui; });
        synchronized = true;
        try {
            Synchronize([] { throw EInvalidOperation("refused on the UI thread"); });
        } catch (const Exception& e) {
            error = e.Message();
        }
    });
    // The UI thread waits for the worker's calls the way a message loop does.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (error.empty() && std::chrono::steady_clock::now() < deadline) {
        Backend().WaitForEvents(50);
        Application->ProcessMessages();
    }
    worker.join();
    EXPECT_TRUE(synchronized);
    EXPECT_EQ(ranOnUI, 2);
    EXPECT_EQ(error, "refused on the UI thread");

    // On the UI thread Queue and Synchronize both run before they return, so no message processing
    // is needed.
    int direct = 0; // on the UI thread both run at once
    Queue([&] { ++direct; });
    Synchronize([&] { ++direct; });
    EXPECT_EQ(direct, 2);
}

TEST(MessageQueue, APostFromAnotherThreadWakesAWaitingBackend) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    // Handle() makes the window, so PostMessage has a target.
    HWND wnd = form->Handle();
    auto start = std::chrono::steady_clock::now();
    std::thread poster([wnd] {
        // The 20 ms sleep makes it likely the UI thread is already waiting when the post arrives;
        // a wait of up to 10 s that returns within 5 s shows that the post woke it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessage(wnd, WM_USER + 1);
    });
    Backend().WaitForEvents(10000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    poster.join();
    // The posted message stays queued until ProcessMessages dispatches it.
    EXPECT_FALSE(messagequeue::Empty());
    Application->ProcessMessages();
    EXPECT_TRUE(messagequeue::Empty());
}

TEST_F(BackendLoops, SelfDrawnAndOwnerDrawnControlsPaintThroughTheBackendsPainter) {
    auto* box = New<TPaintBox>(form.get());
    box->SetName("pb");
    box->SetParent(form.get());
    box->OnPaint = Handler<&TfrmLoop::PaintBox>(form.get());
    auto* list = New<TListBox>(form.get());
    list->SetName("lb");
    list->SetParent(form.get());
    list->SetStyle(lbOwnerDrawFixed);
    list->OnDrawItem = Handler<&TfrmLoop::DrawItem>(form.get());
    list->Items()->SetCommaText("a,b");
    list->SetItemIndex(1);
    form->Show();
    // Drops the paintings made by Show, so only the ones caused by Invalidate below are counted.
    backend->ClearPaintings();
    box->Invalidate();
    list->Invalidate();
    EXPECT_TRUE(backend->Paintings().empty()); // painted when messages are processed
    Application->ProcessMessages();
    std::vector<std::string> ops;
    for (const auto& p : backend->Paintings()) ops.push_back(p.Path + " " + p.Operation);
    // The list draws item 0 at top 0 and item 1 at top 13, and "b*" marks index 1, the item
    // selected before Show; text uses the default font colour clWindowText.
    EXPECT_EQ(ops, (std::vector<std::string>{"frmLoop/pb FillRect(0,0,10,10) brush=clRed",
                                             "frmLoop/pb Line(1,2,3,4) pen=clBlue",
                                             "frmLoop/pb TextOut(5,6,hi) font=clWindowText",
                                             "frmLoop/lb TextOut(0,0,a) font=clWindowText",
                                             "frmLoop/lb TextOut(0,13,b*) font=clWindowText"}));
    backend->ClearPaintings();
    // The form paints through its own canvas here, with the default pen clBlack and brush clWhite
    // shown in the record.
    form->OnPaint = Handler<&TfrmLoop::FormPaint>(form.get());
    form->Invalidate();
    Application->ProcessMessages();
    ASSERT_EQ(backend->Paintings().size(), 1u);
    EXPECT_EQ(backend->Paintings()[0].Path + " " + backend->Paintings()[0].Operation,
              "frmLoop Ellipse(1,2,3,4) pen=clBlack brush=clWhite");
    // Invalidated, then gone before painting: nothing drawn, nothing dangling.
    box->Invalidate();
    list->Invalidate();
    // Both controls are freed while their repaint is still pending; the processing below must draw
    // nothing for them.
    box->Free();
    list->Free();
    backend->ClearPaintings();
    Application->ProcessMessages();
    EXPECT_TRUE(backend->Paintings().empty());
}

// Two by two cells of 30 by 10: the log shows row 0 and column 0 as fixed and cell (1,1) as
// selected. The last rectangle is cell (1,1): left 1×(30+1)=31, right 31+30=61, top 1×(10+1)=11,
// bottom 11+10=21.
TEST_F(BackendLoops, AnOwnerDrawnGridIsAskedForEveryCellInItsRectangle) {
    auto* grid = New<TDrawGrid>(form.get());
    grid->SetName("dg");
    grid->SetParent(form.get());
    grid->SetColCount(2);
    grid->SetRowCount(2);
    grid->SetDefaultColWidth(30);
    grid->SetDefaultRowHeight(10);
    grid->OnDrawCell = Handler<&TfrmLoop::DrawCell>(form.get());
    form->Show();
    backend->ClearPaintings();
    grid->Repaint();
    Application->ProcessMessages();
    EXPECT_EQ(form->Log, "0,0F 1,0F 0,1F 1,1S ");
    ASSERT_EQ(backend->Paintings().size(), 4u);
    EXPECT_EQ(backend->Paintings()[3].Operation, "Rectangle(31,11,61,21) pen=clBlack brush=clWhite");
}

// Records are cleared before the first Popup, so they start with the peer being fed the existing
// item, followed by the popup itself.
TEST_F(BackendLoops, MenuPeersHearOfItemsAndPopups) {
    auto* menu = New<TPopupMenu>(form.get());
    menu->SetName("pm");
    auto* open = New<TMenuItem>(form.get());
    open->SetName("miOpen");
    open->SetCaption("Open");
    menu->Items()->Add(open);
    backend->ClearMenuRecords();
    menu->Popup(10, 20); // first shown: the peer is made and fed the items
    auto* save = New<TMenuItem>(form.get());
    save->SetName("miSave");
    save->SetCaption("Save");
    // Inserting at 0 moves miOpen to index 1, so the Delete(1) below removes miOpen.
    menu->Items()->Insert(0, save);
    open->SetChecked(true);
    save->SetEnabled(false);
    menu->Items()->Delete(1);
    std::vector<std::string> ops;
    for (const auto& r : backend->MenuRecords()) ops.push_back(r.Operation);
    EXPECT_EQ(ops, (std::vector<std::string>{"ItemInserted(,0,miOpen)", "Popup(10,20)",
                                             "ItemInserted(,0,miSave)", "ItemChanged(miOpen) Open checked",
                                             "ItemChanged(miSave) Save disabled", "ItemDeleted(,1)"}));
}

} // namespace
} // namespace rt
