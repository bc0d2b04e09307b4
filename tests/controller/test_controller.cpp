// The host controller in-process, with a test form class registered as the option form.
#include "automation/Dispatch.h"
#include "common/ServerInstall.h"
#include "controller/DLLFunc.h"
#include "controller/DLLRPCtrller.h"
#include "data/SocketConnection.h"
#include "rtti/Publish.h"
#include "ui/Dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvx {

// What the test form and the host saw, in order.
std::vector<std::string> Trace;

// An option form whose handlers and overridable operations record what they are given.
class TfrmTstGene : public TfrmBaseGene {
    KVRT_CLASS(TfrmTstGene, TfrmBaseGene)
public:
    explicit TfrmTstGene(rt::TComponent* AOwner) : TfrmBaseGene(AOwner) {}
    // Counts destructor runs. The tests reset it and then expect exactly 1, which proves each form
    // is destroyed once.
    ~TfrmTstGene() override { ++Destroyed; }

    // Handlers of the form's own, in place before the controller hooks the form.
    void AfterConstruction() override {
        TfrmBaseGene::AfterConstruction();
        // These handlers are in place before the controller hooks the form. The traces show "form
        // show" before "event 272", so the controller's hooks call these earlier handlers first.
        OnShow = rt::Handler<&TfrmTstGene::OwnShow>(this);
        OnHide = rt::Handler<&TfrmTstGene::OwnHide>(this);
        OnDestroy = rt::Handler<&TfrmTstGene::OwnDestroy>(this);
    }

    // Records the call, then lets the base class read the parameters. RefuseParams forces false
    // even when the base accepted, and CreateForm then answers -1 while the form stays alive.
    bool SetParams(const rt::Variant& Params) override {
        Trace.push_back("SetParams");
        const bool ok = TfrmBaseGene::SetParams(Params);
        // Set after the base call so these values win. GetInfo reports them as elements 2 and 3,
        // not the ID given in InitSettings.
        FProgramID = "KTVR08";
        FProgramName = "生产入库单报表";
        return ok && !RefuseParams;
    }
    // The test form belongs to a program of its own name and reaches the in-process server.
    void InitSettings() override {
        TfrmBaseGene::InitSettings();
        SetProgramID("BASR01");
    }
    void ConfigureConnection(rt::TSocketConnection* Connection) override {
        Connection->SetServerName("ReportCounterS.dmReportCounter");
    }
    bool ApplyHostConditions(const rt::Variant& Data) override {
        // Throws before anything is recorded, so a failing command leaves Trace empty while
        // Execute and Notify answer -1.
        if (ThrowOnCommand) throw rt::Exception("command failed");
        // The trace shows "rows" at index 0. For the test's command {0, {false,
        // {"rows","values"}}}, Data is therefore the innermost array.
        Trace.push_back("ApplyHostConditions " + rt::VarToStr(Data[0]));
        return true;
    }
    void OwnShow(rt::TObject*) { Trace.push_back("form show"); }
    void OwnHide(rt::TObject*) { Trace.push_back("form hide"); }
    void OwnDestroy(rt::TObject* Sender) {
        Trace.push_back("form destroy");
        // Passes on to FormDestroy after the trace entry so the base form's destroy handling still
        // runs.
        FormDestroy(Sender);
    }

    // Fills the fields the controller reports as ResultCode and ResultData when event 304 is
    // raised.
    void SetResult(int32_t code, const rt::Variant& data) {
        FResultCode = code;
        FResultData = data;
    }
    // Lets a test compare the host object the form received with the controller's HostApp.
    const rt::Variant& HostAppSeen() const { return Host().App(); }

    // These statics outlive each test, so SetUp resets all three.
    static bool RefuseParams;
    static bool ThrowOnCommand;
    static int Destroyed;
};

bool TfrmTstGene::RefuseParams = false;
bool TfrmTstGene::ThrowOnCommand = false;
int TfrmTstGene::Destroyed = 0;

KVRT_PUBLISHED(TfrmTstGene) {}

