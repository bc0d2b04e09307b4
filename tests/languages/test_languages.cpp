// The language of every text the module's forms and dialogs show, in an installation of each language:
// in English no Chinese character (nor CJK punctuation), in traditional Chinese no simplified-only
// character and none that BIG5 lacks. One line per fault names the form, the control, the property and
// the text.
//
// The forms run in a host session inside this program with the headless backend (no display). The tour
// that the layout check takes shows every page, state and dialog of the report form; the scan also looks
// at each form class the first time it is up when messages are processed, a modal loop starts or a
// message box shows, which catches the busy window of report design. The host database names no language: the
// host's messages follow the installation's. Run in both editions.
#include "HostSession.h"
#include "HostWords.h"
#include "backend/HeadlessBackend.h"
#include "common/FormTour.h"
#include "common/PortalProcess.h"
#include "common/ServerInstall.h"
#include "core/Utf8.h"
#include "host/HostProcess.h"
#include "kvx/Edition.h"
#include "os/CodePage.h"
#include "os/Shell.h"
#include "rtti/TypInfo.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/Grids.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>
#include <opencc/opencc.h>
#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace {

using namespace kvx::host::test;
namespace edition = kvx::edition;

enum class Language { Chs, Cht, Eng };

// Chinese characters, their punctuation and the full-width forms: what an English screen must not show.
bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0x3100 && c <= 0x31FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Tells the characters a traditional-Chinese screen must not show.
class TraditionalCheck {
public:
    TraditionalCheck() : FS2T(opencc_open("s2tw.json")) {}
    ~TraditionalCheck() {
        if (FS2T != reinterpret_cast<opencc_t>(-1)) opencc_close(FS2T);
    }
    TraditionalCheck(const TraditionalCheck&) = delete;
    TraditionalCheck& operator=(const TraditionalCheck&) = delete;
    bool Usable() const { return FS2T != reinterpret_cast<opencc_t>(-1); }

    // The text in traditional characters.
    std::string Traditional(const std::string& text) const {
        char* converted = opencc_convert_utf8(FS2T, text.data(), text.size());
        if (!converted) return text;
        const std::string out = converted;
        opencc_convert_utf8_free(converted);
        return out;
    }

    // "" when the character may show, else why not.
    std::string Why(const std::string& ch) const {
        const std::string big5 = rt::Utf8ToCodePage(ch, 950);
        if (rt::CodePageToUtf8(big5, 950) != ch) return "not in BIG5";
        const std::string traditional = Traditional(ch);
        return traditional == ch ? std::string() : "simplified (" + traditional + ")";
    }

private:
    opencc_t FS2T;
};

struct Fault {
    std::string Form, Control, Property, Text, Why;
};

class LanguageScan {
public:
    explicit LanguageScan(Language language) : FLanguage(language) {}

    bool Usable() const { return FLanguage != Language::Cht || FTraditional.Usable(); }

    // Values of the database that forms show (the company's name in the caption): data, not texts of the
    // program, so not checked; in traditional Chinese only as the screen shows them, converted.
    void SetDatabaseValues(const std::vector<std::string>& values) {
        FData.clear();
        for (const std::string& v : values)
            if (!v.empty()) FData.push_back(FLanguage == Language::Cht ? FTraditional.Traditional(v) : v);
    }

    void Scan(rt::TCustomForm& form) {
        Forms.insert(form.ClassName());
        FForm = form.ClassName();
        FSeen.clear();
        Walk(form, form.Name().empty() ? form.ClassName() : form.Name());
    }

    // Each form class once, the first time it is up.
    void ScanNewForms() {
        if (!rt::Screen) return;
        for (int i = 0; i < rt::Screen->FormCount(); ++i)
            if (rt::TCustomForm* form = rt::Screen->Forms(i);
                form && form->Visible() && !Forms.count(form->ClassName()))
                Scan(*form);
    }

    std::set<std::string> Forms;
    std::vector<Fault> Faults;
    int Texts = 0;

private:
    void Walk(rt::TComponent& c, const std::string& path) {
        if (!FSeen.insert(&c).second) return;
        Check(c, path);
        for (int i = 0; i < c.ComponentCount(); ++i) {
            rt::TComponent* child = c.Components(i);
            Walk(*child, path + "/" + (child->Name().empty() ? child->ClassName() : child->Name()));
        }
        // Controls another component owns but this one shows.
        if (auto* w = dynamic_cast<rt::TWinControl*>(&c))
            for (int i = 0; i < w->ControlCount(); ++i) {
                rt::TControl* child = w->Controls(i);
                Walk(*child, path + "/" + (child->Name().empty() ? child->ClassName() : child->Name()));
            }
    }

