// The report form in real windows, used the way a person uses it: an X server with a window manager,
// kvx-host --gui, mouse clicks and keys sent as X input, and what the windows show read back from Qt.
// Each path ends in seconds; a freeze fails it (the waits give up) instead of hanging the run.
#include "gui/GuiSession.h"

#include "Store.h"
#include "core/Variant.h"
#include "data/WireCodec.h"
#include "kvx/Edition.h"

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
    // No window of the form was shown, so none hands the focus back: the user clicks the host window.
    const auto field = Host->Find("hostWindow/hostUser");
    ASSERT_TRUE(field) << Host->Diagnosis();
    Host->ClickAt(field->CenterX(), field->CenterY());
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

// The user's jobs from the host window: the jobs window lists the user's job, and its buttons pause,
// resume, run it at once and cancel it (after a confirmation), each shown in the list and the runs.
TEST_F(GuiWindow, TheJobsWindowPausesResumesRunsNowAndCancelsAJob) {
    StartHost("eng");
    std::string request;
    {
        // A weekly job of the window's user, as the server in the host's process stores it.
        appsrv::TStore store(
            (*Root / "TheJobsWindowPausesResumesRunsNowAndCancelsAJob-eng" / "appserver.db").string());
        appsrv::JobRecord j;
        j.Origin = "Request";
        j.Status = "scheduled";
        j.Summary.ProgramId = "KTVR08";
        j.Summary.UserId = "DS";
        j.Summary.DbName = "KVX001";
        j.Summary.GenMode = 2;
        j.Summary.Periodic = true;
        j.Summary.CycleKind = 1;
        j.ParamsText = "[]";
        request = store.AddJob(j, "20261211");
        ASSERT_TRUE(
            store.PlanFirstRun(request, appsrv::PlannedRun{1, 72690.33680555556, 1})); // 2099-01-05 08:05
    }
    ASSERT_TRUE(Host->Click("hostWindow/hostJobs"));
    const std::string row = "hostJobsDialog/hostJobsTable#0";
    ASSERT_TRUE(Host->WaitFor(row, request + " | KTVR08 | weekly | 2099-01-05 08:05:00 (1) | - | active"))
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
        return TextOf(row).size() > 6 && TextOf(row).substr(TextOf(row).size() - 6) == "paused";
    })) << Host->Diagnosis();
    EXPECT_FALSE(enabled("hostJobRunNow"));
    ASSERT_TRUE(Host->Click("hostJobsDialog/hostJobResume"));
    EXPECT_TRUE(Shows("hostJobsDialog/hostJobsNotice", "Job " + request + " resumed.")) << Host->Diagnosis();

    ASSERT_TRUE(Host->Click("hostJobsDialog/hostJobRunNow"));
    EXPECT_TRUE(Shows("hostJobsDialog/hostJobsNotice", "Job " + request + " runs now (run *1)."))
        << Host->Diagnosis();
    // The runs, the latest due first: the scheduled one, then the one asked for.
    EXPECT_TRUE(Eventually([&] {
        return TextOf("hostJobsDialog/hostJobRunsTable#1").rfind("*1 | ", 0) == 0;
    })) << Host->Diagnosis();
    EXPECT_EQ(TextOf("hostJobsDialog/hostJobRunsTable#0"), "1 | 2099-01-05 08:05:00 | due | 0 | - | ");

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

    ASSERT_TRUE(Host->Click("hostJobsDialog/hostJobsClose"));
    ASSERT_TRUE(Host->WaitGone("hostJobsDialog")) << Host->Diagnosis();
    CloseHost();
}

} // namespace
} // namespace kvx::gui::test
