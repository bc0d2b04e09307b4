// The report form in real windows, used the way a person uses it: an X server with a window manager,
// kvx-host --gui, mouse clicks and keys sent as X input, and what the windows show read back from Qt.
// Each path ends in seconds; a freeze fails it (the waits give up) instead of hanging the run.
#include "gui/GuiSession.h"

#include "Store.h"
#include "common/TestEnv.h"
#include "core/Variant.h"
#include "data/WireCodec.h"
#include "kvx/Edition.h"
#include "support/Job.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace kvx::gui::test {
namespace {

class GuiWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!CanRunWindows()) return;
        Root = new fs::path(fs::temp_directory_path() / ("kvx-gui-" + std::to_string(getpid())));
        fs::create_directories(*Root);
        Display = new TXDisplay(*Root);
    }
    static void TearDownTestSuite() {
        delete Display;
        Display = nullptr;
        if (Root) fs::remove_all(*Root);
        delete Root;
        Root = nullptr;
    }
    void SetUp() override {
        if (!CanRunWindows()) GTEST_SKIP() << "Xvfb, xdotool and openbox are needed (scripts/packages.txt)";
        ASSERT_TRUE(Display && Display->Up()) << ReadFile(*Root / "xvfb.err");
    }
    // kvx-host --gui in the demo installation of lang, its host window shown.
    TGuiHost& StartHost(const std::string& lang) {
        const fs::path dir =
            *Root /
            (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + lang);
        Host = std::make_unique<TGuiHost>(*Display, dir, lang);
        FEnded = 0;
        EXPECT_TRUE(Host->WaitFor("hostWindow/hostOpenReport")) << Host->Diagnosis();
        return *Host;
    }
    // Opens the report form from the host window.
    void OpenReport() {
        ASSERT_TRUE(Host->Click("hostWindow/hostOpenReport"));
        ASSERT_TRUE(Host->WaitFor("frmKtvr08/btnOk")) << Host->Diagnosis();
        ASSERT_TRUE(Host->WaitFocus("frmKtvr08/sp01/BeginEdit")) << Host->Diagnosis();
    }
    // Closes the host window with the window manager's close (Alt+F4); the program ends with 0.
    void CloseHost() {
        ASSERT_TRUE(Host->WaitFor("hostWindow")) << Host->Diagnosis();
        ASSERT_TRUE(Eventually([&] {
            auto active = Host->ActiveWindow();
            return active && active->Path == "hostWindow";
        })) << Host->Diagnosis();
        Host->Key("alt+F4");
        EXPECT_EQ(Host->WaitExit(), 0) << Host->Diagnosis();
    }

    // The message box on top (a message dialog of the forms or a system message box): its text, once it
    // is shown; answered with Enter (its default button), and gone afterwards.
    std::string AnswerMessage() {
        std::optional<TWidget> box;
        EXPECT_TRUE(Eventually([&] {
            box = Host->Find("TMessageForm/Message");
            if (!box) box = Host->Find("QMessageBox/qt_msgbox_label");
            return box.has_value();
        })) << Host->Diagnosis();
        if (!box) return {};
        const std::string window = box->Path.substr(0, box->Path.find('/'));
        EXPECT_TRUE(Eventually([&] {
            auto active = Host->ActiveWindow();
            return active && active->Path == window;
        })) << Host->Diagnosis();
        Host->Key("Return");
        EXPECT_TRUE(Host->WaitGone(window)) << Host->Diagnosis();
        return box->Text;
    }
    // The text a widget shows now ("" when it is not shown).
    std::string TextOf(const std::string& pattern) const {
        auto w = Host->Find(pattern);
        return w ? w->Text : std::string();
    }
    // Waits until the widget shows text.
    bool Shows(const std::string& pattern, const std::string& text) const {
        return Eventually([&] { return TextOf(pattern) == text; });
    }
    // The report form ended, and the host printed the result code it collected (1: a job was submitted,
    // 2: cancelled).
    void ExpectFormEnded(std::optional<std::string> result) {
        ASSERT_TRUE(Host->WaitGone("frmKtvr08")) << Host->Diagnosis();
        ++FEnded;
        std::string last;
        EXPECT_TRUE(Eventually([&] {
            const std::string out = Host->Out();
            int count = 0;
            for (size_t at = out.find("result code "); at != std::string::npos;
                 at = out.find("result code ", at + 1)) {
                ++count;
                last = out.substr(at + 12, out.find(' ', at + 12) - at - 12);
            }
            return count == FEnded;
        })) << Host->Diagnosis();
        if (result) {
            EXPECT_EQ(last, *result) << Host->Diagnosis();
        }
    }
    int FEnded = 0;

    static fs::path* Root;
    static TXDisplay* Display;
    std::unique_ptr<TGuiHost> Host;
};

fs::path* GuiWindow::Root = nullptr;
TXDisplay* GuiWindow::Display = nullptr;