    void Check(rt::TComponent& c, const std::string& path) {
        // Edits show the user's values and the database's, not texts of the program.
        const bool edit = dynamic_cast<rt::TCustomEdit*>(&c) != nullptr;
        for (const char* name : {"Caption", "Text", "Hint", "ButtonHint", "HintWord"}) {
            if (edit && std::string(name) == "Text") continue;
            const rt::TPropInfo* prop = rt::GetPropInfo(&c, name);
            if (prop && prop->Kind() == rt::tkLString) Text(path, name, rt::GetStrProp(&c, prop));
        }
        for (const char* name : {"Items", "Lines", "BeginWords", "FinalWords", "ChildHints", "Tabs"}) {
            if (edit && std::string(name) == "Lines") continue;
            const rt::TPropInfo* prop = rt::GetPropInfo(&c, name);
            if (auto* lines = prop && prop->Kind() == rt::tkClass
                                  ? dynamic_cast<rt::TStrings*>(rt::GetObjectProp(&c, name))
                                  : nullptr)
                for (int i = 0; i < lines->Count(); ++i)
                    Text(path, std::string(name) + "[" + std::to_string(i) + "]", lines->Strings(i));
        }
        if (auto* view = dynamic_cast<rt::TCustomListView*>(&c))
            for (int i = 0; i < view->Columns()->Count(); ++i)
                Text(path, "Columns[" + std::to_string(i) + "]", view->Columns()->Items(i)->Caption());
        // A grid's heads; its other cells are values.
        if (auto* grid = dynamic_cast<rt::TStringGrid*>(&c))
            for (int r = 0; r < grid->RowCount(); ++r)
                for (int col = 0; col < grid->ColCount(); ++col)
                    if (r < grid->FixedRows() || col < grid->FixedCols())
                        Text(path, "Cells[" + std::to_string(col) + "," + std::to_string(r) + "]",
                             grid->Cells(col, r));
        // What a pick-list column offers is the program's words (the recipient types).
        if (auto* grid = dynamic_cast<rt::TStringGrid*>(&c))
            for (int col = 0; col < grid->ColCount(); ++col)
                if (grid->GetEditStyle(col, grid->FixedRows()) == rt::esPickList)
                    for (const std::string& line : grid->PickList(col, grid->FixedRows()))
                        Text(path, "PickList[" + std::to_string(col) + "]", line);
        if (auto* bar = dynamic_cast<rt::TStatusBar*>(&c))
            for (int i = 0; i < bar->Panels()->Count(); ++i)
                Text(path, "Panels[" + std::to_string(i) + "]", bar->Panels()->Items(i)->Text());
    }

    void Text(const std::string& path, const std::string& property, const std::string& shown) {
        if (shown.empty()) return;
        ++Texts;
        std::string text = shown;
        for (const std::string& value : FData)
            for (size_t at; (at = text.find(value)) != std::string::npos;) text.erase(at, value.size());
        std::string why;
        for (size_t pos = 0; pos < text.size() && why.empty();) {
            const size_t start = pos;
            const char32_t c = rt::DecodeUtf8(text, pos);
            if (c < 0x80) continue;
            const std::string ch = text.substr(start, pos - start);
            if (FLanguage == Language::Eng && IsCjk(c)) why = "Chinese \"" + ch + "\"";
            if (FLanguage == Language::Cht) {
                const std::string bad = FTraditional.Why(ch);
                if (!bad.empty()) why = "\"" + ch + "\" " + bad;
            }
        }
        if (why.empty()) return;
        const std::string key = FForm + "|" + path + "|" + property + "|" + text;
        if (FReported.insert(key).second) Faults.push_back({FForm, path, property, shown, why});
    }

    Language FLanguage;
    TraditionalCheck FTraditional;
    std::string FForm;
    std::set<const rt::TComponent*> FSeen;
    std::set<std::string> FReported;
    std::vector<std::string> FData;
};

// The headless backend that lets the scan see each form class the first time it is up.
class ScanningBackend : public rt::THeadlessBackend {
public:
    explicit ScanningBackend(LanguageScan& scan) : FScan(scan) {}
    void PumpEvents() override {
        FScan.ScanNewForms();
        THeadlessBackend::PumpEvents();
    }
    void RunModal(rt::TCustomForm& form) override {
        FScan.ScanNewForms();
        THeadlessBackend::RunModal(form);
    }
    int MessageBox(rt::TDialogRecord& record) override {
        FScan.ScanNewForms();
        return THeadlessBackend::MessageBox(record);
    }

private:
    LanguageScan& FScan;
};

