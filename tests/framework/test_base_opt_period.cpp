// The periodic page of the job form in-process: each cycle mode and cycle range as the period array and
// first run of the job sent, the required fields of the cycle modes, the field corrections, the hours
// field's key filter, the end date check, the moment fields on a page change, and the edition without
// the hourly cycle.
#include "JobFormTest.h"
#include "automation/Dispatch.h"
#include "common/ServerInstall.h"
#include "controls/QvEdits.h"
#include "controls/StateControls.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "framework/BaseOpt.h"
#include "kvx/Edition.h"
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
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <set>

namespace kvx {

// A job form with one condition page before the system page and a report page after it, its date
// style fixed by the test.
class TfrmPeriodTest : public test::PreparedJobForm<TfrmBaseOpt> {
    KVRT_CLASS(TfrmPeriodTest, TfrmBaseOpt)
public:
    explicit TfrmPeriodTest(rt::TComponent* AOwner) : PreparedJobForm(AOwner) {}
    int Style = 1;
    int ConditionDateStyle() override { return Style; }
    std::string ConditionDateSeparator() override { return "/"; }
    const std::string& CycleRequired() const { return FCycleRequired; }
};

KVRT_PUBLISHED(TfrmPeriodTest) {}

namespace {

const char* const kPeriodTestResource = R"(inherited frmPeriodTest: TfrmPeriodTest
  inherited pgOption: TExtPageControl
    inherited tsOption1: TTabSheet
      object ed01: TEdit
        TabOrder = 0
      end
    end
    object tsReport: TTabSheet
      Caption = 'report'
    end
  end
end
)";

[[maybe_unused]] const bool kRegistered =
    rt::RegisterFormResource("TfrmPeriodTest", kPeriodTestResource, "PeriodTest.dfm");

// The application server's Request: it keeps each job and accepts it.
class JobServer : public rt::TAutoObject {
public:
    JobServer() {
        AddMethod("Request", [this](std::vector<rt::Variant>& a) {
            Jobs.push_back(a[0]);
            return rt::Variant(u"20261209000001");
        });
        AddMethod("ErrorDescript", [](std::vector<rt::Variant>&) { return rt::Variant(u""); });
    }
    std::vector<rt::Variant> Jobs;
};

// A value as compact text: arrays in brackets, texts in quotes, numbers bare.
std::string Show(const rt::Variant& v) {
    if (v.IsArray()) {
        std::string s = "[";
        for (int i = v.LowBound(); i <= v.HighBound(); ++i) s += (i > v.LowBound() ? "," : "") + Show(v[i]);
        return s + "]";
    }
    if (v.IsEmpty()) return "empty";
    if (v.IsText()) return "\"" + rt::VarToStr(v) + "\"";
    return rt::VarToStr(v);
}

// The hours field of the hourly cycle (its class exists only in the edition that has the cycle).
rt::TCustomEdit* Hours(TfrmPeriodTest& f) {
    return dynamic_cast<rt::TCustomEdit*>(f.FindComponent("edEveryHour"));
}

// The names of a required-field list, without flags, parts and repetitions.
std::set<std::string> Names(const std::string& spec) {
    std::set<std::string> names;
    for (std::string rest = spec; !rest.empty();) {
        std::string entry = CutToken(rest, ",");
        const std::string name = rt::Trim(CutToken(entry, ";"));
        if (!name.empty()) names.insert(name);
    }
    return names;
}

class BaseOptPeriodTest : public test::JobFormTest<TfrmPeriodTest> {
protected:
    // A shown form whose jobs go to Server, the periodic mode switched on and the start date set.
    TfrmPeriodTest* MakePeriodic(const char* start = "2026/12/09", int style = 1) {
        Make()->Style = style;
        Form->Show();
        Form->Prepare(rt::Variant(rt::DispatchPtr(Server)));
        rt::input::Click(Form->btnPeriod);
        EXPECT_TRUE(Form->btnPeriod->Down());
        Form->meStartDate->SetText(start);
        return Form.get();
    }

