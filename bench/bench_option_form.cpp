// The report module's option form, headless, with the demo host and the in-process server: loading the
// module, reading the form's resources, the parameter set-up (host services, server connection), the
// first show (language files, caption, texts converted) and the whole path through the controller.
// Goal: the whole path under 20 ms. Floors beside them: loading an empty library, and a bare form
// created, shown and freed.
#include "HostDatabase.h"
#include "HostServices.h"
#include "controller/DLLBaseCtrller.h"
#include "data/SocketConnection.h"
#include "framework/BaseGene.h"
#include "os/DynLib.h"
#include "os/Registry.h"
#include "rtti/Publish.h"
#include "ui/Forms.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace kvx {

// The option form as a report of program "BASR08" uses it, reaching the in-process server.
class TfrmBenchGene : public TfrmBaseGene {
    KVRT_CLASS(TfrmBenchGene, TfrmBaseGene)
public:
    explicit TfrmBenchGene(rt::TComponent* AOwner) : TfrmBaseGene(AOwner) {}
    void InitSettings() override {
        TfrmBaseGene::InitSettings();
        FHostFlags = kHostFlagF2Window;
    }
    void ConfigureConnection(rt::TSocketConnection* Connection) override {
        Connection->SetServerName("ReportCounterS.dmReportCounter");
    }
    void SetHostApp(const rt::Variant& host) { Host().SetApp(host); }
};

KVRT_PUBLISHED(TfrmBenchGene) {}

} // namespace kvx

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A client installation naming the in-process server, a demo host database, and copies of the module and
// of an empty library to load afresh.
struct Setup {
    fs::path Dir;
    rt::Variant Host;
    std::vector<std::string> ModuleCopies, EmptyCopies;

    Setup() {
        Dir = fs::temp_directory_path() / ("kvx-bench-form-" + std::to_string(::getpid()));
        fs::create_directories(Dir);
        std::ofstream(Dir / "MarshalC.ini") << "[CodePage]\r\nUICodePage=936\r\n[Server Information]\r\n"
                                               "ComputerName=127.0.0.1\r\nServerPort=7311\r\n";
        std::ofstream(Dir / "registry.reg")
            << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\KVX\\Marshal]\r\n"
               "\"ClientPath\"=\""
            << Dir.string() << "/\"\r\n\r\n[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]\r\n@=\""
            << KVX_BIN_DIR << "/ReportCounterS.so\"\r\n";
        ::setenv("KVX_REGISTRY", (Dir / "registry.reg").c_str(), 1);
        ::setenv("KVX_APPSERVER_DB", (Dir / "server.db").c_str(), 1);
        rt::ReloadRegistry();
        const std::string db = (Dir / "host.db").string();
        kvx::host::HostDatabase::Create(db, ReadText(fs::path(KVX_SOURCE_DIR) / "outside/host/sql/demo.sql"));
        Host = rt::Variant(
            rt::DispatchPtr(std::make_shared<kvx::host::HostApp>(kvx::host::HostDatabase::OpenReadOnly(db))));
        for (int i = 0; i < 8; ++i) {
            const fs::path module = Dir / ("m" + std::to_string(i)) / "KTVR08C.so";
            fs::create_directories(module.parent_path());
            fs::copy_file(fs::path(KVX_BIN_DIR) / "KTVR08C.so", module);
            ModuleCopies.push_back(module.string());
            const fs::path empty = Dir / ("e" + std::to_string(i)) / "EmptyLibrary.so";
            fs::create_directories(empty.parent_path());
            fs::copy_file(fs::path(KVX_BIN_DIR) / "bench_empty_library.so", empty);
            EmptyCopies.push_back(empty.string());
        }
    }
    ~Setup() {
        std::error_code ignored;
        fs::remove_all(Dir, ignored);
    }
};

Setup& Env() {
    static Setup setup;
    return setup;
}

const rt::Variant& Params() {
    static const rt::Variant params = rt::VarArrayOf({"DS", "KVX001", "KVX001", 0, ""});
    return params;
}

