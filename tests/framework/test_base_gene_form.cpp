// The generic option form with a scripted host: parameter set-up, program facts, the server connection,
// host commands, the job arrays, the host's services and the keys of the form.
#include "automation/Dispatch.h"
#include "common/ServerInstall.h"
#include "common/ServiceProcess.h"
#include "controls/SelectPanel.h"
#include "core/Clock.h"
#include "data/SocketConnection.h"
#include "framework/BaseGene.h"
#include "i18n/I18nTestEnv.h"
#include "kvx/Edition.h"
#include "os/Shell.h"
#include "rtti/Publish.h"
#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/Input.h"
#include "ui/Mask.h"
#include "ui/Messages.h"
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kvx {

// The generic option form as a report form of program "BASR08" would use it, with its protected state
// reachable and its host actions recorded.
class TfrmGeneTest : public TfrmBaseGene {
    KVRT_CLASS(TfrmGeneTest, TfrmBaseGene)
public:
    explicit TfrmGeneTest(rt::TComponent* AOwner) : TfrmBaseGene(AOwner) {}

    void InitSettings() override {
        TfrmBaseGene::InitSettings();
        // Runs the base settings first and then replaces its host flags entirely: the F2-window
        // flag when WantF2Window is set, otherwise zero.
        FHostFlags = WantF2Window ? kHostFlagF2Window : 0;
    }
    // Points the connection at ServerName. The 300 ms connect and call timeouts keep the
    // unreachable and silent server cases well under their five-second limit.
    void ConfigureConnection(rt::TSocketConnection* Connection) override {
        Connection->SetServerName(ServerName);
        Connection->SetConnectTimeout(std::chrono::milliseconds(300));
        Connection->SetCallTimeout(std::chrono::milliseconds(300));
    }
    // Records each host action instead of running it, and always reports success, so a host
    // command's mode can be checked through Actions alone.
    bool RunHostAction(int Action) override {
        Actions.push_back(Action);
        return true;
    }
    // The host's answer to the condition array is whatever ApplyAnswer holds; the argument is not
    // looked at.
    bool ApplyHostConditions(const rt::Variant&) override { return ApplyAnswer; }
    bool GetConditionText(rt::Variant& Values, int Count) override {
        // The base call comes first so that its own entries are in place. If it fails, nothing is
        // overwritten and the failure is passed on.
        if (!TfrmBaseGene::GetConditionText(Values, Count)) return false;
        // Fills the Count entries from index 1 with numbered texts, so each text can be told apart
        // by its position.
        for (int i = 1; i <= Count; ++i) Values[i] = rt::Variant("条件" + std::to_string(i));
        // A nonzero BlankText nulls that one entry. In the warning cases this yields W/000003 with
        // 3|2: three texts expected, the second blank.
        if (BlankText > 0) Values[BlankText] = rt::Null();
        // Shrinking the array to Count drops the framework's entries. With two own conditions and
        // one framework entry this yields W/000002 with 3|2: three expected, two given.
        if (ShortTexts) rt::VarArrayRedim(Values, Count);
        return true;
    }
    bool GetConditionInfo(rt::Variant& Values, int Count) override {
        if (!TfrmBaseGene::GetConditionInfo(Values, Count)) return false;
        // Values are numbered like the texts. The base call runs first, so for index 1..Count
        // these override whatever it put there.
        for (int i = 1; i <= Count; ++i) Values[i] = rt::Variant("值" + std::to_string(i));
        return true;
    }
    // Bound to btnOk's OnClick in the host-command cases, so a click shows up as a count rather
    // than a real run.
    void OkClicked(rt::TObject*) { ++OkClicks; }

    // The setters write straight into the base form's protected host state. This lets a case
    // install the host, or knock out one of its services, without going through SetParams.
    void SetHostApp(const rt::Variant& host) { Host().SetApp(host); }
    // FConditionCount is the count before SetConditionCount runs. Its relation to FFixedConditions
    // decides whether the framework's entries are added again.
    void SetCounts(int fixed, int count) {
        FFixedConditions = fixed;
        FConditionCount = count;
    }
    void SetEnvCount(int n) { FEnvCount = n; }
    void SetF2Window(const rt::Variant& w) { Host().SetF2Window(w); }
    void SetCounter(const rt::Variant& c) { Host().SetCounter(c); }
    void SetValidator(const rt::Variant& v) { Host().SetValidator(v); }
    using TfrmBaseGene::AddPageEndControl;
    using TfrmBaseGene::FCheckFailed;

    // Read by ConfigureConnection during SetParams, so a different name must be set after
    // Make(false) and before SetParams.
    std::string ServerName = "ReportCounterS.dmReportCounter";
    bool WantF2Window = true;
    bool ApplyAnswer = true;
    // Index of the condition text to null. Zero leaves every text filled.
    int BlankText = 0;
    // When set, the condition text array is cut back to the report's own count.
    bool ShortTexts = false;
    int OkClicks = 0;
    // Every action passed to RunHostAction, in call order.
    std::vector<int> Actions;
};

KVRT_PUBLISHED(TfrmGeneTest) {}

namespace {

// An automation object whose members the test adds.
class TestObject : public rt::TAutoObject {
public:
    using rt::TAutoObject::AddMethod;
    using rt::TAutoObject::AddProperty;
};

// A host whose answers the test chooses: facts, system parameters, validator records by table/key and
// look-up window answers; every call to the look-up window and to help is recorded.
class ScriptedHost : public rt::TAutoObject {
public:
    using rt::TAutoObject::AddMethod;
    // The three service objects must exist before the Com_ methods below capture them. The host
    // hands them out as dispatch pointers, so it shares ownership with the form.
    ScriptedHost() {
        Counter = std::make_shared<TestObject>();
        Validator = std::make_shared<TestObject>();
        F2Window = std::make_shared<TestObject>();
        // A fixed version type of 2; ProductID follows the Product field, so a case can change it.
        AddMethod("VersionType", [](std::vector<rt::Variant>&) { return rt::Variant(2); });
        AddMethod("ProductID", [this](std::vector<rt::Variant>&) { return rt::Variant(Product); });
        AddMethod("Com_Counter",
                  [this](std::vector<rt::Variant>&) { return rt::Variant(rt::DispatchPtr(Counter)); });
        AddMethod("Com_Validator",
                  [this](std::vector<rt::Variant>&) { return rt::Variant(rt::DispatchPtr(Validator)); });
        AddMethod("Com_F2Window",
                  [this](std::vector<rt::Variant>&) { return rt::Variant(rt::DispatchPtr(F2Window)); });
        // "W/000002:%s|%d|%d": the id, then placeholders as the real texts have them.
        AddMethod("GetMessage", [](std::vector<rt::Variant>& a) {
            const std::string id = rt::VarToStr(a[0]) + "/" + rt::VarToStr(a[1]);
            // These two ids carry integer placeholders. The form fills them with counts, as in
            // W/000002:选择条件文字|3|2, and a text argument in their place leaves the text unformatted.
            if (id == "W/000002" || id == "W/000003") return rt::Variant(id + ":%s|%d|%d");
            // These two ids have no placeholders. I/000008 returns as its bare id, and that bare
            // id appears as the argument of E/000001 and W/000004 in the look-up failures.
            if (id == "I/000003" || id == "I/000008") return rt::Variant(id);
            // Every other id gets three text placeholders, so an error shown with empty arguments
            // reads like E/000038:||.
            return rt::Variant(id + ":%s|%s|%s");
        });
        // Records the first argument of each help call. The help cases read its element 0 as the
        // program prefix and element 1 as the topic.
        AddMethod("CallHelp", [this](std::vector<rt::Variant>& a) {
            Help.push_back(a[0]);
            return rt::Variant();
        });
        // The counter returns the whole system-parameter table at once; GetCounter records its
        // first three arguments and always answers "answer".
        Counter->AddMethod("GetSysInfo", [this](std::vector<rt::Variant>&) { return SysInfo; });
        Counter->AddMethod("GetCounter", [this](std::vector<rt::Variant>& a) {
            CounterCalls.push_back(rt::VarArrayOf({a[0], a[1], a[2]}));
            return rt::Variant("answer");
        });
        for (const char* method : {"CheckValue", "QueryData"})
            Validator->AddMethod(method, [this, method](std::vector<rt::Variant>& a) {
                // Both validator methods log "method table/key". The look-up cases use this log to
                // tell which of the two the form called.
                Queries.push_back(std::string(method) + " " + rt::VarToStr(a[0]) + "/" + rt::VarToStr(a[1]));
                // Records are keyed as "table/key". A miss returns false and leaves the out
                // argument untouched.
                auto it = Records.find(rt::VarToStr(a[0]) + "/" + rt::VarToStr(a[1]));
                if (it == Records.end()) return rt::Variant(false);
                // On a hit the record goes out through the fifth argument, and the method reports
                // true.
                a[4] = it->second;
                return rt::Variant(true);
            });
        // Both validator properties read as empty and ignore writes, so the form can set them
        // without effect.
        Validator->AddProperty(
            "ProductID", [](std::vector<rt::Variant>&) { return rt::Variant(); },
            [](std::vector<rt::Variant>&, const rt::Variant&) {});
        Validator->AddProperty(
            "BaseLimited", [](std::vector<rt::Variant>&) { return rt::Variant(); },
            [](std::vector<rt::Variant>&, const rt::Variant&) {});
        // Both look-up calls record their request and answer with the next scripted reply. An
        // empty reply stands for a cancelled pick.
        F2Window->AddMethod("F2GetData", [this](std::vector<rt::Variant>& a) {
            Requests.push_back(a[0]);
            return Next();
        });
        F2Window->AddMethod("ShowInputDay", [this](std::vector<rt::Variant>& a) {
            Requests.push_back(a[0]);
            return Next();
        });
        // The phrase window answers from the same queue but records nothing.
        F2Window->AddMethod("GetPhrase", [this](std::vector<rt::Variant>&) { return Next(); });
        // A 2×3 table with bounds 0..1 by 0..2. Row 0 holds the parameter names and row 1 their
        // values, so SysInfo(1, i) is the value of names[i].
        SysInfo = rt::VarArrayCreate({0, 1, 0, 2});
        const char* names[] = {"Sys001", "Sys002", "KVX002"};
        const char* values[] = {"1", "/", "测试公司"};
        for (int i = 0; i < 3; ++i) {
            SysInfo(0, i) = rt::Variant(names[i]);
            SysInfo(1, i) = rt::Variant(values[i]);
        }
        // The program-table row that Make's SetParams finds for BASR08. Its element 0 becomes the
        // program name and caption.
        Records["ADMMB/01"] =
            rt::VarArrayOf({"测试报表", "BASR08", "BAS", "870401", "Y", "N", "", "Test Report"});
    }

    // Replies are consumed in order from the front. An empty queue yields an empty Variant, which
    // the pick paths treat as no answer.
    rt::Variant Next() {
        if (Answers.empty()) return rt::Variant();
        rt::Variant v = Answers.front();
        Answers.erase(Answers.begin());
        return v;
    }

    std::shared_ptr<TestObject> Counter, Validator, F2Window;
    int Product = 1;
    rt::Variant SysInfo;
    std::map<std::string, rt::Variant> Records;
    std::vector<rt::Variant> Answers;
    std::vector<rt::Variant> Requests;
    std::vector<rt::Variant> CounterCalls;
    std::vector<rt::Variant> Help;
    std::vector<std::string> Queries;
};

// Five elements: user DS, company C1, database DB1, host window 0, and an empty fifth.
const rt::Variant kParams = rt::VarArrayOf({"DS", "C1", "DB1", 0, ""});

class BaseGeneFormTest : public ::testing::Test {
protected:
    // A host method that fails.
    void AddMethodToHost(const char* name) {
        // Replaces a host method with one that raises, to check that the form copes with a failing
        // service.
        Host->AddMethod(name,
                        [](std::vector<rt::Variant>&) -> rt::Variant { throw rt::EOleException("down"); });
    }
    // Resetting the headless dialogs keeps one fixture's boxes out of the next, so DialogTexts
    // holds only this case's messages.
    BaseGeneFormTest() : Host(std::make_shared<ScriptedHost>()) { rt::HeadlessDialogs()->Reset(); }
    ~BaseGeneFormTest() override {
        // The look-up requests carry the host object itself: a cycle that would keep the host alive.
        Host->Requests.clear();
        // Form is already null when a case closed the form itself.
        if (Form) rt::Free(Form.get());
        // Lets a deferred close or free finish while the host is still alive.
        rt::Application->ProcessMessages();
        // A look-up request carries the host object itself: the recorded requests would keep it alive.
        Host->Requests.clear();
    }

    // A new form of module "BASR08C.so" with the scripted host; parameters set when asked.
    TfrmGeneTest* Make(bool setParams = true, const std::string& module = "BASR08C.so") {
        // Callers that make a second form free the first one beforehand.
        Form = rt::New<TfrmGeneTest>(nullptr);
        // Only the file name matters: the program id and server id are derived from it.
        Form->SetModulePath("/opt/kvx/" + module);
        // The host goes in before SetParams, which reads facts and system parameters from it.
        Form->SetHostApp(rt::Variant(rt::DispatchPtr(Host)));
        if (setParams) {
            // On failure the form's own error text is printed next to the expectation.
            EXPECT_TRUE(Form->SetParams(kParams)) << Form->ErrorText();
        }
        return Form.get();
    }
    std::vector<std::string> DialogTexts() const {
        std::vector<std::string> texts;
        for (const auto& d : rt::HeadlessDialogs()->Dialogs()) texts.push_back(d.Text);
        return texts;
    }

    // Kept for the fixture's whole life; the unreachable-server case builds its own with a host
    // and port.
    kvxtest::ServerInstall Install;
    std::shared_ptr<ScriptedHost> Host;
    // Becomes null once the form is destroyed. The close cases check this after running the
    // message loop.
    rt::TComponentPtr<TfrmGeneTest> Form;
};

TEST_F(BaseGeneFormTest, ThreeParametersApplyWhatTheyHoldThenRefuseAndCloseTheForm) {
    Make(false);
    // Three parameters instead of five: the ones given are still stored, but the call fails and
    // shows three errors.
    EXPECT_FALSE(Form->SetParams(rt::VarArrayOf({"U1", "C1", "DB1"})));
    // The second time the run's ids are reported again, the separator's blank their argument.
    EXPECT_EQ(DialogTexts(), (std::vector<std::string>{"E/000038:||", "E/000038: ||", "E/000006:||"}));
    EXPECT_EQ(Form->UserID(), "U1");
    EXPECT_EQ(Form->CompanyID(), "C1");
    EXPECT_EQ(Form->DbName(), "DB1");
    // The missing fourth parameter leaves the host window at 0.
    EXPECT_EQ(Form->HostWindow(), 0);
    ASSERT_TRUE(Form); // the close waits for the message loop
    // The close is posted, so the form exists until the message loop runs.
    rt::Application->ProcessMessages();
    EXPECT_FALSE(Form);
}

TEST_F(BaseGeneFormTest, ASecondParameterSetIsRefusedWithoutTouchingAnything) {
    Make();
    EXPECT_TRUE(Form->AppServer().AsDispatch());
    EXPECT_TRUE(Form->LocalServer());
    // Connection callbacks follow the edition switch.
    EXPECT_EQ(Form->MainMidas->SupportCallbacks(), !edition::ConnectionCallbacksOff);
    // The second call fails even though it is well formed, and shows no dialog.
    EXPECT_FALSE(Form->SetParams(rt::VarArrayOf({"U2", "C2", "DB2", 5, ""})));
    // The first set's user DS is still in place.
    EXPECT_EQ(Form->UserID(), "DS");
    EXPECT_EQ(Form->HostWindow(), 0);
    EXPECT_TRUE(DialogTexts().empty());
}

TEST_F(BaseGeneFormTest, TheProgramComesFromTheModuleFileAndTheProgramTable) {
    struct Case {
        std::string Module, ProgramID, ServerProgID;
    };
    // The id is the module name upper-cased, with a trailing C and the extension dropped. When no
    // C precedes the dot, the whole name stays, so AB.so gives AB.SO and a server id of
    // AB.SOS.Class1.
    for (const Case& c :
         {Case{"BASR08C.so", "BASR08", "BASR08S.Class1"}, Case{"basr08c.SO", "BASR08", "BASR08S.Class1"},
          Case{"AB.so", "AB.SO", "AB.SOS.Class1"}, Case{"BASR08C.dll", "BASR08", "BASR08S.Class1"}}) {
        SCOPED_TRACE(c.Module);
        Make(false, c.Module);
        // Make(false) skips SetParams, so the settings that derive the ids must be run here.
        Form->InitSettings();
        EXPECT_EQ(Form->ProgramID(), c.ProgramID);
        EXPECT_EQ(Form->ServerProgID(), c.ServerProgID);
        // Each module needs a fresh form, since Make replaces Form.
        rt::Free(Form.get());
    }
    // No validator answer: the id stands for the name.
    Make();
    // Taken from element 0 of the ADMMB/01 record.
    EXPECT_EQ(Form->ProgramName(), "测试报表");
    EXPECT_TRUE(Form->WantLog());
    // With the records cleared, every validator call misses.
    Host->Records.clear();
    // A lower-case id is upper-cased and, with no record, also becomes the name. WantLog turns
    // false.
    Form->SetProgramID("basr09");
    EXPECT_EQ(Form->ProgramName(), "BASR09");
    EXPECT_FALSE(Form->WantLog());
}

TEST_F(BaseGeneFormTest, AFormOfAnotherProgramIsRefusedAndClosed) {
    Make(false, "KTVR08C.so");
    // SetParams still reports true here; the refusal shows only as E/000036 and a posted close.
    EXPECT_TRUE(Form->SetParams(kParams)); // the result stays true
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{"E/000036:||"});
    rt::Application->ProcessMessages();
    EXPECT_FALSE(Form);
}

TEST_F(BaseGeneFormTest, ConditionCountAddsTheFrameworksEntriesOnce) {
    Make();
    struct Step {
        int Fixed, Before, N, After;
    };
    // Traced: fixed 1 with count 0 or 1 turns 3 into 4; fixed 1 with count 4 keeps 3; fixed 2 with
    // count 1 turns 0 into 2.
    for (const Step& s : {Step{1, 0, 3, 4}, Step{1, 4, 3, 3}, Step{1, 1, 3, 4}, Step{2, 1, 0, 2}}) {
        Form->SetCounts(s.Fixed, s.Before);
        Form->SetConditionCount(s.N);
        EXPECT_EQ(Form->ConditionCount(), s.After) << s.Fixed << " " << s.Before << " " << s.N;
    }
    // Chained as a derived form does it: the second call no longer adds them.
    Form->SetCounts(1, 0);
    Form->SetConditionCount(3);
    // The first call made the count 4, which is past the fixed count of 1, so this call keeps 3.
    Form->SetConditionCount(3);
    EXPECT_EQ(Form->ConditionCount(), 3);
}

TEST_F(BaseGeneFormTest, HostCommandsRunTheJobOrTheActionByMode) {
    // Named data: the first array lists control pairs (the second element being edPrintDate), the
    // second their values.
    const rt::Variant valid =
        rt::VarArrayOf({rt::VarArrayOf({rt::VarArrayOf({"", "edPrintDate"})}), rt::VarArrayOf({"20240131"})});
    // The same shape, naming a control the form does not have.
    const rt::Variant invalid =
        rt::VarArrayOf({rt::VarArrayOf({rt::VarArrayOf({"", "noSuchControl"})}), rt::VarArrayOf({"x"})});
    struct Case {
        int Mode;
        bool Named;
        rt::Variant Data;
        bool AutoRun;
        int Clicks;
        std::vector<int> Actions;
    };
    // Mode 0 only sets AutoRun; 1 also clicks OK; 2 clicks without AutoRun; 3 and 4 go to the host
    // as actions; 5 with the unknown control warns and does nothing. Mode 1 with empty data still
    // sets AutoRun but does not click.
    const std::vector<Case> cases{{0, true, valid, true, 0, {}},        {1, true, valid, true, 1, {}},
                                  {2, true, valid, false, 1, {}},       {3, true, valid, false, 0, {3}},
                                  {4, false, valid, false, 0, {4}},     {5, true, invalid, false, 0, {}},
                                  {1, true, rt::Variant(), true, 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        Make();
        // Replaces OK's handler, so a click is counted instead of running the job.
        Form->btnOk->OnClick = rt::Handler<&TfrmGeneTest::OkClicked>(Form.get());
        // A command is an array whose element 1 is {mode, {named, data}}; element 0 is not read.
        Form->ExecuteHostCommand(
            rt::VarArrayOf({"ignored", rt::VarArrayOf({c.Mode, rt::VarArrayOf({c.Named, c.Data})})}));
        EXPECT_EQ(Form->AutoRun(), c.AutoRun);
        EXPECT_EQ(Form->OkClicks, c.Clicks);
        EXPECT_EQ(Form->Actions, c.Actions);
        rt::Free(Form.get());
    }
    // Only mode 5's unknown control raises a box across all seven forms.
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{"W/000014:||"}); // the invalid control, once
    // Not a command: nothing happens and nothing is raised.
    Make();
    // Empty, scalar, too-short, empty-inner and null-inner requests are each passed over.
    for (const rt::Variant& request :
         {rt::Variant(), rt::Variant("x"), rt::VarArrayOf({1}), rt::VarArrayOf({1, rt::VarArrayOf({})}),
          rt::VarArrayOf({1, rt::Null()})})
        EXPECT_NO_THROW(Form->ExecuteHostCommand(request));
    EXPECT_EQ(Form->OkClicks, 0);
}

TEST_F(BaseGeneFormTest, TheJobArraysHoldEnvironmentTextsAndValues) {
    // Fixes the clock, so the job's time element is a known value.
    const rt::ScopedClock clock(rt::TDateTime(45322.5)); // 2024-01-31 12:00
    Make();
    // Two of the report's own plus the framework's print date make three conditions.
    Form->SetConditionCount(2); // two of the report's own and the print date
    Form->edPrintDate->SetText("2024/01/15");
    // Builds the environment, text and value arrays as one job array with indices 0..2.
    ASSERT_TRUE(Form->BuildJobParams());
    const rt::Variant& job = Form->JobParams();
    ASSERT_EQ(job.HighBound(), 2);
    const rt::Variant& env = job[0];
    EXPECT_EQ(env.LowBound(), 1);
    // Environment entries run 1..9. Entry 2 holds 9, the same as that high bound.
    EXPECT_EQ(env.HighBound(), 9);
    EXPECT_EQ(rt::VarToStr(env[1]), "BASR08");
    EXPECT_EQ(env[2].AsInteger(), 9);
    // The condition count: the two own conditions plus the print date.
    EXPECT_EQ(env[3].AsInteger(), 3);
    EXPECT_EQ(rt::VarToStr(env[4]) + rt::VarToStr(env[5]) + rt::VarToStr(env[6]), "C1DSDB1");
    // The clock's value unchanged.
    EXPECT_EQ(env[7].AsDouble(), 45322.5);
    EXPECT_EQ(rt::VarToStr(env[8]), "BASR08S.Class1");
    EXPECT_EQ(rt::VarToStr(env[9]), "R");
    // Texts and values are indexed by condition. The print date, added last, sits at 3.
    const rt::Variant& texts = job[1];
    EXPECT_EQ(texts.HighBound(), 3);
    // The print-date entry is a pair of caption text and control name, not a plain text like the
    // own conditions.
    EXPECT_EQ(rt::VarToStr(texts[3][0]), "制表日期");
    EXPECT_EQ(rt::VarToStr(texts[3][1]), "edPrintDate");
    // The value is the typed date with its separators removed.
    EXPECT_EQ(rt::VarToStr(job[2][3]), "20240115");
    EXPECT_TRUE(DialogTexts().empty());
}

TEST_F(BaseGeneFormTest, IncompleteJobArraysAreNamedInTheirWarning) {
    struct Case {
        int Env, Count;
        int Blank;
        bool Short;
        std::string Dialog;
    };
    for (const Case& c : {Case{0, 2, 0, false, "I/000003"}, Case{9, 0, 0, false, "I/000003"},
                          Case{9, 2, 2, false, "W/000003:选择条件文字|3|2"},
                          Case{9, 2, 0, true, "W/000002:选择条件文字|3|2"}}) {
        SCOPED_TRACE(c.Dialog);
        // Dialogs are reset per case, because each case expects exactly one box.
        rt::HeadlessDialogs()->Reset();
        Make();
        Form->SetEnvCount(c.Env);
        // A current count of 1 with fixed 1 makes SetConditionCount(2) give 3; a count of 0 is
        // left untouched.
        Form->SetCounts(1, c.Count == 0 ? 0 : 1);
        if (c.Count) Form->SetConditionCount(c.Count);
        // Blank and short select the two ways GetConditionText is made incomplete.
        Form->BlankText = c.Blank;
        Form->ShortTexts = c.Short;
        // No environment entries, or no conditions, fail with the bare I/000003. Incomplete texts
        // fail with the warning that names the expected and actual counts.
        EXPECT_FALSE(Form->BuildJobParams());
        EXPECT_EQ(DialogTexts(), std::vector<std::string>{c.Dialog});
        // A failed build leaves no half-filled job array behind.
        EXPECT_TRUE(Form->JobParams().IsEmpty());
        rt::Free(Form.get());
    }
}

// The program's name comes from the program table in the database's code page (GB): a traditional-Chinese
// screen shows it converted, on a traditional-Chinese system and on any other.
TEST_F(BaseGeneFormTest, TheCaptionIsConvertedForABig5Screen) {
    // Three system code pages, each with a UI code page of 950.
    for (const int acp : {950, 936, 437}) {
        SCOPED_TRACE(acp);
        const testing::Installation big5(acp, "UICodePage=950\r\n");
        Make(false);
        // Make(false) skips SetParams, so the validator is handed over directly for the name
        // look-up.
        Form->SetValidator(rt::OleGet(rt::Variant(rt::DispatchPtr(Host)), "Com_Validator"));
        Form->SetProgramID("BASR08");
        // The program name from the record, shown converted.
        EXPECT_EQ(Form->CaptionBase(), "測試報表");
        Form->Show();
        // The brackets stay empty because without SetParams no company name was loaded.
        EXPECT_EQ(Form->Caption(), "測試報表[]");
        Form->Hide();
        rt::Free(Form.get());
    }
}

TEST_F(BaseGeneFormTest, AHostTextWhosePlaceholdersDoNotFitIsShownAsItIs) {
    Make();
    // No arguments for three %s placeholders: the raw text is shown.
    EXPECT_NO_THROW(Form->ShowMessageById("I", "000077", {}));
    // A text for a %d placeholder cannot be formatted, so the raw text is shown and nothing is
    // raised.
    EXPECT_NO_THROW(Form->ShowMessageById("W", "000002", {}, {"x", "not a number", 3}));
    EXPECT_EQ(DialogTexts(), (std::vector<std::string>{"I/000077:%s|%s|%s", "W/000002:%s|%d|%d"}));
}

TEST_F(BaseGeneFormTest, ThePrintDateValueIsEightDigitsOrEmptyWhenIncomplete) {
    Make();
    // Separators are removed, outer blanks trimmed and one-digit parts padded, so " 2024/1/5 "
    // gives 20240105. A missing year, month or day gives an empty value.
    for (const auto& [typed, value] :
         std::vector<std::pair<std::string, std::string>>{{"2024/01/15", "20240115"},
                                                          {"", ""},
                                                          {"2024/01/", ""},
                                                          {"/01/15", ""},
                                                          {" 2024/1/5 ", "20240105"}}) {
        Form->edPrintDate->SetText(typed);
        // A one-element array from index 1. With a count of 0 the override writes nothing, leaving
        // the base's print-date value at 1.
        rt::Variant infos = rt::VarArrayCreate({1, 1});
        ASSERT_TRUE(Form->GetConditionInfo(infos, 0));
        EXPECT_EQ(rt::VarToStr(infos[1]), value) << typed;
    }
}

TEST_F(BaseGeneFormTest, SystemParametersAndTheirDefaults) {
    Make(false);
    // Without a counter object (and before any parameter was loaded).
    EXPECT_EQ(Form->DateStyle(), 1);
    // Without the counter object, date style 1 and separator / are the built-in values, and KVX002
    // has none.
    EXPECT_EQ(Form->DateSeparator(), "/");
    EXPECT_EQ(Form->GetSysParam("KVX002"), "");
    // The item-category names have built-in defaults in the current edition only.
    for (const auto& [name, current] : std::vector<std::pair<std::string, std::string>>{
             {"SYS007", "商品分类方式一"}, {"SYS008", "商品分类方式二"}, {"sys010", "商品分类方式四"}})
        EXPECT_EQ(Form->GetSysParam(name), edition::ItemCategoryNames ? current : std::string()) << name;
    // From the host; a table of the wrong shape is refused and leaves the defaults.
    ASSERT_TRUE(Form->SetParams(kParams));
    // KVX002 from the host table becomes the company name.
    EXPECT_EQ(Form->CompanyName(), "测试公司");
    Form->Show();
    // The caption is the program name followed by the company name in brackets.
    EXPECT_EQ(Form->Caption(), "测试报表[测试公司]");
    rt::Free(Form.get());
    // A flat two-element array instead of the 2×N table. The next form refuses it, so the company
    // name stays empty and the date style keeps 1 despite the "4".
    Host->SysInfo = rt::VarArrayOf({"Sys001", "4"});
    Make();
    EXPECT_EQ(Form->CompanyName(), "");
    EXPECT_EQ(Form->DateStyle(), 1);
}

TEST_F(BaseGeneFormTest, LookupValueTakesAnElementOrTheWholeRecord) {
    Make();
    // Record keys are "table/key", so this row answers CMSMB with key 01.
    Host->Records["CMSMB/01"] = rt::VarArrayOf({"01", "一厂"});
    struct Case {
        int Index;
        rt::Variant Expected;
    };
    const rt::Variant whole = Host->Records["CMSMB/01"];
    // Index −1, and 2 (past the record's last index of 1), return the whole record; 0 and 1 return
    // that element.
    for (const Case& c : {Case{-1, whole}, Case{2, whole}, Case{1, whole[1]}, Case{0, whole[0]}}) {
        rt::Variant result;
        EXPECT_TRUE(Form->LookupValue("CMSMB", "01", "E", c.Index, result, rt::VarArrayOf({"01"})));
        EXPECT_TRUE(result.Identical(c.Expected)) << c.Index;
    }
    rt::Variant result;
    Host->Queries.clear();
    // Index −2 goes through QueryData, as the log shows.
    EXPECT_TRUE(Form->LookupValue("CMSMB", "01", "E", -2, result, rt::VarArrayOf({"01"})));
    EXPECT_EQ(Host->Queries, std::vector<std::string>{"QueryData CMSMB/01"});
    // Failures by kind: error, warning, silent.
    EXPECT_FALSE(Form->LookupValue("CMSMB", "99", "E", 0, result, rt::VarArrayOf({"99"})));
    // Kind E raises E/000001 and kind W raises W/000004, both with I/000008 as their argument. An
    // empty kind fails without a box.
    EXPECT_FALSE(Form->LookupValue("CMSMB", "99", "W", 0, result, rt::VarArrayOf({"99"})));
    EXPECT_FALSE(Form->LookupValue("CMSMB", "99", "", 0, result, rt::VarArrayOf({"99"})));
    EXPECT_EQ(DialogTexts(), (std::vector<std::string>{"E/000001:I/000008||", "W/000004:I/000008||"}));
    // With the focus on Cancel the current edition looks nothing up; the earlier one does.
    Form->Show();
    // Moves the focus to Cancel before the look-up.
    rt::input::Focus(Form->btnCancel);
    Host->Queries.clear();
    // With the switch on, the look-up succeeds without a query. With it off, the query still runs
    // and misses.
    EXPECT_TRUE(Form->LookupValue("CMSMB", "99", "E", 0, result, rt::VarArrayOf({"99"})) ||
                !edition::SkipChecksOnCancel);
    EXPECT_EQ(Host->Queries.size(), edition::SkipChecksOnCancel ? 0u : 1u);
}

TEST_F(BaseGeneFormTest, HelpTopicsFollowTheProgramsKindAndNumber) {
    Make();
    struct Case {
        std::string ID;
        bool Shown;
        std::string Topic;
    };
    // The first three characters go to help as the prefix. The topic follows the kind and number,
    // e.g. R with 07 gives 12070000. Unknown kinds and ids too short give no help.
    for (const Case& c : {Case{"ABCR07", true, "12070000"}, Case{"ABCB12", true, "13120000"},
                          Case{"ABCAR5", true, "62R50000"}, Case{"ABCMB01", true, "83010000"},
                          Case{"ABCX07", false, ""}, Case{"ABCAX7", false, ""}, Case{"ABC", false, ""}}) {
        Host->Help.clear();
        // Changing the id is enough; help reads it at call time.
        Form->SetProgramID(c.ID);
        EXPECT_EQ(Form->ShowHelp(), c.Shown) << c.ID;
        // A refused topic makes no host call at all.
        ASSERT_EQ(Host->Help.size(), c.Shown ? 1u : 0u) << c.ID;
        if (c.Shown) {
            EXPECT_EQ(rt::VarToStr(Host->Help[0][0]), c.ID.substr(0, 3));
            EXPECT_EQ(rt::VarToStr(Host->Help[0][1]), c.Topic);
        }
    }
}

TEST_F(BaseGeneFormTest, PickDateOffersTheTextOrTodayAndKeepsTheTextWhenCancelled) {
    const rt::ScopedClock clock(rt::TDateTime(45322.5)); // 2024-01-31
    Make();
    struct Case {
        std::string Text;
        rt::Variant Answer;
        std::string Offered, Result;
    };
    // A complete date is offered as typed; anything else offers today. An answer is shown with
    // separators. An empty answer, a blank one or one that is not a date keeps the text as it was.
    for (const Case& c : {Case{"20240105", rt::Variant("20240210"), "20240105", "2024/02/10"},
                          Case{"2024015", rt::Variant("20240210"), "20240131", "2024/02/10"},
                          Case{"24/1/5", rt::Variant(), "20240131", "24/1/5"},
                          Case{"20240105", rt::Variant(" "), "20240105", "20240105"},
                          Case{"20240105", rt::Variant("not a date"), "20240105", "20240105"}}) {
        // One answer per case, consumed by the single ShowInputDay request.
        Host->Answers = {c.Answer};
        Host->Requests.clear();
        std::string result;
        Form->PickDate(c.Text, result);
        EXPECT_EQ(result, c.Result) << c.Text;
        ASSERT_EQ(Host->Requests.size(), 1u);
        // Element 1 of the request is the offered date in eight digits.
        EXPECT_EQ(rt::VarToStr(Host->Requests[0][1]), c.Offered);
        // Element 0 is false while the date style is 1.
        EXPECT_FALSE(Host->Requests[0][0].AsBoolean()); // date style 1
    }
    // The company's era style and separator; without a look-up window nothing is offered.
    Host->SysInfo(1, 0) = rt::Variant("4");
    // The table is read when a form is set up, so the form is rebuilt for the new style and
    // separator to take effect.
    Host->SysInfo(1, 1) = rt::Variant(".");
    rt::Free(Form.get());
    Make();
    Host->Answers = {rt::Variant("20240210")};
    std::string result;
    Form->PickDate("", result);
    // With style 4, year 2024 shows as 113 and 2004 as 093: the year padded to three digits, then
    // month and day, joined by the new separator.
    EXPECT_EQ(result, "113.02.10");
    // The era year as wide as the date field's mask: the same text as the digits typed.
    Host->Answers = {rt::Variant("20041201")};
    Form->PickDate("", result);
    EXPECT_EQ(result, "093.12.01");
    // Without a look-up window, PickDate makes no request and the result is empty.
    Form->SetF2Window(rt::Variant());
    Form->PickDate("20240105", result);
    EXPECT_EQ(result, "");
}

TEST_F(BaseGeneFormTest, TheLookupRequestCarriesTheFormsContext) {
    Make();
    // Elements 4 and 5 of the rights supply the text in request element 14, and element 1's string
    // the flags in 15 and 16.
    Form->LoadRights(rt::VarArrayOf({0, "YYYYYY,YY,YY,YYYYYYN,Y,Y", "", "", "A", rt::VarArrayOf({1, "B"})}));
    // One reply holding a single row.
    Host->Answers = {rt::VarArrayOf({rt::VarArrayOf({"01", "一厂"})})};
    rt::Variant result;
    Form->F2Lookup("CMSMB", "01", rt::VarArrayOf({""}), "0", true, result);
    ASSERT_EQ(Host->Requests.size(), 1u);
    const rt::Variant& r = Host->Requests[0];
    // The current edition adds two entries: the host object and the user id.
    ASSERT_EQ(r.HighBound(), edition::LookupCarriesHost ? 18 : 16);
    // Table, key and mode as passed; element 3 is the flag passed as true.
    EXPECT_EQ(rt::VarToStr(r[0]) + "|" + rt::VarToStr(r[1]) + "|" + rt::VarToStr(r[4]), "CMSMB|01|0");
    EXPECT_TRUE(r[3].AsBoolean());
    EXPECT_EQ(rt::VarToStr(r[5]) + rt::VarToStr(r[6]), "C1DB1");
    // The form's window handle, as a 64-bit integer.
    EXPECT_EQ(r[7].AsInt64(), static_cast<int64_t>(Form->Handle()));
    EXPECT_EQ(r[8].AsInteger(), 1);
    EXPECT_FALSE(r[9].AsBoolean());
    // Element 4 of the rights followed by both items of element 5, each ended by \x03.
    EXPECT_EQ(rt::VarToStr(r[14]), "A\x03"
                                   "1\x03"
                                   "B\x03");
    EXPECT_TRUE(r[15].AsBoolean());  // the 8th character of field 4 is missing
    EXPECT_FALSE(r[16].AsBoolean()); // the 7th is "N"
    if constexpr (edition::LookupCarriesHost) {
        EXPECT_EQ(r[17].AsDispatch().get(), Host.get());
        EXPECT_EQ(rt::VarToStr(r[18]), "DS");
    }
    // The host's reply comes back unchanged as the result.
    EXPECT_EQ(rt::VarToStr(result[0][1]), "一厂");
    Host->Requests.clear(); // the request holds the host itself: no cycle left behind
}

TEST_F(BaseGeneFormTest, AnUnreachableOrSilentServerFailsTheSetUpAndClosesTheForm) {
    // A port nothing listens on, and a server that takes the connection but never answers.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    // A zero port in the address lets the system pick a free one, which getsockname then reads
    // back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Connections are queued by the system but never accepted or answered, so only the call
    // timeout ends them.
    ASSERT_EQ(::listen(silent, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
    const int silentPort = ntohs(addr.sin_port);
    // A port with no listener, so the connect is refused.
    const int closedPort = kvxtest::ClosedPort();
    for (int port : {closedPort, silentPort}) {
        SCOPED_TRACE(port);
        // Directs the connection to localhost at this port while the object lives.
        const kvxtest::ServerInstall remote("localhost", port);
        rt::HeadlessDialogs()->Reset();
        Make(false);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Form->SetParams(kParams));
        // Bounded by the 300 ms timeouts in ConfigureConnection.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        // Both failures show the same E/000006 as a bad three-parameter set.
        EXPECT_EQ(DialogTexts(), std::vector<std::string>{"E/000006:||"});
        EXPECT_FALSE(Form->LocalServer());
        // The close is posted on failure and needs the loop to run.
        rt::Application->ProcessMessages();
        EXPECT_FALSE(Form);
    }
    ::close(silent);
    // No server name, or a name nothing is registered under.
    for (const std::string name : {"", "NoSuch.Server"}) {
        rt::HeadlessDialogs()->Reset();
        Make(false);
        // Set between Make(false) and SetParams, because ConfigureConnection reads it during
        // SetParams.
        Form->ServerName = name;
        EXPECT_FALSE(Form->SetParams(kParams));
        EXPECT_EQ(DialogTexts(), std::vector<std::string>{"E/000006:||"}) << name;
        rt::Application->ProcessMessages();
        EXPECT_FALSE(Form);
    }
}

TEST_F(BaseGeneFormTest, KeysOfTheForm) {
    Make();
    Form->Show();
    // Forward and backward moves wrap across the control's pages.
    rt::TPageControl* pages = Form->pgOption;
    ASSERT_EQ(pages->ActivePageIndex(), 0);
    // Ctrl+Tab and Ctrl+PgDn forward, Ctrl+Shift+Tab and Ctrl+PgUp back, wrapping as the page control does.
    struct Key {
        rt::Word Code;
        rt::TShiftState Shift;
        int Page;
    };
    // Ctrl+Tab twice returns to 0, so forward wraps. Ctrl+Shift+Tab from 0 lands on 1, so backward
    // wraps as well.
    for (const Key& k : {Key{rt::VK_TAB, {rt::ssCtrl}, 1}, Key{rt::VK_TAB, {rt::ssCtrl}, 0},
                         Key{rt::VK_NEXT, {rt::ssCtrl}, 1}, Key{rt::VK_PRIOR, {rt::ssCtrl}, 0},
                         Key{rt::VK_TAB, {rt::ssCtrl, rt::ssShift}, 1}}) {
        rt::input::PressKey(k.Code, k.Shift);
        EXPECT_EQ(pages->ActivePageIndex(), k.Page);
    }
    EXPECT_TRUE(Form->SystemPageReady());
    EXPECT_EQ(Form->edPrintDate->Left(), 60);
    // Ctrl+Alt+V asks the shell for the module file's properties.
    {
        // Records shell requests only while this block lasts.
        rt::TShellExecuteRecorder shell;
        rt::input::PressKey('V', {rt::ssCtrl, rt::ssAlt});
        ASSERT_EQ(shell.Calls().size(), 1u);
        EXPECT_EQ(shell.Calls()[0].Verb, "properties");
        // The module path given by Make.
        EXPECT_EQ(shell.Calls()[0].File, "/opt/kvx/BASR08C.so");
    }
    // F2 on the print date, and the look-up request of its button, pick a date.
    Host->Answers = {rt::Variant("20240210"), rt::Variant("20240311")};
    rt::input::Focus(Form->edPrintDate);
    // F2 on the date consumes the first answer and shows it with separators.
    rt::input::PressKey(rt::VK_F2);
    EXPECT_EQ(Form->edPrintDate->Text(), "2024/02/10");
    // WM_USER+10 carries the control in lParam and runs its look-up, taking the second answer.
    rt::SendMessage(Form->Handle(), rt::WM_USER + 10, 0, reinterpret_cast<rt::LPARAM>(Form->edPrintDate));
    EXPECT_EQ(Form->edPrintDate->Text(), "2024/03/11");
    // A request naming something that is no control of the form is ignored.
    int notAControl = 0;
    // A pointer that is no control of the form gets no look-up.
    rt::SendMessage(Form->Handle(), rt::WM_USER + 10, 0, reinterpret_cast<rt::LPARAM>(&notAControl));
    EXPECT_EQ(Host->Answers.size(), 0u);
    // The ignored request leaves the last focused control as it was.
    EXPECT_EQ(Form->LastFocused(), Form->edPrintDate);
    // F1 opens the program's help; Esc closes the form.
    rt::input::PressKey(rt::VK_F1);
    // One help call for the program's topic.
    EXPECT_EQ(Host->Help.size(), 1u);
    // Esc posts the close; the loop finishes it.
    rt::input::PressKey(rt::VK_ESCAPE);
    rt::Application->ProcessMessages();
    EXPECT_FALSE(Form);
}

TEST_F(BaseGeneFormTest, EnterMovesOnStaysInAMemoOrGoesToTheNextPage) {
    Make();
    // Owned by the form, so it goes with the form.
    auto* memo = rt::New<rt::TMemo>(Form.get());
    memo->SetParent(Form->tsOption1);
    memo->SetName("meNote");
    memo->SetBounds(8, 8, 100, 60);
    auto* edit = rt::New<rt::TEdit>(Form.get());
    edit->SetParent(Form->tsOption1);
    edit->SetName("edNext");
    edit->SetBounds(8, 80, 100, 21);
    Form->Show();
    // The memo comes first on the page and takes the focus when the form is shown.
    EXPECT_EQ(Form->ActiveControl(), memo); // the page's first control
    // On the memo's first two lines Enter stays in it; from the third it moves on.
    rt::input::KeyPress(13);
    // An empty memo keeps Enter.
    EXPECT_EQ(Form->ActiveControl(), memo);
    memo->Lines()->SetText("a\nb\nc");
    // The caret on line index 2, the third line.
    memo->SetCaretPos({0, 2});
    rt::input::KeyPress(13);
    EXPECT_EQ(Form->ActiveControl(), edit);
    // After a page-end control Enter goes to the next page.
    Form->AddPageEndControl(edit);
    // Enter leaves the page-end control and moves to page 1, whose print date takes the focus.
    rt::input::KeyPress(13);
    EXPECT_EQ(Form->pgOption->ActivePageIndex(), 1);
    EXPECT_EQ(Form->ActiveControl(), Form->edPrintDate);
}

TEST_F(BaseGeneFormTest, APageChangeIsRefusedWhileTheActiveControlsCheckFails) {
    Make();
    Form->Show();
    // The exit handler counts its runs and sets the form's check flag to Fail, which refuses or
    // allows the page change.
    struct Checker : rt::TObject {
        TfrmGeneTest* Form = nullptr;
        bool Fail = true;
        int Runs = 0;
        void Exit(rt::TObject*) {
            ++Runs;
            Form->FCheckFailed = Fail;
        }
    };
    auto* edit = rt::New<rt::TEdit>(Form.get());
    edit->SetParent(Form->tsOption1);
    Form->pgOption->SetActivePageIndex(0);
    edit->SetFocus();
    Checker checker;
    checker.Form = Form.get();
    edit->OnExit = rt::Handler<&Checker::Exit>(&checker);
    // The active edit's exit runs before the change; its failed check keeps page 0.
    Form->pgOption->SelectNextPage(true);
    EXPECT_EQ(Form->pgOption->ActivePageIndex(), 0);
    EXPECT_EQ(checker.Runs, 1);
    // With the check passing, the same request moves on.
    checker.Fail = false;
    Form->pgOption->SelectNextPage(true);
    EXPECT_EQ(Form->pgOption->ActivePageIndex(), 1);
}

// A field whose check fails has told the user why; the scheme save it abandons adds no box of its own.
TEST_F(BaseGeneFormTest, ASchemeSaveAbandonedByAFieldCheckShowsOnlyTheFieldsMessage) {
    Make();
    Form->Show();
    struct Checker : rt::TObject {
        TfrmGeneTest* Form = nullptr;
        void Exit(rt::TObject*) {
            // The check fails and shows its own message.
            Form->FCheckFailed = true;
            rt::ShowMessage("日期格式错误");
        }
    } checker;
    checker.Form = Form.get();
    auto* edit = rt::New<rt::TEdit>(Form.get());
    edit->SetParent(Form->tsOption1);
    Form->pgOption->SetActivePageIndex(0);
    rt::input::Focus(edit);
    edit->OnExit = rt::Handler<&Checker::Exit>(&checker);
    // The scheme save leaves the edit, and the failed check stops it without any box of its own.
    rt::input::Click(Form->btnInsert);
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{"日期格式错误"});
}

TEST_F(BaseGeneFormTest, AHostWhoseServicesFailGivesNeutralAnswers) {
    Make();
    // The same four failing methods go on both objects, covering the counter and all the look-up
    // calls.
    for (auto* object : {Host->Counter.get(), Host->F2Window.get()})
        for (const char* method : {"GetCounter", "F2GetData", "GetPhrase", "ShowInputDay"})
            object->AddMethod(
                method, [](std::vector<rt::Variant>&) -> rt::Variant { throw rt::EOleException("down"); });
    // Help fails as well.
    AddMethodToHost("CallHelp");
    rt::Variant result("old");
    Form->GetCounterValue("SimpleSQL", rt::Variant("SELECT 1"), result);
    // A failing counter empties the result rather than keeping "old".
    EXPECT_TRUE(result.IsEmpty());
    result = rt::Variant("old");
    Form->F2Lookup("CMSMB", "01", rt::VarArrayOf({""}), "", false, result);
    // A failing look-up also empties the result.
    EXPECT_TRUE(result.IsEmpty());
    Form->edPrintDate->SetText("2024/01/05");
    // A failing phrase window leaves the edit's text as it was.
    Form->PickPhrase(Form->edPrintDate);
    std::string picked;
    Form->PickDate("20240105", picked);
    // A failing date window keeps the text.
    EXPECT_EQ(picked, "20240105");
    EXPECT_EQ(Form->edPrintDate->Text(), "2024/01/05");
    // Help reports success even though the host call raised.
    EXPECT_TRUE(Form->ShowHelp());
    // None of the failures raised a box.
    EXPECT_TRUE(DialogTexts().empty());
}

// The report form's condition pages hold selection panels: a page's first panel takes the focus in its
// begin edit or its list, its controls count as the panel, and F2 answers land in it.
TEST_F(BaseGeneFormTest, SelectionPanelsOnThePages) {
    Make();
    auto* range = rt::New<TSelectPanel>(Form.get());
    range->SetName("sp01");
    range->SetParent(Form->tsOption1);
    range->SetBounds(8, 8, 300, 60);
    range->SetStyle(sp_Range);
    // A discrete panel receives whole lists; the range panel receives one row in each edit.
    auto* list = rt::New<TSelectPanel>(Form.get());
    list->SetName("sp02");
    list->SetParent(Form->tsOption1);
    list->SetBounds(8, 80, 300, 120);
    list->SetStyle(sp_Discrete);
    Form->Show();
    // The first panel on the page gives the focus to its begin edit.
    EXPECT_EQ(Form->ActiveControl(), range->BeginEdit());

    // Enter after the panel that ends the page (from either of its edits) goes to the next page.
    Form->AddPageEndControl(range);
    // Enter from the final edit counts as leaving the panel too.
    rt::input::Focus(range->FinalEdit());
    rt::input::KeyPress(13);
    EXPECT_EQ(Form->pgOption->ActivePageIndex(), 1);

    // Leaving the page runs the panel's exit check, not the edit's.
    Form->pgOption->SetActivePageIndex(0);
    // The focus is inside the panel's begin edit, yet the panel's handler runs.
    rt::input::Focus(range->BeginEdit());
    struct Checker : rt::TObject {
        TfrmGeneTest* Form = nullptr;
        int Runs = 0;
        void Exit(rt::TObject*) {
            ++Runs;
            Form->FCheckFailed = true;
        }
    } checker;
    checker.Form = Form.get();
    // Set on the panel, not on its edits.
    range->OnExit = rt::Handler<&Checker::Exit>(&checker);
    Form->pgOption->SelectNextPage(true);
    EXPECT_EQ(checker.Runs, 1);
    EXPECT_EQ(Form->pgOption->ActivePageIndex(), 0);
    // Cleared because the handler's object lives only in this case and the failed check would
    // block later moves.
    range->OnExit = {};

    // A look-up answer: every row into a list, the first row into a range's edit; rows of another shape
    // are passed over. Widths count the GB code page's bytes: a Chinese character takes two columns.
    const kvxtest::ScopedACP gb(936);
    // The second row is no array and is passed over. The third column of the first row is not
    // shown.
    const rt::Variant answer = rt::VarArrayOf(
        {rt::VarArrayOf({"01", "一厂", "苏州"}), rt::Variant("bad"), rt::VarArrayOf({"02", "二厂"})});
    Form->ShowLookupInPanel(list->ListView(), answer, "-");
    ASSERT_EQ(list->Rows().size(), 2u);
    // The key fills four columns. The name fills eleven bytes, each Chinese character counting as
    // two.
    EXPECT_EQ(list->Rows()[0][0], "01  -一厂       ");
    EXPECT_EQ(list->Rows()[1][0], "02  -二厂       ");
    Form->ShowLookupInPanel(range->BeginEdit(), answer, " ");
    // A range edit takes only the first row, joined by the given separator.
    EXPECT_EQ(range->BeginEdit()->Text(), "01   一厂       ");
    Form->ShowLookupInPanel(range->FinalEdit(), rt::Variant("not rows"), " ");
    // An answer that is no array of rows leaves the edit empty.
    EXPECT_EQ(range->FinalEdit()->Text(), "");
}

} // namespace
} // namespace kvx
