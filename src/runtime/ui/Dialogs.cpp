/*
 * Builds message dialogs as real forms and runs them, and supplies the headless driver that
 * answers dialogs by script. CreateMessageDialog lays out a label and one button per requested
 * TMsgDlgBtn. MessageDlgPos shows that form modally and frees it on both paths. MessageBox builds
 * a TDialogRecord straight from its flag bits and hands it to the backend. The active driver sits
 * in one function-local slot that starts as a headless driver; the headless driver answers from
 * its FAnswers queue, records each dialog in FDialogs, and for other modal forms runs a handler
 * looked up by upper-cased class name.
 */
#include "ui/Dialogs.h"

#include "core/SysUtils.h"

#include <algorithm>

namespace rt {

namespace {

// The slot is filled on first use. SetDialogDriver swaps into this same slot, so DialogDriver
// refers to a different object after a swap.
std::unique_ptr<TDialogDriver>& ActiveDriver() {
    static std::unique_ptr<TDialogDriver> driver = std::make_unique<THeadlessDialogDriver>();
    return driver;
}

// An ampersand marks the accelerator letter; OK and Cancel have none. A value outside the enum
// gives an empty caption.
const char* ButtonCaption(TMsgDlgBtn b) {
    switch (b) {
    case mbYes:
        return "&Yes";
    case mbNo:
        return "&No";
    case mbOK:
        return "OK";
    case mbCancel:
        return "Cancel";
    case mbAbort:
        return "&Abort";
    case mbRetry:
        return "&Retry";
    case mbIgnore:
        return "&Ignore";
    case mbAll:
        return "&All";
    case mbNoToAll:
        return "N&o to All";
    case mbYesToAll:
        return "Yes to &All";
    case mbHelp:
        return "&Help";
    }
    return "";
}

// mtCustom gives null, so CreateMessageDialog uses the application's title instead.
const char* TypeTitle(TMsgDlgType t) {
    switch (t) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirm";
    case mtCustom:
        break;
    }
    return nullptr;
}

} // namespace

const char* MsgDlgButtonName(TMsgDlgBtn b) {
    switch (b) {
    case mbYes:
        return "Yes";
    case mbNo:
        return "No";
    case mbOK:
        return "OK";
    case mbCancel:
        return "Cancel";
    case mbAbort:
        return "Abort";
    case mbRetry:
        return "Retry";
    case mbIgnore:
        return "Ignore";
    case mbAll:
        return "All";
    case mbNoToAll:
        return "NoToAll";
    case mbYesToAll:
        return "YesToAll";
    case mbHelp:
        return "Help";
    }
    return "";
}

// mbHelp carries mrNone, the same value a form has while it has no result.
TModalResult MsgDlgButtonResult(TMsgDlgBtn b) {
    switch (b) {
    case mbYes:
        return mrYes;
    case mbNo:
        return mrNo;
    case mbOK:
        return mrOk;
    case mbCancel:
        return mrCancel;
    case mbAbort:
        return mrAbort;
    case mbRetry:
        return mrRetry;
    case mbIgnore:
        return mrIgnore;
    case mbAll:
        return mrAll;
    case mbNoToAll:
        return mrNoToAll;
    case mbYesToAll:
        return mrYesToAll;
    case mbHelp:
        return mrNone;
    }
    return mrNone;
}

// --- TMessageForm ---

KVRT_PUBLISHED(TMessageForm) {}

TMessageForm::TMessageForm(TComponent* AOwner) : TForm(AOwner) {
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
}

// Returns the first button whose ModalResult equals result, or null; RunMessageForm then sets the
// form's ModalResult directly.
TButton* TMessageForm::FindButton(TModalResult result) const {
    for (TButton* b : FButtons)
        if (b->ModalResult() == result) return b;
    return nullptr;
}

