// The completion notification: the job form's check box and recipient button, the recipient dialog's
// grid and its XML list, picking system users and portal users, and the portal's failures.
#include "automation/Dispatch.h"
#include "controls/F2Button.h"
#include "controls/StateControls.h"
#include "controls/StringAlignGrid.h"
#include "framework/BaseOpt.h"
#include "framework/PortalUser.h"
#include "framework/QVDialogCF.h"
#include "framework/QvNotify.h"
#include "i18n/I18nTestEnv.h"
#include "rtti/Publish.h"
#include "support/PortalAnswer.h"
#include "ui/Backend.h"
#include "ui/Buttons.h"
#include "ui/Dialogs.h"
#include "ui/FormResource.h"
#include "ui/Grids.h"
#include "ui/Input.h"
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kvx {

// A job form whose host services the test sets.
class TfrmNotifyJob : public TfrmBaseOpt {
    KVRT_CLASS(TfrmNotifyJob, TfrmBaseOpt)
public:
    explicit TfrmNotifyJob(rt::TComponent* AOwner) : TfrmBaseOpt(AOwner) {}
    void Prepare(const std::string& User, const rt::Variant& Counter, const rt::Variant& F2Window) {
        FUserID = User;
        FCompanyID = "KVX001";
        FDbName = "KVX001";
        Host().SetCounter(Counter);
        Host().SetF2Window(F2Window);
    }
};
KVRT_PUBLISHED(TfrmNotifyJob) {}

// The recipient dialog with the portal's answer (or failure) given by the test.
class TfrmNotifyTest : public TfrmNotify {
    KVRT_CLASS(TfrmNotifyTest, TfrmNotify)
public:
    explicit TfrmNotifyTest(rt::TComponent* AOwner) : TfrmNotify(AOwner) {}
    TfrmNotifyTest(rt::TComponent* AOwner, const std::string& StartupPortal, const std::string& PortalWsUrl)
        : TfrmNotify(AOwner, StartupPortal, PortalWsUrl) {}
    std::string Answer;
    std::string Failure; // raised by the call when not empty
    std::vector<std::string> Requests;

protected:
    std::string CallPortal(const std::string& Address, const std::string& Method,
                           const std::string& Request) override {
        Requests.push_back(Address + " " + Method + " " + Request);
        if (!Failure.empty()) throw std::runtime_error(Failure);
        return Answer;
    }
};
KVRT_PUBLISHED(TfrmNotifyTest) {}

// The dialog base with an edit, a memo and a grid; its three operations note what they are given.
class TfrmQVDialogTest : public TfrmQVDialog {
    KVRT_CLASS(TfrmQVDialogTest, TfrmQVDialog)
public:
    explicit TfrmQVDialogTest(rt::TComponent* AOwner) : TfrmQVDialog(AOwner) {}
    void HandleF2(uint16_t Key, rt::TWinControl* Control) override { Note("F2", Key, Control); }
    void HandleF3(uint16_t Key, rt::TWinControl* Control) override { Note("F3", Key, Control); }
    void HandleF4(uint16_t Key, rt::TWinControl* Control) override {
        Note("F4", Key, Control);
        TfrmQVDialog::HandleF4(Key, Control);
    }
    void Note(const char* Which, uint16_t Key, rt::TWinControl* Control) {
        Calls.push_back(std::string(Which) + " " + std::to_string(Key) + " " +
                        (Control ? Control->Name() : "-"));
    }
    std::vector<std::string> Calls;
    rt::TEdit* ed1 = nullptr;
    rt::TMemo* mm1 = nullptr;
    rt::TStringGrid* gr1 = nullptr;
    rt::TEdit* ed2 = nullptr;
};
KVRT_PUBLISHED(TfrmQVDialogTest) {
    P.Field("ed1", &TfrmQVDialogTest::ed1);
    P.Field("mm1", &TfrmQVDialogTest::mm1);
    P.Field("gr1", &TfrmQVDialogTest::gr1);
    P.Field("ed2", &TfrmQVDialogTest::ed2);
}

namespace {

[[maybe_unused]] const bool kRegistered =
    rt::RegisterFormResource("TfrmNotifyJob", "inherited frmNotifyJob: TfrmNotifyJob\nend\n",
                             "NotifyJob.dfm") &&
    rt::RegisterFormResource("TfrmNotifyTest", "inherited frmNotifyTest: TfrmNotifyTest\nend\n",
                             "NotifyTest.dfm") &&
    rt::RegisterFormResource("TfrmQVDialogTest", R"(inherited frmQVDialogTest: TfrmQVDialogTest
  Caption = 'own caption'
  object ed1: TEdit
    TabOrder = 0
  end
  object mm1: TMemo
    Top = 30
    TabOrder = 1
  end
  object gr1: TStringGrid
    Top = 80
    TabOrder = 2
  end
  object ed2: TEdit
    Top = 210
    TabOrder = 3
  end
end
)",
                             "QVDialogTest.dfm");

const std::string Decl = R"(<?xml version="1.0" encoding="GB2312"?>)";

// The host's counter: answers the SimpleSQL settings and notes the statements.
class SettingsCounter : public rt::TAutoObject {
public:
    SettingsCounter() {
        AddMethod("GetCounter", [this](std::vector<rt::Variant>& a) {
            Statements.push_back(rt::VarToStr(a[1][0]));
            const bool portal = Statements.back().find("'StartupPortal'") != std::string::npos;
            const std::string& value = portal ? Startup : Url;
            if (value == "<none>") return rt::Variant();
            return rt::VarArrayOf({rt::VarArrayOf({rt::Variant(value)})});
        });
    }
    std::string Startup = "N";
    std::string Url;
    std::vector<std::string> Statements;
};

// The host's look-up window: answers the user look-up with Rows and notes the requests.
class UserLookup : public rt::TAutoObject {
public:
    UserLookup() {
        AddMethod("F2GetData", [this](std::vector<rt::Variant>& a) {
            Requests.push_back(rt::VarToStr(a[0][0]) + "/" + rt::VarToStr(a[0][1]) + " multi " +
                               rt::VarToStr(a[0][3]));
            return Rows;
        });
    }
    rt::Variant Rows;
    std::vector<std::string> Requests;
};

class NotifyTest : public ::testing::Test {
protected:
    NotifyTest() {
        rt::HeadlessDialogs()->Reset();
        Job = rt::New<TfrmNotifyJob>(nullptr);
        Job->Prepare("U001", rt::Variant(rt::DispatchPtr(Counter)), rt::Variant(rt::DispatchPtr(Lookup)));
    }
    ~NotifyTest() override {
        rt::HeadlessDialogs()->ClearModalHandlers();
        if (Dialog) rt::Free(Dialog.get());
        if (Job) rt::Free(Job.get());
        rt::Application->ProcessMessages();
    }
    // A recipient dialog of the job form, shown on a list.
    TfrmNotifyTest* Open(const std::string& Xml, const std::string& Startup = "N",
                         const std::string& Url = "") {
        Dialog = rt::New<TfrmNotifyTest>(Job.get(), Startup, Url);
        Dialog->LoadRecipients(Xml);
        Dialog->Show();
        return Dialog.get();
    }
    TStringAlignGrid* Grid() { return Dialog->grReceive; }
    std::vector<std::string> Row(int r) {
        std::vector<std::string> cells;
        for (int c = 0; c < TfrmNotify::ColumnCount; ++c) cells.push_back(Grid()->Cells(c, r));
        return cells;
    }
    std::vector<std::string> DialogTexts() {
        std::vector<std::string> texts;
        for (const auto& d : rt::HeadlessDialogs()->Dialogs()) texts.push_back(d.Text);
        return texts;
    }

    std::shared_ptr<SettingsCounter> Counter = std::make_shared<SettingsCounter>();
    std::shared_ptr<UserLookup> Lookup = std::make_shared<UserLookup>();
    rt::TComponentPtr<TfrmNotifyJob> Job;
    rt::TComponentPtr<TfrmNotifyTest> Dialog;
};

TEST_F(NotifyTest, TheDialogsGridHeadersEditorsAndUserTypes) {
    Open("");
    EXPECT_EQ(Dialog->Caption(), "被通知人");
    ASSERT_EQ(Grid()->ColCount(), 8);
    EXPECT_EQ(Row(0), (std::vector<std::string>{"收件人", "姓名", "手机号码", "邮箱地址", "类型", "消息",
                                                "短信", "邮件"}));
    const int widths[] = {47, 50, 80, 133, 68, 33, 32, 32};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(Grid()->ColWidths(c), widths[c]) << c;
    EXPECT_EQ(Grid()->GetEditStyle(0, 1), rt::esEllipsis);
    EXPECT_EQ(Grid()->PickList(4, 1), std::vector<std::string>{"1.系统用户"});
    bool checked = true;
    EXPECT_TRUE(Grid()->IsCheckCell(6, 1, checked));
    EXPECT_FALSE(checked);
    EXPECT_EQ(Grid()->CellHint(0, 1), "[F2]系统用户开窗");
    EXPECT_EQ(Grid()->CellHint(1, 1), "");
    Dialog->Hide();
    rt::Free(Dialog.get());
    // Portal users only with both settings.
    EXPECT_EQ(Open("", "Y", "http://portal")->UserTypeLine(), "5.Portal用户");
    Dialog->Hide();
    rt::Free(Dialog.get());
    EXPECT_EQ(Open("", "Y", "")->UserTypeLine(), "1.系统用户");
}

// The list as the grid shows it and as confirming the grid writes it back.
TEST_F(NotifyTest, RecipientListsReadAndWritten) {
    struct Case {
        const char* name;
        std::string in;
        int rows; // data rows shown
        std::string out;
    } cases[] = {
        {"two recipients, the second by short message only",
         Decl + R"(<Root><R1 ID="DS" Name="管理员" Type="1" Msg="YNN"/>)" +
             R"(<R2 ID="LIN" Name="林小红" Mob="137" Mail="l@x" Type="1" Msg="NYN"/></Root>)",
         2,
         Decl + R"(<Root><R1 ID="DS" Name="管理员" Type="1" Msg="YNN"/>)" +
             R"(<R2 ID="LIN" Name="林小红" Mob="137" Mail="l@x" Type="1" Msg="NYN"/></Root>)"},
        {"a gap in the numbering loses nobody and is closed",
         Decl + R"(<Root><R3 ID="C" Name="c" Msg="NNY"/><R1 ID="A" Name="a" Msg="YNN"/></Root>)", 2,
         Decl + R"(<Root><R1 ID="A" Name="a" Msg="YNN"/><R2 ID="C" Name="c" Msg="NNY"/></Root>)"},
        {"quotes and markup stay values",
         Decl + R"(<Root><R1 ID="a&quot;b" Name="&lt;x&gt; &amp; y" Msg="YYY"/></Root>)", 1,
         Decl + R"(<Root><R1 ID="a&quot;b" Name="&lt;x> &amp; y" Msg="YYY"/></Root>)"},
        {"a type of the other source and a missing Msg are left empty",
         Decl + R"(<Root><R1 ID="A" Name="a" Type="5"/></Root>)", 1,
         Decl + R"(<Root><R1 ID="A" Name="a" Msg="NNN"/></Root>)"},
        {"a list that does not parse", "<Root><R1 ID=", 1, "N"},
        {"the single N of an empty list", "N", 1, "N"},
        {"other elements are not recipients",
         Decl +
             R"(<Root><X ID="x"/><R0 ID="z"/><R1x ID="y"/><!-- c --><R1 ID="A" Name="" Msg="YNN"/></Root>)",
         1, Decl + R"(<Root><R1 ID="A" Name="" Msg="YNN"/></Root>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.in);
        EXPECT_EQ(Grid()->RowCount(), c.rows + 1);
        EXPECT_EQ(Grid()->FixedRows(), 1);
        EXPECT_EQ(Dialog->BuildRecipientXml(), c.out);
        Dialog->Hide();
        rt::Free(Dialog.get());
    }
}

TEST_F(NotifyTest, EditingRowsAppendsSkipsEmptyRecipientsAndDeletes) {
    Open(Decl + R"(<Root><R1 ID="A" Name="a" Msg="YNN"/></Root>)");
    Grid()->SetFocus();
    // Down on the last row appends one; a row without recipient is not written, the next is R2.
    rt::input::PressKey(rt::VK_DOWN);
    rt::input::PressKey(rt::VK_DOWN);
    EXPECT_EQ(Grid()->RowCount(), 4);
    EXPECT_EQ(Grid()->Row(), 3);
    rt::input::ClickCell(Grid(), 0, 3);
    rt::input::TypeText("B");
    rt::input::ClickCell(Grid(), 6, 3); // short message only
    EXPECT_EQ(Dialog->BuildRecipientXml(),
              Decl + R"(<Root><R1 ID="A" Name="a" Msg="YNN"/><R2 ID="B" Name="" Msg="NYN"/></Root>)");
    // Ctrl+Delete removes rows; the last one is emptied, and the list is then "N".
    for (int i = 0; i < 3; ++i) rt::input::PressKey(rt::VK_DELETE, rt::TShiftState{rt::ssCtrl});
    EXPECT_EQ(Grid()->RowCount(), 2);
    EXPECT_EQ(Row(1), std::vector<std::string>(8));
    rt::input::Click(Dialog->BitBtn1);
    EXPECT_EQ(Dialog->ResultXml(), "N");
}

// Values wider than the columns' design widths: each column widens to show its values whole (beside the
// editor's button where the column has one), the dialog widens with its grid, and the buttons keep to
// its right edge. Typing a longer value widens its column at once.
TEST_F(NotifyTest, ColumnsWidenToTheirValuesAndTheDialogWithThem) {
    Open(Decl + R"(<Root><R1 ID="ZHANGWEI01" Name="张伟" Mob="13912345678" )" +
         R"(Mail="zhangwei@example.com" Type="1" Msg="YNN"/></Root>)");
    const int client = Dialog->ClientWidth();
    EXPECT_GT(client, 500);
    const auto fits = [&](int col, const std::string& text, int button) {
        return Grid()->ColWidths(col) >= rt::Backend().TextWidth(*Grid()->Font(), text) + 4 + button;
    };
    const int button = Grid()->EditButtonWidth(1);
    EXPECT_TRUE(fits(0, "ZHANGWEI01", button));
    EXPECT_TRUE(fits(2, "13912345678", 0));
    EXPECT_TRUE(fits(3, "zhangwei@example.com", 0));
    EXPECT_TRUE(fits(4, Grid()->Cells(4, 1), button));
    EXPECT_EQ(Grid()->ColWidths(1), 50); // a value that fits leaves its column alone
    EXPECT_EQ(Grid()->ColWidths(5), 33); // check boxes show no text
    EXPECT_GE(Grid()->ClientWidth(), Grid()->ColumnsWidth());
    EXPECT_EQ(Grid()->Left() + Grid()->Width(), client - 4);
    EXPECT_EQ(Dialog->BitBtn2->Left() + Dialog->BitBtn2->Width(), client - 5);
    EXPECT_EQ(Dialog->BitBtn2->Left() - Dialog->BitBtn1->Left(), 84);

    Grid()->SetFocus();
    rt::input::ClickCell(Grid(), 1, 1);
    rt::input::TypeText(" of the Production Department");
    EXPECT_TRUE(fits(1, "张伟 of the Production Department", 0)) << Grid()->Cells(1, 1);
    EXPECT_GT(Dialog->ClientWidth(), client);
    EXPECT_GE(Grid()->ClientWidth(), Grid()->ColumnsWidth());
}

// Enter walks the cells of a row, then on to the next row; after the last cell of the last row it adds
// a row, where typing goes on. It never reaches the dialog's default button from the grid.
TEST_F(NotifyTest, EnterWalksTheCellsAndAddsARowAfterTheLast) {
    Open(Decl + R"(<Root><R1 ID="A" Name="a" Msg="YNN"/><R2 ID="B" Name="b" Msg="YNN"/></Root>)");
    Grid()->SetFocus();
    rt::input::ClickCell(Grid(), 0, 1);
    rt::input::TypeText("1");
    rt::input::PressKey(rt::VK_RETURN);
    EXPECT_EQ(Grid()->Cells(0, 1), "A1");
    EXPECT_EQ(Grid()->Col(), 1);
    rt::input::PressKey(rt::VK_END);
    rt::input::PressKey(rt::VK_RETURN);
    EXPECT_EQ(Grid()->Col(), 0);
    EXPECT_EQ(Grid()->Row(), 2);
    EXPECT_EQ(Grid()->RowCount(), 3);
    rt::input::PressKey(rt::VK_END);
    rt::input::PressKey(rt::VK_RETURN);
    ASSERT_EQ(Grid()->RowCount(), 4);
    EXPECT_EQ(Grid()->Row(), 3);
    EXPECT_EQ(Grid()->Col(), 0);
    EXPECT_TRUE(Grid()->EditorMode());
    rt::input::TypeText("C");
    rt::input::PressKey(rt::VK_RETURN);
    rt::input::TypeText("c");
    EXPECT_EQ(Row(3), (std::vector<std::string>{"C", "c", "", "", "", "", "", ""}));
    EXPECT_EQ(Dialog->ModalResult(), rt::mrNone);
    rt::input::Click(Dialog->BitBtn1);
    EXPECT_EQ(Dialog->ResultXml(),
              Decl + R"(<Root><R1 ID="A1" Name="a" Msg="YNN"/>)" +
                  R"(<R2 ID="B" Name="b" Msg="YNN"/><R3 ID="C" Name="c" Msg="NNN"/></Root>)");
}

TEST_F(NotifyTest, FirstTickGivesTheUserAloneAndUntickingKeepsTheList) {
    ASSERT_NE(Job->chkNotify, nullptr);
    EXPECT_FALSE(Job->btnNotify->Enabled());
    Job->chkNotify->UserClick();
    EXPECT_EQ(Job->NotifyXml(), Decl + R"(<Root><R1 ID="U001" Name="" Type="5" Msg="YNN"/></Root>)");
    EXPECT_TRUE(Job->btnNotify->Enabled());
    Job->chkNotify->UserClick();
    EXPECT_FALSE(Job->btnNotify->Enabled());
    EXPECT_FALSE(Job->NotifyXml().empty());
    // The default list shows in the dialog with the user in row 1.
    Open(Job->NotifyXml(), "Y", "http://portal");
    EXPECT_EQ(Row(1), (std::vector<std::string>{"U001", "", "", "", "5.Portal用户", "Y", "", ""}));
}

// The recipient button: both settings from the host, then the dialog; a system user picked with the
// edit button fills the row, and OK hands the list to the job form. Cancel keeps the list.
TEST_F(NotifyTest, RecipientButtonReadsTheSettingsAndPicksSystemUsers) {
    Lookup->Rows = rt::VarArrayOf({rt::VarArrayOf({"LIN", "林小红", "137", "lin@x"})});
    Counter->Startup = "<none>"; // no row: the setting stays empty, system users
    int shown = 0;
    rt::HeadlessDialogs()->SetModalHandler("TfrmNotify", [&](rt::TCustomForm& f) {
        auto& dialog = dynamic_cast<TfrmNotify&>(f);
        EXPECT_EQ(dialog.UserTypeLine(), "1.系统用户");
        if (++shown == 2) return; // nobody acts: cancelled
        rt::input::ClickCell(dialog.grReceive, 0, 1);
        rt::input::ClickEditButton(dialog.grReceive);
        rt::input::Click(dialog.BitBtn1);
    });
    Job->btnNotifyClick(nullptr);
    EXPECT_EQ(Counter->Statements,
              (std::vector<std::string>{"SELECT MA003 FROM KVXINTMA WHERE MA001='StartupPortal' ",
                                        "SELECT MA003 FROM KVXINTMA WHERE MA001='Portal WS' "}));
    EXPECT_EQ(Lookup->Requests, std::vector<std::string>{"KVXMA/04 multi False"});
    const std::string picked =
        Decl + R"(<Root><R1 ID="LIN" Name="林小红" Mob="137" Mail="lin@x" Type="1" Msg="YNN"/></Root>)";
    EXPECT_EQ(Job->NotifyXml(), picked);
    Job->btnNotifyClick(nullptr);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(Job->NotifyXml(), picked);
}

TEST_F(NotifyTest, F2PicksOnlyInTheRecipientColumnOfADataRow) {
    Lookup->Rows = rt::VarArrayOf({rt::VarArrayOf({"WANGQ", "王强", "", "w@x"})});
    Open("");
    rt::input::ClickCell(Grid(), 1, 1);
    rt::input::PressKey(rt::VK_F2);
    EXPECT_TRUE(Lookup->Requests.empty());
    rt::input::ClickCell(Grid(), 0, 1);
    rt::input::PressKey(rt::VK_F2);
    EXPECT_EQ(Row(1), (std::vector<std::string>{"WANGQ", "王强", "", "w@x", "1.系统用户", "Y", "", ""}));
    // A look-up answering nothing leaves the row.
    Lookup->Rows = rt::Variant();
    rt::input::PressKey(rt::VK_F2);
    EXPECT_EQ(Grid()->Cells(0, 1), "WANGQ");
}

TEST_F(NotifyTest, PortalRequestNamesTheUserCompanyAndLocale) {
    EXPECT_EQ(PortalLocale("936"), "zh_CN");
    EXPECT_EQ(PortalLocale("950"), "zh_TW");
    EXPECT_EQ(PortalLocale("437"), "ch_US");
    const struct {
        int acp;
        const char* locale;
    } pages[] = {{936, "zh_CN"}, {950, "zh_TW"}, {437, "ch_US"}};
    for (const auto& page : pages) {
        testing::Installation inst(page.acp, "");
        Open("", "Y", "http://127.0.0.1:9/portal");
        EXPECT_EQ(Dialog->FetchPortalUsers(), "");
        ASSERT_EQ(Dialog->Requests.size(), 1u);
        EXPECT_EQ(
            Dialog->Requests[0],
            std::string("http://127.0.0.1:9/portal PORTAL.getAllUser ") +
                R"(<?xml version="1.0" encoding="UTF-8"?><Request>   <Access>     <Authentication user="U001" password=""/>     <Connection application="CORVO" source=""/>     <Organization name="KVX001"/>     <Locale language=")" +
                page.locale + R"("/>   </Access>   <RequestContent/> </Request>)");
        Dialog->Hide();
        rt::Free(Dialog.get());
    }
}

// The portal's failures are reported in a message box and give no user dialog; its users are picked in
// the user dialog, which refuses OK when there is none.
TEST_F(NotifyTest, PortalAnswersAndFailures) {
    int userDialogs = 0;
    int pickRow = 2;
    rt::HeadlessDialogs()->SetModalHandler("TfrmPortalUser", [&](rt::TCustomForm& f) {
        auto& dialog = dynamic_cast<TfrmPortalUser&>(f);
        ++userDialogs;
        EXPECT_EQ(dialog.Caption(), "被通知人");
        if (dialog.UserCount() == 0) {
            dialog.SetModalResult(rt::mrOk); // refused: the dialog stays
            rt::Application->ProcessMessages();
            EXPECT_TRUE(dialog.Visible());
            return;
        }
        rt::input::ClickCell(dialog.grUser, 0, pickRow);
        rt::input::Click(dialog.BitBtn1);
    });
    const std::string users =
        R"(<Response><Status code="0"/><Record><Field name="Id" value="p1"/><Field name="Name" value="一"/></Record>)"
        R"(<Record><Field name="Name" value="二"/><Field name="Id" value="p2"/></Record></Response>)";
    const struct {
        const char* name;
        std::string answer;
        std::string failure;
        std::string message; // empty: none
        int userDialogs;
        std::string id;
    } cases[] = {
        {"refused", R"(<Response><Status code="1" Description="timeout"/></Response>)", "",
         "Call portal webservice error! \n\rtimeout", 0, ""},
        {"the call raises", "", "connection refused",
         "Call portal webservice error! connection refused\n\rResult:", 0, ""},
        {"no answer", "", "", "", 0, ""},
        {"not XML", "<html>", "", "Call portal webservice error! \n\r", 0, ""},
        {"no user", R"(<Response><Status code="0"/></Response>)", "", "", 1, ""},
        {"two users", users, "", "", 1, "p2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rt::HeadlessDialogs()->ClearDialogs();
        userDialogs = 0;
        Open("", "Y", "http://portal");
        Dialog->Answer = c.answer;
        Dialog->Failure = c.failure;
        rt::input::ClickCell(Grid(), 0, 1);
        rt::input::ClickEditButton(Grid());
        const std::vector<std::string> messages = DialogTexts();
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].substr(0, c.message.size()), c.message);
        }
        EXPECT_EQ(userDialogs, c.userDialogs);
        EXPECT_EQ(Grid()->Cells(0, 1), c.id);
        if (!c.id.empty()) {
            EXPECT_EQ(Row(1), (std::vector<std::string>{"p2", "二", "", "", "5.Portal用户", "Y", "", ""}));
        }
        Dialog->Hide();
        rt::Free(Dialog.get());
    }
}

