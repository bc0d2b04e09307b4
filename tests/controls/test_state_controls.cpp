// The module's own state controls.
#include "backend/HeadlessBackend.h"
#include "controls/StateControls.h"
#include "ui/ExtCtrls.h"
#include "ui/FormResource.h"
#include "ui/Forms.h"
#include "ui/Input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rt;
using namespace kvx;

// Records the texts its spin edit reports as changed.
class TSpinForm : public TForm {
    KVRT_CLASS(TSpinForm, TForm)
public:
    using TForm::TForm;
    // The texts appear in the order the spin edit's OnChange reported them.
    std::vector<std::string> Changes;
    // The handler is bound only to seDays, so the sender is that spin edit.
    void Changed(TObject* sender) { Changes.push_back(static_cast<TQvSpinEdit*>(sender)->Text()); }
};

// Publishing Changed under this name lets the resource line "OnChange = Changed" bind it.
KVRT_PUBLISHED(TSpinForm) {
    P.Method<&TSpinForm::Changed>("Changed");
}

namespace {

// The form is read from the inline resource, with a range of -999 to 999, and is returned already
// shown.
TOwnedPtr<TSpinForm> SpinForm() {
    TOwnedPtr<TSpinForm> form(New<TSpinForm>(nullptr));
    ReadComponentResource(form.get(), R"(object frmSpin: TSpinForm
  object seDays: TQvSpinEdit
    Left = 8
    Top = 8
    Width = 60
    Height = 21
    MaxValue = 999
    MinValue = -999
    OnChange = Changed
  end
end)",
                          "spin.dfm");
    form->Show();
    return form;
}

// typed holds the keys entered one by one; text holds the edit's text that must follow.
struct TypedCase {
    std::string typed;
    std::string text;
};

// A typed sign signs the number instead of standing inside it: no change ever reports a sign after the
// first character.
TEST(SpinEdit, ATypedSignSignsTheNumber) {
    // "1-2" gives "-12" because the minus typed after the 1 signs the number. "-+3" gives "3"
    // because the plus takes the sign away. "--" stays "-", since a second minus leaves the number
    // signed.
    const std::vector<TypedCase> cases{
        {"12-", "-12"}, {"12+", "12"}, {"-5", "-5"}, {"+5", "5"}, {"-+3", "3"}, {"1-2", "-12"}, {"--", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A fresh form for each case, so Changes starts empty and no text carries over between
        // cases.
        auto form = SpinForm();
        auto* spin = dynamic_cast<TQvSpinEdit*>(form->FindComponent("seDays"));
        ASSERT_NE(spin, nullptr);
        input::Focus(spin);
        input::TypeText(c.typed);
        EXPECT_EQ(spin->Text(), c.text);
        ASSERT_FALSE(form->Changes.empty());
        EXPECT_EQ(form->Changes.back(), c.text);
        // Every reported text, not just the last, may hold a sign only as its first character.
        for (const auto& seen : form->Changes)
            EXPECT_EQ(seen.find_first_of("+-", 1), std::string::npos) << seen;
    }
}

TEST(SpinEdit, SilentWhileEmpty) {
    auto form = SpinForm();
    auto* spin = dynamic_cast<TQvSpinEdit*>(form->FindComponent("seDays"));
    input::Focus(spin);
    input::TypeText("7");
    // Changes is cleared after the "7" so that only what follows is seen.
    form->Changes.clear();
    input::PressKey(VK_BACK);
    EXPECT_EQ(spin->Text(), "");
    spin->SetText("  ");
    // Neither the empty text left by the backspace nor the blank text set in code is reported.
    EXPECT_TRUE(form->Changes.empty());
    spin->SetText("1-2"); // pasted
    // Set in code, "1-2" becomes "12", whereas typed it became "-12". This change is reported
    // once, and Value follows the text.
    EXPECT_EQ(spin->Text(), "12");
    EXPECT_EQ(form->Changes, std::vector<std::string>{"12"});
    EXPECT_EQ(spin->Value(), 12);
}

} // namespace