TMessageForm* CreateMessageDialog(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons) {
    // The form is owned by Application; an exception during layout frees it before rethrowing, so
    // no half-built dialog is left.
    auto* form = New<TMessageForm>(Application);
    try {
        form->FType = type;
        const char* title = TypeTitle(type);
        form->SetCaption(title ? title : Application->Title());
        form->FMessage = New<TLabel>(form);
        form->FMessage->SetName("Message");
        form->FMessage->SetParent(form);
        form->FMessage->SetCaption(msg);
        form->FMessage->SetBounds(16, 16, form->FMessage->Width(), form->FMessage->Height());
        // mbHelp serves as "neither OK nor Yes": in that case the loop makes the first button it
        // creates the default.
        TMsgDlgBtn defaultButton = buttons.Contains(mbOK) ? mbOK : buttons.Contains(mbYes) ? mbYes : mbHelp;
        // The cancel flag is set later only if the chosen button was requested, so a dialog
        // without Cancel, No or OK has no cancel button.
        TMsgDlgBtn cancelButton = buttons.Contains(mbCancel) ? mbCancel
                                  : buttons.Contains(mbNo)   ? mbNo
                                                             : mbOK;
        bool defaultSet = false;
        int x = 16;
        int y = form->FMessage->Top() + form->FMessage->Height() + 16;
        // Buttons are created in enum order, starting at x 16 below the label, each 75 wide, with
        // x advancing by 83. Example: mbYesNoCancel places buttons at 16, 99 and 182 and leaves x
        // at 265.
        for (int i = mbYes; i <= mbHelp; ++i) {
            auto b = static_cast<TMsgDlgBtn>(i);
            if (!buttons.Contains(b)) continue;
            auto* button = New<TButton>(form);
            button->SetName(MsgDlgButtonName(b));
            button->SetParent(form);
            button->SetCaption(ButtonCaption(b));
            button->SetModalResult(MsgDlgButtonResult(b));
            button->SetBounds(x, y, 75, 25);
            x += 83;
            if (b == defaultButton || (defaultButton == mbHelp && !defaultSet)) {
                button->SetDefault(true);
                defaultSet = true;
                form->SetActiveControl(button);
            }
            if (b == cancelButton && buttons.Contains(cancelButton)) button->SetCancel(true);
            form->FButtons.push_back(button);
        }
        if (!defaultSet && !form->FButtons.empty()) {
            form->FButtons.front()->SetDefault(true);
            form->SetActiveControl(form->FButtons.front());
        }
        // The client width fits the button row plus 8, or the label plus 40 if that is wider;
        // three buttons leave x at 265, giving at least 273. The height is the row's top plus the
        // 25-pixel button and a 16-pixel margin.
        int width = std::max(x + 8, form->FMessage->Width() + 40);
        form->SetClientWidth(width);
        form->SetClientHeight(y + 25 + 16);
    } catch (...) {
        form->Free();
        throw;
    }
    return form;
}

// helpCtx is unnamed and ignored. A negative x or y leaves the screen-centred position for that
// axis. The result is copied out before the form is freed.
int MessageDlgPos(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int, int x, int y) {
    TMessageForm* form = CreateMessageDialog(msg, type, buttons);
    int result;
    try {
        if (x >= 0) form->SetLeft(x);
        if (y >= 0) form->SetTop(y);
        result = form->ShowModal();
    } catch (...) {
        form->Free();
        throw;
    }
    form->Free();
    return result;
}

int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx) {
    return MessageDlgPos(msg, type, buttons, helpCtx, -1, -1);
}

// mtCustom makes the caption the application's title.
void ShowMessage(const std::string& msg) {
    MessageDlgPos(msg, mtCustom, {mbOK}, 0, -1, -1);
}

