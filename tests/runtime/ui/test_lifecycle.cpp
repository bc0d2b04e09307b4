// The life of components: made only through New<T> or the class registry, destroyed once whatever their
// handlers do, failures of handlers during destruction reported; the class and resource registries per
// module.
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/FormResource.h"
#include "ui/Forms.h"
#include "ui/Input.h"
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace rt {

// A form that records what its handlers see and can be told to misbehave in them.
class TfrmLife : public TForm {
    KVRT_CLASS(TfrmLife, TForm)
public:
    explicit TfrmLife(TComponent* AOwner) : TForm(AOwner) {
        OnHide = Handler<&TfrmLife::Hidden>(this);
        OnDestroy = Handler<&TfrmLife::Destroyed>(this);
    }
    ~TfrmLife() override { ++Deaths; }

    void Hidden(TObject*) { Seen("hide"); }
    void Destroyed(TObject*) { Seen("destroy"); }

    void Seen(const std::string& what) {
        Log += what + (IsDestroying() ? " destroying" : " alive") + (Watch ? " watched" : " unwatched");
        TComponentPtr<TfrmLife> late(this);
        Log += late ? " attachable;" : " unattachable;";
        if (what == FreeIn) Free();
        if (what == RaiseIn) throw EInvalidOperation("handler failed in " + what);
        if (what == RaiseStdIn) throw std::runtime_error("std failure in " + what);
    }

    static std::string Log;
    static int Deaths;
    static TComponentPtr<TfrmLife> Watch;
    static std::string FreeIn, RaiseIn, RaiseStdIn;
};

std::string TfrmLife::Log;
int TfrmLife::Deaths = 0;
TComponentPtr<TfrmLife> TfrmLife::Watch;
std::string TfrmLife::FreeIn, TfrmLife::RaiseIn, TfrmLife::RaiseStdIn;

KVRT_PUBLISHED(TfrmLife) {}

// Two classes published under one name in one module: a clash the registry finds while the program loads.
class TDupProbeA : public TComponent {
    KVRT_CLASS(TDupProbeA, TComponent)
public:
    using TComponent::TComponent;
};
class TDupProbeB : public TComponent {
    KVRT_CLASS(TDupProbeB, TComponent)
public:
    using TComponent::TComponent;
};
KVRT_PUBLISHED_AS(TDupProbeA, "TDupProbe") {}
KVRT_PUBLISHED_AS(TDupProbeB, "TDupProbe") {}

namespace {

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        TfrmLife::Log.clear();
        TfrmLife::Deaths = 0;
        TfrmLife::FreeIn = TfrmLife::RaiseIn = TfrmLife::RaiseStdIn = "";
        HeadlessDialogs()->Reset();
    }
    TfrmLife* ShownForm() {
        auto* form = New<TfrmLife>(nullptr);
        form->Show();
        TfrmLife::Watch = form;
        return form;
    }
};

// Handlers of the destruction see the destroying state, and references to the form are gone already.
TEST_F(Lifecycle, DestroyingIsSetAndReferencesClearedBeforeAnyHandler) {
    TfrmLife* form = ShownForm();
    auto* edit = New<TEdit>(form);
    TComponentPtr<TEdit> child(edit);
    form->Free();
    EXPECT_EQ(TfrmLife::Log,
              "hide destroying unwatched unattachable;destroy destroying unwatched unattachable;");
    EXPECT_EQ(TfrmLife::Deaths, 1);
    EXPECT_FALSE(child); // owned components went with the form
}

// Free from inside the destruction's own handlers, or Free twice through Release, does nothing more.
TEST_F(Lifecycle, FreeingAgainFromAHandlerOfTheDestructionIsHarmless) {
    for (const char* where : {"hide", "destroy"}) {
        SCOPED_TRACE(where);
        TfrmLife::Deaths = 0;
        TfrmLife::FreeIn = where;
        ShownForm()->Free();
        EXPECT_EQ(TfrmLife::Deaths, 1);
    }
    TfrmLife::FreeIn = "";
    TfrmLife::Deaths = 0;
    TfrmLife* form = ShownForm();
    form->Release();
    form->Release();
    Application->ProcessMessages();
    EXPECT_EQ(TfrmLife::Deaths, 1);
}

