#include "DLLRPCtrller.h"

#include "DLLFunc.h"
#include "os/DynLib.h"
#include "os/SysInfo.h"
#include "ui/Forms.h"

namespace kvx {

rt::TClass frmBaseGeneClass = nullptr;

namespace {

// The unit's initialization: the controllers of this library are TDLLRPCtrller.
[[maybe_unused]] const bool ControllerClassRegistered =
    (DLLControllerClass = &ControllerClassOf<TDLLRPCtrller>, true);

// The file name of the library this code was loaded from.
std::string OwnModuleFileName() {
    return rt::ModuleFileNameOf(reinterpret_cast<const void*>(&OwnModuleFileName));
}

TfrmBaseGene* NewOptionForm() {
    if (!frmBaseGeneClass)
        throw rt::Exception("KVX DLL Internal Error :\rNot Assign \"frmBaseGeneClass\" varible");
    if (!frmBaseGeneClass->InheritsFrom(TfrmBaseGene::ClassInfo()) || !frmBaseGeneClass->Factory())
        throw rt::Exception("KVX DLL Internal Error :\r\"" + frmBaseGeneClass->Name() +
                            "\" is no option form class");
    rt::TComponent* created = frmBaseGeneClass->Factory()(nullptr);
    auto* form = dynamic_cast<TfrmBaseGene*>(created);
    if (!form) {
        rt::Free(created);
        throw rt::Exception("KVX DLL Internal Error :\r\"" + frmBaseGeneClass->Name() +
                            "\" is no option form class");
    }
    return form;
}

} // namespace

// Counts a host event raised from one of the form's events; survives the host freeing the controller
// from inside it.
class TFormEventScope {
public:
    explicit TFormEventScope(TDLLRPCtrller& c) : FController(c), FAlive(c.FAlive) { ++c.FInFormEvent; }
    ~TFormEventScope() {
        if (*FAlive) --FController.FInFormEvent;
    }
    TFormEventScope(const TFormEventScope&) = delete;
    TFormEventScope& operator=(const TFormEventScope&) = delete;

private:
    TDLLRPCtrller& FController;
    std::shared_ptr<bool> FAlive;
};

TDLLRPCtrller::~TDLLRPCtrller() {
    // Freed with its form living and no form event running: the form goes now and the host hears 288
    // and 304 as when it calls FreeForm (freeing the controller again from those does nothing).
    if (FForm && FInFormEvent == 0) FForm->Free();
    *FAlive = false;
    // Freed from inside one of the form's events (the form showing or hiding, or on its way out): the
    // form must not call us any more. A form that lives on is released: it goes once the message
    // being handled is done.
    if (TfrmBaseGene* form = FHooked.get()) {
        Unhook(form);
        if (FForm) FForm->Release();
    }
}

std::u16string TDLLRPCtrller::GetVersion() {
    if (!FForm) return std::u16string();
    return rt::Utf8ToUtf16(FForm->FModuleVersion);
}

int16_t TDLLRPCtrller::GetVisible() {
    return FForm && FForm->Visible() ? int16_t(-1) : int16_t(0);
}

void TDLLRPCtrller::SetVisible(int16_t Value) {
    if (!FForm) return;
    FForm->SetVisible(Value != 0);
    if (Value != 0) {
        if (FForm->WindowState() == rt::wsMinimized) FForm->SetWindowState(rt::wsNormal);
        rt::SetForegroundWindow(FForm->Handle());
    }
}

rt::HWND TDLLRPCtrller::GetHandle() {
    return FForm ? FForm->Handle() : rt::HWND(0);
}

void TDLLRPCtrller::Hook(rt::TNotifyEvent& formEvent, rt::TNotifyEvent& saved, const rt::TNotifyEvent& ours) {
    if (formEvent == ours) return;
    saved = formEvent;
    formEvent = ours;
}

int32_t TDLLRPCtrller::CreateForm(rt::Variant Params) {
    int32_t result = -1;
    if (!FForm) {
        FForm = NewOptionForm();
        FForm->SetModulePath(OwnModuleFileName());
        FForm->Host().SetApp(HostApp);
        DoFormCreated();
    }
    // The form may be gone already if the host freed it from inside event 256.
    if (!FForm) return result;
    Hook(FForm->OnShow, FPrevOnShow, rt::Handler<&TDLLBaseController::DoFormShow>(this));
    Hook(FForm->OnHide, FPrevOnHide, rt::Handler<&TDLLBaseController::DoFormHide>(this));
    Hook(FForm->OnDestroy, FPrevOnDestroy, rt::Handler<&TDLLBaseController::DoFormDestroy>(this));
    FHooked = FForm.get();
    if (FForm->SetParams(Params)) result = 0;
    return result;
}

int32_t TDLLRPCtrller::Execute(rt::Variant Command) {
    try {
        if (!FForm || Command.IsNull() || !Command.IsArray()) return -1;
        FForm->ExecuteHostCommand(rt::VarArrayOf({rt::Variant(true), rt::Variant(Command[1])}));
        return 0;
    } catch (...) {
        return -1;
    }
}

int32_t TDLLRPCtrller::Notify(int32_t Kind, int32_t /*Reserved*/, rt::Variant Data) {
    try {
        if (!FForm || (Kind != 5 && Kind != 9)) return -1;
        FForm->ExecuteHostCommand(rt::VarArrayOf({rt::Variant(false), Data}));
        return 0;
    } catch (...) {
        return -1;
    }
}

rt::Variant TDLLRPCtrller::ShowModal() {
    if (!FForm) return rt::Variant(static_cast<int>(rt::mrCancel));
    return rt::Variant(static_cast<int>(FForm->ShowModal()));
}

void TDLLRPCtrller::Unhook(TfrmBaseGene* form) {
    if (form->OnShow == rt::Handler<&TDLLBaseController::DoFormShow>(this)) form->OnShow = FPrevOnShow;
    if (form->OnHide == rt::Handler<&TDLLBaseController::DoFormHide>(this)) form->OnHide = FPrevOnHide;
    if (form->OnDestroy == rt::Handler<&TDLLBaseController::DoFormDestroy>(this))
        form->OnDestroy = FPrevOnDestroy;
    FHooked = nullptr;
}

void TDLLRPCtrller::FreeForm() {
    // FForm is null once the form's destruction has begun: nothing is freed twice.
    TfrmBaseGene* form = FForm.get();
    if (!form) return;
    if (FInFormEvent > 0)
        form->Release();
    else
        form->Free(); // the host may free this controller meanwhile: nothing of it is touched after
}

int32_t TDLLRPCtrller::GetInfo(rt::Variant& Info) {
    if (!FForm) return -1;
    Info = rt::VarArrayOf({rt::Variant(FForm->FUserID), rt::Variant(FForm->FCompanyID),
                           rt::Variant(FForm->FProgramID), rt::Variant(FForm->FProgramName)});
    return 0;
}

bool TDLLRPCtrller::IsFormFreed() {
    return !FForm;
}

void TDLLRPCtrller::DoFormShow(rt::TObject* Sender) {
    FPrevOnShow(Sender);
    TFormEventScope scope(*this);
    TDLLBaseController::DoFormShow(Sender);
}

void TDLLRPCtrller::DoFormHide(rt::TObject* Sender) {
    FPrevOnHide(Sender);
    TFormEventScope scope(*this);
    TDLLBaseController::DoFormHide(Sender);
}

void TDLLRPCtrller::DoFormDestroy(rt::TObject* Sender) {
    TfrmBaseGene* form = FHooked.get();
    if (!form) return;
    // The form is on its way out (FForm was cleared when its destruction began): the controller lets go
    // of it before anyone hears of it, so that a host that frees the controller (or calls FreeForm) from
    // inside event 304 finds no form to free a second time.
    FHooked = nullptr;
    FForm = nullptr;
    ResultCode = form->FResultCode;
    ResultData = form->FResultData;
    std::shared_ptr<bool> alive = FAlive;
    // The host hears of the end even when the form's own destroy handler fails.
    try {
        FPrevOnDestroy(Sender);
    } catch (...) {
        rt::ReportFreeError();
    }
    if (!*alive) return;
    TDLLBaseController::DoFormDestroy(Sender);
}

} // namespace kvx
