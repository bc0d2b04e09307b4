// The date-rule editor: in the scheme-save dialog (the rules a saved scheme applies to the dates it
// stores) and on the job form's periodic page (the rules a periodic job carries), with a report form
// whose date fields are a range panel, a date edit named by a condition text and one that is not.
#include "Store.h"
#include "automation/ComObj.h"
#include "automation/Dispatch.h"
#include "common/ServerInstall.h"
#include "controls/DBLabel.h"
#include "controls/QvEdits.h"
#include "controls/SelectPanel.h"
#include "controls/StateControls.h"
#include "core/SysUtils.h"
#include "data/ClientDataSet.h"
#include "data/SocketConnection.h"
#include "framework/BaseOpt.h"
#include "framework/DateRuleEditor.h"
#include "framework/GeneConditionCF.h"
#include "rtti/Publish.h"
#include "support/LibStrs.h"
#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/FormResource.h"
#include "ui/Forms.h"
#include "ui/Input.h"
#include "ui/Mask.h"
#include "ui/Spin.h"
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <functional>

namespace kvx {

// A report on the job form with three conditions: a receipt-date range, a document date and a remark.
// A due date (edX) is a date field no condition text names; edGone names nothing at all.
class TfrmRuleTest : public TfrmBaseOpt {
    KVRT_CLASS(TfrmRuleTest, TfrmBaseOpt)
public:
    explicit TfrmRuleTest(rt::TComponent* AOwner) : TfrmBaseOpt(AOwner) {}

    TSelectPanel* sp02 = nullptr;
    rt::TMaskEdit* ed03 = nullptr;
    rt::TEdit* ed04 = nullptr;
    rt::TMaskEdit* edX = nullptr;
    TDBLabel* lblX = nullptr;

    void InitSettings() override {
        TfrmBaseOpt::InitSettings();
        SetConditionCount(3);
        SetDateFields("sp02,ed03,edX,edGone");
    }
    bool GetConditionText(rt::Variant& Values, int Count) override {
        if (!TfrmBaseOpt::GetConditionText(Values, Count)) return false;
        Values[1] = rt::VarArrayOf({rt::Variant("入库日期"), rt::Variant("sp02")});
        Values[2] = rt::VarArrayOf({rt::Variant("单据日期"), rt::Variant("ed03")});
        Values[3] = rt::VarArrayOf({rt::Variant("备注"), rt::Variant("ed04")});
        return true;
    }
    bool GetConditionInfo(rt::Variant& Values, int Count) override {
        if (!TfrmBaseOpt::GetConditionInfo(Values, Count)) return false;
        PutDateRangeValue(sp02->BeginEdit()->Text(), sp02->FinalEdit()->Text(), 1, Values);
        Values[2] = rt::Variant(NormalizeDate(ed03->Text(), true, ""));
        Values[3] = rt::Variant(ed04->Text());
        return true;
    }
    void SetHostApp(const rt::Variant& host) { Host().SetApp(host); }
    using TfrmBaseOpt::BuildDynamicDescriptors;
    using TfrmBaseOpt::BuildDynamicFieldList;
    const rt::Variant& JobParams() const { return FJobParams; }
};

KVRT_PUBLISHED(TfrmRuleTest) {
    P.Field("sp02", &TfrmRuleTest::sp02);
    P.Field("ed03", &TfrmRuleTest::ed03);
    P.Field("ed04", &TfrmRuleTest::ed04);
    P.Field("edX", &TfrmRuleTest::edX);
    P.Field("lblX", &TfrmRuleTest::lblX);
}

namespace {

const char* const kRuleTestResource = R"(inherited frmKtvRuleTest: TfrmRuleTest
  inherited pgOption: TExtPageControl
    inherited tsOption1: TTabSheet
      object sp02: TSelectPanel
        Left = 8
        Top = 8
        Width = 287
        Height = 52
        Caption = '选择入库日期'
        TabOrder = 0
        Style = sp_Range
      end
      object ed03: TMaskEdit
        Left = 8
        Top = 70
        TabOrder = 1
      end
      object ed04: TEdit
        Left = 8
        Top = 96
        TabOrder = 2
      end
      object lblX: TDBLabel
        Left = 8
        Top = 126
        Caption = '到期日'
        FocusControl = edX
      end
      object edX: TMaskEdit
        Left = 80
        Top = 122
        TabOrder = 3
      end
    end
  end
end
)";

[[maybe_unused]] const bool kRegistered =
    rt::RegisterFormResource("TfrmRuleTest", kRuleTestResource, "RuleTest.dfm");

class MinimalHost : public rt::TAutoObject {
public:
    MinimalHost() {
        AddMethod("VersionType", [](std::vector<rt::Variant>&) { return rt::Variant(2); });
    }
};

// A descriptor from its fields.
std::string Rule(std::initializer_list<const char*> fields) {
    std::string text;
    for (const char* f : fields) {
        if (!text.empty()) text += ETX;
        text += f;
    }
    return text;
}

class DateRuleTest : public ::testing::Test {
protected:
    explicit DateRuleTest(const std::string& UICodePage = "936") : Install("127.0.0.1", 7311, UICodePage) {
        rt::HeadlessDialogs()->Reset();
        {
            // The user may run the program (without rights the form closes itself).
            appsrv::TStore store(Install.Path() + "/appserver.db");
            store.PutRights("*", "796", "*", {"Y,Y,Y,Y,YYYYYYNY,Y", "", "", "", {}});
        }
        Form = rt::New<TfrmRuleTest>(nullptr);
        Form->SetModulePath("/opt/kvx/KTVR08C.so");
        Form->SetHostApp(rt::Variant(rt::DispatchPtr(std::make_shared<MinimalHost>())));
        EXPECT_TRUE(Form->SetParams(rt::VarArrayOf({"796", "C1", "DB1", 0, ""}))) << Form->ErrorText();
        Form->Show();
    }
    ~DateRuleTest() override {
        rt::HeadlessDialogs()->Reset();
        if (Form) rt::Free(Form.get());
        rt::Application->ProcessMessages();
    }

