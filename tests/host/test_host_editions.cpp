// The two editions side by side. The same tests run in both builds; every table gives the earlier and the
// current edition's expectation and the build's feature constants pick one. Host sessions of the real
// module in kvx-host show what a user meets; where a session cannot see a thing (a form's size, a
// control's place, a button's state while a dialog is up, the look-up request), the module runs in a
// session inside this program, or is loaded here and asked directly.
#include "HostProcess.h"
#include "HostSession.h"
#include "RuntimeFormDriver.h"
#include "Store.h"
#include "StoredJobs.h"
#include "common/ServerInstall.h"
#include "core/SysUtils.h"
#include "data/WireCodec.h"
#include "kvx/Edition.h"
#include "rtti/Object.h"
#include "ui/Controls.h"
#include "ui/Forms.h"
#include "ui/Input.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <dlfcn.h>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace {

using namespace kvx::host::test;
using rt::Variant;
namespace edition = kvx::edition;

constexpr bool kEarlier = edition::Earlier;

// The system page, with the print date the job needs.
const char* const kSystemPage = R"(  key frmKtvr08/pgOption Ctrl+Tab
  type frmKtvr08/edPrintDate "20261201"
)";

// A form driver that can also tell where a control is and what state the report's action buttons were in
// whenever a message dialog came up.
class WatchingDriver : public kvx::host::RuntimeFormDriver {
public:
    // Besides a control's text: "PATH#bounds", its left, top, width and height, then "tab N" for a
    // windowed control ("hidden" for one that is not showing); "FORM#size", the form's width and height;
    // "FORM#focus", the name of the form's active control.
    std::string Text(const std::string& path) override {
        if (const size_t focus = path.find("#focus"); focus != std::string::npos) {
            auto* form = dynamic_cast<rt::TCustomForm*>(rt::input::Control(path.substr(0, focus)));
            rt::TWinControl* active = form ? form->ActiveControl() : nullptr;
            if (!active) return std::string();
            // A part of a panel is named with its panel.
            rt::TComponent* owner = active->Owner();
            return (owner && owner != form ? owner->Name() + "/" : std::string()) + active->Name();
        }
        if (const size_t size = path.find("#size"); size != std::string::npos) {
            rt::TControl* c = rt::input::Control(path.substr(0, size));
            return std::to_string(c->Width()) + " " + std::to_string(c->Height());
        }
        const size_t mark = path.find("#bounds");
        if (mark == std::string::npos) return RuntimeFormDriver::Text(path);
        rt::TControl* c = rt::input::Control(path.substr(0, mark));
        if (!c->Showing()) return "hidden";
        std::string text = std::to_string(c->Left()) + " " + std::to_string(c->Top()) + " " +
                           std::to_string(c->Width()) + " " + std::to_string(c->Height());
        if (auto* w = dynamic_cast<rt::TWinControl*>(c)) text += " tab " + std::to_string(w->TabOrder());
        return text;
    }
    void SetObserver(Observer observer) override {
        observer.DialogShown = [this, shown = observer.DialogShown](const std::string& type,
                                                                    const std::string& text, int answer) {
            std::string states;
            for (const char* name : {"btnQuery", "btnDesign"}) {
                auto* c =
                    dynamic_cast<rt::TControl*>(rt::FindComponentByPath(std::string("frmKtvr08/") + name));
                states += std::string(name) + (c && c->Enabled() ? " on " : " off ");
            }
            Dialogs.push_back({text, states});
            if (shown) shown(type, text, answer);
        };
        RuntimeFormDriver::SetObserver(std::move(observer));
    }
    // Each dialog's text and the action buttons' states while it was shown.
    std::vector<std::pair<std::string, std::string>> Dialogs;
};

class EditionSession : public ::testing::Test {
protected:
    EditionSession() : Dir(MakeTempDir("editions")), Db((Dir / "host.db").string()) {
        const SessionRun seeded =
            Finish(Dir, "seed",
                   Start(Dir, "seed", BinDir() + "/kvx-host",
                         {"--db", Db, "--seed", (SourceRoot() / "outside/host/sql/demo.sql").string()}));
        EXPECT_EQ(seeded.Status, 0) << seeded.Err;
        Install.emplace();
    }
    ~EditionSession() override {
        Install.reset();
        std::filesystem::remove_all(Dir);
    }

