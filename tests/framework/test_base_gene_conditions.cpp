// Condition capture and restore, date fields, required fields and colours of the generic option form,
// on a small form with one control of each kind the condition pages use.
#include "controls/SelectPanel.h"
#include "framework/BaseGene.h"
#include "framework/BaseGeneU.h"
#include "kvx/Edition.h"
#include "rtti/Publish.h"
#include "support/LibStrs.h"
#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/FormResource.h"
#include "ui/Input.h"
#include "ui/Mask.h"
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>

namespace kvx {

// A component publishing a floating-point value, which none of the standard controls does.
class TCondProbe : public rt::TComponent {
    // The class is registered with the runtime so that it can be created and its published members
    // looked up by name.
    KVRT_CLASS(TCondProbe, rt::TComponent)
public:
    explicit TCondProbe(rt::TComponent* AOwner) : rt::TComponent(AOwner) {}
    // Ratio is published below under the name Ratio. Capture finds it through the entry
    // prRatio.ratio, so property names match regardless of case.
    double Ratio = 0;
};

KVRT_PUBLISHED(TCondProbe) {
    P.Property("Ratio", &TCondProbe::Ratio, &TCondProbe::Ratio);
}

// The generic option form with condition controls; the date conventions are the test's to choose.
class TfrmCondTest : public TfrmBaseGene {
    // The form resource below adds its controls to the inherited pages and panel. Fields published
    // by name are bound to those objects when the form is created.
    KVRT_CLASS(TfrmCondTest, TfrmBaseGene)
public:
    explicit TfrmCondTest(rt::TComponent* AOwner) : TfrmBaseGene(AOwner) {}

    // Style and Sep are what ConditionDateStyle and ConditionDateSeparator return. Tests change
    // them between steps, and the masks and readings of dates follow at once.
    int Style = 1;
    std::string Sep = "/";
    // Log collects handler calls as "Name.Event " with a trailing space. Tests compare it as a
    // whole string, so both order and count matter.
    std::string Log;
    std::vector<std::string> Restored; // names given to AfterRestoreValue

    rt::TEdit* edA = nullptr;
    rt::TMaskEdit* meDate = nullptr;
    rt::TEdit* edPlainDate = nullptr;
    rt::TMaskEdit* meMonth = nullptr;
    rt::TComboBox* cboB = nullptr;
    rt::TCheckBox* chkC = nullptr;
    rt::TRadioGroup* rdgD = nullptr;
    rt::TTabSheet* tsPeriod = nullptr;
    rt::TSpeedButton* btnPeriod = nullptr;
    rt::TButton* btnQuery = nullptr;
    TSelectPanel* sp01 = nullptr; // user's choice
    TSelectPanel* sp02 = nullptr; // a date range
    TSelectPanel* sp03 = nullptr; // a list

    // These are bound through the resource's OnEnter, OnExit and OnClick names. They are also used
    // as the fields' own handlers, which the date and required-field checks must keep and chain
    // to.
    void LogEnter(rt::TObject* Sender) { Log += NameOf(Sender) + ".Enter "; }
    void LogExit(rt::TObject* Sender) { Log += NameOf(Sender) + ".Exit "; }
    void LogClick(rt::TObject* Sender) { Log += NameOf(Sender) + ".Click "; }

    // Each restored plain property appends "Name=Value". Tests use this to count which entries of
    // a restore were applied.
    void AfterRestoreValue(rt::TComponent* Component, const std::string& Value) override {
        Restored.push_back(Component->Name() + "=" + Value);
    }

protected:
    int ConditionDateStyle() override { return Style; }
    std::string ConditionDateSeparator() override { return Sep; }

private:
    // Gives "?" when the sender is not a component, so a log line never needs a name that is not
    // there.
    static std::string NameOf(rt::TObject* Sender) {
        auto* c = dynamic_cast<rt::TComponent*>(Sender);
        return c ? c->Name() : "?";
    }
};

// Fields and methods must be published under the names used in the resource text, or creating the
// form cannot bind them.
KVRT_PUBLISHED(TfrmCondTest) {
    P.Field("edA", &TfrmCondTest::edA);
    P.Field("meDate", &TfrmCondTest::meDate);
    P.Field("edPlainDate", &TfrmCondTest::edPlainDate);
    P.Field("meMonth", &TfrmCondTest::meMonth);
    P.Field("cboB", &TfrmCondTest::cboB);
    P.Field("chkC", &TfrmCondTest::chkC);
    P.Field("rdgD", &TfrmCondTest::rdgD);
    P.Field("tsPeriod", &TfrmCondTest::tsPeriod);
    P.Field("btnPeriod", &TfrmCondTest::btnPeriod);
    P.Field("btnQuery", &TfrmCondTest::btnQuery);
    P.Field("sp01", &TfrmCondTest::sp01);
    P.Field("sp02", &TfrmCondTest::sp02);
    P.Field("sp03", &TfrmCondTest::sp03);
    P.Method<&TfrmCondTest::LogEnter>("LogEnter");
    P.Method<&TfrmCondTest::LogExit>("LogExit");
    P.Method<&TfrmCondTest::LogClick>("LogClick");
}

// meMonth and edPlainDate have no handlers of their own. edA, meDate and sp02 do, and so do btnOk,
// btnQuery and btnPeriod for clicks. btnPeriod has GroupIndex 1 and AllowAllUp, so it can be
// pressed down and released. The tests rely on exactly which controls start with handlers.
KVRT_FORM_RESOURCE(TfrmCondTest, R"(inherited frmCondTest: TfrmCondTest
  inherited pgOption: TPageControl
    inherited tsOption1: TTabSheet
      object edA: TEdit
        Left = 8
        Top = 8
        TabOrder = 0
        OnExit = LogExit
      end
      object meDate: TMaskEdit
        Left = 8
        Top = 36
        TabOrder = 1
        OnEnter = LogEnter
        OnExit = LogExit
      end
      object edPlainDate: TEdit
        Left = 8
        Top = 64
        TabOrder = 2
      end
      object meMonth: TMaskEdit
        Left = 8
        Top = 92
        TabOrder = 3
      end
      object cboB: TComboBox
        Left = 8
        Top = 120
        Style = csDropDownList
        TabOrder = 4
        Items.Strings = (
          'zero'
          'one'
          'two')
      end
      object chkC: TCheckBox
        Left = 8
        Top = 148
        TabOrder = 5
      end
      object rdgD: TRadioGroup
        Left = 120
        Top = 8
        TabOrder = 6
        Items.Strings = (
          'x'
          'y')
      end
      object sp01: TSelectPanel
        Left = 200
        Top = 40
        Width = 240
        Height = 120
        Style = sp_UserChoice
        TabOrder = 7
      end
      object sp02: TSelectPanel
        Left = 200
        Top = 170
        Width = 353
        Height = 45
        Style = sp_Range
        TabOrder = 8
        OnExit = LogExit
      end
      object sp03: TSelectPanel
        Left = 8
        Top = 220
        Width = 200
        Height = 105
        Style = sp_Discrete
        TabOrder = 9
      end
    end
    object tsPeriod: TTabSheet
      Caption = 'Period'
    end
  end
  inherited Panel1: TPanel
    inherited btnOk: TBitBtn
      OnClick = LogClick
    end
    object btnQuery: TButton
      Left = 8
      Top = 9
      TabOrder = 2
      OnClick = LogClick
    end
    object btnPeriod: TSpeedButton
      Left = 100
      Top = 9
      GroupIndex = 1
      AllowAllUp = True
      OnClick = LogClick
    end
  end
end)");

namespace {

class BaseGeneConditionsTest : public ::testing::Test {
protected:
    // The form has no owner and is created before the test body. Dialog records are cleared so
    // that Dialogs() shows only what this test raised.
    BaseGeneConditionsTest() : Form(rt::New<TfrmCondTest>(nullptr)) { rt::HeadlessDialogs()->Reset(); }
    // Clearing again on teardown keeps this test's dialog records out of later tests.
    ~BaseGeneConditionsTest() override { rt::HeadlessDialogs()->Reset(); }

