/*
 * Runs a parsed script against one controller of a loaded module, writing a log line per step to
 * the output stream and failures to the error stream. Run walks the commands through RunBlock and
 * RunCommand: module verbs go to the controller, form verbs to the FormDriver, and service verbs
 * to the inbox and job functions. An exception from a command is logged and held as the pending
 * error, which only an expect error as the very next command may consume; otherwise it becomes a
 * failure. Events and dialog texts arrive through callbacks and are queued for later expects. Run
 * answers 0 with no failures and 1 otherwise.
 */
#include "HostSession.h"

#include "HostInbox.h"
#include "HostJobs.h"
#include "ValueText.h"
#include "os/DynLib.h"

#include <filesystem>

namespace kvx::host {
namespace {

std::string ExceptionText(const std::exception& e) {
    return e.what();
}

} // namespace

HostSession::HostSession(std::shared_ptr<const HostDatabase> db, FormDriver& driver, std::ostream& out,
                         std::ostream& err)
    : FDb(std::move(db)), FDriver(driver), FOut(out), FErr(err),
      FApp(std::make_shared<HostApp>(FDb, [this](const std::string& line) { FOut << line << '\n'; })) {
    // Registers callbacks that log each dialog and each closed modal form; dialog texts are also
    // queued in FDialogs, which expect dialog consumes in arrival order.
    FormDriver::Observer observer;
    observer.DialogShown = [this](const std::string& type, const std::string& text, int answer) {
        FOut << "dialog " << type << ' ' << QuoteText(text) << " -> "
             << DialogButtonName(static_cast<DialogButton>(answer)) << '\n';
        FDialogs.push_back(text);
    };
    observer.ModalClosed = [this](const std::string& formClass, int modalResult) {
        FOut << "modal " << formClass << " -> " << modalResult << '\n';
    };
    FDriver.SetObserver(std::move(observer));
}

HostSession::~HostSession() {
    // Clears the callbacks so the driver holds no lambdas capturing this once the session is gone.
    FDriver.SetObserver({});
}

int HostSession::Run(const Script& script) {
    FScriptFile = script.File;
    // FScriptDir lets ResolveModulePath find modules next to the script.
    FScriptDir = std::filesystem::path(script.File).parent_path().string();
    RunBlock(script.Commands);
    // Turns an error raised by the last command, with no expect error after it, into a failure
    // before the exit code is taken.
    CheckPendingError();
    if (FController) FreeController();
    FOut.flush();
    return FFailures == 0 ? 0 : 1;
}

void HostSession::RunBlock(const std::vector<ScriptCommand>& commands) {
    for (const ScriptCommand& cmd : commands) {
        // A fatal failure sets FStopped, which ends this block and, because every enclosing
        // RunBlock checks it too, the blocks around it.
        if (FStopped) return;
        // Before every command except expect error, an error left by the previous command becomes
        // a failure; expect error itself reads FPendingError instead.
        if (!(cmd.Kind == Verb::Expect && cmd.Expect == ExpectKind::Error)) CheckPendingError();
        RunCommand(cmd);
    }
}

void HostSession::RunCommand(const ScriptCommand& cmd) {
    switch (cmd.Kind) {
    case Verb::Load:
        Load(cmd);
        break;
    case Verb::Free:
        // Inside a modal body the controller's ShowModal is still running beneath, so freeing the
        // controller there is refused and stops the script.
        if (FModalDepth > 0)
            Fatal(cmd.Line, "free: not inside a modal block (the controller's ShowModal is still running)");
        else if (HaveController(cmd, "free"))
            FreeController();
        break;
    case Verb::HostApp:
        if (HaveController(cmd, "hostapp"))
            FController->HostApp = cmd.Flag ? rt::Variant(rt::DispatchPtr(FApp)) : rt::Variant();
        break;
    case Verb::Events:
        if (HaveController(cmd, "events"))
            FController->OnEvent = cmd.Flag ? TDLLEvent(&EventThunk, this) : TDLLEvent();
        break;
    case Verb::Params:
        FParams = cmd.Values;
        break;
    case Verb::Call:
        Call(cmd);
        break;
    case Verb::Modal:
        Modal(cmd);
        break;
    case Verb::OnModal: {
        // Keeps a pointer into cmd rather than a copy, so cmd's body must still exist when a form
        // of that class later runs modally.
        const std::vector<ScriptCommand>* body = &cmd.Body;
        FDriver.QueueModalScript(cmd.Path, [this, body] {
            RunBlock(*body);
            // Checked inside the modal loop so an error left by the body's last command fails
            // here, instead of being consumed by an expect error after the block.
            CheckPendingError();
        });
        break;
    }
    case Verb::Answer:
        FDriver.QueueDialogAnswer(cmd.Number);
        break;
    case Verb::Lookup:
        // Queues cmd.Value as an answer on the window F2Window returns.
        FApp->F2Window()->QueueAnswer(cmd.Value);
        break;
    case Verb::Expect:
        Expect(cmd);
        break;
    case Verb::Echo:
        FOut << "echo " << cmd.Path << '\n';
        break;
    case Verb::Messages:
        // The host's own service: needs no module, only the application server of the configuration.
        try {
            ShowInbox(cmd.Path, FOut);
        } catch (const InboxError& e) {
            // An inbox error is held as the pending error like any raising command.
            Raised(cmd.Line, "messages " + QuoteText(cmd.Path), e.what());
        }
        break;
    case Verb::Jobs:
        try {
            // Only the jobs listing reads the database, given as a raw pointer that FDb keeps
            // alive.
            ShowJobs(cmd.Path, cmd.Flag, FOut, FDb.get());
        } catch (const HostServerError& e) {
            Raised(cmd.Line, "jobs " + QuoteText(cmd.Path), e.what());
        }
        break;
    case Verb::JobRuns:
        try {
            ShowJobRuns(cmd.Path, cmd.Text, FOut);
        } catch (const HostServerError& e) {
            Raised(cmd.Line, "job-runs " + QuoteText(cmd.Path) + " " + cmd.Text, e.what());
        }
        break;
    case Verb::Job: {
        // cmd.Number carries the job action as its enum value.
        const auto action = static_cast<JobAction>(cmd.Number);
        try {
            ActOnJob(cmd.Path, cmd.Text, action, FOut);
        } catch (const HostServerError& e) {
            Raised(cmd.Line,
                   std::string("job ") + JobActionName(action) + " " + QuoteText(cmd.Path) + " " + cmd.Text,
                   e.what());
        }
        break;
    }
    default:
        FormAction(cmd);
        break;
    }
}

std::string HostSession::ResolveModulePath(const std::string& path) const {
    namespace fs = std::filesystem;
    const fs::path p(path);
    if (p.is_absolute()) return path;
    for (const std::string& dir : {FScriptDir, FProgramDir}) {
        if (dir.empty()) continue;
        const fs::path candidate = fs::path(dir) / p;
        std::error_code ec;
        if (fs::exists(candidate, ec)) return candidate.string();
    }
    return path;
}

void HostSession::RunModalBody(const std::vector<ScriptCommand>& commands) {
    // FModalDepth counts nested modal bodies so load and free can refuse while ShowModal is
    // active.
    ++FModalDepth;
    RunBlock(commands);
    // Checked before the depth drops, so a stray error is reported from within the body.
    CheckPendingError();
    --FModalDepth;
}

void HostSession::Load(const ScriptCommand& cmd) {
    if (FModalDepth > 0) {
        Fatal(cmd.Line, "load: not inside a modal block");
        return;
    }
    if (FController) {
        Fatal(cmd.Line, "load: a controller is held already; free it first");
        return;
    }
    TGetControllerProc getController = nullptr;
    // When FControllerSource is set it supplies the controller and no library is loaded.
    if (!FControllerSource) {
        const std::string file = ResolveModulePath(cmd.Path);
        rt::HMODULE module = rt::LoadLibrary(file);
        if (!module) {
            Fatal(cmd.Line, "cannot load module " + file + ": " + rt::LastLibraryError());
            return;
        }
        getController = rt::GetProcAddressAs<TGetControllerProc>(module, GetControllerProcName);
        if (!getController) {
            Fatal(cmd.Line, "module " + file + " does not export GetController");
            return;
        }
        // A library whose classes or form resources clashed while it loaded is not used (it stays
        // loaded: its registrations point into it).
        const std::vector<std::string> clashes =
            rt::RegistrationErrors(rt::ModuleOf(reinterpret_cast<const void*>(getController)));
        if (!clashes.empty()) {
            Fatal(cmd.Line, "module " + file + ": " + clashes.front());
            return;
        }
    }
    // Written before GetController runs, so any output of that call follows it.
    FOut << "module " << QuoteText(cmd.Path) << '\n';
    try {
        FController = FControllerSource ? FControllerSource() : getController();
    } catch (const std::exception& e) {
        Raised(cmd.Line, "call GetController", ExceptionText(e));
        return;
    }
    // A null controller is fatal: every later controller verb would need one.
    if (!FController) {
        Fatal(cmd.Line, "GetController answered no controller");
        return;
    }
    // A fresh controller gets the host application and the event callback at once; hostapp and
    // events can later clear or restore them.
    FController->HostApp = rt::Variant(rt::DispatchPtr(FApp));
    FController->OnEvent = TDLLEvent(&EventThunk, this);
}

void HostSession::FreeController() {
    TDLLBaseController* controller = FController;
    try {
        controller->Free();
    } catch (const std::exception& e) {
        FController = nullptr;
        Raised(0, "free", ExceptionText(e));
        return;
    }
    FController = nullptr;
    FOut << "free\n";
}

bool HostSession::HaveController(const ScriptCommand& cmd, const std::string& what) {
    if (FController) return true;
    // A missing controller is fatal, stopping the script.
    Fatal(cmd.Line, what + ": no controller: load a module first");
    return false;
}

void HostSession::Call(const ScriptCommand& cmd) {
    const std::string what = std::string("call ") + ControllerOpName(cmd.Op);
    if (!HaveController(cmd, what)) return;
    TDLLBaseController& c = *FController;
    // Both results are reset first, so an expect return or out after a raising call compares
    // against an empty value, not a stale one.
    FLastReturn = rt::Variant();
    FLastOut = rt::Variant();
    bool hasResult = true;
    bool hasOut = false;
    try {
        switch (cmd.Op) {
        case ControllerOp::GetVersion:
            FLastReturn = rt::Variant(c.GetVersion());
            break;
        case ControllerOp::GetVisible:
            FLastReturn = rt::Variant(static_cast<int>(c.GetVisible()));
            break;
        case ControllerOp::SetVisible:
            // Sends -1 for true and 0 for false.
            c.SetVisible(cmd.Flag ? int16_t(-1) : int16_t(0));
            hasResult = false;
            break;
        case ControllerOp::GetHandle:
            FLastReturn = rt::Variant(static_cast<long long>(c.GetHandle()));
            break;
        case ControllerOp::CreateForm:
            // Takes the values of the last params command as one variant array; they stay for
            // later calls until params is given again.
            FLastReturn = rt::Variant(c.CreateForm(rt::VarArrayOf(FParams)));
            break;
        case ControllerOp::Execute:
            FLastReturn = rt::Variant(c.Execute(cmd.Value));
            break;
        case ControllerOp::Notify:
            FLastReturn = rt::Variant(c.Notify(cmd.Number, 0, cmd.Value));
            break;
        case ControllerOp::ShowModal:
            FLastReturn = c.ShowModal();
            break;
        case ControllerOp::FreeForm:
            c.FreeForm();
            hasResult = false;
            break;
        case ControllerOp::GetInfo:
            // GetInfo fills FLastOut through its reference argument, which is printed after out.
            FLastReturn = rt::Variant(c.GetInfo(FLastOut));
            hasOut = true;
            break;
        case ControllerOp::IsFormFreed:
            FLastReturn = rt::Variant(c.IsFormFreed());
            break;
        }
    } catch (const std::exception& e) {
        Raised(cmd.Line, what, ExceptionText(e));
        return;
    }
    // A call that raised prints nothing here; Raised has logged it.
    FOut << what;
    if (hasResult) FOut << " -> " << FormatValue(FLastReturn);
    if (hasOut) FOut << " out " << FormatValue(FLastOut);
    FOut << '\n';
}

// Unlike call ShowModal, runs cmd.Body inside the modal loop of the controller's own form, found
// through its window handle by the driver.
void HostSession::Modal(const ScriptCommand& cmd) {
    if (!HaveController(cmd, "modal")) return;
    TDLLBaseController& c = *FController;
    bool bodyRan = false;
    FLastOut = rt::Variant();
    try {
        const uintptr_t handle = c.GetHandle();
        FLastReturn = FDriver.RunModal(
            handle, [&c] { return c.ShowModal(); }, [this, &cmd] { RunModalBody(cmd.Body); }, bodyRan);
    } catch (const std::exception& e) {
        Raised(cmd.Line, "call ShowModal", ExceptionText(e));
        return;
    }
    FOut << "call ShowModal -> " << FormatValue(FLastReturn) << '\n';
    // A body that never ran is a failure; a modal with an empty body only calls ShowModal.
    if (!bodyRan && !cmd.Body.empty())
        Fail(cmd.Line, "the modal block did not run: no form was shown modally");
}

void HostSession::FormAction(const ScriptCommand& cmd) {
    // Each case sets what before its driver call, so the handler can name verb and path in the
    // pending error.
    std::string what;
    try {
        switch (cmd.Kind) {
        case Verb::Focus:
            what = "focus";
            FDriver.Focus(cmd.Path);
            break;
        case Verb::Set:
            what = "set";
            FDriver.SetText(cmd.Path, rt::VarToStr(cmd.Value));
            break;
        case Verb::Type:
            what = "type";
            FDriver.Type(cmd.Path, cmd.Text);
            break;
        case Verb::Key:
            what = "key";
            FDriver.Key(cmd.Path, cmd.Keys);
            break;
        case Verb::Click:
            what = "click";
            FDriver.Click(cmd.Path);
            break;
        case Verb::Check:
            what = "check";
            FDriver.Check(cmd.Path, cmd.Flag);
            break;
        case Verb::Choose:
            what = "choose";
            if (cmd.Flag)
                FDriver.ChooseIndex(cmd.Path, cmd.Number);
            else
                FDriver.ChooseText(cmd.Path, cmd.Text);
            break;
        case Verb::Close:
            what = "close";
            FDriver.Close(cmd.Path);
            break;
        case Verb::Process:
            what = "process";
            FDriver.ProcessMessages();
            break;
        case Verb::DblClick:
            what = "dblclick";
            FDriver.DoubleClick(cmd.Path);
            break;
        case Verb::Menu:
            what = "menu";
            FDriver.ChooseMenu(cmd.Path);
            break;
        case Verb::Rename:
            what = "rename";
            FDriver.EditItemCaption(cmd.Path, cmd.Number, cmd.Text);
            break;
        case Verb::Cell:
            what = "cell";
            FDriver.ClickCell(cmd.Path, cmd.Number, cmd.Row);
            break;
        case Verb::Button:
            what = "button";
            FDriver.ClickEditButton(cmd.Path);
            break;
        case Verb::Picture:
            what = "picture";
            FDriver.SavePicture(cmd.Path, cmd.Text);
            break;
        case Verb::Show:
            what = "show";
            {
                // Read first: a control that cannot be read leaves no half-written line.
                const std::string text = FDriver.Text(cmd.Path);
                FOut << "text " << cmd.Path << ' ' << QuoteText(text) << '\n';
            }
            break;
        default:
            // Reached only when RunCommand passes a verb that has no case in either switch.
            Fatal(cmd.Line, "internal error: command not handled");
            return;
        }
    } catch (const std::exception& e) {
        Raised(cmd.Line, what + (cmd.Path.empty() ? "" : " " + cmd.Path), ExceptionText(e));
    }
}

void HostSession::Expect(const ScriptCommand& cmd) {
    switch (cmd.Expect) {
    case ExpectKind::Event:
        // A true flag asks for no further event; queued events fail it and are discarded so they
        // do not fail later expects as well.
        if (cmd.Flag) {
            if (!FEvents.empty()) {
                std::string list;
                for (int e : FEvents) list += (list.empty() ? "" : ", ") + std::to_string(e);
                Fail(cmd.Line, "expected no further event, got " + list);
                FEvents.clear();
            }
        } else if (FEvents.empty()) {
            Fail(cmd.Line, "expected event " + std::to_string(cmd.Number) + ", no event came");
        } else {
            // Events are matched in arrival order, one per expect; e.g. events 3 then 5 queued and
            // expect event 5 fails with got 3, leaving 5 queued.
            const int got = FEvents.front();
            FEvents.pop_front();
            if (got != cmd.Number)
                Fail(cmd.Line,
                     "expected event " + std::to_string(cmd.Number) + ", got " + std::to_string(got));
        }
        break;
    case ExpectKind::Return:
    case ExpectKind::Out:
    case ExpectKind::Data: {
        rt::Variant actual;
        const char* name = "return";
        if (cmd.Expect == ExpectKind::Return) {
            actual = FLastReturn;
        } else if (cmd.Expect == ExpectKind::Out) {
            actual = FLastOut;
            name = "out";
        } else {
            // Once the controller is freed, data and code come from the copy OnEvent saved at form
            // destroy.
            actual = FController ? FController->ResultData : FResultData;
            name = "data";
        }
        // Values are compared by their FormatValue text, not as variants.
        if (FormatValue(actual) != FormatValue(cmd.Value))
            Fail(cmd.Line, std::string("expected ") + name + " " + FormatValue(cmd.Value) + ", got " +
                               FormatValue(actual));
        break;
    }
    case ExpectKind::Code: {
        const int32_t actual = FController ? FController->ResultCode : FResultCode;
        if (actual != cmd.Number)
            Fail(cmd.Line, "expected code " + std::to_string(cmd.Number) + ", got " + std::to_string(actual));
        break;
    }
    case ExpectKind::Dialog:
        if (cmd.Flag) {
            if (!FDialogs.empty()) {
                Fail(cmd.Line, "expected no further dialog, got " + QuoteText(FDialogs.front()));
                FDialogs.clear();
            }
        } else if (FDialogs.empty()) {
            Fail(cmd.Line, "expected a dialog with " + QuoteText(cmd.Text) + ", no dialog was shown");
        } else {
            const std::string got = FDialogs.front();
            FDialogs.pop_front();
            // A dialog matches when its text contains cmd.Text anywhere.
            if (got.find(cmd.Text) == std::string::npos)
                Fail(cmd.Line, "expected a dialog with " + QuoteText(cmd.Text) + ", got " + QuoteText(got));
        }
        break;
    case ExpectKind::Text:
        try {
            const std::string actual = FDriver.Text(cmd.Path);
            if (actual != cmd.Text)
                Fail(cmd.Line, "expected text " + QuoteText(cmd.Text) + " in " + cmd.Path + ", got " +
                                   QuoteText(actual));
        } catch (const std::exception& e) {
            // A control that cannot be read fails here directly instead of leaving a pending
            // error.
            Fail(cmd.Line, "expect text " + cmd.Path + ": " + ExceptionText(e));
        }
        break;
    case ExpectKind::Error:
        // Only the error of the command just before can be pending here, since RunBlock checks
        // before every other command.
        if (!FPendingError) {
            Fail(cmd.Line,
                 "expected an error with " + QuoteText(cmd.Text) + ", the previous command raised none");
        } else {
            if (FPendingError->Message.find(cmd.Text) == std::string::npos)
                Fail(cmd.Line, "expected an error with " + QuoteText(cmd.Text) + ", got " +
                                   QuoteText(FPendingError->Message));
            // Reset whether or not the text matched, so a mismatched error is reported once, not
            // again as unexpected.
            FPendingError.reset();
        }
        break;
    }
}

// Static trampoline handed to the controller with this as self; the sender object is ignored.
void HostSession::EventThunk(void* self, int32_t code, rt::TObject*) {
    static_cast<HostSession*>(self)->OnEvent(code);
}

void HostSession::OnEvent(int32_t code) {
    FOut << "event " << code << '\n';
    FEvents.push_back(code);
    // At form destroy the result code and data are copied, so expect code and data still work
    // after the controller is freed.
    if (code == DLL_EVENT_FORM_DESTROY && FController) {
        FResultCode = FController->ResultCode;
        FResultData = FController->ResultData;
        FOut << "result code " << FResultCode << " data " << FormatValue(FResultData) << '\n';
    }
}

void HostSession::CheckPendingError() {
    if (!FPendingError) return;
    const PendingError e = *FPendingError;
    FPendingError.reset();
    Fail(e.Line, e.What + " raised " + QuoteText(e.Message) + " and no expect error follows");
}

// A second error before the first was consumed turns the first into a failure; only the newest
// stays pending.
void HostSession::Raised(int line, const std::string& what, const std::string& message) {
    FOut << what << " raised " << QuoteText(message) << '\n';
    CheckPendingError();
    FPendingError = PendingError{line, what, message};
}

void HostSession::Fail(int line, const std::string& message) {
    ++FFailures;
    // Flushed first so the failure appears after the log lines that led to it when both streams
    // share a terminal.
    FOut.flush();
    FErr << "kvx-host: " << FScriptFile << ":" << line << ": " << message << '\n';
}

void HostSession::Fatal(int line, const std::string& message) {
    Fail(line, message);
    // RunBlock then runs no further command, but Run still checks the pending error and frees the
    // controller.
    FStopped = true;
}

} // namespace kvx::host
