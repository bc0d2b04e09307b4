// The job form in-process: the controls a condition scheme captures, the required fields of the job
// options beside the report's own, the OK glyph of the chosen menu item, the host calendar on the
// moment's date, and the system page's layout.
#include "JobFormTest.h"
#include "RpcServer.h"
#include "Store.h"
#include "automation/Dispatch.h"
#include "common/ServerInstall.h"
#include "controls/F2Button.h"
#include "controls/StateControls.h"
#include "data/SocketConnection.h"
#include "framework/BaseOpt.h"
#include "kvx/Edition.h"
#include "rtti/Publish.h"
#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/FormResource.h"
#include "ui/Forms.h"
#include "ui/ImgList.h"
#include "ui/Mask.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kvx {

// A job form with a condition page of every kind of input control, its host's look-up window set by
// the test.
class TfrmOptTest : public test::PreparedJobForm<TfrmBaseOpt> {
    KVRT_CLASS(TfrmOptTest, TfrmBaseOpt)
public:
    explicit TfrmOptTest(rt::TComponent* AOwner) : PreparedJobForm(AOwner) {}
    void SetF2Window(const rt::Variant& w) { Host().SetF2Window(w); }
    void SetAutoRun(bool v) { FAutoRun = v; }
    void SetHostApp(const rt::Variant& host) { Host().SetApp(host); }
    // A bound on each server call shorter than the form's own, for the test of a silent server.
    void ConfigureConnection(rt::TSocketConnection* Connection) override {
        TfrmBaseOpt::ConfigureConnection(Connection);
        if (CallTimeout.count() > 0) Connection->SetCallTimeout(CallTimeout);
    }
    std::chrono::milliseconds CallTimeout{0};
    int ResultCode() const { return FResultCode; }
    const rt::Variant& ResultData() const { return FResultData; }
};

KVRT_PUBLISHED(TfrmOptTest) {}

namespace {

// Controls in a tab order that differs from their order in the resource, one inside a panel; the radio
// group's buttons have no name.
const char* const kOptTestResource = R"(inherited frmOptTest: TfrmOptTest
  inherited pgOption: TExtPageControl
    inherited tsOption1: TTabSheet
      object cbo01: TComboBox
        TabOrder = 1
      end
      object ed01: TEdit
        TabOrder = 0
      end
      object mmo01: TMemo
        TabOrder = 2
      end
      object chk01: TCheckBox
        TabOrder = 3
      end
      object bchk01: TBitCheckBox
        TabOrder = 4
      end
      object rdo01: TRadioButton
        TabOrder = 5
      end
      object qrdo01: TQvRadioButton
        TabOrder = 6
      end
      object se01: TQvSpinEdit
        TabOrder = 7
      end
      object rdg01: TQvRadioGroup
        TabOrder = 8
        Items.Strings = (
          'a'
          'b')
      end
      object pnl01: TPanel
        TabOrder = 9
        object ed02: TEdit
          TabOrder = 0
        end
      end
    end
  end
end
)";

[[maybe_unused]] const bool kRegistered =
    rt::RegisterFormResource("TfrmOptTest", kOptTestResource, "OptTest.dfm");

class CalendarWindow : public rt::TAutoObject {
public:
    CalendarWindow() {
        AddMethod("ShowInputDay", [this](std::vector<rt::Variant>& a) {
            Offers.push_back(rt::VarToStr(a[0][1]));
            return Answer;
        });
    }
    rt::Variant Answer;
    std::vector<std::string> Offers;
};

// The application server's Request and ErrorDescript, answering as the test says; it notes what each
// request carried and whether OK could be clicked meanwhile.
class RequestServer : public rt::TAutoObject {
public:
    RequestServer() {
        AddMethod("Request", [this](std::vector<rt::Variant>& a) {
            Jobs.push_back(a[0]);
            OkEnabled.push_back(Form->btnOk->Enabled());
            if (Raise) throw rt::EOleException("connection lost");
            return Answer;
        });
        AddMethod("ErrorDescript", [](std::vector<rt::Variant>&) { return rt::Variant(u"bad job"); });
    }
    TfrmOptTest* Form = nullptr;
    rt::Variant Answer;
    bool Raise = false;
    std::vector<rt::Variant> Jobs;
    std::vector<bool> OkEnabled;
};

