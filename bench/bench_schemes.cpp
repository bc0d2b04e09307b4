// The scheme panel of the option form: listing 10,000 stored schemes into its list view (the server's
// LoadTable, the provider's rows through the client dataset, the items), with the module of the
// application server in this process on a database holding the schemes. Goal: under 50 ms. Floor beside
// it: the same rows fetched through the client dataset and read field by field, without the list view.
#include "ReportCounter.h"
#include "Store.h"
#include "data/ClientDataSet.h"
#include "data/SocketConnection.h"
#include "framework/BaseGene.h"
#include "rtti/Publish.h"
#include "ui/ComCtrls.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace kvx {

class TfrmBenchSchemes : public TfrmBaseGene {
    KVRT_CLASS(TfrmBenchSchemes, TfrmBaseGene)
public:
    explicit TfrmBenchSchemes(rt::TComponent* AOwner) : TfrmBaseGene(AOwner) {}
    void Attach(const rt::Variant& server) {
        FUserID = "796";
        FProgramID = "KTVR08";
        FAppServer = server;
        MainMidas->SetAppServer(server);
    }
};

KVRT_PUBLISHED(TfrmBenchSchemes) {}

} // namespace kvx

namespace {

namespace fs = std::filesystem;
constexpr int kSchemes = 10000;

// A database of kSchemes schemes of one user and program, and the module on it.
struct Schemes {
    Schemes() : Dir(fs::temp_directory_path() / ("kvx-bench-schemes-" + std::to_string(getpid()))) {
        fs::create_directories(Dir);
        auto store = std::make_shared<appsrv::TStore>((Dir / "server.db").string());
        for (int i = 0; i < kSchemes; ++i)
            store->InsertScheme({{"方案" + std::to_string(i), "796", "KTVR08"},
                                 "20261213",
                                 "sp01.style;sp01.text;edA.text;",
                                 "sp_Range\x03"
                                 "A0001\x03"
                                 "A0999\r\n值\r\n"},
                                false, 1.0);
        Server = rt::Variant(rt::DispatchPtr(std::make_shared<appsrv::TReportCounter>(store)));
        Form = rt::New<kvx::TfrmBenchSchemes>(nullptr);
        Form->Attach(Server);
    }
    ~Schemes() {
        rt::Free(Form);
        Server = rt::Variant();
        fs::remove_all(Dir);
    }
    fs::path Dir;
    rt::Variant Server;
    kvx::TfrmBenchSchemes* Form = nullptr;
};

Schemes& Shared() {
    static Schemes schemes;
    return schemes;
}

void BM_ListTenThousandSchemes(benchmark::State& state) {
    Schemes& s = Shared();
    for (auto _ : state) {
        s.Form->LoadSchemeList();
        benchmark::DoNotOptimize(s.Form->lstCondition->Items()->Count());
    }
    if (s.Form->lstCondition->Items()->Count() != kSchemes) state.SkipWithError("not every scheme listed");
}
BENCHMARK(BM_ListTenThousandSchemes)->Unit(benchmark::kMillisecond);

// Floor: LoadTable and the rows through the client dataset, each name and date read; no list view.
void BM_FetchTenThousandRowsFloor(benchmark::State& state) {
    Schemes& s = Shared();
    rt::TClientDataSet* ds = s.Form->ClientDataSet1;
    for (auto _ : state) {
        rt::OleCall(s.Server, "LoadTable", {rt::VarArrayOf({rt::Variant("796"), rt::Variant("KTVR08")})});
        ds->Close();
        ds->Open();
        size_t bytes = 0;
        for (ds->First(); !ds->Eof(); ds->Next())
            bytes += ds->FieldByName("NCONDITION").AsString().size() +
                     ds->FieldByName("CREATE_DATE").AsString().size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_FetchTenThousandRowsFloor)->Unit(benchmark::kMillisecond);

} // namespace
