/*
 * Carries out the session's FormDriver calls on the runtime: control verbs go straight to the
 * runtime's simulated input by path, and dialogs go through a SessionDialogDriver installed for
 * this object's lifetime. That dialog driver answers like the headless one and reports dialogs and
 * closed modal forms to the observer. Modal scripts wait in per-class queues keyed by upper-case
 * class name; a handler installed per class pops and runs the next one when a form of that class
 * runs modally.
 */
#include "RuntimeFormDriver.h"

#include "core/SysUtils.h"
#include "ui/Backend.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "ui/Grids.h"
#include "ui/Input.h"
#include "ui/Menus.h"

namespace kvx::host {
namespace {

const char* DialogTypeName(rt::TMsgDlgType type) {
    switch (type) {
    case rt::mtWarning:
        return "warning";
    case rt::mtError:
        return "error";
    case rt::mtInformation:
        return "information";
    case rt::mtConfirmation:
        return "confirmation";
    // Dialog types outside these four are reported as custom.
    default:
        return "custom";
    }
}

rt::TShiftState ShiftOf(const KeyStroke& keys) {
    rt::TShiftState shift;
    if (keys.Shift) shift.Include(rt::ssShift);
    if (keys.Ctrl) shift.Include(rt::ssCtrl);
    if (keys.Alt) shift.Include(rt::ssAlt);
    return shift;
}

} // namespace

// Answers like the headless driver and reports every message dialog and every modal form it ended.
class SessionDialogDriver : public rt::THeadlessDialogDriver {
public:
    // Reads the owner's observer through a reference, so a later SetObserver is seen at once.
    explicit SessionDialogDriver(const FormDriver::Observer& observer) : FObserver(observer) {}

    int MessageBox(rt::TDialogRecord& record) override {
        const int answer = rt::THeadlessDialogDriver::MessageBox(record);
        Report(record);
        return answer;
    }

    // A message form is reported from the last record the base class kept, and only if this run
    // added one; any other form reports its class and modal result.
    void RunModal(rt::TCustomForm& form) override {
        const size_t before = Dialogs().size();
        const bool messageForm = dynamic_cast<rt::TMessageForm*>(&form) != nullptr;
        rt::THeadlessDialogDriver::RunModal(form);
        if (messageForm) {
            if (Dialogs().size() > before) Report(Dialogs().back());
        } else if (FObserver.ModalClosed) {
            FObserver.ModalClosed(form.ClassName(), form.ModalResult());
        }
    }

private:
    void Report(const rt::TDialogRecord& record) const {
        if (FObserver.DialogShown)
            FObserver.DialogShown(DialogTypeName(record.Type), record.Text, record.Answer);
    }