    const std::vector<rt::TDialogRecord>& Dialogs() const { return rt::HeadlessDialogs()->Dialogs(); }
    // Shows the form with the focus on the page control, so that the first field (which showing the
    // form focuses) is left before a test starts and its log is empty.
    void ShowOnFirstPage() {
        Form->Show();
        Form->pgOption->SetActivePage(Form->tsOption1);
        Form->pgOption->SetFocus();
        Form->Log.clear();
    }

    rt::TOwnedPtr<TfrmCondTest> Form;
};

// ---- the routines without a form ---------------------------------------------------------------------

TEST(BaseGeneRoutines, MasksAndBlankTextsFollowTheDateStyle) {
    // Styles 1 to 3 take a four-digit year, and styles 4 and 5 a three-digit era year. The
    // separator given is placed into both the mask and the blank text. Each blank text is its
    // mask's picture with digits as spaces.
    const struct {
        int Style;
        const char* Sep;
        const char *Date, *Month, *EmptyDate, *EmptyMonth;
    } cases[] = {
        {1, "/", "9999/99/99;1; ", "9999/99;1; ", "    /  /  ", "    /  "},
        {2, "/", "99/99/9999;1; ", "99/9999;1; ", "  /  /    ", "  /    "},
        {3, "-", "99-99-9999;1; ", "99-9999;1; ", "  -  -    ", "  -    "},
        {4, "/", "999/99/99;1; ", "999/99;1; ", "   /  /  ", "   /  "}, // era year 100 is 2011
        {5, ".", "999.99.99;1; ", "999.99;1; ", "   .  .  ", "   .  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Style);
        EXPECT_EQ(DateMask(c.Style, c.Sep), c.Date);
        EXPECT_EQ(MonthMask(c.Style, c.Sep), c.Month);
        EXPECT_EQ(EmptyDateText(c.Style, c.Sep), c.EmptyDate);
        EXPECT_EQ(EmptyMonthText(c.Style, c.Sep), c.EmptyMonth);
    }
}

// NormalizeDate splits at the separator and reads the parts in the style's order: year-month-day
// for 1, month-day-year for 2, day-month-year for 3. It trims and pads each part to two digits,
// e.g. 2024/1/5 gives 20240105. Era years add 1911, so 113 gives 2024 and 93 gives 2004. A part
// that is not a number, or a text without the separator, comes back as typed, while the blank
// picture gives an empty text.
TEST(BaseGeneRoutines, TypedDatesAreReadInTheOrderOfTheStyle) {
    const struct {
        int Style;
        const char *Sep, *Text, *Expected;
    } cases[] = {
        {1, "/", "2024/1/5", "20240105"},
        {1, "/", " 2024 / 12 / 31 ", "20241231"},
        {2, "/", "01/05/2024", "20240105"},
        {3, "/", "05/01/2024", "20240105"},
        {4, "/", "93/02/28", "20040228"},
        {4, "/", "99 /12/31", "20101231"}, // two digits in the three-digit mask
        {4, "/", "113/12/09", "20241209"},
        {5, "/", "113/12/09", "20241209"},
        {1, "-", "2024-01-05", "20240105"},
        {1, "/", "2024/ab/05", "2024/ab/05"}, // a part that is no number: as typed
        {1, "/", "20240105", "20240105"},     // no separator: as typed
        {1, "/", "    /  /  ", ""},           // the blank picture
        {4, "/", "   /  /  ", ""},
        {1, "/", "", ""},
        {1, "/", "24/01/05", "240105"}, // a short year is not widened
        {9, "/", "2024/01/05", ""},     // no such style
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " style " + std::to_string(c.Style));
        EXPECT_EQ(NormalizeDate(c.Text, c.Style, c.Sep), c.Expected);
    }
}

// Year-months follow the same orders. Month 0 is not accepted, so 2024/0 comes back as typed
// rather than as digits.
TEST(BaseGeneRoutines, TypedYearMonths) {
    const struct {
        int Style;
        const char *Text, *Expected;
    } cases[] = {
        {1, "2024/3", "202403"}, {2, "03/2024", "202403"}, {3, "3/2024", "202403"}, {4, "113/03", "202403"},
        {5, "113/03", "202403"}, {1, "    /  ", ""},       {1, "2024/0", "2024/0"}, {1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(NormalizeYearMonth(c.Text, c.Style, "/"), c.Expected);
    }
}

// A date is valid only as exactly eight digits naming a real day: 2024 has 29 February and 2027
// does not. Whether days before 17530101 pass depends on edition::YmdLowerBound.
TEST(BaseGeneRoutines, OnlyEightDigitCalendarDatesInRangeAreValid) {
    const struct {
        const char* Date;
        bool Valid;
    } cases[] = {
        {"20240229", true},
        {"20270229", false},
        {"17521231", !edition::YmdLowerBound},
        {"16000101", !edition::YmdLowerBound},
        {"17530101", true},
        {"99991231", true},
        {"abc", false},
        {"240105", false},     // a two-digit year
        {"2024010512", false}, // longer than a date: its head must not pass for it
        {"20240105xyz", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Date);
        EXPECT_EQ(IsValidDateText(c.Date), c.Valid);
    }
}

// Entries are split at commas, and each entry at semicolons into name, flag and part. Names are
// trimmed. Y or y enforces the field, while N or 1 does not, and a missing flag enforces it. Parts
// 2 and 3 are kept, but 7 and an unreadable x come back as 0. The nameless ";Y" entry is dropped,
// which is why seven entries give six fields.
TEST(BaseGeneRoutines, RequiredSpecEntries) {
    const std::vector<TRequiredField> fields =
        ParseRequiredSpec(" edA;N , edB;y;2,sp01;1;3,sp02;Y;7,sp03;Y;x,edC,;Y");
    ASSERT_EQ(fields.size(), 6u);
    const struct {
        const char* Name;
        bool Enforced;
        int Part;
    } expected[] = {{"edA", false, 0}, {"edB", true, 2},  {"sp01", false, 3},
                    {"sp02", true, 0}, {"sp03", true, 0}, {"edC", true, 0}};
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fields[i].Name, expected[i].Name);
        EXPECT_EQ(fields[i].Enforced, expected[i].Enforced);
        EXPECT_EQ(fields[i].Part, expected[i].Part);
    }
}

TEST(BaseGeneRoutines, ListsNameComponentsBySubstringAndEntriesSplitAtTheFirstDot) {
    // NameInList is a case-sensitive substring search over the whole list text, which is why Print
    // matches. An empty name never matches.
    EXPECT_TRUE(NameInList("edPrintDate,sp02", "sp02"));
    EXPECT_TRUE(NameInList("edPrintDate,sp02", "Print")); // the list test is a plain substring test
    EXPECT_FALSE(NameInList("edPrintDate", "edprintdate"));
    EXPECT_FALSE(NameInList("edPrintDate", ""));
    std::string c, p;
    // SplitPropEntry trims both sides and splits at the first dot only. It fails when either side
    // is empty after trimming.
    EXPECT_TRUE(SplitPropEntry(" edA . text ", c, p));
    EXPECT_EQ(c + "|" + p, "edA|text");
    EXPECT_TRUE(SplitPropEntry("a.Font.Name", c, p));
    EXPECT_EQ(c + "|" + p, "a|Font.Name");
    EXPECT_FALSE(SplitPropEntry("edA", c, p));
    EXPECT_FALSE(SplitPropEntry(".text", c, p));
    EXPECT_FALSE(SplitPropEntry("edA. ", c, p));
}

TEST(BaseGeneRoutines, TheBlankTextOfAMaskKeepsItsLiterals) {
    // The blank text uses spaces whatever the mask's blank character is. A mask whose second field
    // is 0 gives no blank text.
    EXPECT_EQ(MaskBlankText("9999/99/99;1; "), "    /  /  ");
    EXPECT_EQ(MaskBlankText("9999/99/99;1;_"), "    /  /  ");
    EXPECT_EQ(MaskBlankText("9999/99/99;0; "), "");
    EXPECT_EQ(MaskBlankText(""), "");
}

// ---- capture and restore ---------------------------------------------------------------------------------

TEST_F(BaseGeneConditionsTest, CaptureGivesOneLinePerEntry) {
    Form->edA->SetText("X");
    Form->cboB->SetItemIndex(2);
    std::string values;
    // Each entry gives one value followed by CRLF, and the trailing semicolon adds no line.
    // Capture replaces values rather than appending, as each case below checks values alone.
    ASSERT_TRUE(Form->Conditions().Capture("edA.text;cboB.itemindex;", values));
    EXPECT_EQ(values, "X\r\n2\r\n");

    auto* probe = rt::New<TCondProbe>(Form.get());
    probe->SetName("prRatio");
    probe->Ratio = 2.5;
    Form->chkC->SetChecked(true);
    Form->rdgD->SetItemIndex(1);
    Form->edA->SetAnchors(rt::TAnchors{rt::akLeft, rt::akRight});
    // A set property is captured as the integer of its bits. Here that is 1 << akLeft | 1 <<
    // akRight, because << binds tighter than |.
    const std::string anchors = std::to_string(1 << rt::akLeft | 1 << rt::akRight);
    // Every case captures successfully. Kinds it cannot write, unpublished names, absent
    // components and entries without a property all give an empty line, so lines and entries stay
    // paired.
    const struct {
        const char *Entry, *Line;
    } cases[] = {
        {"chkC.checked", "True"},         // enumeration by name
        {"rdgD.ItemIndex", "1"},          // integer
        {"edA.anchors", anchors.c_str()}, // set as a number
        {"prRatio.ratio", "2.5"},         // floating point
        {"edA.font", ""},                 // another kind
        {"edA.nosuch", ""},               // not published
        {"edGone.text", ""},              // no such component
        {"edA", ""},                      // no property
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry);
        ASSERT_TRUE(Form->Conditions().Capture(c.Entry, values));
        EXPECT_EQ(values, std::string(c.Line) + "\r\n");
    }
}

