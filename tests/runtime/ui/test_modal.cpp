// Modal loops, close actions, released forms, the message queue and the dialog driver.
#include "ui/Dialogs.h"
#include "ui/Input.h"

#include <gtest/gtest.h>

namespace rt {
namespace {

// Test dialog whose every form event appends a word to Log, so tests can compare the exact order
// of show, click, close query, close and hide. AllowClose, Action and KeepOpenOnOk steer the
// handlers' answers.
class TfrmDialog : public TForm {
    KVRT_CLASS(TfrmDialog, TForm)
public:
    explicit TfrmDialog(TComponent* AOwner) : TForm(AOwner) {
        SetName("frmDialog");
        btnOk = New<TButton>(this);
        btnOk->SetName("btnOk");
        btnOk->SetParent(this);
        // With mrOk on the button, a click copies mrOk into the form's ModalResult before OnClick
        // runs, which is why OkClick logs "click(1)".
        btnOk->SetModalResult(mrOk);
        btnOk->OnClick = Handler<&TfrmDialog::OkClick>(this);
        edValue = New<TEdit>(this);
        edValue->SetName("edValue");
        edValue->SetParent(this);
        edValue->SetTop(40);
        OnCloseQuery = Handler<&TfrmDialog::FormCloseQuery>(this);
        OnClose = Handler<&TfrmDialog::FormClose>(this);
        OnShow = Handler<&TfrmDialog::FormShow>(this);
        OnHide = Handler<&TfrmDialog::FormHide>(this);
        OnDestroy = Handler<&TfrmDialog::FormDestroy>(this);
    }
    TButton* btnOk;
    TEdit* edValue;
    bool AllowClose = true;
    // Default caHide only hides the form on close; tests switch to caNone to refuse the close or
    // caFree to release the form.
    TCloseAction Action = caHide;
    bool KeepOpenOnOk = false;
    std::string Log;
    // Points at a string owned by the test, because the form and its own Log are gone by the time
    // OnDestroy's effect is checked.
    std::string* DestroyLog = nullptr;