    // Opens the scheme-save dialog through the scheme button and plays the user in it.
    void InDialog(std::function<void(TfrmGeneCondition&)> user) {
        rt::HeadlessDialogs()->SetModalHandler("TfrmGeneCondition", [user](rt::TCustomForm& form) {
            auto& dialog = dynamic_cast<TfrmGeneCondition&>(form);
            user(dialog);
            if (dialog.ModalResult() == rt::mrNone) dialog.SetModalResult(rt::mrCancel);
        });
        rt::input::Click(Form->btnInsert);
    }
    std::vector<std::string> Rules() const {
        std::vector<std::string> lines;
        for (int i = 0; i < Form->DateRules()->Count(); ++i) lines.push_back(Form->DateRules()->Get(i));
        return lines;
    }
    // The value lines the server stored for the scheme Name.
    std::string StoredValues(const std::string& Name) {
        rt::Variant server = rt::CreateOleObject("ReportCounterS.dmReportCounter");
        rt::OleCall(server, "LoadTable", {rt::VarArrayOf({rt::Variant("796"), rt::Variant("KTVR08")})});
        rt::TOwnedPtr<rt::TSocketConnection> conn(rt::New<rt::TSocketConnection>(nullptr));
        conn->SetAppServer(server);
        rt::TOwnedPtr<rt::TClientDataSet> ds(rt::New<rt::TClientDataSet>(nullptr));
        ds->SetRemoteServer(conn.get());
        ds->SetProviderName("pvdConSave");
        ds->Open();
        for (ds->First(); !ds->Eof(); ds->Next())
            if (ds->FieldByName("NCONDITION").AsString() == Name)
                return ds->FieldByName("VCONDITION").AsString();
        return "(no scheme " + Name + ")";
    }

    kvxtest::ServerInstall Install;
    rt::TComponentPtr<TfrmRuleTest> Form;
};

std::vector<std::string> Items(rt::TCustomComboBox* combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo->Items()->Count(); ++i) items.push_back(combo->Items()->Strings(i));
    return items;
}

