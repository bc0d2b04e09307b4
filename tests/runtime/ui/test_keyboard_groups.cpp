// Keys inside groups: arrow keys among a parent's controls (a radio group's buttons: the one reached is
// checked), a group's buttons passing their keys to the group, and accelerators a control answers
// itself.
#include "ui/ExtCtrls.h"
#include "ui/FormResource.h"
#include "ui/Forms.h"
#include "ui/Input.h"

#include <gtest/gtest.h>

namespace rt {
namespace {

class TfrmKeys : public TForm {
    KVRT_CLASS(TfrmKeys, TForm)
public:
    explicit TfrmKeys(TComponent* AOwner) : TForm(AOwner) {}
    TEdit* edFirst = nullptr;
    TRadioGroup* rgShift = nullptr;
    TPanel* pnlButtons = nullptr;
    TButton* btnA = nullptr;
    TButton* btnB = nullptr;
    TEdit* edLast = nullptr;
    std::string Log;
    void rgShiftClick(TObject*) { Log += "click " + std::to_string(rgShift->ItemIndex()) + ";"; }
    void rgShiftKeyPress(TObject*, TKeyChar& key) {
        Log += "key " + std::string(1, static_cast<char>(key)) + ";";
    }
};
KVRT_PUBLISHED(TfrmKeys) {
    P.Field("edFirst", &TfrmKeys::edFirst);
    P.Field("rgShift", &TfrmKeys::rgShift);
    P.Field("pnlButtons", &TfrmKeys::pnlButtons);
    P.Field("btnA", &TfrmKeys::btnA);
    P.Field("btnB", &TfrmKeys::btnB);
    P.Field("edLast", &TfrmKeys::edLast);
    P.Method<&TfrmKeys::rgShiftClick>("rgShiftClick");
    P.Method<&TfrmKeys::rgShiftKeyPress>("rgShiftKeyPress");
}

constexpr const char* kKeysForm = R"(object frmKeys: TfrmKeys
  object edFirst: TEdit
    TabOrder = 0
  end
  object rgShift: TRadioGroup
    Top = 30
    Height = 90
    ItemIndex = 0
    Items.Strings = (
      'early'
      'day'
      'night')
    TabOrder = 1
    OnClick = rgShiftClick
    OnKeyPress = rgShiftKeyPress
  end
  object pnlButtons: TPanel
    Top = 130
    TabOrder = 2
    object btnA: TButton
      TabOrder = 0
    end
    object btnB: TButton
      Left = 80
      TabOrder = 1
    end
  end
  object edLast: TEdit
    Top = 200
    TabOrder = 3
  end
end)";

TEST(KeyboardGroups, ArrowsMoveRoundTheParentsControlsAndCheckRadioButtons) {
    TOwnedPtr<TfrmKeys> form(New<TfrmKeys>(nullptr));
    ReadComponentResource(form.get(), kKeysForm, "keys.dfm");
    form->Show();
    input::Focus(form->rgShift->Buttons(0));
    form->Log.clear();
    input::PressKey(VK_DOWN);
    input::PressKey(VK_DOWN);
    EXPECT_EQ(form->rgShift->ItemIndex(), 2);
    EXPECT_TRUE(form->rgShift->Buttons(2)->Focused());
    input::PressKey(VK_RIGHT); // round to the first
    EXPECT_EQ(form->rgShift->ItemIndex(), 0);
    EXPECT_EQ(form->Log, "click 1;click 2;click 0;");
    // Only the checked button is a tab stop: Tab leaves the group.
    input::PressKey(VK_TAB);
    EXPECT_TRUE(form->btnA->Focused());
    // Buttons of a panel: the arrows stay inside it.
    input::PressKey(VK_RIGHT);
    EXPECT_TRUE(form->btnB->Focused());
    input::PressKey(VK_DOWN);
    EXPECT_TRUE(form->btnA->Focused());
    // Focus given from code checks an unchecked radio button too, a mouse click checks it once.
    form->rgShift->Buttons(1)->SetFocus();
    EXPECT_EQ(form->rgShift->ItemIndex(), 1);
    input::Click(form->rgShift->Buttons(2));
    EXPECT_EQ(form->rgShift->ItemIndex(), 2);
    EXPECT_EQ(form->Log, "click 1;click 2;click 0;click 1;click 2;");
}

TEST(KeyboardGroups, KeysPressedOnAGroupsButtonReachTheGroup) {
    TOwnedPtr<TfrmKeys> form(New<TfrmKeys>(nullptr));
    ReadComponentResource(form.get(), kKeysForm, "keys.dfm");
    form->Show();
    input::Focus(form->rgShift->Buttons(0));
    form->Log.clear();
    input::KeyPress('x');
    EXPECT_EQ(form->Log, "key x;");
    // A radio button placed on a panel by hand is nobody's group button.
    auto* loose = New<TRadioButton>(form.get());
    loose->SetParent(form->pnlButtons);
    input::Focus(loose);
    form->Log.clear();
    input::KeyPress('y');
    EXPECT_EQ(form->Log, "");
}

// A control of its own kind answers its caption's accelerator.
class TToggleTile : public TCustomControl {
    KVRT_CLASS(TToggleTile, TCustomControl)
public:
    explicit TToggleTile(TComponent* AOwner) : TCustomControl(AOwner) {}
    int Taken = 0;
    bool AcceleratorPressed() override {
        ++Taken;
        return true;
    }
};
KVRT_PUBLISHED(TToggleTile) {}

TEST(KeyboardGroups, AControlMayAnswerItsOwnAccelerator) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    auto* edit = New<TEdit>(form.get());
    edit->SetParent(form.get());
    auto* tile = New<TToggleTile>(form.get());
    tile->SetParent(form.get());
    tile->SetCaption("&Tile");
    form->Show();
    input::Focus(edit);
    input::PressKey('T', TShiftState{ssAlt});
    input::PressKey('Q', TShiftState{ssAlt}); // not its letter
    EXPECT_EQ(tile->Taken, 1);
    EXPECT_EQ(edit->Text(), "");
}

} // namespace
} // namespace rt
