// Behaviour of the standard controls that the forms rely on.
#include "backend/HeadlessBackend.h"
#include "common/TestEnv.h"
#include "core/SysUtils.h"
#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/Grids.h"
#include "ui/Input.h"
#include "ui/Spin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace rt {
namespace {

// A form whose handlers count events by sender name.
class TfrmCtl : public TForm {
    KVRT_CLASS(TfrmCtl, TForm)
public:
    explicit TfrmCtl(TComponent* AOwner) : TForm(AOwner) { SetName("frmCtl"); }
    std::string Log;
    // Appends "name.what ", e.g. "chk.Click ", using the sender's component name.
    void Note(TObject* s, const char* what) { Log += static_cast<TComponent*>(s)->Name() + "." + what + " "; }
    void Clicked(TObject* s) { Note(s, "Click"); }
    void Changed(TObject* s) { Note(s, "Change"); }
    void Selected(TObject* s) { Note(s, "Select"); }
    // Each added control is owned by the form, named, parented to the given control or to the
    // form, and has OnClick logged through Clicked; tests that need a different OnClick replace it
    // afterwards.
    template <class T> T* Add(const char* name, TWinControl* parent = nullptr) {
        auto* c = New<T>(this);
        c->SetName(name);
        c->SetParent(parent ? parent : static_cast<TWinControl*>(this));
        c->OnClick = Handler<&TfrmCtl::Clicked>(this);
        return c;
    }
};
KVRT_PUBLISHED(TfrmCtl) {}

class Controls : public ::testing::Test {
protected:
    // A new form each test; TOwnedPtr frees it and every control it owns once the test is over.
    void SetUp() override { form.reset(New<TfrmCtl>(nullptr)); }
    TOwnedPtr<TfrmCtl> form;
};

TEST_F(Controls, CheckBoxFiresOnClickWhenTheStateChanges) {
    auto* chk = form->Add<TCheckBox>("chk");
    // The second SetChecked(true) is no change, so only one click is logged.
    chk->SetChecked(true);
    chk->SetChecked(true);
    EXPECT_EQ(form->Log, "chk.Click ");
    // With AllowGrayed, a click moves the state from unchecked to grayed instead of back to
    // checked.
    chk->SetAllowGrayed(true);
    form->Show();
    input::Click(chk); // checked -> unchecked
    input::Click(chk); // unchecked -> grayed
    EXPECT_EQ(chk->State(), cbGrayed);
    input::Check(chk, true);
    EXPECT_EQ(chk->State(), cbChecked);
}

// r1 and r2 share the group box while other sits on the form, so checking r2 clears only r1; only
// the checked button of a group keeps TabStop.
TEST_F(Controls, RadioButtonUnchecksItsSiblingsOnly) {
    auto* group = form->Add<TGroupBox>("grp");
    auto* r1 = form->Add<TRadioButton>("r1", group);
    auto* r2 = form->Add<TRadioButton>("r2", group);
    auto* other = form->Add<TRadioButton>("other");
    other->SetChecked(true);
    r1->SetChecked(true);
    form->Log.clear();
    r2->SetChecked(true);
    EXPECT_FALSE(r1->Checked());
    EXPECT_TRUE(other->Checked());
    EXPECT_EQ(form->Log, "r2.Click ");
    EXPECT_TRUE(r2->TabStop());
    EXPECT_FALSE(r1->TabStop());
    r2->SetChecked(false); // unchecking fires nothing
    EXPECT_EQ(form->Log, "r2.Click ");
}

TEST_F(Controls, ComboBoxCodeChangesAreSilentUserChoicesAreNot) {
    auto* cbo = form->Add<TComboBox>("cbo");
    cbo->OnChange = Handler<&TfrmCtl::Changed>(form.get());
    cbo->OnSelect = Handler<&TfrmCtl::Selected>(form.get());
    cbo->SetStyle(csDropDownList);
    cbo->Items()->SetCommaText("alpha,beta,gamma");
    // In a drop-down list, code changes pick items silently: SetText picks the matching item, and
    // an unknown text gives index -1 and an empty text.
    cbo->SetItemIndex(1);
    EXPECT_EQ(cbo->Text(), "beta");
    cbo->SetText("gamma");
    EXPECT_EQ(cbo->ItemIndex(), 2);
    cbo->SetText("none");
    EXPECT_EQ(cbo->ItemIndex(), -1);
    EXPECT_EQ(cbo->Text(), "");
    EXPECT_EQ(form->Log, "");
    form->Show();
    // A user choice logs Click, Change and Select in that order.
    input::ChooseItem(cbo, "beta");
    EXPECT_EQ(form->Log, "cbo.Click cbo.Change cbo.Select ");
    form->Log.clear();
    input::TypeText("g"); // a key in a drop-down list picks the next item starting with it
    EXPECT_EQ(cbo->Text(), "gamma");
    EXPECT_EQ(form->Log, "cbo.Click cbo.Change cbo.Select ");
    // Clearing the items clears the selection and the text.
    cbo->Items()->Clear();
    EXPECT_EQ(cbo->ItemIndex(), -1);
    EXPECT_EQ(cbo->Text(), "");
}

// Replacing an item's text (a language file, a code-page conversion) keeps the selection, and the
// text shows the selected item's new text, in every style; other items and a typed text stay.
TEST_F(Controls, ComboBoxTextFollowsTheSelectedItemWhenItsTextIsReplaced) {
    // Each pass makes a new "cbo" and frees it at the end, so the name is free again for the next
    // style; SCOPED_TRACE prints the style's number.
    for (TComboBoxStyle style : {csDropDown, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable}) {
        SCOPED_TRACE(static_cast<int>(style));
        auto* cbo = form->Add<TComboBox>("cbo");
        cbo->OnChange = Handler<&TfrmCtl::Changed>(form.get());
        cbo->SetStyle(style);
        cbo->Items()->SetCommaText("已审核,未审核,全部");
        cbo->SetItemIndex(0);
        form->Show();
        // Replacing an item that is not selected leaves the text as it was.
        cbo->Items()->Put(1, "Not approved");
        EXPECT_EQ(cbo->Text(), "已审核");
        cbo->Items()->Put(0, "Approved");
        EXPECT_EQ(cbo->ItemIndex(), 0);
        EXPECT_EQ(cbo->Text(), "Approved");
        EXPECT_EQ(HeadlessBackend()->Shown("frmCtl/cbo", paText), "Approved");
        cbo->Items()->Insert(0, "Void"); // the index stays, and so does the invariant
        EXPECT_EQ(cbo->Text(), cbo->Items()->Get(cbo->ItemIndex()));
        // Only csDropDown takes free text; a typed text matching no item has index -1 and stays
        // when items are replaced.
        if (style == csDropDown) {
            cbo->SetText("typed");
            cbo->Items()->Put(0, "Voided");
            EXPECT_EQ(cbo->ItemIndex(), -1);
            EXPECT_EQ(cbo->Text(), "typed");
        }
        EXPECT_EQ(form->Log, ""); // no user action, no event
        form->Hide();
        cbo->Free();
    }
}

TEST_F(Controls, EditTextInCodeFiresOnChangeAndTypingRespectsMaxLength) {
    auto* ed = form->Add<TEdit>("ed");
    ed->OnChange = Handler<&TfrmCtl::Changed>(form.get());
    // Unlike the combo box, an edit's text set in code fires OnChange.
    ed->SetText("x");
    EXPECT_EQ(form->Log, "ed.Change ");
    ed->SetText("");
    ed->SetMaxLength(4);
    form->Show();
    input::TypeText("中ab"); // the Chinese character counts two
    EXPECT_EQ(ed->Text(), "中ab");
    // One more byte would make 5, over MaxLength 4, so "c" is dropped.
    input::TypeText("c");
    EXPECT_EQ(ed->Text(), "中ab");
    // Backspace removes "b"; Home then Delete removes the whole double-byte character, leaving
    // "a".
    input::PressKey(VK_BACK);
    EXPECT_EQ(ed->Text(), "中a");
    input::PressKey(VK_HOME);
    input::PressKey(VK_DELETE);
    EXPECT_EQ(ed->Text(), "a");
}

// One case: the group settings, whether a starts down, whether a is down after one click, and
// whether a SetDown(false) that follows a SetDown(true) raises it.
struct SpeedCase {
    int groupIndex;
    bool allowAllUp;
    bool downBefore;
    bool downAfterClick; // Down toggles before OnClick, which always runs
    bool codeUpSticks;   // Down := False in code
};

class SpeedButtons : public Controls, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedButtons, DownGroupAndAllowAllUp) {
    const SpeedCase& c = GetParam();
    auto* panel = form->Add<TPanel>("pnl");
    auto* a = form->Add<TSpeedButton>("a", panel);
    auto* b = form->Add<TSpeedButton>("b", panel);
    a->SetGroupIndex(c.groupIndex);
    b->SetGroupIndex(c.groupIndex);
    a->SetAllowAllUp(c.allowAllUp);
    a->SetDown(c.downBefore);
    // In a group b gets the opposite state, so when a starts up b is the one down; the check below
    // holds a group to one down button.
    if (c.groupIndex != 0) b->SetDown(!c.downBefore);
    EXPECT_FALSE(c.groupIndex != 0 && a->Down() && b->Down()); // a group has one button down
    // The logging handler is removed and a probe put in its place, which records Down at the
    // moment of the click and so shows whether Down had already changed.
    a->OnClick = TNotifyEvent();
    bool sawDown = false;
    struct TProbe : TObject {
        TSpeedButton* Button;
        bool* Saw;
        void Clicked(TObject*) { *Saw = Button->Down(); }
    } probe;
    probe.Button = a;
    probe.Saw = &sawDown;
    // The event is built from a thunk and the probe's address; the probe is a local of the same
    // scope, so it lives through the click.
    a->OnClick = TNotifyEvent(
        TNotifyEvent::Thunk([](void* data, TObject* s) { static_cast<TProbe*>(data)->Clicked(s); }), &probe);
    form->Show();
    form->Log.clear();
    input::Click(a);
    EXPECT_EQ(a->Down(), c.downAfterClick);
    EXPECT_EQ(sawDown, c.downAfterClick);
    if (c.groupIndex != 0 && a->Down()) {
        EXPECT_FALSE(b->Down());
    }
    a->SetDown(true);
    a->SetDown(false);
    EXPECT_EQ(a->Down(), c.groupIndex != 0 && !c.codeUpSticks);
}