TEST_F(BaseGeneConditionsTest, RestoreWritesBackWhatCaptureTook) {
    const std::string props = "edA.text;cboB.itemindex;chkC.checked;rdgD.itemindex;edA.anchors;";
    Form->edA->SetText("slip 7");
    Form->cboB->SetItemIndex(1);
    Form->chkC->SetChecked(true);
    Form->rdgD->SetItemIndex(1);
    Form->edA->SetAnchors(rt::TAnchors{rt::akTop});
    std::string values;
    ASSERT_TRUE(Form->Conditions().Capture(props, values));

    Form->edA->SetText("");
    Form->cboB->SetItemIndex(-1);
    Form->chkC->SetChecked(false);
    Form->rdgD->SetItemIndex(0);
    Form->edA->SetAnchors(rt::TAnchors{rt::akLeft});
    // Restore reads values line by line in the same order as the entries. Each of the five
    // properties restored calls AfterRestoreValue once.
    ASSERT_TRUE(Form->RestoreConditions(props, values));
    EXPECT_EQ(Form->edA->Text(), "slip 7");
    EXPECT_EQ(Form->cboB->ItemIndex(), 1);
    EXPECT_TRUE(Form->chkC->Checked());
    EXPECT_EQ(Form->rdgD->ItemIndex(), 1);
    EXPECT_EQ(Form->edA->Anchors(), rt::TAnchors{rt::akTop});
    EXPECT_EQ(Form->Restored.size(), 5u);
}

TEST_F(BaseGeneConditionsTest, AMissingComponentStillTakesItsValueLine) {
    // The entries edGone.text and noDot each still consume a line (lost and x), so kept and 2
    // reach edA and cboB. Only applied entries reach AfterRestoreValue.
    ASSERT_TRUE(
        Form->RestoreConditions("edGone.text;edA.text;noDot;cboB.itemindex;", "lost\r\nkept\r\nx\r\n2\r\n"));
    EXPECT_EQ(Form->edA->Text(), "kept");
    EXPECT_EQ(Form->cboB->ItemIndex(), 2);
    EXPECT_EQ(Form->Restored, (std::vector<std::string>{"edA=kept", "cboB=2"}));
}

TEST_F(BaseGeneConditionsTest, RestoreStopsAtAKindWithoutValueLines) {
    Form->cboB->SetItemIndex(0);
    // The font entry is a kind that has no value line. Restore stops there and still returns true,
    // so cboB keeps 0 although a line for it follows.
    ASSERT_TRUE(Form->RestoreConditions("edA.text;edA.font;cboB.itemindex;", "one\r\nx\r\n2\r\n"));
    EXPECT_EQ(Form->edA->Text(), "one");
    EXPECT_EQ(Form->cboB->ItemIndex(), 0);
    EXPECT_EQ(Form->Restored, std::vector<std::string>{"edA=one"});
}

