// The scheme panel of the option form: listing 1,000, 10,000 and 100,000 stored schemes into its list
// view (the server's LoadTable, the provider's rows through the client dataset, the items), with the
// module of the application server in this process on a database holding the schemes. Relisting replaces
// the items listed the time before. Floors beside it at each size: the same rows fetched through the
// client dataset and read field by field without the list view, and a bare select of the rows.
#include "ReportCounter.h"
#include "Store.h"
#include "data/ClientDataSet.h"
#include "data/SocketConnection.h"
#include "framework/BaseGene.h"
#include "rtti/Publish.h"
#include "ui/ComCtrls.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace kvx {

class TfrmBenchSchemes : public TfrmBaseGene {
    KVRT_CLASS(TfrmBenchSchemes, TfrmBaseGene)
public:
    explicit TfrmBenchSchemes(rt::TComponent* AOwner) : TfrmBaseGene(AOwner) {}
    void Attach(const rt::Variant& server) {
        FUserID = "796";
        FProgramID = "KTVR08";
        Server().SetAppServer(server);
        MainMidas->SetAppServer(server);
    }
};

KVRT_PUBLISHED(TfrmBenchSchemes) {}

} // namespace kvx

namespace {

namespace fs = std::filesystem;

// A database of n schemes of one user and program, and the module on it. The rows go in through SQLite
// in one transaction: one durable write per scheme would take minutes at 100,000.
struct Schemes {
    explicit Schemes(int n)
        : Dir(fs::temp_directory_path() /
              ("kvx-bench-schemes-" + std::to_string(getpid()) + "-" + std::to_string(n))) {
        fs::create_directories(Dir);
        const std::string path = (Dir / "server.db").string();
        auto store = std::make_shared<appsrv::TStore>(path);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* put = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO schemes (creator, programme, name, create_date, scondition, "
                           "vcondition, updated_at) VALUES ('796', 'KTVR08', ?1, '20261213', "
                           "'sp01.style;sp01.text;edA.text;', ?2, 1.0)",
                           -1, &put, nullptr);
        const std::string value = "sp_Range\x03"
                                  "A0001\x03"
                                  "A0999\r\n值\r\n";
        for (int i = 0; i < n; ++i) {
            const std::string name = "方案" + std::to_string(i);
            sqlite3_bind_text(put, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(put, 2, value.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(put);
            sqlite3_reset(put);
        }
        sqlite3_finalize(put);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        Path = path;
        Count = static_cast<int>(store->ListSchemes("796", "KTVR08").size());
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
    std::string Path;
    int Count = 0;
    rt::Variant Server;
    kvx::TfrmBenchSchemes* Form = nullptr;
};

Schemes& Shared(int n) {
    static std::map<int, std::unique_ptr<Schemes>> all;
    auto& s = all[n];
    if (!s) s = std::make_unique<Schemes>(n);
    return *s;
}

void BM_ListSchemes(benchmark::State& state) {
    Schemes& s = Shared(static_cast<int>(state.range(0)));
    if (s.Count != state.range(0)) state.SkipWithError("the database does not hold every scheme");
    s.Form->LoadSchemeList(); // the list holds the schemes already: every run replaces them
    for (auto _ : state) {
        s.Form->LoadSchemeList();
        benchmark::DoNotOptimize(s.Form->lstCondition->Items()->Count());
    }
    if (s.Form->lstCondition->Items()->Count() != state.range(0))
        state.SkipWithError("not every scheme listed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListSchemes)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

// Floor: LoadTable and the rows through the client dataset, each name and date read; no list view.
void BM_FetchRowsFloor(benchmark::State& state) {
    Schemes& s = Shared(static_cast<int>(state.range(0)));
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
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FetchRowsFloor)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Floor: a bare select of the names and dates on a connection of its own.
void BM_BareSelectFloor(benchmark::State& state) {
    Schemes& s = Shared(static_cast<int>(state.range(0)));
    sqlite3* db = nullptr;
    sqlite3_open_v2(s.Path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT name, create_date FROM schemes WHERE creator = '796' AND programme = "
                           "'KTVR08' ORDER BY name",
                           -1, &q, nullptr);
        size_t bytes = 0;
        while (sqlite3_step(q) == SQLITE_ROW)
            bytes += static_cast<size_t>(sqlite3_column_bytes(q, 0) + sqlite3_column_bytes(q, 1));
        sqlite3_finalize(q);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareSelectFloor)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
