// Condition schemes of the generic option form: saving through the scheme-save dialog, listing, opening,
// renaming in place, deleting and the list's view styles, against the real application server in this
// process; and servers that refuse, answer nonsense or fail half-way.
#include "automation/ComObj.h"
#include "automation/Dispatch.h"
#include "common/ServerInstall.h"
#include "core/DateTime.h"
#include "data/ClientDataSet.h"
#include "data/SocketConnection.h"
#include "framework/BaseGene.h"
#include "framework/GeneConditionCF.h"
#include "kvx/Edition.h"
#include "rtti/Publish.h"
#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/FormResource.h"
#include "ui/Input.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kvx {

// Subclass of the generic option form with two edits on its first tab, so a scheme has two text
// properties to store and restore.
class TfrmSchemeTest : public TfrmBaseGene {
    KVRT_CLASS(TfrmSchemeTest, TfrmBaseGene)
public:
    explicit TfrmSchemeTest(rt::TComponent* AOwner) : TfrmBaseGene(AOwner) {}

    rt::TEdit* edA = nullptr;
    rt::TEdit* edB = nullptr;

    // The user, program, server and validator a parameter set-up would have given the form.
    void Attach(const rt::Variant& server, const rt::Variant& validator = rt::Variant()) {
        // The server goes to both Server() and MainMidas, so saving and the list's provider use
        // the same object.
        FUserID = "796";
        FProgramID = "KTVR08";
        Server().SetAppServer(server);
        MainMidas->SetAppServer(server);
        Host().SetValidator(validator);
    }
    // What the job form does with the scheme-save button.
    bool SaveThroughDialog() {
        // The returned array holds the typed name at [0] and, at [2], the flag passed on as
        // SaveConditionScheme's third argument; a cancelled or refused dialog gives an empty name.
        const rt::Variant answer = ShowSchemeSaveDialog(DateFields(), *this, 4);
        const std::string name = rt::VarToStr(answer[0]);
        if (name.empty()) return false;
        // The property list names the controls whose text the scheme stores, here both edits.
        const bool saved = SaveConditionScheme("edA.text;edB.text;", name, answer[2].AsBoolean());
        // The list is reloaded whether or not the save succeeded, so it shows what the server now
        // holds.
        LoadSchemeList();
        return saved;
    }
};

// Registers the two edits by the names the form resource and the property list "edA.text;" use.
KVRT_PUBLISHED(TfrmSchemeTest) {
    P.Field("edA", &TfrmSchemeTest::edA);
    P.Field("edB", &TfrmSchemeTest::edB);
}

// Adds the two edits to the inherited first tab sheet, 28 pixels apart.
KVRT_FORM_RESOURCE(TfrmSchemeTest, R"(inherited frmSchemeTest: TfrmSchemeTest
  inherited pgOption: TPageControl
    inherited tsOption1: TTabSheet
      object edA: TEdit
        Left = 8
        Top = 8
        TabOrder = 0
      end
      object edB: TEdit
        Left = 8
        Top = 36
        TabOrder = 1
      end
    end
  end
end
)");

namespace {

// Re-exposes the protected registration methods so a free function can build a scripted automation
// object.
class TestObject : public rt::TAutoObject {
public:
    using rt::TAutoObject::AddMethod;
    using rt::TAutoObject::AddProperty;
};

// A validator that knows the schemes the test names (the host's own copy of the scheme table).
std::shared_ptr<TestObject> MakeValidator(std::vector<std::string>& known, std::vector<std::string>& asked) {
    auto v = std::make_shared<TestObject>();
    // Argument 3 is an array of name, user and program. Each call is logged, for example "GENES/01
    // 一厂,796,KTVR08", and the answer is true only for a name in known. Both vectors are captured
    // by reference, so they must outlive the validator.
    v->AddMethod("CheckValue", [&known, &asked](std::vector<rt::Variant>& a) {
        const std::string name = rt::VarToStr(a[3][0]);
        asked.push_back(rt::VarToStr(a[0]) + "/" + rt::VarToStr(a[1]) + " " + name + "," +
                        rt::VarToStr(a[3][1]) + "," + rt::VarToStr(a[3][2]));
        return rt::Variant(std::find(known.begin(), known.end(), name) != known.end());
    });
    // Both properties read as an empty variant and ignore writes.
    for (const char* p : {"ProductID", "BaseLimited"})
        v->AddProperty(
            p, [](std::vector<rt::Variant>&) { return rt::Variant(); },
            [](std::vector<rt::Variant>&, const rt::Variant&) {});
    return v;
}

class SchemeTest : public ::testing::Test {
protected:
    SchemeTest() {
        // Reset before the form is created and shown, so no earlier test's dialogs, answers or
        // handlers are seen.
        rt::HeadlessDialogs()->Reset();
        Form.reset(rt::New<TfrmSchemeTest>(nullptr));
        Server = rt::CreateOleObject("ReportCounterS.dmReportCounter");
        Form->Attach(Server, rt::Variant(rt::DispatchPtr(MakeValidator(Known, Asked))));
        Form->Show();
    }
    // Clears any modal handler or queued answers a test left behind.
    ~SchemeTest() override { rt::HeadlessDialogs()->Reset(); }