// Traces: {1,true,true,...} starts down with AllowAllUp, so the click raises it;
// {1,false,false,...} starts up with b down, so the click puts a down and b up; with AllowAllUp
// false, code cannot raise the group's only down button.
INSTANTIATE_TEST_SUITE_P(Cases, SpeedButtons,
                         ::testing::Values(SpeedCase{0, false, false, false, true}, // never sticks
                                           SpeedCase{1, false, false, true, false},
                                           SpeedCase{1, false, true, true, false}, // stays down, still clicks
                                           SpeedCase{1, true, true, false, true},
                                           SpeedCase{1, true, false, true, true}));

TEST_F(Controls, ListViewSortsWithTheCompareEvent) {
    auto* lv = form->Add<TListView>("lv");
    lv->SetViewStyle(vsReport);
    for (const char* caption : {"b", "C", "a"}) {
        TListItem* item = lv->Items()->Add();
        item->SetCaption(caption);
        item->SubItems()->Add(std::string(caption) + "1");
    }
    struct TByLength : TObject {
        // Orders captions descending by std::string byte comparison: 'b' > 'a' > 'C', so
        // "b","C","a" sort to "baC".
        void Compare(TObject*, TListItem* a, TListItem* b, int, int& result) {
            result = a->Caption() == b->Caption() ? 0 : (a->Caption() > b->Caption() ? -1 : 1); // descending
        }
    } sorter;
    lv->OnCompare = TLVCompareEvent(
        TLVCompareEvent::Thunk([](void* d, TObject* s, TListItem* a, TListItem* b, int x, int& r) {
            static_cast<TByLength*>(d)->Compare(s, a, b, x, r);
        }),
        &sorter);
    lv->SetSortType(stText);
    auto captions = [&] {
        std::string s;
        for (int i = 0; i < lv->Items()->Count(); ++i) s += lv->Items()->Item(i)->Caption();
        return s;
    };
    EXPECT_EQ(captions(), "baC");
    // With SortType set, a new item is put in order at once: "z" sorts first.
    lv->Items()->Add()->SetCaption("z"); // sorted again as items come
    EXPECT_EQ(captions(), "zbaC");
    lv->OnCompare = TLVCompareEvent();
    // Without OnCompare, AlphaSort orders ascending, "C" before "a"; sub-items move with their
    // items, so "a" at index 1 still has "a1".
    lv->AlphaSort();
    EXPECT_EQ(captions(), "Cabz");
    EXPECT_EQ(lv->Items()->Item(1)->SubItems()->Get(0), "a1");
    {
        // Text order is that of the system code page: GBK puts 丙 甲 乙 by their reading.
        const kvxtest::ScopedACP gbk(936);
        lv->Items()->Clear();
        for (const char* caption : {"乙", "甲", "丙"}) lv->Items()->Add()->SetCaption(caption);
        lv->AlphaSort();
        EXPECT_EQ(captions(), "丙甲乙");
    }
    // Single selection: selecting one item clears the other.
    lv->Items()->Item(0)->SetSelected(true);
    lv->Items()->Item(2)->SetSelected(true);
    EXPECT_EQ(lv->SelCount(), 1);
    EXPECT_EQ(lv->Selected(), lv->Items()->Item(2));
}