// A host answering only what the parameter set-up cannot do without.
class MinimalHost : public rt::TAutoObject {
public:
    MinimalHost() {
        AddMethod("VersionType", [](std::vector<rt::Variant>&) { return rt::Variant(2); });
    }
};

// Every text of V is a wide text.
bool AllWide(const rt::Variant& v) {
    if (v.IsArray()) {
        for (int i = v.LowBound(); i <= v.HighBound(); ++i)
            if (!AllWide(v[i])) return false;
        return true;
    }
    return !v.IsText() || v.VarType() == rt::varOleStr;
}

class BaseOptTest : public test::JobFormTest<TfrmOptTest> {
protected:
    static std::vector<uint8_t> Bytes(rt::TBitmap* b) { return b ? b->DataBytes() : std::vector<uint8_t>{}; }
};

// The parameter set-up with the real server in this process: its SQL type and the user's rights come
// from the server's database, and the rights lead to the scheme's control list.
TEST_F(BaseOptTest, TheParametersReadTheServersSqlTypeAndTheUsersRights) {
    {
        appsrv::TStore store(Install.Path() + "/appserver.db");
        store.PutSetting("SQLType", "3");
        store.PutRights("*", "DS", "*", {"Y,Y,Y,Y,YYYYYYNY,Y", "", "", "BASE", {"A01"}});
    }
    auto host = std::make_shared<MinimalHost>();
    Make()->SetModulePath("/opt/kvx/OPTR08C.so");
    Form->SetHostApp(rt::Variant(rt::DispatchPtr(host)));
    ASSERT_TRUE(Form->SetParams(rt::VarArrayOf({"DS", "C1", "DB1", 0, ""}))) << Form->ErrorText();
    EXPECT_EQ(Form->MainMidas->ServerName(), "ReportCounterS.dmReportCounter");
    EXPECT_EQ(Form->SQLTypeValue(), 3);
    EXPECT_EQ(Form->BaseLimited(), u"BASE\x03"
                                   u"1\x03"
                                   u"A01\x03");
    EXPECT_EQ(Form->EnvCount(), 12);
    EXPECT_EQ(Form->DateFields(), "edDate,meStartDate,meEndDate,edPrintDate");
    EXPECT_NE(Form->ConditionProps(), "");
    EXPECT_TRUE(Form->pnlCondition->Visible());
}

// A server over TCP that answers the set-up but not the job: the request times out, the job counts as
// refused, and the form stays open for another try.
class SilentOnRequest : public rt::TAutoObject {
public:
    SilentOnRequest() {
        AddMethod("SQLType", [](std::vector<rt::Variant>&) { return rt::Variant(0); });
        AddMethod("GetPower", [](std::vector<rt::Variant>&) { return rt::Variant(); });
        AddMethod("Request", [](std::vector<rt::Variant>&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            return rt::Variant(u"20261213000001");
        });
        AddMethod("ErrorDescript", [](std::vector<rt::Variant>&) { return rt::Variant(u"late"); });
    }
};