struct Installation {
    const char* Name;
    Language Lang;
    const char* CodePage;
};

class LanguageTest : public ::testing::TestWithParam<Installation> {};

// The host's own windows (the host window, the message list, the jobs window, the look-ups) carry
// their texts in each language: every text is there, English shows no Chinese, and traditional Chinese
// no simplified character nor one that BIG5 lacks.
TEST(HostWindowWords, EachLanguageShowsItsOwnCharactersOnly) {
    const TraditionalCheck traditional;
    if (!traditional.Usable()) GTEST_SKIP() << "OpenCC's s2tw.json cannot be opened";
    const auto& chs = kvx::host::gui::HostWordsOf("CHS");
    const auto& cht = kvx::host::gui::HostWordsOf("CHT");
    const auto& eng = kvx::host::gui::HostWordsOf("ENG");
    for (const auto field : kvx::host::gui::kHostWordFields) {
        for (const auto* words : {&chs, &cht, &eng}) ASSERT_TRUE(words->*field && *(words->*field));
        const std::string english = eng.*field, chinese = cht.*field;
        for (size_t pos = 0; pos < english.size();) {
            const size_t start = pos;
            EXPECT_FALSE(IsCjk(rt::DecodeUtf8(english, pos)))
                << english << ": " << english.substr(start, pos - start);
        }
        for (size_t pos = 0; pos < chinese.size();) {
            const size_t start = pos;
            if (rt::DecodeUtf8(chinese, pos) < 0x80) continue;
            const std::string ch = chinese.substr(start, pos - start);
            EXPECT_EQ(traditional.Why(ch), "") << chinese << ": " << ch;
        }
    }
}

// A job that is active waits for its next run: in no language does its state read as a run being
// produced.
TEST(HostWindowWords, AnActiveJobIsNotWordedAsRunning) {
    for (const char* language : {"CHS", "CHT", "ENG"}) {
        SCOPED_TRACE(language);
        const auto& words = kvx::host::gui::HostWordsOf(language);
        const std::string active = kvx::host::gui::CodeWord(words, "active");
        EXPECT_NE(active, kvx::host::gui::CodeWord(words, "running"));
        for (const char* running : {"执行中", "執行中", "产生中", "產生中", "running"})
            EXPECT_EQ(active.find(running), std::string::npos) << active;
    }
}

// The scheme-save dialog and the periodic page edit the same date rules with the same editor: in each
// language they word them alike (blanks and a trailing colon aside).
TEST(DateRuleWords, TheSchemeDialogAndThePeriodicPageWordARuleAlike) {
    const auto words = [](const std::string& language, const char* form, const char* control,
                          const char* property) {
        pugi::xml_document doc;
        const auto file =
            SourceRoot() / "examples/install/MultiLanguage" / language / (std::string(form) + ".Lng");
        EXPECT_TRUE(doc.load_file(file.c_str())) << file;
        std::string text =
            doc.select_node(("//" + std::string(control)).c_str()).node().attribute(property).value();
        while (!text.empty() && (text.back() == ':' || text.back() == ' ')) text.pop_back();
        return text.substr(std::min(text.find_first_not_of(' '), text.size()));
    };
    // The scheme dialog's control, the periodic page's, the property.
    const char* const pairs[][3] = {
        {"Label2", "lblCondition1", "Caption"},   {"Label3", "lblSpRun_B", "Caption"},
        {"Label5", "lblSpRun_E", "Caption"},      {"Label7", "lblEdRun", "Caption"},
        {"Label4", "lblSpDays_B", "Caption"},     {"Label6", "lblSpDays_E", "Caption"},
        {"Label8", "lblEdDays", "Caption"},       {"cboSetDay_B1", "cboDay_B1", "Items_0"},
        {"cboSetDay_B1", "cboDay_B1", "Items_1"}, {"cboSetDay_B2", "cboDay_B2", "Items_0"},
        {"cboSetDay_B2", "cboDay_B2", "Items_1"}, {"cboSetDay_B2", "cboDay_B2", "Items_2"},
    };
    for (const char* language : {"CHT", "ENG"})
        for (const auto& p : pairs) {
            SCOPED_TRACE(std::string(language) + " " + p[0] + "/" + p[1] + "." + p[2]);
            const std::string dialog = words(language, "TfrmGeneCondition", p[0], p[2]);
            EXPECT_FALSE(dialog.empty());
            EXPECT_EQ(dialog, words(language, "TfrmBaseOpt", p[1], p[2]));
        }
}