// The report's own date fields get a rule each, in the order declared: a panel a range, an edit named
// by a condition text that text's caption, an edit no text names its data label's caption. The
// framework's date fields and names without a component get none.
TEST_F(DateRuleTest, TheDialogOffersARuleForEachOfTheReportsDateFields) {
    ASSERT_EQ(Form->DateFields(), "sp02,ed03,edX,edGone,edDate,meStartDate,meEndDate,edPrintDate");
    Form->DateRules()->Add("left over from an earlier dialog");
    std::vector<std::string> items;
    bool groupEnabled = false, rangeShown = false, singleShown = true;
    InDialog([&](TfrmGeneCondition& d) {
        items = Items(d.cbodatecondition);
        groupEnabled = d.gbDateFields->Enabled();
        rangeShown = d.pnSp->Visible();
        singleShown = d.pnEdit->Visible();
        EXPECT_EQ(d.cbodatecondition->ItemIndex(), 0);
    });
    EXPECT_EQ(items, (std::vector<std::string>{"选择入库日期", "单据日期", "到期日"}));
    EXPECT_EQ(Rules(), (std::vector<std::string>{
                           Rule({"0", "sp02", "N", "0", "0", "0", "0", "N", "0", "0", "0", "0", "D"}),
                           Rule({"1", "ed03", "N", "0", "0", "0", "0", "D"}),
                           Rule({"1", "edX", "N", "0", "0", "0", "0", "D"}),
                       }));
    EXPECT_TRUE(groupEnabled);
    EXPECT_TRUE(rangeShown);
    EXPECT_FALSE(singleShown);

    // Date fields that are all the framework's: nothing to choose, the group is disabled.
    items = {"?"};
    rt::HeadlessDialogs()->SetModalHandler("TfrmGeneCondition", [&](rt::TCustomForm& form) {
        auto& d = dynamic_cast<TfrmGeneCondition&>(form);
        items = Items(d.cbodatecondition);
        groupEnabled = d.gbDateFields->Enabled();
    });
    ShowSchemeSaveDialog("edDate,meStartDate,meEndDate,edPrintDate", *Form, 4);
    EXPECT_EQ(items, std::vector<std::string>{});
    EXPECT_FALSE(groupEnabled);
    EXPECT_EQ(Rules(), std::vector<std::string>{});
}