TEST_F(BaseOptTest, ARequestThatTimesOutIsARefusal) {
    appsrv::RpcServerOptions options;
    options.Port = 0;
    appsrv::TRpcServer server(options, {{"ReportCounterS.dmReportCounter", [] {
                                             return rt::DispatchPtr(std::make_shared<SilentOnRequest>());
                                         }}});
    server.Start();
    kvxtest::ServerInstall remote("localhost", server.Port());
    Make()->SetModulePath("/opt/kvx/OPTR08C.so");
    Form->CallTimeout = std::chrono::milliseconds(200);
    Form->SetHostApp(rt::Variant(rt::DispatchPtr(std::make_shared<MinimalHost>())));
    ASSERT_TRUE(Form->SetParams(rt::VarArrayOf({"DS", "C1", "DB1", 0, ""}))) << Form->ErrorText();
    ASSERT_FALSE(Form->LocalServer());
    Form->edPrintDate->SetText("2026/12/01");
    Form->btnOk->Click();
    // The connection is closed after the timeout: the description cannot be fetched either, and the
    // failure of the call is the reason given.
    EXPECT_EQ(Form->MessageIDs().rfind("E;000013;Application server connection failed while waiting for the "
                                       "answer to \"Request\"",
                                       0),
              0u)
        << Form->MessageIDs();
    EXPECT_EQ(Form->ResultCode(), 0);
    EXPECT_TRUE(Form->btnOk->Enabled());
    ASSERT_TRUE(Form);
}

TEST_F(BaseOptTest, ASchemeCapturesTheConditionPagesInputControlsInTabOrder) {
    Make()->LoadRights(rt::Variant());
    EXPECT_EQ(Form->ConditionProps(), "ed01.text;cbo01.itemindex;chk01.checked;bchk01.checked;rdo01.checked;"
                                      "se01.text;rdg01.itemindex;ed02.text;");
    EXPECT_TRUE(Form->pnlCondition->Visible());
}

TEST_F(BaseOptTest, AFormWithoutConditionControlsHidesTheSchemePanel) {
    Make();
    for (const char* name : {"cbo01", "ed01", "mmo01", "chk01", "bchk01", "rdo01", "se01", "rdg01", "ed02"})
        if (rt::TComponent* c = Form->FindComponent(name); c && c->Name() != "mmo01") c->SetName("");
    Form->LoadRights(rt::Variant());
    EXPECT_EQ(Form->ConditionProps(), "");
    EXPECT_FALSE(Form->pnlCondition->Visible());
}

// The job options and the report each rewrite their own required fields and keep the other's.
TEST_F(BaseOptTest, RequiredFieldsOfTheJobOptionsAndOfTheReportKeepEachOther) {
    Make();
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* spec;
    };
    const Step steps[] = {
        {"the report's field", [&] { Form->SetRequiredFields("ed01;Y;2"); }, "ed01;Y;2"},
        {"at a moment", [&] { Form->rdoExceptTimeClick(Form->rdoExceptTime); }, "edDate,ed01;Y"},
        {"the report changes", [&] { Form->SetRequiredFields("cbo01"); }, "cbo01,edDate"},
        {"queue", [&] { Form->rdoQueueClick(Form->rdoQueue); }, ",cbo01"},
        {"at a moment again", [&] { Form->rdoExceptTimeClick(Form->rdoExceptTime); }, "edDate,cbo01"},
        {"real time", [&] { Form->rdoQueueClick(Form->rdoRealTime); }, ",cbo01"},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(Form->RequiredSpec(), s.spec) << s.what;
    }
    EXPECT_FALSE(Form->pnlTime->Enabled());
    Form->rdoExceptTimeClick(Form->rdoExceptTime);
    EXPECT_TRUE(Form->pnlTime->Enabled());
    EXPECT_EQ(Form->TimeRequired(), "edDate");
}