// Sorting by caption gives the order of AnsiCompareStr whatever the mix of texts: ASCII among
// double-byte characters, the same text twice (kept in insertion order, or ordered by Data with
// stBoth), texts the code page lacks and bytes that are no UTF-8.
TEST_F(Controls, ListViewSortOrderIsThatOfAnsiCompareStr) {
    // The list holds duplicates ("乙" and "甲" twice each) and an empty text, so tie order matters.
    const std::vector<std::string> captions = {"乙",  "a",   "甲方案", "Z",    "丙",   "甲",
                                               "a甲", "A乙", "乙",     "\xFF", "\xFE", "\xF0\x9F\x98\x80",
                                               "",    "z9",  "甲"};
    struct Case {
        int CodePage;
        TSortType Sort;
    };
    // Each pass makes a fresh unnamed list view and frees it at the end.
    for (const Case c : {Case{936, stText}, Case{950, stText}, Case{1252, stText}, Case{936, stBoth}}) {
        SCOPED_TRACE(std::to_string(c.CodePage) + (c.Sort == stBoth ? " both" : " text"));
        const kvxtest::ScopedACP acp(c.CodePage);
        auto* lv = form->Add<TListView>("");
        // Items go in between BeginUpdate and EndUpdate, and the sort type is set before
        // EndUpdate, so the order checked is the one after the update ends.
        lv->Items()->BeginUpdate();
        std::vector<std::pair<std::string, intptr_t>> expected;
        for (size_t i = 0; i < captions.size(); ++i) {
            TListItem* item = lv->Items()->Add();
            item->SetCaption(captions[i]);
            const intptr_t data =
                static_cast<intptr_t>(captions.size() - i); // reversed: stBoth reorders ties
            item->SetData(reinterpret_cast<void*>(data));
            expected.emplace_back(captions[i], data);
        }
        lv->SetSortType(c.Sort);
        lv->Items()->EndUpdate();
        // stable_sort keeps insertion order on equal text; Data breaks ties only for stBoth.
        std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
            const int r = AnsiCompareStr(a.first, b.first);
            return r != 0 ? r < 0 : c.Sort == stBoth && a.second < b.second;
        });
        ASSERT_EQ(lv->Items()->Count(), static_cast<int>(expected.size()));
        for (int i = 0; i < lv->Items()->Count(); ++i) {
            EXPECT_EQ(lv->Items()->Item(i)->Caption(), expected[static_cast<size_t>(i)].first) << i;
            EXPECT_EQ(reinterpret_cast<intptr_t>(lv->Items()->Item(i)->Data()),
                      expected[static_cast<size_t>(i)].second)
                << i;
        }
        lv->Free();
    }
}

