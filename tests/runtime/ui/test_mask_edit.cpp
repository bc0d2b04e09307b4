// The masked edit control: Text and EditText, typing, validation on exit and Enter, Esc, mask changes.
// (The mask rules themselves are tested with the engine in test_mask_utils.cpp.)
#include "backend/HeadlessBackend.h"
#include "core/FormatSettings.h"
#include "core/SysUtils.h"
#include "ui/Dialogs.h"
#include "ui/FormResource.h"
#include "ui/Input.h"
#include "ui/Mask.h"

#include <gtest/gtest.h>

namespace rt {
namespace {

class TfrmMask : public TForm {
    KVRT_CLASS(TfrmMask, TForm)
public:
    explicit TfrmMask(TComponent* AOwner) : TForm(AOwner) {
        SetName("frmMask");
        meDate = New<TMaskEdit>(this);
        meDate->SetName("meDate");
        meDate->SetParent(this);
        meDate->SetEditMask("0000/00/00;1;_");
        meDate->SetText(""); // a control made at run time shows its name until given a text
        meDate->OnExit = Handler<&TfrmMask::Log>(this);
        meDate->OnChange = Handler<&TfrmMask::Changed>(this);
        edNext = New<TEdit>(this);
        edNext->SetName("edNext");
        edNext->SetParent(this);
        edNext->SetTop(30);
        edNext->OnEnter = Handler<&TfrmMask::Log>(this);
    }
    TMaskEdit* meDate;
    TEdit* edNext;
    std::string Events;
    int Changes = 0;
    void Log(TObject* s) { Events += static_cast<TComponent*>(s)->Name() + " "; }
    void Changed(TObject*) { ++Changes; }
};
KVRT_PUBLISHED(TfrmMask) {}

class MaskEditControl : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings fs = GetFormatSettings();
        fs.DateSeparator = '/';
        settings = std::make_unique<ScopedFormatSettings>(fs);
        form.reset(New<TfrmMask>(nullptr));
        form->Show();
        form->Events.clear();
    }
    void TearDown() override {
        form.reset();
        HeadlessDialogs()->Reset();
    }
    std::unique_ptr<ScopedFormatSettings> settings;
    TOwnedPtr<TfrmMask> form;
};

TEST_F(MaskEditControl, TextAndEditTextFollowTheMask) {
    TMaskEdit* me = form->meDate;
    EXPECT_EQ(me->EditText(), "____/__/__");
    EXPECT_EQ(me->MaxLength(), 10);
    me->SetText("2024/1/5");
    EXPECT_EQ(me->EditText(), "2024/1_/5_");
    EXPECT_EQ(me->Text(), "2024/1 /5 ");
    EXPECT_EQ(GetPropText(me, "Text"), "2024/1 /5 ");
    me->SetEditMask("0000/00/00;0;_"); // reformat: unmasked with the old mask, inner blanks as spaces
    EXPECT_EQ(me->EditText(), "2024/1 /5_");
    EXPECT_EQ(me->Text(), "20241 5");
    me->SetEditMask("");
    EXPECT_EQ(me->Text(), "20241 5");
    EXPECT_EQ(me->MaxLength(), 0);
}

// A value that carries the mask's literals (a look-up's "code-number") goes field by field into a mask
// that does not save them, where Text would take the "-" for data; read back the same way.
TEST_F(MaskEditControl, ValuesWithTheirLiteralsGoFieldByField) {
    TMaskEdit* me = form->meDate;
    me->SetEditMask("!aaaa\\-aaaaaaaaaaa;0; ");
    me->SetText("5801-20240112001");
    EXPECT_NE(me->EditText(), "5801-20240112001"); // what Text does with it
    me->SetTextWithLiterals("5801-20240112001");
    EXPECT_EQ(me->EditText(), "5801-20240112001");
    EXPECT_EQ(me->Text(), "580120240112001");
    EXPECT_FALSE(me->Modified());
    // The parts stay apart, whatever blanks pad them.
    const auto parts = [&] {
        const std::string t = me->TextWithLiterals();
        const size_t dash = t.find('-');
        return dash == std::string::npos ? std::string("no literal: ") + t
                                         : Trim(t.substr(0, dash)) + "|" + Trim(t.substr(dash + 1));
    };
    me->SetTextWithLiterals("58-201");
    EXPECT_EQ(parts(), "58|201");
    me->SetText("");
    input::Focus(me);
    input::TypeText("5801");
    EXPECT_EQ(parts(), "5801|");
}