// Save a scheme through its dialog, closed with OK and then with Esc, and go on working in the form:
// typing, pages, and finally Esc, which cancels the form.
TEST_F(GuiWindow, SchemeDialogThenTheFormTakesInputAgain) {
    for (const std::string lang : {"chs", "eng"}) {
        SCOPED_TRACE(lang);
        StartHost(lang);
        OpenReport();
        Host->Type("5801");
        ASSERT_TRUE(Host->Click("frmKtvr08/btnInsert"));
        ASSERT_TRUE(Host->WaitFocus("frmGeneCondition/edConName")) << Host->Diagnosis();
        Host->Type("monthly");
        ASSERT_TRUE(Host->Click("frmGeneCondition/btnOk"));
        ASSERT_TRUE(Host->WaitGone("frmGeneCondition")) << Host->Diagnosis();
        EXPECT_TRUE(Eventually([&] {
            auto row = Host->Find("frmKtvr08/lstCondition#0");
            return row && row->Text.find("monthly") != std::string::npos;
        })) << Host->Diagnosis();

        // The dialog again, left with Esc this time.
        ASSERT_TRUE(Host->Click("frmKtvr08/btnInsert"));
        ASSERT_TRUE(Host->WaitFocus("frmGeneCondition/edConName")) << Host->Diagnosis();
        Host->Key("Escape");
        ASSERT_TRUE(Host->WaitGone("frmGeneCondition")) << Host->Diagnosis();

        // The form below answers again: a click moves the focus and typing reaches the edit.
        ASSERT_TRUE(Host->Click("frmKtvr08/sp01/FinalEdit"));
        ASSERT_TRUE(Host->WaitFocus("frmKtvr08/sp01/FinalEdit")) << Host->Diagnosis();
        Host->Type("5802");
        EXPECT_TRUE(Eventually([&] {
            auto edit = Host->Find("frmKtvr08/sp01/FinalEdit");
            return edit && edit->Text.rfind("5802", 0) == 0;
        })) << Host->Diagnosis();
        ASSERT_TRUE(Host->Click("frmKtvr08/pgOption#1"));
        EXPECT_TRUE(Eventually([&] {
            auto tab = Host->Find("frmKtvr08/pgOption#1");
            return tab && tab->Has('C');
        })) << Host->Diagnosis();
        Host->Key("Escape");
        ASSERT_TRUE(Host->WaitGone("frmKtvr08")) << Host->Diagnosis();
        CloseHost();
    }
}

// A date that does not exist: the form's message box, then the date put right and the job submitted.
TEST_F(GuiWindow, DateErrorBoxThenTheDateIsPutRightAndTheJobSubmitted) {
    for (const std::string lang : {"chs", "eng"}) {
        SCOPED_TRACE(lang);
        StartHost(lang);
        OpenReport();
        ASSERT_TRUE(Host->Click("frmKtvr08/pgOption#1"));
        ASSERT_TRUE(Host->Click("frmKtvr08/edPrintDate"));
        ASSERT_TRUE(Host->WaitFocus("frmKtvr08/edPrintDate")) << Host->Diagnosis();
        Host->Type("20240230");
        Host->Key("Tab");
        EXPECT_FALSE(AnswerMessage().empty());
        // Back in the field that was refused, with the keyboard.
        ASSERT_TRUE(Host->WaitFocus("frmKtvr08/edPrintDate")) << Host->Diagnosis();
        Host->Key("Home");
        Host->Type("20240229");
        EXPECT_TRUE(Shows("frmKtvr08/edPrintDate", "2024/02/29")) << Host->Diagnosis();
        Host->Key("Tab");
        EXPECT_TRUE(Eventually([&] {
            auto f = Host->Focused();
            return f && f->Path.find("edPrintDate") == std::string::npos;
        })) << Host->Diagnosis();
        ASSERT_TRUE(Host->Click("frmKtvr08/btnOk"));
        EXPECT_FALSE(AnswerMessage().empty()); // the request number the server gave
        ExpectFormEnded("1");
        CloseHost();
    }
}

// Tab goes through the system page in its tab order, and each stop shows the focus, self-drawn check
// boxes included.
TEST_F(GuiWindow, TabFollowsTheTabOrderWithTheFocusShown) {
    StartHost("chs");
    OpenReport();
    ASSERT_TRUE(Host->Click("frmKtvr08/pgOption#1"));
    ASSERT_TRUE(Host->Click("frmKtvr08/edPrintDate"));
    ASSERT_TRUE(Host->WaitFocus("frmKtvr08/edPrintDate")) << Host->Diagnosis();
    std::vector<std::string> stops;
    for (int i = 0; i < 4; ++i) {
        const std::string before = Host->Focused() ? Host->Focused()->Path : std::string();
        Host->Key("Tab");
        std::string now;
        EXPECT_TRUE(Eventually([&] {
            auto f = Host->Focused();
            now = f ? f->Path : std::string();
            return !now.empty() && now != before;
        })) << "stop "
            << i << "\n"
            << Host->Diagnosis();
        stops.push_back(now.substr(now.rfind('/') + 1));
    }
    EXPECT_EQ(stops[0], "cboDateType");
    EXPECT_NE(std::find(stops.begin(), stops.end(), "chkView"), stops.end())
        << ::testing::PrintToString(stops);
    Host->Key("Escape");
    ExpectFormEnded("2");
    CloseHost();
}

// F2 in a receipt number: the host's pick list offers the receipts of the typed type, and the one picked
// shows in the edit as the mask lays it out. F2 in a date offers the calendar.
TEST_F(GuiWindow, F2PicksAReceiptNumberAndADate) {
    StartHost("chs");
    OpenReport();
    Host->Type("5801");
    Host->Key("F2");
    ASSERT_TRUE(Host->WaitFocus("lookupPickList/lookupSearch")) << Host->Diagnosis();
    std::optional<TWidget> row;
    ASSERT_TRUE(Eventually([&] { return (row = Host->Find("lookupPickList/lookupTable#0")).has_value(); }))
        << Host->Diagnosis();
    EXPECT_EQ(row->Text.rfind("5801", 0), 0u) << row->Text;
    const std::string number = row->Text.substr(row->Text.find(" | ") + 3, 11);
    ASSERT_TRUE(Host->DoubleClick("lookupPickList/lookupTable#0"));
    ASSERT_TRUE(Host->WaitGone("lookupPickList")) << Host->Diagnosis();
    EXPECT_TRUE(Shows("frmKtvr08/sp01/BeginEdit", "5801-" + number)) << Host->Diagnosis();

    // Digits typed after a click into the empty part of an empty date field fill it from its start.
    ASSERT_TRUE(Host->Click("frmKtvr08/sp02/FinalEdit"));
    ASSERT_TRUE(Host->WaitFocus("frmKtvr08/sp02/FinalEdit")) << Host->Diagnosis();
    Host->Type("20240131");
    EXPECT_TRUE(Shows("frmKtvr08/sp02/FinalEdit", "2024/01/31")) << Host->Diagnosis();

    // The calendar offers today and the picked day shows in the company's date style.
    ASSERT_TRUE(Host->Click("frmKtvr08/sp02/BeginEdit"));
    ASSERT_TRUE(Host->WaitFocus("frmKtvr08/sp02/BeginEdit")) << Host->Diagnosis();
    Host->Key("F2");
    ASSERT_TRUE(Host->WaitFor("lookupDate")) << Host->Diagnosis();
    Host->Key("Return");
    ASSERT_TRUE(Host->WaitGone("lookupDate")) << Host->Diagnosis();
    EXPECT_TRUE(Eventually([&] {
        const std::string date = TextOf("frmKtvr08/sp02/BeginEdit");
        return date.size() == 10 && date[4] == '/' && date[7] == '/' && date.find(' ') == std::string::npos;
    })) << Host->Diagnosis();
    Host->Key("Escape");
    ExpectFormEnded("2");
    CloseHost();
}