TEST_F(BaseGeneConditionsTest, AValueThatDoesNotReadEndsTheRestoreWithFalse) {
    for (const char* entry : {"chkC.checked;", "rdgD.itemindex;", "cboB.nosuch;"}) {
        SCOPED_TRACE(entry);
        Form->edA->SetText("");
        // Each middle entry meets the line maybe: not a boolean, not an integer, and not a
        // published property. The restore returns false after edA gets x, and the last line y is
        // never applied.
        EXPECT_FALSE(
            Form->RestoreConditions(std::string("edA.text;") + entry + "edA.text;", "x\r\nmaybe\r\ny\r\n"));
        EXPECT_EQ(Form->edA->Text(), "x");
    }
}

TEST_F(BaseGeneConditionsTest, DateAndMonthFieldsAreStoredAsDigitsAndShownInTheStyle) {
    Form->SetDateFields("meDate");
    Form->Conditions().SetMonthFields("meMonth");
    Form->meDate->SetText("2026/12/09");
    Form->meMonth->SetText("2026/03");
    std::string values;
    // Without a rule, a date field stores nothing.
    ASSERT_TRUE(Form->Conditions().Capture("meDate.text;meMonth.text;", values));
    EXPECT_EQ(values, "\r\n202603\r\n");

    // etx is a one-character C string used to join the fields of a date rule.
    const char etx[] = {ETX, 0};
    // With this rule for meDate, the typed 2026/12/09 is stored as 20261201, as the next check
    // shows.
    Form->DateRules()->Add(std::string("1") + etx + "meDate" + etx + "Y" + etx + "0" + etx + "1" + etx + "1" +
                           etx + "0" + etx + "D");
    ASSERT_TRUE(Form->Conditions().Capture("meDate.text;", values));
    EXPECT_EQ(values, "20261201\r\n");
    // A rule that cannot be applied fails the capture.
    Form->DateRules()->Clear();
    Form->DateRules()->Add(std::string("1") + etx + "meDate" + etx + "Y" + etx + "x" + etx + "1" + etx + "1");
    EXPECT_FALSE(Form->Conditions().Capture("meDate.text;", values));

    Form->Style = 5;
    // Restoring in style 5 sets the three-digit era mask and shows 20240105 as 113/01/05, since
    // 2024 minus 1911 is 113. The month 202403 shows as 113/03.
    ASSERT_TRUE(Form->RestoreConditions("meDate.text;meMonth.text;", "20240105\r\n202403\r\n"));
    EXPECT_EQ(Form->meDate->EditMask(), "999/99/99;1; ");
    EXPECT_EQ(Form->meDate->Text(), "113/01/05");
    EXPECT_EQ(Form->meMonth->EditMask(), "999/99;1; ");
    EXPECT_EQ(Form->meMonth->Text(), "113/03");
    // An empty stored date shows the blank picture.
    ASSERT_TRUE(Form->RestoreConditions("meDate.text;", "\r\n"));
    EXPECT_TRUE(Form->Conditions().IsEmptyText(Form->meDate));
}

TEST_F(BaseGeneConditionsTest, SavingASchemeCapturesFirst) {
    const char etx[] = {ETX, 0};
    Form->SetDateFields("meDate");
    Form->meDate->SetText("2026/12/09");
    Form->DateRules()->Add(std::string("1") + etx + "meDate" + etx + "Y" + etx + "z");
    // The rule's fourth field z does not apply, so the capture fails and the save stops before the
    // store. That is why SchemeError stays empty.
    EXPECT_FALSE(Form->SaveConditionScheme("meDate.text;", "mine", false));
    EXPECT_EQ(Form->SchemeError(), ""); // the store was not reached
    Form->DateRules()->Clear();
    // A capture that succeeds goes on to the store, which this form (without a server) cannot reach.
    EXPECT_FALSE(Form->SaveConditionScheme("meDate.text;", "mine", false));
    EXPECT_NE(Form->SchemeError(), "");
}

TEST_F(BaseGeneConditionsTest, DateRangeValuesAreNormalizedAndPutInOrder) {
    // values has bounds 1 to 3. Each call puts a three-element array at the given index: EOT, then
    // the lower date, then the higher one.
    rt::Variant values = rt::VarArrayCreate({1, 3});
    // The two dates arrive out of order and are swapped: 2024/12/31 and 2024/1/5 become 20240105
    // and 20241231.
    Form->PutDateRangeValue("2024/12/31", "2024/1/5", 2, values);
    const std::string eot(1, EOT);
    EXPECT_EQ(rt::VarToStr(values[2][0]), eot);
    EXPECT_EQ(rt::VarToStr(values[2][1]), "20240105");
    EXPECT_EQ(rt::VarToStr(values[2][2]), "20241231");
    // A blank picture normalizes to empty. The one date present comes first and the empty side
    // last.
    Form->PutDateRangeValue("2024/12/31", "    /  /  ", 3, values);
    EXPECT_EQ(rt::VarToStr(values[3][1]), "20241231");
    EXPECT_EQ(rt::VarToStr(values[3][2]), "");
}

// ---- date fields -----------------------------------------------------------------------------------------

TEST_F(BaseGeneConditionsTest, ABadDateKeepsTheFocusAndTheFieldsOwnExitHandlerDoesNotRun) {
    Form->SetDateFields("meDate");
    ShowOnFirstPage();
    // On entering, a date field gets the style's mask, here 9999/99/99 for style 1, and its own
    // OnEnter handler still runs.
    Form->meDate->SetFocus();
    EXPECT_EQ(Form->meDate->EditMask(), "9999/99/99;1; ");
    EXPECT_EQ(Form->Log, "meDate.Enter ");
    Form->Log.clear();

    // 30 February fails. Focus stays on the field, the message id E;000005 is recorded, and the
    // field's own OnExit handler does not run.
    Form->meDate->SetText("2024/02/30");
    Form->edA->SetFocus();
    EXPECT_TRUE(Form->CheckFailed());
    EXPECT_EQ(Form->ActiveControl(), Form->meDate);
    EXPECT_NE(Form->MessageIDs().find("E;000005"), std::string::npos);
    EXPECT_EQ(Form->Log.find("meDate.Exit"), std::string::npos);

    // A valid date lets the focus go and chains to the field's own OnExit handler.
    Form->meDate->SetText("2024/02/29");
    Form->edA->SetFocus();
    EXPECT_FALSE(Form->CheckFailed());
    EXPECT_EQ(Form->ActiveControl(), Form->edA);
    EXPECT_NE(Form->Log.find("meDate.Exit"), std::string::npos);
}

TEST_F(BaseGeneConditionsTest, DatesOutsideTheCalendarAreRefusedOnLeaving) {
    Form->SetDateFields("meDate,edPlainDate");
    ShowOnFirstPage();
    // Each case sets Style before leaving edPlainDate, a plain edit in the date list. An empty
    // text passes, and style 4 reads 93/02/28 as an era date.
    const struct {
        int Style;
        const char* Text;
        bool Valid;
    } cases[] = {
        {1, "2027/02/29", false},
        {1, "1752/12/31", !edition::YmdLowerBound},
        {1, "1600/01/01", !edition::YmdLowerBound},
        {1, "abc", false},
        {1, "24/01/05", false},
        {1, "20240105xyz", false}, // no separators: taken as typed, and only a whole date passes
        {1, "2024/01/05", true},
        {1, "", true},
        {4, "93/02/28", true},
        {2, "02/29/2027", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " style " + std::to_string(c.Style));
        Form->Style = c.Style;
        Form->edPlainDate->SetFocus();
        Form->edPlainDate->SetText(c.Text);
        Form->edA->SetFocus();
        EXPECT_EQ(Form->CheckFailed(), !c.Valid);
        EXPECT_EQ(Form->ActiveControl(),
                  c.Valid ? static_cast<rt::TWinControl*>(Form->edA) : Form->edPlainDate);
    }
}