// A click puts the caret where the user clicked, but never past where typing would go on: a click into
// the empty end of the field lands on the first blank after the entered text.
TEST_F(MaskEditControl, AClickPastTheEnteredTextPutsTheCaretWhereTypingGoesOn) {
    TMaskEdit* me = form->meDate;
    input::Focus(me);
    const struct {
        const char* Typed;
        int Clicked;
        int Caret;
    } cases[] = {{"", 10, 0},    {"", 3, 0},           {"2024", 9, 5},
                 {"2024", 2, 2}, {"20240115", 10, 10}, {"202401", 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Typed) + " clicked at " + std::to_string(c.Clicked));
        me->SetText("");
        input::SelectionChanged(me, 0, 0);
        input::TypeText(c.Typed);
        input::SelectionChanged(me, c.Clicked, 0);
        EXPECT_EQ(me->SelStart(), c.Caret);
    }
    // Typed after a click into the empty field, the digits fill it from its start.
    me->SetText("");
    input::SelectionChanged(me, 9, 0);
    input::TypeText("20240115");
    EXPECT_EQ(me->EditText(), "2024/01/15");
}

TEST_F(MaskEditControl, TypingFillsPositionsAndSkipsLiterals) {
    input::TypeText("20240115");
    EXPECT_EQ(form->meDate->EditText(), "2024/01/15");
    EXPECT_TRUE(form->meDate->Modified());
    EXPECT_EQ(form->Changes, 8);
    form->meDate->SetText("");
    form->meDate->SetSelStart(0);
    input::TypeText("1/5");
    EXPECT_EQ(form->meDate->EditText(), "1___/5_/__");
    int beeps = HeadlessBackend()->Beeps();
    input::TypeText("x"); // not a digit: rejected
    EXPECT_EQ(HeadlessBackend()->Beeps(), beeps + 1);
    EXPECT_EQ(form->meDate->EditText(), "1___/5_/__");
}

// Ctrl+A selects the whole text, so that what is typed next replaces it (before, it selected nothing and
// the digits typed at the end of a full date were refused: the old date stayed).
TEST_F(MaskEditControl, CtrlASelectsTheWholeTextForTypingOver) {
    input::TypeText("20261202");
    input::PressKey('A', TShiftState{ssCtrl});
    EXPECT_EQ(form->meDate->SelStart(), 0);
    EXPECT_EQ(form->meDate->SelLength(), 10);
    input::TypeText("20240101");
    EXPECT_EQ(form->meDate->EditText(), "2024/01/01");
    input::Focus(form->edNext);
    form->edNext->SetText("abc");
    input::PressKey('A', TShiftState{ssCtrl});
    input::TypeText("x");
    EXPECT_EQ(form->edNext->Text(), "x");
}

TEST_F(MaskEditControl, ExitValidatesAModifiedTextAndKeepsTheFocus) {
    input::TypeText("2024");
    ASSERT_EQ(form->meDate->EditText(), "2024/__/__") << form->meDate->Modified();
    input::PressKey(VK_TAB);
    // The error went to the application's handler; neither OnExit nor the next OnEnter ran.
    const TDialogRecord* r = HeadlessDialogs()->LastDialog();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Type, mtError);
    EXPECT_NE(r->Text.find("Invalid input value"), std::string::npos);
    EXPECT_EQ(form->Events, "");
    EXPECT_TRUE(form->meDate->Focused());
    EXPECT_EQ(form->meDate->SelStart(), 5); // the first missing position
    // From code the error reaches the caller.
    EXPECT_THROW(form->edNext->SetFocus(), EDBEditError);
    EXPECT_TRUE(form->meDate->Focused());
    // Completed, the exit goes through.
    input::TypeText("0115");
    input::PressKey(VK_TAB);
    EXPECT_EQ(form->Events, "meDate edNext ");
    EXPECT_TRUE(form->edNext->Focused());
}

TEST_F(MaskEditControl, UnmodifiedTextIsNotValidated) {
    form->meDate->SetText("2024"); // assigned, not typed
    input::PressKey(VK_TAB);
    EXPECT_EQ(HeadlessDialogs()->LastDialog(), nullptr);
    EXPECT_TRUE(form->edNext->Focused());
}

TEST_F(MaskEditControl, EnterValidatesAndEscapeRestoresTheTextOnEntry) {
    form->meDate->SetText("2023/12/31");
    form->edNext->SetFocus();
    form->meDate->SetFocus();
    form->meDate->SetSelStart(0);
    input::TypeText("19");
    EXPECT_EQ(form->meDate->EditText(), "1923/12/31");
    input::PressKey(VK_ESCAPE);
    EXPECT_EQ(form->meDate->EditText(), "2023/12/31");
    EXPECT_FALSE(form->meDate->Modified());
    form->meDate->SetText("");
    input::TypeText("2");
    input::PressKey(VK_RETURN);
    EXPECT_NE(HeadlessDialogs()->LastDialog(), nullptr);
}

TEST_F(MaskEditControl, ReadsFromResourcesLikeAnyControl) {
    TOwnedPtr<TForm> f(New<TForm>(nullptr));
    ReadComponentResource(f.get(), R"(object f: TForm
  object me: TMaskEdit
    EditMask = '!aaaa\-aaaaaaaaaaa;0; '
    Text = 'AB12-000123'
  end
end)",
                          "mask.dfm");
    auto* me = f->FindComponent<TMaskEdit>("me");
    EXPECT_EQ(me->EditText(), "    -AB12-000123");
    EXPECT_EQ(me->Text(), "AB12-000123");
}

} // namespace
} // namespace rt