// Loading a rule into the editors: which panel shows, what the editors hold, which are open, and what
// the rule reads like afterwards (a descriptor whose numbers do not read loads as zeros and first items;
// an appended condition index is dropped).
TEST_F(DateRuleTest, LoadingARuleFillsAndOpensTheEditors) {
    struct Case {
        const char* what;
        std::string rule;
        bool range;
        // Per side (single, or begin and end): ticked, N, unit, operation, M, then which of N, unit,
        // operation and M are enabled ("1111").
        std::vector<std::string> sides;
        std::string stored;
    };
    const Case cases[] = {
        {"single, months back, add days",
         Rule({"1", "ed03", "Y", "-1", "1", "0", "-3", "D"}),
         false,
         {"Y -1 1 0 -3 1111"},
         Rule({"1", "ed03", "Y", "-1", "1", "0", "-3", "D"})},
        {"single, last day: M closed",
         Rule({"1", "ed03", "Y", "2", "0", "2", "5", "D"}),
         false,
         {"Y 2 0 2 5 1110"},
         Rule({"1", "ed03", "Y", "2", "0", "2", "5", "D"})},
        {"single, not ticked: all closed",
         Rule({"1", "ed03", "N", "4", "1", "0", "0", "D"}),
         false,
         {"N 4 1 0 0 0000"},
         Rule({"1", "ed03", "N", "4", "1", "0", "0", "D"})},
        {"range, beginning only",
         Rule({"0", "sp02", "Y", "0", "1", "1", "0", "N", "1", "0", "2", "0", "D", "1"}),
         true,
         {"Y 0 1 1 0 1110", "N 1 0 2 0 0000"},
         Rule({"0", "sp02", "Y", "0", "1", "1", "0", "N", "1", "0", "2", "0", "D"})},
        {"single, unreadable numbers",
         Rule({"1", "ed03", "Y", "x", "7", "-1", "1e3", "D", "2"}),
         false,
         {"Y 0 0 0 0 1111"},
         Rule({"1", "ed03", "Y", "0", "0", "0", "0", "D"})},
        {"single, out of the editors' limits",
         Rule({"1", "ed03", "Y", "100", "1", "1", "-1000", "D"}),
         false,
         {"Y 0 1 1 0 1110"},
         Rule({"1", "ed03", "Y", "0", "1", "1", "0", "D"})},
        {"year-month: N only",
         Rule({"1", "edM", "Y", "3", "1", "0", "0", "M"}),
         false,
         {"Y 3 1 0 0 1000"},
         Rule({"1", "edM", "Y", "3", "1", "0", "0", "M"})},
        {"too few fields",
         Rule({"1", "ed03"}),
         false,
         {"N 0 0 0 0 0000"},
         Rule({"1", "ed03", "N", "0", "0", "0", "0", ""})},
    };
    auto side = [](TBitCheckBox* check, rt::TSpinEdit* n, rt::TComboBox* unit, rt::TComboBox* op,
                   rt::TSpinEdit* m) {
        std::string s = std::string(check->Checked() ? "Y" : "N") + " " + n->Text() + " " +
                        std::to_string(unit->ItemIndex()) + " " + std::to_string(op->ItemIndex()) + " " +
                        m->Text() + " ";
        for (rt::TControl* c : std::initializer_list<rt::TControl*>{n, unit, op, m})
            s += c->Enabled() ? "1" : "0";
        return s;
    };
    InDialog([&](TfrmGeneCondition& d) {
        for (const Case& c : cases) {
            Form->DateRules()->Put(1, c.rule);
            rt::input::ChooseItem(d.cbodatecondition, 0);
            rt::input::ChooseItem(d.cbodatecondition, 1);
            EXPECT_EQ(d.pnSp->Visible(), c.range) << c.what;
            EXPECT_EQ(d.pnEdit->Visible(), !c.range) << c.what;
            std::vector<std::string> sides;
            if (c.range) {
                sides.push_back(
                    side(d.spDate_B, d.seSetDay_B1, d.cboSetDay_B1, d.cboSetDay_B2, d.seSetDay_B2));
                sides.push_back(
                    side(d.spDate_E, d.seSetDay_E1, d.cboSetDay_E1, d.cboSetDay_E2, d.seSetDay_E2));
            } else {
                sides.push_back(side(d.edSetDate, d.seSetDay1, d.cboSetDay1, d.cboSetDay2, d.seSetDay2));
            }
            EXPECT_EQ(sides, c.sides) << c.what;
            EXPECT_EQ(Form->DateRules()->Get(1), c.stored) << c.what;
            EXPECT_FALSE(d.RuleEditing()) << c.what;
        }
    });
}

// What the user does in the editors is stored at once, while loading a rule stores nothing but the rule
// itself; a spin edit left with a text that is no non-zero number shows 0.
TEST_F(DateRuleTest, TheUsersChangesAreStoredAsTheyAreMade) {
    std::vector<std::string> seen;
    InDialog([&](TfrmGeneCondition& d) {
        rt::input::ChooseItem(d.cbodatecondition, 1); // the document date
        EXPECT_FALSE(d.seSetDay1->Enabled());
        rt::input::Click(d.edSetDate);
        seen.push_back(Form->DateRules()->Get(1));
        EXPECT_TRUE(d.seSetDay1->Enabled());
        EXPECT_TRUE(d.RuleEditing());
        rt::input::Focus(d.seSetDay1);
        d.seSetDay1->SelectAll();
        rt::input::TypeText("-2");
        rt::input::ChooseItem(d.cboSetDay1, 1);
        seen.push_back(Form->DateRules()->Get(1));
        rt::input::Focus(d.cboSetDay2);
        rt::input::ChooseItem(d.cboSetDay2, 2);
        EXPECT_FALSE(d.seSetDay2->Enabled());
        rt::input::ChooseItem(d.cboSetDay2, 0);
        EXPECT_TRUE(d.seSetDay2->Enabled());
        rt::input::Focus(d.seSetDay2);
        d.seSetDay2->SelectAll();
        rt::input::TypeText("-");
        // A lone minus is no number yet: the rule, which a scheme or job could take right now, says 0.
        EXPECT_EQ(Form->DateRules()->Get(1), Rule({"1", "ed03", "Y", "-2", "1", "0", "0", "D"}));
        rt::input::Focus(d.seSetDay1); // leaving "-" behind
        EXPECT_EQ(d.seSetDay2->Text(), "0");
        seen.push_back(Form->DateRules()->Get(1));
        // Another field and back: the rule stays as the user left it.
        rt::input::ChooseItem(d.cbodatecondition, 0);
        rt::input::ChooseItem(d.cbodatecondition, 1);
        EXPECT_EQ(d.seSetDay1->Text(), "-2");
        seen.push_back(Form->DateRules()->Get(1));
        // Unticked by the user: stored with flag N, the editors closed.
        rt::input::Click(d.edSetDate);
        EXPECT_FALSE(d.seSetDay1->Enabled());
        seen.push_back(Form->DateRules()->Get(1));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{
                        Rule({"1", "ed03", "Y", "0", "0", "0", "0", "D"}),
                        Rule({"1", "ed03", "Y", "-2", "1", "0", "0", "D"}),
                        Rule({"1", "ed03", "Y", "-2", "1", "0", "0", "D"}),
                        Rule({"1", "ed03", "Y", "-2", "1", "0", "0", "D"}),
                        Rule({"1", "ed03", "N", "-2", "1", "0", "0", "D"}),
                    }));
}