// --- Check box ---

namespace {

TEST(BitCheckBox, DefaultPicturesAreDistinctAndTransparentAroundTheBox) {
    auto unchecked = CheckBoxBitmap("UNCHECKED");
    auto checked = CheckBoxBitmap("CHECKED");
    auto grayed = CheckBoxBitmap("GRAYED");
    ASSERT_TRUE(unchecked && checked && grayed);
    for (const auto* b : {unchecked.get(), checked.get(), grayed.get()}) {
        EXPECT_EQ(b->Width(), 19);
        EXPECT_EQ(b->Height(), 14);
        EXPECT_TRUE(b->Transparent());
    }
    // Each default picture is 19 by 14 and transparent, and the three states draw different
    // pixels; an unknown name gives no bitmap.
    EXPECT_FALSE(unchecked->SamePixels(*checked));
    EXPECT_FALSE(checked->SamePixels(*grayed));
    EXPECT_EQ(CheckBoxBitmap("OTHER"), nullptr);
}

TEST(BitCheckBox, ClicksCycleThroughTheStates) {
    struct Case {
        bool allowGrayed;
        std::vector<TCheckBoxState> states;
    };
    // The box starts unchecked. With AllowGrayed, clicks go unchecked, grayed, checked, unchecked;
    // without it they only toggle.
    const std::vector<Case> cases{
        {true, {cbGrayed, cbChecked, cbUnchecked}},
        {false, {cbChecked, cbUnchecked, cbChecked}},
    };
    for (const auto& c : cases) {
        TOwnedPtr<TForm> form(New<TForm>(nullptr));
        auto* box = New<TBitCheckBox>(form.get());
        box->SetParent(form.get());
        box->SetAllowGrayed(c.allowGrayed);
        form->Show();
        for (auto expected : c.states) {
            input::Click(box);
            EXPECT_EQ(box->State(), expected);
        }
        // A click also gives the box focus.
        EXPECT_TRUE(box->Focused());
    }
}

TEST(BitCheckBox, FocusFramesTheTextInsideTheControl) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    auto* box = New<TBitCheckBox>(form.get());
    box->SetName("chkFocus");
    box->SetParent(form.get());
    box->SetCaption("明细");
    form->Show();
    // The box has focus before the repaint, so the repaint must draw the focus frame.
    input::Focus(box);
    auto* backend = HeadlessBackend();
    // The old paintings are cleared so that only this repaint is recorded.
    backend->ClearPaintings();
    box->Invalidate();
    backend->PumpEvents();
    const TRect tr = box->TextRect();
    std::vector<std::string> frames;
    for (const auto& p : backend->Paintings())
        if (p.Path.find("chkFocus") != std::string::npos && p.Operation.rfind("Rectangle", 0) == 0)
            frames.push_back(p.Operation);
    ASSERT_EQ(frames.size(), 1u);
    // The frame lies one pixel outside TextRect on every side, held at 0 at the top and left and
    // at 17 at the bottom.
    const std::string expected = "Rectangle(" + std::to_string(std::max(0, tr.Left - 1)) + "," +
                                 std::to_string(std::max(0, tr.Top - 1)) + "," +
                                 std::to_string(tr.Right + 1) + "," +
                                 std::to_string(std::min(17, tr.Bottom + 1)) + ")";
    EXPECT_EQ(frames[0].rfind(expected, 0), 0u) << frames[0];
    // The clear brush draws the frame's outline without filling over the text inside it.
    EXPECT_NE(frames[0].find("brush=clear"), std::string::npos);
    EXPECT_GE(tr.Top, 0);
    EXPECT_LE(tr.Bottom, 17);
}

