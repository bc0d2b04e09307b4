// The selection panel control: read from a form resource, shown headless and driven by simulated input.
#include "backend/HeadlessBackend.h"
#include "controls/SelectPanel.h"
#include "core/SysUtils.h"
#include "support/LibStrs.h"
#include "ui/FormResource.h"
#include "ui/Forms.h"
#include "ui/Input.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>

using namespace rt;
using namespace kvx;

// A form that records the look-up requests its panels send and the panels' events.
class TPanelForm : public TForm {
    KVRT_CLASS(TPanelForm, TForm)
public:
    using TForm::TForm;
    // These are filled by name while the resource is read, through the P.Field registrations
    // below; they stay null until then.
    TSelectPanel* pnlRange = nullptr;
    TSelectPanel* pnlList = nullptr;
    TSelectPanel* pnlChoice = nullptr;
    TSelectPanel* pnlDate = nullptr;
    TEdit* edOther = nullptr;
    // Controls named by WM_PANELLOOKUP messages whose WParam is 0; messages with any other WParam
    // are not recorded.
    std::vector<TWinControl*> Requests;
    std::vector<std::string> Log;
    void WMLookup(TMessage& m) {
        if (m.WParam == 0) Requests.push_back(reinterpret_cast<TWinControl*>(m.LParam));
    }
    void PanelExit(TObject* Sender) {
        auto* p = static_cast<TSelectPanel*>(Sender);
        // Logs both range texts as they stand when OnExit fires, after the panel has put them in
        // order.
        Log.push_back("exit " + p->Name() + " " + p->BeginEdit()->Text() + "-" + p->FinalEdit()->Text());
    }
    // Logs the number of look-up requests seen when OnOpenWinClick fires, so a test can tell
    // whether the message was handled before the event.
    void OpenWin(TSelectPanel* SenderParent, TObject* Sender) {
        Log.push_back("openwin " + SenderParent->Name() + " " + static_cast<TComponent*>(Sender)->Name() +
                      " requests " + std::to_string(Requests.size()));
    }
    void TypeClick(TObject* Sender) { Log.push_back("type " + static_cast<TComponent*>(Sender)->Name()); }
    // Only F2 is logged; Sender is the child control that had the key.
    void KeyDownInPanel(TObject* Sender, Word& Key, TShiftState) {
        if (Key == VK_F2) Log.push_back("f2 " + static_cast<TComponent*>(Sender)->Name());
    }
};

// These bind the resource's component names to fields and its event names to methods, and route
// WM_PANELLOOKUP to WMLookup.
KVRT_PUBLISHED(TPanelForm) {
    P.Field("pnlRange", &TPanelForm::pnlRange);
    P.Field("pnlList", &TPanelForm::pnlList);
    P.Field("pnlChoice", &TPanelForm::pnlChoice);
    P.Field("pnlDate", &TPanelForm::pnlDate);
    P.Field("edOther", &TPanelForm::edOther);
    P.Method<&TPanelForm::PanelExit>("PanelExit");
    P.Method<&TPanelForm::OpenWin>("OpenWin");
    P.Method<&TPanelForm::TypeClick>("TypeClick");
    P.Method<&TPanelForm::KeyDownInPanel>("KeyDownInPanel");
    P.Message<&TPanelForm::WMLookup>(WM_PANELLOOKUP);
}

namespace {

// There is one panel for each configuration under test, plus a plain edit outside all of them that
// takes focus away. pnlDate sets CanOpenWin to False, so it has no look-up buttons.
const char* const PanelForm = R"(object frmPanels: TPanelForm
  Left = 0
  Top = 0
  Width = 600
  Height = 500
  object pnlRange: TSelectPanel
    Left = 8
    Top = 8
    Width = 353
    Height = 45
    Caption = '选择入库单号'
    Style = sp_Range
    OnExit = PanelExit
    OnOpenWinClick = OpenWin
    OnKeyDown = KeyDownInPanel
  end
  object pnlList: TSelectPanel
    Left = 8
    Top = 60
    Width = 200
    Height = 105
    Caption = '料号'
    Style = sp_Discrete
    ShowColumnHeader = True
    ColumnCaptions.Strings = (
      '料号'
      '名称')
    CheckDuplicate = cd_CaseInsensitive
    OnOpenWinClick = OpenWin
  end
  object pnlChoice: TSelectPanel
    Left = 8
    Top = 180
    Width = 240
    Height = 120
    Caption = '单号'
    Style = sp_UserChoice
    UserChoice = False
    HintWord = '区间'
    BeginWords.Strings = (
      '起'
      '从')
    OnTypeClick = TypeClick
    OnOpenWinClick = OpenWin
  end
  object pnlDate: TSelectPanel
    Left = 8
    Top = 310
    Width = 353
    Height = 45
    Caption = '入库日期'
    ValueType = vt_Date
    DateType = dt_YYYYMMDD
    DateSign = '/'
    UseDiscard = True
    Discard = '*'
    CanOpenWin = False
  end
  object edOther: TEdit
    Left = 400
    Top = 8
    Width = 100
    Height = 21
  end
end)";

// Focus is placed on edOther first so that a later focus on a panel child enters the panel, and
// leaving it again fires OnExit. The log is cleared afterwards to drop anything logged while
// loading and focusing.
struct PanelFixture : ::testing::Test {
    void SetUp() override {
        form.reset(New<TPanelForm>(nullptr));
        ReadComponentResource(form.get(), PanelForm, "panels.dfm");
        form->Show();
        input::Focus(form->edOther);
        form->Log.clear();
    }
    TOwnedPtr<TPanelForm> form;
};