    // The session: the report form created for user DS, body run inside its modal loop, then after.
    static std::string Script(const std::string& body, const std::string& after = "") {
        return "load \"KTVR08C.so\"\nparams \"DS\" \"KVX001\" \"KVX001\" 0 \"\"\ncall CreateForm\n"
               "expect return 0\nmodal\n" +
               body + "end\nprocess\n" + after;
    }

    // Runs the session in kvx-host.
    SessionRun Run(const std::string& body, const std::string& after = "") {
        const auto script = Dir / "session.kvs";
        std::ofstream(script) << Script(body, after);
        return Finish(Dir, "host",
                      Start(Dir, "host", BinDir() + "/kvx-host", {"--db", Db, "--script", script.string()}));
    }

    // Runs the session in this program with driver; its exit status, and its output and errors in out.
    int RunHere(const std::string& body, WatchingDriver& driver, std::string& out,
                int* lookupLength = nullptr) {
        std::ostringstream o, e;
        int status = 1;
        {
            kvx::host::HostSession session(kvx::host::HostDatabase::OpenReadOnly(Db), driver, o, e);
            session.SetProgramDir(BinDir());
            status = session.Run(kvx::host::ParseScript(Script(body), "editions.kvs"));
            if (lookupLength) *lookupLength = session.App()->F2Window()->LastRequestLength();
        }
        out = o.str() + e.str();
        return status;
    }