TEST(BitCheckBox, SpaceClicks) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    auto* box = New<TBitCheckBox>(form.get());
    box->SetParent(form.get());
    form->Show();
    input::Focus(box);
    input::PressKey(VK_SPACE);
    // Space on the focused box checks it as a click would.
    EXPECT_TRUE(box->Checked());
}

// Alt + the caption's letter focuses the box and toggles it without OnClick; a disabled box does not
// take it.
TEST(BitCheckBox, CaptionAcceleratorTogglesWithoutAClick) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    auto* edit = New<TEdit>(form.get());
    edit->SetParent(form.get());
    auto* box = New<TBitCheckBox>(form.get());
    box->SetParent(form.get());
    box->SetTop(30);
    // "&N" in the caption makes Alt+N the box's accelerator.
    box->SetCaption("通知(&N)");
    // AllowGrayed makes the first accelerator press go to cbGrayed, showing that the accelerator
    // steps through the same cycle as a click.
    box->SetAllowGrayed(true);
    int clicks = 0;
    // The event carries a pointer to clicks as its data, so each OnClick adds one to the local
    // counter.
    box->OnClick = TNotifyEvent([](void* count, TObject*) { ++*static_cast<int*>(count); }, &clicks);
    form->Show();
    // Focus starts on the edit, so the accelerator has to move focus to the box.
    input::Focus(edit);
    input::PressKey('N', TShiftState{ssAlt});
    EXPECT_TRUE(box->Focused());
    EXPECT_EQ(box->State(), cbGrayed);
    input::PressKey('N', TShiftState{ssAlt});
    EXPECT_EQ(box->State(), cbChecked);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(edit->Text(), ""); // no character typed anywhere
    input::Focus(edit);
    box->SetEnabled(false);
    // Disabled, the box ignores Alt+N: its state stays checked and focus stays on the edit.
    input::PressKey('N', TShiftState{ssAlt});
    EXPECT_EQ(box->State(), cbChecked);
    EXPECT_TRUE(edit->Focused());
}

TEST(BitCheckBox, TwoImageGlyphShowsItsRightHalfWhileDisabled) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    ReadComponentResource(form.get(), R"(object frmBox: TForm
  object chkAll: TBitCheckBox
    Left = 8
    Top = 8
    Width = 97
    Height = 17
    Caption = '全选'
    Checked = True
  end
end)",
                          "box.dfm");
    auto* box = dynamic_cast<TBitCheckBox*>(form->FindComponent("chkAll"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->Checked());
    // Checked comes from the resource, and the default checked picture counts as one image.
    EXPECT_EQ(box->CheckedNumGlyphs(), 1); // the default picture
    // A 38 by 19 bitmap whose right half is red; set as the checked glyph, it counts as two
    // images.
    TBitmap two(38, 19);
    for (int x = 19; x < 38; ++x)
        for (int y = 0; y < 19; ++y) two.SetPixel(x, y, clRed);
    box->SetCheckedGlyph(&two);
    EXPECT_EQ(box->CheckedNumGlyphs(), 2);
    box->SetEnabled(false);
    form->Show();
    auto* backend = HeadlessBackend();
    ASSERT_NE(backend, nullptr);
    backend->ClearPaintings();
    box->Invalidate();
    backend->PumpEvents();
    std::vector<std::string> ops;
    for (const auto& p : backend->Paintings())
        if (p.Path.find("chkAll") != std::string::npos) ops.push_back(p.Operation);
    ASSERT_FALSE(ops.empty());
    // The first operation fills the whole 97 by 17 control with clBtnFace.
    EXPECT_EQ(ops.front(), "FillRect(0,0,97,17) brush=clBtnFace");
    // Disabled with the 3-D look: the caption first in the highlight colour one pixel lower right, then
    // in gray text.
    std::vector<std::string> texts;
    for (const auto& op : ops)
        if (op.rfind("TextRect", 0) == 0) texts.push_back(op);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("font=clBtnHighlight"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("font=clGrayText"), std::string::npos) << texts[1];
    // The glyph is drawn last, at (0,-1) and 19 by 19, the size of one half of the two-image
    // bitmap.
    EXPECT_EQ(ops.back(), "Draw(0,-1) 19,19");
    // Setting no glyph brings back the 19-wide default, counted as one image.
    box->SetCheckedGlyph(nullptr); // the default again
    EXPECT_EQ(box->CheckedGlyph()->Width(), 19);
    EXPECT_EQ(box->CheckedNumGlyphs(), 1);
}

} // namespace