// A date typed over the whole text selected with Ctrl+A replaces it; a year typed into the calendar's
// year field and confirmed with Enter is the year of the date picked.
TEST_F(GuiWindow, ADateTypedOverItsSelectionAndAYearTypedInTheCalendar) {
    StartHost("chs");
    OpenReport();
    ASSERT_TRUE(Host->Click("frmKtvr08/pgOption#1"));
    ASSERT_TRUE(Host->Click("frmKtvr08/edPrintDate"));
    ASSERT_TRUE(Host->WaitFocus("frmKtvr08/edPrintDate")) << Host->Diagnosis();
    Host->Key("Home");
    Host->Type("20261202");
    EXPECT_TRUE(Shows("frmKtvr08/edPrintDate", "2026/12/02")) << Host->Diagnosis();
    Host->Key("ctrl+a");
    Host->Type("20240115");
    EXPECT_TRUE(Shows("frmKtvr08/edPrintDate", "2024/01/15")) << Host->Diagnosis();

    Host->Key("F2");
    ASSERT_TRUE(Host->WaitFor("lookupDate/lookupCalendar")) << Host->Diagnosis();
    ASSERT_TRUE(Host->Click("lookupDate/qt_calendar_yearbutton"));
    ASSERT_TRUE(Host->WaitFocus("lookupDate/qt_calendar_yearedit")) << Host->Diagnosis();
    Host->Type("2021");
    ASSERT_TRUE(Shows("lookupDate/qt_calendar_yearedit/qt_spinbox_lineedit", "2021")) << Host->Diagnosis();
    Host->Key("Return");
    ASSERT_TRUE(Host->WaitGone("lookupDate")) << Host->Diagnosis();
    EXPECT_TRUE(Shows("frmKtvr08/edPrintDate", "2021/01/15")) << Host->Diagnosis();
    Host->Key("Escape");
    ExpectFormEnded("2");
    CloseHost();
}