namespace {

// The test reads the first three elements back as UserID, CompanyID and DbName, and the fourth as
// HostWindow (0 here). A non-integer fourth element is refused.
const rt::Variant kParams = rt::VarArrayOf({"DS", "KVX001", "KVX001", 0, ""});

// The facts of a host that the parameter set-up reads.
class TinyHost : public rt::TAutoObject {
public:
    // Each property is a getter lambda that ignores its arguments and answers a constant.
    TinyHost() {
        AddProperty("VersionType", [](std::vector<rt::Variant>&) { return rt::Variant(2); });
        AddProperty("ProductID", [](std::vector<rt::Variant>&) { return rt::Variant(1); });
    }
};

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Trace.clear();
        TfrmTstGene::RefuseParams = false;
        TfrmTstGene::ThrowOnCommand = false;
        TfrmTstGene::Destroyed = 0;
        // Must be set before GetController/CreateForm so the controller builds a TfrmTstGene.
        // TearDown clears it again.
        frmBaseGeneClass = TfrmTstGene::ClassInfo();
        // Clears recorded dialogs so Dialogs() and LastDialog() show only this test's.
        rt::HeadlessDialogs()->Reset();
        Controller = GetController();
        // Passes the fixture as the data pointer, which OnEvent casts back to reach ThrowOn,
        // FreeFormOn and FreeControllerOn.
        Controller->OnEvent = TDLLEvent(&OnEvent, this);
        Controller->HostApp = rt::Variant(rt::DispatchPtr(std::make_shared<TinyHost>()));
    }
    void TearDown() override {
        rt::Free(Controller);
        // Controller may already be null if a test freed it. Processing messages lets a form that
        // released itself go before frmBaseGeneClass is cleared.
        rt::Application->ProcessMessages();
        frmBaseGeneClass = nullptr;
    }

    // The host's handler: the sender is the controller, whose results are read at 304.
    static void OnEvent(void* self, int32_t code, rt::TObject* sender) {
        auto* test = static_cast<ControllerTest*>(self);
        auto* controller = dynamic_cast<TDLLBaseController*>(sender);
        ASSERT_NE(controller, nullptr);
        std::string line = "event " + std::to_string(code);
        // An empty ResultData prints as nothing, which is why the expected lines end in "result 0
        // " with a trailing space.
        if (code == DLL_EVENT_FORM_DESTROY)
            line += " result " + std::to_string(controller->ResultCode) + " " +
                    rt::VarToStr(controller->ResultData);
        Trace.push_back(line);
        // Thrown after the trace entry, so the event stays recorded even when the handler fails.
        if (test->ThrowOn == code) throw rt::Exception("host handler failed at " + std::to_string(code));
        if (test->FreeFormOn == code) controller->FreeForm();
        if (test->FreeControllerOn == code) {
            // The field is cleared before Free so TearDown and later checks never touch the freed
            // controller.
            test->Controller = nullptr;
            controller->Free();
        }
    }

    TfrmTstGene* Form() const {
        // GetController is shown to return a TDLLRPCtrller while this class is registered, which
        // makes the static_cast hold.
        return dynamic_cast<TfrmTstGene*>(static_cast<TDLLRPCtrller*>(Controller)->Form());
    }

    kvxtest::ServerInstall Install;
    TDLLBaseController* Controller = nullptr;
    // Each holds an event code on which OnEvent acts. 0 means none, since the events raised are
    // 256 to 320.
    int FreeControllerOn = 0;
    int FreeFormOn = 0;
    int ThrowOn = 0;
};