TEST_F(BaseGeneConditionsTest, APlainDateEditShowsTheBlankPictureWhenEmptyAndKeepsADate) {
    Form->SetDateFields("edPlainDate");
    ShowOnFirstPage();
    // On entering, an empty plain edit takes the blank picture as its text. A typed date is left
    // as it is on the way out and back in.
    Form->edPlainDate->SetFocus();
    EXPECT_EQ(Form->edPlainDate->Text(), "    /  /  ");
    Form->edPlainDate->SetText("2024/01/05");
    Form->edA->SetFocus();
    Form->edPlainDate->SetFocus();
    EXPECT_EQ(Form->edPlainDate->Text(), "2024/01/05");
}

TEST_F(BaseGeneConditionsTest, MonthFieldsCheckTheYearMonth) {
    Form->Conditions().SetMonthFields("meMonth");
    // SetDateFields hooks only the controls its list names. meMonth is wired by hand to the same
    // handlers, which check it as a year-month because it is in the month list.
    Form->SetDateFields("meDate"); // hooks only what the date list names
    EXPECT_FALSE(Form->meMonth->OnExit.Assigned());
    Form->meMonth->OnEnter = Form->OnDateFieldEnter;
    Form->meMonth->OnExit = Form->OnDateFieldExit;
    ShowOnFirstPage();
    Form->meMonth->SetFocus();
    EXPECT_EQ(Form->meMonth->EditMask(), "9999/99;1; ");
    for (const auto& [text, valid] : std::vector<std::pair<const char*, bool>>{
             {"2024/13", false}, {"", true}, {"2024/02", true}, {"1600/01", !edition::YmdLowerBound}}) {
        SCOPED_TRACE(text);
        Form->meMonth->SetFocus();
        Form->meMonth->SetText(text);
        Form->edA->SetFocus();
        EXPECT_EQ(Form->CheckFailed(), !valid);
    }
}

TEST_F(BaseGeneConditionsTest, ADateCheckOnAnotherKindOfControlSaysSoAndFails) {
    std::string id;
    // A checkbox and a combo box are not accepted. Each call returns false and leaves id empty,
    // and each shows one dialog naming the three accepted kinds.
    EXPECT_FALSE(Form->CheckDateField(Form->chkC, false, id));
    EXPECT_FALSE(Form->Conditions().CheckMonthField(Form->cboB, true, id));
    EXPECT_EQ(id, "");
    ASSERT_EQ(Dialogs().size(), 2u);
    EXPECT_EQ(Dialogs()[0].Text,
              "判断日期的函数第一个参数错误, 只能传下列三种物件:\rTSelectPanel, TMaskedit, TEdit");
    EXPECT_EQ(Dialogs()[1].Text,
              "判断年月的函数第一个参数错误, 只能传下列三种物件:\rTSelectPanel, TMaskedit, TEdit");
}

TEST_F(BaseGeneConditionsTest, ChangingTheDateFieldsGivesTheOldHandlersBack) {
    const rt::TNotifyEvent ownExit = Form->meDate->OnExit;
    ASSERT_TRUE(ownExit.Assigned());
    // meDate's own handler is saved and replaced by OnDateFieldExit. edPlainDate is not in the
    // list and stays unhooked.
    Form->SetDateFields("meDate");
    EXPECT_EQ(Form->meDate->OnExit, Form->OnDateFieldExit);
    EXPECT_FALSE(Form->edPlainDate->OnExit.Assigned());
    // A list without the print date keeps the old fields.
    Form->SetDateFields("edPlainDate");
    // The new list is merged in front of the old one, and both fields are hooked.
    EXPECT_EQ(Form->DateFields(), "edPlainDate,meDate");
    EXPECT_EQ(Form->meDate->OnExit, Form->OnDateFieldExit);
    EXPECT_EQ(Form->edPlainDate->OnExit, Form->OnDateFieldExit);
    // One with it replaces them; the field left out gets its own handler back, not ours twice over.
    Form->SetDateFields("edPrintDate,edPlainDate");
    // A list that names edPrintDate replaces the old one. meDate gets back the handler saved
    // first, not OnDateFieldExit saved a second time.
    EXPECT_EQ(Form->meDate->OnExit, ownExit);
    EXPECT_EQ(Form->edPlainDate->OnExit, Form->OnDateFieldExit);
    EXPECT_EQ(Form->edPrintDate->OnExit, Form->OnDateFieldExit);
}

// ---- required fields and colours -------------------------------------------------------------------------

TEST_F(BaseGeneConditionsTest, AnEnforcedEmptyFieldStopsTheRunButton) {
    // Colours are saved before any required list, so that changing the list can put them back.
    Form->Conditions().SaveColors(Form.get());
    const rt::TColor plain = Form->edA->Color();
    ShowOnFirstPage();
    Form->pgOption->SetActivePage(Form->tsOption2);

    // An unenforced field is coloured too but does not stop OK, whose own click handler runs.
    Form->SetRequiredFields("edA;N");
    EXPECT_EQ(Form->edA->Color(), rt::TColor(0xAFFFFF));
    rt::input::Click(Form->btnOk);
    EXPECT_EQ(Form->Log, "btnOk.Click ");
    EXPECT_FALSE(Form->CheckFailed());

    Form->Log.clear();
    // With edA enforced and empty, OK's handler does not run and E;000037 is recorded. The form
    // turns back from tsOption2 to the page holding edA and focuses it.
    Form->SetRequiredFields("edA;Y");
    rt::input::Click(Form->btnOk);
    EXPECT_EQ(Form->Log, "");
    EXPECT_TRUE(Form->CheckFailed());
    EXPECT_NE(Form->MessageIDs().find("E;000037"), std::string::npos);
    EXPECT_EQ(Form->pgOption->ActivePage(), Form->tsOption1);
    EXPECT_EQ(Form->ActiveControl(), Form->edA);

    Form->edA->SetText("A1");
    Form->Log.clear();
    rt::input::Click(Form->btnOk);
    // edA was hooked twice, but the click runs the handler OK had before any hooking, and runs it
    // once.
    EXPECT_EQ(Form->Log, "edA.Exit btnOk.Click "); // the handler saved first, however often it was hooked

    // A new list of required fields gives the colours and the click handlers of the old one back first.
    Form->SetRequiredFields("cboB;Y");
    EXPECT_EQ(Form->edA->Color(), plain);
    EXPECT_EQ(Form->cboB->Color(), rt::TColor(0xAFFFFF));
}

