// The report form of the real module (KTVR08C.so) created, shown and freed by a host session, headless
// (the floor: the model alone) and through the Qt backend on the offscreen platform, in one run, beside
// an empty Qt window created, shown and deleted. In process the module is loaded by the first iteration
// and stays loaded, as in the host; the whole host program (start, module load, form shown and freed)
// is measured as a process of its own, scripted beside --gui, with the floors of a process start: a
// shell running `true`, and the host program only printing its help. Times are wall time.
#include "HostDatabase.h"
#include "HostScript.h"
#include "HostSession.h"
#include "RuntimeFormDriver.h"
#include "os/Registry.h"
#include "qt/QtBackend.h"
#include "ui/Forms.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cstring>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace kvx::host;

// A client installation whose application server runs in-process (for this process and the host
// programs it starts).
void DemoInstallation() {
    static const bool done = [] {
        const auto dir =
            std::filesystem::temp_directory_path() / ("kvx-bench-qt-install-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "MarshalC.ini") << "[CodePage]\r\nUICodePage=936\r\n[Server Information]\r\n"
                                               "ComputerName=127.0.0.1\r\nServerPort=7311\r\n";
        std::ofstream(dir / "registry.reg")
            << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\KVX\\Marshal]\r\n"
               "\"ClientPath\"=\""
            << dir.string() << "/\"\r\n\r\n[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]\r\n"
            << "@=\"ReportCounterS.so\"\r\n";
        setenv("KVX_REGISTRY", (dir / "registry.reg").c_str(), 1);
        setenv("KVX_APPSERVER_DB", (dir / "appserver.db").c_str(), 1);
        rt::ReloadRegistry();
        return true;
    }();
    (void)done;
}

std::shared_ptr<HostDatabase> DemoDb() {
    DemoInstallation();
    static std::shared_ptr<HostDatabase> db = [] {
        std::ifstream in(std::string(KVX_SOURCE_DIR) + "/outside/host/sql/demo.sql");
        std::stringstream seed;
        seed << in.rdbuf();
        const auto path =
            std::filesystem::temp_directory_path() / ("kvx-bench-qt-" + std::to_string(getpid()) + ".db");
        HostDatabase::Create(path.string(), seed.str());
        auto opened = HostDatabase::OpenReadOnly(path.string());
        std::filesystem::remove(path);
        return opened;
    }();
    return db;
}