// The moving-date spin boxes take a minus sign typed after a click and step below zero; the periodic job
// carries the negative numbers to the server, which schedules it. The scheme dialog's boxes do the same.
TEST_F(GuiWindow, TheMovingDateSpinBoxesTakeNegativeNumbers) {
    StartHost("chs");
    OpenReport();
    ASSERT_TRUE(Host->Click("frmKtvr08/btnInsert"));
    ASSERT_TRUE(Host->WaitFocus("frmGeneCondition/edConName")) << Host->Diagnosis();
    Host->Type("weekago");
    ASSERT_TRUE(Host->Click("frmGeneCondition/spDate_B"));
    ASSERT_TRUE(Host->Click("frmGeneCondition/seSetDay_B1"));
    ASSERT_TRUE(Host->WaitFocus("frmGeneCondition/seSetDay_B1")) << Host->Diagnosis();
    Host->Type("-1");
    EXPECT_TRUE(Shows("frmGeneCondition/seSetDay_B1", "-1")) << Host->Diagnosis();
    Host->Key("Down");
    EXPECT_TRUE(Shows("frmGeneCondition/seSetDay_B1", "-2")) << Host->Diagnosis();
    Host->Key("Escape");
    ASSERT_TRUE(Host->WaitGone("frmGeneCondition")) << Host->Diagnosis();

    ASSERT_TRUE(Host->Click("frmKtvr08/btnPeriod"));
    ASSERT_TRUE(Host->Click("frmKtvr08/spChangeDate_B"));
    ASSERT_TRUE(Host->Click("frmKtvr08/seDay_B1"));
    ASSERT_TRUE(Host->WaitFocus("frmKtvr08/seDay_B1")) << Host->Diagnosis();
    Host->Type("-7");
    EXPECT_TRUE(Shows("frmKtvr08/seDay_B1", "-7")) << Host->Diagnosis();
    Host->Key("Down");
    EXPECT_TRUE(Shows("frmKtvr08/seDay_B1", "-8")) << Host->Diagnosis();
    ASSERT_TRUE(Host->Click("frmKtvr08/seDay_B2"));
    ASSERT_TRUE(Host->WaitFocus("frmKtvr08/seDay_B2")) << Host->Diagnosis();
    Host->Type("-1");
    EXPECT_TRUE(Shows("frmKtvr08/seDay_B2", "-1")) << Host->Diagnosis();
    Host->Key("Tab"); // leaving keeps a number
    EXPECT_TRUE(Shows("frmKtvr08/seDay_B2", "-1")) << Host->Diagnosis();
    EXPECT_TRUE(Shows("frmKtvr08/seDay_B1", "-8")) << Host->Diagnosis();
    ASSERT_TRUE(Host->Click("frmKtvr08/btnOk"));
    EXPECT_FALSE(AnswerMessage().empty());
    ExpectFormEnded("1");
    CloseHost();
    appsrv::TStore store((*Root / "TheMovingDateSpinBoxesTakeNegativeNumbers-chs" / "appserver.db").string());
    const auto jobs = store.JobsWithStatus("scheduled");
    ASSERT_EQ(jobs.size(), 1u);
    const rt::Variant rules = rt::wire::DecodeVariant(jobs.front().ParamsText)[4];
    ASSERT_GE(rules.HighBound(), 1);
    const std::string rule = rt::VarToStr(rules[1]);
    std::vector<std::string> fields;
    for (size_t from = 0;;) {
        const size_t at = rule.find('\x03', from);
        fields.push_back(rule.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    ASSERT_GE(fields.size(), 7u) << rule;
    EXPECT_EQ(fields[2], "Y");
    EXPECT_EQ(fields[3], "-8");
    EXPECT_EQ(fields[6], "-1");
}

// The periodic page: switched on with its button, a weekly cycle, and the preview of the next runs.
TEST_F(GuiWindow, PeriodicPageWithItsPreview) {
    for (const std::string lang : {"chs", "cht"}) {
        SCOPED_TRACE(lang);
        StartHost(lang);
        OpenReport();
        ASSERT_TRUE(Host->Click("frmKtvr08/btnPeriod"));
        ASSERT_TRUE(Eventually([&] {
            auto tab = Host->Find("frmKtvr08/pgOption#3");
            return tab && tab->Has('C') && tab->Width > 0;
        })) << Host->Diagnosis();
        ASSERT_TRUE(Host->Click("frmKtvr08/rdoEveryWeek"));
        ASSERT_TRUE(Host->Click("frmKtvr08/btnPreviewRuns"));
        EXPECT_TRUE(Eventually([&] { return Host->Find("frmKtvr08/lbPreviewRuns#0").has_value(); }))
            << Host->Diagnosis();
        ASSERT_TRUE(Host->Click("frmKtvr08/btnCancel"));
        ExpectFormEnded("2");
        CloseHost();
    }
}

// Each generation mode submitted from the window: at once, queued and at a moment (the periodic job in
// the next test).
TEST_F(GuiWindow, SubmitsWithEachGenerationMode) {
    StartHost("chs");
    for (const std::string mode : {"rdoRealTime", "rdoQueue", "rdoExceptTime"}) {
        SCOPED_TRACE(mode);
        OpenReport();
        ASSERT_TRUE(Host->Click("frmKtvr08/pgOption#1"));
        ASSERT_TRUE(Host->Click("frmKtvr08/" + mode));
        if (mode == "rdoExceptTime") {
            ASSERT_TRUE(Host->Click("frmKtvr08/edDate"));
            ASSERT_TRUE(Host->WaitFocus("frmKtvr08/edDate")) << Host->Diagnosis();
            Host->Key("Home");
            Host->Type("20991231");
        }
        ASSERT_TRUE(Host->Click("frmKtvr08/btnOk"));
        EXPECT_FALSE(AnswerMessage().empty());
        ExpectFormEnded("1");
    }
    CloseHost();
}

// OK clicked right after the periodic mode is switched on, before the window has taken in the switch:
// the click waits for the switch and submits the periodic job.
TEST_F(GuiWindow, OkRightAfterSwitchingThePeriodicModeOn) {
    StartHost("chs");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        OpenReport();
        ASSERT_TRUE(Host->ClickInTurn({"frmKtvr08/btnPeriod", "frmKtvr08/btnOk"}));
        EXPECT_FALSE(AnswerMessage().empty());
        ExpectFormEnded("1");
    }
    CloseHost();
}

// Esc and the Cancel button both end the form without a result.
TEST_F(GuiWindow, EscAndCancelEndTheForm) {
    StartHost("eng");
    OpenReport();
    Host->Key("Escape");
    ExpectFormEnded("2");
    OpenReport();
    ASSERT_TRUE(Host->Click("frmKtvr08/btnCancel"));
    ASSERT_TRUE(Host->WaitGone("frmKtvr08")) << Host->Diagnosis();
    CloseHost();
}

// The web report without a web report site: its error box, then the form goes on working.
TEST_F(GuiWindow, WebReportErrorBoxThenTheFormGoesOn) {
    if constexpr (!kvx::edition::WebReport) GTEST_SKIP() << "no web report in this edition";
    StartHost("chs");
    OpenReport();
    ASSERT_TRUE(Host->Click("frmKtvr08/btnWebDesign"));
    EXPECT_FALSE(AnswerMessage().empty());
    ASSERT_TRUE(Host->Click("frmKtvr08/sp01/FinalEdit"));
    ASSERT_TRUE(Host->WaitFocus("frmKtvr08/sp01/FinalEdit")) << Host->Diagnosis();
    Host->Type("5802");
    EXPECT_TRUE(Eventually([&] { return TextOf("frmKtvr08/sp01/FinalEdit").rfind("5802", 0) == 0; }))
        << Host->Diagnosis();
    Host->Key("Escape");
    ExpectFormEnded(std::nullopt); // the web report registered its request: the result is the server's
    CloseHost();
}

// The system page's output boxes in the current edition: PDF and XLSX beside the three others, clear
// of them and inside their group; ticked with the mouse (the model draws these boxes: the click reaches
// it from the window), they are what direct query writes and opens.
TEST_F(GuiWindow, ThePdfAndXlsxBoxesChooseWhatDirectQueryOpens) {
    if constexpr (!kvx::edition::DocumentOutputs) GTEST_SKIP() << "no PDF or XLSX in this edition";
    // The system's open action is a stand-in that notes the file.
    const fs::path bin = *Root / "open-bin";
    fs::create_directories(bin);
    {
        std::ofstream opener(bin / "xdg-open");
        opener << "#!/bin/sh\necho \"$1\" >> \"" << (bin / "opened.txt").string() << "\"\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    StartHost("eng");
    ::setenv("PATH", path.c_str(), 1);
    OpenReport();
    ASSERT_TRUE(Host->Click("frmKtvr08/pgOption#1"));
    const auto group = Host->WaitFor("frmKtvr08/grpGenType");
    ASSERT_TRUE(group) << Host->Diagnosis();
    std::vector<TWidget> boxes;
    for (const char* name : {"chkView", "chkHTML", "chkDirectPrint", "chkPDF", "chkXLSX"}) {
        const auto w = Host->WaitFor(std::string("frmKtvr08/") + name);
        ASSERT_TRUE(w) << name << "\n" << Host->Diagnosis();
        EXPECT_GE(w->X, group->X) << name;
        EXPECT_LE(w->X + w->Width, group->X + group->Width) << name;
        EXPECT_LE(w->Y + w->Height, group->Y + group->Height) << name;
        for (const TWidget& other : boxes) {
            const bool apart = w->X >= other.X + other.Width || other.X >= w->X + w->Width ||
                               w->Y >= other.Y + other.Height || other.Y >= w->Y + w->Height;
            EXPECT_TRUE(apart) << name << " overlaps " << other.Path;
        }
        boxes.push_back(*w);
    }
    ASSERT_TRUE(Host->Click("frmKtvr08/chkPDF"));
    ASSERT_TRUE(Host->Click("frmKtvr08/chkXLSX"));
    ASSERT_TRUE(Host->Click("frmKtvr08/chkView"));
    ASSERT_TRUE(Host->Click("frmKtvr08/btnQuery"));
    std::vector<std::string> opened;
    EXPECT_TRUE(Eventually([&] {
        opened.clear();
        std::istringstream lines(ReadFile(bin / "opened.txt"));
        for (std::string l; std::getline(lines, l);) opened.push_back(l);
        return opened.size() >= 2;
    })) << Host->Diagnosis();
    ASSERT_EQ(opened.size(), 2u) << ::testing::PrintToString(opened) << "\n" << Host->Diagnosis();
    EXPECT_EQ(fs::path(opened[0]).extension(), ".pdf");
    EXPECT_EQ(fs::path(opened[1]).extension(), ".xlsx");
    for (const std::string& file : opened) EXPECT_TRUE(fs::exists(file)) << file;
    // The report file was not asked for.
    EXPECT_FALSE(fs::exists(fs::path(opened[0]).replace_extension(".csv")));
    Host->Key("Escape");
    ExpectFormEnded(std::nullopt);
    CloseHost();
}

} // namespace
} // namespace kvx::gui::test