TEST_F(Controls, ListViewInsertsAFilledItemWithOneNotice) {
    auto* lv = form->Add<TListView>("lv");
    lv->SetViewStyle(vsReport);
    lv->Items()->Add()->SetCaption("a");
    lv->Items()->Add()->SetCaption("c");
    struct TWatch : TObject {
        std::string log;
        void Changed(TObject*, TListItem* item, TItemChange) {
            log += item->Caption() + "/" + std::to_string(item->SubItems()->Count()) + "@" +
                   std::to_string(item->Index()) + " ";
        }
        void Inserted(TObject*, TListItem* item) { log += "insert " + item->Caption() + " "; }
    } watch;
    lv->OnChange = Handler<&TWatch::Changed>(&watch);
    lv->OnInsert = Handler<&TWatch::Inserted>(&watch);
    // The item is filled with caption and both sub-items before OnInsert and then one OnChange,
    // giving "insert b b/2@1 ".
    TListItem* item = lv->Items()->Insert(1, "b", {"b1", "b2"});
    EXPECT_EQ(item, lv->Items()->Item(1));
    EXPECT_EQ(item->SubItems()->Get(1), "b2");
    // Already filled when anyone hears of it, and heard of once.
    EXPECT_EQ(watch.log, "insert b b/2@1 ");
    // There are 3 items, so index 99 places "z" at index 3.
    EXPECT_EQ(lv->Items()->Insert(99, "z", {})->Index(), 3); // clamped to the end
    item->SubItems()->Put(0, "x");                           // still watched afterwards
    EXPECT_EQ(watch.log, "insert b b/2@1 insert z z/0@3 b/2@1 ");
}