    // Plays the user in the next scheme-save dialog: types Name, presses OK (and whatever follows).
    void NextDialogTypes(const std::string& name) {
        // The handler is keyed by the dialog's class name and runs in place of the user for the
        // next modal dialog of that class. name is captured by value, so it outlives the call.
        rt::HeadlessDialogs()->SetModalHandler("TfrmGeneCondition", [this, name](rt::TCustomForm& form) {
            auto& dialog = dynamic_cast<TfrmGeneCondition&>(form);
            DialogCaption = dialog.Caption();
            dialog.edConName->SetText(name);
            // If OK's checks refuse the input, the modal result stays mrNone.
            rt::input::Click(dialog.btnOk);
            // A dialog still open after OK: the user gives up.
            if (dialog.ModalResult() == rt::mrNone) dialog.SetModalResult(rt::mrCancel);
        });
    }
    // b defaults to empty, so a scheme can be saved with only edA filled.
    bool Save(const std::string& name, const std::string& a, const std::string& b = "") {
        Form->edA->SetText(a);
        Form->edB->SetText(b);
        NextDialogTypes(name);
        return Form->SaveThroughDialog();
    }
    void Select(const std::string& name) {
        // A missing name fails the test at this point, before a null item can be selected.
        rt::TListItem* item = Form->lstCondition->FindCaption(0, name, false, true, false);
        ASSERT_NE(item, nullptr) << name;
        Form->lstCondition->SetSelected(item);
    }
    std::vector<std::string> DialogTexts() const {
        std::vector<std::string> texts;
        // Message texts come padded for the dialog's width.
        for (const auto& d : rt::HeadlessDialogs()->Dialogs()) texts.push_back(rt::TrimRight(d.Text));
        return texts;
    }
    // The names the server holds for the form's user and program.
    std::vector<std::string> ServerNames() {
        // The table is loaded for user 796 and program KTVR08 before the provider is opened. The
        // names read back are therefore the ones the form itself works with.
        rt::OleCall(Server, "LoadTable", {rt::VarArrayOf({rt::Variant("796"), rt::Variant("KTVR08")})});
        rt::TOwnedPtr<rt::TSocketConnection> conn(rt::New<rt::TSocketConnection>(nullptr));
        conn->SetAppServer(Server);
        rt::TOwnedPtr<rt::TClientDataSet> ds(rt::New<rt::TClientDataSet>(nullptr));
        ds->SetRemoteServer(conn.get());
        ds->SetProviderName("pvdConSave");
        // Indexing by NCONDITION gives the names in a fixed order, which the exact comparisons
        // below rely on.
        ds->SetIndexFieldNames("NCONDITION");
        ds->Open();
        std::vector<std::string> names;
        for (ds->First(); !ds->Eof(); ds->Next()) names.push_back(ds->FieldByName("NCONDITION").AsString());
        return names;
    }