namespace kvx::gui::test {
namespace {

// The port of a kvx-appserver from its start line ("... serving <module> on <address>:<port>, ..."); 0
// before it has printed it.
int ServingPort(const std::string& out) {
    const auto comma = out.find(", database");
    const auto colon = comma == std::string::npos ? std::string::npos : out.rfind(':', comma);
    return colon == std::string::npos ? 0 : std::atoi(out.c_str() + colon + 1);
}

// The direct-printing box on the system page is enabled only when the server's installation names a
// printer (the earlier edition keeps it disabled). The form talks to a kvx-appserver of its own, which
// the installation names by host name so that it is not the server in the client's process.
TEST_F(GuiWindow, DirectPrintingIsOfferedOnlyWhenTheServerNamesAPrinter) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "a printer named" : "no printer named");
        const fs::path dir = *Root / (std::string("direct-print-") + (named ? "named" : "none"));
        fs::create_directories(dir);
        std::vector<std::string> argv{BinDir() + "/kvx-appserver",  "--port",  "0", "--workers", "0", "--db",
                                      (dir / "server.db").string(), "--create"};
        if (named) argv.insert(argv.end(), {"--printer", "office"});
        pid_t server = Spawn(argv, {}, dir / "server.out", dir / "server.err");
        int port = 0;
        ASSERT_TRUE(Eventually([&] { return (port = ServingPort(ReadFile(dir / "server.out"))) > 0; }))
            << ReadFile(dir / "server.err");
        Host = std::make_unique<TGuiHost>(
            *Display, dir / "client", "chs", std::vector<std::string>{}, [port](const fs::path& install) {
                std::ofstream(install / "MarshalC.ini", std::ios::binary)
                    << "[CodePage]\r\nUICodePage=936\r\n[Server Information]\r\n"
                       "ComputerName=localhost\r\nServerPort="
                    << port << "\r\n";
            });
        FEnded = 0;
        ASSERT_TRUE(Host->WaitFor("hostWindow/hostOpenReport")) << Host->Diagnosis();
        OpenReport();
        ASSERT_TRUE(Host->Click("frmKtvr08/pgOption#1"));
        const auto box = Host->WaitFor("frmKtvr08/chkDirectPrint");
        ASSERT_TRUE(box) << Host->Diagnosis();
        EXPECT_EQ(box->Has('E'), named && edition::DirectPrinting) << box->Flags;
        ASSERT_TRUE(Host->Click("frmKtvr08/btnCancel"));
        ExpectFormEnded("2");
        CloseHost();
        Stop(server);
    }
}