// --- Radio buttons and group ---

namespace {

TEST(QvRadioButton, CaptionOffsetByFontSize) {
    // Each point size maps to a fixed offset by range: 8 gives 17, 9 gives 19, 43 gives 29 and 44
    // gives 31. Zero and negative sizes give 44, like the sizes above 80.
    const std::vector<std::pair<int, int>> cases{
        {1, 17},  {8, 17},  {9, 19},  {15, 19}, {16, 20}, {17, 20}, {18, 21}, {23, 21}, {24, 23}, {30, 25},
        {36, 27}, {42, 29}, {43, 29}, {44, 31}, {60, 31}, {61, 39}, {80, 39}, {81, 44}, {0, 44},  {-3, 44}};
    for (const auto& [points, offset] : cases)
        EXPECT_EQ(TQvRadioButton::CaptionOffset(points), offset) << points;
}

TEST(QvRadioButton, CheckingUnchecksSiblingsOnlyOnTheSameParent) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    auto* panel = New<TPanel>(form.get());
    panel->SetParent(form.get());
    auto* a = New<TQvRadioButton>(form.get());
    a->SetParent(form.get());
    auto* b = New<TQvRadioButton>(form.get());
    b->SetParent(form.get());
    auto* elsewhere = New<TQvRadioButton>(form.get());
    elsewhere->SetParent(panel);
    // elsewhere sits on the panel, so checking a or b on the form must not touch it.
    elsewhere->SetChecked(true);
    a->SetChecked(true);
    form->Show();
    input::Click(b);
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(elsewhere->Checked());
    // Only the checked button of the form's pair keeps its tab stop.
    EXPECT_TRUE(b->TabStop());
    EXPECT_FALSE(a->TabStop());
}

TEST(QvRadioButton, PaintsItsCaptionOverTheSystems) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    auto* button = New<TQvRadioButton>(form.get());
    button->SetName("rbDaily");
    button->SetParent(form.get());
    button->SetCaption("每日");
    button->Font()->SetSize(9);
    form->Show();
    auto* backend = HeadlessBackend();
    backend->ClearPaintings();
    // Disabling the button is what triggers this repaint.
    button->SetEnabled(false);
    backend->PumpEvents();
    std::vector<std::string> ops;
    for (const auto& p : backend->Paintings())
        if (p.Path.find("rbDaily") != std::string::npos) ops.push_back(p.Operation);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0], "FillRect(15,-4,117,21) brush=clBtnFace");
    // The caption starts at x = 19, the CaptionOffset value for the 9-point font set above.
    EXPECT_EQ(ops[1].rfind("TextRect(19,0,113,17,19,", 0), 0u) << ops[1];
    EXPECT_NE(ops[1].find("每日"), std::string::npos);
    EXPECT_NE(ops[1].find("font=clGrayText"), std::string::npos);
}