// A handler raising during the destruction: the error goes to Application->HandleException (an error
// dialog here), the other handlers still run and the form is destroyed.
TEST_F(Lifecycle, AHandlerRaisingDuringDestructionIsReportedAndTheFormStillGoes) {
    struct Case {
        const char* Where;
        bool Std;
        const char* Text;
    } cases[] = {{"hide", false, "handler failed in hide"},
                 {"destroy", false, "handler failed in destroy"},
                 {"destroy", true, "std failure in destroy"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        SetUp();
        (c.Std ? TfrmLife::RaiseStdIn : TfrmLife::RaiseIn) = c.Where;
        EXPECT_NO_THROW(ShownForm()->Free());
        EXPECT_EQ(TfrmLife::Deaths, 1);
        EXPECT_NE(TfrmLife::Log.find("destroy destroying"), std::string::npos);
        const TDialogRecord* dialog = HeadlessDialogs()->LastDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_NE(dialog->Text.find(c.Text), std::string::npos);
    }
}

// A user action whose first step runs handlers that close the form (leaving the focused edit releases
// it, as a form that cannot reach its server does): the target is gone before the action's next step,
// which must not touch it. The action ends with a clean error naming the target.
TEST_F(Lifecycle, AnActionWhoseHandlersFreeItsTargetEndsWithACleanError) {
    struct Closer : TObject {
        TForm* Form = nullptr;
        void Exit(TObject*) { Form->Release(); }
    };
    const struct {
        const char* What;
        std::function<TWinControl*(TForm*)> Make;
        std::function<void(TWinControl*)> Act;
    } cases[] = {
        {"list box",
         [](TForm* f) -> TWinControl* {
             auto* list = New<TListBox>(f);
             list->Items()->Add("a");
             return list;
         },
         [](TWinControl* c) { input::ChooseItem(c, 0); }},
        {"combo box",
         [](TForm* f) -> TWinControl* {
             auto* combo = New<TComboBox>(f);
             combo->Items()->Add("a");
             return combo;
         },
         [](TWinControl* c) { input::ChooseItem(c, 0); }},
        {"list view",
         [](TForm* f) -> TWinControl* {
             auto* view = New<TListView>(f);
             view->Items()->Add()->SetCaption("a");
             return view;
         },
         [](TWinControl* c) { input::ChooseItem(c, 0); }},
        {"page control",
         [](TForm* f) -> TWinControl* {
             auto* pages = New<TPageControl>(f);
             for (int i = 0; i < 2; ++i) {
                 auto* sheet = New<TTabSheet>(f);
                 sheet->SetPageControl(pages);
             }
             return pages;
         },
         [](TWinControl* c) { input::SelectTab(static_cast<TPageControl*>(c), 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TfrmLife* form = ShownForm();
        auto* edit = New<TEdit>(form);
        edit->SetParent(form);
        TWinControl* target = c.Make(form);
        target->SetName("target");
        target->SetParent(form);
        input::Focus(edit);
        Closer closer;
        closer.Form = form;
        edit->OnExit = Handler<&Closer::Exit>(&closer);
        try {
            c.Act(target);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidOperation& e) {
            EXPECT_NE(e.Message().find("target was freed"), std::string::npos) << e.Message();
        }
        EXPECT_FALSE(TfrmLife::Watch);
    }
}

// Components come from New<T> (or CreateForm, or the class registry) only.
TEST_F(Lifecycle, ComponentsAreMadeOnlyThroughTheFactory) {
    EXPECT_THROW(delete new TButton(nullptr), EComponentError);
    EXPECT_THROW({ TComponent onStack(nullptr); }, EComponentError);
    TOwnedPtr<TComponent> owner(New<TComponent>(nullptr));
    EXPECT_NE(New<TButton>(owner.get()), nullptr);
    EXPECT_NE(CreateComponentByClassName("TLabel", owner.get()), nullptr);
    // A permit is for the one component New<T> makes: none is left over for the next bare construction.
    EXPECT_THROW(delete new TEdit(owner.get()), EComponentError);
    EXPECT_EQ(owner->ComponentCount(), 2);
}

// Classes are registered per module: another module's TButton is its own, and look-ups from here find
// the runtime's; two classes of one name in one module are refused, naming the class.
TEST(ClassScopes, EachModuleKeepsItsOwnClassesAndClashesAreRefused) {
    static const char otherModuleAnchor = 0;
    // Stands for another library (module ids are load addresses; this one no module has).
    const TModuleId other = reinterpret_cast<TModuleId>(reinterpret_cast<uintptr_t>(&otherModuleAnchor) | 1u);
    static TClassInfo otherButton("TButton", TButtonControl::ClassInfo(), other);
    RegisterClass(&otherButton);
    EXPECT_EQ(GetClassIn(other, "tbutton"), &otherButton);
    EXPECT_EQ(GetClass("TButton"), TButton::ClassInfo());
    EXPECT_EQ(GetClassIn(other, "TEdit"), TEdit::ClassInfo()); // the runtime's, from any module
    EXPECT_NO_THROW(RegisterClass(&otherButton));              // the same class again is no clash

    static TClassInfo secondButton("TBUTTON", TButtonControl::ClassInfo(), other);
    try {
        RegisterClass(&secondButton);
        ADD_FAILURE() << "no exception";
    } catch (const EClassRegistrationError& e) {
        EXPECT_NE(e.Message().find("Class TBUTTON is registered twice"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(GetClassIn(other, "TButton"), &otherButton);

    // Found while this program loaded: listed, and raised on every look-up of the name.
    static const char here = 0;
    const std::vector<std::string> errors = RegistrationErrors(ModuleOf(&here));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Class TDupProbe is registered twice in test_runtime_ui"), std::string::npos)
        << errors[0];
    EXPECT_THROW(FindClass("TDupProbe"), EClassRegistrationError);
    TOwnedPtr<TComponent> owner(New<TComponent>(nullptr));
    EXPECT_THROW(CreateComponentByClassName("tdupprobe", owner.get()), EClassRegistrationError);
}

TEST(ClassScopes, ASecondResourceForAClassInOneModuleIsRefused) {
    const char* text = "object frmLife: TfrmLife\n  Caption = 'one'\nend\n";
    ASSERT_TRUE(RegisterFormResource("TfrmLife", text, "Life.dfm"));
    try {
        RegisterFormResource("tfrmlife", "object frmLife: TfrmLife\nend\n", "Other.dfm");
        ADD_FAILURE() << "no exception";
    } catch (const EClassRegistrationError& e) {
        EXPECT_NE(e.Message().find("form resource of tfrmlife is registered twice"), std::string::npos)
            << e.Message();
    }
    TOwnedPtr<TfrmLife> form(New<TfrmLife>(nullptr));
    EXPECT_EQ(form->Caption(), "one");
    UnregisterFormResource("TfrmLife");
    EXPECT_FALSE(HasFormResource("TfrmLife"));
}

} // namespace
} // namespace rt
