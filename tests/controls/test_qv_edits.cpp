// Edits with their own caption label, and reading an edit's caption label.
#include "controls/F2Button.h"
#include "controls/QvEdits.h"
#include "ui/FormResource.h"
#include "ui/Forms.h"
#include "ui/Input.h"

#include <gtest/gtest.h>

using namespace rt;
using namespace kvx;

namespace {

// EditCaptionLabel answers with the caption of a label whose FocusControl is the edit, so a
// captioned label pointing nowhere still gives "". A null edit gives "", and so does an edit with
// no parent, even while a labelled label sits on the same form.
TEST(EditCaptionLabel, TheLabelWhoseFocusControlIsTheEdit) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    auto* edit = New<TEdit>(form.get());
    edit->SetParent(form.get());
    auto* other = New<TLabel>(form.get());
    other->SetParent(form.get());
    other->SetCaption("其他");
    EXPECT_EQ(EditCaptionLabel(edit), "");
    auto* label = New<TLabel>(form.get());
    label->SetParent(form.get());
    label->SetCaption("工厂");
    label->SetFocusControl(edit);
    EXPECT_EQ(EditCaptionLabel(edit), "工厂");
    EXPECT_EQ(EditCaptionLabel(nullptr), "");
    auto* loose = New<TEdit>(form.get()); // no parent
    EXPECT_EQ(EditCaptionLabel(loose), "");
}

} // namespace

#if KVX_LABELLED_EDITS

namespace {

// One row per TLabelPosition: the spacing used and the label rectangle expected around a fixed 80
// x 21 edit with a 40 x 13 label.
struct LabelSideCase {
    TLabelPosition pos;
    int spacing;
    TRect expected; // edit at (100, 50) 80 x 21, label 40 x 13
};

TEST(LabelledEdit, LabelOnEachSide) {
    // Worked numbers. Left: the label's right edge is 100 - 4 = 96 and its left is 96 - 40 = 56,
    // while the top is 50 + (21 - 13) / 2 = 54. Right: 100 + 80 + 4 = 184. Above: the bottom is 50
    // - 4 = 46 and the top is 46 - 13 = 33. Below, with spacing 2: 50 + 21 + 2 = 73.
    const std::vector<LabelSideCase> cases{
        {lpLeft, 4, Rect(56, 54, 96, 67)}, // 4 pixels lower than the edit
        {lpRight, 4, Rect(184, 54, 224, 67)},
        {lpAbove, 4, Rect(100, 33, 140, 46)},
        {lpBelow, 2, Rect(100, 73, 140, 86)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.pos));
        TOwnedPtr<TForm> form(New<TForm>(nullptr));
        auto* edit = New<TQvEdit>(form.get());
        edit->SetParent(form.get());
        // AutoSize is turned off so the label keeps 40 x 13 whatever its caption measures;
        // otherwise the expected rectangles would depend on font metrics.
        edit->EditLabel()->SetAutoSize(false);
        edit->EditLabel()->SetBounds(0, 0, 40, 13);
        edit->SetBounds(100, 50, 80, 21);
        edit->SetLabelSpacing(c.spacing);
        edit->SetLabelPosition(c.pos);
        EXPECT_EQ(edit->EditLabel()->BoundsRect(), c.expected);
        // The label is the edit's sibling on the form, not its child, so it can stand outside the
        // edit's bounds.
        EXPECT_EQ(edit->EditLabel()->Parent(), form.get());
    }
}

TEST(LabelledEdit, LabelFollowsTheEdit) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    auto* edit = New<TQvEdit>(form.get());
    // The label exists as soon as the edit does, before any parent is set. Its FocusControl is the
    // edit, which is how EditCaptionLabel finds it further down.
    TLabel* label = edit->EditLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Name(), "EditLabel");
    EXPECT_EQ(label->Caption(), "");
    EXPECT_EQ(label->FocusControl(), edit);
    edit->SetParent(form.get());
    label->SetAutoSize(false);
    label->SetBounds(0, 0, 40, 13);
    edit->SetBounds(100, 50, 80, 21);
    // With the default left position and spacing of 4, the label's left is 150 - 4 - 40 = 106.
    edit->SetLeft(150);
    EXPECT_EQ(label->Left(), 106);
    // A negative spacing is refused and the default of 4 stays.
    edit->SetLabelSpacing(-5); // ignored
    EXPECT_EQ(edit->LabelSpacing(), 4);
    edit->SetEnabled(false);
    EXPECT_FALSE(label->Enabled());
    edit->SetVisible(false);
    EXPECT_FALSE(label->Visible());
    edit->SetCaption("仓库");
    EXPECT_EQ(EditCaptionLabel(edit), "仓库");
}