// Editing may refuse an edit; Edited may rewrite the new text or throw; in either case the caption
// stays.
TEST_F(Controls, ListViewCaptionsAreEditedInPlaceThroughOnEditingAndOnEdited) {
    form->Show();
    auto* lv = form->Add<TListView>("lv");
    for (const char* caption : {"a", "b"}) lv->Items()->Add()->SetCaption(caption);
    struct TWatch : TObject {
        bool allow = true;
        void Editing(TObject*, TListItem*, bool& Allow) { Allow = allow; }
        // The handler sees the old caption and may change the new text (here: refuses "bad").
        void Edited(TObject*, TListItem* item, std::string& S) {
            if (S == "bad") S = item->Caption();
            if (S == "boom") throw Exception("refused");
        }
    } watch;
    lv->OnEditing = Handler<&TWatch::Editing>(&watch);
    lv->OnEdited = Handler<&TWatch::Edited>(&watch);
    input::EditItemCaption(lv, 1, "c");
    EXPECT_EQ(lv->Items()->Item(1)->Caption(), "c");
    EXPECT_EQ(lv->Selected(), lv->Items()->Item(1)); // the item edited is the one chosen
    input::EditItemCaption(lv, 0, "bad");
    EXPECT_EQ(lv->Items()->Item(0)->Caption(), "a");
    watch.allow = false;
    input::EditItemCaption(lv, 0, "d");
    EXPECT_EQ(lv->Items()->Item(0)->Caption(), "a");
    watch.allow = true;
    // An error of the handler goes where the message loop's errors go; the caption stays.
    input::EditItemCaption(lv, 0, "boom");
    EXPECT_EQ(lv->Items()->Item(0)->Caption(), "a");
    // Index 2 is past the two items, the form is no list view, and a read-only list takes no edit;
    // each throws.
    EXPECT_THROW(input::EditItemCaption(lv, 2, "x"), EInvalidOperation);
    EXPECT_THROW(input::EditItemCaption(form.get(), 0, "x"), EInvalidOperation);
    lv->SetReadOnly(true);
    EXPECT_THROW(input::EditItemCaption(lv, 0, "x"), EInvalidOperation);
}

// Auto-checked radio items share one group, so choosing item 2 unchecks item 0.
TEST_F(Controls, RadioMenuItemsTickOneOfTheirGroup) {
    auto* menu = New<TPopupMenu>(form.get());
    std::vector<TMenuItem*> items;
    for (int i = 0; i < 3; ++i) {
        auto* item = New<TMenuItem>(form.get());
        item->SetRadioItem(true);
        item->SetAutoCheck(true);
        menu->Items()->Add(item);
        items.push_back(item);
    }
    items[0]->SetChecked(true);
    input::ChooseMenuItem(items[2]);
    EXPECT_FALSE(items[0]->Checked());
    EXPECT_TRUE(items[2]->Checked());
    // MenuIndex is the item's place among its siblings, and GetParentMenu gives the popup that
    // holds it.
    EXPECT_EQ(items[1]->MenuIndex(), 1);
    EXPECT_EQ(items[1]->GetParentMenu(), menu);
}

TEST_F(Controls, MenuShortcutsReachTheMenuOfTheFocusedControl) {
    auto* ed = form->Add<TEdit>("ed");
    ed->SetText("");
    auto* menu = New<TPopupMenu>(form.get());
    auto* save = New<TMenuItem>(form.get());
    save->SetName("miSave");
    save->SetShortCut(TextToShortCut("Ctrl+S"));
    save->OnClick = Handler<&TfrmCtl::Clicked>(form.get());
    menu->Items()->Add(save);
    ed->SetPopupMenu(menu);
    EXPECT_EQ(ShortCutToText(save->GetShortCut()), "Ctrl+S");
    form->Show();
    // Ctrl+S runs miSave's OnClick, which logs "miSave.Click ", and types nothing into the edit.
    input::PressKey('S', {ssCtrl});
    EXPECT_EQ(form->Log, "miSave.Click ");
    EXPECT_EQ(ed->Text(), "");
    // A right click pops the edit's menu once, with the edit as PopupComponent.
    input::RightClick(ed);
    EXPECT_EQ(menu->PopupCount(), 1);
    EXPECT_EQ(menu->PopupComponent(), ed);
}

TEST_F(Controls, StringGridCellsRowsAndEditing) {
    auto* grid = form->Add<TStringGrid>("grid");
    grid->SetColCount(3);
    grid->SetRowCount(3);
    grid->SetCells(1, 1, "a");
    TStringsObject* row = grid->Rows(1);
    // Rows(1) gives row 1 as a string list of three cells, ",a,", and Put writes through to the
    // grid.
    EXPECT_EQ(row->CommaText(), ",a,");
    row->Put(2, "b");
    EXPECT_EQ(grid->Cells(2, 1), "b");
    // Reading outside the grid gives "", while writing there throws.
    EXPECT_EQ(grid->Cells(9, 9), "");
    EXPECT_THROW(grid->SetCells(9, 9, "x"), EInvalidOperation);
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    form->Show();
    grid->SetFocus();
    // Typing edits cell (1,1), the current cell; Escape puts back "a".
    input::TypeText("xy");
    EXPECT_EQ(grid->Cells(1, 1), "xy");
    input::PressKey(VK_ESCAPE);
    EXPECT_EQ(grid->Cells(1, 1), "a");
    input::PressKey(VK_RIGHT);
    EXPECT_EQ(grid->Col(), 2);
}

