// Creating, showing and destroying a form of 150 controls made from resources in five levels of visual
// inheritance, headless, beside the floor: the same controls made in code, with their properties set
// one by one, shown and destroyed. Goal: well under 10 ms per form. Times are wall time.
#include "ui/Buttons.h"
#include "ui/ExtCtrls.h"
#include "ui/FormResource.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace rt;

// The root of five levels of visual inheritance; each level's controls come only from the resource
// registered under its class name, and Clicks counts calls of Clicked.
class TfrmBench1 : public TForm {
    KVRT_CLASS(TfrmBench1, TForm)
public:
    explicit TfrmBench1(TComponent* AOwner) : TForm(AOwner) {}
    int Clicks = 0;
    void Clicked(TObject*) { ++Clicks; }
};
// Levels 2 to 5 add no code of their own, so any cost they add over level 1 comes from reading and
// merging their resources.
class TfrmBench2 : public TfrmBench1 {
    KVRT_CLASS(TfrmBench2, TfrmBench1)
public:
    explicit TfrmBench2(TComponent* AOwner) : TfrmBench1(AOwner) {}
};
class TfrmBench3 : public TfrmBench2 {
    KVRT_CLASS(TfrmBench3, TfrmBench2)
public:
    explicit TfrmBench3(TComponent* AOwner) : TfrmBench2(AOwner) {}
};
class TfrmBench4 : public TfrmBench3 {
    KVRT_CLASS(TfrmBench4, TfrmBench3)
public:
    explicit TfrmBench4(TComponent* AOwner) : TfrmBench3(AOwner) {}
};
class TfrmBench5 : public TfrmBench4 {
    KVRT_CLASS(TfrmBench5, TfrmBench4)
public:
    explicit TfrmBench5(TComponent* AOwner) : TfrmBench4(AOwner) {}
};

// Clicked is published under the name that the TButton entries' "OnClick = Clicked" lines of every
// level's resource give; levels 2 to 5 publish nothing of their own.
KVRT_PUBLISHED(TfrmBench1) {
    P.Method<&TfrmBench1::Clicked>("Clicked");
}
KVRT_PUBLISHED(TfrmBench2) {}
KVRT_PUBLISHED(TfrmBench3) {}
KVRT_PUBLISHED(TfrmBench4) {}
KVRT_PUBLISHED(TfrmBench5) {}

// Thirty controls per level: a panel holding a group of labels, edits, combo boxes, check boxes and
// buttons, and overrides of the previous level's panel.
std::string LevelResource(int level) {
    std::string cls = "TfrmBench" + std::to_string(level);
    std::string form = "frmBench" + std::to_string(level);
    // Level 1 starts a new form with "object"; the later levels use "inherited" so their resource
    // is read on top of the one before.
    std::string r = (level == 1 ? "object " : "inherited ") + form + ": " + cls + "\n";
    r += "  Caption = 'Level " + std::to_string(level) + " '#20013'文'\n";
    if (level == 1) r += "  Width = 800\n  Height = 600\n  Font.Name = '宋体'\n  Font.Height = -13\n";
    if (level > 1) {
        std::string prev = "pnl" + std::to_string(level - 1);
        // Each level after the first changes the previous level's panel caption and adds one label
        // inside it, so one level's resource reaches into a panel another level declared.
        r += "  inherited " + prev + ": TPanel\n    Caption = 'overridden'\n";
        r += "    object extra" + std::to_string(level) + ": TLabel\n      Caption = 'added to " + prev +
             "'\n    end\n";
        r += "  end\n";
    }
    std::string pnl = "pnl" + std::to_string(level);
    r += "  object " + pnl + ": TPanel\n    Align = alTop\n    Height = 100\n";
    // Counts this level's controls toward 30: level 1 has its panel and so makes 29 more (i =
    // 0..28), later levels have the panel and the extra label and make 28 (i = 0..27), which gives
    // 150 over five levels.
    int made = level > 1 ? 2 : 1; // the panel and the extra label
    for (int i = 0; made < 30; ++i) {
        std::string id = std::to_string(level) + "_" + std::to_string(i);
        const char* kinds[] = {"TLabel", "TEdit", "TComboBox", "TCheckBox", "TButton"};
        std::string kind = kinds[i % 5];
        r += "    object c" + id + ": " + kind + "\n";
        // A grid of six columns 120 apart and rows 24 apart: i = 7 gives Left 128 and Top 32.
        r += "      Left = " + std::to_string(8 + (i % 6) * 120) +
             "\n      Top = " + std::to_string(8 + (i / 6) * 24) + "\n";
        if (kind == "TLabel" || kind == "TCheckBox" || kind == "TButton")
            r += "      Caption = '标签 " + id + "'\n";
        if (kind == "TEdit") r += "      Text = 'text'\n      TabOrder = " + std::to_string(i) + "\n";
        if (kind == "TComboBox") r += "      Items.Strings = (\n        'a'\n        'b')\n";
        if (kind == "TButton") r += "      OnClick = Clicked\n";
        r += "    end\n";
        ++made;
    }
    r += "  end\nend\n";
    return r;
}