    // Declared first, so it is constructed before the constructor body creates the server object
    // and is destroyed after everything else.
    kvxtest::ServerInstall Install;
    std::string DialogCaption;
    // Known and Asked are declared before Form, so they are destroyed after it. The validator's
    // references into them stay valid while the form can still call it.
    std::vector<std::string> Known, Asked;
    rt::Variant Server;
    rt::TOwnedPtr<TfrmSchemeTest> Form;
};

TEST_F(SchemeTest, ASavedSchemeIsListedAndOpeningItPutsItsValuesBack) {
    // Each save asks the validator once, with the typed name and the form's user and program;
    // Asked below checks both calls.
    ASSERT_TRUE(Save("一厂", "A0001", "甲"));
    ASSERT_TRUE(Save("二厂", "B0002", "乙"));
    EXPECT_EQ(Form->SchemeNames(), (std::vector<std::string>{"一厂", "二厂"}));
    EXPECT_EQ(DialogCaption, Form->Caption()); // the dialog is captioned like its option form
    EXPECT_NE(DialogCaption, "");
    EXPECT_EQ(Asked, (std::vector<std::string>{"GENES/01 一厂,796,KTVR08", "GENES/01 二厂,796,KTVR08"}));
    rt::TListItem* item = Form->lstCondition->Items()->Item(0);
    EXPECT_EQ(item->ImageIndex(), 0);
    ASSERT_EQ(item->SubItems()->Count(), 1);
    // The only sub-item is the creation date, which for a scheme saved just now is today.
    EXPECT_EQ(item->SubItems()->Strings(0), rt::DateToStr(rt::Date()));
    // The columns, as the form was shown.
    ASSERT_EQ(Form->lstCondition->Columns()->Count(), 2);
    EXPECT_EQ(Form->lstCondition->Columns()->Items(0)->Caption(), "方案名称");
    EXPECT_EQ(Form->lstCondition->Columns()->Items(0)->Alignment(), rt::taRightJustify);
    EXPECT_EQ(Form->lstCondition->Columns()->Items(1)->Caption(), "创建时间");

    Form->edA->SetText("");
    Form->edB->SetText("");
    Select("一厂");
    rt::input::DoubleClick(Form->lstCondition);
    EXPECT_EQ(Form->edA->Text(), "A0001");
    EXPECT_EQ(Form->edB->Text(), "甲");
    Select("二厂");
    // The menu item N2 opens the selected scheme just as the double-click above does.
    rt::input::ChooseMenuItem(Form->N2);
    EXPECT_EQ(Form->edA->Text(), "B0002");
    EXPECT_EQ(Form->edB->Text(), "乙");
    // Opening and saving without conflicts shows no message at all.
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{});
}

// The scheme list's text fields are shown through the form's converter in the current edition; the
// earlier edition leaves the form's datasets as they come.
TEST_F(SchemeTest, TheSchemeListsTextFieldsGoThroughTheConverterInTheCurrentEditionOnly) {
    ASSERT_TRUE(Save("一厂", "A0001"));
    Form->LocalizeDataSets();
    for (const char* name : {"NCONDITION", "CREATOR", "PROGRAMME"}) {
        rt::TField& field = Form->ClientDataSet1->FieldByName(name);
        // The handlers are present exactly when the edition flag is set, so this test passes in
        // either edition.
        EXPECT_EQ(static_cast<bool>(field.OnGetText), edition::LocalizedDataSets) << name;
        EXPECT_EQ(static_cast<bool>(field.OnSetText), edition::LocalizedDataSets) << name;
    }
    // Either way the list shows the name as typed.
    EXPECT_EQ(Form->SchemeNames(), std::vector<std::string>{"一厂"});
}