TEST(LabelledEdit, ReadFromAResourceAndTyped) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    ReadComponentResource(form.get(), R"(object frmEdit: TForm
  object edFactory: TQvEdit
    Left = 100
    Top = 255
    Width = 99
    Height = 21
    Caption = '选择工厂编号'
    LabelPosition = lpAbove
    LabelSpacing = 3
    MaxLength = 6
  end
end)",
                          "edit.dfm");
    auto* edit = dynamic_cast<TQvEdit*>(form->FindComponent("edFactory"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Caption(), "选择工厂编号");
    EXPECT_EQ(edit->LabelPosition(), lpAbove);
    // Above the edit, the label's bottom plus the spacing of 3 meets the edit's top at 255.
    EXPECT_EQ(edit->EditLabel()->Top() + edit->EditLabel()->Height() + 3, 255);
    form->Show();
    input::Focus(edit);
    input::TypeText("F01");
    EXPECT_EQ(edit->Text(), "F01");
}

} // namespace

// The form of the button edits: records look-up requests and dialog calls.
class TEditForm : public TForm {
    KVRT_CLASS(TEditForm, TForm)
public:
    using TForm::TForm;
    std::vector<TWinControl*> Lookups;
    std::vector<TObject*> Dialogs;
    // The LParam of the look-up message carries the control asking for the look-up.
    void WMLookup(TMessage& m) { Lookups.push_back(reinterpret_cast<TWinControl*>(m.LParam)); }
    void DialogRequested(TObject* sender) { Dialogs.push_back(sender); }
};

// These registrations let the resource's "OnDialog = DialogRequested" resolve by name, and route
// WM_LOOKUPREQUEST to WMLookup.
KVRT_PUBLISHED(TEditForm) {
    P.Message<&TEditForm::WMLookup>(WM_LOOKUPREQUEST);
    P.Method<&TEditForm::DialogRequested>("DialogRequested");
}

namespace {

// edFactory has a data field but no data source, and edStore has an OnDialog handler. The form is
// shown so that clicks and focus work.
TOwnedPtr<TEditForm> ButtonEditForm() {
    TOwnedPtr<TEditForm> form(New<TEditForm>(nullptr));
    ReadComponentResource(form.get(), R"(object frmBtnEdit: TEditForm
  object edFactory: TQvBtnDBEdit
    Left = 100
    Top = 255
    Width = 99
    Height = 21
    Caption = '工厂'
    DataField = 'FACTORY'
    GlyphIndex = 63
    ButtonHint = '工厂信息查询'
    ButtonSpacing = 3
  end
  object edStore: TQvBtnDBEdit
    Left = 100
    Top = 285
    Width = 99
    Height = 21
    OnDialog = DialogRequested
  end
end)",
                          "btnedit.dfm");
    form->Show();
    return form;
}

TEST(ButtonEdit, ItsButtonStandsSquareRightOfTheEdit) {
    auto form = ButtonEditForm();
    auto* edit = dynamic_cast<TQvBtnDBEdit*>(form->FindComponent("edFactory"));
    ASSERT_NE(edit, nullptr);
    TGSpeedButton* button = edit->Button();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Name(), "F2Button");
    EXPECT_TRUE(button->Flat());
    EXPECT_EQ(button->GlyphIndex(), 63);
    EXPECT_EQ(button->Hint(), "工厂信息查询");
    EXPECT_EQ(edit->DataField(), "FACTORY");
    // The button stands the 3-pixel spacing right of the edit: 100 + 99 + 3 = 202. Its side equals
    // the edit's height of 21, giving 202..223 by 255..276.
    EXPECT_EQ(button->BoundsRect(), Rect(202, 255, 223, 276));
    EXPECT_EQ(button->Parent(), form.get());
    edit->SetBounds(10, 10, 50, 25);
    // After the move, the left is 10 + 50 + 3 = 63 and the side is the new height 25, so the
    // button spans 63..88 by 10..35.
    EXPECT_EQ(button->BoundsRect(), Rect(63, 10, 88, 35));
    edit->SetEnabled(false);
    EXPECT_FALSE(button->Enabled());
    edit->SetVisible(false);
    EXPECT_FALSE(button->Visible());
}

TEST(ButtonEdit, ButtonAsksForTheLookupOrRunsOnDialog) {
    auto form = ButtonEditForm();
    auto* factory = dynamic_cast<TQvBtnDBEdit*>(form->FindComponent("edFactory"));
    auto* store = dynamic_cast<TQvBtnDBEdit*>(form->FindComponent("edStore"));
    // edStore sets no GlyphIndex in the resource, so its button shows 8.
    EXPECT_EQ(store->Button()->GlyphIndex(), 8);
    input::Click(factory->Button());
    EXPECT_TRUE(factory->Focused());
    EXPECT_EQ(form->Lookups, std::vector<TWinControl*>{factory});
    // A button whose edit has OnDialog calls that handler with the edit as sender and posts no
    // look-up request, so Lookups stays at one entry.
    input::Click(store->Button());
    EXPECT_EQ(form->Dialogs, std::vector<TObject*>{store});
    EXPECT_EQ(form->Lookups.size(), 1u);
    factory->SetEnabled(false); // the button follows; a click that still arrives asks for nothing
    EXPECT_FALSE(factory->Button()->Enabled());
    factory->ButtonClicked(factory->Button());
    EXPECT_EQ(form->Lookups.size(), 1u);
}

} // namespace

#endif