TEST_F(BaseOptTest, TheOkGlyphAndTheExitModeFollowTheChosenMenuItem) {
    Make();
    const auto glyphOf = [&](bool exit) {
        if constexpr (edition::OkGlyphHolders) {
            return Bytes((exit ? Form->btnOK02 : Form->btnOK01)->Glyph());
        } else {
            rt::TBitmap b;
            EXPECT_TRUE(Form->ImageList1->GetBitmap(exit ? 5 : 6, &b));
            return b.DataBytes();
        }
    };
    ASSERT_FALSE(glyphOf(true).empty());
    EXPECT_NE(glyphOf(true), glyphOf(false));
    EXPECT_EQ(Bytes(Form->btnOk->Glyph()), glyphOf(true));
    EXPECT_TRUE(Form->ExitAfterOk());
    // Each item clicks OK as well: without parameters the job is refused before anything is sent.
    Form->miOKNoExit->Click();
    EXPECT_EQ(Bytes(Form->btnOk->Glyph()), glyphOf(false));
    EXPECT_FALSE(Form->ExitAfterOk());
    Form->miOKExit->Click();
    EXPECT_EQ(Bytes(Form->btnOk->Glyph()), glyphOf(true));
    EXPECT_TRUE(Form->ExitAfterOk());
    EXPECT_EQ(rt::HeadlessDialogs()->Dialogs().size(), 2u);
    EXPECT_TRUE(Form); // nothing was submitted, nothing closed the form
}