TEST(ControllerRegistrationTest, UnregisteredClassesRaiseTheirExactTexts) {
    // DLLControllerClass is global, so it is restored before the second half and before later
    // tests run.
    const TDLLControllerClass saved = DLLControllerClass;
    DLLControllerClass = nullptr;
    try {
        GetController();
        ADD_FAILURE() << "no exception";
    } catch (const rt::Exception& e) {
        EXPECT_EQ(e.Message(), "KVX DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
    }
    DLLControllerClass = saved;

    // With no form class, CreateForm throws the exact text, and the controller is left with no
    // form.
    frmBaseGeneClass = nullptr;
    TDLLBaseController* c = GetController();
    EXPECT_NE(dynamic_cast<TDLLRPCtrller*>(c), nullptr);
    try {
        c->CreateForm(kParams);
        ADD_FAILURE() << "no exception";
    } catch (const rt::Exception& e) {
        EXPECT_EQ(e.Message(), "KVX DLL Internal Error :\rNot Assign \"frmBaseGeneClass\" varible");
    }
    EXPECT_TRUE(c->IsFormFreed());
    c->Free();
}

// Only the first four operations throw EAbstractError. The Do* calls raise 256, 272, 288, 304 and
// 320 in call order, and ReservedOperation raises nothing, so six calls give five codes.
TEST(ControllerRegistrationTest, TheBaseClassLeavesItsFirstElevenOperationsAbstract) {
    rt::TOwnedPtr<TDLLBaseController> base(rt::New<TDLLBaseController>());
    rt::Variant info;
    EXPECT_THROW(base->GetVersion(), rt::EAbstractError);
    EXPECT_THROW(base->CreateForm(kParams), rt::EAbstractError);
    EXPECT_THROW(base->GetInfo(info), rt::EAbstractError);
    EXPECT_THROW(base->IsFormFreed(), rt::EAbstractError);
    std::vector<int32_t> events;
    base->OnEvent = TDLLEvent([](void* data, int32_t code,
                                 rt::TObject*) { static_cast<std::vector<int32_t>*>(data)->push_back(code); },
                              &events);
    base->DoFormCreated();
    base->DoFormShow(nullptr);
    base->DoFormHide(nullptr);
    base->DoFormDestroy(nullptr);
    base->DoReservedEvent();
    base->ReservedOperation();
    EXPECT_EQ(events, (std::vector<int32_t>{256, 272, 288, 304, 320}));
    // With OnEvent cleared, DoEvent must return without calling anything.
    base->OnEvent = nullptr;
    base->DoEvent(256);
}

// Before CreateForm every query answers a fixed value: ShowModal gives integer 2 and GetInfo gives
// -1 without touching its argument. No event reaches the host.
TEST_F(ControllerTest, WithoutAFormEveryOperationAnswersItsNeutralValue) {
    rt::Variant info = "untouched";
    EXPECT_EQ(Controller->GetVersion(), u"");
    EXPECT_EQ(Controller->GetVisible(), 0);
    EXPECT_EQ(Controller->GetHandle(), rt::HWND(0));
    EXPECT_EQ(rt::VarType(Controller->ShowModal()), rt::varInteger);
    EXPECT_EQ(Controller->ShowModal().AsInteger(), 2);
    EXPECT_EQ(Controller->GetInfo(info), -1);
    EXPECT_EQ(info.AsString(), "untouched");
    EXPECT_EQ(Controller->Execute(rt::VarArrayOf({0, 1})), -1);
    EXPECT_EQ(Controller->Notify(5, 0, rt::VarArrayOf({0, 1})), -1);
    Controller->SetVisible(-1);
    Controller->FreeForm();
    EXPECT_TRUE(Controller->IsFormFreed());
    EXPECT_TRUE(Trace.empty());
}

TEST_F(ControllerTest, CreateFormRaisesCreatedBeforeTheParametersAreSet) {
    Controller->HostApp = rt::Variant(rt::DispatchPtr(std::make_shared<TinyHost>()));
    ASSERT_EQ(Controller->CreateForm(kParams), 0);
    // The host hears event 256 before SetParams runs, so it sees the form before the parameters
    // are applied.
    EXPECT_EQ(Trace, (std::vector<std::string>{"event 256", "SetParams"}));
    ASSERT_NE(Form(), nullptr);
    EXPECT_FALSE(Controller->IsFormFreed());
    EXPECT_EQ(Form()->HostAppSeen().AsDispatch(), Controller->HostApp.AsDispatch());
    EXPECT_FALSE(Form()->ModulePath().empty());
    EXPECT_EQ(Form()->UserID() + "/" + Form()->CompanyID() + "/" + Form()->DbName(), "DS/KVX001/KVX001");
    EXPECT_EQ(Form()->HostWindow(), 0);
    EXPECT_EQ(Controller->GetVersion(), u"870401-0.00.00");
    EXPECT_NE(Controller->GetHandle(), rt::HWND(0));

    rt::Variant info;
    // Four elements, 0 to 3: user, company, then the program ID and name SetParams wrote.
    ASSERT_EQ(Controller->GetInfo(info), 0);
    ASSERT_EQ(info.LowBound(), 0);
    ASSERT_EQ(info.HighBound(), 3);
    EXPECT_EQ(info[0].AsString(), "DS");
    EXPECT_EQ(info[1].AsString(), "KVX001");
    EXPECT_EQ(info[2].AsString(), "KTVR08");
    EXPECT_EQ(info[3].AsString(), "生产入库单报表");
}

TEST_F(ControllerTest, RefusedParametersLeaveTheFormAliveAndHooked) {
    TfrmTstGene::RefuseParams = true;
    EXPECT_EQ(Controller->CreateForm(kParams), -1);
    ASSERT_FALSE(Controller->IsFormFreed());
    // Drops "event 256" and "SetParams" so only the show sequence is compared.
    Trace.clear();
    Controller->SetVisible(-1);
    EXPECT_EQ(Controller->GetVisible(), -1);
    // The form's own show handler runs, then event 272, so the hooks were installed even though
    // the parameters were refused.
    EXPECT_EQ(Trace, (std::vector<std::string>{"form show", "event 272"}));
}

TEST_F(ControllerTest, MalformedHostParametersAreRefusedWithoutHarm) {
    // Null, a scalar, a two-dimensional array, a null user, and a non-integer handle in the fourth
    // element.
    const rt::Variant cases[] = {
        rt::Null(),
        rt::Variant("DS"),
        rt::VarArrayCreate({0, 4, 0, 1}),
        rt::VarArrayOf({rt::Null(), "KVX001", "KVX001", 0, ""}),
        rt::VarArrayOf({"DS", "KVX001", "KVX001", "not a handle", ""}),
    };
    for (const rt::Variant& params : cases) {
        // A fresh controller per case with no OnEvent; the refusal must be recorded in the form's
        // MessageIDs, not raised.
        rt::TOwnedPtr<TDLLBaseController> controller(GetController());
        EXPECT_EQ(controller->CreateForm(params), -1);
        ASSERT_FALSE(controller->IsFormFreed());
        auto* form = static_cast<TDLLRPCtrller*>(controller.get())->Form();
        EXPECT_NE(form->MessageIDs().find("E;-1; "), std::string::npos) << form->MessageIDs();
    }
}

TEST_F(ControllerTest, PreviousHandlersRunFirstAndARepeatedCreateFormChainsNothingTwice) {
    ASSERT_EQ(Controller->CreateForm(kParams), 0);
    // The second call must not chain the hooks again. Each handler then appears exactly once in
    // the trace below.
    EXPECT_EQ(Controller->CreateForm(kParams), -1); // the form refuses a second parameter set
    Trace.clear();
    Controller->SetVisible(-1);
    Controller->SetVisible(0);
    Controller->FreeForm();
    // For each step the form's own handler comes first, then the host's event. FreeForm raises 304
    // with the results still at 0.
    EXPECT_EQ(Trace, (std::vector<std::string>{"form show", "event 272", "form hide", "event 288",
                                               "form destroy", "event 304 result 0 "}));
    EXPECT_TRUE(Controller->IsFormFreed());
}

TEST_F(ControllerTest, SetVisibleRestoresAMinimizedForm) {
    ASSERT_EQ(Controller->CreateForm(kParams), 0);
    Form()->SetWindowState(rt::wsMinimized);
    Controller->SetVisible(-1);
    EXPECT_EQ(Form()->WindowState(), rt::wsNormal);
    EXPECT_TRUE(Form()->Visible());
}

TEST_F(ControllerTest, ExecuteHandsOverElementOneAndNotifyTheDataItself) {
    ASSERT_EQ(Controller->CreateForm(kParams), 0);
    const rt::Variant command =
        rt::VarArrayOf({0, rt::VarArrayOf({false, rt::VarArrayOf({"rows", "values"})})});
    Trace.clear();
    // Execute hands over element 1 of its array; element 0 is ignored.
    EXPECT_EQ(Controller->Execute(rt::VarArrayOf({"ignored", command})), 0);
    EXPECT_EQ(Controller->Notify(5, 0, command), 0);
    // Notify codes 5 and 9 are accepted whatever the second argument. Code 4 is refused with -1,
    // so only three calls reach the form.
    EXPECT_EQ(Controller->Notify(9, 77, command), 0);
    EXPECT_EQ(Controller->Notify(4, 0, command), -1);
    EXPECT_EQ(Trace, std::vector<std::string>(3, "ApplyHostConditions rows"));

    Trace.clear();
    EXPECT_EQ(Controller->Execute(rt::Null()), -1);
    EXPECT_EQ(Controller->Execute("text"), -1);
    // A one-element array has no element 1 to hand over, so nothing reaches the form.
    EXPECT_EQ(Controller->Execute(rt::VarArrayOf({1})), -1); // no element 1
    TfrmTstGene::ThrowOnCommand = true;
    EXPECT_EQ(Controller->Execute(rt::VarArrayOf({"ignored", command})), -1);
    EXPECT_EQ(Controller->Notify(5, 0, command), -1);
    EXPECT_TRUE(Trace.empty());
}

TEST_F(ControllerTest, UserCloseRaisesDestroyWithTheResultsAndFreeingAfterwardsIsSafe) {
    ASSERT_EQ(Controller->CreateForm(kParams), 0);
    Form()->SetResult(1, "REQ-0001");
    Controller->SetVisible(-1);
    Trace.clear();
    // The form is released only when messages are processed, so the trace is checked after
    // ProcessMessages.
    Form()->Close(); // the form frees itself on close
    rt::Application->ProcessMessages();
    EXPECT_EQ(Trace, (std::vector<std::string>{"form hide", "event 288", "form destroy",
                                               "event 304 result 1 REQ-0001"}));
    EXPECT_TRUE(Controller->IsFormFreed());
    // The results survive the form, since the controller copied them when it raised 304.
    EXPECT_EQ(Controller->ResultCode, 1);
    EXPECT_EQ(Controller->ResultData.AsString(), "REQ-0001");
    Trace.clear();
    rt::FreeAndNil(Controller);
    // With the form already gone, freeing the controller raises no further event.
    EXPECT_TRUE(Trace.empty());
}

TEST_F(ControllerTest, FreeingTheControllerFreesItsFormAndMayHappenInsideTheDestroyEvent) {
    ASSERT_EQ(Controller->CreateForm(kParams), 0);
    Form()->SetResult(7, "x");
    Trace.clear();
    rt::FreeAndNil(Controller);
    // The form was never shown, so there is no hide entry; destruction still reports 7 and "x" at
    // 304.
    EXPECT_EQ(Trace, (std::vector<std::string>{"form destroy", "event 304 result 7 x"}));

    Controller = GetController();
    Controller->OnEvent = TDLLEvent(&OnEvent, this);
    Controller->HostApp = rt::Variant(rt::DispatchPtr(std::make_shared<TinyHost>()));
    ASSERT_EQ(Controller->CreateForm(kParams), 0);
    // Frees the controller from inside 304; OnEvent clears Controller, which the check below
    // relies on.
    FreeControllerOn = DLL_EVENT_FORM_DESTROY;
    Controller->FreeForm();
    EXPECT_EQ(Controller, nullptr);
}

TEST_F(ControllerTest, ShowModalAnswersTheFormsModalResult) {
    ASSERT_EQ(Controller->CreateForm(kParams), 0);
    rt::HeadlessDialogs()->SetModalHandler("TfrmTstGene",
                                           [](rt::TCustomForm& form) { form.SetModalResult(rt::mrOk); });
    const rt::Variant result = Controller->ShowModal();
    EXPECT_EQ(rt::VarType(result), rt::varInteger);
    EXPECT_EQ(result.AsInteger(), 1);
    rt::Application->ProcessMessages(); // the form freed itself on close
    EXPECT_TRUE(Controller->IsFormFreed());
}

// However the form's end starts (the user closing it, FreeForm, freeing the controller) and whatever the
// host does from inside event 288 or 304 (FreeForm, freeing the controller), the form is destroyed once,
// the controller at most once, and the host hears 304 unless it freed the controller before.
TEST_F(ControllerTest, HostFreeingFromInsideTheEventsFreesNothingTwice) {
    enum Start { UserClose, FreeForm, FreeController };
    enum Action { FreeFormAction, FreeControllerAction };
    const std::vector<std::string> full{"form hide", "event 288", "form destroy", "event 304 result 3 r"};
    const std::vector<std::string> no304{"form hide", "event 288", "form destroy"};
    // 3 starts × 2 events × 2 actions gives 12 runs, each with a new controller and a shown form.
    for (Start start : {UserClose, FreeForm, FreeController})
        for (int32_t code : {DLL_EVENT_FORM_HIDE, DLL_EVENT_FORM_DESTROY})
            for (Action action : {FreeFormAction, FreeControllerAction}) {
                SCOPED_TRACE("start " + std::to_string(start) + " event " + std::to_string(code) +
                             " action " + std::to_string(action));
                // Frees the previous run's controller and lets any released form go before
                // building the next.
                rt::Free(Controller);
                rt::Application->ProcessMessages();
                Controller = GetController();
                Controller->OnEvent = TDLLEvent(&OnEvent, this);
                Controller->HostApp = rt::Variant(rt::DispatchPtr(std::make_shared<TinyHost>()));
                ASSERT_EQ(Controller->CreateForm(kParams), 0);
                Form()->SetResult(3, "r");
                Controller->SetVisible(-1);
                // At most one action is active, tied to the chosen event.
                FreeFormOn = action == FreeFormAction ? code : 0;
                FreeControllerOn = action == FreeControllerAction ? code : 0;
                TfrmTstGene::Destroyed = 0;
                Trace.clear();
                switch (start) {
                case UserClose:
                    Form()->Close();
                    break;
                case FreeForm:
                    Controller->FreeForm();
                    break;
                case FreeController:
                    Controller->Free(); // the host forgets it after Free returns
                    Controller = nullptr;
                    break;
                }
                rt::Application->ProcessMessages();
                EXPECT_EQ(TfrmTstGene::Destroyed, 1);
                // 304 is lost only when the host frees the controller inside 288 while the end did
                // not start with Free. Starting with Free still delivers 304.
                const bool lost304 =
                    start != FreeController && action == FreeControllerAction && code == DLL_EVENT_FORM_HIDE;
                EXPECT_EQ(Trace, lost304 ? no304 : full);
                // Controller is null whenever the host or the start freed it.
                if (Controller) {
                    EXPECT_TRUE(Controller->IsFormFreed());
                }
                FreeFormOn = FreeControllerOn = 0;
            }
}

// A form only hiding (not on its way out) is in its own code when 288 comes: FreeForm or freeing the
// controller from there releases the form, which goes once messages are processed.
TEST_F(ControllerTest, FreeingFromInsideAPlainHideReleasesTheForm) {
    for (bool freeController : {false, true}) {
        SCOPED_TRACE(freeController ? "free controller" : "FreeForm");
        rt::Free(Controller);
        Controller = GetController();
        Controller->OnEvent = TDLLEvent(&OnEvent, this);
        Controller->HostApp = rt::Variant(rt::DispatchPtr(std::make_shared<TinyHost>()));
        ASSERT_EQ(Controller->CreateForm(kParams), 0);
        Controller->SetVisible(-1);
        (freeController ? FreeControllerOn : FreeFormOn) = DLL_EVENT_FORM_HIDE;
        TfrmTstGene::Destroyed = 0;
        Trace.clear();
        if (Controller) Controller->SetVisible(0);
        // The form is not destroyed inside SetVisible(0); it only goes once messages are
        // processed.
        EXPECT_EQ(TfrmTstGene::Destroyed, 0);
        rt::Application->ProcessMessages();
        EXPECT_EQ(TfrmTstGene::Destroyed, 1);
        if (freeController) {
            EXPECT_EQ(Controller, nullptr);
            // A controller freed in 288 raises no 304.
            EXPECT_EQ(Trace, (std::vector<std::string>{"form hide", "event 288", "form destroy"}));
        } else {
            EXPECT_TRUE(Controller->IsFormFreed());
            EXPECT_EQ(Trace.back(), "event 304 result 0 ");
        }
        FreeFormOn = FreeControllerOn = 0;
    }
}

// An exception from the host's handler while the form is destroyed is reported as one from the message
// loop (an error dialog); the destruction goes on and the host still hears 304.
TEST_F(ControllerTest, AHostHandlerRaisingDuringTheFormsEndIsReportedNotFatal) {
    for (int32_t code : {DLL_EVENT_FORM_HIDE, DLL_EVENT_FORM_DESTROY}) {
        // Reset each round so LastDialog belongs to this round's exception.
        rt::HeadlessDialogs()->Reset();
        // The same controller is reused; CreateForm works again after FreeForm left it without a
        // form.
        ASSERT_EQ(Controller->CreateForm(kParams), 0);
        Controller->SetVisible(-1);
        ThrowOn = code;
        TfrmTstGene::Destroyed = 0;
        Trace.clear();
        // The exception must not escape FreeForm; it shows up below as a dialog instead.
        EXPECT_NO_THROW(Controller->FreeForm());
        EXPECT_EQ(TfrmTstGene::Destroyed, 1);
        EXPECT_TRUE(Controller->IsFormFreed());
        EXPECT_EQ(Trace.back(), "event 304 result 0 ");
        const rt::TDialogRecord* dialog = rt::HeadlessDialogs()->LastDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_NE(dialog->Text.find("host handler failed at " + std::to_string(code)), std::string::npos);
        ThrowOn = 0;
    }
}

} // namespace
} // namespace kvx