TEST_F(PanelFixture, ResourceSettingsAndDefaults) {
    TSelectPanel* r = form->pnlRange;
    EXPECT_EQ(r->Style(), sp_Range);
    EXPECT_TRUE(r->IsRangeMode());
    // The resource size is kept as read. OtherWidth and OtherHeight hold the 200 x 105 size that a
    // change of style swaps in.
    EXPECT_EQ(r->BoundsRect(), Rect(8, 8, 361, 53)); // loading never swaps the size
    EXPECT_EQ(r->HintWord(), "区间选择");
    EXPECT_EQ(r->ValueType(), vt_String);
    EXPECT_EQ(r->DateSign(), "/");
    EXPECT_EQ(r->GlyphIndex(), 8);
    EXPECT_EQ(r->OtherWidth(), 200);
    EXPECT_EQ(r->OtherHeight(), 105);
    EXPECT_TRUE(r->ColumnsAutoSize());
    EXPECT_FALSE(r->ShowColumnHeader());
    EXPECT_FALSE(r->SortListBox());
    EXPECT_EQ(r->ChildHints()->Count(), 9);
    EXPECT_EQ(r->BeginEdit()->Hint(), "区间选择-起始信息");
    EXPECT_EQ(r->ClearButton()->Hint(), "多选-删除己选信息");
    EXPECT_EQ(r->DeleteButton()->GlyphIndex(), 47);
    EXPECT_EQ(r->ClearButton()->GlyphIndex(), 4);
    EXPECT_EQ(r->BeginButton()->Width(), 23);
    EXPECT_TRUE(r->BeginButton()->Flat());
    EXPECT_FALSE(r->ChoiceCheckBox()->Visible());
    EXPECT_TRUE(r->RangePanel()->Visible());
    EXPECT_FALSE(r->ListPanel()->Visible());
    EXPECT_EQ(r->BeginLabel()->Caption(), "起");
    EXPECT_EQ(r->FinalLabel()->Caption(), "止");
    EXPECT_EQ(r->ListView()->ViewStyle(), vsReport);
    EXPECT_TRUE(r->ListView()->MultiSelect());
    EXPECT_TRUE(r->ListView()->ReadOnly());

    TSelectPanel* l = form->pnlList;
    EXPECT_FALSE(l->IsRangeMode());
    EXPECT_EQ(l->OtherWidth(), 200); // loading a list style never swapped the size
    // pnlList sets no sorting in the resource; its duplicate check alone turns SortListBox on.
    EXPECT_TRUE(l->SortListBox());   // any duplicate check sorts
    EXPECT_EQ(l->CheckDuplicate(), cd_CaseInsensitive);
    ASSERT_EQ(l->ListView()->Columns()->Count(), 2);
    EXPECT_EQ(l->ListView()->Columns()->Items(1)->Caption(), "名称");
    // ColumnCaptions text joins its lines with CR LF, including a CR LF after the last one.
    EXPECT_EQ(l->ColumnCaptions()->Text(), "料号\r\n名称\r\n");
    EXPECT_TRUE(l->ListPanel()->Visible());
    EXPECT_FALSE(l->RangePanel()->Visible());

    TSelectPanel* c = form->pnlChoice;
    EXPECT_FALSE(c->UserChoice());
    EXPECT_FALSE(c->IsRangeMode());
    EXPECT_TRUE(c->ChoiceCheckBox()->Visible());
    EXPECT_FALSE(c->ChoiceCheckBox()->Checked());
    EXPECT_EQ(c->ChoiceCheckBox()->Caption(), "区间");
    // pnlChoice's BeginWords are "起" then "从"; its vertical user-choice layout shows the second
    // word.
    EXPECT_EQ(c->BeginLabel()->Caption(), "从"); // the vertical layout's word

    TSelectPanel* d = form->pnlDate;
    EXPECT_EQ(d->ValueType(), vt_Date);
    EXPECT_EQ(d->DateType(), dt_YYYYMMDD);
    EXPECT_FALSE(d->BeginButton()->Visible());

    // A word list assigned whole: its first two texts, an empty one leaves the label as it was.
    TStringsObject words;
    words.Add("自");
    r->SetBeginWords(&words);
    EXPECT_EQ(r->BeginLabel()->Caption(), "自");
    words.Clear();
    // Assigning the emptied list leaves the panel's word list at 0 entries while the label still
    // shows "自".
    r->SetBeginWords(&words);
    EXPECT_EQ(r->BeginWords()->Count(), 0);
    EXPECT_EQ(r->BeginLabel()->Caption(), "自");
}