kvx::TfrmBenchGene* NewForm() {
    auto* form = rt::New<kvx::TfrmBenchGene>(nullptr);
    form->SetModulePath("/opt/kvx/BASR08C.so");
    return form;
}

// ---- floors ----
// The two load figures use each prepared copy once: run them without --benchmark_repetitions (a library
// already loaded is only looked up again).

void BM_Floor_LoadEmptyLibrary(benchmark::State& state) {
    Env();
    size_t next = 0;
    for (auto _ : state) {
        rt::HMODULE lib = rt::LoadLibrary(Env().EmptyCopies.at(next++));
        benchmark::DoNotOptimize(lib);
    }
}
BENCHMARK(BM_Floor_LoadEmptyLibrary)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_BareFormCreatedAndShown(benchmark::State& state) {
    for (auto _ : state) {
        auto* form = rt::New<rt::TForm>(nullptr);
        form->Show();
        form->Free();
        rt::Application->ProcessMessages();
    }
}
BENCHMARK(BM_Floor_BareFormCreatedAndShown)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the parts ----

// A fresh copy of the module: its units, classes and form resources registered, the controller export.
void BM_ModuleLoad(benchmark::State& state) {
    Env();
    size_t next = 0;
    for (auto _ : state) {
        rt::HMODULE lib = rt::LoadLibrary(Env().ModuleCopies.at(next++));
        benchmark::DoNotOptimize(
            rt::GetProcAddressAs<kvx::TGetControllerProc>(lib, kvx::GetControllerProcName));
    }
}
BENCHMARK(BM_ModuleLoad)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The form made from its resources (QVForm, BaseGene) and its creation handler.
void BM_ResourceRead(benchmark::State& state) {
    Env();
    for (auto _ : state) {
        auto* form = NewForm();
        state.PauseTiming();
        form->Free();
        rt::Application->ProcessMessages();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ResourceRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// Host services, program facts and the in-process server.
void BM_ParameterSetUp(benchmark::State& state) {
    const rt::Variant host = Env().Host;
    for (auto _ : state) {
        state.PauseTiming();
        auto* form = NewForm();
        form->SetHostApp(host);
        state.ResumeTiming();
        if (!form->SetParams(Params())) state.SkipWithError(form->ErrorText().c_str());
        state.PauseTiming();
        form->Free();
        rt::Application->ProcessMessages();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ParameterSetUp)->Unit(benchmark::kMillisecond)->UseRealTime();

// Language files of the class chain, caption, first page, texts converted.
void BM_LocalisationAndFirstShow(benchmark::State& state) {
    const rt::Variant host = Env().Host;
    for (auto _ : state) {
        state.PauseTiming();
        auto* form = NewForm();
        form->SetHostApp(host);
        form->SetParams(Params());
        state.ResumeTiming();
        form->Show();
        state.PauseTiming();
        form->Free();
        rt::Application->ProcessMessages();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_LocalisationAndFirstShow)->Unit(benchmark::kMillisecond)->UseRealTime();

// The host's whole path through the loaded module: controller, form created with its parameters, shown,
// freed.
void BM_ControllerFormCreatedAndShown(benchmark::State& state) {
    rt::HMODULE lib = rt::LoadLibrary(std::string(KVX_BIN_DIR) + "/KTVR08C.so");
    auto getController = rt::GetProcAddressAs<kvx::TGetControllerProc>(lib, kvx::GetControllerProcName);
    const rt::Variant host = Env().Host;
    for (auto _ : state) {
        kvx::TDLLBaseController* controller = getController();
        controller->HostApp = host;
        if (controller->CreateForm(Params()) != 0) state.SkipWithError("CreateForm refused");
        controller->SetVisible(-1);
        controller->FreeForm();
        controller->Free();
        rt::Application->ProcessMessages();
    }
}
BENCHMARK(BM_ControllerFormCreatedAndShown)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