void RegisterBenchResources() {
    // The static's initializer runs once, so each benchmark may call this but each class name is
    // registered a single time.
    static const bool done = [] {
        for (int level = 1; level <= 5; ++level)
            RegisterFormResource("TfrmBench" + std::to_string(level), LevelResource(level), "bench.dfm");
        return true;
    }();
    (void)done;
}

void BM_CreateShowDestroyForm(benchmark::State& state) {
    RegisterBenchResources();
    int controls = 0;
    for (auto _ : state) {
        // The form is made, shown, measured and freed within each iteration, so the timing covers
        // reading the resources, showing and destroying together.
        auto* form = New<TfrmBench5>(Application);
        form->Show();
        // Read after Show so the count is taken with the whole form built; the counter keeps the
        // last iteration's value, which lets the two benchmarks' counts be compared.
        controls = form->ComponentCount();
        form->Hide();
        form->Free();
    }
    state.counters["components"] = controls;
}
BENCHMARK(BM_CreateShowDestroyForm)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: a plain form with the same controls per level (a panel, 29 labels, edits, combo boxes,
// check boxes and buttons, and the extra label of each level after the first) made in code, shown and
// destroyed: no resources read, no inheritance.
void BM_FloorSameControlsInCode(benchmark::State& state) {
    int controls = 0;
    for (auto _ : state) {
        auto* form = New<TForm>(Application);
        form->SetCaption("Level 5 中文");
        form->SetWidth(800);
        form->SetHeight(600);
        for (int level = 1; level <= 5; ++level) {
            auto* panel = New<TPanel>(form);
            panel->SetParent(form);
            panel->SetAlign(alTop);
            panel->SetHeight(100);
            // Mirrors the resources: pnl1 to pnl4 get "overridden" from the level after them, and
            // pnl5 has no later level to change it.
            panel->SetCaption(level < 5 ? "overridden" : "");
            if (level > 1) {
                // The extra label is owned by the form but parented to the new panel, unlike the
                // resource, where it sits in the previous level's panel; the control count is the
                // same.
                auto* extra = New<TLabel>(form);
                extra->SetParent(panel);
                extra->SetCaption("added");
            }
            // made starts as in LevelResource, so each level again makes 29 or 28 controls and the
            // form ends with the same number.
            for (int i = 0, made = level > 1 ? 2 : 1; made < 30; ++i, ++made) {
                const std::string caption = "标签 " + std::to_string(level) + "_" + std::to_string(i);
                TControl* c = nullptr;
                // The kinds cycle as in the kinds table of LevelResource, i % 5 picking label,
                // edit, combo box, check box or button.
                switch (i % 5) {
                case 0:
                    c = New<TLabel>(form);
                    c->SetCaption(caption);
                    break;
                case 1: {
                    auto* edit = New<TEdit>(form);
                    edit->SetText("text");
                    edit->SetTabOrder(i);
                    c = edit;
                    break;
                }
                case 2: {
                    auto* combo = New<TComboBox>(form);
                    combo->Items()->SetText("a\nb");
                    c = combo;
                    break;
                }
                case 3:
                    c = New<TCheckBox>(form);
                    c->SetCaption(caption);
                    break;
                default:
                    c = New<TButton>(form);
                    c->SetCaption(caption);
                    break;
                }
                c->SetParent(panel);
                c->SetLeft(8 + (i % 6) * 120);
                c->SetTop(8 + (i / 6) * 24);
            }
        }
        form->Show();
        controls = form->ComponentCount();
        form->Hide();
        form->Free();
    }
    state.counters["components"] = controls;
}
BENCHMARK(BM_FloorSameControlsInCode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadResourcesOnly(benchmark::State& state) {
    RegisterBenchResources();
    for (auto _ : state) {
        // No owner and no Show: only building the form from its five resources and freeing it, the
        // part of BM_CreateShowDestroyForm that the code floor does not have.
        auto* form = New<TfrmBench5>(nullptr);
        form->Free();
    }
}
BENCHMARK(BM_ReadResourcesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