// A grid whose column 0 has an edit button, column 1 a pick list and column 2 check boxes.
class TEditorGrid : public TStringGrid {
    KVRT_CLASS(TEditorGrid, TStringGrid)
public:
    explicit TEditorGrid(TComponent* AOwner) : TStringGrid(AOwner) {}
    TEditStyle GetEditStyle(int col, int) override {
        return col == 0 ? esEllipsis : col == 1 ? esPickList : esSimple;
    }
    std::vector<std::string> PickList(int col, int) override {
        return col == 1 ? std::vector<std::string>{"one", "two"} : std::vector<std::string>{};
    }
    // checked is set from "Y" for every cell, but only column 2 below row 0 counts as a check
    // cell.
    bool IsCheckCell(int col, int row, bool& checked) override {
        checked = Cells(col, row) == "Y";
        return col == 2 && row > 0;
    }
    int Buttons = 0;

protected:
    void EditButtonClick() override { ++Buttons; }
    // Any text other than "Y", including empty, becomes "Y"; "Y" becomes "N".
    void ToggleCheckCell(int col, int row) override {
        SetCells(col, row, Cells(col, row) == "Y" ? "N" : "Y");
    }
};
KVRT_PUBLISHED(TEditorGrid) {}

TEST_F(Controls, GridCellEditorsButtonPickListAndCheckBoxes) {
    auto* grid = form->Add<TEditorGrid>("grid");
    grid->SetColCount(3);
    grid->SetRowCount(3);
    grid->SetRow(2);
    grid->SetFixedCols(0);
    // Without fixed columns the first column is current and shown.
    EXPECT_EQ(grid->Col(), 0);
    EXPECT_EQ(grid->LeftCol(), 0);
    EXPECT_EQ(grid->Row(), 2);
    grid->SetHint("cell hint");
    form->Show();
    // Without goEditing no cell has an editor to act on.
    EXPECT_THROW(input::ClickEditButton(grid), EInvalidOperation);
    grid->SetOptions(grid->Options() + TGridOptions{goEditing, goAlwaysShowEditor});
    input::ClickCell(grid, 0, 1);
    input::ClickEditButton(grid);
    // Ctrl+Return counts as a second button click, so Buttons is 2.
    input::PressKey(VK_RETURN, TShiftState{ssCtrl}); // the keyboard's way to the button
    EXPECT_EQ(grid->Buttons, 2);
    EXPECT_EQ(grid->CellHint(0, 1), "cell hint");

    input::ClickCell(grid, 1, 1);
    input::ChooseItem(grid, "two");
    EXPECT_EQ(grid->Cells(1, 1), "two");
    // The pick list has two entries, so index 5 throws.
    EXPECT_THROW(input::ChooseItem(grid, 5), EInvalidOperation);
    input::ClickCell(grid, 0, 2);
    EXPECT_THROW(input::ChooseItem(grid, 0), EInvalidOperation); // no pick list there

    // A click on a check cell toggles it, so does Space; typing leaves it alone.
    input::ClickCell(grid, 2, 1);
    // The empty cell (2,1) becomes "Y" on the click.
    EXPECT_EQ(grid->Cells(2, 1), "Y");
    // The space toggles "Y" to "N", and "x" leaves the check cell alone.
    input::TypeText(" x");
    EXPECT_EQ(grid->Cells(2, 1), "N");
    // The grid has columns 0 to 2, so column 3 throws.
    EXPECT_THROW(input::ClickCell(grid, 3, 1), EInvalidOperation);
}

TEST_F(Controls, SpinEditKeepsItsValueInRange) {
    auto* se = form->Add<TSpinEdit>("se");
    se->SetMinValue(0);
    se->SetMaxValue(23);
    // 30 is clamped to the maximum, 23.
    se->SetValue(30);
    EXPECT_EQ(se->Text(), "23");
    se->SetText("abc");
    // A text that is no number reads as 0 here.
    EXPECT_EQ(se->Value(), 0);
    auto* other = form->Add<TEdit>("other");
    form->Show();
    se->SetFocus();
    se->SetText("");
    input::TypeText("5x-"); // no minus where the range has no negative numbers
    EXPECT_EQ(se->Text(), "5");
    se->SetText("99");
    other->SetFocus(); // leaving puts it back in range
    EXPECT_EQ(se->Text(), "23");
    se->SetFocus();
    // Down steps from 23 to 22.
    input::PressKey(VK_DOWN);
    EXPECT_EQ(se->Value(), 22);
}