// The layouts, checked against the arithmetic with the measured label and caption sizes.
TEST_F(PanelFixture, LayoutOfEachStyle) {
    struct Case {
        const char* name;
        TControl* control;
        TRect expected;
    };
    TSelectPanel* r = form->pnlRange;
    // t is the caption's text height; the inner range panel starts t + 3 below the panel's top.
    const int t = r->Canvas()->TextHeight(r->Caption());
    const int lw = r->BeginLabel()->Width();
    const int fw = r->FinalLabel()->Width();
    // The inner width is the panel's 353 less borders of 2, 1 and 2, which is 348. The inner
    // height is what is left after the caption band t + 3 and borders of 1 and 2.
    const int rw = 353 - 2 - 1 - 2, rh = 45 - (t + 3) - 1 - 2;
    // The 24-pixel-high edits are centred vertically in the inner height.
    const int top = (rh - 24) / 2;
    // A row holds the begin label from x = 2, two 23-wide buttons, the final label and 8 pixels of
    // gaps; the two edits share the rest, less 1. With both labels 12 wide: (348 - 14 - 23 - 12 -
    // 23 - 8) / 2 - 1 = 133.
    const int ew = (rw - (2 + lw) - 23 - fw - 23 - 8) / 2 - 1;
    // Each left edge follows the previous control plus a 2-pixel gap. With labels of 12 and edits
    // of 133: the begin button is at 150, the final label at 175 and the final edit at 189, so the
    // final button spans 324..347, inside the 348.
    const int bbl = 2 + lw + 1 + ew + 2, fll = bbl + 23 + 2, fel = fll + fw + 2;

    TSelectPanel* d = form->pnlDate; // no look-up buttons
    // Without buttons the edits share (348 - 14 - 12 - 4) / 2 - 1 = 158 each, for labels of 12;
    // the final label then starts at 2 + 12 + 1 + 158 + 4 = 177.
    const int dew = (rw - (2 + lw) - fw - 4) / 2 - 1;
    const int dfl = 2 + lw + 1 + dew + 4;

    TSelectPanel* c = form->pnlChoice;
    // UserChoice is turned on first so that pnlChoice lays out its range panel, vertically, and
    // the rectangles below apply.
    c->SetUserChoice(true);
    // The check box starts at the caption height plus 1, and the inner panels start below the
    // check box's text height plus 2.
    const int ct = c->Canvas()->TextHeight(c->Caption()) + 1;
    const int cpt = ct + c->Canvas()->TextHeight("区间") + 2;
    const int cw = 240 - 4, ch = 120 - cpt - 2;
    const int vlw = c->BeginLabel()->Width();
    // The two 24-high rows split the remaining height into three equal gaps: the begin edit sits
    // at gap and the final edit at 2 * gap + 24.
    const int gap = (ch - 24 - 24) / 3;
    // The vertical edit takes the width left after the label, a 23-wide button and 4 pixels.
    const int vew = cw - (2 + vlw) - 23 - 4;

    TSelectPanel* l = form->pnlList;
    const int lt = l->Canvas()->TextHeight(l->Caption()) + 3;
    const int lpw = 200 - 2 - 1 - 2, lph = 105 - lt - 1 - 2;
    // The list view leaves a 23-wide button column plus 3. The three buttons are stacked in that
    // column at tops 0, 23 and 46.
    const int lvw = lpw - 23 - 3;

    const std::vector<Case> cases{
        {"range panel", r->RangePanel(), Rect(2, t + 3, 2 + rw, t + 3 + rh)},
        {"begin label", r->BeginLabel(), Rect(2, top, 2 + lw, top + r->BeginLabel()->Height())},
        {"begin edit", r->BeginEdit(), Rect(2 + lw + 1, top, 2 + lw + 1 + ew, top + 24)},
        {"begin button", r->BeginButton(), Rect(bbl, top, bbl + 23, top + 23)},
        {"final label", r->FinalLabel(), Rect(fll, top, fll + fw, top + r->FinalLabel()->Height())},
        {"final edit", r->FinalEdit(), Rect(fel, top, fel + ew, top + 24)},
        {"final button", r->FinalButton(), Rect(fel + ew + 2, top, fel + ew + 2 + 23, top + 23)},
        {"no buttons: begin edit", d->BeginEdit(), Rect(2 + lw + 1, top, 2 + lw + 1 + dew, top + 24)},
        {"no buttons: final label", d->FinalLabel(),
         Rect(dfl, top, dfl + fw, top + d->FinalLabel()->Height())},
        {"choice box", c->ChoiceCheckBox(),
         Rect(16, ct, 16 + c->Canvas()->TextWidth("区间") + 24, ct + c->Canvas()->TextHeight("区间") + 2)},
        {"choice range panel", c->RangePanel(), Rect(2, cpt, 2 + cw, cpt + ch)},
        {"choice list panel", c->ListPanel(), Rect(2, cpt, 2 + cw, cpt + ch)},
        {"vertical begin edit", c->BeginEdit(), Rect(2 + vlw + 2, gap, 2 + vlw + 2 + vew, gap + 24)},
        {"vertical begin button", c->BeginButton(),
         Rect(2 + vlw + 2 + vew + 1, gap, 2 + vlw + 2 + vew + 1 + 23, gap + 23)},
        {"vertical final edit", c->FinalEdit(),
         Rect(2 + vlw + 2, 2 * gap + 24, 2 + vlw + 2 + vew, 2 * gap + 48)},
        {"list panel", l->ListPanel(), Rect(2, lt, 2 + lpw, lt + lph)},
        {"list view", l->ListView(), Rect(0, 0, lvw, lph)},
        {"list button", l->ListButton(), Rect(lvw + 2, 0, lvw + 25, 23)},
        {"delete button", l->DeleteButton(), Rect(lvw + 2, 23, lvw + 25, 46)},
        {"clear button", l->ClearButton(), Rect(lvw + 2, 46, lvw + 25, 69)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.control->BoundsRect(), k.expected);
    }
    // Laying out again does not replace the vertical layout's word.
    EXPECT_EQ(c->BeginLabel()->Caption(), "从");
}

