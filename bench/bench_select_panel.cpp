// A list panel taking look-up rows, kept sorted and free of duplicates (case-insensitive): all rows at
// once (a tree with the one-by-one steps) and one by one (the rows wait and are put in place when the
// list is read), beside the floor, stable_sort and removal of equal neighbours of the same rows, at
// 1,000, 10,000 and 100,000 rows; each row put in place on arrival (binary insertion into the vector
// with a neighbour check, as for a view that mirrors the list) and re-sorting the whole list after
// every row as the plain forms. The same through the panel control, whose list view follows, beside
// rebuilding all its items after every row; and deleting a selection of rows in one pass beside one by
// one. Rates from wall time.
#include "controls/SelectPanel.h"
#include "controls/SelectPanelValues.h"
#include "ui/Forms.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

using namespace kvx;

namespace {

// Look-up rows in random order, many of them repeats (some differing only in case).
std::vector<TPanelRow> LookupRows(int N) {
    std::mt19937 Rng(42);
    std::uniform_int_distribution<int> Pick(0, N - N / 10);
    std::vector<TPanelRow> Rows;
    Rows.reserve(static_cast<std::size_t>(N));
    char Buf[32];
    for (int I = 0; I < N; ++I) {
        int K = Pick(Rng);
        std::snprintf(Buf, sizeof Buf, (K % 7 == 0 && I % 2) ? "rk%07d" : "RK%07d", K);
        Rows.push_back({Buf, "Item " + std::to_string(K)});
    }
    return Rows;
}

const TListOrder Order{true, cd_CaseInsensitive};

template <bool (*Add)(TPanelList&, TPanelRow, const TListOrder&)> void BM_AddRows(benchmark::State& State) {
    const std::vector<TPanelRow> Rows = LookupRows(static_cast<int>(State.range(0)));
    std::size_t Kept = 0;
    for (auto _ : State) {
        TPanelList List;
        for (const TPanelRow& R : Rows) Add(List, R, Order);
        Kept = List.Rows().size();
        benchmark::DoNotOptimize(List.Rows().data());
    }
    State.counters["rows_kept"] = static_cast<double>(Kept);
}

bool PlaceOnArrival(TPanelList& List, TPanelRow Row, const TListOrder& Order) {
    TRowPlacement Placement;
    return AddPanelRow(List, std::move(Row), Order, Placement);
}

void BM_AddRowsAtOnce(benchmark::State& State) {
    const std::vector<TPanelRow> Rows = LookupRows(static_cast<int>(State.range(0)));
    std::size_t Kept = 0;
    for (auto _ : State) {
        TPanelList List;
        AddPanelRows(List, Rows, Order);
        Kept = List.Rows().size();
        benchmark::DoNotOptimize(List.Rows().data());
    }
    State.counters["rows_kept"] = static_cast<double>(Kept);
}

// Floor: the rows copied, put in order with the same comparison and equal neighbours removed.
void BM_SortUniqueFloor(benchmark::State& State) {
    const std::vector<TPanelRow> Rows = LookupRows(static_cast<int>(State.range(0)));
    std::size_t Kept = 0;
    for (auto _ : State) {
        std::vector<TPanelRow> Sorted = Rows;
        std::stable_sort(Sorted.begin(), Sorted.end(), [](const TPanelRow& A, const TPanelRow& B) {
            return CompareRows(A, B, Order.SortColumn, Order.Ascending) < 0;
        });
        RemoveNeighbourDuplicates(Sorted, Order.Duplicates);
        Kept = Sorted.size();
        benchmark::DoNotOptimize(Sorted.data());
    }
    State.counters["rows_kept"] = static_cast<double>(Kept);
}

// A form with a list panel. Shown, the list view has its peer; the headless backend records every
// item text on every notice, which costs time in proportion to the list itself, so the control's own
// cost is measured on a form not shown, and the shown figures are for comparison.
struct PanelOnForm {
    rt::TOwnedPtr<rt::TForm> Form;
    TSelectPanel* Panel = nullptr;
    explicit PanelOnForm(bool Shown) : Form(rt::New<rt::TForm>(nullptr)) {
        Form->SetBounds(0, 0, 400, 300);
        Panel = rt::New<TSelectPanel>(Form.get());
        Panel->SetParent(Form.get());
        Panel->SetStyle(sp_Discrete);
        Panel->SetCheckDuplicate(cd_CaseInsensitive);
        if (Shown) Form->Show();
    }
};

void BM_PanelAddRow(benchmark::State& State) {
    const std::vector<TPanelRow> Rows = LookupRows(static_cast<int>(State.range(0)));
    std::size_t Kept = 0;
    for (auto _ : State) {
        State.PauseTiming();
        {
            PanelOnForm P(State.range(1) != 0);
            State.ResumeTiming();
            for (const TPanelRow& R : Rows) P.Panel->AddRow(R);
            Kept = static_cast<std::size_t>(P.Panel->ListView()->Items()->Count());
            State.PauseTiming();
        }
        State.ResumeTiming();
    }
    State.counters["rows_kept"] = static_cast<double>(Kept);
}

void BM_PanelAddRows(benchmark::State& State) {
    const std::vector<TPanelRow> Rows = LookupRows(static_cast<int>(State.range(0)));
    std::size_t Kept = 0;
    for (auto _ : State) {
        State.PauseTiming();
        {
            PanelOnForm P(State.range(1) != 0);
            State.ResumeTiming();
            P.Panel->AddRows(Rows);
            Kept = static_cast<std::size_t>(P.Panel->ListView()->Items()->Count());
            State.PauseTiming();
        }
        State.ResumeTiming();
    }
    State.counters["rows_kept"] = static_cast<double>(Kept);
}

// The plain form: the list re-sorted whole and every list view item written again after each row.
void BM_PanelRebuildEachRow(benchmark::State& State) {
    const std::vector<TPanelRow> Rows = LookupRows(static_cast<int>(State.range(0)));
    std::size_t Kept = 0;
    for (auto _ : State) {
        State.PauseTiming();
        {
            PanelOnForm P(State.range(1) != 0);
            State.ResumeTiming();
            TPanelList List;
            rt::TListItems* Items = P.Panel->ListView()->Items();
            for (const TPanelRow& R : Rows) {
                AddPanelRowResort(List, R, Order);
                Items->BeginUpdate();
                Items->Clear();
                const std::vector<TPanelRow>& Listed = List.Rows();
                for (std::size_t I = 0; I < Listed.size(); ++I)
                    Items->Insert(static_cast<int>(I), Listed[I][0],
                                  std::vector<std::string>(Listed[I].begin() + 1, Listed[I].end()));
                Items->EndUpdate();
            }
            Kept = static_cast<std::size_t>(Items->Count());
            State.PauseTiming();
        }
        State.ResumeTiming();
    }
    State.counters["rows_kept"] = static_cast<double>(Kept);
}

// A panel holding rows distinct rows, every other one selected: what deleting a selection costs.
struct PanelWithSelection : PanelOnForm {
    explicit PanelWithSelection(int Rows) : PanelOnForm(false) {
        std::vector<TPanelRow> Distinct;
        Distinct.reserve(static_cast<std::size_t>(Rows));
        char Buf[32];
        for (int I = 0; I < Rows; ++I) {
            std::snprintf(Buf, sizeof Buf, "RK%07d", I);
            Distinct.push_back({Buf, "Item " + std::to_string(I)});
        }
        Panel->AddRows(Distinct);
        rt::TListItems* Items = Panel->ListView()->Items();
        for (int I = 0; I < Items->Count(); I += 2) Items->Item(I)->SetSelected(true);
    }
};

void BM_PanelDeleteSelected(benchmark::State& State) {
    std::size_t Left = 0;
    for (auto _ : State) {
        State.PauseTiming();
        {
            PanelWithSelection P(static_cast<int>(State.range(0)));
            State.ResumeTiming();
            P.Panel->DeleteSelectedRows();
            Left = P.Panel->Rows().size();
            State.PauseTiming();
        }
        State.ResumeTiming();
    }
    State.counters["rows_left"] = static_cast<double>(Left);
}

// The plain form: each selected item deleted by itself from the last on, with its row erased from the
// vector, so that every deletion shifts the items and rows after it.
void BM_PanelDeleteOneByOne(benchmark::State& State) {
    std::size_t Left = 0;
    for (auto _ : State) {
        State.PauseTiming();
        {
            PanelWithSelection P(static_cast<int>(State.range(0)));
            std::vector<TPanelRow> Rows = P.Panel->Rows();
            rt::TListItems* Items = P.Panel->ListView()->Items();
            State.ResumeTiming();
            Items->BeginUpdate();
            for (int I = Items->Count() - 1; I >= 0; --I) {
                if (!Items->Item(I)->Selected()) continue;
                Items->Delete(I);
                Rows.erase(Rows.begin() + I);
            }
            Items->EndUpdate();
            Left = Rows.size();
            State.PauseTiming();
        }
        State.ResumeTiming();
    }
    State.counters["rows_left"] = static_cast<double>(Left);
}

} // namespace