void OpenShowAndFree(benchmark::State& state) {
    const Script script = ParseScript("load \"KTVR08C.so\"\nparams \"DS\" \"KVX001\" \"KVX001\" 0 \"\"\n"
                                      "call CreateForm\ncall SetVisible true\nprocess\nfree\n",
                                      "bench.kvs");
    for (auto _ : state) {
        std::ostringstream out;
        std::ostringstream err;
        RuntimeFormDriver driver;
        HostSession session(DemoDb(), driver, out, err);
        session.SetProgramDir(KVX_BIN_DIR);
        if (session.Run(script) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
}

void BM_ReportFormHeadless(benchmark::State& state) {
    rt::SetBackend(nullptr);
    OpenShowAndFree(state);
}
BENCHMARK(BM_ReportFormHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReportFormQt(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    rt::SetBackend(rt::CreateQtBackend());
    OpenShowAndFree(state);
    rt::SetBackend(nullptr);
}
BENCHMARK(BM_ReportFormQt)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of a form through Qt: an empty top-level window of the report form's size, created, shown
// and deleted.
void BM_FloorEmptyQtWindow(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    rt::SetBackend(rt::CreateQtBackend());
    for (auto _ : state) {
        auto* window = new QWidget();
        window->resize(637, 433);
        window->show();
        QCoreApplication::processEvents();
        delete window;
        QCoreApplication::processEvents();
    }
    rt::SetBackend(nullptr);
}
BENCHMARK(BM_FloorEmptyQtWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident and peak memory of this process, in KiB.
long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// The most Qt widgets alive at once since it was reset: an application-wide filter looks at every widget
// shown.
class TWidgetPeak : public QObject {
public:
    size_t Peak = 0;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show) Peak = std::max<size_t>(Peak, QApplication::allWidgets().size());
        return QObject::eventFilter(watched, e);
    }
};

// Opens, shows and frees the report form once (the host session of OpenShowAndFree); the number of Qt
// widgets alive while it was shown goes to shownWidgets when asked.
bool OpenShowAndFreeOnce(std::string& error, size_t* shownWidgets = nullptr) {
    std::ostringstream out;
    std::ostringstream err;
    RuntimeFormDriver driver;
    HostSession session(DemoDb(), driver, out, err);
    session.SetProgramDir(KVX_BIN_DIR);
    TWidgetPeak peak;
    if (shownWidgets) QCoreApplication::instance()->installEventFilter(&peak);
    const Script script = ParseScript("load \"KTVR08C.so\"\nparams \"DS\" \"KVX001\" \"KVX001\" 0 \"\"\n"
                                      "call CreateForm\ncall SetVisible true\nprocess\nfree\n",
                                      "bench.kvs");
    const int status = session.Run(script);
    if (shownWidgets) {
        QCoreApplication::instance()->removeEventFilter(&peak);
        *shownWidgets = peak.Peak;
    }
    if (status != 0) {
        error = err.str();
        return false;
    }
    rt::Application->ProcessMessages();
    return true;
}

// The report form opened and freed 40 times through Qt (offscreen): what one open leaves behind. The
// widgets of a freed form go with it, so resident memory and the widget count stay flat from the
// second open on.
void BM_ReportFormQtOpenedAgain(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    rt::SetBackend(rt::CreateQtBackend());
    std::string error;
    size_t shown = 0;
    const size_t base = QApplication::allWidgets().size();
    OpenShowAndFreeOnce(error, &shown); // the module loaded and Qt warmed up
    const size_t widgetsBefore = QApplication::allWidgets().size();
    const long rssBefore = StatusKiB("VmRSS:");
    for (auto _ : state)
        if (!OpenShowAndFreeOnce(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    state.counters["rss_growth_KiB_per_open"] =
        static_cast<double>(StatusKiB("VmRSS:") - rssBefore) / static_cast<double>(state.iterations());
    state.counters["widgets_left"] = static_cast<double>(QApplication::allWidgets().size() - widgetsBefore);
    state.counters["widgets_shown"] = static_cast<double>(shown > base ? shown - base : 0);
    state.counters["peak_rss_MiB"] = static_cast<double>(StatusKiB("VmHWM:")) / 1024.0;
    rt::SetBackend(nullptr);
}
BENCHMARK(BM_ReportFormQtOpenedAgain)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

// The floor beside it: a plain Qt window of the report form's size with as many plain widgets (labels
// and line edits) as the form shows, created, shown and deleted.
void BM_PlainQtWindowSameWidgets(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    rt::SetBackend(rt::CreateQtBackend());
    std::string error;
    const size_t base = QApplication::allWidgets().size();
    size_t shown = 0;
    OpenShowAndFreeOnce(error, &shown);
    const size_t count = shown > base ? shown - base : 100;
    const long rssBefore = StatusKiB("VmRSS:");
    for (auto _ : state) {
        auto* window = new QWidget();
        window->resize(637, 433);
        for (size_t i = 1; i < count; ++i) {
            QWidget* w = i % 2 ? static_cast<QWidget*>(new QLineEdit(window)) : new QLabel("label", window);
            w->setGeometry(static_cast<int>(i % 10) * 60, static_cast<int>(i / 10) * 24, 56, 21);
        }
        window->show();
        QCoreApplication::processEvents();
        delete window;
        QCoreApplication::processEvents();
    }
    state.counters["rss_growth_KiB_per_open"] =
        static_cast<double>(StatusKiB("VmRSS:") - rssBefore) / static_cast<double>(state.iterations());
    state.counters["widgets_shown"] = static_cast<double>(count);
    rt::SetBackend(nullptr);
}
BENCHMARK(BM_PlainQtWindowSameWidgets)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

// One run of the host program: a fresh process loads the module and opens, shows and frees the form.
void RunHost(benchmark::State& state, const std::string& mode) {
    DemoInstallation();
    const auto dir = std::filesystem::temp_directory_path() / ("kvx-bench-host-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string db = (dir / "host.db").string();
    const std::string seed = std::string(KVX_SOURCE_DIR) + "/outside/host/sql/demo.sql";
    const std::string script = (dir / "open.kvs").string();
    std::ofstream(script) << "load \"KTVR08C.so\"\nparams \"DS\" \"KVX001\" \"KVX001\" 0 \"\"\n"
                             "call CreateForm\ncall SetVisible true\nprocess\nfree\n";
    const std::string host = "'" + std::string(KVX_BIN_DIR) + "/kvx-host' --db '" + db + "'";
    if (std::system((host + " --seed '" + seed + "' > /dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError("cannot seed the host database");
        return;
    }
    const std::string command =
        "QT_QPA_PLATFORM=offscreen " + host + " --script '" + script + "' " + mode + " > /dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the host program failed");
            break;
        }
    }
    std::filesystem::remove_all(dir);
}

void BM_HostProgramScripted(benchmark::State& state) {
    RunHost(state, "");
}
BENCHMARK(BM_HostProgramScripted)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_HostProgramGui(benchmark::State& state) {
    RunHost(state, "--gui");
}
BENCHMARK(BM_HostProgramGui)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// The floors of the host program's runs: a process started through the shell as they are (program:0,
// `true`), and the host program itself started and stopped after printing its help (program:1: its
// libraries loaded, no database, no module, no window).
void BM_FloorProcessStart(benchmark::State& state) {
    const std::string command = state.range(0) == 0
                                    ? std::string("true")
                                    : "'" + std::string(KVX_BIN_DIR) + "/kvx-host' --help > /dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the process failed");
            break;
        }
}
BENCHMARK(BM_FloorProcessStart)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("program")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseRealTime();

} // namespace