int MessageBox(HWND, const std::string& text, const std::string& caption, int flags) {
    TDialogRecord record;
    record.Kind = "MessageBox";
    record.Caption = caption;
    record.Text = text;
    // Bits 0xF0 choose the icon, bits 0xF the button set, and bits 0xF00 the default button; icon
    // values not listed map to mtCustom.
    switch (flags & 0xF0) {
    case MB_ICONHAND:
        record.Type = mtError;
        break;
    case MB_ICONQUESTION:
        record.Type = mtConfirmation;
        break;
    case MB_ICONEXCLAMATION:
        record.Type = mtWarning;
        break;
    case MB_ICONASTERISK:
        record.Type = mtInformation;
        break;
    default:
        record.Type = mtCustom;
        break;
    }
    std::vector<std::pair<const char*, int>> buttons;
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        buttons = {{"OK", IDOK}, {"Cancel", IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{"Abort", IDABORT}, {"Retry", IDRETRY}, {"Ignore", IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{"Yes", IDYES}, {"No", IDNO}, {"Cancel", IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{"Yes", IDYES}, {"No", IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{"Retry", IDRETRY}, {"Cancel", IDCANCEL}};
        break;
    default:
        buttons = {{"OK", IDOK}};
        break;
    }
    for (auto& [name, result] : buttons) {
        // Names and captions are the same plain words here, unlike MessageDlg, whose captions
        // carry accelerators.
        record.Buttons.emplace_back(name);
        record.ButtonCaptions.emplace_back(name);
        record.Results.push_back(result);
    }
    // MB_DEFBUTTON2 (0x100) gives index 1, so MB_YESNO|MB_DEFBUTTON2 defaults to IDNO. An index
    // past the button count, such as MB_DEFBUTTON3 with MB_OK, falls back to the first button.
    size_t def = static_cast<size_t>((flags & 0xF00) >> 8);
    record.DefaultResult = record.Results[def < record.Results.size() ? def : 0];
    return Backend().MessageBox(record);
}

// --- drivers ---

TDialogDriver& DialogDriver() {
    return *ActiveDriver();
}

// A null driver is replaced by a fresh headless one, so the slot is never empty. After the swap
// the argument holds the previous driver, which passes to the caller.
std::unique_ptr<TDialogDriver> SetDialogDriver(std::unique_ptr<TDialogDriver> driver) {
    if (!driver) driver = std::make_unique<THeadlessDialogDriver>();
    std::swap(driver, ActiveDriver());
    return driver;
}

// Null while a driver that is not headless is installed.
THeadlessDialogDriver* HeadlessDialogs() {
    return dynamic_cast<THeadlessDialogDriver*>(&DialogDriver());
}

bool ModalLoopStep(TCustomForm& form) {
    Application->ProcessMessages();
    return ModalMayClose(form);
}

// The order matters. A terminating application first cancels a form that has no result. A hidden
// form may always close, getting mrCancel if it had no result. Otherwise CloseModal runs the close
// checks, and the form stays open if its ModalResult is mrNone afterwards.
bool ModalMayClose(TCustomForm& form) {
    if (Application->Terminated() && form.ModalResult() == mrNone) form.SetModalResult(mrCancel);
    if (!form.Visible()) {
        if (form.ModalResult() == mrNone) form.SetModalResult(mrCancel);
        return true;
    }
    if (form.ModalResult() == mrNone) return false;
    form.CloseModal();
    return form.ModalResult() != mrNone;
}

// Takes the next scripted answer, or the dialog's default when the queue is empty. An answer that
// is not among Results is consumed and recorded with that Answer before EInvalidOperation is
// thrown, so Dialogs() still shows the failing dialog.
int THeadlessDialogDriver::Answer(TDialogRecord& record) {
    int answer = record.DefaultResult;
    if (!FAnswers.empty()) {
        answer = FAnswers.front();
        FAnswers.pop_front();
        if (std::find(record.Results.begin(), record.Results.end(), answer) == record.Results.end()) {
            record.Answer = answer;
            FDialogs.push_back(record);
            throw EInvalidOperation("Scripted answer " + std::to_string(answer) +
                                    " is not a button of the dialog \"" + record.Text + "\"");
        }
    }
    record.Answer = answer;
    FDialogs.push_back(record);
    return answer;
}

int THeadlessDialogDriver::MessageBox(TDialogRecord& record) {
    return Answer(record);
}

void THeadlessDialogDriver::RunMessageForm(TMessageForm& form) {
    TDialogRecord record;
    record.Kind = "MessageDlg";
    record.Caption = form.Caption();
    // A form without a label records empty text.
    record.Text = form.Message() ? form.Message()->Caption() : std::string();
    record.Type = form.DialogType();
    for (TButton* b : form.Buttons()) {
        record.Buttons.push_back(b->Name());
        record.ButtonCaptions.push_back(b->Caption());
        record.Results.push_back(b->ModalResult());
        // DefaultResult comes from the button flagged Default; with none flagged it stays 0, which
        // Answer returns when no answer is queued.
        if (b->Default()) record.DefaultResult = b->ModalResult();
    }
    int answer = Answer(record);
    // The chosen button goes through its own click handling. An answer without a matching button
    // becomes the form's ModalResult directly.
    if (TButton* b = form.FindButton(answer))
        b->Click();
    else
        form.SetModalResult(answer);
}

// Gives the form one turn of scripted action and then one loop step. A form still open is logged
// as abandoned by class name and cancelled. If its close checks still refuse, mrCancel is set
// again and the driver returns rather than loop.
void THeadlessDialogDriver::RunModal(TCustomForm& form) {
    if (auto* messageForm = dynamic_cast<TMessageForm*>(&form)) {
        RunMessageForm(*messageForm);
    } else {
        RunModalHandler(form);
    }
    if (ModalLoopStep(form)) return;
    // Nothing closed the form: the user walks away with the close box.
    FAbandoned.push_back(form.ClassName());
    form.SetModalResult(mrCancel);
    if (ModalLoopStep(form)) return;
    form.SetModalResult(mrCancel); // the close checks refused; a script cannot do better, so end anyway
}

bool THeadlessDialogDriver::RunModalHandler(TCustomForm& form) {
    // Walks from the form's class up through Parent(), so the nearest registered class wins. Names
    // are upper-cased to match the keys SetModalHandler stores.
    for (TClass c = form.ClassType(); c; c = c->Parent()) {
        auto it = FHandlers.find(UpperCase(c->Name()));
        if (it == FHandlers.end()) continue;
        TModalHandler handler = it->second; // a copy: the handler may change the registrations
        handler(form);
        return true;
    }
    return false;
}

void THeadlessDialogDriver::SetModalHandler(const std::string& className, TModalHandler handler) {
    FHandlers[UpperCase(className)] = std::move(handler);
}

void THeadlessDialogDriver::RemoveModalHandler(const std::string& className) {
    FHandlers.erase(UpperCase(className));
}

// Clears the script state only; the installed driver stays the same object.
void THeadlessDialogDriver::Reset() {
    FAnswers.clear();
    FHandlers.clear();
    FDialogs.clear();
    FAbandoned.clear();
}

} // namespace rt