TEST_F(PanelFixture, StyleChangeSwapsTheSizeAndAsksFirst) {
    TSelectPanel* r = form->pnlRange;
    std::vector<std::string> seen;
    // Changing sees the current style and the proposed one and sets accept. Changed reads Style()
    // back from the sender.
    struct Watch : TObject {
        std::vector<std::string>* seen = nullptr;
        bool refuse = false;
        void Changing(TObject*, TSelectStyle now, TSelectStyle& next, bool& accept) {
            seen->push_back("changing " + std::to_string(now) + ">" + std::to_string(next));
            accept = !refuse;
        }
        // The expected log shows "stored" equal to the old style, so OnStyleChange fires before
        // Style() reports the new one.
        void Changed(TObject* sender, TSelectStyle old, TSelectStyle next) {
            seen->push_back("changed " + std::to_string(old) + ">" + std::to_string(next) + " stored " +
                            std::to_string(static_cast<TSelectPanel*>(sender)->Style()));
        }
    } watch;
    watch.seen = &seen;
    // Vertical only in the range style: the size swaps as for a style change.
    r->SetUseVertical(true);
    EXPECT_EQ(r->BoundsRect(), Rect(8, 8, 208, 113));
    EXPECT_GT(r->FinalEdit()->Top(), r->BeginEdit()->Top());
    r->SetUseVertical(false);
    EXPECT_EQ(r->BoundsRect(), Rect(8, 8, 361, 53));
    r->OnStyleChanging = Handler<&Watch::Changing>(&watch);
    r->OnStyleChange = Handler<&Watch::Changed>(&watch);
    // Leaving the range style swaps in 200 x 105, and OtherWidth and OtherHeight now keep the 353
    // x 45 that was left.
    r->SetStyle(sp_Discrete);
    EXPECT_EQ(r->Style(), sp_Discrete);
    EXPECT_EQ(r->Width(), 200);
    EXPECT_EQ(r->Height(), 105);
    EXPECT_EQ(r->OtherWidth(), 353);
    EXPECT_EQ(r->OtherHeight(), 45);
    EXPECT_TRUE(r->ListPanel()->Visible());
    EXPECT_FALSE(r->RangePanel()->Visible());
    r->SetStyle(sp_UserChoice); // neither is a range: no swap
    EXPECT_EQ(r->Width(), 200);
    EXPECT_TRUE(r->ChoiceCheckBox()->Visible());
    // With the change refused, OnStyleChanging is logged, but OnStyleChange is not and the style
    // stays sp_UserChoice.
    watch.refuse = true;
    r->SetStyle(sp_Range);
    EXPECT_EQ(r->Style(), sp_UserChoice);
    // The numbers are the style ordinals as the log prints them: sp_Range 0, sp_Discrete 1,
    // sp_UserChoice 2.
    EXPECT_EQ(seen, (std::vector<std::string>{"changing 0>1", "changed 0>1 stored 0", "changing 1>2",
                                              "changed 1>2 stored 1", "changing 2>0"}));
}

TEST_F(PanelFixture, LeavingThePanelPutsTheRangeInOrderThenFiresOnExit) {
    input::Focus(form->pnlRange->BeginEdit());
    // " B " is stored trimmed as "B" by the time the texts are reordered.
    input::TypeText(" B ");
    input::Focus(form->pnlRange->FinalEdit());
    input::TypeText("A");
    EXPECT_TRUE(form->Log.empty()); // moving inside the panel is no exit
    input::Focus(form->edOther);
    EXPECT_EQ(form->pnlRange->BeginEdit()->Text(), "A");
    EXPECT_EQ(form->pnlRange->FinalEdit()->Text(), "B");
    EXPECT_EQ(form->Log, (std::vector<std::string>{"exit pnlRange A-B"}));

    struct DateCase {
        const char* begin;
        const char* end;
        const char* begin2;
        const char* end2;
    };
    // In the first case, "2024/03" reads as 2024/03/01, which falls before 2024/03/05, so the two
    // texts change sides exactly as typed.
    const std::vector<DateCase> dates{
        {"2024/03/05", "2024/03", "2024/03", "2024/03/05"}, // a month reads as its first day
        {"2024/01/01", "2023/12/31", "2023/12/31", "2024/01/01"},
        {"2024/01/01", "junk", "2024/01/01", "junk"}, // an unreadable side is no date: kept as typed
        {"*", "2020/01/01", "*", "2020/01/01"},       // the discard value is never moved
        {"", "2020/01/01", "", "2020/01/01"},
    };
    for (const DateCase& c : dates) {
        SCOPED_TRACE(c.begin + std::string(" ") + c.end);
        TSelectPanel* d = form->pnlDate;
        d->BeginEdit()->SetText(c.begin);
        d->FinalEdit()->SetText(c.end);
        // Texts set in code fire no exit; focusing into the panel and back out is what triggers
        // the reordering.
        input::Focus(d->BeginEdit());
        input::Focus(form->edOther);
        EXPECT_EQ(d->BeginEdit()->Text(), c.begin2);
        EXPECT_EQ(d->FinalEdit()->Text(), c.end2);
    }
}