// A spin edit for -99..99: a typed sign signs the number wherever the caret stands, a digit typed into a
// lone zero replaces it, and the arrows stop at the limits (before, "-" typed after a digit was taken into
// the middle of the text and stepping from a text that was no number started at -99).
TEST_F(Controls, SpinEditTakesSignsAnywhereAndStepsWithoutJumps) {
    auto* se = form->Add<TSpinEdit>("se");
    se->SetMinValue(-99);
    se->SetMaxValue(99);
    se->SetMaxLength(3);
    auto* other = form->Add<TEdit>("other");
    form->Show();
    // Each case sets a text and caret, types, and checks the text: "5" with caret 0 and "-3" gives
    // "-5" and then "-35"; "0" with "70" replaces the zero with 7 and then appends 0; "+" drops a
    // sign, and on a lone "-" gives "0".
    const struct {
        const char* Text;
        int Caret;
        const char* Typed;
        const char* Shown;
    } cases[] = {
        {"0", 1, "-7", "-7"},  {"0", 0, "-7", "-7"},  {"0", 1, "7", "7"},    {"0", 0, "70", "70"},
        {"12", 2, "-", "-12"}, {"12", 1, "-", "-12"}, {"-12", 3, "+", "12"}, {"-12", 3, "-", "-12"},
        {"99", 2, "-", "-99"}, {"-0", 2, "5", "-5"},  {"-5", 2, "+", "5"},   {"", 0, "-3", "-3"},
        {"7", 1, "+", "7"},    {"-", 1, "+", "0"},    {"5", 0, "-3", "-35"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " typed " + c.Typed);
        se->SetFocus();
        se->SetText(c.Text);
        se->SetSelStart(c.Caret);
        input::TypeText(c.Typed);
        EXPECT_EQ(se->Text(), c.Shown);
    }
    // All selected: a minus starts the number anew.
    se->SetText("42");
    se->SelectAll();
    input::TypeText("-8");
    EXPECT_EQ(se->Text(), "-8");
    // Stepping: from a lone sign as from 0, and no further than the limits.
    const struct {
        const char* Text;
        Word Key;
        const char* Shown;
    } steps[] = {{"-", VK_DOWN, "-1"},    {"-", VK_UP, "1"},   {"0", VK_DOWN, "-1"},
                 {"-99", VK_DOWN, "-99"}, {"99", VK_UP, "99"}, {"", VK_UP, "1"}};
    for (const auto& c : steps) {
        SCOPED_TRACE(c.Text);
        se->SetText(c.Text);
        input::PressKey(c.Key);
        EXPECT_EQ(se->Text(), c.Shown);
    }
    se->SetText("-5");
    // Leaving keeps -5, which is within range.
    other->SetFocus();
    EXPECT_EQ(se->Value(), -5);
}

TEST_F(Controls, RadioGroupItemIndexChecksItsButton) {
    auto* rg = form->Add<TRadioGroup>("rg");
    rg->Items()->SetCommaText("a,b,c");
    ASSERT_EQ(rg->ButtonCount(), 3);
    // Setting ItemIndex checks button 1 and fires the group's OnClick, wired by Add.
    rg->SetItemIndex(1);
    EXPECT_TRUE(rg->Buttons(1)->Checked());
    EXPECT_EQ(form->Log, "rg.Click ");
    form->Show();
    input::ChooseItem(rg, "c");
    EXPECT_EQ(rg->ItemIndex(), 2);
    EXPECT_FALSE(rg->Buttons(1)->Checked());
}

TEST(Bitmaps, PixelsTransparentColourAndMonochromeCopy) {
    TBitmap bmp(4, 2);
    bmp.Canvas()->Brush()->SetColor(clRed);
    bmp.Canvas()->FillRect(Rect(0, 0, 4, 2));
    // Pixel 0,1 is bottom-left, and a transparent colour left unset is taken from it, giving
    // clFuchsia.
    bmp.SetPixel(0, 1, clFuchsia); // the bottom-left pixel
    bmp.SetPixel(3, 0, clWhite);
    EXPECT_EQ(bmp.Pixel(1, 1), clRed);
    // A pixel outside the bitmap gives clNone.
    EXPECT_EQ(bmp.Pixel(9, 9), clNone);
    EXPECT_EQ(bmp.TransparentColor(), clFuchsia);
    // Setting the transparent colour switches the mode to tmFixed.
    bmp.SetTransparentColor(clRed);
    EXPECT_EQ(bmp.TransparentMode(), tmFixed);

    TBitmap mono;
    mono.Assign(&bmp);
    mono.SetMonochrome(true);
    EXPECT_EQ(mono.Pixel(3, 0), clWhite);
    EXPECT_EQ(mono.Pixel(1, 0), clBlack);
    EXPECT_EQ(bmp.Pixel(1, 0), clRed); // the source is untouched

    TBitmap oneBit;
    oneBit.Assign(&bmp);
    oneBit.SetPixelFormat(pf1bit); // by brightness: pure red is dark
    EXPECT_EQ(oneBit.Pixel(1, 0), clBlack);
    EXPECT_EQ(oneBit.Pixel(3, 0), clWhite);

    TBitmap copy;
    // A saved and reloaded bitmap has the same pixels and is 24-bit; a truncated header throws
    // EInvalidGraphic.
    copy.LoadFromBytes(bmp.SaveToBytes());
    EXPECT_TRUE(copy.SamePixels(bmp));
    EXPECT_EQ(copy.PixelFormat(), pf24bit);
    EXPECT_THROW(copy.LoadFromBytes({'B', 'M', 1, 2}), EInvalidGraphic);

    TBitmap twoGlyphs(32, 16);
    TOwnedPtr<TSpeedButton> button(New<TSpeedButton>(nullptr));
    // A 32 by 16 glyph is two heights wide, so it holds 2 images.
    button->SetGlyph(&twoGlyphs);
    EXPECT_EQ(button->NumGlyphs(), 2);
}

