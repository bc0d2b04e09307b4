// Language files: the folder of each user-interface language, the property paths of their attributes,
// the class chain of a form, legacy encodings, bad files and message look-ups.
#include "I18nTestEnv.h"
#include "i18n/LanguageController.h"
#include "os/CodePage.h"
#include "rtti/Publish.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>

namespace kvx {

// A form built in code for the controller tests: a label, a combo of two lines with the second
// selected, a list view with one column, and a panel that holds a label of its own. Every text
// starts in Chinese, so each test can see which texts a language document changed and which kept
// their defaults.
class TfrmLangBase : public rt::TForm {
    KVRT_CLASS(TfrmLangBase, rt::TForm)
public:
    explicit TfrmLangBase(rt::TComponent* AOwner) : rt::TForm(AOwner) {
        SetName("frmLang");
        lbl01 = Add<rt::TLabel>("lbl01");
        lbl01->SetCaption("单号");
        cbo01 = Add<rt::TComboBox>("cbo01");
        cbo01->Items()->SetText("甲\n乙");
        cbo01->SetItemIndex(1);
        lvUsers = Add<rt::TListView>("lvUsers");
        lvUsers->Columns()->Add()->SetCaption("用户");
        pnlTop = Add<rt::TPanel>("pnlTop");
        pnlTop->SetCaption("上");
        // Because the panel owns lblInner, it is not among the form's own components. The
        // exclusion and unknown-component tests depend on the controller still reaching it through
        // the panel.
        lblInner = rt::New<rt::TLabel>(pnlTop); // owned by the panel, not the form
        lblInner->SetName("lblInner");
        lblInner->SetParent(pnlTop);
        lblInner->SetCaption("内");
    }
    // Each child is both owned by and parented to the form, and named, because the controller
    // matches a document element to a component by that name.
    template <class T> T* Add(const char* name) {
        T* c = rt::New<T>(this);
        c->SetName(name);
        c->SetParent(this);
        return c;
    }
    rt::TLabel* lbl01;
    rt::TComboBox* cbo01;
    rt::TListView* lvUsers;
    rt::TPanel* pnlTop;
    rt::TLabel* lblInner;
};

// Adds nothing of its own. It makes the class chain two deep, so ApplyLanguageFiles can read one
// file for TfrmLangBase and one for TfrmLangDerived.
class TfrmLangDerived : public TfrmLangBase {
    KVRT_CLASS(TfrmLangDerived, TfrmLangBase)
public:
    explicit TfrmLangDerived(rt::TComponent* AOwner) : TfrmLangBase(AOwner) {}
};

KVRT_PUBLISHED(TfrmLangBase) {}
KVRT_PUBLISHED(TfrmLangDerived) {}

namespace {

using testing::Installation;

// Each test gets an installation whose ANSI and user-interface code pages are both 936, which
// gives the CHS folder. It also gets a fresh ownerless form held by TOwnedPtr, and a controller
// owned by that form, so the controller is freed with it.
class LanguageControllerTest : public ::testing::Test {
protected:
    // Members are built in declaration order: Inst, then Form, then Lang in the body. The
    // installation therefore exists before either object is created.
    LanguageControllerTest() : Inst(936, "UICodePage=936\r\n"), Form(rt::New<TfrmLangDerived>(nullptr)) {
        Lang = rt::New<TQvLangController>(Form.get());
    }
    // Writes a file of the CHS folder.
    std::string WriteLng(const std::string& cls, const std::string& xml) {
        // Returns the path it wrote, so tests can look for that exact path in the alert log.
        return Inst.Dir().Write("kvx/MultiLanguage/CHS/" + cls + ".Lng", xml);
    }
    // The order matters: SetActive fails with neither lines nor a file, and Reader() throws while
    // the controller is inactive. Lines first, then activation, then applying.
    void ApplyXml(const std::string& xml) {
        Lang->XMLLines()->SetText(xml);
        Lang->SetActive(true);
        Lang->Reader().ApplyTo(Form.get());
    }