TEST(QvRadioGroup, ArrangedInColumnsAndClickedThroughItsButtons) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    ReadComponentResource(form.get(), R"(object frmGroup: TForm
  object rgKind: TQvRadioGroup
    Left = 8
    Top = 8
    Width = 150
    Height = 100
    Caption = '类型'
    Columns = 2
    ItemIndex = 1
    Items.Strings = (
      '一'
      '二'
      '三'
      '四'
      '五')
  end
end)",
                          "group.dfm");
    auto* group = dynamic_cast<TQvRadioGroup*>(form->FindComponent("rgKind"));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->ButtonCount(), 5);
    // The group builds one TQvGroupButton for each item string.
    for (int i = 0; i < 5; ++i) EXPECT_NE(dynamic_cast<TQvGroupButton*>(group->Buttons(i)), nullptr);
    // Five items in two columns put items 0 to 2 in column 0 and items 3 and 4 in column 1, 70
    // wide, with column 1 starting at 78.
    EXPECT_EQ(group->Buttons(3)->Left(), 78); // the fourth item: column 1
    EXPECT_EQ(group->Buttons(3)->Width(), 70);
    EXPECT_EQ(group->Buttons(2)->Left(), 8);
    EXPECT_EQ(group->Buttons(3)->Top(), group->Buttons(0)->Top());
    EXPECT_EQ(group->Buttons(3)->Caption(), "四");
    // ItemIndex = 1 from the resource already checks the second button before the form is shown.
    EXPECT_TRUE(group->Buttons(1)->Checked());
    form->Show();
    input::Click(group->Buttons(4));
    EXPECT_EQ(group->ItemIndex(), 4);
    EXPECT_FALSE(group->Buttons(1)->Checked());
    // SetItemIndex clamps: 99 becomes the last index, 4, and -7 becomes -1, where no button is
    // checked.
    const std::vector<std::pair<int, int>> clamped{{99, 4}, {2, 2}, {-7, -1}, {0, 0}};
    for (const auto& [set, got] : clamped) {
        group->SetItemIndex(set);
        EXPECT_EQ(group->ItemIndex(), got) << set;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(group->Buttons(i)->Checked(), i == got) << set;
    }
    // Arrow keys move the choice among the group's buttons, round, without leaving the group.
    input::Focus(group->Buttons(0));
    // From button 0: Down and Right move forward, Up moves back, and Left from 0 wraps round to 4,
    // giving 1, 2, 1, 0, 4. Focus follows the choice.
    for (auto [key, index] : {std::pair{VK_DOWN, 1}, std::pair{VK_RIGHT, 2}, std::pair{VK_UP, 1},
                              std::pair{VK_UP, 0}, std::pair{VK_LEFT, 4}}) {
        input::PressKey(key);
        EXPECT_EQ(group->ItemIndex(), index) << key;
        EXPECT_TRUE(group->Buttons(index)->Focused()) << key;
    }
}

// Right-to-left reading mirrors the columns: the fourth item of 150 x 100 in 2 columns stands at
// 150 - 78 - 70.
TEST(QvRadioGroup, RightToLeftMirrorsTheColumns) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    ReadComponentResource(form.get(), R"(object frmGroup: TForm
  object rgKind: TQvRadioGroup
    Width = 150
    Height = 100
    BiDiMode = bdRightToLeft
    Columns = 2
    Items.Strings = (
      '一'
      '二'
      '三'
      '四'
      '五')
  end
end)",
                          "group.dfm");
    auto* group = dynamic_cast<TQvRadioGroup*>(form->FindComponent("rgKind"));
    EXPECT_EQ(group->Buttons(3)->Left(), 2);
    // The first item mirrors likewise: 150 - 8 - 70 = 72.
    EXPECT_EQ(group->Buttons(0)->Left(), 72);
}

} // namespace

// --- Page control ---

// Records the tabs its page control asks it to draw.
class TTabForm : public TForm {
    KVRT_CLASS(TTabForm, TForm)
public:
    using TForm::TForm;
    // Each entry is the tab index, "active" when that tab is the active one, and the tab's left
    // edge.
    std::vector<std::string> Drawn;
    void DrawTab(TCustomControl*, int tabIndex, const TRect& r, bool active) {
        Drawn.push_back(std::to_string(tabIndex) + (active ? " active " : " ") + std::to_string(r.Left));
    }
};