// Names holding the separators of property lists, or quotes, are names like any other: stored, listed
// and opened as typed. A control character (the value lines' ETX) the server refuses, saying why.
TEST_F(SchemeTest, NamesWithSeparatorsAndQuotesAreKeptAsTyped) {
    // The 0x03 character in the name makes the server refuse the save; the reason lands in
    // SchemeError rather than in a dialog.
    EXPECT_FALSE(Save(std::string("t\x03u"), "v"));
    EXPECT_NE(Form->SchemeError().find("控制字符"), std::string::npos) << Form->SchemeError();
    // Clears what the refused save left before the loop counts nothing.
    rt::HeadlessDialogs()->Reset();
    const std::string names[] = {"a;b.text", "x,y", "O'Neil \"月\""};
    int n = 0;
    // Each name stores its position as edA's value, so "a;b.text" stores v0, "x,y" v1 and the
    // quoted name v2; the opening loop checks in the same order.
    for (const std::string& name : names) ASSERT_TRUE(Save(name, "v" + std::to_string(n++))) << name;
    auto stored = ServerNames();
    // Both sides are sorted, so the check is about content, not about the server's order.
    std::sort(stored.begin(), stored.end());
    std::vector<std::string> expected(std::begin(names), std::end(names));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
    n = 0;
    for (const std::string& name : names) {
        Form->edA->SetText("");
        Select(name);
        rt::input::Click(Form->btnOpen);
        EXPECT_EQ(Form->edA->Text(), "v" + std::to_string(n++)) << name;
    }
}

TEST_F(SchemeTest, TheDialogRefusesABlankNameAndAsksBeforeReplacing) {
    // Blank: the dialog stays open (the user then cancels), nothing is saved.
    EXPECT_FALSE(Save("   ", "x"));
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{"方案名不可空白!"});
    ASSERT_TRUE(Save("月报", "old"));
    // An existing name, not confirmed: the dialog stays open; confirmed: replaced.
    rt::HeadlessDialogs()->ClearDialogs();
    // This answers the replace question with Cancel. The dialog stays open, and the handler then
    // cancels it, so nothing is saved.
    rt::HeadlessDialogs()->PushAnswer(rt::mrCancel);
    EXPECT_FALSE(Save("月报", "new"));
    rt::HeadlessDialogs()->PushAnswer(rt::mrOk);
    EXPECT_TRUE(Save("月报", "new"));
    EXPECT_EQ(DialogTexts(), (std::vector<std::string>{"此方案名已存在！是否将原来的方案替换为此方案?",
                                                       "此方案名已存在！是否将原来的方案替换为此方案?"}));
    // Replacing keeps a single row for the name, holding the new value.
    EXPECT_EQ(ServerNames(), std::vector<std::string>{"月报"});
    Select("月报");
    rt::input::Click(Form->btnOpen);
    EXPECT_EQ(Form->edA->Text(), "new");
    // A name only the host's validator knows is confirmed the same way.
    Known.push_back("季报");
    rt::HeadlessDialogs()->PushAnswer(rt::mrOk);
    EXPECT_TRUE(Save("季报", "q"));
    EXPECT_EQ(DialogTexts().size(), 3u);
}

TEST_F(SchemeTest, RenamingInPlaceKeepsToTheLimitsAndTheServer) {
    ASSERT_TRUE(Save("甲", "1"));
    ASSERT_TRUE(Save("乙", "2"));
    // Twenty bytes in the interface's code page (936): a Chinese character counts two.
    const struct {
        const char* Name;
        const char* Message; // empty: accepted
    } cases[] = {
        {"一二三四五六七八九ab", ""},   {"一二三四五六七八九abc", "方案名长度不可大于20!"},
        {"一二三四五六七八九十", ""},   {"一二三四五六七八九十一", "方案名长度不可大于20!"},
        {"abcdefghijklmnopqrst", ""},   {"abcdefghijklmnopqrstu", "方案名长度不可大于20!"},
        {"   ", "方案名不可空白!"},     {"", "方案名不可空白!"},
        {"乙", "此方案名称已经存在！"}, {"乙 ", ""}, // only an exact match is a duplicate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        rt::HeadlessDialogs()->ClearDialogs();
        // The item is looked up anew for each case, because an accepted rename and the renaming
        // back can touch the list.
        rt::TListItem* item = Form->lstCondition->FindCaption(0, "甲", false, true, false);
        ASSERT_NE(item, nullptr);
        std::string text = c.Name;
        // text is passed by reference. A refused name is reset to the old caption and explained in
        // one message; an accepted one is kept and sent to the server.
        Form->lstConditionEdited(Form->lstCondition, item, text);
        // A non-empty message marks a case that must be refused.
        if (*c.Message) {
            EXPECT_EQ(text, "甲");
            EXPECT_EQ(DialogTexts(), std::vector<std::string>{c.Message});
            continue;
        }
        EXPECT_EQ(text, c.Name);
        EXPECT_EQ(DialogTexts(), std::vector<std::string>{});
        const auto names = ServerNames();
        EXPECT_NE(std::find(names.begin(), names.end(), c.Name), names.end());
        // Back to the old name for the next case (as the user would).
        std::string back = "甲";
        // The caption is set to the new name first, so the handler sees it as the old name and
        // renames the server row back. Then the caption is restored.
        item->SetCaption(c.Name);
        Form->lstConditionEdited(Form->lstCondition, item, back);
        item->SetCaption("甲");
    }
    // After all cases, only the two original names remain on the server.
    EXPECT_EQ(ServerNames(), (std::vector<std::string>{"乙", "甲"}));
    // The same text calls no server; the client dataset follows a rename, so opening still finds it.
    std::string same = "甲";
    Form->lstConditionEdited(Form->lstCondition, Form->lstCondition->Items()->Item(1), same);
    // A real caption edit renames 甲 to 丙 through the same handler. Opening 丙 then loads 甲's stored
    // value "1".
    ASSERT_TRUE(Form->lstCondition->EditCaption(Form->lstCondition->Items()->Item(1), "丙"));
    Select("丙");
    Form->edA->SetText("");
    Form->btnOpenClick(nullptr);
    EXPECT_EQ(Form->edA->Text(), "1");
}