    Installation Inst;
    rt::TOwnedPtr<TfrmLangDerived> Form;
    TQvLangController* Lang;
};

// Each case builds an installation from an ANSI code page and an ini section, and creates all
// three folders. With 1252 and no UICodePage the folder is ENG; with 936 it is CHS; UICodePage=950
// picks CHT. UICodePage=932 finds no folder even though all three exist.
TEST(LangFolderTest, EachUserInterfaceCodePageHasItsFolder) {
    const struct {
        int Acp;
        const char* Section;
        const char* Folder; // empty: no folder
    } cases[] = {
        {936, "UICodePage=950\r\n", "CHT"},
        {1252, "", "ENG"},
        {936, "", "CHS"},
        {936, "UICodePage=932\r\n", ""},
    };
    for (const auto& c : cases) {
        Installation inst(c.Acp, c.Section);
        for (const char* f : {"CHS", "CHT", "ENG"})
            inst.Dir().Write(std::string("kvx/MultiLanguage/") + f + "/x", "");
        // A found folder is the client path plus MultiLanguage/<folder>/ with a trailing slash. An
        // empty Folder in the table expects an empty string.
        const std::string expected = *c.Folder ? inst.ClientPath() + "MultiLanguage/" + c.Folder + "/" : "";
        EXPECT_EQ(GetLangDir(false), expected) << c.Section;
    }
    Installation bare(936, "UICodePage=950\r\n");
    EXPECT_EQ(GetLangDir(false), ""); // the folder does not exist
    // The string "1252" yields no folder name, even though an installation with ANSI code page
    // 1252 reaches ENG above.
    EXPECT_EQ(LangFolderName("1252"), "");
}

// An attribute name is a property path. Font.Color steps into the font, Items_N sets line N of a
// string list, and Columns_N.Caption sets a collection item. Only the first lbl01 element counts;
// the one nested in group is ignored.
TEST_F(LanguageControllerTest, PathsOfAttributesSetPropertiesItemsAndLines) {
    ApplyXml(R"(<TfrmLang Caption="生产入库单" Hint="表单">
        <lbl01 Caption="Slip No." Font.Color="clRed" Tag="abc" Hint=" x " Font.Name="Tahoma"/>
        <cbo01 Items_3="D" Items_0="A"/>
        <lvUsers Columns_1.Caption="Nobody" Columns_0.Caption="User"/>
        <group><lbl01 Caption="second element, not used"/></group>
      </TfrmLang>)");
    EXPECT_EQ(Form->Caption(), "生产入库单"); // the document element's attributes go to the form
    EXPECT_EQ(Form->Hint(), "表单");
    EXPECT_EQ(Form->lbl01->Caption(), "Slip No.");
    EXPECT_EQ(Form->lbl01->Font()->Color(), rt::clRed);
    EXPECT_EQ(Form->lbl01->Tag(), 0);      // not a number: skipped ...
    EXPECT_EQ(Form->lbl01->Hint(), " x "); // ... and the next attribute still applied
    EXPECT_EQ(Form->lbl01->Font()->Name(), "Tahoma");
    ASSERT_EQ(Form->cbo01->Items()->Count(), 4);
    EXPECT_EQ(Form->cbo01->Items()->Get(0), "A");
    EXPECT_EQ(Form->cbo01->Items()->Get(2), "");
    EXPECT_EQ(Form->cbo01->Items()->Get(3), "D");
    // Rewriting the lines leaves the selected index where it was.
    EXPECT_EQ(Form->cbo01->ItemIndex(), 1);
    // Columns_1 names a second column that does not exist. Unlike a string list, the collection is
    // not grown, and the attribute is logged.
    EXPECT_EQ(Form->lvUsers->Columns()->Count(), 1);
    EXPECT_EQ(Form->lvUsers->Columns()->Items(0)->Caption(), "User");
    // What could not be applied is named in the alert log.
    const std::string log = Inst.AlertLogs();
    // A skipped attribute is logged as component.path = "value" not applied.
    EXPECT_NE(log.find("lbl01.Tag = \"abc\" not applied"), std::string::npos) << log;
    EXPECT_NE(log.find("lvUsers.Columns_1.Caption"), std::string::npos) << log;
}

// Counts what a list reports to the control that shows it.
struct ListReports : rt::TStringsObserver {
    explicit ListReports(rt::TStrings& list) : List(list) { List.AddObserver(this); }
    ~ListReports() override { List.RemoveObserver(this); }
    void StringsInserted(rt::TStrings&, int, int) override { ++Count; }
    void StringsDeleted(rt::TStrings&, int, int) override { ++Count; }
    void StringsChanged(rt::TStrings&, int) override { ++Count; }
    rt::TStrings& List;
    int Count = 0;
};

TEST_F(LanguageControllerTest, ListLinesOfAnElementAreFilledAtOnceUpToABoundedIndex) {
    // Lines far apart and many of them: the control hears of the list once, not once a line (which
    // took seconds for ten thousand lines), and an index beyond the bound is refused, not grown to.
    std::string attrs = R"(Items_65535="last" Items_2000000000="x" Items_70000="y")";
    for (int i = 0; i < 2000; ++i) attrs += " Items_" + std::to_string(i) + "=\"L" + std::to_string(i) + "\"";
    // Attached before ApplyXml so it counts the whole fill. As a local it is destroyed before the
    // fixture's form, so RemoveObserver still finds the list.
    ListReports reports(*Form->cbo01->Items());
    ApplyXml("<TfrmLang><cbo01 " + attrs + "/></TfrmLang>");
    // One report for 2001 assigned lines.
    EXPECT_EQ(reports.Count, 1);
    ASSERT_EQ(Form->cbo01->Items()->Count(), 65536);
    EXPECT_EQ(Form->cbo01->Items()->Get(0), "L0");
    EXPECT_EQ(Form->cbo01->Items()->Get(1999), "L1999");
    EXPECT_EQ(Form->cbo01->Items()->Get(2000), "");
    EXPECT_EQ(Form->cbo01->Items()->Get(65535), "last");
    // The selection survives growing the list to 65536 lines.
    EXPECT_EQ(Form->cbo01->ItemIndex(), 1);
    const std::string log = Inst.AlertLogs();
    EXPECT_NE(log.find("cbo01.Items_2000000000 = \"x\" not applied"), std::string::npos) << log;
    EXPECT_NE(log.find("cbo01.Items_70000 = \"y\" not applied"), std::string::npos) << log;
}

// The excluded name is matched as " PNLTOP " with blanks around it and in another case, and it
// still hits pnlTop. The panel keeps 上, but lblInner, which the panel owns, is translated.
TEST_F(LanguageControllerTest, ExcludedComponentsKeepTheirTextsButWhatTheyOwnIsTranslated) {
    Lang->ExcludeControls()->SetText(" PNLTOP \n");
    ApplyXml(R"(<x><pnlTop Caption="Top"/><lblInner Caption="Inner"/><lbl01 Caption="No."/></x>)");
    EXPECT_EQ(Form->pnlTop->Caption(), "上");
    EXPECT_EQ(Form->lblInner->Caption(), "Inner");
    EXPECT_EQ(Form->lbl01->Caption(), "No.");
}

// With ancestors, the TfrmLangBase file is applied before the TfrmLangDerived file. lbl01 ends
// with the derived caption, while pnlTop, named only in the base file, keeps the base text. The
// chain is bounded by rt::TForm::ClassInfo().
TEST_F(LanguageControllerTest, TheClassChainIsAppliedBaseFirstSoTheDerivedFileWins) {
    WriteLng("TfrmLangBase", R"(<a><lbl01 Caption="base"/><pnlTop Caption="from base"/></a>)");
    WriteLng("TfrmLangDerived", R"(<a><lbl01 Caption="derived"/></a>)");
    ApplyLanguageFiles(*Lang, Form.get(), true, rt::TForm::ClassInfo());
    EXPECT_EQ(Form->lbl01->Caption(), "derived");
    EXPECT_EQ(Form->pnlTop->Caption(), "from base");

    // Without ancestors only the form's own class counts.
    rt::TOwnedPtr<TfrmLangDerived> other(rt::New<TfrmLangDerived>(nullptr));
    // A second form and controller, so this part starts from untranslated texts. The controller is
    // owned by other and freed with it.
    auto* lang = rt::New<TQvLangController>(other.get());
    ApplyLanguageFiles(*lang, other.get(), false, rt::TForm::ClassInfo());
    EXPECT_EQ(other->lbl01->Caption(), "derived");
    // The base file is not read without ancestors, so the panel keeps its default.
    EXPECT_EQ(other->pnlTop->Caption(), "上");
}

// The derived file's lbl01 element is never closed. The base file is still applied, nothing of the
// broken file is, and the controller is left inactive. The log names the file path followed by the
// parser's reason.
TEST_F(LanguageControllerTest, AFileThatDoesNotParseChangesNothingAndIsReportedWithItsReason) {
    WriteLng("TfrmLangBase", R"(<a><lbl01 Caption="base"/></a>)");
    const std::string bad = WriteLng("TfrmLangDerived", "<a><lbl01 Caption=\"broken\"></a>");
    ApplyLanguageFiles(*Lang, Form.get(), true, rt::TForm::ClassInfo());
    EXPECT_EQ(Form->lbl01->Caption(), "base");
    EXPECT_FALSE(Lang->Active());
    const std::string log = Inst.AlertLogs();
    EXPECT_NE(log.find(bad + ": Start-end tags mismatch"), std::string::npos) << log;

    // Activating the broken file directly reports the same parser reason as a
    // LanguageControllerError. A try/catch is used so the message can be inspected.
    Lang->SetLangPackageName("TfrmLangDerived");
    try {
        Lang->SetActive(true);
        ADD_FAILURE() << "no exception";
    } catch (const LanguageControllerError& e) {
        EXPECT_NE(std::string(e.what()).find("mismatch"), std::string::npos);
    }
}

// Reader() throws while inactive, and activating with neither lines nor a file throws "Cannot Find
// File !". Lines are enough to activate.
TEST_F(LanguageControllerTest, StatesAndTheirErrors) {
    EXPECT_FALSE(Lang->Active());
    EXPECT_THROW(Lang->Reader(), LanguageControllerError);
    try {
        Lang->SetActive(true);
        ADD_FAILURE();
    } catch (const LanguageControllerError& e) {
        EXPECT_STREQ(e.what(), "Cannot Find File !");
    }
    Lang->XMLLines()->SetText("<a/>");
    Lang->SetActive(true);
    EXPECT_TRUE(Lang->Active());
    EXPECT_NO_THROW(Lang->Reader());
    Lang->SetActive(true); // already active: nothing happens
    // A new package name points at its file in the folder and deactivates.
    WriteLng("TfrmLangBase", "<a/>");
    // A package name resolves to <client path>MultiLanguage/CHS/<name>.Lng. It deactivates the
    // controller and clears the lines.
    Lang->SetLangPackageName("TfrmLangBase");
    EXPECT_FALSE(Lang->Active());
    EXPECT_EQ(Lang->FileName(), Inst.ClientPath() + "MultiLanguage/CHS/TfrmLangBase.Lng");
    EXPECT_EQ(Lang->XMLLines()->Count(), 0);
    Lang->SetActive(true);
    EXPECT_TRUE(Lang->Active());
    // New lines replace the file and deactivate.
    Lang->XMLLines()->SetText("<b/>");
    EXPECT_FALSE(Lang->Active());
    EXPECT_EQ(Lang->FileName(), "");
}

// Records the controller's events in order.
class EventLog : public rt::TObject {
public:
    void Open(rt::TObject*) { Lines.push_back("open"); }
    void Opened(rt::TObject*) { Lines.push_back("opened"); }
    void Close(rt::TObject*) { Lines.push_back("close"); }
    void Closed(rt::TObject*) { Lines.push_back("closed"); }
    void Before(rt::TObject*, rt::TComponent* c, const std::string& element) {
        Lines.push_back("before " + c->Name() + "/" + element);
    }
    void After(rt::TObject*, rt::TComponent* c, const std::string&) { Lines.push_back("after " + c->Name()); }
    std::vector<std::string> Lines;
};

// Activation is framed by open and opened, and deactivation by close and closed. Each element gets
// a before and after pair. The document element root maps to the form itself, which is reported by
// its name frmLang.
TEST_F(LanguageControllerTest, EventsAroundOpeningClosingAndEachComponent) {
    EventLog log;
    Lang->BeforeOpen = rt::Handler<&EventLog::Open>(&log);
    Lang->AfterOpen = rt::Handler<&EventLog::Opened>(&log);
    Lang->BeforeClose = rt::Handler<&EventLog::Close>(&log);
    Lang->AfterClose = rt::Handler<&EventLog::Closed>(&log);
    Lang->BeforeLoadComponent = rt::Handler<&EventLog::Before>(&log);
    Lang->AfterLoadComponent = rt::Handler<&EventLog::After>(&log);
    ApplyXml(R"(<root><lbl01 Caption="x"/></root>)");
    Lang->SetActive(false);
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"open", "opened", "before frmLang/root", "after frmLang",
                                                   "before lbl01/lbl01", "after lbl01", "close", "closed"}));
}