// An English installation whose server cannot be reached: the box that says so is titled in English
// too, although it shows before the form has been (it comes while the form is being set up).
TEST_F(GuiWindow, TheEnglishConnectErrorBoxIsTitledInEnglish) {
    // A port bound but not listening: the connection is refused at once.
    const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(closed, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    const fs::path dir = *Root / "connect-error-eng";
    Host = std::make_unique<TGuiHost>(*Display, dir, "eng", std::vector<std::string>{},
                                      [port](const fs::path& install) {
                                          std::ofstream(install / "MarshalC.ini", std::ios::binary)
                                              << "[CodePage]\r\nUICodePage=437\r\n[Server Information]\r\n"
                                                 "ComputerName=localhost\r\nServerPort="
                                              << port << "\r\n";
                                      });
    FEnded = 0;
    ASSERT_TRUE(Host->WaitFor("hostWindow/hostOpenReport")) << Host->Diagnosis();
    ASSERT_TRUE(Host->Click("hostWindow/hostOpenReport"));
    std::optional<TWidget> box;
    ASSERT_TRUE(Eventually([&] { return (box = Host->Find("TMessageForm")).has_value(); }))
        << Host->Diagnosis();
    // The report's English name, then the company's name from the database.
    EXPECT_EQ(box->Text.rfind("Production Receipt Report[", 0), 0u) << box->Text;
    EXPECT_NE(AnswerMessage().find("Cannot connect to the application server"), std::string::npos);
    ASSERT_TRUE(Host->WaitGone("frmKtvr08")) << Host->Diagnosis();
    // The box gives the keyboard back to the window it came over, although no window of the form was shown.
    EXPECT_TRUE(Eventually([&] {
        auto active = Host->ActiveWindow();
        return active && active->Path == "hostWindow";
    })) << Host->Diagnosis();
    CloseHost();
    ::close(closed);
}

// The periodic page's missed-run choice in English: its items are translated, the keyboard chooses one,
// and the periodic job the server stores carries it.
TEST_F(GuiWindow, TheMissedRunChoiceTravelsWithThePeriodicJob) {
    if constexpr (!edition::ScheduleEntries) GTEST_SKIP() << "the earlier edition has no such choice";
    StartHost("eng");
    OpenReport();
    ASSERT_TRUE(Host->Click("frmKtvr08/btnPeriod"));
    ASSERT_TRUE(Host->WaitFor("frmKtvr08/cboMissedRuns", "Server default")) << Host->Diagnosis();
    EXPECT_EQ(TextOf("frmKtvr08/lblMissedRuns"), "Missed runs");
    ASSERT_TRUE(Host->Click("frmKtvr08/cboMissedRuns"));
    // The list opens on the click; three down and Enter take the last item.
    ASSERT_TRUE(Host->WaitFocus("QComboBoxPrivateContainer/qt_scrollarea_viewport")) << Host->Diagnosis();
    Host->Key("Down Down Down Return");
    ASSERT_TRUE(Shows("frmKtvr08/cboMissedRuns", "Skip them")) << Host->Diagnosis();
    ASSERT_TRUE(Host->Click("frmKtvr08/btnOk"));
    EXPECT_FALSE(AnswerMessage().empty());
    ExpectFormEnded("1");
    CloseHost();
    appsrv::TStore store(
        (*Root / "TheMissedRunChoiceTravelsWithThePeriodicJob-eng" / "appserver.db").string());
    const auto jobs = store.JobsWithStatus("scheduled");
    ASSERT_EQ(jobs.size(), 1u);
    const rt::Variant env = rt::wire::DecodeVariant(jobs.front().ParamsText)[0];
    ASSERT_EQ(env.HighBound(), 17);
    EXPECT_EQ(rt::VarToStr(env[17]), "skip");
}

// The user's jobs from the host window: the jobs window lists the user's job, its report, conditions and
// next run on its own zone's clock (a Berlin job on a Shanghai server), and its buttons pause, resume,
// run it at once and cancel it (after a confirmation), each shown in the list and the runs. The list
// follows the server on its own, the chosen job kept chosen.
TEST_F(GuiWindow, TheJobsWindowPausesResumesRunsNowAndCancelsAJob) {
    kvxtest::ScopedEnv serverZone("TZ", "Asia/Shanghai");
    kvxtest::ScopedEnv refresh("KVX_HOST_JOBS_REFRESH", "1");
    StartHost("eng");
    const std::string serverDb =
        (*Root / "TheJobsWindowPausesResumesRunsNowAndCancelsAJob-eng" / "appserver.db").string();
    // A job of the window's user composed in Berlin, to be produced at 20:00 there, as the server in the
    // host's process stores it: 02:00 the next day on the server's clock.
    const auto addJob = [&] {
        kvx::TJob job;
        job.ProgramId = "KTVR08";
        job.EnvCount = kvx::jobenv::kScheduleCount;
        job.ConditionCount = 1;
        job.CompanyId = job.DbName = "KVX001";
        job.UserId = "DS";
        job.ComposedAt = 45382.5;
        job.ServerProgId = "KTVR08S.Class1";
        job.ReportKind = "R";
        job.GenMode = 2;
        job.RunAt = 45383 + 20 / 24.0;
        job.Recipients = "N";
        job.TimeZone = "Europe/Berlin";
        job.Texts = rt::VarArrayCreate({1, 1});
        job.Texts[1] = rt::VarArrayOf({rt::Variant(u"Receipt date"), rt::Variant(u"sp02")});
        job.Values = rt::VarArrayCreate({1, 1});
        job.Values[1] =
            rt::VarArrayOf({rt::Variant(u"\x04"), rt::Variant(u"20240301"), rt::Variant(u"20240331")});
        appsrv::TStore store(serverDb);
        appsrv::JobRecord j;
        j.Origin = "Request";
        j.Status = "scheduled";
        j.Summary.ProgramId = "KTVR08";
        j.Summary.UserId = "DS";
        j.Summary.DbName = "KVX001";
        j.Summary.GenMode = 2;
        j.ParamsText = rt::wire::EncodeVariant(kvx::WriteJob(job));
        const std::string request = store.AddJob(j, "20240330");
        EXPECT_TRUE(store.PlanFirstRun(request, appsrv::PlannedRun{1, 45384 + 2 / 24.0, 1})); // 04-02 02:00
        return request;
    };
    const std::string request = addJob();
    ASSERT_TRUE(Host->Click("hostWindow/hostJobs"));
    const std::string row = "hostJobsDialog/hostJobsTable#0";
    ASSERT_TRUE(Host->WaitFor(
        row, request + " | Production Receipt Report (KTVR08) | at a moment | 2024-04-01 20:00:00 (1) | - | "
                       "Europe/Berlin | active | Receipt date: 20240301 ~ 20240331"))
        << Host->Diagnosis();
    EXPECT_EQ(TextOf("hostJobsDialog/hostJobsCount"), "Report jobs: 1");
    const auto enabled = [&](const char* button) {
        auto w = Host->Find(std::string("hostJobsDialog/") + button);
        return w && w->Has('E');
    };
    EXPECT_FALSE(enabled("hostJobResume"));

    ASSERT_TRUE(Host->Click("hostJobsDialog/hostJobPause"));
    EXPECT_TRUE(Shows("hostJobsDialog/hostJobsNotice", "Job " + request + " paused.")) << Host->Diagnosis();
    EXPECT_TRUE(Eventually([&] {
        return TextOf(row).find(" | Europe/Berlin | paused | ") != std::string::npos;
    })) << Host->Diagnosis();
    EXPECT_FALSE(enabled("hostJobRunNow"));
    ASSERT_TRUE(Host->Click("hostJobsDialog/hostJobResume"));
    EXPECT_TRUE(Shows("hostJobsDialog/hostJobsNotice", "Job " + request + " resumed.")) << Host->Diagnosis();

    ASSERT_TRUE(Host->Click("hostJobsDialog/hostJobRunNow"));
    EXPECT_TRUE(Shows("hostJobsDialog/hostJobsNotice", "Job " + request + " runs now (run *1)."))
        << Host->Diagnosis();
    // The runs, the latest due first: the one asked for, then the scheduled one.
    EXPECT_TRUE(Eventually([&] {
        return TextOf("hostJobsDialog/hostJobRunsTable#0").rfind("*1 | ", 0) == 0;
    })) << Host->Diagnosis();
    EXPECT_EQ(TextOf("hostJobsDialog/hostJobRunsTable#1"), "1 | 2024-04-01 20:00:00 | due | 0 | - | ");

    ASSERT_TRUE(Host->Click("hostJobsDialog/hostJobCancel"));
    EXPECT_NE(AnswerMessage().find("Cancel job " + request + "?"), std::string::npos);
    EXPECT_TRUE(Shows("hostJobsDialog/hostJobsNotice", "Job " + request + " cancelled."))
        << Host->Diagnosis();
    EXPECT_TRUE(Eventually([&] { return TextOf(row).find(" | cancelled") != std::string::npos; }))
        << Host->Diagnosis();
    for (const char* button : {"hostJobPause", "hostJobResume", "hostJobRunNow", "hostJobCancel"})
        EXPECT_FALSE(enabled(button)) << button;
    EXPECT_TRUE(Eventually([&] {
        return TextOf("hostJobsDialog/hostJobRunsTable#0").find("cancelled") != std::string::npos;
    })) << Host->Diagnosis();

    // A job submitted meanwhile shows up without a click, the latest first; the cancelled one stays
    // chosen, its runs below.
    const std::string later = addJob();
    ASSERT_TRUE(Shows("hostJobsDialog/hostJobsCount", "Report jobs: 2")) << Host->Diagnosis();
    EXPECT_EQ(TextOf(row).rfind(later + " | ", 0), 0u) << TextOf(row);
    EXPECT_NE(TextOf("hostJobsDialog/hostJobRunsTable#0").find("cancelled"), std::string::npos)
        << Host->Diagnosis();
    EXPECT_FALSE(enabled("hostJobPause"));

    ASSERT_TRUE(Host->Click("hostJobsDialog/hostJobsClose"));
    ASSERT_TRUE(Host->WaitGone("hostJobsDialog")) << Host->Diagnosis();
    CloseHost();
}

} // namespace
} // namespace kvx::gui::test