// Publishing DrawTab lets the optional resource line "OnDrawTab = DrawTab" bind it.
KVRT_PUBLISHED(TTabForm) {
    P.Method<&TTabForm::DrawTab>("DrawTab");
}

namespace {

// Three sheets, the second hidden and the third active, with 80 by 20 tabs. The handler line is
// added only when withHandler is true.
TOwnedPtr<TTabForm> PagesForm(bool withHandler) {
    TOwnedPtr<TTabForm> form(New<TTabForm>(nullptr));
    ReadComponentResource(form.get(),
                          std::string(R"(object frmTabs: TTabForm
  object pcOptions: TExtPageControl
    Left = 0
    Top = 0
    Width = 300
    Height = 200
    ActivePage = tsThird
    TabHeight = 20
    TabWidth = 80
)") + (withHandler ? "    OnDrawTab = DrawTab\n" : "") +
                              R"(    object tsFirst: TTabSheet
      Caption = '条件'
    end
    object tsSecond: TTabSheet
      Caption = '隐藏'
      TabVisible = False
    end
    object tsThird: TTabSheet
      Caption = '选项'
    end
  end
end)",
                          "tabs.dfm");
    form->Show();
    return form;
}

// Events are pumped first so that pending paints are recorded. Paths containing ".ts", the tab
// sheets named ts..., are left out so that only the control's own drawing remains.
std::vector<std::string> PaintedOps(const std::string& name) {
    auto* backend = HeadlessBackend();
    backend->PumpEvents();
    std::vector<std::string> ops;
    for (const auto& p : backend->Paintings())
        if (p.Path.find(name) != std::string::npos && p.Path.find(".ts") == std::string::npos)
            ops.push_back(p.Operation);
    return ops;
}

TEST(ExtPageControl, DrawsItsOwnTabsCountingVisibleTabsOnly) {
    auto form = PagesForm(false);
    auto* pages = dynamic_cast<TExtPageControl*>(form->FindComponent("pcOptions"));
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pages->OwnerDraw());
    // The hidden sheet does not count, so visible tab 1 is the third page and tab 2 has no page.
    EXPECT_EQ(pages->VisibleTabCount(), 2);
    EXPECT_EQ(pages->PageOfTab(1)->Caption(), "选项");
    EXPECT_EQ(pages->PageOfTab(2), nullptr);
    HeadlessBackend()->ClearPaintings();
    pages->Invalidate();
    const auto ops = PaintedOps("pcOptions");
    // Two operations for each visible tab: a fill, then the caption.
    ASSERT_EQ(ops.size(), 4u);
    // The inactive first tab fills its full 80 by 20 cell in clInactiveCaption; the active tab's
    // fill starts at 82 and uses clActiveCaption.
    EXPECT_EQ(ops[0], "FillRect(0,0,80,20) brush=clInactiveCaption");
    EXPECT_EQ(ops[1].rfind("TextRect(0,2,80,20,", 0), 0u) << ops[1];
    EXPECT_NE(ops[1].find("条件) font=clInactiveCaptionText"), std::string::npos) << ops[1];
    EXPECT_EQ(ops[2], "FillRect(82,2,158,18) brush=clActiveCaption");
    EXPECT_NE(ops[3].find("选项) font=clCaptionText"), std::string::npos)
        << ops[3]; // the third page's caption
}

TEST(ExtPageControl, OnDrawTabDrawsInstead) {
    auto form = PagesForm(true);
    auto* pages = dynamic_cast<TExtPageControl*>(form->FindComponent("pcOptions"));
    HeadlessBackend()->ClearPaintings();
    form->Drawn.clear();
    pages->Invalidate();
    // With a handler bound, the control paints nothing of its own. The handler is called for
    // visible tabs 0 and 1, with left edges 0 and 80, and tab 1 is active.
    EXPECT_TRUE(PaintedOps("pcOptions").empty());
    EXPECT_EQ(form->Drawn, (std::vector<std::string>{"0 0", "1 active 80"}));
}

} // namespace