    // Wednesday 2026-12-09, 14:30.
    rt::ScopedClock Clock{rt::ComposeDateTime(rt::EncodeDate(2026, 12, 9), rt::EncodeTime(14, 30, 0, 0))};
    std::shared_ptr<JobServer> Server = std::make_shared<JobServer>();
};

TEST_F(BaseOptPeriodTest, EachCycleAndRangeGivesThePeriodArrayAndTheFirstRun) {
    struct Case {
        const char* what;
        const char* start;
        std::function<void(TfrmPeriodTest&)> choose;
        const char* period; // element 3 of the job
        const char* first;  // the first run date; entry 11 is that day at 08:05
    };
    const auto weekly = [](const char* n, int weekday) {
        return [=](TfrmPeriodTest& f) {
            rt::input::Check(f.rdoEveryWeek);
            f.meWeek->SetText(n);
            f.cboDayofWeek->SetItemIndex(weekday);
        };
    };
    const auto onDay = [](const char* m, const char* day) {
        return [=](TfrmPeriodTest& f) {
            rt::input::Check(f.rdoEveryMonth);
            rt::input::Check(f.rdomonth_1);
            f.meMonth_M1->SetText(m);
            f.meMonth_D->SetText(day);
        };
    };
    const auto onWeekday = [](int ordinal, int weekday) {
        return [=](TfrmPeriodTest& f) {
            rt::input::Check(f.rdoEveryMonth);
            rt::input::Check(f.rdomonth_2);
            f.cbo1Month_M2->SetItemIndex(ordinal);
            f.cbo2Month_M2->SetItemIndex(weekday);
        };
    };
    const Case cases[] = {
        {"every 3 days, no end", "2026/12/09", [](TfrmPeriodTest& f) { f.meDay->SetText("3"); },
         R"(["Y","08:05",[0,"3"],["20261209",0]])", "20261209"},
        {"every week on Friday, 12 runs", "2026/12/09",
         [&](TfrmPeriodTest& f) {
             weekly("1", 5)(f);
             f.meCycleRang_2->SetText("12"); // typing the count chooses the range
         },
         R"(["Y","08:05",[1,["1",5]],["20261209",1,"12"]])", "20261211"},
        {"every week on Monday", "2026/12/09", weekly("1", 1), R"(["Y","08:05",[1,["1",1]],["20261209",0]])",
         "20261214"},
        {"every 2 weeks on Friday", "2026/12/09", weekly("2", 5),
         R"(["Y","08:05",[1,["2",5]],["20261209",0]])", "20261218"},
        {"day 15 monthly, until an end date", "2026/12/09",
         [&](TfrmPeriodTest& f) {
             onDay("1", "15")(f);
             f.meEndDate->SetText("2027/06/30"); // typing the date chooses the range
         },
         R"(["Y","08:05",[2,[0,"1","15"]],["20261209",2,"20270630"]])", "20261215"},
        {"day 15 monthly, the 15th has passed", "2026/12/20", onDay("1", "15"),
         R"(["Y","08:05",[2,[0,"1","15"]],["20261220",0]])", "20270115"},
        {"day 31 monthly in February", "2027/02/10", onDay("1", "31"),
         R"(["Y","08:05",[2,[0,"1","31"]],["20270210",0]])", "20270228"},
        {"last Friday monthly", "2026/12/09", onWeekday(4, 5),
         R"(["Y","08:05",[2,[1,"1",4,5]],["20261209",0]])", "20261225"},
        {"first Monday monthly, December's has passed", "2026/12/09", onWeekday(0, 1),
         R"(["Y","08:05",[2,[1,"1",0,1]],["20261209",0]])", "20270104"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Server->Jobs.clear();
        MakePeriodic(c.start);
        Form->sePeriodHour->SetText("8");
        Form->sePeriodMin->SetText("5");
        c.choose(*Form);
        rt::input::ChooseMenuItem(Form->miOKNoExit); // OK, staying open
        ASSERT_TRUE(Form);
        ASSERT_EQ(Server->Jobs.size(), 1u) << Form->MessageIDs();
        const rt::Variant& job = Server->Jobs[0];
        ASSERT_EQ(job.HighBound(), 4);
        EXPECT_EQ(Show(job[3]), c.period);
        EXPECT_EQ(Show(job[4]), "[0]");
        EXPECT_EQ(Form->FirstRunDate(), c.first);
        EXPECT_EQ(rt::VarToStr(job[0][9]), "r");
        EXPECT_EQ(job[0][10].AsInteger(), 2);
        const rt::TDateTime runAt = rt::ComposeDateTime(YMDToDate(c.first), rt::EncodeTime(8, 5, 0, 0));
        EXPECT_EQ(job[0][11].VarType(), rt::varDate);
        EXPECT_DOUBLE_EQ(job[0][11].AsDouble(), runAt.Val);
        // The moment fields show the run time.
        EXPECT_EQ(Form->edSec->Text(), "00");
        rt::Free(Form.get());
    }
}

TEST_F(BaseOptPeriodTest, AnHourlyJobRunsFromTheMomentOfSubmission) {
    if constexpr (!edition::HourlyCycle) GTEST_SKIP() << "no hourly cycle in this edition";
    MakePeriodic();
    rt::input::Check(Form->rbEveryHour);
    Hours(*Form)->SetText("1.5");
    rt::input::ChooseMenuItem(Form->miOKNoExit); // OK, staying open
    ASSERT_EQ(Server->Jobs.size(), 1u) << Form->MessageIDs();
    const rt::Variant& job = Server->Jobs[0];
    EXPECT_EQ(Show(job[3][2]), "[3,1.5]");
    EXPECT_EQ(Form->FirstRunDate(), "");
    EXPECT_DOUBLE_EQ(job[0][11].AsDouble(), rt::Now().Val);
    EXPECT_EQ(job[0][10].AsInteger(), 2);
}

// A cycle whose first run cannot be computed (a start date that is no calendar date) has no moment to
// send: the job is refused as a moment that is no date, instead of running on 30 December 1899.
TEST_F(BaseOptPeriodTest, AFirstRunThatCannotBeComputedSendsNothing) {
    MakePeriodic("2026/02/30");
    rt::input::ChooseMenuItem(Form->miOKNoExit); // OK, staying open
    EXPECT_TRUE(Server->Jobs.empty());
    EXPECT_EQ(Form->MessageIDs().rfind("E;000005;", 0), 0u) << Form->MessageIDs();
    EXPECT_EQ(Form->FirstRunDate(), "");
    ASSERT_TRUE(Form);
}

// An end date after the start but before the first run leaves the job without any run: it is refused,
// the message naming the end date and the first run, instead of being accepted and never run.
TEST_F(BaseOptPeriodTest, ARangeThatEndsBeforeTheFirstRunSendsNothing) {
    if constexpr (edition::HourlyCycle) {
        // Hourly from a start in the past: the first run is now (2026/12/09), after the end.
        MakePeriodic("2026/12/01");
        rt::input::Check(Form->rbEveryHour);
        Hours(*Form)->SetText("6");
        Form->meEndDate->SetText("2026/12/08");
        rt::input::ChooseMenuItem(Form->miOKNoExit);
        EXPECT_TRUE(Server->Jobs.empty());
        EXPECT_EQ(Form->MessageIDs(),
                  "E;100082;退出日期 2026/12/08;" + Form->GetMessageText("I", "000009") + " 2026/12/09; ");
        rt::Free(Form.get());
    }
    MakePeriodic("2026/12/09"); // a Wednesday
    rt::input::Check(Form->rdoEveryWeek);
    Form->cboDayofWeek->SetItemIndex(5); // the first run is Friday 2026/12/11
    Form->meEndDate->SetText("2026/12/10");
    rt::input::ChooseMenuItem(Form->miOKNoExit); // OK, staying open
    EXPECT_TRUE(Server->Jobs.empty());
    EXPECT_EQ(Form->MessageIDs(),
              "E;100082;退出日期 2026/12/10;" + Form->GetMessageText("I", "000009") + " 2026/12/11; ");
    ASSERT_TRUE(Form);
    // Ending on the first run's day is fine.
    Form->meEndDate->SetText("2026/12/11");
    rt::input::ChooseMenuItem(Form->miOKNoExit);
    ASSERT_EQ(Server->Jobs.size(), 1u) << Form->MessageIDs();
    EXPECT_EQ(Show(Server->Jobs[0][3]), R"(["Y","00:00",[1,["1",5]],["20261209",2,"20261211"]])");
}

// A company that shows dates in the two-digit era style: the start date shows era year 115 whole, and
// the job goes out with the start and first run of that day.
TEST_F(BaseOptPeriodTest, TheTwoDigitEraStyleSubmitsAPeriodicJob) {
    Make()->Style = 4;
    Form->Show();
    Form->Prepare(rt::Variant(rt::DispatchPtr(Server)));
    rt::input::Click(Form->btnPeriod);
    ASSERT_TRUE(Form->btnPeriod->Down());
    EXPECT_EQ(Form->meStartDate->EditMask(), "999/99/99;1; ");
    EXPECT_EQ(Form->meStartDate->Text(), "115/12/09");
    rt::input::ChooseMenuItem(Form->miOKNoExit);
    ASSERT_EQ(Server->Jobs.size(), 1u) << Form->MessageIDs();
    EXPECT_EQ(Show(Server->Jobs[0][3]), R"(["Y","00:00",[0,"1"],["20261209",0]])");
    EXPECT_EQ(Form->FirstRunDate(), "20261209");
}

TEST_F(BaseOptPeriodTest, TheRequiredFieldsFollowTheCycleModeAndRange) {
    Make()->Show();
    dynamic_cast<rt::TEdit*>(Form->FindComponent("ed01"))->SetText("x");
    Form->SetRequiredFields("ed01");
    using Names_ = std::set<std::string>;
    struct Step {
        const char* what;
        std::function<void()> act;
        Names_ required;
    };
    TfrmPeriodTest& f = *Form;
    std::vector<Step> steps = {
        {"periodic on", [&] { rt::input::Click(f.btnPeriod); }, {"ed01", "meDay", "meStartDate", "edDate"}},
        {"weekly", [&] { rt::input::Check(f.rdoEveryWeek); }, {"ed01", "meWeek", "meStartDate", "edDate"}},
        {"monthly",
         [&] { rt::input::Check(f.rdoEveryMonth); },
         {"ed01", "meMonth_M1", "meMonth_D", "meStartDate", "edDate"}},
        {"n-th weekday",
         [&] { rt::input::Check(f.rdomonth_2); },
         {"ed01", "meMonth_M2", "meStartDate", "edDate"}},
        {"repetitions",
         [&] { rt::input::Check(f.rbCycleRang_2); },
         {"ed01", "meMonth_M2", "meStartDate", "meCycleRang_2", "edDate"}},
        {"end date",
         [&] { rt::input::Check(f.rbCycleRang_3); },
         {"ed01", "meMonth_M2", "meStartDate", "meEndDate", "edDate"}},
        {"no end",
         [&] { rt::input::Check(f.rbCycleRang_1); },
         {"ed01", "meMonth_M2", "meStartDate", "edDate"}},
        {"periodic off", [&] { rt::input::Click(f.btnPeriod); }, {"ed01"}},
        {"periodic on again",
         [&] { rt::input::Click(f.btnPeriod); },
         {"ed01", "meMonth_M2", "meStartDate", "edDate"}},
    };
    if constexpr (edition::HourlyCycle) {
        steps.push_back({"hourly",
                         [&] { rt::input::Check(f.rbEveryHour); },
                         {"ed01", "edEveryHour", "meStartDate", "edDate"}});
        steps.push_back({"off", [&] { rt::input::Click(f.btnPeriod); }, {"ed01"}});
        steps.push_back(
            {"on", [&] { rt::input::Click(f.btnPeriod); }, {"ed01", "edEveryHour", "meStartDate", "edDate"}});
    }
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(Names(f.RequiredSpec()), s.required) << s.what << ": " << f.RequiredSpec();
    }
    if constexpr (edition::HourlyCycle) {
        EXPECT_EQ(f.CycleRequired(), "edEveryHour,meStartDate");
        EXPECT_TRUE(f.pnEveryHour->Visible());
        for (rt::TPanel* other : {f.pnDay, f.pnWeek, f.pnMonth})
            EXPECT_FALSE(other->Visible()) << other->Name();
    } else {
        EXPECT_EQ(f.CycleRequired(), "meMonth_M2,meStartDate");
        EXPECT_TRUE(f.pnMonth->Visible());
    }
}

// Switching the periodic mode shows or hides the last page and ties the generation mode to it.
TEST_F(BaseOptPeriodTest, ThePeriodicButtonShowsTheLastPageAndForcesTheMomentMode) {
    MakePeriodic();
    TfrmPeriodTest& f = *Form;
    EXPECT_EQ(f.pgOption->Pages(f.pgOption->PageCount() - 1), f.tsPeriodOption);
    EXPECT_EQ(f.pgOption->ActivePage(), f.tsPeriodOption);
    EXPECT_TRUE(f.tsPeriodOption->TabVisible());
    EXPECT_FALSE(f.grpGenTime->Enabled());
    EXPECT_TRUE(f.rdoExceptTime->Checked());
    EXPECT_TRUE(f.pnlTime->Enabled());
    EXPECT_GE(f.Width(), 538);
    EXPECT_GE(f.Height(), 424);
    // The start date is today, the moment's date the start date.
    f.meStartDate->SetText("");
    rt::input::Click(f.btnPeriod);
    EXPECT_FALSE(f.tsPeriodOption->TabVisible());
    EXPECT_EQ(f.pgOption->ActivePageIndex(), 0);
    EXPECT_TRUE(f.grpGenTime->Enabled());
    EXPECT_TRUE(f.rdoQueue->Checked());
    EXPECT_FALSE(f.pnlTime->Enabled());
    rt::input::Click(f.btnPeriod);
    EXPECT_EQ(f.meStartDate->Text(), "2026/12/09");
    EXPECT_EQ(f.edDate->Text(), "2026/12/09");
}

// Going to another page while periodic shows the first run in the moment fields.
TEST_F(BaseOptPeriodTest, APageChangeShowsTheFirstRunInTheMomentFields) {
    MakePeriodic();
    TfrmPeriodTest& f = *Form;
    rt::input::Check(f.rdoEveryWeek);
    f.cboDayofWeek->SetItemIndex(5);
    f.sePeriodHour->SetText("8");
    f.sePeriodMin->SetText("5");
    rt::input::SelectTab(f.pgOption, f.tsOption2->PageIndex());
    EXPECT_EQ(f.edDate->Text(), "2026/12/11");
    EXPECT_EQ(f.edHour->Text(), "8");
    EXPECT_EQ(f.edMin->Text(), "5");
    if constexpr (edition::HourlyCycle) {
        rt::input::SelectTab(f.pgOption, f.tsPeriodOption->PageIndex());
        rt::input::Check(f.rbEveryHour);
        Hours(f)->SetText("2");
        rt::input::SelectTab(f.pgOption, f.tsOption2->PageIndex());
        EXPECT_EQ(f.edDate->Text(), "2026/12/09");
        EXPECT_EQ(f.edHour->Text(), "14");
        EXPECT_EQ(f.edMin->Text(), "30");
    }
}

TEST_F(BaseOptPeriodTest, LeavingAFieldCorrectsItsValue) {
    MakePeriodic();
    TfrmPeriodTest& f = *Form;
    struct Case {
        rt::TCustomEdit* edit;
        const char* typed;
        const char* left;
    };
    std::vector<Case> cases = {
        {f.meDay, "0", "1"},       {f.meDay, "", "1"},          {f.meDay, "x", "1"},
        {f.meDay, "7", "7"},       {f.meWeek, "0", "1"},        {f.meMonth_M1, "", "1"},
        {f.meMonth_M2, "0", "1"},  {f.meCycleRang_2, "0", "1"}, {f.meMonth_D, "45", "31"},
        {f.meMonth_D, "32", "31"}, {f.meMonth_D, "31", "31"},   {f.meMonth_D, "", "1"},
        {f.sePeriodHour, "", "0"}, {f.sePeriodHour, "x", "0"},  {f.sePeriodHour, "7", "7"},
        {f.sePeriodMin, "", "0"},
    };
    if constexpr (edition::HourlyCycle) {
        cases.push_back({Hours(f), "0", "1"});
        cases.push_back({Hours(f), "", "1"});
        cases.push_back({Hours(f), "0.0", "1"});
        cases.push_back({Hours(f), "1.5", "1.5"});
    }
    for (const Case& c : cases) {
        c.edit->SetText(c.typed);
        ASSERT_TRUE(c.edit->OnExit) << c.edit->Name();
        c.edit->OnExit(c.edit);
        EXPECT_EQ(c.edit->Text(), c.left) << c.edit->Name() << " left as \"" << c.typed << "\"";
    }
}

TEST_F(BaseOptPeriodTest, TheHoursFieldTakesDigitsAndOneDecimalPoint) {
    if constexpr (!edition::HourlyCycle) GTEST_SKIP() << "no hourly cycle in this edition";
    MakePeriodic();
    rt::input::Check(Form->rbEveryHour);
    struct Case {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {".", ""}, {"1.", "1."}, {"1..5", "1.5"}, {"1.5.", "1.5"}, {"a2-b", "2"}, {"12\b3", "13"},
    };
    for (const Case& c : cases) {
        Hours(*Form)->SetText("");
        rt::input::TypeInto("frmPeriodTest/edEveryHour", c.typed);
        EXPECT_EQ(Hours(*Form)->Text(), c.shown) << c.typed;
    }
}

TEST_F(BaseOptPeriodTest, AnEndDateBeforeTheStartIsRefused) {
    struct Case {
        int style;
        const char* start;
        const char* end;
        bool refused;
    };
    const Case cases[] = {
        {1, "2026/12/09", "2026/12/01", true},
        {1, "2026/12/09", "2026/12/09", false},
        {1, "2026/12/09", "2027/01/01", false},
        // Not typed yet: the required-field check reports it at OK.
        {1, "2026/12/09", "", false},
        // Day first: the later date shows a smaller day.
        {3, "09/12/2026", "01/01/2027", false},
        {3, "09/12/2026", "10/11/2026", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " .. " + c.end);
        MakePeriodic(c.start, c.style);
        rt::input::Check(Form->rbCycleRang_3);
        Form->meEndDate->SetText(c.end);
        Form->meEndDateExit(Form->meEndDate);
        EXPECT_EQ(Form->CheckFailed(), c.refused);
        EXPECT_EQ(Form->MessageIDs(), c.refused ? "E;100082;退出日期;开始日期; " : "");
        if (c.refused) {
            EXPECT_EQ(Form->ActiveControl(), Form->meEndDate);
        }
        rt::Free(Form.get());
    }
}

TEST_F(BaseOptPeriodTest, TheEarlierEditionHasNoHourlyCycle) {
    Make();
    for (const char* name : {"rbEveryHour", "pnEveryHour", "edEveryHour"})
        EXPECT_EQ(Form->FindComponent(name) != nullptr, edition::HourlyCycle) << name;
    EXPECT_EQ(Form->rbEveryHour != nullptr, edition::HourlyCycle);
}

} // namespace
} // namespace kvx