// Deleting every other row of a list: in one pass, and one by one (which grows with the square of the
// rows) at the same sizes. Arguments: rows.
BENCHMARK(BM_PanelDeleteSelected)->Arg(10000)->Arg(40000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelDeleteOneByOne)
    ->Arg(10000)
    ->Arg(40000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Arguments: rows, shown.
BENCHMARK(BM_PanelAddRows)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelAddRow)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Rebuilding the items after every row grows with the square of the rows (and, shown, with its cube
// under the recording backend): 2,000 and 4,000 rows, not shown.
BENCHMARK(BM_PanelRebuildEachRow)
    ->Args({2000, 0})
    ->Args({4000, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_AddRowsAtOnce)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddRows<AddPanelRow>)
    ->Name("BM_AddRows_OneByOne")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Each row in place on arrival shifts the rows after it: it grows with the square of the rows.
BENCHMARK(BM_AddRows<PlaceOnArrival>)
    ->Name("BM_AddRows_PlacedOnArrival")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortUniqueFloor)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// The re-sorting form grows with the square of the rows (10,000 rows would take it minutes): it runs
// at 2,000 and 4,000.
BENCHMARK(BM_AddRows<AddPanelRowResort>)
    ->Name("BM_AddRows_ResortEachRow")
    ->Arg(2000)
    ->Arg(4000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