TEST_F(BaseOptTest, TheServersAnswerIsReportedAndBecomesTheResult) {
    struct Case {
        const char* what;
        rt::Variant answer;
        bool raise, autoRun;
        int code;       // the result code afterwards
        const char* id; // the message recorded
        size_t dialogs;
    };
    const Case cases[] = {
        {"accepted", rt::Variant(u"20261213000001"), false, true, 1, "I;000004;20261213000001", 1},
        {"accepted, recorded only", rt::Variant(u"20261213000002"), false, false, 1,
         "I;-000004;20261213000002", 0},
        {"refused", rt::Variant(u"Error"), false, true, 0, "E;000013;bad job", 1},
        {"raised", rt::Variant(), true, true, 0, "E;000013;bad job", 1},
        {"no text", rt::VarArrayOf({rt::Variant(1)}), false, true, 0, "E;000013;bad job", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::HeadlessDialogs()->Reset();
        auto server = std::make_shared<RequestServer>();
        server->Form = Make();
        server->Answer = c.answer;
        server->Raise = c.raise;
        Form->Prepare(rt::Variant(rt::DispatchPtr(server)));
        Form->SetAutoRun(c.autoRun);
        Form->miOKNoExit->Click();
        ASSERT_EQ(server->Jobs.size(), 1u);
        EXPECT_TRUE(AllWide(server->Jobs[0]));
        EXPECT_EQ(server->Jobs[0][0][10].AsInteger(), 0);
        EXPECT_EQ(server->OkEnabled, std::vector<bool>{false});
        EXPECT_TRUE(Form->btnOk->Enabled());
        EXPECT_EQ(Form->ResultCode(), c.code);
        EXPECT_EQ(Form->MessageIDs(), std::string(c.id) + "; ");
        EXPECT_EQ(rt::HeadlessDialogs()->Dialogs().size(), c.dialogs);
        if (c.code == 1) {
            EXPECT_EQ(Form->ResultData().AsString(), c.answer.AsString());
        }
        ASSERT_TRUE(Form); // stays open: "stay open" was chosen, or the job was refused
        rt::Free(Form.get());
    }
}

TEST_F(BaseOptTest, TheOkMenuButtonStandsRightOfOkAndOpensTheMenuBelowIt) {
    Make()->Show();
    EXPECT_TRUE(Form->btnSpd->Visible());
    EXPECT_EQ(Form->btnSpd->Left(), Form->btnOk->Left() + Form->btnOk->Width());
    EXPECT_EQ(Form->btnSpd->Top(), Form->btnOk->Top());
    EXPECT_EQ(Form->btnSpd->Height(), Form->btnOk->Height());
    Form->btnSpd->Click();
    EXPECT_EQ(Form->pmOKExit->PopupCount(), 1);
    EXPECT_EQ(Form->pmOKExit->LastPopupPoint(),
              Form->btnOk->ClientToScreen(rt::TPoint{0, Form->btnOk->Height()}));
    Form->Hide();
    // A report that wants no menu clears the flag before the form is shown.
    Form->SetShowOkMenu(false);
    Form->Show();
    EXPECT_FALSE(Form->btnSpd->Visible());
}

TEST_F(BaseOptTest, F2OnTheMomentsDateAsksTheHostsCalendar) {
    Make();
    auto window = std::make_shared<CalendarWindow>();
    Form->SetF2Window(rt::Variant(rt::DispatchPtr(window)));
    struct Case {
        const char* typed;
        rt::Variant answer;
        const char* shown;
    };
    const Case cases[] = {
        {"2026/12/01", rt::Variant("20261209"), "2026/12/09"},
        {"2026/12/01", rt::Variant(), "2026/12/01"},           // cancelled
        {"2026/12/01", rt::Variant("tomorrow"), "2026/12/01"}, // no date
    };
    for (const Case& c : cases) {
        Form->edDate->SetText(c.typed);
        window->Answer = c.answer;
        Form->F2KeyPressed(rt::VK_F2, Form->edDate);
        EXPECT_EQ(Form->edDate->Text(), c.shown) << c.typed;
    }
    EXPECT_EQ(window->Offers, (std::vector<std::string>{"20261201", "20261201", "20261201"}));
    // Other edits are not date fields of the job.
    auto* ed01 = dynamic_cast<rt::TEdit*>(Form->FindComponent("ed01"));
    ed01->SetText("x");
    Form->F2KeyPressed(rt::VK_F2, ed01);
    EXPECT_EQ(window->Offers.size(), 3u);
    EXPECT_EQ(ed01->Text(), "x");
}

// English captions are wider: the notification button stands further right.
TEST_F(BaseOptTest, TheNotifyButtonMakesRoomForEnglishCaptions) {
    if constexpr (!edition::Notification) GTEST_SKIP() << "no notification in this edition";
    kvxtest::ServerInstall english("127.0.0.1", 7311, "437");
    Make()->InitSystemPage();
    EXPECT_EQ(Form->GetLangCodePage(), "437");
    EXPECT_EQ(Form->btnNotify->Left(), 160);
}

TEST_F(BaseOptTest, TheSystemPageLaysOutTheJobOptions) {
    Make()->InitSystemPage();
    EXPECT_GE(Form->Width(), 340);
    EXPECT_GE(Form->Height(), 275);
    EXPECT_EQ(Form->grpGenTime->BoundsRect(), (rt::TRect{8, 41, 228, 156}));
    EXPECT_EQ(Form->pnlTime->BoundsRect(), (rt::TRect{15, 60, 215, 110}));
    EXPECT_EQ(Form->edMin->Left(), 64);
    EXPECT_EQ(Form->lblSec->Left(), 165);
    EXPECT_TRUE(Form->rdoQueue->Checked());
    EXPECT_FALSE(Form->pnlTime->Enabled());
    EXPECT_FALSE(Form->tsPeriodOption->TabVisible());
    EXPECT_FALSE(Form->btnPeriod->Down());
    if constexpr (edition::Notification) {
        EXPECT_EQ(Form->btnNotify->Left(), 108);
        EXPECT_FALSE(Form->btnNotify->Enabled());
        EXPECT_FALSE(Form->grpAlarm->Visible());
    } else {
        EXPECT_EQ(Form->grpAlarm->BoundsRect(), (rt::TRect{8, 155, 148, 205}));
        EXPECT_TRUE(Form->grpAlarm->Visible());
        EXPECT_EQ(Form->grpAlarm->TabOrder(), 2);
        EXPECT_EQ((rt::TPoint{Form->chkAlarm->Left(), Form->chkAlarm->Top()}), (rt::TPoint{8, 14}));
        EXPECT_EQ((rt::TPoint{Form->chkQvPager->Left(), Form->chkQvPager->Top()}), (rt::TPoint{8, 30}));
    }
}

} // namespace
} // namespace kvx