    void OkClick(TObject*) {
        Log += "click(" + std::to_string(ModalResult()) + ") ";
        // Resetting to mrNone after the button set mrOk keeps the modal loop from ending on this
        // click.
        if (KeepOpenOnOk) SetModalResult(mrNone);
    }
    void FormCloseQuery(TObject*, bool& canClose) {
        Log += "query ";
        // Setting canClose to false makes every close attempt stop after "query" without reaching
        // OnClose.
        canClose = AllowClose;
    }
    void FormClose(TObject*, TCloseAction& action) {
        Log += "close ";
        action = Action;
    }
    void FormShow(TObject*) { Log += "show "; }
    void FormHide(TObject*) { Log += "hide "; }
    void FormDestroy(TObject*) {
        if (DestroyLog) *DestroyLog += "destroy ";
    }
};
KVRT_PUBLISHED(TfrmDialog) {}

// TearDown resets the shared dialog driver so modal handlers, queued answers and dialog records
// from one test never reach the next.
class Modal : public ::testing::Test {
protected:
    void TearDown() override { HeadlessDialogs()->Reset(); }
    THeadlessDialogDriver& Dialogs() { return *HeadlessDialogs(); }
};

// The handler is found by class name and runs while ShowModal is in its loop; controls are
// addressed by "formName/controlName" paths.
TEST_F(Modal, ScriptedHandlerFillsTheFormAndClicksOk) {
    TOwnedPtr<TfrmDialog> form(New<TfrmDialog>(nullptr));
    Dialogs().SetModalHandler("TfrmDialog", [](TCustomForm&) {
        input::TypeInto("frmDialog/edValue", "42");
        input::Click("frmDialog/btnOk");
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(form->edValue->Text(), "42");
    EXPECT_EQ(form->Log, "show click(1) query close hide ");
    EXPECT_FALSE(form->Visible());
    // The handler ended the loop with a result, so the driver has nothing to report as abandoned.
    EXPECT_TRUE(Dialogs().AbandonedForms().empty());
}

// With no handler registered, the driver closes the form with mrCancel and records the form's
// class name as abandoned, so the test ends instead of waiting forever.
TEST_F(Modal, WithoutAHandlerTheFormEndsWithCancelInsteadOfHanging) {
    TOwnedPtr<TfrmDialog> form(New<TfrmDialog>(nullptr));
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_EQ(form->Log, "show query close hide ");
    ASSERT_EQ(Dialogs().AbandonedForms().size(), 1u);
    EXPECT_EQ(Dialogs().AbandonedForms()[0], "TfrmDialog");
    // Even a form whose close checks refuse ends.
    form->AllowClose = false;
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_FALSE(form->Visible());
}

TEST_F(Modal, CloseQueryAndCaNoneKeepTheFormOpen) {
    TOwnedPtr<TfrmDialog> form(New<TfrmDialog>(nullptr));
    int attempt = 0;
    Dialogs().SetModalHandler("TfrmDialog", [&](TCustomForm& f) {
        auto& dlg = static_cast<TfrmDialog&>(f);
        dlg.AllowClose = false;
        input::Click(dlg.btnOk);
        EXPECT_TRUE(dlg.Visible()); // the loop has not run yet: closing happens after the handler returns
        ++attempt;
    });
    // The handler runs once; the refused close leaves the form open, so the driver abandons it.
    EXPECT_EQ(form->ShowModal(), mrCancel);
    // The handler is not called again after the refused close; the driver gives up instead.
    EXPECT_EQ(attempt, 1);
    EXPECT_NE(form->Log.find("click(1) query "), std::string::npos);

    form->Log.clear();
    form->AllowClose = true;
    form->Action = caNone;
    Dialogs().SetModalHandler("TfrmDialog", [](TCustomForm& f) { f.SetModalResult(mrYes); });
    EXPECT_EQ(form->ShowModal(), mrCancel); // caNone refused mrYes, then the driver gave up
    // Only the first 22 characters are checked: show, a close query, OnClose answering caNone, and
    // a second query that shows the driver retried before giving up; later entries are left
    // unchecked.
    EXPECT_EQ(form->Log.substr(0, 22), "show query close query");
}

TEST_F(Modal, ButtonModalResultIsCopiedBeforeOnClickWhichMayOverrideIt) {
    TOwnedPtr<TfrmDialog> form(New<TfrmDialog>(nullptr));
    form->KeepOpenOnOk = true;
    Dialogs().SetModalHandler("TfrmDialog", [](TCustomForm& f) {
        input::Click(static_cast<TfrmDialog&>(f).btnOk);
        // mrNone here comes from OkClick resetting the result after the click had copied mrOk in.
        EXPECT_EQ(f.ModalResult(), mrNone);
        EXPECT_TRUE(f.Visible());
        f.Close(); // on a modal form: only ModalResult := mrCancel
        EXPECT_EQ(f.ModalResult(), mrCancel);
    });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    // The single "click(1)" then "query close hide" shows that the click did not close the form;
    // only the later Close did.
    EXPECT_EQ(form->Log, "show click(1) query close hide ");
}

TEST_F(Modal, CaFreeReleasesTheFormAfterShowModalReturns) {
    std::string destroyLog;
    // A raw pointer, because with caFree the form's release, not the test, ends its life.
    auto* form = New<TfrmDialog>(nullptr);
    // watch turns false once the form is destroyed, letting the test see when the release happens.
    TComponentPtr<TfrmDialog> watch(form);
    form->DestroyLog = &destroyLog;
    form->Action = caFree;
    Dialogs().SetModalHandler("TfrmDialog", [](TCustomForm& f) { f.SetModalResult(mrOk); });
    EXPECT_EQ(form->ShowModal(), mrOk);
    ASSERT_TRUE(watch); // never destroyed during the events or inside ShowModal
    EXPECT_EQ(destroyLog, "");
    // The release was queued as a message, so only processing messages destroys the form.
    Application->ProcessMessages();
    EXPECT_FALSE(watch);
    EXPECT_EQ(destroyLog, "destroy ");
}

TEST_F(Modal, PostedCloseTakesEffectWhenMessagesAreProcessed) {
    TOwnedPtr<TfrmDialog> form(New<TfrmDialog>(nullptr));
    form->Show();
    form->Log.clear();
    // The close is only queued: the form must still be visible until the queue is processed.
    PostMessage(form->Handle(), WM_CLOSE);
    EXPECT_TRUE(form->Visible());
    Application->ProcessMessages();
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(form->Log, "query close hide ");
}

TEST_F(Modal, MessagesPostedToADestroyedControlAreDropped) {
    auto* form = New<TfrmDialog>(nullptr);
    // The handle value is kept so it can still be used after its control is gone.
    HWND wnd = form->edValue->Handle();
    EXPECT_TRUE(PostMessage(wnd, WM_USER + 10, 1, 2));
    // Freeing the form destroys the edit's window while a message for it is still queued.
    form->Free();
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_NO_THROW(Application->ProcessMessages());
    // Once the window is gone, posting fails and sending returns 0 instead of reaching a handler.
    EXPECT_FALSE(PostMessage(wnd, WM_USER + 10));
    EXPECT_EQ(SendMessage(wnd, WM_USER + 10), 0);
}

// Edit that records each WParam/LParam pair of the WM_USER + 10 message and answers it with 7.
class TLookupEdit : public TEdit {
    KVRT_CLASS(TLookupEdit, TEdit)
public:
    explicit TLookupEdit(TComponent* AOwner) : TEdit(AOwner) {}
    std::vector<std::pair<WPARAM, LPARAM>> Seen;
    void WMLookup(TMessage& m) {
        Seen.emplace_back(m.WParam, m.LParam);
        m.Result = 7;
    }
};
KVRT_PUBLISHED(TLookupEdit) {
    // Registers WMLookup in the class's message table for WM_USER + 10; no virtual override is
    // involved.
    P.Message<&TLookupEdit::WMLookup>(WM_USER + 10);
}

// Registers handlers for the same message and for WM_CHAR; passing TLookupEdit2's own ClassInfo to
// DispatchInherited makes dispatch continue from the class above it.
class TLookupEdit2 : public TLookupEdit {
    KVRT_CLASS(TLookupEdit2, TLookupEdit)
public:
    explicit TLookupEdit2(TComponent* AOwner) : TLookupEdit(AOwner) {}
    int Own = 0;
    void WMLookup2(TMessage& m) {
        ++Own;
        DispatchInherited(TLookupEdit2::ClassInfo(), m); // on to TLookupEdit's handler
    }
    void WMChar2(TMessage& m) {
        if (m.WParam == '-') return; // swallowed
        // Every other character goes on to the inherited WM_CHAR handling, so the edit still shows
        // it.
        DispatchInherited(TLookupEdit2::ClassInfo(), m);
    }
};
KVRT_PUBLISHED(TLookupEdit2) {
    P.Message<&TLookupEdit2::WMLookup2>(WM_USER + 10);
    P.Message<&TLookupEdit2::WMChar2>(WM_CHAR);
}

TEST_F(Modal, MessageHandlersPassMessagesOnToTheirAncestors) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    auto* edit = New<TLookupEdit2>(form.get());
    edit->SetParent(form.get());
    EXPECT_EQ(SendMessage(edit->Handle(), WM_USER + 10, 1, 2), 7);
    EXPECT_EQ(edit->Own, 1);
    // Own and Seen at 1 each show that the override and the ancestor's handler each ran exactly
    // once for one message.
    EXPECT_EQ(edit->Seen.size(), 1u);
    form->Show();
    input::TypeText("1-2");
    // Only the '-' was swallowed by WMChar2; the digits reached the edit's text.
    EXPECT_EQ(edit->Text(), "12");
}

TEST_F(Modal, SendAndPostReachTheClassMessageHandlers) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    auto* edit = New<TLookupEdit>(form.get());
    edit->SetParent(form.get());
    EXPECT_EQ(SendMessage(edit->Handle(), WM_USER + 10, 3, 4), 7);
    PostMessage(edit->Handle(), WM_USER + 10, 5, 6);
    // The sent message was handled at once, the posted one not yet.
    EXPECT_EQ(edit->Seen.size(), 1u);
    Application->ProcessMessages();
    ASSERT_EQ(edit->Seen.size(), 2u);
    // The second entry is the posted message, delivered only by ProcessMessages.
    EXPECT_EQ(edit->Seen[1].first, 5u);
}

TEST_F(Modal, MessageDialogsAreRecordedAndAnsweredFromTheQueueOrByDefault) {
    // With the answer queue empty, the driver answers Yes.
    EXPECT_EQ(MessageDlg("Save?", mtConfirmation, mbYesNoCancel), mrYes); // default: Yes
    Dialogs().PushAnswer(mrNo);
    EXPECT_EQ(MessageDlg("Save again?", mtConfirmation, mbYesNoCancel), mrNo);
    // A dialog whose only button is OK is answered mrOk.
    EXPECT_EQ(MessageDlg("Done", mtInformation, {mbOK}), mrOk);
    ShowMessage("plain");
    ASSERT_EQ(Dialogs().Dialogs().size(), 4u);
    const TDialogRecord& second = Dialogs().Dialogs()[1];
    EXPECT_EQ(second.Kind, "MessageDlg");
    EXPECT_EQ(second.Text, "Save again?");
    EXPECT_EQ(second.Type, mtConfirmation);
    EXPECT_EQ(second.Caption, "Confirm");
    EXPECT_EQ(second.Buttons, (std::vector<std::string>{"Yes", "No", "Cancel"}));
    EXPECT_EQ(second.Answer, mrNo);
    // ShowMessage's record, the fourth, takes the application title as its caption, while
    // MessageDlg with mtConfirmation gets "Confirm".
    EXPECT_EQ(Dialogs().Dialogs()[3].Caption, Application->Title());

    // An answer that is not a button of the dialog is a script error.
    Dialogs().PushAnswer(mrYes);
    // The queued mrYes is not a button of OK/Cancel, so the driver throws instead of returning it.
    EXPECT_THROW(MessageDlg("Continue?", mtWarning, mbOKCancel), EInvalidOperation);
}

TEST_F(Modal, CallersMayChangeTheMessageFormBeforeShowingIt) {
    // The caller owns this form and frees it after ShowModal; the record keeps the caption and
    // button captions as they were when it was shown.
    TMessageForm* dlg = CreateMessageDialog("Delete?", mtWarning, mbYesNo);
    dlg->SetCaption("frmX");
    dlg->FindButton(mrYes)->SetCaption("是(&Y)");
    Dialogs().PushAnswer(mrNo);
    EXPECT_EQ(dlg->ShowModal(), mrNo);
    dlg->Free();
    const TDialogRecord* r = Dialogs().LastDialog();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Caption, "frmX");
    EXPECT_EQ(r->ButtonCaptions[0], "是(&Y)");
}

TEST_F(Modal, MessageBoxFlagsGiveButtonsIconAndDefault) {
    // MB_DEFBUTTON2 makes the second button, Cancel, the default answer with no answer queued;
    // MB_ICONQUESTION is recorded as mtConfirmation.
    EXPECT_EQ(MessageBox(0, "Retry?", "Title", MB_RETRYCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2), IDCANCEL);
    const TDialogRecord* r = Dialogs().LastDialog();
    EXPECT_EQ(r->Kind, "MessageBox");
    EXPECT_EQ(r->Type, mtConfirmation);
    EXPECT_EQ(r->Buttons, (std::vector<std::string>{"Retry", "Cancel"}));
    Dialogs().PushAnswer(IDRETRY);
    EXPECT_EQ(Application->MessageBox("Again", "T", MB_RETRYCANCEL), IDRETRY);
}

TEST_F(Modal, ExceptionsFromUserActionsBecomeErrorDialogs) {
    TOwnedPtr<TfrmDialog> form(New<TfrmDialog>(nullptr));
    // A notify event built from a plain thunk with null data, so the throw needs no handler
    // object.
    form->btnOk->OnClick = TNotifyEvent(
        TNotifyEvent::Thunk([](void*, TObject*) { throw EConvertError("'x' is not a valid integer value"); }),
        nullptr);
    form->Show();
    input::Click(form->btnOk);
    const TDialogRecord* r = Dialogs().LastDialog();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Type, mtError);
    // The exception's message is shown with a period added.
    EXPECT_EQ(r->Text, "'x' is not a valid integer value.");
}

TEST_F(Modal, InputBehindAModalFormIsAScriptError) {
    TOwnedPtr<TfrmDialog> owner(New<TfrmDialog>(nullptr));
    owner->Show();
    TOwnedPtr<TfrmDialog> dialog(New<TfrmDialog>(nullptr));
    dialog->SetName("frmDialog2");
    bool threw = false;
    Dialogs().SetModalHandler("TfrmDialog", [&](TCustomForm&) {
        try {
            // While the dialog is modal, a click on a control of another form is refused with
            // EInvalidOperation.
            input::Click(owner->btnOk);
        } catch (const EInvalidOperation&) {
            threw = true;
        }
    });
    dialog->ShowModal();
    EXPECT_TRUE(threw);
    // Once ShowModal returns, the owner form is active again.
    EXPECT_EQ(Screen->ActiveForm(), owner.get()); // the owner is active again
}

} // namespace
} // namespace rt