TEST_F(BaseGeneConditionsTest, ARunButtonHandlerSetWhileHookedIsTheOneRunAfterTheCheck) {
    ShowOnFirstPage();
    Form->edA->SetText("A1");
    Form->SetRequiredFields("edA;Y");
    // The program gives OK another handler; hooking the run buttons again keeps that one, not the
    // handler OK had first.
    Form->btnOk->OnClick = rt::Handler<&TfrmCondTest::LogEnter>(Form.get());
    Form->SetRequiredFields("edA;Y");
    Form->Log.clear();
    rt::input::Click(Form->btnOk);
    EXPECT_EQ(Form->Log, "btnOk.Enter ");
}

TEST_F(BaseGeneConditionsTest, QueryChecksAlwaysAndPeriodOnlyWhenDown) {
    ShowOnFirstPage();
    Form->SetRequiredFields("edA;Y");
    // The query button checks every time, and its own click handler does not run while the check
    // fails.
    rt::input::Click(Form->btnQuery);
    EXPECT_EQ(Form->Log, "");
    EXPECT_TRUE(Form->CheckFailed());

    // The period button released by the click checks nothing.
    Form->btnPeriod->SetDown(true);
    Form->btnPeriod->SetDown(false);
    // OnRequiredExit stands in for the period button's click. The button is already up, so nothing
    // is checked and its own handler runs.
    Form->OnRequiredExit(Form->btnPeriod);
    EXPECT_EQ(Form->Log, "btnPeriod.Click ");

    // Down, with an empty field and the period page not shown: released, its tab hidden.
    Form->Log.clear();
    Form->btnPeriod->SetDown(true);
    // The button is down and the required field is empty, so it is released, the period tab is
    // hidden and its handler does not run.
    Form->OnRequiredExit(Form->btnPeriod);
    EXPECT_EQ(Form->Log, "");
    EXPECT_FALSE(Form->btnPeriod->Down());
    EXPECT_FALSE(Form->tsPeriod->TabVisible());
}

TEST_F(BaseGeneConditionsTest, EmptyTextsByMaskAndKind) {
    Form->meDate->SetEditMask("9999/99/99;1; ");
    // A masked edit showing only its literals counts as empty, and checking it does not change its
    // text.
    EXPECT_TRUE(Form->Conditions().IsEmptyText(Form->meDate)); // only the literals show
    Form->meDate->SetText("2024/01/05");
    EXPECT_FALSE(Form->Conditions().IsEmptyText(Form->meDate));
    EXPECT_EQ(Form->meDate->Text(), "2024/01/05"); // the text is kept
    Form->edA->SetText("   ");
    // Plain edits are empty when their text is blank after trimming. A combo box is empty with no
    // item chosen, and a checkbox never is.
    EXPECT_TRUE(Form->Conditions().IsEmptyText(Form->edA));
    EXPECT_FALSE(Form->Conditions().IsEmptyText(Form->chkC)); // no text at all: never empty
    Form->cboB->SetItemIndex(-1);
    EXPECT_TRUE(Form->Conditions().IsEmptyText(Form->cboB));
}

TEST_F(BaseGeneConditionsTest, ColoursAreRecordedPerWindowedControlAndPutBack) {
    // Colours are recorded by name for windowed controls without children. Controls with children
    // are searched instead of recorded, and controls that are not windowed, such as labels and
    // speed buttons, are left out.
    Form->Conditions().SaveColors(Form.get());
    const rt::TStringList& saved = *Form->Conditions().SavedColors();
    EXPECT_GE(saved.IndexOfName("edA"), 0);
    EXPECT_GE(saved.IndexOfName("btnOk"), 0);
    EXPECT_LT(saved.IndexOfName("pgOption"), 0);  // has children: searched instead
    EXPECT_LT(saved.IndexOfName("lblToday"), 0);  // not windowed
    EXPECT_LT(saved.IndexOfName("btnPeriod"), 0); // not windowed
    const rt::TColor before = Form->edA->Color();
    Form->edA->SetColor(rt::TColor(0x123456));
    Form->RestoreControlColors(Form.get());
    EXPECT_EQ(Form->edA->Color(), before);
}

TEST_F(BaseGeneConditionsTest, LeavingForCancelSkipsTheCheckInTheCurrentEdition) {
    Form->SetDateFields("meDate");
    ShowOnFirstPage();
    Form->meDate->SetFocus();
    Form->meDate->SetText("2024/02/30");
    Form->btnCancel->SetFocus();
    // edition::SkipChecksOnCancel decides at compile time whether moving the focus to Cancel skips
    // the date check or keeps the focus on the bad date.
    if constexpr (edition::SkipChecksOnCancel) {
        EXPECT_FALSE(Form->CheckFailed());
        EXPECT_EQ(Form->ActiveControl(), Form->btnCancel);
    } else {
        EXPECT_TRUE(Form->CheckFailed());
        EXPECT_EQ(Form->ActiveControl(), Form->meDate);
    }
}

// ---- selection panels ------------------------------------------------------------------------------------

std::string Fields(std::initializer_list<std::string> fields) {
    std::string text;
    for (const std::string& f : fields) {
        if (!text.empty()) text += ETX;
        text += f;
    }
    return text;
}

TEST_F(BaseGeneConditionsTest, PanelsAreCapturedAsTheirSavedValueLines) {
    Form->sp01->SetUserChoice(true);
    Form->sp01->BeginEdit()->SetText("A001");
    Form->sp01->FinalEdit()->SetText("A009");
    Form->sp03->AddRow({"A001", "x"});
    Form->sp03->AddRow({"A002"});
    Form->sp02->BeginEdit()->SetText("B");
    Form->sp02->FinalEdit()->SetText("C");
    std::string values;
    // A panel's line is its style name followed by its values, joined by ETX. A user-choice panel
    // gives its UserChoice flag, then its begin and end. A discrete panel gives one field of rows,
    // each with its cells joined by \x01 and ending in \x04. A range panel gives its begin and
    // end. sp02.UserChoice is a plain property on its own line.
    ASSERT_TRUE(Form->Conditions().Capture("sp01.style;sp03.Style;sp02.style;sp02.UserChoice;", values));
    EXPECT_EQ(values, Fields({"sp_UserChoice", "True", "A001", "A009"}) + "\r\n" +
                          Fields({"sp_Discrete", std::string("A001\x01x\x04") + "A002\x01\x04"}) + "\r\n" +
                          Fields({"sp_Range", "B", "C"}) + "\r\nTrue\r\n");
}