TEST_F(SchemeTest, DeletingAsksFirst) {
    ASSERT_TRUE(Save("甲", "1"));
    ASSERT_TRUE(Save("乙", "2"));
    Select("甲");
    rt::HeadlessDialogs()->PushAnswer(rt::mrNo);
    // Answering No to the question leaves both schemes.
    rt::input::Click(Form->btnDelete);
    EXPECT_EQ(Form->SchemeNames().size(), 2u);
    rt::HeadlessDialogs()->PushAnswer(rt::mrYes);
    // The menu item N3 deletes like the button. The question, which includes the name, is asked
    // again and answered Yes.
    rt::input::ChooseMenuItem(Form->N3);
    EXPECT_EQ(Form->SchemeNames(), std::vector<std::string>{"乙"});
    EXPECT_EQ(ServerNames(), std::vector<std::string>{"乙"});
    EXPECT_EQ(DialogTexts(), (std::vector<std::string>{"确实要删除此方案吗？甲", "确实要删除此方案吗？甲"}));
    // Nothing selected: nothing asked.
    Form->lstCondition->ClearSelection();
    // With no selection, no question is shown, so the count stays at two.
    rt::input::Click(Form->btnDelete);
    EXPECT_EQ(DialogTexts().size(), 2u);
}

TEST_F(SchemeTest, TheViewButtonCyclesThroughTheFourStylesAndTicksTheMenu) {
    // After four clicks the style is back at the start, so the form starts in vsIcon, the last
    // style of the cycle.
    const rt::TViewStyle start = Form->lstCondition->ViewStyle();
    const rt::TViewStyle expected[] = {rt::vsSmallIcon, rt::vsList, rt::vsReport, rt::vsIcon};
    rt::TMenuItem* ticked[] = {Form->N8, Form->N9, Form->N10, Form->N7};
    for (int i = 0; i < 4; ++i) {
        rt::input::Click(Form->ToolButton1);
        EXPECT_EQ(Form->lstCondition->ViewStyle(), expected[i]);
        EXPECT_TRUE(ticked[i]->Checked());
        // Only one of the four menu items is ticked at a time.
        for (rt::TMenuItem* other : {Form->N7, Form->N8, Form->N9, Form->N10})
            EXPECT_EQ(other->Checked(), other == ticked[i]);
    }
    EXPECT_EQ(Form->lstCondition->ViewStyle(), start);
    // Choosing a menu item sets its style directly, without cycling.
    rt::input::ChooseMenuItem(Form->N10);
    EXPECT_EQ(Form->lstCondition->ViewStyle(), rt::vsReport);
}

// ---- servers that fail ----