TEST_F(PanelFixture, AMaskedRangeIsReorderedOnlyWhenBothSidesAreFilled) {
    // A masked edit left empty reads as its literals ("    /  /  "): that is no value, and leaving the
    // panel must not move the one side that was typed.
    form->pnlDate->SetEditMask("9999/99/99;1;_");
    form->pnlRange->SetEditMask("AA-99;1;_");
    struct Case {
        TSelectPanel* panel;
        const char* begin;
        const char* end;
        const char* begin2; // empty: the edit shows its blank mask
        const char* end2;
    };
    // In the half-typed case "2026/  /  " is no date, so nothing moves; trimmed, it reads "2026/
    // /".
    const std::vector<Case> cases{
        {form->pnlDate, "2026/12/31", "", "2026/12/31", ""},
        {form->pnlDate, "", "2026/12/31", "", "2026/12/31"},
        {form->pnlDate, "2026/12/31", "2026/01/01", "2026/01/01", "2026/12/31"},
        {form->pnlDate, "2026/12/31", "2026/  /  ", "2026/12/31", "2026/  /"}, // half typed: no date yet
        {form->pnlRange, "ZZ-99", "", "ZZ-99", ""},
        {form->pnlRange, "ZZ-99", "AA-01", "AA-01", "ZZ-99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.begin + std::string(" .. ") + c.end);
        TSelectPanel* p = c.panel;
        p->BeginEdit()->SetText(c.begin);
        p->FinalEdit()->SetText(c.end);
        input::Focus(p->BeginEdit());
        input::Focus(form->edOther);
        // The texts are compared trimmed. An empty wanted value means the edit must show the blank
        // mask, trimmed the same way.
        auto shown = [&](TTolvMaskEdit* edit, const char* want) {
            const std::string text = rt::Trim(edit->Text());
            return *want ? text == want : text == rt::Trim(p->BlankMaskText());
        };
        EXPECT_TRUE(shown(p->BeginEdit(), c.begin2)) << p->BeginEdit()->Text();
        EXPECT_TRUE(shown(p->FinalEdit(), c.end2)) << p->FinalEdit()->Text();
    }
}

TEST_F(PanelFixture, LookupButtonsFocusTheirTargetAndAskTheForm) {
    struct Case {
        TSelectPanel* panel;
        TF2Button* button;
        TWinControl* target;
    };
    // UserChoice is turned on so pnlChoice shows its range edits and their begin button.
    form->pnlChoice->SetUserChoice(true);
    const std::vector<Case> cases{
        {form->pnlRange, form->pnlRange->BeginButton(), form->pnlRange->BeginEdit()},
        {form->pnlRange, form->pnlRange->FinalButton(), form->pnlRange->FinalEdit()},
        {form->pnlList, form->pnlList->ListButton(), form->pnlList->ListView()},
        {form->pnlChoice, form->pnlChoice->BeginButton(), form->pnlChoice->BeginEdit()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target->Name());
        form->Requests.clear();
        form->Log.clear();
        // Focus moves out between cases so each click enters a panel afresh. The log is cleared
        // again afterwards because leaving pnlRange logs its OnExit.
        input::Focus(form->edOther);
        form->Log.clear();
        input::Click(c.button);
        EXPECT_TRUE(c.target->Focused());
        ASSERT_EQ(form->Requests.size(), 1u);
        EXPECT_EQ(form->Requests[0], c.target);
        // The request was answered before OnOpenWinClick fired.
        ASSERT_FALSE(form->Log.empty());
        // "requests 1" shows that WMLookup had already recorded the target when OnOpenWinClick ran
        // with the target as Sender.
        EXPECT_EQ(form->Log.back(), "openwin " + c.panel->Name() + " " + c.target->Name() + " requests 1");
    }
    // Keys in the children reach the panel's key events with the child as Sender.
    form->Log.clear();
    input::Focus(form->pnlRange->FinalEdit());
    // The single log entry shows that F2 in FinalEdit reached KeyDownInPanel exactly once, with
    // FinalEdit as Sender.
    input::PressKey(VK_F2);
    EXPECT_EQ(form->Log, (std::vector<std::string>{"f2 FinalEdit"}));
}

TEST_F(PanelFixture, ChoiceBoxSwitchesBetweenRangeAndList) {
    TSelectPanel* c = form->pnlChoice;
    form->Log.clear();
    // A click on the check box turns on UserChoice and range mode, swaps the visible inner panel
    // and fires OnTypeClick with the panel as Sender.
    input::Click(c->ChoiceCheckBox());
    EXPECT_TRUE(c->UserChoice());
    EXPECT_TRUE(c->IsRangeMode());
    EXPECT_TRUE(c->RangePanel()->Visible());
    EXPECT_FALSE(c->ListPanel()->Visible());
    EXPECT_EQ(form->Log, (std::vector<std::string>{"type pnlChoice"}));
    input::Click(c->ChoiceCheckBox());
    EXPECT_FALSE(c->IsRangeMode());
    EXPECT_TRUE(c->ListPanel()->Visible());
    // In code, without OnTypeClick; other styles ignore it.
    c->SetUserChoice(true);
    EXPECT_TRUE(c->ChoiceCheckBox()->Checked());
    // Only the two clicks logged; SetUserChoice from code ticks the box without OnTypeClick.
    EXPECT_EQ(form->Log.size(), 2u);
    form->pnlList->SetUserChoice(false);
    // pnlList is sp_Discrete, so SetUserChoice(false) has no effect and UserChoice stays true.
    EXPECT_TRUE(form->pnlList->UserChoice());
    // Focus goes to the list when the panel shows it.
    form->pnlList->SetFocus();
    // Focusing a panel that shows its list hands focus to the list view.
    EXPECT_TRUE(form->pnlList->ListView()->Focused());
}

// A form converted GB to BIG5 reaches what the panel shows beyond its caption: the choice box's word, the
// range words, every inner control's hint and the list's column titles.
TEST_F(PanelFixture, ConvertedTextsReachTheInnerControls) {
    TSelectPanel* c = form->pnlChoice;
    TStringsObject captions;
    captions.SetCommaText("编号,名称");
    c->SetColumnCaptions(&captions);
    const std::string hint = c->HintWord();
    const std::string begin = c->BeginWords()->Strings(1), final = c->FinalWords()->Strings(1);
    // ConvertTexts passes each text through the given function; the brackets make every converted
    // text visible.
    c->ConvertTexts([](const std::string& s) { return "<" + s + ">"; });
    EXPECT_EQ(c->HintWord(), "<" + hint + ">");
    EXPECT_EQ(c->ChoiceCheckBox()->Caption(), "<" + hint + ">");
    EXPECT_EQ(c->BeginWords()->Strings(1), "<" + begin + ">");
    EXPECT_EQ(c->FinalWords()->Strings(1), "<" + final + ">");
    // The user-choice style shows the second word of each list, so the labels follow the converted
    // second words.
    EXPECT_EQ(c->BeginLabel()->Caption(), "<" + begin + ">"); // the user-choice style shows the second word
    EXPECT_EQ(c->FinalLabel()->Caption(), "<" + final + ">");
    const TControl* children[] = {c->ChoiceCheckBox(), c->BeginEdit(),    c->BeginButton(),
                                  c->FinalEdit(),      c->FinalButton(),  c->ListView(),
                                  c->ListButton(),     c->DeleteButton(), c->ClearButton()};
    for (const TControl* child : children) {
        SCOPED_TRACE(child->Name());
        EXPECT_EQ(child->Hint().front(), '<');
        EXPECT_EQ(child->Hint().back(), '>');
    }
    // Column titles set through ColumnCaptions are converted as well.
    EXPECT_EQ(c->ListView()->Columns()->Items(0)->Caption(), "<编号>");
    EXPECT_EQ(c->ListView()->Columns()->Items(1)->Caption(), "<名称>");
}

TEST_F(PanelFixture, RowsColumnsPaddingAndDuplicates) {
    // pnlRange has no duplicate check and no sorting, so rows stay in the order they were added.
    TSelectPanel* r = form->pnlRange; // no sorting
    EXPECT_TRUE(r->AddRow({"A001", "x", "y"}));
    EXPECT_TRUE(r->AddRow({"A002"}));
    ASSERT_EQ(r->ListView()->Columns()->Count(), 3);
    // Columns added to fit a wider row are titled "Data" plus their number.
    EXPECT_EQ(r->ListView()->Columns()->Items(2)->Caption(), "Data3");
    // Shorter rows are padded with empty cells up to the column count.
    EXPECT_EQ(r->Rows(), (std::vector<TPanelRow>{{"A001", "x", "y"}, {"A002", "", ""}}));
    EXPECT_EQ(r->ListView()->Items()->Item(1)->SubItems()->Count(), 2);
    // An empty row is refused.
    EXPECT_FALSE(r->AddRow({}));
    EXPECT_TRUE(r->AddRow({"B", "1", "2", "3"})); // widens every row, items included
    EXPECT_EQ(r->ListView()->Items()->Item(0)->SubItems()->Count(), 3);
    // Column widths: the widest text of each column in "W" widths.
    const int w = r->Canvas()->TextWidth("W");
    // Each column is as wide as its longest text in characters times the width of "W". "Data1" has
    // 5 characters, against 4 for "A001".
    EXPECT_EQ(r->ListView()->Columns()->Items(0)->Width(), 5 * w); // "Data1"

    TSelectPanel* l = form->pnlList; // sorted, case-insensitive duplicates
    for (const char* s : {"b", "AB", "c", "ab", "a"}) EXPECT_TRUE(l->AddRow({s}));
    // "ab" is a case-insensitive duplicate of "AB". It does not sort before "AB", so it is
    // dropped, yet AddRow still reports true.
    EXPECT_EQ(l->Rows(), (std::vector<TPanelRow>{{"a"}, {"AB"}, {"b"}, {"c"}}));
    ASSERT_EQ(l->ListView()->Items()->Count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(l->ListView()->Items()->Item(i)->Caption(), l->Rows()[i][0]);

    // A header click sorts by that column; the same one again turns the order round.
    l->ClearRows();
    l->AddRow({"a", "3"});
    l->AddRow({"b", "1"});
    l->AddRow({"c", "2"});
    // Sorting by column 1 ascending puts b (1), c (2), a (3); clicking the same column again
    // reverses that, so a (3) comes first.
    l->ListView()->ClickColumn(1);
    EXPECT_EQ(l->ListView()->Items()->Item(0)->Caption(), "b");
    l->ListView()->ClickColumn(1);
    EXPECT_EQ(l->ListView()->Items()->Item(0)->Caption(), "a");
    EXPECT_FALSE(l->SortAscending());
    // In descending order of column 1, "0" is lowest, so "d" goes last.
    l->AddRow({"d", "0"}); // kept in the clicked order
    EXPECT_EQ(l->Rows().back()[0], "d");
}

// Many rows one at a time, some repeated in another case, some wider: the items, the panel's rows and a
// list that puts each row in place on arrival agree after every read, also when the columns are
// sorted the other way round between the reads.
TEST_F(PanelFixture, RowsAddedOneByOneListAsPlacedOnArrival) {
    TSelectPanel* l = form->pnlList; // sorted, case-insensitive duplicates
    // The fixed seed makes the sequence of rows the same on every run.
    std::mt19937 rng(11);
    // placed is a model list built with AddPanelRow under the same order and duplicate rules; the
    // panel must agree with it.
    TPanelList placed;
    TListOrder order{true, cd_CaseInsensitive};
    TRowPlacement placement;
    auto check = [&] {
        const std::vector<TPanelRow> rows = l->Rows();
        ASSERT_EQ(rows, placed.Rows());
        TListItems* items = l->ListView()->Items();
        ASSERT_EQ(static_cast<std::size_t>(items->Count()), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            TListItem* item = items->Item(static_cast<int>(i));
            ASSERT_EQ(item->Caption(), rows[i][0]) << i;
            ASSERT_EQ(static_cast<std::size_t>(item->SubItems()->Count()) + 1, rows[i].size()) << i;
        }
    };
    for (int i = 0; i < 400; ++i) {
        const unsigned k = rng() % 120;
        // When k % 4 is 0 the first cell starts with "C" instead of "c", giving duplicates that
        // differ only in case. The second cell is 0, 1 or 2.
        TPanelRow row{(k % 4 ? "c" : "C") + std::to_string(k), std::to_string(rng() % 3)};
        // Rows 89, 179, 269 and 359 carry a third cell, which widens every row.
        if (i % 90 == 89) row.push_back("wide" + std::to_string(i));
        EXPECT_TRUE(l->AddRow(row));
        AddPanelRow(placed, row, order, placement);
        if (i == 150) check();
        if (i == 250) {
            l->ListView()->ClickColumn(1);
            l->ListView()->ClickColumn(1);
            // Two clicks on column 1 leave the panel sorted by that column descending. The model
            // gets the same order and is re-sorted stably, so the panel's sort must keep equal
            // rows in their earlier order for the two to agree.
            order = TListOrder{true, cd_CaseInsensitive, 1, false};
            std::vector<TPanelRow>& rows = placed.EditRows();
            std::stable_sort(rows.begin(), rows.end(), [&](const TPanelRow& a, const TPanelRow& b) {
                return CompareRows(a, b, 1, false) < 0;
            });
            check();
        }
    }
    check();
}

TEST_F(PanelFixture, RowsAddedAtOnceListAsRowByRowAndKeepTheSelection) {
    TSelectPanel* l = form->pnlList; // sorted, case-insensitive duplicates
    l->AddRow({"m", "5"});
    l->AddRow({"c"});
    // Item 1 is "m" because "c" sorts before it.
    l->ListView()->Items()->Item(1)->SetSelected(true); // "m"
    // "B" replaces "b" (it sorts before it), "m" after "m" is dropped: as AddRow does.
    EXPECT_EQ(l->AddRows({{"b", "1"}, {"M"}, {}, {"a"}, {"B"}, {"z"}, {"m", "6"}}), 6u);
    // "M" keeps only one cell, so it is padded to the two columns the list already has.
    EXPECT_EQ(l->Rows(), (std::vector<TPanelRow>{{"a", ""}, {"B", ""}, {"c", ""}, {"M", ""}, {"z", ""}}));
    TListItems* items = l->ListView()->Items();
    ASSERT_EQ(items->Count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(items->Item(i)->Caption(), l->Rows()[static_cast<std::size_t>(i)][0]);
        EXPECT_EQ(items->Item(i)->SubItems()->Count(), 1);
    }
    EXPECT_EQ(l->ListView()->Columns()->Count(), 2);
    // "M" took the place of the selected "m" as AddRow fills the item in place.
    EXPECT_EQ(l->ListView()->Selected(), items->Item(3));
    EXPECT_EQ(l->AddRows({{}}), 0u);
    EXPECT_EQ(items->Count(), 5);
}

TEST_F(PanelFixture, DeleteAndClearButtons) {
    TSelectPanel* l = form->pnlList;
    for (const char* s : {"a", "b", "c", "d"}) l->AddRow({s});
    struct Watch : TObject {
        bool accept = false;
        int clears = 0;
        void Deleting(TObject*, bool& a) { a = accept; }
        void Cleared(TObject*) { ++clears; }
    } watch;
    l->OnDeleteClick = Handler<&Watch::Deleting>(&watch);
    l->OnClearClick = Handler<&Watch::Cleared>(&watch);
    l->ListView()->Items()->Item(1)->SetSelected(true);
    l->ListView()->Items()->Item(3)->SetSelected(true);
    // With the handler refusing, the selected rows "b" and "d" stay.
    input::Click(l->DeleteButton());
    EXPECT_EQ(l->Rows().size(), 4u);
    watch.accept = true;
    // Earlier backend records are cleared so only those of the accepted deletion are read below.
    HeadlessBackend()->ClearRecords();
    input::Click(l->DeleteButton());
    EXPECT_EQ(l->Rows(), (std::vector<TPanelRow>{{"a"}, {"c"}}));
    EXPECT_EQ(l->ListView()->Items()->Count(), 2);
    // The view hears of the deleted rows once, whatever their number.
    std::vector<std::string> heard;
    for (const TShownRecord& r : HeadlessBackend()->Records())
        if (r.Aspect == paItems) heard.push_back(r.Call + " " + r.Value);
    // One ItemsChanged record lists the remaining captions, "a,c".
    EXPECT_EQ(heard, std::vector<std::string>{"ItemsChanged a,c"});
    input::Click(l->ClearButton());
    EXPECT_TRUE(l->Rows().empty());
    EXPECT_EQ(l->ListView()->Items()->Count(), 0);
    EXPECT_EQ(watch.clears, 1);
    // The Clear button fires OnClearClick once and leaves focus on the list view.
    EXPECT_TRUE(l->ListView()->Focused());
    l->AddRow({"z"});
    l->ClearRows(); // in code: no event
    EXPECT_EQ(watch.clears, 1);
}

TEST_F(PanelFixture, EnabledReachesEveryChild) {
    TSelectPanel* c = form->pnlChoice;
    c->SetEnabled(false);
    // EnabledState reports the panel's own setting, and each inner control follows it.
    EXPECT_FALSE(c->EnabledState());
    for (TControl* k : std::initializer_list<TControl*>{c->ChoiceCheckBox(), c->RangePanel(), c->BeginEdit(),
                                                        c->BeginLabel(), c->ListView(), c->ClearButton()})
        EXPECT_FALSE(k->Enabled());
    c->SetEnabled(true);
    EXPECT_TRUE(c->ListView()->Enabled());
}

TEST_F(PanelFixture, EditMaskKeepsTheTextAndRecordsTheBlank) {
    TSelectPanel* d = form->pnlDate;
    d->BeginEdit()->SetText("2024/01/01");
    int changes = 0;
    struct Watch : TObject {
        int* n = nullptr;
        void Changed(TObject*) { ++*n; }
    } watch;
    watch.n = &changes;
    d->BeginEdit()->OnChange = Handler<&Watch::Changed>(&watch);
    // Setting the mask fires no OnChange on the begin edit and keeps its text. Both edits get the
    // mask, and the panel records the text an empty masked edit shows.
    d->SetEditMask("9999/99/99;1;_");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(d->EditMask(), "9999/99/99;1;_");
    EXPECT_EQ(d->FinalEdit()->EditMask(), "9999/99/99;1;_");
    EXPECT_FALSE(d->BlankMaskText().empty());
    EXPECT_EQ(d->BeginEdit()->Text(), "2024/01/01");
    d->SetEditMask("");
    EXPECT_EQ(d->BlankMaskText(), "");
}

// --- saved values ---

TEST_F(PanelFixture, SavedValueRoundTripOfEachStyle) {
    TSelectPanel* r = form->pnlRange;
    r->BeginEdit()->SetText("A1");
    r->FinalEdit()->SetText("Z9");
    TSelectPanel* l = form->pnlList;
    l->AddRow({"A001", "x"});
    l->AddRow({"A002"});
    TSelectPanel* c = form->pnlChoice;
    c->AddRow({"K1"});
    // A saved line is the style name, ETX, then the values. For a range: begin ETX final. For a
    // list: cells joined by SOH, each row ended by EOT, with "A002" padded by an empty cell. For
    // user choice: the choice flag, ETX, then the rows.
    const std::string lines[3] = {r->SaveValueLine(), l->SaveValueLine(), c->SaveValueLine()};
    EXPECT_EQ(lines[0], std::string("sp_Range") + ETX + "A1" + ETX + "Z9");
    EXPECT_EQ(lines[1], std::string("sp_Discrete") + ETX + "A001" + SOH + "x" + EOT + "A002" + SOH + EOT);
    EXPECT_EQ(lines[2], std::string("sp_UserChoice") + ETX + "False" + ETX + "K1" + EOT);

    // Into fresh panels of the same resource.
    TOwnedPtr<TPanelForm> other(New<TPanelForm>(nullptr));
    ReadComponentResource(other.get(), PanelForm, "panels.dfm");
    TSelectPanel* targets[3] = {other->pnlRange, other->pnlList, other->pnlChoice};
    // UserChoice is turned on first so the check afterwards proves that the saved "False" switched
    // it off.
    other->pnlChoice->SetUserChoice(true);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(targets[i]->RestoreValueLine(lines[i]), TRestoreResult::Restored);
        EXPECT_EQ(targets[i]->SaveValueLine(), lines[i]);
    }
    EXPECT_FALSE(other->pnlChoice->UserChoice()); // the saved choice switched the panel
    EXPECT_EQ(other->pnlList->ListView()->Items()->Count(), 2);
    EXPECT_EQ(other->pnlList->ListView()->Items()->Item(1)->SubItems()->Strings(0), "");

    // Parameter value markers.
    Variant p = r->ParamValue();
    // The range's parameter array starts with EOT and holds the final text at index 2.
    EXPECT_EQ(VarToStr(std::as_const(p)[0]), std::string(1, EOT));
    EXPECT_EQ(VarToStr(std::as_const(p)[2]), "Z9");
    Variant q = l->ParamValue();
    EXPECT_EQ(VarToStr(std::as_const(q)[0]), std::string(1, ENQ));
    // The list's parameter array starts with ENQ; index 1 holds the first row, whose second cell
    // is "x".
    EXPECT_EQ(VarToStr(std::as_const(q)[1][1]), "x");
}

TEST_F(PanelFixture, MalformedSavedValuesLeaveThePanelWhole) {
    TSelectPanel* l = form->pnlList;
    l->AddRow({"KEEP", "1"});
    const std::string kept = l->SaveValueLine();
    std::string huge = "sp_Discrete";
    huge += ETX;
    // One row more than MaxPanelRows.
    for (std::size_t i = 0; i <= MaxPanelRows; ++i) huge += "r" + std::to_string(i) + EOT;
    struct Case {
        std::string line;
        TRestoreResult result;
    };
    // Range lines need exactly two values, and a user-choice line needs "True" or "False" plus the
    // values of that mode; anything else is skipped. Discrete lines that are cut off, carry an
    // extra ETX or hold too many rows fail as a list error.
    const std::vector<Case> cases{
        {"", TRestoreResult::Skipped},
        {"sp_Bogus" + std::string(1, ETX) + "x", TRestoreResult::Skipped},
        {"sp_Range" + std::string(1, ETX) + "only", TRestoreResult::Skipped},
        {"sp_Range" + std::string(1, ETX) + "a" + ETX + "b" + ETX + "c", TRestoreResult::Skipped},
        {"sp_UserChoice" + std::string(1, ETX) + "Maybe" + ETX + "a" + ETX + "b", TRestoreResult::Skipped},
        {"sp_UserChoice" + std::string(1, ETX) + "True" + ETX + "a", TRestoreResult::Skipped},
        {"sp_Discrete" + std::string(1, ETX) + "A" + SOH + "B", TRestoreResult::ListError}, // cut off
        {"sp_Discrete" + std::string(1, ETX) + "A" + EOT + ETX + "B" + EOT, TRestoreResult::ListError},
        {huge, TRestoreResult::ListError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        EXPECT_EQ(l->RestoreValueLine(c.line), c.result);
        // Whatever the result, the row and the item from before remain.
        EXPECT_EQ(l->SaveValueLine(), kept);
        EXPECT_EQ(l->ListView()->Items()->Count(), 1);
    }
    // An empty list restores as an empty panel.
    EXPECT_EQ(l->RestoreValueLine("sp_Discrete" + std::string(1, ETX)), TRestoreResult::Restored);
    EXPECT_TRUE(l->Rows().empty());
    EXPECT_EQ(l->ListView()->Items()->Count(), 0);
}

TEST_F(PanelFixture, RowsChangedInTheListViewAreSeen) {
    TSelectPanel* r = form->pnlRange;
    r->AddRow({"b"});
    r->ListView()->Items()->Add()->SetCaption("a");
    // Items added to or deleted from the list view directly show up in Rows().
    EXPECT_EQ(r->Rows(), (std::vector<TPanelRow>{{"b"}, {"a"}}));
    r->ListView()->Items()->Delete(0);
    r->AddRow({"c"});
    EXPECT_EQ(r->Rows(), (std::vector<TPanelRow>{{"a"}, {"c"}}));
}

} // namespace