// A blank name is refused with a message and the focus back in the name; Cancel answers three empty
// texts and saves nothing.
TEST_F(DateRuleTest, ABlankNameIsRefusedAndCancelAnswersEmptyTexts) {
    bool focusedName = false;
    rt::Variant answer;
    rt::HeadlessDialogs()->SetModalHandler("TfrmGeneCondition", [&](rt::TCustomForm& form) {
        auto& d = dynamic_cast<TfrmGeneCondition&>(form);
        d.edConName->SetText("  ");
        rt::input::Click(d.btnOk);
        focusedName = d.ActiveControl() == d.edConName;
        EXPECT_EQ(d.ModalResult(), rt::mrNone);
        rt::input::Click(d.btnCancel);
    });
    answer = ShowSchemeSaveDialog(Form->DateFields(), *Form, 4);
    std::vector<std::string> texts;
    for (const auto& dlg : rt::HeadlessDialogs()->Dialogs()) texts.push_back(rt::TrimRight(dlg.Text));
    EXPECT_EQ(texts, std::vector<std::string>{"方案名不可空白!"});
    EXPECT_TRUE(focusedName);
    ASSERT_TRUE(answer.IsArray());
    ASSERT_EQ(answer.HighBound() - answer.LowBound(), 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(rt::Variant(answer[i]).IsText()) << i;
        EXPECT_EQ(answer[i].AsString(), "") << i;
    }

    rt::HeadlessDialogs()->SetModalHandler("TfrmGeneCondition", [&](rt::TCustomForm& form) {
        auto& d = dynamic_cast<TfrmGeneCondition&>(form);
        d.edConName->SetText("周报");
        rt::input::Click(d.btnOk);
    });
    answer = ShowSchemeSaveDialog("sp02,edDate", *Form, 1);
    EXPECT_EQ(rt::VarToStr(answer[0]), "周报");
    EXPECT_EQ(rt::VarToStr(answer[1]), "sp02,edDate");
    EXPECT_EQ(answer[2].VarType(), rt::varBoolean);
    EXPECT_FALSE(answer[2].AsBoolean());
}

// The whole path: a range rule for the beginning only (months, N 0, first day) set in the dialog, the
// scheme saved through the scheme button, and the dates the server holds for it.
TEST_F(DateRuleTest, ASavedSchemeStoresTheDatesShiftedByItsRules) {
    Form->sp02->BeginEdit()->SetText("2026/12/09");
    Form->sp02->FinalEdit()->SetText("2026/12/31");
    Form->ed03->SetText("2026/12/09");
    Form->ed04->SetText("x");
    InDialog([&](TfrmGeneCondition& d) {
        ASSERT_EQ(d.cbodatecondition->ItemIndex(), 0);
        rt::input::Click(d.spDate_B);
        rt::input::ChooseItem(d.cboSetDay_B1, 1);
        rt::input::ChooseItem(d.cboSetDay_B2, 1);
        // The document date: a week on, the last day of that week.
        rt::input::ChooseItem(d.cbodatecondition, 1);
        rt::input::Click(d.edSetDate);
        rt::input::Focus(d.seSetDay1);
        d.seSetDay1->SelectAll();
        rt::input::TypeText("1");
        rt::input::ChooseItem(d.cboSetDay2, 2);
        d.edConName->SetText("本月");
        rt::input::Click(d.btnOk);
    });
    const std::string stored = StoredValues("本月");
    EXPECT_NE(stored.find(std::string("sp_Range") + ETX + "20261201" + ETX + "20261231\r\n"),
              std::string::npos)
        << stored;
    EXPECT_NE(stored.find("\r\n20261219\r\n"), std::string::npos) << stored; // ed03
    EXPECT_NE(stored.find("\r\nx\r\n"), std::string::npos) << stored;        // ed04 as typed
}

