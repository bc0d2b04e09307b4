// The peer contract seen from a backend: which typed calls arrive, in which order, with which arguments.
// A spy backend replaces the headless one for these tests.
#include "backend/HeadlessBackend.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "ui/Grids.h"
#include "ui/Input.h"
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace rt {
namespace {

using Calls = std::vector<std::string>;

// Joins two numbers with a comma, for example Args(8, 16) gives "8,16".
std::string Args(int a, int b) {
    return std::to_string(a) + "," + std::to_string(b);
}

// Writes every call as "name.Call(args)".
class TSpyPeer : public TControlPeer {
public:
    // kind is appended to the control's name in each entry, so the log shows which registered
    // factory made the peer.
    TSpyPeer(TControl& control, Calls& log, const char* kind = "")
        : TControlPeer(control), FLog(log), FKind(kind) {}
    void Created() override { Add("Created()"); }
    void SetBounds(int l, int t, int w, int h) override {
        Add("SetBounds(" + Args(l, t) + "," + Args(w, h) + ")");
    }
    void SetText(std::string_view text) override { Add("SetText(" + std::string(text) + ")"); }
    void SetVisible(bool v) override { Add(std::string("SetVisible(") + (v ? "1" : "0") + ")"); }
    void SetEnabled(bool v) override { Add(std::string("SetEnabled(") + (v ? "1" : "0") + ")"); }
    void SetZOrder(int index, int count) override { Add("SetZOrder(" + Args(index, count) + ")"); }
    void ItemsInserted(int i, int n) override { Add("ItemsInserted(" + Args(i, n) + ")"); }
    void ItemsDeleted(int i, int n) override { Add("ItemsDeleted(" + Args(i, n) + ")"); }
    void ItemChanged(int i) override { Add("ItemChanged(" + std::to_string(i) + ")"); }
    void ItemsChanged() override { Add("ItemsChanged()"); }
    void CellChanged(int c, int r) override { Add("CellChanged(" + Args(c, r) + ")"); }
    void SetSelection(int s, int l) override { Add("SetSelection(" + Args(s, l) + ")"); }
    // Logged as an integer: the test below sees 1 for checked and 2 after cbGrayed.
    void SetChecked(TPeerCheck c) override { Add("SetChecked(" + std::to_string(static_cast<int>(c)) + ")"); }
    void SetFocus() override { Add("SetFocus()"); }

private:
    // Entries look like "lb[list].ItemsInserted(0,1)": the control's name, the kind, then the
    // call.
    void Add(const std::string& call) { FLog.push_back(Control().Name() + FKind + "." + call); }
    // The test's vector, held by reference: it must outlive every peer that writes to it.
    Calls& FLog;
    const char* FKind;
};

class TSpyBackend : public THeadlessBackend {
public:
    // Each factory captures this backend and appends to the same log.
    explicit TSpyBackend(Calls& log) : FLog(log) {
        // Replaces the headless peers: every control gets a spy, list boxes a spy of their own kind.
        RegisterPeerClass(TControl::ClassInfo(),
                          [this](TControl& c) { return std::make_unique<TSpyPeer>(c, FLog); });
        // A list box takes this factory, not the TControl one, because the nearest registered
        // ancestor wins, as PeerRegistry shows below.
        RegisterPeerClass(TCustomListBox::ClassInfo(),
                          [this](TControl& c) { return std::make_unique<TSpyPeer>(c, FLog, "[list]"); });
        // Registered explicitly so that list views and page controls get the plain spy rather than
        // any nearer factory the headless backend may register for them.
        RegisterPeerClass(TCustomListView::ClassInfo(),
                          [this](TControl& c) { return std::make_unique<TSpyPeer>(c, FLog); });
        RegisterPeerClass(TPageControl::ClassInfo(),
                          [this](TControl& c) { return std::make_unique<TSpyPeer>(c, FLog); });
    }

    // A toolkit's own loops: the modal loop ends the form with OK, message boxes are answered Yes.
    void RunModal(TCustomForm& form) override {
        FLog.push_back("RunModal(" + form.Name() + ")");
        form.SetModalResult(mrOk);
        // With the result already set, one loop step is enough to close the form, so the test's
        // dialog is hidden once ShowModal returns.
        ModalLoopStep(form);
    }
    int MessageBox(TDialogRecord& record) override {
        FLog.push_back("MessageBox(" + record.Text + ")");
        // Stores the answer in the record as well as returning it, so recorded dialogs show IDYES.
        return record.Answer = IDYES;
    }

private:
    Calls& FLog;
};

class Peers : public ::testing::Test {
protected:
    void SetUp() override {
        // The spy backend is installed before the form exists, so every peer the form's controls
        // get is a spy.
        SetBackend(std::make_unique<TSpyBackend>(log));
        form.reset(New<TForm>(nullptr));
        form->SetName("frm");
    }
    void TearDown() override {
        // The form goes first: the backend cannot be replaced while peers exist.
        form.reset();
        SetBackend(nullptr);
    }
    // Creates a control owned by the form and parented to it, so it gets a peer when the form is
    // shown.
    template <class T> T* Add(const char* name) {
        auto* c = New<T>(form.get());
        c->SetName(name);
        c->SetParent(form.get());
        return c;
    }
    // Shows the form and forgets the calls made so far.
    void ShowAndClear() {
        form->Show();
        log.clear();
    }
    Calls log;
    TOwnedPtr<TForm> form;
};

TEST_F(Peers, ANewPeerGetsTheWholeStateThenCreated) {
    auto* edit = Add<TEdit>("ed");
    edit->SetBounds(8, 16, 100, 21);
    edit->SetText("abc");
    // Controls made before Show have no peer, so setting their bounds and text is not sent
    // anywhere yet.
    EXPECT_TRUE(log.empty()); // no peer yet: nothing is pushed
    form->Show();
    Calls edCalls;
    for (const auto& c : log)
        if (c.rfind("ed.", 0) == 0) edCalls.push_back(c);
    EXPECT_EQ(edCalls, (Calls{"ed.SetBounds(8,16,100,21)", "ed.SetText(abc)", "ed.SetVisible(1)",
                              "ed.SetEnabled(1)", "ed.SetSelection(0,0)", "ed.Created()",
                              // then the form shows: the focus goes to the edit, which selects its text
                              "ed.SetFocus()", "ed.SetSelection(0,3)"}));
}

TEST_F(Peers, EditTextAndTypingArriveAsTypedCalls) {
    auto* edit = Add<TEdit>("ed");
    ShowAndClear();
    edit->SetText("x");
    EXPECT_EQ(log, (Calls{"ed.SetText(x)"}));
    log.clear();
    input::Focus(edit);
    edit->SelectAll();
    input::TypeText("y");
    // SelectAll selects the one character, typing replaces it as a whole new text, and the caret
    // ends after the typed "y".
    EXPECT_EQ(log, (Calls{"ed.SetFocus()", "ed.SetSelection(0,1)", "ed.SetText(y)", "ed.SetSelection(1,0)"}));
}

TEST_F(Peers, ListViewItemsGoOneByOneFromTheEndWithTheirNotices) {
    auto* lv = Add<TListView>("lv");
    for (const char* caption : {"a", "b", "c", "d"}) lv->Items()->Add()->SetCaption(caption);
    lv->Items()->Item(1)->SetSelected(true);
    // The deletion handler sees each item still listed at its place.
    struct TWatch : TObject {
        Calls* log = nullptr;
        void Deleted(TObject* sender, TListItem* item) {
            auto* view = static_cast<TListView*>(sender);
            log->push_back("OnDeletion(" + item->Caption() + "@" + std::to_string(item->Index()) + "/" +
                           std::to_string(view->Items()->Count()) + ")");
        }
    } watch;
    watch.log = &log;
    lv->OnDeletion = Handler<&TWatch::Deleted>(&watch);
    ShowAndClear();
    // After deleting "b" the list is a, c, d; deleting the last item then leaves a, c, and adding
    // "e" gives a, c, e.
    lv->Items()->Delete(1);
    // Deleting the selected item leaves no selection.
    EXPECT_EQ(lv->Selected(), nullptr);
    TListItem* last = lv->Items()->Item(2);
    delete last; // an item freed on its own leaves the list
    EXPECT_EQ(lv->Items()->Count(), 2);
    lv->Items()->Add()->SetCaption("e");
    lv->Items()->Item(0)->SetSelected(true);
    log.clear();
    lv->Items()->Clear();
    // Clear works from the last item: each OnDeletion sees the item still at its index with the
    // count before it goes, e.g. "e@2/3", then the peer hears ItemsDeleted for that index, and a
    // final ItemsChanged.
    EXPECT_EQ(log,
              (Calls{"OnDeletion(e@2/3)", "lv.ItemsDeleted(2,1)", "OnDeletion(c@1/2)", "lv.ItemsDeleted(1,1)",
                     "OnDeletion(a@0/1)", "lv.ItemsDeleted(0,1)", "lv.ItemsChanged()"}));
    EXPECT_EQ(lv->Items()->Count(), 0);
    EXPECT_EQ(lv->Selected(), nullptr);
}

// The selected items go together: each told of from the last on while the list is still whole, then
// the view hears once. A handler that frees a selected item still to come is not a fault.
TEST_F(Peers, SelectedListViewItemsGoTogetherWithOneNotice) {
    auto* lv = Add<TListView>("lv");
    lv->SetMultiSelect(true);
    for (const char* caption : {"a", "b", "c", "d", "e", "f"}) lv->Items()->Add()->SetCaption(caption);
    // Selects a, c, d and f.
    for (int i : {0, 2, 3, 5}) lv->Items()->Item(i)->SetSelected(true);
    struct TWatch : TObject {
        Calls* log = nullptr;
        bool freeC = false;
        void Deleted(TObject* sender, TListItem* item) {
            auto* view = static_cast<TListView*>(sender);
            log->push_back("OnDeletion(" + item->Caption() + "@" + std::to_string(item->Index()) + "/" +
                           std::to_string(view->Items()->Count()) + ")");
            if (freeC && item->Caption() == "d") delete view->Items()->Item(2);
        }
    } watch;
    watch.log = &log;
    lv->OnDeletion = Handler<&TWatch::Deleted>(&watch);
    ShowAndClear();
    EXPECT_EQ(lv->Items()->DeleteSelected(), 4);
    // Every OnDeletion sees the count 6, so none of the selected items is removed until all are
    // told of; the peer gets one ItemsChanged and no ItemsDeleted.
    EXPECT_EQ(log, (Calls{"OnDeletion(f@5/6)", "OnDeletion(d@3/6)", "OnDeletion(c@2/6)", "OnDeletion(a@0/6)",
                          "lv.ItemsChanged()"}));
    ASSERT_EQ(lv->Items()->Count(), 2);
    EXPECT_EQ(lv->Items()->Item(0)->Caption(), "b");
    EXPECT_EQ(lv->Items()->Item(1)->Caption(), "e");
    log.clear();
    EXPECT_EQ(lv->Items()->DeleteSelected(), 0); // nothing selected: nothing heard
    EXPECT_TRUE(log.empty());

    for (const char* caption : {"c", "d"}) lv->Items()->Add()->SetCaption(caption);
    // The list is now b, e, c, d, and the insert makes it b, e, x, c, d; indexes 2 to 4 select x,
    // c and d.
    lv->Items()->Insert(2)->SetCaption("x");
    for (int i : {2, 3, 4}) lv->Items()->Item(i)->SetSelected(true);
    watch.freeC = true; // told of "d", the handler frees "x", which is not told of then
    log.clear();
    EXPECT_EQ(lv->Items()->DeleteSelected(), 2);
    // "d" is told of at 4 of 5; the handler then frees "x", so "c" is at 2 of 4 and only two
    // deletions are counted.
    EXPECT_EQ(log, (Calls{"OnDeletion(d@4/5)", "OnDeletion(c@2/4)", "lv.ItemsChanged()"}));
    ASSERT_EQ(lv->Items()->Count(), 2);
}

TEST_F(Peers, ListChangesArriveAsInsertionsAndDeletionsAtTheirIndex) {
    auto* list = Add<TListBox>("lb");
    ShowAndClear();
    list->Items()->Add("a");
    list->Items()->Add("c");
    list->Items()->Insert(1, "b");
    list->Items()->Delete(0);
    // Put changes a string in place, so the peer hears ItemChanged, not a delete and an insert.
    list->Items()->Put(0, "B");
    list->SetItemIndex(1);
    list->Items()->Clear();
    // Trace: "a" inserted at 0, "c" at 1, "b" at 1, "a" deleted at 0, then Clear removes the two
    // left items in one ItemsDeleted(0,2).
    EXPECT_EQ(log,
              (Calls{"lb[list].ItemsInserted(0,1)", "lb[list].ItemsInserted(1,1)",
                     "lb[list].ItemsInserted(1,1)", "lb[list].ItemsDeleted(0,1)", "lb[list].ItemChanged(0)",
                     "lb[list].SetSelection(1,0)", "lb[list].ItemsDeleted(0,2)"}));
    log.clear();
    {
        // Inside the update scope no per-item calls are sent; ending the scope sends one
        // ItemsChanged.
        UpdateScope update(*list->Items());
        list->Items()->Add("x");
        list->Items()->Add("y");
    }
    EXPECT_EQ(log, (Calls{"lb[list].ItemsChanged()"})); // one call for the whole block
}

TEST_F(Peers, UserHandlersOnAControlsOwnListDoNotCutTheLinkToThePeer) {
    struct TUser : TObject {
        int Changes = 0;
        void LinesChange(TObject*) { ++Changes; }
    } user;
    auto* list = Add<TListBox>("lb");
    auto* memo = Add<TMemo>("me");
    list->Items()->OnChange = Handler<&TUser::LinesChange>(&user);
    memo->Lines()->OnChange = Handler<&TUser::LinesChange>(&user);
    // The memo's OnChanging is cleared too, to check that the peer link does not depend on it.
    memo->Lines()->OnChanging = nullptr;
    ShowAndClear();
    list->Items()->Add("a");
    memo->Lines()->Add("line");
    // A memo's line change reaches its peer as the whole text, not as an item call.
    EXPECT_EQ(log, (Calls{"lb[list].ItemsInserted(0,1)", "me.SetText(line)"}));
    EXPECT_EQ(user.Changes, 2);
    EXPECT_EQ(memo->Text(), "line");
    list->Items()->OnChange = nullptr;
    list->Items()->Add("b");
    EXPECT_EQ(list->Items()->Count(), 2);
    // Clearing the user's handler does not cut the peer's link either.
    EXPECT_EQ(log.back(), "lb[list].ItemsInserted(1,1)");
}

TEST_F(Peers, GridCellsCheckBoxesZOrderAndBounds) {
    auto* grid = Add<TStringGrid>("sg");
    auto* check = Add<TCheckBox>("cb");
    auto* other = Add<TButton>("bt");
    ShowAndClear();
    grid->SetCells(2, 3, "v");
    check->SetChecked(true);
    check->SetState(cbGrayed);
    other->SendToBack(); // the order was sg, cb, bt
    other->SendToBack(); // already there: no call
    // After the SendToBack the order is bt, sg, cb; bringing sg to the front makes it bt, cb, sg,
    // hence SetZOrder(2,3).
    grid->BringToFront();
    other->SetBounds(1, 2, 30, 40);
    EXPECT_EQ(log, (Calls{"sg.CellChanged(2,3)", "cb.SetChecked(1)", "cb.SetChecked(2)", "bt.SetZOrder(0,3)",
                          "sg.SetZOrder(2,3)", "bt.SetBounds(1,2,30,40)"}));
    EXPECT_EQ(form->Controls(0), other);
    EXPECT_EQ(form->Controls(2), grid);
}

// A translated tab caption must reach the tab the page control shows, not only the page.
TEST_F(Peers, ATabSheetsNewCaptionReachesItsPageControl) {
    auto* pages = Add<TPageControl>("pc");
    for (const char* name : {"ts0", "ts1"}) {
        auto* sheet = New<TTabSheet>(form.get());
        sheet->SetName(name);
        sheet->SetPageControl(pages);
    }
    ShowAndClear();
    dynamic_cast<TTabSheet*>(form->FindComponent("ts1"))->SetCaption("Basic Options");
    // The caption change of the second sheet is told to the page control as a change to its item
    // 1.
    EXPECT_NE(std::find(log.begin(), log.end(), "pc.ItemChanged(1)"), log.end());
}

TEST_F(Peers, StateTheToolkitChangedReachesTheModelWithoutAnEcho) {
    auto* edit = Add<TEdit>("ed");
    edit->SetText("hello");
    int resized = 0;
    struct TWatch : TObject {
        int* Count;
        void Resize(TObject*) { ++*Count; }
    } watch;
    watch.Count = &resized;
    edit->OnResize = Handler<&TWatch::Resize>(&watch);
    ShowAndClear();
    // These report changes the toolkit itself made; the model takes them without calling the peer
    // back.
    input::BoundsChanged(edit, 5, 6, 70, 80);
    input::SelectionChanged(edit, 1, 99);
    EXPECT_TRUE(log.empty());
    // Right is Left plus Width: 5 + 70 = 75.
    EXPECT_EQ(edit->BoundsRect().Right, 75);
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(edit->SelStart(), 1);
    // The selection of 99 characters from 1 is cut to the 4 that "hello" has after position 1.
    EXPECT_EQ(edit->SelLength(), 4); // clamped to the text
}

TEST_F(Peers, ModalLoopsAndMessageBoxesBelongToTheBackend) {
    auto* dialog = New<TForm>(form.get());
    dialog->SetName("dlg");
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(MessageBox(0, "Sure?", "Question", MB_YESNO), IDYES);
    Calls loops;
    for (const auto& c : log)
        if (c.find('(') < c.find('.')) loops.push_back(c);
    EXPECT_EQ(loops, (Calls{"RunModal(dlg)", "MessageBox(Sure?)"}));
    EXPECT_FALSE(dialog->Visible());
}

TEST_F(Peers, ActivationAndScrollingReportedByTheToolkitReachTheModel) {
    auto* other = New<TForm>(nullptr);
    // Takes ownership of the second form so it is freed at the end of the test.
    TOwnedPtr<TForm> keep(other);
    other->SetName("frmOther");
    auto* grid = Add<TStringGrid>("sg");
    grid->SetRowCount(50);
    form->Show();
    other->Show();
    EXPECT_EQ(Screen->ActiveForm(), other);
    input::Activated(form.get());
    EXPECT_EQ(Screen->ActiveForm(), form.get());
    // Toolkit-reported scrolling moves the grid's TopRow to the given row.
    input::Scrolled(grid, 1, 20);
    EXPECT_EQ(grid->TopRow(), 20);
}

TEST_F(Peers, TheBackendCannotBeChangedWhilePeersExist) {
    Add<TEdit>("ed");
    form->Show();
    // The edit's peer still exists, so replacing the backend is refused.
    EXPECT_THROW(SetBackend(nullptr), EInvalidOperation);
    form.reset();
    // SetBackend returns the backend it replaces; the spy is put back so TearDown can remove it as
    // usual.
    auto spy = SetBackend(nullptr); // no peers left: allowed
    SetBackend(std::move(spy));
}

// Built without being installed: CreatePeer is called on it directly.
TEST(PeerRegistry, AControlGetsTheFactoryOfItsNearestRegisteredAncestor) {
    Calls log;
    THeadlessBackend backend;
    // Only TCustomEdit is registered here, so a TMemo gets the spy through its ancestor while a
    // TButton falls back to a headless peer.
    backend.RegisterPeerClass(TCustomEdit::ClassInfo(),
                              [&](TControl& c) { return std::make_unique<TSpyPeer>(c, log, "[edit]"); });
    TOwnedPtr<TComponent> owner(New<TComponent>(nullptr));
    auto* memo = New<TMemo>(owner.get());
    auto* button = New<TButton>(owner.get());
    memo->SetName("me");
    auto memoPeer = backend.CreatePeer(*memo);
    auto buttonPeer = backend.CreatePeer(*button);
    memoPeer->Created();
    EXPECT_EQ(log, (Calls{"me[edit].Created()"}));
    EXPECT_NE(dynamic_cast<TSpyPeer*>(memoPeer.get()), nullptr);
    // The button's peer is not a spy, so it came from the headless backend's own factory.
    EXPECT_EQ(dynamic_cast<TSpyPeer*>(buttonPeer.get()), nullptr); // TControl's headless peer

    TSpyBackend bare(log);
    // The spy backend registered its factory at TControl, so a button gets a peer from it.
    EXPECT_NE(bare.CreatePeer(*button), nullptr);
}

} // namespace
} // namespace rt