// A server whose scheme operations the test scripts; the provider delivers Rows.
class FakeServer : public rt::TAutoObject {
public:
    FakeServer() {
        // When LoadFails is set, loading throws, as a lost connection would.
        AddMethod("LoadTable", [this](std::vector<rt::Variant>&) {
            if (LoadFails) throw rt::EOleException("connection lost");
            return rt::Variant();
        });
        // The provider answers with Rows whatever it is asked, including data that is not rows at
        // all.
        AddMethod("AS_GetRecords", [this](std::vector<rt::Variant>&) { return Rows; });
        AddMethod("InsertConTable", [this](std::vector<rt::Variant>& a) {
            // The argument is recorded before a scripted failure, so Inserted also holds calls
            // that threw.
            Inserted.push_back(a[0]);
            if (InsertFails) throw rt::EOleException("connection lost");
            return InsertAnswer;
        });
        // Deleting and renaming both answer with Answer, so one setting scripts both.
        AddMethod("DeleteConTable", [this](std::vector<rt::Variant>&) { return Answer; });
        AddMethod("ChangeConName", [this](std::vector<rt::Variant>&) { return Answer; });
    }
    void SetRows(std::initializer_list<const char*> names) {
        rt::Variant fields = rt::VarArrayOf(
            {u"NCONDITION", u"CREATOR", u"PROGRAMME", u"SCONDITION", u"VCONDITION", u"CREATE_DATE"});
        // A two-dimensional array with one row per name and six columns; for two names the bounds
        // are 0..1 by 0..5.
        rt::Variant data = rt::VarArrayCreate({0, static_cast<int>(names.size()) - 1, 0, 5});
        int r = 0;
        for (const char* n : names) {
            // Every row has the same user, program, property list and values; only the name
            // differs.
            const char* row[] = {n, "796", "KTVR08", "edA.text;", "v\r\n", "20261213"};
            for (int f = 0; f < 6; ++f) data(r, f) = rt::Variant(rt::Utf8ToUtf16(row[f]));
            ++r;
        }
        // The provider's answer is a pair: the field names, then the data array.
        Rows = rt::VarArrayOf({fields, data});
    }
    bool LoadFails = false;
    bool InsertFails = false;
    rt::Variant Rows;
    // An empty text is the answer that counts as a successful save.
    rt::Variant InsertAnswer = rt::Variant(u"");
    rt::Variant Answer = rt::Variant(u"");
    std::vector<rt::Variant> Inserted;
};

class FailingServerTest : public ::testing::Test {
protected:
    FailingServerTest() : Fake(std::make_shared<FakeServer>()) {
        rt::HeadlessDialogs()->Reset();
        Form.reset(rt::New<TfrmSchemeTest>(nullptr));
        Form->Attach(rt::Variant(rt::DispatchPtr(Fake)));
        // The rows are set before Show, so the list loaded on showing holds 甲 and 乙.
        Fake->SetRows({"甲", "乙"});
        Form->Show();
    }
    ~FailingServerTest() override { rt::HeadlessDialogs()->Reset(); }
    std::shared_ptr<FakeServer> Fake;
    rt::TOwnedPtr<TfrmSchemeTest> Form;
};