// The job form: its rules come from the report's date fields that condition texts name (the due date,
// named by none, gets no rule); the user's range rule travels as element 4 with the index of its
// condition appended, and moves the range to the week of the first run.
TEST_F(DateRuleTest, AJobCarriesItsRulesWithTheirConditionIndexesAndMovesTheDatesToTheFirstRun) {
    Form->BuildDynamicDescriptors(TDateRuleEditor::ConditionTexts(*Form));
    ASSERT_NE(Form->DynamicFields(), nullptr);
    EXPECT_EQ(Items(Form->cbocondition), (std::vector<std::string>{"选择入库日期", "单据日期"}));
    EXPECT_EQ(Form->DynamicFields()->Count(), 2);
    EXPECT_TRUE(Form->gbDynamicFields->Enabled());
    EXPECT_TRUE(Form->pnSp->Visible());
    EXPECT_FALSE(Form->pnEdit->Visible());

    // On the periodic page: the receipt dates run from the first to the last day of the run's week.
    Form->tsPeriodOption->SetTabVisible(true);
    Form->pgOption->SetActivePage(Form->tsPeriodOption);
    rt::input::Click(Form->spChangeDate_B);
    rt::input::ChooseItem(Form->cboDay_B2, 1);
    EXPECT_FALSE(Form->seDay_B2->Enabled());
    rt::input::Click(Form->spChangeDate_E);
    rt::input::ChooseItem(Form->cboDay_E2, 2);
    EXPECT_EQ(Form->DynamicFields()->Get(0),
              Rule({"0", "sp02", "Y", "0", "0", "1", "0", "Y", "0", "0", "2", "0", "D"}));
    // The document date: a month back, as typed.
    rt::input::ChooseItem(Form->cbocondition, 1);
    EXPECT_TRUE(Form->pnEdit->Visible());
    rt::input::Click(Form->edChangeDate);
    rt::input::Focus(Form->seDay1);
    Form->seDay1->SelectAll();
    rt::input::TypeText("-1");
    rt::input::ChooseItem(Form->cboDay1, 1);
    rt::input::Focus(Form->cboDay2); // leaving the spin edit
    EXPECT_EQ(Form->DynamicFields()->Get(1), Rule({"1", "ed03", "Y", "-1", "1", "0", "0", "D"}));

    Form->sp02->BeginEdit()->SetText("2026/11/01");
    Form->sp02->FinalEdit()->SetText("2026/11/30");
    Form->ed03->SetText("2026/11/15");
    Form->ed04->SetText("x");
    Form->edPrintDate->SetText("2026/12/01");
    ASSERT_TRUE(Form->BuildJobParams()) << Form->MessageIDs();
    const rt::Variant texts = Form->JobParams()[1];
    const rt::Variant list = Form->BuildDynamicFieldList(texts);
    ASSERT_TRUE(list.IsArray());
    ASSERT_EQ(list.HighBound(), 2);
    EXPECT_EQ(list[0].AsInteger(), 2);
    EXPECT_EQ(rt::VarToStr(list[1]),
              Rule({"0", "sp02", "Y", "0", "0", "1", "0", "Y", "0", "0", "2", "0", "D", "1"}));
    EXPECT_EQ(rt::VarToStr(list[2]), Rule({"1", "ed03", "Y", "-1", "1", "0", "0", "D", "2"}));

    // A weekly job whose first run is Wednesday 2026/12/16.
    const rt::Variant values = ApplyDynamicDates(
        rt::VarArrayOf({rt::Variant(0), Form->JobParams()[2], rt::Variant(), list}), "20261216");
    ASSERT_TRUE(values.IsArray());
    EXPECT_EQ(rt::VarToStr(values[1][1]), "20261213");
    EXPECT_EQ(rt::VarToStr(values[1][2]), "20261219");
    EXPECT_EQ(rt::VarToStr(values[2]), "20261116");
    EXPECT_EQ(rt::VarToStr(values[3]), "x");

    // The index goes with the job only: the form's rules are unchanged, and another submission (or a
    // preview before it) sends the same list.
    EXPECT_EQ(Form->DynamicFields()->Get(1), Rule({"1", "ed03", "Y", "-1", "1", "0", "0", "D"}));
    const rt::Variant again = Form->BuildDynamicFieldList(texts);
    for (int i = 1; i <= 2; ++i) EXPECT_EQ(rt::VarToStr(again[i]), rt::VarToStr(list[i]));
    rt::input::ChooseItem(Form->cboDay2, 1);
    EXPECT_EQ(Form->DynamicFields()->Get(1), Rule({"1", "ed03", "Y", "-1", "1", "1", "0", "D"}));
}

