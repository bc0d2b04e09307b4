// GB -> BIG5 conversion of every text of a 150-control form (captions, hints, item lists), 300 texts
// that all differ, beside the floor: OpenCC's own conversion of the same texts as UTF-8, with no code
// pages and no library call; and a five-file chain of language files applied to a form, beside the
// files read and the same texts set without parsing. Times are wall time.
#include "backend/HeadlessBackend.h"
#include "i18n/CodeConverter.h"
#include "i18n/LanguageController.h"
#include "os/Registry.h"
#include "os/SysInfo.h"
#include "rtti/Publish.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"

#include <benchmark/benchmark.h>
#include <opencc/opencc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

// A five-class chain of forms for the language files: each class has a file of its own.
namespace kvx_bench {
class TfrmChain1 : public rt::TForm {
    KVRT_CLASS(TfrmChain1, rt::TForm)
public:
    explicit TfrmChain1(rt::TComponent* AOwner) : rt::TForm(AOwner) {}
};
class TfrmChain2 : public TfrmChain1 {
    KVRT_CLASS(TfrmChain2, TfrmChain1)
public:
    explicit TfrmChain2(rt::TComponent* AOwner) : TfrmChain1(AOwner) {}
};
class TfrmChain3 : public TfrmChain2 {
    KVRT_CLASS(TfrmChain3, TfrmChain2)
public:
    explicit TfrmChain3(rt::TComponent* AOwner) : TfrmChain2(AOwner) {}
};
class TfrmChain4 : public TfrmChain3 {
    KVRT_CLASS(TfrmChain4, TfrmChain3)
public:
    explicit TfrmChain4(rt::TComponent* AOwner) : TfrmChain3(AOwner) {}
};
class TfrmChain5 : public TfrmChain4 {
    KVRT_CLASS(TfrmChain5, TfrmChain4)
public:
    explicit TfrmChain5(rt::TComponent* AOwner) : TfrmChain4(AOwner) {}
};
KVRT_PUBLISHED(TfrmChain1) {}
KVRT_PUBLISHED(TfrmChain2) {}
KVRT_PUBLISHED(TfrmChain3) {}
KVRT_PUBLISHED(TfrmChain4) {}
KVRT_PUBLISHED(TfrmChain5) {}
} // namespace kvx_bench

namespace {

const char* const Words[] = {"生产入库单", "条件方案", "报表开启中，请稍候...", "确定",
                             "取消",       "制表日期", "请输入选项条件",        "工程品号",
                             "正式品号",   "全部"};

// The word with a number of its own, so that no two texts of the form are alike and the process's cache
// of converted texts cannot answer within one round.
std::string Numbered(int word, int number) {
    return std::string(Words[word % 10]) + "第" + std::to_string(number) + "项";
}

// 50 labels, 50 combo boxes with three items, 50 check boxes: 150 controls, each with a caption or
// items and a hint, 300 texts that all differ.
struct BenchForm {
    BenchForm() : Form(rt::New<rt::TForm>(nullptr)) {
        Form->SetCaption("生产入库单报表");
        for (int i = 0; i < 50; ++i) {
            const int n = i * 6;
            auto* label = rt::New<rt::TLabel>(Form.get());
            label->SetParent(Form.get());
            label->SetCaption(Numbered(i, n));
            label->SetHint(Numbered(i + 1, n + 1));
            auto* combo = rt::New<rt::TComboBox>(Form.get());
            combo->SetParent(Form.get());
            combo->Items()->SetText(Numbered(7, n + 2) + "\n" + Numbered(8, n + 2) + "\n" +
                                    Numbered(9, n + 2));
            combo->SetHint(Numbered(i + 2, n + 3));
            auto* check = rt::New<rt::TCheckBox>(Form.get());
            check->SetParent(Form.get());
            check->SetCaption(Numbered(i + 3, n + 4));
            check->SetHint(Numbered(i + 4, n + 5));
        }
    }
    // The same texts the conversion sees: captions, hints, and each item list as one text.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (int i = 0; i < Form->ComponentCount(); ++i) {
            auto* c = dynamic_cast<rt::TControl*>(Form->Components(i));
            if (auto* combo = dynamic_cast<rt::TComboBox*>(c))
                texts.push_back(combo->Items()->Text());
            else
                texts.push_back(c->Caption());
            texts.push_back(c->Hint());
        }
        return texts;
    }
    rt::TOwnedPtr<rt::TForm> Form;
};