TEST_P(LanguageTest, EveryFormAndDialogShowsTheInstallationsLanguageOnly) {
    const Installation& inst = GetParam();
    LanguageScan scan(inst.Lang);
    ASSERT_TRUE(scan.Usable()) << "OpenCC's s2tw.json cannot be opened";
    const auto dir = MakeTempDir(std::string("languages-") + inst.Name);
    const std::string db = (dir / "host.db").string();
    std::optional<kvxtest::PortalProcess> portal;
    const std::string prepared = kvxtest::PrepareTourHost(dir, db, {}, portal);
    ASSERT_EQ(prepared, "");
    scan.SetDatabaseValues({kvx::host::HostDatabase::OpenReadOnly(db)->QueryText(
        "SELECT VALUE FROM SYSPARAM WHERE COMPANY = 'KVX001' AND NAME = 'KVX002'", {}, "")});
    kvxtest::ServerInstall install("127.0.0.1", 7311, inst.CodePage);
    const std::filesystem::path root(install.Path());
    std::filesystem::create_directory_symlink(SourceRoot() / "examples/install/MultiLanguage",
                                              root / "MultiLanguage");
    // The installation is the server's as well (as the demo installation): its work-library folder holds
    // the report's server library of direct query, its Data folder the ERP database.
    {
        const std::string registry = (root / "registry.reg").string();
        std::string text = ReadFile(registry);
        const std::string client = "\"ClientPath\"=\"" + install.Path() + "\"\r\n";
        const size_t at = text.find(client);
        ASSERT_NE(at, std::string::npos) << text;
        text.insert(at + client.size(), "\"ServerPath\"=\"" + install.Path() + "\"\r\n");
        std::ofstream(registry, std::ios::binary) << text;
    }
    std::filesystem::create_directories(root / "S_PKG");
    std::filesystem::create_directories(root / "Data");
    std::filesystem::create_symlink(BinDir() + "/KTVR08S.so", root / "S_PKG/KTVR08S.so");
    std::filesystem::create_symlink(db, root / "Data/KVX001.db");
    rt::TShellExecuteRecorder shell; // the report is not opened

    auto previous = rt::SetBackend(std::make_unique<ScanningBackend>(scan));
    std::ostringstream out, err;
    kvxtest::TourDriver driver("scan", [&](rt::TCustomForm& form, const std::string&) {
        scan.Scan(form);
        return std::string();
    });
    int status = 1;
    {
        kvx::host::HostSession session(kvx::host::HostDatabase::OpenReadOnly(db), driver, out, err);
        session.SetProgramDir(BinDir());
        status = session.Run(kvx::host::ParseScript(kvxtest::FormTourScript("scan"), "languages.kvs"));
        // Report design shows the busy window while it asks the queue manager, which this installation
        // lacks: the error is shown over the busy window.
        if (status == 0)
            status = session.Run(kvx::host::ParseScript(R"(load "KTVR08C.so"
params "DS" "KVX001" "KVX001" 0 ""
call CreateForm
modal
  click frmKtvr08/btnDesign
  click frmKtvr08/btnCancel
end
)",
                                                        "design.kvs"));
    }
    rt::SetBackend(std::move(previous));
    std::filesystem::remove_all(dir);
    EXPECT_EQ(status, 0) << out.str() << err.str();

    for (const Fault& f : scan.Faults)
        std::printf("  %s %s %s.%s = \"%s\": %s\n", inst.Name, f.Form.c_str(), f.Control.c_str(),
                    f.Property.c_str(), f.Text.c_str(), f.Why.c_str());
    std::printf("%s %s: %zu forms, %d texts, %zu faults\n", inst.Name,
                edition::Earlier ? "earlier" : "current", scan.Forms.size(), scan.Texts, scan.Faults.size());
    std::fflush(stdout);
    std::set<std::string> expected{"TfrmKtvr08", "TfrmGeneCondition", "TMessageForm", "TfrmRunningWinC"};
    if constexpr (edition::Notification) expected.insert({"TfrmNotify", "TfrmPortalUser"});
    EXPECT_EQ(scan.Forms, expected) << out.str();
    EXPECT_TRUE(scan.Faults.empty());
}

INSTANTIATE_TEST_SUITE_P(Installations, LanguageTest,
                         ::testing::Values(Installation{"chs", Language::Chs, "936"},
                                           Installation{"cht", Language::Cht, "950"},
                                           Installation{"eng", Language::Eng, "437"}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