TEST_F(BaseGeneConditionsTest, ADateRangeIsStoredByItsRule) {
    Form->SetDateFields("sp02");
    Form->sp02->BeginEdit()->SetText("2026/12/09");
    Form->sp02->FinalEdit()->SetText("2026/12/31");
    std::string values;
    // No rules at all, or none for the panel: the dates are not kept.
    ASSERT_TRUE(Form->Conditions().Capture("sp02.style;", values));
    EXPECT_EQ(values, Fields({"sp_Range", ""}) + "\r\n");
    Form->DateRules()->Add(Fields({"1", "edOther", "Y", "1", "0", "0", "0", "D"}));
    ASSERT_TRUE(Form->Conditions().Capture("sp02.style;", values));
    EXPECT_EQ(values, Fields({"sp_Range", ""}) + "\r\n");

    // A rule for the beginning only: months, N 0, first day.
    Form->DateRules()->Add(Fields({"0", "sp02", "Y", "0", "1", "1", "0", "N", "0", "1", "2", "0", "D"}));
    ASSERT_TRUE(Form->Conditions().Capture("sp02.style;", values));
    EXPECT_EQ(values, Fields({"sp_Range", "20261201", "20261231"}) + "\r\n");

    // Ticked, but nothing entered at the beginning: it stays empty.
    Form->sp02->BeginEdit()->SetText("");
    ASSERT_TRUE(Form->Conditions().Capture("sp02.style;", values));
    EXPECT_EQ(values, Fields({"sp_Range", "", "20261231"}) + "\r\n");
}

TEST_F(BaseGeneConditionsTest, PanelsAreRestoredFromTheirLines) {
    const std::string props = "sp01.style;sp03.style;edA.text;";
    const std::string values = Fields({"sp_UserChoice", "False", "A001\x01x\x04"}) + "\r\n" +
                               Fields({"sp_Discrete", "B1\x04"
                                                      "B2\x04"}) +
                               "\r\nhere\r\n";
    // sp01's line restores UserChoice False and one row. The sp03 line splits at each \x04 into
    // two rows. The next line still reaches edA.
    ASSERT_TRUE(Form->RestoreConditions(props, values));
    EXPECT_FALSE(Form->sp01->UserChoice());
    ASSERT_EQ(Form->sp01->Rows().size(), 1u);
    EXPECT_EQ(Form->sp01->Rows()[0], (TPanelRow{"A001", "x"}));
    EXPECT_EQ(Form->sp03->Rows().size(), 2u);
    EXPECT_EQ(Form->edA->Text(), "here");
    EXPECT_EQ(Form->Restored, std::vector<std::string>{"edA=here"}); // not called for panels

    // A line of another style restores nothing and the restore goes on.
    ASSERT_TRUE(Form->RestoreConditions("sp03.style;edA.text;", Fields({"sp_Other", "x"}) + "\r\nnext\r\n"));
    EXPECT_EQ(Form->sp03->Rows().size(), 2u);
    EXPECT_EQ(Form->edA->Text(), "next");

    // A list that cannot be read ends the restore with false.
    EXPECT_FALSE(
        Form->RestoreConditions("sp03.style;edA.text;", Fields({"sp_Discrete", "B3"}) + "\r\nlast\r\n"));
    EXPECT_EQ(Form->edA->Text(), "next");
}

// Style 4 takes era years of three digits (2011 on) in a three-digit mask. A date shows one way however
// it came into the field: typed digit by digit or with separators, restored from a scheme, or put back in
// order by a range panel. Before, a restored era year below 100 showed as "93 /12/01".
TEST_F(BaseGeneConditionsTest, TheTwoDigitEraStyleShowsADateOneWay) {
    // In style 4, era years are shown as three digits and read as era plus 1911.
    Form->Style = 4;
    Form->SetDateFields("meDate,sp02");
    Form->Conditions().SetMonthFields("meMonth");
    ShowOnFirstPage();
    const struct {
        const char* Typed;
        const char* Shown;
        const char* Stored;
    } typed[] = {
        {"1130101", "113/01/01", "20240101"}, {"0931201", "093/12/01", "20041201"},
        {"93/12/1", "093/12/01", "20041201"}, {"99/12/31", "099/12/31", "20101231"},
        {"88/5/6", "088/05/06", "19990506"},
    };
    // Each case types into the mask digit by digit or with separators, then leaves the field. The
    // text is padded into the mask, 93/12/1 becoming 093/12/01, and it reads back as 20041201.
    for (const auto& c : typed) {
        SCOPED_TRACE(c.Typed);
        rt::input::Focus(Form->meDate);
        EXPECT_EQ(Form->meDate->EditMask(), "999/99/99;1; ");
        Form->meDate->SetText("");
        Form->meDate->SelectAll();
        rt::input::TypeText(c.Typed);
        rt::input::Focus(Form->edA);
        EXPECT_FALSE(Form->CheckFailed());
        EXPECT_EQ(rt::Trim(Form->meDate->Text()), c.Shown);
        EXPECT_EQ(NormalizeDate(Form->meDate->Text(), 4, "/"), c.Stored);
    }
    const struct {
        const char* Stored;
        const char* Shown;
    } restored[] = {{"20240105", "113/01/05"}, {"20041201", "093/12/01"}, {"19120101", "001/01/01"}};
    for (const auto& c : restored) {
        SCOPED_TRACE(c.Stored);
        // A restored date is shown in the same padded form, 19120101 giving 001/01/01 because 1912
        // minus 1911 is 1. It also reads back to the same stored digits.
        ASSERT_TRUE(Form->RestoreConditions("meDate.text;", std::string(c.Stored) + "\r\n"));
        EXPECT_EQ(Form->meDate->Text(), c.Shown);
        EXPECT_EQ(NormalizeDate(Form->meDate->Text(), 4, "/"), c.Stored);
    }
    ASSERT_TRUE(Form->RestoreConditions("meMonth.text;", "200412\r\n"));
    EXPECT_EQ(Form->meMonth->Text(), "093/12");
    // The range panel orders by the same reading: era 99 comes before era 113.
    ASSERT_TRUE(
        Form->RestoreConditions("sp02.style;", Fields({"sp_Range", "20240101", "20101231"}) + "\r\n"));
    EXPECT_EQ(Form->sp02->EditMask(), "999/99/99;1; ");
    rt::input::Focus(Form->sp02->BeginEdit());
    rt::input::Focus(Form->edA);
    EXPECT_EQ(Form->sp02->BeginEdit()->Text(), "099/12/31");
    EXPECT_EQ(Form->sp02->FinalEdit()->Text(), "113/01/01");
}

TEST_F(BaseGeneConditionsTest, ADateRangePanelIsRestoredInTheDateStyle) {
    Form->Style = 5;
    Form->SetDateFields("sp02");
    // Putting the panel in the date list gives it the date value type and the date order of style
    // 5.
    EXPECT_EQ(Form->sp02->ValueType(), vt_Date);
    EXPECT_EQ(Form->sp02->DateType(), dt_YYYMMDD);
    // 20261201 shows as 115/12/01, since 2026 minus 1911 is 115. The seven-digit 2026121 leaves
    // the end blank.
    ASSERT_TRUE(Form->RestoreConditions("sp02.style;", Fields({"sp_Range", "20261201", "2026121"}) + "\r\n"));
    EXPECT_EQ(Form->sp02->EditMask(), "999/99/99;1; ");
    EXPECT_EQ(Form->sp02->BeginEdit()->Text(), "115/12/01");
    EXPECT_TRUE(Form->Conditions().IsEmptyText(Form->sp02->FinalEdit())); // not eight digits: that side empty
}