// lblGone appears twice and is reported twice, naming the form's class. sExeVer, whose only
// attribute is Msg, is not reported. Neither are frmLang, which names the form, nor lblInner,
// which is reached through the panel.
TEST_F(LanguageControllerTest, UnknownComponentsAreReported) {
    ApplyXml(R"(<a><lblGone Caption="x"/><sExeVer Msg="not a component"/><lblInner Caption="y"/>
                  <frmLang Hint="z"/><lbl01 Caption="w"/><lblGone Hint="v"/></a>)");
    const std::string log = Inst.AlertLogs();
    const size_t first = log.find("no component lblGone on TfrmLangDerived");
    EXPECT_NE(first, std::string::npos) << log;
    // The search starts after the first hit, so it finds the second report rather than the first
    // again.
    EXPECT_NE(log.find("no component lblGone", first + 1), std::string::npos) << log; // each element
    EXPECT_EQ(log.find("sExeVer"), std::string::npos) << log;
    // The form itself, and what it owns through a panel, are no unknown components.
    for (const char* known : {"lblInner", "frmLang", "lbl01"})
        EXPECT_EQ(log.find(std::string("no component ") + known), std::string::npos) << log;
    EXPECT_EQ(Form->lblInner->Caption(), "y");
}

// Each case stores the document in its case's code page: declared GB2312, declared big5,
// undeclared 936 bytes read through the installation's legacy code page, and declared UTF-8. The
// controller and GetLangMsg must both decode it back to the same UTF-8 caption.
TEST_F(LanguageControllerTest, LegacyEncodedFilesAreDecoded) {
    const struct {
        const char* Declaration;
        int CodePage;
        const char* Caption;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"GB2312\"?>", 936, "生产入库单"},
        {"<?xml version=\"1.0\" encoding=\"big5\"?>", 950, "生產入庫單"},
        {"", 936, "条件方案"}, // undeclared and no UTF-8: the legacy code pages
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 65001, "报表"},
    };
    for (const auto& c : cases) {
        const std::string xml = std::string(c.Declaration) + "<a><lbl01 Caption=\"" + c.Caption +
                                "\" Msg=\"" + c.Caption + "\"/></a>";
        // Every case overwrites the same TfrmLangDerived file.
        const std::string file = WriteLng("TfrmLangDerived", rt::Utf8ToCodePage(xml, c.CodePage));
        ApplyLanguageFiles(*Lang, Form.get(), false, rt::TForm::ClassInfo());
        EXPECT_EQ(Form->lbl01->Caption(), c.Caption) << c.Declaration;
        EXPECT_EQ(GetLangMsg(file, "lbl01", "?"), c.Caption) << c.Declaration;
        // A new package name deactivates the controller, so the next case starts from an inactive
        // controller.
        Lang->SetLangPackageName("");
    }
}

// GetLangText gives the default when the key is missing, is not a plain name, or is empty, and
// when the file is missing or does not parse. A present but empty Msg returns "", not the default.
TEST_F(LanguageControllerTest, MessagesFallBackToTheirDefault) {
    WriteLng("TfrmBaseGene",
             R"(<TfrmBaseGene><sExeVer Msg="[Exe version]"/><sEmpty Msg=""/></TfrmBaseGene>)");
    WriteLng("TBroken", "<a>");
    const struct {
        const char *Package, *Id, *Expected;
    } cases[] = {
        {"TfrmBaseGene", "sExeVer", "[Exe version]"},
        {"TfrmBaseGene", "sEmpty", ""},
        {"TfrmBaseGene", "sMissing", "默认"},
        {"TfrmBaseGene", "bad id/..", "默认"},
        {"TfrmBaseGene", "", "默认"},
        {"TNoFile", "sExeVer", "默认"},
        {"TBroken", "sExeVer", "默认"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetLangText(false, c.Package, c.Id, "默认"), c.Expected) << c.Package << "/" << c.Id;
}

} // namespace
} // namespace kvx