    const FormDriver::Observer& FObserver;
};

RuntimeFormDriver::RuntimeFormDriver() {
    // The runtime takes ownership of the driver, so FDialogs is a borrowed pointer kept for
    // queueing answers and handlers.
    auto driver = std::make_unique<SessionDialogDriver>(FObserver);
    FDialogs = driver.get();
    FPrevious = rt::SetDialogDriver(std::move(driver));
}

RuntimeFormDriver::~RuntimeFormDriver() {
    // Puts back the dialog driver installed before this object.
    rt::SetDialogDriver(std::move(FPrevious));
}

void RuntimeFormDriver::SetObserver(Observer observer) {
    FObserver = std::move(observer);
}

void RuntimeFormDriver::Focus(const std::string& path) {
    rt::input::Focus(path);
}

void RuntimeFormDriver::SetText(const std::string& path, const std::string& text) {
    rt::input::Control(path)->SetText(text);
}

void RuntimeFormDriver::Type(const std::string& path, const std::string& text) {
    rt::input::TypeInto(path, text);
}

void RuntimeFormDriver::Key(const std::string& path, const KeyStroke& keys) {
    // The key goes to the focused control, so the path is focused first.
    rt::input::Focus(path);
    rt::input::PressKey(keys.Key, ShiftOf(keys));
}

void RuntimeFormDriver::Click(const std::string& path) {
    // A menu item is chosen, as a click on it in its open menu would.
    if (dynamic_cast<rt::TMenuItem*>(rt::FindComponentByPath(path)))
        rt::input::ChooseMenuItem(path);
    else
        rt::input::Click(path);
}

void RuntimeFormDriver::Check(const std::string& path, bool checked) {
    rt::input::Check(path, checked);
}

void RuntimeFormDriver::ChooseIndex(const std::string& path, int index) {
    rt::input::ChooseItem(path, index);
}

void RuntimeFormDriver::ChooseText(const std::string& path, const std::string& item) {
    rt::input::ChooseItem(path, item);
}

void RuntimeFormDriver::Close(const std::string& path) {
    rt::input::CloseForm(path);
}

void RuntimeFormDriver::DoubleClick(const std::string& path) {
    rt::input::DoubleClick(path);
}

void RuntimeFormDriver::ChooseMenu(const std::string& path) {
    rt::input::ChooseMenuItem(path);
}

void RuntimeFormDriver::EditItemCaption(const std::string& path, int index, const std::string& text) {
    rt::input::EditItemCaption(path, index, text);
}

void RuntimeFormDriver::ClickCell(const std::string& path, int col, int row) {
    rt::input::ClickCell(path, col, row);
}

void RuntimeFormDriver::ClickEditButton(const std::string& path) {
    rt::input::ClickEditButton(path);
}

void RuntimeFormDriver::SavePicture(const std::string& path, const std::string& file) {
    auto* form = dynamic_cast<rt::TCustomForm*>(rt::input::Control(path));
    // Only a form has a picture; any other control raises.
    if (!form) throw rt::EInvalidOperation(path + " is no form");
    if (!rt::Backend().SavePicture(*form, file))
        throw rt::EInvalidOperation("no picture of " + path + " (the windows are not drawn, or " + file +
                                    " cannot be written)");
}

void RuntimeFormDriver::ProcessMessages() {
    rt::Application->ProcessMessages();
}

std::string RuntimeFormDriver::Text(const std::string& path) {
    rt::TControl* control = rt::input::Control(path);
    if (auto* list = dynamic_cast<rt::TCustomListView*>(control)) {
        std::string text;
        for (int i = 0; i < list->Items()->Count(); ++i) text += list->Items()->Item(i)->Caption() + "|";
        return text;
    }
    // E.g. a grid of 2 columns and 2 rows holding a, b and c, d gives "a|b|\nc|d|\n".
    if (auto* grid = dynamic_cast<rt::TStringGrid*>(control)) {
        std::string text;
        for (int r = 0; r < grid->RowCount(); ++r) {
            for (int c = 0; c < grid->ColCount(); ++c) text += grid->Cells(c, r) + "|";
            text += "\n";
        }
        return text;
    }
    // Any other control answers its own text.
    return control->GetText();
}

void RuntimeFormDriver::QueueDialogAnswer(int modalResult) {
    FDialogs->PushAnswer(modalResult);
}

void RuntimeFormDriver::InstallHandler(const std::string& formClass) {
    const std::string key = rt::UpperCase(formClass);
    // Called on every queue for the class; the handler looks up by upper-case key, so class names
    // differing only in case share one queue.
    FDialogs->SetModalHandler(formClass, [this, key](rt::TCustomForm&) { RunNextScript(key); });
}

void RuntimeFormDriver::RunNextScript(const std::string& key) {
    auto it = FScripts.find(key);
    if (it == FScripts.end() || it->second.empty()) return; // nobody acts: the driver ends it with cancel
    // Moved out and popped before it runs, so a body that shows the same class modally again takes
    // the next script.
    ModalScript script = std::move(it->second.front());
    it->second.pop_front();
    script.Body();
}

void RuntimeFormDriver::QueueModalScript(const std::string& formClass, std::function<void()> body) {
    // Scripts queue in order, each taken by one modal showing of the class.
    FScripts[rt::UpperCase(formClass)].push_back({FNextId++, std::move(body)});
    InstallHandler(formClass);
}

rt::Variant RuntimeFormDriver::RunModal(uintptr_t formHandle, const std::function<rt::Variant()>& showModal,
                                        std::function<void()> body, bool& bodyRan) {
    bodyRan = false;
    auto* form = dynamic_cast<rt::TCustomForm*>(rt::FindControl(formHandle));
    // Without a form for the handle, showModal runs with no body and bodyRan stays false.
    if (!form) return showModal();
    const std::string key = rt::UpperCase(form->ClassName());
    const int id = FNextId++;
    // Put at the front, ahead of scripts queued by onmodal, so the first modal showing of that
    // class runs it; bodyRan is set once it starts.
    FScripts[key].push_front({id, [&bodyRan, body = std::move(body)] {
                                  bodyRan = true;
                                  body();
                              }});
    InstallHandler(form->ClassName());
    rt::Variant result;
    try {
        result = showModal();
    } catch (...) {
        // If showModal raises, a body that never ran is still at the front and is removed by its
        // Id, so no later showing runs it.
        auto& queue = FScripts[key];
        if (!queue.empty() && queue.front().Id == id) queue.pop_front();
        throw;
    }
    auto& queue = FScripts[key];
    // Same removal when showModal returns without that class running modally; a body that ran was
    // already popped.
    if (!queue.empty() && queue.front().Id == id) queue.pop_front();
    return result;
}

} // namespace kvx::host