// Without date fields of its own the group is disabled and the job carries an empty list.
TEST_F(DateRuleTest, AJobFormWithoutDateFieldsOffersNoRules) {
    Form->SetDateFields("edDate,meStartDate,meEndDate,edPrintDate");
    Form->BuildDynamicDescriptors(TDateRuleEditor::ConditionTexts(*Form));
    EXPECT_EQ(Items(Form->cbocondition), std::vector<std::string>{});
    EXPECT_FALSE(Form->gbDynamicFields->Enabled());
    const rt::Variant list = Form->BuildDynamicFieldList(rt::Variant());
    ASSERT_TRUE(list.IsArray());
    EXPECT_EQ(list.HighBound(), 0);
    EXPECT_EQ(list[0].AsInteger(), 0);
}

// The periodic page filled for a weekly job on Fridays from 2026/12/09 at 08:00, with the receipt dates
// of its runs moved by a rule of weeks (the week before the run) or of months (the run's month).
class PreviewTest : public DateRuleTest {
protected:
    explicit PreviewTest(const std::string& UICodePage = "936") : DateRuleTest(UICodePage) {}

    void FillWeeklyJob() {
        rt::input::Click(Form->btnPeriod);
        ASSERT_TRUE(Form->btnPeriod->Down());
        Form->meStartDate->SetText("2026/12/09");
        Form->sePeriodHour->SetText("8");
        rt::input::Check(Form->rdoEveryWeek);
        Form->cboDayofWeek->SetItemIndex(5);
        Form->sp02->BeginEdit()->SetText("2026/11/01");
        Form->sp02->FinalEdit()->SetText("2026/11/30");
        Form->ed03->SetText("2026/11/15");
        Form->ed04->SetText("x");
        Form->edPrintDate->SetText("2026/12/01");
        rt::input::ChooseItem(Form->cbocondition, 0);
    }
    // Weeks: Sunday to Saturday of the week before the run; months: first to last day of its month.
    void MoveReceiptDates(bool Months) {
        const auto side = [&](TBitCheckBox* flag, TQvSpinEdit* n, rt::TComboBox* unit, rt::TComboBox* op,
                              int opItem) {
            if (!flag->Checked()) rt::input::Click(flag);
            rt::input::Focus(n);
            n->SelectAll();
            rt::input::TypeText(Months ? "0" : "-1");
            rt::input::ChooseItem(unit, Months ? 1 : 0);
            rt::input::ChooseItem(op, opItem);
        };
        side(Form->spChangeDate_B, Form->seDay_B1, Form->cboDay_B1, Form->cboDay_B2, 1);
        side(Form->spChangeDate_E, Form->seDay_E1, Form->cboDay_E1, Form->cboDay_E2, 2);
    }
    std::vector<std::string> Preview() {
        rt::input::Click(Form->btnPreviewRuns);
        std::vector<std::string> items;
        for (int i = 0; i < Form->lbPreviewRuns->Items()->Count(); ++i)
            items.push_back(Form->lbPreviewRuns->Items()->Strings(i));
        return items;
    }
};