// Only an empty text answer counts as saved. Refusals, other texts, non-text answers and a thrown
// error all give false with an error text, and nothing is thrown to the caller.
TEST_F(FailingServerTest, ASaveIsSuccessfulOnlyOnAnEmptyTextAnswer) {
    const struct {
        const char* Case;
        rt::Variant Answer;
        bool Dies;
        bool Saved;
    } cases[] = {
        {"empty text", rt::Variant(u""), false, true},
        {"refusal", rt::Variant(u"ERROR"), false, false},
        {"lower-case refusal", rt::Variant("error"), false, false},
        {"error text", rt::Variant(u"条件方案 \"甲\" 已经存在"), false, false},
        {"an array", rt::VarArrayOf({1, 2}), false, false},
        {"nothing", rt::Variant(), false, false},
        {"a number", rt::Variant(0), false, false},
        {"server gone", rt::Variant(u""), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Fake->InsertAnswer = c.Answer;
        Fake->InsertFails = c.Dies;
        EXPECT_EQ(Form->SaveConditionScheme("edA.text;", "丙", false), c.Saved);
        EXPECT_EQ(Form->SchemeError().empty(), c.Saved);
    }
    // No message for the user: the caller decides.
    EXPECT_TRUE(rt::HeadlessDialogs()->Dialogs().empty());
    // The array went out with its seven elements.
    ASSERT_FALSE(Fake->Inserted.empty());
    // The first call is the empty-text case; the array is the same shape in every case.
    const rt::Variant& sent = Fake->Inserted.front();
    ASSERT_EQ(sent.ElementCount(), 7);
    EXPECT_EQ(rt::VarToStr(sent[0]), "丙");
    EXPECT_EQ(rt::VarToStr(sent[1]), "796");
    EXPECT_EQ(rt::VarToStr(sent[3]), "KTVR08");
    EXPECT_EQ(rt::VarToStr(sent[4]), "edA.text;");
    // edA is empty here, so the value part holds only the line end after an empty value.
    EXPECT_EQ(rt::VarToStr(sent[5]), "\r\n");
    // The false passed to SaveConditionScheme goes out as the last element.
    EXPECT_FALSE(sent[6].AsBoolean());
}

TEST_F(FailingServerTest, AListThatCannotBeLoadedStaysAsItWasAndTheErrorReachesTheCaller) {
    // The list shows 乙 before 甲 because it sorts by text.
    ASSERT_EQ(Form->SchemeNames(), (std::vector<std::string>{"乙", "甲"}));
    const rt::Variant garbage[] = {
        rt::Variant(u"not rows"), rt::VarArrayOf({1}),
        rt::VarArrayOf({rt::VarArrayOf({u"X"}), rt::VarArrayCreate({0, 0, 0, 0})})};
    for (const rt::Variant& rows : garbage) {
        Fake->Rows = rows;
        // Each malformed answer throws and leaves the list's items untouched.
        EXPECT_THROW(Form->LoadSchemeList(), rt::Exception);
        EXPECT_EQ(Form->SchemeNames(), (std::vector<std::string>{"乙", "甲"}));
    }
    Fake->SetRows({"丙"});
    Fake->LoadFails = true;
    try {
        Form->LoadSchemeList();
        ADD_FAILURE() << "no exception";
    } catch (const rt::Exception& e) {
        // The server's own message survives into the exception the caller sees.
        EXPECT_NE(e.Message().find("connection lost"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(Form->SchemeNames(), (std::vector<std::string>{"乙", "甲"}));
    // The cursor is back to default even though loading threw.
    EXPECT_EQ(rt::Screen->Cursor(), rt::crDefault);
    // Without a server object nothing is touched.
    Form->Attach(rt::Variant());
    // With no server, loading returns false without throwing.
    EXPECT_FALSE(Form->LoadSchemeList());
    EXPECT_EQ(Form->SchemeNames().size(), 2u);
}

TEST_F(FailingServerTest, RefusedDeletesAndRenamesKeepTheList) {
    Fake->Answer = rt::Variant(u"ERROR");
    Form->lstCondition->SetSelected(Form->lstCondition->Items()->Item(0));
    rt::HeadlessDialogs()->PushAnswer(rt::mrYes);
    // A refused delete throws after the Yes answer and keeps both items.
    EXPECT_THROW(Form->btnDeleteClick(nullptr), rt::Exception);
    EXPECT_EQ(Form->SchemeNames().size(), 2u);

    std::string name = "丁";
    EXPECT_THROW(Form->lstConditionEdited(Form->lstCondition, Form->lstCondition->Items()->Item(0), name),
                 rt::Exception);
    // The refused rename resets the text to the item's caption; item 0 is 乙 because the list sorts
    // by text.
    EXPECT_EQ(name, "乙");              // the list sorts by text
    Fake->Answer = rt::VarArrayOf({1}); // nonsense is no success either
    name = "丁";
    EXPECT_THROW(Form->lstConditionEdited(Form->lstCondition, Form->lstCondition->Items()->Item(0), name),
                 rt::Exception);
    EXPECT_EQ(name, "乙"); // the list sorts by text
    const auto& dialogs = rt::HeadlessDialogs()->Dialogs();
    // The dialogs are the delete question followed by two rename failures; index 1 is the first
    // failure message.
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(rt::TrimRight(dialogs[1].Text), "更改方案名失败!");
}

} // namespace
} // namespace kvx