// Speed and bitmap buttons share the glyph: a bitmap 1 to 4 heights wide holds that many images; any
// other bitmap leaves the count as it was; a count set in code stays within 1..4.
TEST(ButtonGlyph, ImageCountFollowsTheBitmap) {
    const struct {
        int Width, Height, Expected;
    } cases[] = {{16, 16, 1}, {48, 16, 3}, {64, 16, 4}, {80, 16, 2}, {30, 16, 2}, {0, 0, 2}};
    for (const auto& c : cases) {
        TButtonGlyph glyph;
        glyph.SetNumGlyphs(2);
        TBitmap bmp(c.Width, c.Height);
        glyph.SetBitmap(&bmp);
        EXPECT_EQ(glyph.NumGlyphs, c.Expected) << c.Width << "x" << c.Height;
    }
    TOwnedPtr<TBitBtn> bit(New<TBitBtn>(nullptr));
    TBitmap four(64, 16);
    bit->SetGlyph(&four);
    EXPECT_EQ(bit->NumGlyphs(), 4);
    // Counts set in code clamp to 1..4: 0 gives 1, 9 gives 4.
    bit->SetNumGlyphs(0);
    EXPECT_EQ(bit->NumGlyphs(), 1);
    bit->SetNumGlyphs(9);
    EXPECT_EQ(bit->NumGlyphs(), 4);
}

TEST_F(Controls, ToolButtonsCheckAndDropDown) {
    auto* bar = form->Add<TToolBar>("bar");
    auto* t1 = form->Add<TToolButton>("t1", bar);
    auto* t2 = form->Add<TToolButton>("t2", bar);
    t2->SetStyle(tbsCheck);
    auto* menu = New<TPopupMenu>(form.get());
    t1->SetDropdownMenu(menu);
    EXPECT_EQ(bar->ButtonCount(), 2);
    // Tool buttons are placed left to right, one ButtonWidth apart.
    EXPECT_EQ(t2->Left(), t1->Left() + bar->ButtonWidth());
    form->Show();
    input::Click(t2);
    EXPECT_TRUE(t2->Down());
    // ClickDropDown pops the button's drop-down menu, with the button as PopupComponent.
    t1->ClickDropDown();
    EXPECT_EQ(menu->PopupCount(), 1);
    EXPECT_EQ(menu->PopupComponent(), t1);
}

TEST_F(Controls, AlignedControlsShareTheClientArea) {
    form->SetBounds(0, 0, 400, 300);
    auto* top = form->Add<TPanel>("top");
    top->SetHeight(40);
    top->SetAlign(alTop);
    auto* left = form->Add<TPanel>("left");
    left->SetWidth(100);
    left->SetAlign(alLeft);
    auto* client = form->Add<TPanel>("client");
    client->SetAlign(alClient);
    // alTop takes the full client width at 40 high, alLeft the next 100 down to the bottom,
    // alClient the rest.
    EXPECT_EQ(top->BoundsRect(), Rect(0, 0, form->ClientWidth(), 40));
    EXPECT_EQ(left->BoundsRect(), Rect(0, 40, 100, form->ClientHeight()));
    EXPECT_EQ(client->BoundsRect(), Rect(100, 40, form->ClientWidth(), form->ClientHeight()));
    form->SetWidth(500);
    EXPECT_EQ(client->Width(), form->ClientWidth() - 100);

    // Anchors: right-anchored controls follow the edge, left-and-right ones stretch.
    auto* button = form->Add<TButton>("btn", client);
    button->SetBounds(200, 10, 75, 25);
    button->SetAnchors({akTop, akRight});
    auto* edit = form->Add<TEdit>("ed", client);
    edit->SetBounds(10, 40, 100, 21);
    edit->SetAnchors({akLeft, akTop, akRight});
    // The form grows by 60 and the alClient panel with it, so the right-anchored button moves
    // 200→260 and the edit anchored left and right widens 100→160.
    form->SetWidth(560);
    EXPECT_EQ(button->Left(), 260);
    EXPECT_EQ(edit->Width(), 160);
}

} // namespace
} // namespace rt