// The preview on the periodic page: the next runs as the server computes them from the job the form
// would send, each with the receipt dates its rule gives, and the overlaps of a rule that covers the
// run's whole month on a weekly job.
TEST_F(PreviewTest, ThePreviewListsTheNextRunsWithTheirDatesAndWarnings) {
    ASSERT_NE(Form->lbPreviewRuns, nullptr);
    EXPECT_FALSE(Form->lbPreviewRuns->Visible());
    FillWeeklyJob();
    MoveReceiptDates(false);
    std::vector<std::string> shown = Preview();
    ASSERT_TRUE(Form->lbPreviewRuns->Visible());
    ASSERT_EQ(shown.size(), 10u) << (shown.empty() ? "" : shown[0]);
    EXPECT_EQ(shown[0].rfind("1. ", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find("08:00   入库日期: 2026/11/29 - 2026/12/05"), std::string::npos) << shown[0];
    EXPECT_NE(shown[9].find("入库日期: 2027/01/31 - 2027/02/06"), std::string::npos) << shown[9];
    // The form has grown to show the list whole.
    EXPECT_LE(Form->lbPreviewRuns->Top() + Form->lbPreviewRuns->Height(),
              Form->tsPeriodOption->ClientHeight());

    // The run's month instead: the Fridays of December cover it again and again.
    MoveReceiptDates(true);
    shown = Preview();
    ASSERT_GT(shown.size(), 10u);
    EXPECT_NE(shown[0].find("入库日期: 2026/12/01 - 2026/12/31"), std::string::npos) << shown[0];
    EXPECT_EQ(shown[10], "! 入库日期: 第 1 次与第 2 次运行重复涵盖 2026/12/01 至 2026/12/31");

    // A job the server refuses: the reason in one line.
    if constexpr (edition::HourlyCycle) {
        rt::input::Check(Form->rbEveryHour);
        auto* hours = dynamic_cast<rt::TCustomEdit*>(Form->FindComponent("edEveryHour"));
        ASSERT_NE(hours, nullptr);
        hours->SetText("0");
        shown = Preview();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("无法预览: ", 0), 0u) << shown[0];
        EXPECT_NE(shown[0], "无法预览: 作业参数不完整");
        rt::input::Check(Form->rdoEveryWeek);
    }
    // A job with an empty required field: incomplete, in the form's own words (the server is not asked).
    Form->meStartDate->SetText("");
    shown = Preview();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "无法预览: 作业参数不完整");

    // Switched off and on again (the start date goes back to today): the old preview is gone.
    rt::input::Click(Form->btnPeriod);
    rt::input::Click(Form->btnPeriod);
    ASSERT_TRUE(Form->btnPeriod->Down());
    EXPECT_FALSE(Form->lbPreviewRuns->Visible());
    EXPECT_EQ(Form->lbPreviewRuns->Items()->Count(), 0);
}

// A preview builds the job the form would send without changing the form: OK after it sends each rule
// with one condition index, as OK alone does.
TEST_F(PreviewTest, APreviewLeavesTheRulesOfTheNextJobAsTheyWere) {
    FillWeeklyJob();
    MoveReceiptDates(false);
    const std::string rule = Form->DynamicFields()->Get(0);
    ASSERT_EQ(Preview().size(), 10u);
    EXPECT_EQ(Form->DynamicFields()->Get(0), rule);
    ASSERT_TRUE(Form->BuildJobParams()) << Form->MessageIDs();
    EXPECT_EQ(rt::VarToStr(Form->JobParams()[4][1]), rule + ETX + "1");
}

// On a traditional-Chinese screen the answer's texts are converted, its run moments stay moments.
class PreviewBig5Test : public PreviewTest {
protected:
    PreviewBig5Test() : PreviewTest("950") {}
};

TEST_F(PreviewBig5Test, TheTextsAreConvertedForTheScreen) {
    FillWeeklyJob();
    MoveReceiptDates(true);
    const std::vector<std::string> shown = Preview();
    ASSERT_GT(shown.size(), 10u) << (shown.empty() ? "" : shown[0]);
    EXPECT_NE(shown[0].find("08:00   入庫日期: 2026/12/01 - 2026/12/31"), std::string::npos) << shown[0];
    // Without a language file the built-in wording, converted.
    EXPECT_EQ(shown[10], "! 入庫日期: 第 1 次與第 2 次運行重複涵蓋 2026/12/01 至 2026/12/31");
}

} // namespace
} // namespace kvx