    void Sql(const std::string& statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Db.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // The environment entries of the jobs the server answered in out, in the order of submission.
    std::vector<Variant> StoredEnvironments(const std::string& out) {
        std::vector<Variant> envs;
        for (const Variant& job : StoredJobs(Install->Path() + "/appserver.db", out))
            envs.push_back(job.IsArray() ? Variant(job[0]) : Variant());
        return envs;
    }

    std::filesystem::path Dir;
    std::string Db;
    std::optional<kvxtest::ServerInstall> Install;
};

std::string Encoded(const Variant& v) {
    return rt::wire::EncodeVariant(v);
}

// ---- controls and components ---------------------------------------------------------------------------

// The controls the earlier edition lacks, and those both have.
TEST_F(EditionSession, EachEditionHasItsOwnControls) {
    struct Row {
        const char* Path;
        bool Earlier, Current;
    };
    const Row rows[] = {
        // The job form's completion notification and its two hidden OK glyph holders.
        {"frmKtvr08/chkNotify", false, true},
        {"frmKtvr08/btnNotify", false, true},
        {"frmKtvr08/btnOK01", false, true},
        {"frmKtvr08/btnOK02", false, true},
        // The periodic page's hourly cycle.
        {"frmKtvr08/rbEveryHour", false, true},
        {"frmKtvr08/pnEveryHour", false, true},
        {"frmKtvr08/edEveryHour", false, true},
        // The periodic page's missed-run policy.
        {"frmKtvr08/cboMissedRuns", false, true},
        // The report form's web report, and its PDF and XLSX outputs.
        {"frmKtvr08/btnWebDesign", false, true},
        {"frmKtvr08/chkPDF", false, true},
        {"frmKtvr08/chkXLSX", false, true},
        // The receipt report's item type.
        {"frmKtvr08/lbl07", false, true},
        {"frmKtvr08/cbo07", false, true},
        // In both: the alert group (shown only in the earlier edition), the approval state, the daily cycle.
        {"frmKtvr08/grpAlarm", true, true},
        {"frmKtvr08/chkAlarm", true, true},
        {"frmKtvr08/chkQvPager", true, true},
        {"frmKtvr08/cbo04", true, true},
        {"frmKtvr08/rdoEveryday", true, true},
    };
    std::string body;
    for (const Row& row : rows) {
        body += std::string("  show ") + row.Path + "\n";
        if (!(kEarlier ? row.Earlier : row.Current))
            body += std::string("  expect error \"No component at ") + row.Path + "\"\n";
    }
    const SessionRun r = Run(body);
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    for (const Row& row : rows)
        EXPECT_EQ(r.Out.find(std::string("text ") + row.Path + " ") != std::string::npos,
                  kEarlier ? row.Earlier : row.Current)
            << row.Path;
}

// The module's classes: the notification dialogs, the labelled edit boxes and the recipient grid are the
// current edition's only; the export and the forms are the same in both. Nor does the earlier module
// name the web-service library.
TEST_F(EditionSession, TheModuleExportsTheSameFunctionAndOnlyItsEditionsClasses) {
    const std::string file = BinDir() + "/KTVR08C.so";
    void* lib = dlopen(file.c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr) << dlerror();
    void* entry = dlsym(lib, "GetController");
    ASSERT_NE(entry, nullptr) << "GetController is not exported";
    const rt::TModuleId module = rt::ModuleOf(entry);
    struct Row {
        const char* Class;
        bool Earlier, Current;
    };
    const Row rows[] = {
        {"TfrmNotify", false, true},       {"TfrmPortalUser", false, true}, {"TfrmQVDialog", false, true},
        {"TQvEdit", false, true},          {"TQvDBEdit", false, true},      {"TQvBtnDBEdit", false, true},
        {"TStringAlignGrid", false, true}, {"TfrmKtvr08", true, true},      {"TfrmBaseRpt", true, true},
        {"TfrmBaseOpt", true, true},       {"TfrmBaseGene", true, true},    {"TfrmGeneCondition", true, true},
        {"TSelectPanel", true, true},      {"TBitCheckBox", true, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(rt::GetClassIn(module, row.Class) != nullptr, kEarlier ? row.Earlier : row.Current)
            << row.Class;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("CallWebService") != std::string::npos, edition::Notification);
    // The module stays loaded, as in the host: the sessions of this program use it.
}

// The forms' sizes as their resources give them: the job form's (which the report form inherits) and the
// receipt form's own.
TEST_F(EditionSession, TheFormsHaveTheirEditionsSize) {
    void* lib = dlopen((BinDir() + "/KTVR08C.so").c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr) << dlerror();
    const rt::TModuleId module = rt::ModuleOf(dlsym(lib, "GetController"));
    struct Row {
        const char* Class;
        int EarlierWidth, EarlierHeight, CurrentWidth, CurrentHeight;
    };
    const Row rows[] = {
        {"TfrmBaseOpt", 538, 423, 587, 456},
        {"TfrmBaseRpt", 538, 423, 587, 456},
        {"TfrmKtvr08", 565, 397, 565, 397},
    };
    for (const Row& row : rows) {
        const rt::TClass cls = rt::GetClassIn(module, row.Class);
        ASSERT_TRUE(cls && cls->Factory()) << row.Class;
        auto* form = dynamic_cast<rt::TCustomForm*>(cls->Factory()(nullptr));
        ASSERT_NE(form, nullptr) << row.Class;
        EXPECT_EQ(form->Width(), kEarlier ? row.EarlierWidth : row.CurrentWidth) << row.Class;
        EXPECT_EQ(form->Height(), kEarlier ? row.EarlierHeight : row.CurrentHeight) << row.Class;
        rt::Free(form);
    }
}

// Where the system page puts the alert group of the earlier edition and the notification of the current
// one, on the report form; the group the current edition keeps is hidden.
TEST_F(EditionSession, TheSystemPageShowsTheAlertGroupOrTheNotification) {
    struct Row {
        const char* Path;
        const char* Earlier; // nullptr: no such control
        const char* Current;
    };
    const Row rows[] = {
        {"frmKtvr08/grpAlarm#bounds", "242 96 146 50 tab 4", "hidden"},
        {"frmKtvr08/chkAlarm#bounds", "8 14 120 17 tab 0", "hidden"},
        {"frmKtvr08/chkQvPager#bounds", "8 30 120 17 tab 1", "hidden"},
        {"frmKtvr08/chkNotify#bounds", nullptr, "241 120 108 17 tab 4"},
        {"frmKtvr08/btnNotify#bounds", nullptr, "350 116 21 21"},
        {"frmKtvr08/grpGenType#bounds", "242 31 146 62 tab 3", "242 31 186 62 tab 3"},
    };
    // The report form as shown: as wide as its widest page needs in both editions (the periodic page's
    // groups, 512 pixels and the margins beside the scheme list), which holds the current edition's 80
    // pixels for the web report button and the earlier one's system page; and as high as its pages need
    // before it first shows, so that the window keeps its size while pages are opened.
    std::string body = "  expect text \"frmKtvr08#size\" \"698 460\"\n" + std::string(kSystemPage) +
                       "  expect text \"frmKtvr08#size\" \"698 460\"\n";
    for (const Row& row : rows) {
        const char* expected = kEarlier ? row.Earlier : row.Current;
        const std::string path = row.Path;
        if (expected)
            body += "  expect text \"" + path + "\" \"" + expected + "\"\n";
        else
            body += "  show \"" + path + "\"\n  expect error \"No component at\"\n";
    }
    WatchingDriver driver;
    std::string out;
    EXPECT_EQ(RunHere(body, driver, out), 0) << out;
}

// The approval state is the last input control of the receipt report's advanced page in the earlier
// edition: Enter there ends the page and the first page's first field takes the focus. In the current
// edition the item type follows it.
TEST_F(EditionSession, TheApprovalStateEndsItsPageInTheEarlierEditionOnly) {
    WatchingDriver driver;
    std::string out;
    EXPECT_EQ(RunHere(std::string(kSystemPage) +
                          "  key frmKtvr08/pgOption Ctrl+Tab\n  key frmKtvr08/cbo04 Enter\n"
                          "  expect text \"frmKtvr08#focus\" \"" +
                          (kEarlier ? "sp01/BeginEdit" : "cbo07") + "\"\n",
                      driver, out),
              0)
        << out;
}

// ---- behaviour -----------------------------------------------------------------------------------------

// Dates before 1753 pass the date check in the earlier edition only.
TEST_F(EditionSession, TheDateCheckHasALowerBoundInTheCurrentEditionOnly) {
    struct Row {
        const char* Typed;
        bool Earlier, Current; // accepted
    };
    const Row rows[] = {
        // A year below 1000 is written with fewer digits once the field's text is read: never a date.
        {"09991231", false, false}, {"10000101", true, false}, {"16000101", true, false},
        {"17521231", true, false},  {"17530101", true, true},  {"99991231", true, true},
        {"20240230", false, false},
    };
    for (const Row& row : rows) {
        const bool accepted = kEarlier ? row.Earlier : row.Current;
        // Leaving the panel checks its dates.
        const SessionRun r = Run(
            std::string("  type frmKtvr08/sp02/BeginEdit \"") + row.Typed + "\"\n  focus frmKtvr08/ed03\n" +
            (accepted ? "  expect dialog none\n" : "  expect dialog \"日期格式错误\"\n"));
        EXPECT_EQ(r.Status, 0) << row.Typed << "\n" << r.Out << r.Err;
    }
}

// Entry 12 of the job: the earlier edition's alert kind from its two check boxes (1 none, 2 a message, 3
// the pager, 4 both); the current edition's recipient list, empty without a notification, its alert
// check boxes out of reach.
TEST_F(EditionSession, EntryTwelveIsTheAlertKindOrTheRecipientList) {
    struct Row {
        bool Message, Pager;
        int Earlier;
    };
    const Row rows[] = {{false, false, 1}, {true, false, 2}, {false, true, 3}, {true, true, 4}};
    std::string body = kSystemPage;
    for (const Row& row : rows) {
        for (const auto& [box, on] :
             {std::pair{"chkAlarm", row.Message}, std::pair{"chkQvPager", row.Pager}}) {
            body += std::string("  check frmKtvr08/") + box + (on ? " true\n" : " false\n");
            if (!kEarlier) body += "  expect error \"is not visible\"\n";
        }
        body += "  click frmKtvr08/miOKNoExit\n";
    }
    const SessionRun r = Run(body + "  click frmKtvr08/btnCancel\n", "expect code 2\n");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    const auto envs = StoredEnvironments(r.Out);
    ASSERT_EQ(envs.size(), std::size(rows)) << r.Out;
    for (size_t i = 0; i < envs.size(); ++i) {
        ASSERT_TRUE(envs[i].IsArray()) << i;
        EXPECT_EQ(Encoded(envs[i][12]), Encoded(kEarlier ? Variant(rows[i].Earlier) : Variant(u""))) << i;
    }
}

// Leaving a field whose check fails by clicking Cancel: the earlier edition runs the check, which keeps
// the form open; the current one skips it and closes the form with code 2.
TEST_F(EditionSession, CancelSkipsTheFieldChecksInTheCurrentEditionOnly) {
    struct Row {
        const char* What;
        const char* Typed;
        const char* EarlierDialog; // shown by the check; nullptr: the check says nothing while on Cancel
    };
    const Row rows[] = {
        {"a date that does not exist", "  type frmKtvr08/sp02/BeginEdit \"20241399\"\n", "日期格式错误"},
        {"a factory that is not in the table", "  type frmKtvr08/ed03 \"09\"\n", nullptr},
    };
    for (const Row& row : rows) {
        std::string body = std::string(row.Typed) + "  click frmKtvr08/btnCancel\n";
        if (kEarlier && row.EarlierDialog)
            body += std::string("  expect dialog \"") + row.EarlierDialog + "\"\n";
        body += "  expect dialog none\n";
        // The earlier edition's form is still open: the session's end closes it, and no code is set.
        const SessionRun r = Run(body, kEarlier ? "expect code 0\n" : "expect code 2\n");
        EXPECT_EQ(r.Status, 0) << row.What << "\n" << r.Out << r.Err;
    }
}

// A program whose register entry forbids direct query: the current edition disables the button at start
// and again when the periodic button is released; the earlier edition does not apply the rule.
TEST_F(EditionSession, TheProgramsDirectQueryBanHoldsInTheCurrentEditionOnly) {
    Sql("UPDATE ADMMB SET MB004 = 'Y' WHERE MB001 = 'KTVR08'");
    struct Row {
        const char* When;
        const char* Before;
    };
    const Row rows[] = {
        {"at start", ""},
        {"once the periodic button is released",
         "  click frmKtvr08/btnPeriod\n  click frmKtvr08/btnPeriod\n"},
    };
    for (const Row& row : rows) {
        const SessionRun r =
            Run(std::string(row.Before) + "  click frmKtvr08/btnQuery\n" +
                (edition::ReportActionGuards ? "  expect error \"disabled\"\n" : "") + "  close frmKtvr08\n");
        EXPECT_EQ(r.Status, 0) << row.When << "\n" << r.Out << r.Err;
    }
}

// While direct query and report design run (here each ends in a message: no report library, no queue
// manager installed), the current edition disables the button that started them; the earlier one leaves
// both on.
TEST_F(EditionSession, TheActionButtonsStayEnabledWhileTheirRequestRunsInTheEarlierEditionOnly) {
    struct Row {
        const char* Button;
        const char* Dialog;
        const char* Earlier;
        const char* Current;
    };
    const Row rows[] = {
        {"btnQuery", "KTVR08S.so", "btnQuery on btnDesign on ", "btnQuery off btnDesign on "},
        {"btnDesign", "启动队列管理员失败", "btnQuery on btnDesign on ", "btnQuery on btnDesign off "},
    };
    for (const Row& row : rows) {
        WatchingDriver driver;
        std::string out;
        EXPECT_EQ(
            RunHere(std::string("  click frmKtvr08/") + row.Button + "\n  close frmKtvr08\n", driver, out), 0)
            << out;
        ASSERT_FALSE(driver.Dialogs.empty()) << row.Button << "\n" << out;
        EXPECT_NE(driver.Dialogs.front().first.find(row.Dialog), std::string::npos)
            << driver.Dialogs.front().first;
        EXPECT_EQ(driver.Dialogs.front().second, kEarlier ? row.Earlier : row.Current)
            << row.Button << ": " << driver.Dialogs.front().first;
    }
}

// The look-up window's request: 17 elements in the earlier edition, 19 with the host object and the user
// id in the current one.
TEST_F(EditionSession, TheLookUpRequestHasTheEditionsLength) {
    WatchingDriver driver;
    std::string out;
    int length = 0;
    EXPECT_EQ(RunHere("  key frmKtvr08/ed03 F2\n  expect text frmKtvr08/ed03 \"01\"\n", driver, out, &length),
              0)
        << out;
    EXPECT_EQ(length, kEarlier ? 17 : 19);
}

// Both editions read the same configuration and language files and write the same log: in an English
// installation the language file of the report form translates it, and the entry it holds for a control
// the form does not have is noted in the language controller's alert log.
TEST_F(EditionSession, BothEditionsUseTheSameConfigurationLanguageAndLogFiles) {
    Install.emplace("127.0.0.1", 7311, "437");
    const std::filesystem::path install = Install->Path();
    std::filesystem::create_directories(install / "MultiLanguage/ENG");
    std::ofstream(install / "MultiLanguage/ENG/TfrmKtvr08.Lng")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TfrmKtvr08>\n  <lbl03 Caption=\"Factory (both)\"/>\n"
           "  <lblNoSuchControl Caption=\"x\"/>\n</TfrmKtvr08>\n";
    const SessionRun r = Run("  expect text frmKtvr08/lbl03 \"Factory (both)\"\n  close frmKtvr08\n");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    ASSERT_TRUE(std::filesystem::is_directory(install / "Log")) << r.Out << r.Err;
    std::set<std::string> logs;
    for (const auto& entry : std::filesystem::directory_iterator(install / "Log"))
        logs.insert(entry.path().filename().string());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(std::regex_match(*logs.begin(), std::regex("Alert_LangController_[0-9]{8}\\.log")))
        << *logs.begin();
    EXPECT_NE(ReadFile(install / "Log" / *logs.begin()).find("lblNoSuchControl"), std::string::npos);
}

} // namespace