TEST_F(BaseGeneConditionsTest, DateStylesGiveThePanelItsDateOrder) {
    const struct {
        int Style;
        TDateType Type;
    } cases[] = {{1, dt_YYYYMMDD}, {2, dt_MMDDYYYY}, {3, dt_DDMMYYYY},
                 {4, dt_YYMMDD},   {5, dt_YYYMMDD},  {7, dt_NoneCare}};
    // Each style maps to one panel date order, with style 7 giving dt_NoneCare. The form's
    // separator is copied to the panel's DateSign.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Style);
        Form->Style = c.Style;
        Form->Sep = "-";
        Form->SetDateFields("sp02,sp" + std::to_string(c.Style)); // a new list each time
        EXPECT_EQ(Form->sp02->DateType(), c.Type);
        EXPECT_EQ(Form->sp02->DateSign(), "-");
    }
}

TEST_F(BaseGeneConditionsTest, ABadDateInARangePanelFocusesThatEdit) {
    Form->SetDateFields("sp02");
    ShowOnFirstPage();
    Form->sp02->BeginEdit()->SetFocus();
    // Entering an edit of the range panel gives the panel the style's mask, here 9999/99/99.
    EXPECT_EQ(Form->sp02->EditMask(), "9999/99/99;1; ");
    // An empty beginning: the panel leaves the order alone and the end is checked.
    Form->sp02->FinalEdit()->SetText("2024/13/05");
    Form->Log.clear();
    // The begin is empty, so the order is not changed and the end is checked. Month 13 fails,
    // focus moves to the end edit and sp02's own OnExit does not run.
    Form->edA->SetFocus();
    EXPECT_TRUE(Form->CheckFailed());
    EXPECT_EQ(Form->ActiveControl(), Form->sp02->FinalEdit());
    EXPECT_EQ(Form->Log, "");
    Form->sp02->FinalEdit()->SetText("2024/12/05");
    Form->edA->SetFocus();
    // Once the end is valid, leaving the panel chains to sp02's own OnExit handler.
    EXPECT_FALSE(Form->CheckFailed());
    EXPECT_EQ(Form->Log, "sp02.Exit ");
}

TEST_F(BaseGeneConditionsTest, PanelsColourAndCheckTheirParts) {
    Form->Conditions().SaveColors(Form.get());
    const rt::TStringList& saved = *Form->Conditions().SavedColors();
    // A panel's parts are recorded as panel.part names such as sp02.edBegin, and the panel itself
    // is not recorded.
    for (const char* line : {"sp02.edBegin", "sp02.edFinal", "sp02.ListBox"})
        EXPECT_GE(saved.IndexOfName(line), 0);
    EXPECT_LT(saved.IndexOfName("sp02"), 0);
    const rt::TColor plain = Form->sp02->FinalEdit()->Color();

    // Part 2 colours only sp02's end edit. sp03 with part 9 colours both its list view and its
    // begin edit.
    Form->SetRequiredFields("sp02;Y;2,sp03;Y;9");
    EXPECT_EQ(Form->sp02->BeginEdit()->Color(), plain);
    EXPECT_EQ(Form->sp02->FinalEdit()->Color(), rt::TColor(0xAFFFFF));
    EXPECT_EQ(Form->sp03->ListView()->Color(), rt::TColor(0xAFFFFF));
    EXPECT_EQ(Form->sp03->BeginEdit()->Color(), rt::TColor(0xAFFFFF));

    ShowOnFirstPage();
    Form->sp02->BeginEdit()->SetText("A");
    // CheckRequired returns true when a check fails and focuses the part found wanting. Here that
    // is the empty end of sp02, then the empty list of sp03.
    EXPECT_TRUE(Form->Conditions().CheckRequired(Form->RequiredSpec())); // the end is empty
    EXPECT_EQ(Form->ActiveControl(), Form->sp02->BeginEdit());
    Form->sp02->FinalEdit()->SetText("B");
    EXPECT_TRUE(Form->Conditions().CheckRequired(Form->RequiredSpec())); // the list has no rows
    EXPECT_EQ(Form->ActiveControl(), Form->sp03->ListView());
    Form->sp03->AddRow({"L1"});
    EXPECT_FALSE(Form->Conditions().CheckRequired(Form->RequiredSpec()));

    // A new list puts back the colours that the old list's parts had.
    Form->SetRequiredFields("edA;Y");
    EXPECT_EQ(Form->sp02->FinalEdit()->Color(), plain);
}

TEST_F(BaseGeneConditionsTest, PanelValuesForAJob) {
    // values has bounds 1 to 2. Each panel value is an array whose element 0 marks its kind: EOT
    // for a range, ENQ for a whole list.
    rt::Variant values = rt::VarArrayCreate({1, 2});
    Form->sp02->SetEditMask("9999/99/99;1; ");
    Form->sp02->BeginEdit()->SetText("2024/01/05");
    Form->sp02->FinalEdit()->SetText("2024/02/05");
    // PutPanelValue copies the texts as they stand, separators included.
    Form->Conditions().PutPanelValue(Form->sp02, values, 1);
    EXPECT_EQ(rt::VarToStr(values[1][0]), std::string(1, EOT));
    EXPECT_EQ(rt::VarToStr(values[1][1]), "2024/01/05");
    // PutCleanPanelValue reads masked texts as dates, turning 2024/01/05 into 20240105.
    Form->PutCleanPanelValue(Form->sp02, values, "/", 2);
    EXPECT_EQ(rt::VarToStr(values[2][1]), "20240105");
    EXPECT_EQ(rt::VarToStr(values[2][2]), "20240205");

    // Without a mask the separator goes.
    Form->sp01->SetUserChoice(true);
    Form->sp01->BeginEdit()->SetText(" A-001 ");
    // Without a mask, the text is trimmed and the given separator removed, so " A-001 " becomes
    // A001.
    Form->PutCleanPanelValue(Form->sp01, values, "-", 1);
    EXPECT_EQ(rt::VarToStr(values[1][1]), "A001");

    // A list becomes the whole value for a negative index.
    Form->sp03->AddRow({"L-1", "one"});
    Form->sp03->AddRow({"L-2", "two"});
    rt::Variant whole;
    // A negative index makes the whole variant the list. Element 0 is ENQ, and the rows follow
    // from 1 with the separator taken out of their first cells, L-1 becoming L1. Other cells stay
    // as they are.
    Form->PutCleanPanelValue(Form->sp03, whole, "-", -1);
    ASSERT_EQ(whole.HighBound(), 2);
    EXPECT_EQ(rt::VarToStr(whole[0]), std::string(1, ENQ));
    EXPECT_EQ(rt::VarToStr(whole[1][0]), "L1");
    EXPECT_EQ(rt::VarToStr(whole[2][1]), "two");
    // PutPanelValue fills the same shape but keeps first cells as typed, so L-2 stays L-2.
    Form->Conditions().PutPanelValue(Form->sp03, whole, -1);
    EXPECT_EQ(rt::VarToStr(whole[2][0]), "L-2");
}

} // namespace
} // namespace kvx