namespace kvx::gui::test {
namespace {

// A picture of the active window as the screen shows it, frame included; Of cuts out one widget.
struct TPicture {
    QImage Image;
    TWidget Window;
    // The window manager's frame: the same border left, right and below, the title bar above.
    QImage Of(const TWidget& w) const {
        const int border = (Image.width() - Window.Width) / 2;
        const int top = Image.height() - Window.Height - border;
        return Image.copy(w.X - Window.X + border, w.Y - Window.Y + top, w.Width, w.Height);
    }
};

// The darkest pixel of a picture (0 black .. 255 white): its text, where it shows one.
int Darkest(const QImage& image) {
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

class GuiLook : public GuiWindow {
protected:
    // A picture of the window now; KVX_GUI_PICTURES names a folder that keeps a copy of each.
    TPicture Picture(const std::string& window) {
        TPicture p;
        const auto w = Host->WaitFor(window);
        EXPECT_TRUE(w) << Host->Diagnosis();
        if (!w) return p;
        p.Window = *w;
        const fs::path file = *Root / ("picture-" + std::to_string(++FPictures) + ".png");
        EXPECT_TRUE(Host->Grab(file)) << file;
        p.Image.load(QString::fromStdString(file.string()));
        EXPECT_FALSE(p.Image.isNull()) << file;
        if (const char* keep = std::getenv("KVX_GUI_PICTURES"); keep && *keep)
            fs::copy_file(file,
                          fs::path(keep) /
                              (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                               "-" + std::to_string(FPictures) + ".png"),
                          fs::copy_options::overwrite_existing);
        return p;
    }
    int FPictures = 0;
};

// Disabled controls show gray text, enabled ones dark text: the time of a job to run at a moment is
// disabled until that mode is chosen.
TEST_F(GuiLook, DisabledControlsShowGrayText) {
    StartHost("chs");
    OpenReport();
    ASSERT_TRUE(Host->Click("frmKtvr08/pgOption#1"));
    const std::vector<std::string> controls{"frmKtvr08/lblHour", "frmKtvr08/edHour"};
    for (const std::string& c : controls) {
        const auto w = Host->WaitFor(c);
        ASSERT_TRUE(w) << c << "\n" << Host->Diagnosis();
        EXPECT_FALSE(w->Has('E')) << c;
    }
    TPicture before = Picture("frmKtvr08");
    for (const std::string& c : controls) EXPECT_GT(Darkest(before.Of(*Host->Find(c))), 100) << c;
    ASSERT_TRUE(Host->Click("frmKtvr08/rdoExceptTime"));
    ASSERT_TRUE(Eventually([&] { return Host->Find("frmKtvr08/lblHour")->Has('E'); })) << Host->Diagnosis();
    TPicture after = Picture("frmKtvr08");
    for (const std::string& c : controls) EXPECT_LT(Darkest(after.Of(*Host->Find(c))), 80) << c;
    Host->Key("Escape");
    ExpectFormEnded("2");
    CloseHost();
}

// Every stop that Tab reaches on the condition page shows that it has the focus: its picture differs
// from the one it shows without the focus (buttons and the scheme list included).
TEST_F(GuiLook, EveryTabStopShowsTheFocus) {
    StartHost("chs");
    OpenReport();
    const TPicture unfocused = Picture("frmKtvr08");
    std::vector<std::string> stops;
    for (int i = 0; i < 16; ++i) {
        const std::string before = Host->Focused() ? Host->Focused()->Path : std::string();
        Host->Key("Tab");
        std::optional<TWidget> now;
        ASSERT_TRUE(Eventually([&] {
            now = Host->Focused();
            return now && now->Path != before;
        })) << Host->Diagnosis();
        if (now->Path.find("BeginEdit") != std::string::npos && now->Path.find("sp01") != std::string::npos)
            break; // round the form once
        // The picture shows the focus once the window has drawn it.
        std::string name = now->Path.substr(now->Path.rfind('/') + 1);
        stops.push_back(name);
        EXPECT_TRUE(Eventually([&] { return Picture("frmKtvr08").Of(*now) != unfocused.Of(*now); },
                               std::chrono::seconds(3)))
            << name << " shows no focus";
    }
    EXPECT_GE(stops.size(), 7u) << ::testing::PrintToString(stops);
    Host->Key("Escape");
    ExpectFormEnded("2");
    CloseHost();
}

// The recipients: a user picked with F2 widens the dialog so that the values show whole, Enter walks the
// cells and adds a row after the last, and the job carries the rows typed in.
TEST_F(GuiLook, RecipientsShowWholeAndEnterAddsARow) {
    if constexpr (!edition::Notification) GTEST_SKIP() << "no notification in this edition";
    StartHost("chs");
    OpenReport();
    ASSERT_TRUE(Host->Click("frmKtvr08/pgOption#1"));
    ASSERT_TRUE(Host->Click("frmKtvr08/chkNotify"));
    ASSERT_TRUE(Eventually([&] {
        auto b = Host->Find("frmKtvr08/btnNotify");
        return b && b->Has('E');
    })) << Host->Diagnosis();
    ASSERT_TRUE(Host->Click("frmKtvr08/btnNotify"));
    ASSERT_TRUE(Host->WaitFocus("frmNotify/grReceive")) << Host->Diagnosis();
    const TWidget narrow = *Host->Find("frmNotify");
    Picture("frmNotify");
    // The first recipient's cell (the grid's header row is 18 pixels high, with a line below it).
    const TWidget cells = *Host->Find("frmNotify/grReceive");
    Host->ClickAt(cells.X + 12, cells.Y + 19 + 9);
    Host->Key("F2");
    ASSERT_TRUE(Host->WaitFocus("lookupPickList/lookupSearch")) << Host->Diagnosis();
    Host->Type("ZHANGW");
    // The search leaves the one row of that user (rows keep their numbers).
    std::string row;
    ASSERT_TRUE(Eventually([&] {
        for (const TWidget& w : Host->Widgets())
            if (w.Path.rfind("lookupPickList/lookupTable#", 0) == 0 && w.Text.rfind("ZHANGW |", 0) == 0)
                row = w.Path;
        return !row.empty();
    })) << Host->Diagnosis();
    ASSERT_TRUE(Host->DoubleClick(row));
    ASSERT_TRUE(Host->WaitGone("lookupPickList")) << Host->Diagnosis();
    std::optional<TWidget> wide;
    EXPECT_TRUE(Eventually([&] {
        wide = Host->Find("frmNotify");
        return wide && wide->Width > narrow.Width;
    })) << Host->Diagnosis();
    const auto grid = Host->Find("frmNotify/grReceive");
    const auto cancel = Host->Find("frmNotify/BitBtn2");
    ASSERT_TRUE(grid && cancel && wide) << Host->Diagnosis();
    EXPECT_EQ(grid->X + grid->Width, wide->X + wide->Width - 4);
    EXPECT_EQ(cancel->X + cancel->Width, wide->X + wide->Width - 5);
    ASSERT_TRUE(Host->WaitFocus("frmNotify/grReceive")) << Host->Diagnosis();
    Picture("frmNotify");
    // Eight columns: the eighth Enter leaves the last cell for a new row.
    for (int i = 0; i < 8; ++i) Host->Key("Return");
    Host->Type("LIN");
    Host->Key("Return");
    Host->Type("Lin");
    Picture("frmNotify");
    ASSERT_TRUE(Host->Click("frmNotify/BitBtn1"));
    ASSERT_TRUE(Host->WaitGone("frmNotify")) << Host->Diagnosis();
    ASSERT_TRUE(Host->Click("frmKtvr08/btnPeriod"));
    ASSERT_TRUE(Host->Click("frmKtvr08/btnOk"));
    EXPECT_FALSE(AnswerMessage().empty());
    ExpectFormEnded("1");
    CloseHost();
    appsrv::TStore store((*Root / "RecipientsShowWholeAndEnterAddsARow-chs" / "appserver.db").string());
    const auto jobs = store.JobsWithStatus("scheduled");
    ASSERT_EQ(jobs.size(), 1u);
    const std::string recipients = rt::VarToStr(rt::wire::DecodeVariant(jobs.front().ParamsText)[0][12]);
    EXPECT_NE(recipients.find(R"(<R1 ID="ZHANGW" Name="张伟" Mob="13912345678" Mail="zhangwei@example.com")"),
              std::string::npos)
        << recipients;
    EXPECT_NE(recipients.find(R"(<R2 ID="LIN" Name="Lin" Msg="NNN"/>)"), std::string::npos) << recipients;
}

} // namespace
} // namespace kvx::gui::test