TEST_F(NotifyTest, DialogBaseKeysMessagesEnterAndCaption) {
    Job->SetCaption("生产入库报表");
    ASSERT_NE(Job->Caption(), "own caption");
    rt::TComponentPtr<TfrmQVDialogTest> d(rt::New<TfrmQVDialogTest>(Job.get()));
    EXPECT_EQ(d->Caption(), Job->Caption());
    d->Show();
    EXPECT_EQ(d->Caption(), Job->Caption());
    d->ed1->SetFocus();
    rt::input::PressKey(rt::VK_F2);
    rt::input::PressKey(rt::VK_F3);
    // The messages name the control in their second parameter; anything else is no control of the form.
    rt::SendMessage(d->Handle(), WM_QVDIALOG_F2, 0, reinterpret_cast<rt::LPARAM>(d->ed2));
    rt::SendMessage(d->Handle(), WM_QVDIALOG_F3, 0, reinterpret_cast<rt::LPARAM>(Job->btnOk));
    rt::SendMessage(d->Handle(), WM_QVDIALOG_F4, 0, reinterpret_cast<rt::LPARAM>(d->ed2));
    EXPECT_EQ(d->Calls, (std::vector<std::string>{"F2 113 ed1", "F3 114 ed1", "F2 113 ed2", "F4 115 ed2"}));
    EXPECT_EQ(d->ActiveControl(), d->ed2); // the base operation focuses the control
    // Enter moves on from an edit, not from a memo or a grid.
    d->ed1->SetFocus();
    rt::input::PressKey(rt::VK_RETURN);
    EXPECT_EQ(d->ActiveControl(), d->mm1);
    rt::input::PressKey(rt::VK_RETURN);
    EXPECT_EQ(d->ActiveControl(), d->mm1);
    d->gr1->SetFocus();
    rt::input::PressKey(rt::VK_RETURN);
    EXPECT_EQ(d->ActiveControl(), d->gr1);
    d->Hide();
    rt::Free(d.get());
}

} // namespace
} // namespace kvx