// A client installation with a BIG5 user interface on a GB system, in a scratch folder.
struct Big5Installation {
    Big5Installation() {
        Dir = std::filesystem::temp_directory_path() / ("kvx-bench-i18n-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir / "kvx");
        std::ofstream(Dir / "kvx/MarshalC.ini") << "[CodePage]\r\nUICodePage=950\r\n";
        std::ofstream(Dir / "registry.reg")
            << "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\Software\\KVX\\Marshal]\r\n\"ClientPath\"=\""
            << (Dir / "kvx").string() << "\"\r\n";
        setenv("KVX_REGISTRY", (Dir / "registry.reg").c_str(), 1);
        rt::ReloadRegistry();
        rt::SetACP(936);
        kvx::SetTranslatorLibrary(std::string(KVX_BIN_DIR) + "/" + kvx::QvLanguageLibraryName);
    }
    ~Big5Installation() {
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
    std::filesystem::path Dir;
};

Big5Installation& Installation() {
    static Big5Installation inst;
    return inst;
}

// The whole form through the converter (the form is made again each round, outside the timing). Arg 0:
// the texts were converted before (the process's cache of converted texts answers, as for every form
// after the first); arg 1: the cache is emptied before each round (a first form).
void BM_ConvertForm150(benchmark::State& state) {
    Installation();
    rt::TOwnedPtr<kvx::TCodeConverter> conv(rt::New<kvx::TCodeConverter>(nullptr));
    if (!conv->Translator()) {
        state.SkipWithError("no translator");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<BenchForm>();
        if (state.range(0) == 1) kvx::ClearConversionCache();
        state.ResumeTiming();
        conv->ConvertForm(form->Form.get(), true);
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_ConvertForm150)->Arg(0)->Arg(1)->ArgName("cold")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same texts through the translator alone, uncached (code pages and the library call included).
void BM_TranslatorTexts(benchmark::State& state) {
    Installation();
    rt::TOwnedPtr<kvx::TCodeConverter> conv(rt::New<kvx::TCodeConverter>(nullptr));
    const std::vector<std::string> texts = BenchForm().Texts();
    if (std::set<std::string>(texts.begin(), texts.end()).size() != texts.size())
        state.SkipWithError("texts repeat: the cache would answer");
    for (auto _ : state) {
        state.PauseTiming();
        kvx::ClearConversionCache();
        state.ResumeTiming();
        for (const std::string& t : texts) benchmark::DoNotOptimize(conv->GBToBig5Text(t));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_TranslatorTexts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: OpenCC on the UTF-8 texts with the same table.
void BM_RawOpenCC(benchmark::State& state) {
    const std::vector<std::string> texts = BenchForm().Texts();
    opencc_t cc = opencc_open("s2tw.json");
    if (cc == reinterpret_cast<opencc_t>(-1)) {
        state.SkipWithError("s2tw.json not found");
        return;
    }
    for (auto _ : state)
        for (const std::string& t : texts) {
            char* out = opencc_convert_utf8(cc, t.data(), t.size());
            benchmark::DoNotOptimize(out);
            opencc_convert_utf8_free(out);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
    opencc_close(cc);
}
BENCHMARK(BM_RawOpenCC)->Unit(benchmark::kMillisecond)->UseRealTime();

// The five language files of the class chain, each level's file giving captions and hints for 30 of
// the 150 controls; their folder.
std::filesystem::path LanguageChainFiles() {
    static const std::filesystem::path dir = [] {
        const std::filesystem::path d = Installation().Dir / "kvx/MultiLanguage/CHT";
        std::filesystem::create_directories(d);
        for (int level = 1; level <= 5; ++level) {
            std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<frmChain Caption=\"層" +
                              std::to_string(level) + "\">\n";
            for (int i = (level - 1) * 30; i < level * 30; ++i)
                xml += "  <c" + std::to_string(i) + " Caption=\"標籤" + std::to_string(i) +
                       "\" Hint=\"說明\"/>\n";
            xml += "</frmChain>\n";
            std::ofstream(d / ("TfrmChain" + std::to_string(level) + ".Lng")) << xml;
        }
        return d;
    }();
    return dir;
}

// The form of the chain with its 150 labels.
rt::TOwnedPtr<kvx_bench::TfrmChain5> ChainForm() {
    rt::TOwnedPtr<kvx_bench::TfrmChain5> form(rt::New<kvx_bench::TfrmChain5>(nullptr));
    form->SetName("frmChain");
    for (int i = 0; i < 150; ++i) {
        auto* label = rt::New<rt::TLabel>(form.get());
        label->SetName("c" + std::to_string(i));
        label->SetParent(form.get());
    }
    return form;
}

// Applying the five-file class chain of language files to a 150-control form (the form is made again
// each round, outside the timing).
void BM_ApplyLanguageChain(benchmark::State& state) {
    LanguageChainFiles();
    for (auto _ : state) {
        state.PauseTiming();
        rt::TOwnedPtr<kvx_bench::TfrmChain5> form = ChainForm();
        auto* lang = rt::New<kvx::TQvLangController>(form.get());
        state.ResumeTiming();
        kvx::ApplyLanguageFiles(*lang, form.get(), true, rt::TForm::ClassInfo());
        state.PauseTiming();
        if (form->Caption() != "層5" ||
            dynamic_cast<rt::TLabel*>(form->FindComponent("c149"))->Caption() != "標籤149") {
            state.SkipWithError("the language files were not applied");
            break;
        }
        form.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyLanguageChain)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its floor: the five files read whole, and the same captions and hints set on the controls found by
// name, with no parsing.
void BM_FloorReadFilesAndSetTexts(benchmark::State& state) {
    const std::filesystem::path dir = LanguageChainFiles();
    std::vector<std::pair<std::string, std::string>> captions; // name, caption
    for (int i = 0; i < 150; ++i) captions.emplace_back("c" + std::to_string(i), "標籤" + std::to_string(i));
    for (auto _ : state) {
        state.PauseTiming();
        rt::TOwnedPtr<kvx_bench::TfrmChain5> form = ChainForm();
        state.ResumeTiming();
        size_t bytes = 0;
        for (int level = 1; level <= 5; ++level) {
            std::ifstream in(dir / ("TfrmChain" + std::to_string(level) + ".Lng"), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            bytes += text.size();
            form->SetCaption("層" + std::to_string(level));
        }
        for (const auto& [name, caption] : captions) {
            auto* label = static_cast<rt::TLabel*>(form->FindComponent(name));
            label->SetCaption(caption);
            label->SetHint("說明");
        }
        benchmark::DoNotOptimize(bytes);
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FloorReadFilesAndSetTexts)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// A language file filling a combo box's list with N lines ("Items_0" .. "Items_N-1"), applied to a
// shown form (headless peers, which show the whole list again on each change they hear of, as the
// toolkit's do); beside it the naive form: the same lines put into the control's list one at a time,
// each change rebuilding the control's view.
std::string ListLinesFile(int lines) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<frmLines><cboList";
    for (int i = 0; i < lines; ++i) xml += " Items_" + std::to_string(i) + "=\"行" + std::to_string(i) + "\"";
    return xml + "/></frmLines>\n";
}

rt::TOwnedPtr<rt::TForm> ListForm() {
    rt::TOwnedPtr<rt::TForm> form(rt::New<rt::TForm>(nullptr));
    form->SetName("frmLines");
    auto* combo = rt::New<rt::TComboBox>(form.get());
    combo->SetName("cboList");
    combo->SetParent(form.get());
    form->Show();
    return form;
}

void BM_LangListLines(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::string text = ListLinesFile(lines);
    for (auto _ : state) {
        state.PauseTiming();
        rt::TOwnedPtr<rt::TForm> form = ListForm();
        auto* lang = rt::New<kvx::TQvLangController>(form.get());
        lang->XMLLines()->SetText(text);
        state.ResumeTiming();
        lang->SetActive(true);
        lang->Reader().ApplyTo(form.get());
        state.PauseTiming();
        if (dynamic_cast<rt::TComboBox*>(form->FindComponent("cboList"))->Items()->Count() != lines) {
            state.SkipWithError("the lines were not applied");
            break;
        }
        form.reset();
        rt::HeadlessBackend()->ClearRecords();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LangListLines)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NaiveListLines(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        rt::TOwnedPtr<rt::TForm> form = ListForm();
        rt::TStrings* items = dynamic_cast<rt::TComboBox*>(form->FindComponent("cboList"))->Items();
        state.ResumeTiming();
        for (int i = 0; i < lines; ++i) {
            while (items->Count() <= i) items->Add("");
            items->Put(i, "行" + std::to_string(i));
        }
        state.PauseTiming();
        form.reset();
        rt::HeadlessBackend()->ClearRecords();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NaiveListLines)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
