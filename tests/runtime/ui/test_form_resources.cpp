// Form resources: parsing, streaming through the rtti, visual inheritance, events, references, errors.
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/FormResource.h"
#include "ui/Forms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace rt {
namespace {

// A base form and a form derived from it, each with its own resource.
class TfrmResBase : public TForm {
    KVRT_CLASS(TfrmResBase, TForm)
public:
    explicit TfrmResBase(TComponent* AOwner) : TForm(AOwner) {}
    // Filled by the resource reader from the components whose names match these fields.
    TPanel* pnlTop = nullptr;
    TLabel* lblName = nullptr;
    TEdit* edName = nullptr;
    TButton* btnOk = nullptr;
    std::string Log;
    void FormCreate(TObject*) { Log += "create;"; }
    void btnOkClick(TObject*) { Log += "ok;"; }
    void edNameChange(TObject*) { Log += "change;"; }
    // Has a key-event signature; one error case binds it to OnCreate to check the parameter
    // mismatch.
    void KeyHandler(TObject*, Word&, TShiftState) {}
};
// The reader finds these fields and methods only through this registration, by the names given
// here.
KVRT_PUBLISHED(TfrmResBase) {
    P.Field("pnlTop", &TfrmResBase::pnlTop);
    P.Field("lblName", &TfrmResBase::lblName);
    P.Field("edName", &TfrmResBase::edName);
    P.Field("btnOk", &TfrmResBase::btnOk);
    P.Method<&TfrmResBase::FormCreate>("FormCreate");
    P.Method<&TfrmResBase::btnOkClick>("btnOkClick");
    P.Method<&TfrmResBase::edNameChange>("edNameChange");
    P.Method<&TfrmResBase::KeyHandler>("KeyHandler");
}

class TfrmResDerived : public TfrmResBase {
    KVRT_CLASS(TfrmResDerived, TfrmResBase)
public:
    explicit TfrmResDerived(TComponent* AOwner) : TfrmResBase(AOwner) {}
    // Only the derived resource creates this combo box, inside the inherited pnlTop.
    TComboBox* cboKind = nullptr;
    void btnOkClick2(TObject*) { Log += "ok2;"; }
};
KVRT_PUBLISHED(TfrmResDerived) {
    P.Field("cboKind", &TfrmResDerived::cboKind);
    P.Method<&TfrmResDerived::btnOkClick2>("btnOkClick2");
}

// Records the order in which Loaded runs.
std::vector<std::string>& LoadedOrder() {
    // A function-local static, so every TLoadRecorder writes to one list; tests clear it before
    // reading it.
    static std::vector<std::string> order;
    return order;
}

class TLoadRecorder : public TPanel {
    KVRT_CLASS(TLoadRecorder, TPanel)
public:
    explicit TLoadRecorder(TComponent* AOwner) : TPanel(AOwner) {}
    void Loaded() override {
        TPanel::Loaded();
        // The name is pushed after the panel's own Loaded, so the list shows the order in which
        // components finish loading.
        LoadedOrder().push_back(Name());
    }
};
KVRT_PUBLISHED(TLoadRecorder) {}

// '' is an escaped quote, a '#' character code joins the quoted parts next to it, and a trailing
// '+' continues a string on the next line. FocusControl and ActiveControl name edName before
// edName itself is read.
const char* kBase = R"(object frmResBase: TfrmResBase
  Left = 10
  Top = 20
  Width = 400
  Height = 300
  Caption = 'Base '#20013'文'
  Font.Name = '宋体'
  Font.Height = -13
  KeyPreview = True
  ActiveControl = edName
  OnCreate = FormCreate
  object pnlTop: TPanel
    Align = alTop
    Height = 60
    object lblName: TLabel
      Caption = 'it''s' +
        ' the name'
      FocusControl = edName
    end
    object edName: TEdit
      Left = 80
      Text = 'abc'
      OnChange = edNameChange
      OnKeyDown = KeyHandler
    end
  end
  object btnOk: TButton
    Caption = 'OK'
    ModalResult = 1
    Default = True
    OnClick = btnOkClick
  end
end
)";

// 'inherited' entries refer to components the base resource already created and set properties
// over the base values; an 'object' inside one adds a new child.
const char* kDerived = R"(inherited frmResDerived: TfrmResDerived
  Caption = 'Derived'
  inherited pnlTop: TPanel
    Height = 80
    object cboKind: TComboBox
      Style = csDropDownList
      Items.Strings = (
        'one'
        'two')
      ItemIndex = 1
    end
  end
  inherited btnOk: TButton
    OnClick = btnOkClick2
  end
end
)";

class FormResources : public ::testing::Test {
protected:
    void SetUp() override {
        // Registered under the class names, so New<> finds these texts when it builds each form;
        // TearDown removes them so they do not carry over into later tests.
        RegisterFormResource("TfrmResBase", kBase, "ResBase.dfm");
        RegisterFormResource("TfrmResDerived", kDerived, "ResDerived.dfm");
    }
    void TearDown() override {
        UnregisterFormResource("TfrmResBase");
        UnregisterFormResource("TfrmResDerived");
    }
};

TEST_F(FormResources, BaseResourceCreatesComponentsFieldsEventsAndReferences) {
    TOwnedPtr<TfrmResBase> form(New<TfrmResBase>(nullptr));
    EXPECT_EQ(form->Name(), "frmResBase");
    EXPECT_EQ(form->Caption(), "Base 中文");
    EXPECT_EQ(form->Width(), 400);
    EXPECT_EQ(form->Font()->Name(), "宋体");
    EXPECT_TRUE(form->KeyPreview());
    ASSERT_NE(form->edName, nullptr);
    EXPECT_EQ(form->edName->Parent(), form->pnlTop);
    EXPECT_EQ(form->edName->Owner(), form.get());
    EXPECT_EQ(form->lblName->Caption(), "it's the name");
    // References resolved after the whole tree was read (edName is read after both uses).
    EXPECT_EQ(form->lblName->FocusControl(), form->edName);
    EXPECT_EQ(form->ActiveControl(), form->edName);
    // Children take the form's font.
    EXPECT_EQ(form->edName->Font()->Name(), "宋体");
    // OnCreate ran after the resource; OnChange did not fire while loading.
    EXPECT_EQ(form->Log, "create;");
    form->btnOk->Click();
    EXPECT_EQ(form->Log, "create;ok;");
    EXPECT_EQ(form->ModalResult(), mrOk);
    // pnlTop has Align = alTop, so its width following the client width shows alignment ran once
    // loading finished.
    EXPECT_EQ(form->pnlTop->Width(), form->ClientWidth()); // aligned after loading
    EXPECT_FALSE(form->edName->IsLoading());
}

TEST_F(FormResources, DerivedResourceAddsAndOverridesBaseFirst) {
    TOwnedPtr<TfrmResDerived> form(New<TfrmResDerived>(nullptr));
    EXPECT_EQ(form->Name(), "frmResDerived");
    EXPECT_EQ(form->Caption(), "Derived");
    EXPECT_EQ(form->Width(), 400);         // from the base
    EXPECT_EQ(form->pnlTop->Height(), 80); // overridden
    ASSERT_NE(form->cboKind, nullptr);     // added, inside an inherited component
    EXPECT_EQ(form->cboKind->Parent(), form->pnlTop);
    EXPECT_EQ(form->cboKind->Text(), "two"); // ItemIndex applied after the items were read
    form->btnOk->Click();
    // The derived resource replaced btnOk's OnClick, while the base's OnCreate still ran.
    EXPECT_EQ(form->Log, "create;ok2;");
}

TEST_F(FormResources, VisibleInTheResourceShowsTheFormOnceCreated) {
    UnregisterFormResource("TfrmResDerived");
    RegisterFormResource(
        "TfrmResDerived",
        std::string(kDerived).replace(std::string(kDerived).find("Caption"), 0, "Visible = True\n  "),
        "ResDerived.dfm");
    TOwnedPtr<TfrmResDerived> form(New<TfrmResDerived>(nullptr));
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(form->Log, "create;");
    EXPECT_TRUE(form->edName->Focused()); // the resource's ActiveControl
}

TEST_F(FormResources, TwoFormsOfOneClassGetDistinctNames) {
    TOwnedPtr<TComponent> owner(New<TComponent>(nullptr));
    auto* a = New<TfrmResBase>(owner.get());
    auto* b = New<TfrmResBase>(owner.get());
    EXPECT_EQ(a->Name(), "frmResBase");
    // Both forms share one owner, so the second gets a "_1" suffix to keep names unique within
    // that owner.
    EXPECT_EQ(b->Name(), "frmResBase_1");
}

TEST(FormResourceReader, LoadedRunsForEveryComponentAndTheRootLast) {
    LoadedOrder().clear();
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    ReadComponentResource(form.get(), R"(object frmLoad: TForm
  object pA: TLoadRecorder
    object pB: TLoadRecorder
    end
  end
  object pC: TLoadRecorder
  end
end)",
                          "load.dfm");
    // A parent finishes loading before its child (pA before pB), and siblings follow the order in
    // the text. The root TForm is no recorder, so it is not in the list.
    EXPECT_EQ(LoadedOrder(), (std::vector<std::string>{"pA", "pB", "pC"}));
    EXPECT_FALSE(form->IsLoading());
}

// A language file's translations go onto a form that is already loaded: properties only.
TEST(FormResourceReader, AnOverlaySetsPropertiesOnlyAndLoadsNothingAgain) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    ReadComponentResource(form.get(), R"(object frmLoad: TForm
  Caption = '入库'
  object pA: TLoadRecorder
    object pB: TLoadRecorder
    end
  end
end)",
                          "load.dfm");
    LoadedOrder().clear();
    const int components = form->ComponentCount();
    ApplyResourceOverlay(form.get(), R"(object frmLoad: TForm
  Caption = 'Receipts'
  object pB: TLoadRecorder
    Caption = 'Items'
    Hint = 'The items'
  end
end)",
                         "ENG/load.lng");
    EXPECT_EQ(form->Caption(), "Receipts");
    auto* pB = dynamic_cast<TPanel*>(form->FindComponent("pB"));
    ASSERT_NE(pB, nullptr);
    EXPECT_EQ(pB->Caption(), "Items");
    EXPECT_EQ(pB->Hint(), "The items");
    EXPECT_TRUE(LoadedOrder().empty());
    // An unchanged count shows the overlay created no component.
    EXPECT_EQ(form->ComponentCount(), components);

    // A component the form does not have is an error, not a new component; unparsable text changes nothing.
    EXPECT_THROW(
        ApplyResourceOverlay(form.get(), "object frmLoad: TForm\n  object pZ: TPanel\n  end\nend", "x.lng"),
        EFormResourceError);
    EXPECT_EQ(form->FindComponent("pZ"), nullptr);
    EXPECT_THROW(ApplyResourceOverlay(form.get(), "object frmLoad: TForm\n  Caption = 'half", "y.lng"),
                 EFormResourceError);
    // The bad text fails before any property is applied, so the earlier caption survives.
    EXPECT_EQ(form->Caption(), "Receipts");
}

TEST(FormResourceReader, CollectionsSetsAndColours) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    ReadComponentResource(form.get(), R"(object f: TForm
  BorderIcons = [biSystemMenu, biMinimize]
  Color = clBtnFace
  object sb: TStatusBar
    Panels = <
      item
        Text = 'first'
        Width = 120
      end
      item
        Alignment = taCenter
      end>
  end
  object lv: TListView
    ViewStyle = vsReport
    Columns = <
      item
        Caption = #26041#26696
        Width = 90
      end>
  end
  object p: TPanel
    Color = $00FF8040
    Font.Style = [fsBold]
  end
end)",
                          "misc.dfm");
    EXPECT_EQ(form->BorderIcons(), (TBorderIcons{biSystemMenu, biMinimize}));
    auto* sb = form->FindComponent<TStatusBar>("sb");
    ASSERT_EQ(sb->Panels()->Count(), 2);
    EXPECT_EQ(sb->Panels()->Items(0)->Text(), "first");
    EXPECT_EQ(sb->Panels()->Items(1)->Alignment(), taCenter);
    // The property's type name comes from the runtime type information, not from the resource
    // text.
    EXPECT_EQ(GetPropInfo(sb, "Panels")->PropType->Name, "TStatusPanels");
    auto* lv = form->FindComponent<TListView>("lv");
    EXPECT_EQ(GetPropInfo(lv, "Columns")->PropType->Name, "TListColumns");
    EXPECT_EQ(lv->Columns()->Items(0)->Caption(), "方案");
    auto* p = form->FindComponent<TPanel>("p");
    EXPECT_EQ(p->Color(), TColor(0x00FF8040));
    EXPECT_TRUE(p->Font()->Style().Contains(fsBold));
    // Setting Font.Style in the resource turns ParentFont off for that panel.
    EXPECT_FALSE(p->ParentFont());
}

struct ErrorCase {
    const char* text;
    // The line the error must point to, counting from 1.
    int line;
    const char* property; // "" when the error is not about a property
    const char* reason;   // a part of the message
};

// Google Test prints each parameter with this, so a failing case shows its reason instead of raw
// bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.reason;
}

class FormResourceErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(FormResourceErrors, NameFileLineAndProperty) {
    // An error case may fail after components were created; the form still has to leave the
    // loading state.
    TOwnedPtr<TfrmResBase> form(New<TfrmResBase>(nullptr));
    try {
        ReadComponentResource(form.get(), GetParam().text, "bad.dfm");
        FAIL() << "no error";
    } catch (const EFormResourceError& e) {
        EXPECT_EQ(e.File(), "bad.dfm");
        EXPECT_EQ(e.Line(), GetParam().line) << e.Message();
        EXPECT_EQ(e.Property(), GetParam().property) << e.Message();
        EXPECT_NE(e.Message().find(GetParam().reason), std::string::npos) << e.Message();
        // rfind(..., 0) == 0 checks that the message starts with "file(line): ".
        EXPECT_EQ(e.Message().rfind("bad.dfm(" + std::to_string(GetParam().line) + "): ", 0), 0u)
            << e.Message();
    }
    // Nothing half-read stays in the loading state.
    EXPECT_FALSE(form->IsLoading());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormResourceErrors,
    ::testing::Values(
        ErrorCase{"object f: TfrmResBase\n  Widht = 3\nend", 2, "f.Widht", "Widht does not exist"},
        ErrorCase{"object f: TfrmResBase\n  Width = 'x'\nend", 2, "f.Width", "Invalid property value 'x'"},
        ErrorCase{"object f: TfrmResBase\n  Width = 99999999999\nend", 2, "f.Width",
                  "Invalid property value"},
        ErrorCase{"object f: TfrmResBase\n  BorderStyle = bsRound\nend", 2, "f.BorderStyle", "bsRound"},
        ErrorCase{"object f: TfrmResBase\n  BorderIcons = [biNone]\nend", 2, "f.BorderIcons", "biNone"},
        ErrorCase{"object f: TfrmResBase\n  Font.Nme = 'x'\nend", 2, "f.Font.Nme", "Nme does not exist"},
        ErrorCase{"object f: TfrmResBase\n  OnCreate = NoSuchMethod\nend", 2, "f.OnCreate",
                  "NoSuchMethod not found"},
        ErrorCase{"object f: TfrmResBase\n  OnCreate = KeyHandler\nend", 2, "f.OnCreate", "parameters"},
        ErrorCase{"object f: TfrmResBase\n\n  object x: TNoClass\n  end\nend", 3, "",
                  "Class TNoClass not found"},
        ErrorCase{"object f: TfrmResBase\n  object btnOk: TEdit\n  end\nend", 2, "",
                  "Field btnOk is a TButton"},
        ErrorCase{"object f: TfrmResBase\n  object a: TEdit\n  end\n  object A: TEdit\n  end\nend", 4, "",
                  "already exists"},
        ErrorCase{"object f: TfrmResBase\n  inherited zz: TEdit\n  end\nend", 2, "", "Ancestor for 'zz'"},
        ErrorCase{"object f: TfrmResBase\n  object l: TLabel\n    FocusControl = nowhere\n  end\nend", 3,
                  "l.FocusControl", "Component 'nowhere' not found"},
        ErrorCase{"object f: TfrmResBase\n  object l: TLabel\n    FocusControl = m\n  end\n  object m: "
                  "TLabel\n  end\nend",
                  3, "l.FocusControl", "needs TWinControl"},
        ErrorCase{"object f: TfrmResBase\n  Caption = 'open\nend", 2, "", "Unterminated string"},
        ErrorCase{"object f: TfrmResBase\n  Caption = 'a' +\nend", 3, "", "String expected after '+'"},
        ErrorCase{"object f: TfrmResBase\n  Caption\nend", 2, "", "'=' expected"},
        ErrorCase{"object f: TfrmResBase\n  Width = 3", 2, "", "'end' expected"},
        ErrorCase{"object f: TfrmResBase\nend\nend", 3, "", "Text after the final 'end'"},
        ErrorCase{"object f: TfrmResBase\n  Caption = #99999999\nend", 2, "", "Invalid character code"},
        ErrorCase{"object f: TfrmResBase\n  Tag = { 0A 0B }\nend", 2, "f.Tag",
                  "Binary data is not a value for property Tag"},
        ErrorCase{"object f: TfrmResBase\n  object e: TEdit\n    Text = ('a')\n  end\nend", 3, "e.Text",
                  "Invalid property value"},
        ErrorCase{"\n\nobject f TfrmResBase\nend", 3, "",
                  "'=' expected after the property name TfrmResBase"}));

// A form whose resource chain leaves one of its published fields without a component.
class TfrmResMissing : public TfrmResBase {
    KVRT_CLASS(TfrmResMissing, TfrmResBase)
public:
    explicit TfrmResMissing(TComponent* AOwner) : TfrmResBase(AOwner) {}
    // No resource in this form's chain creates cboKind, which is what the test below relies on.
    TComboBox* cboKind = nullptr;
};
KVRT_PUBLISHED(TfrmResMissing) {
    P.Field("cboKind", &TfrmResMissing::cboKind);
}

TEST_F(FormResources, APublishedFieldWithoutAComponentFailsTheRead) {
    RegisterFormResource("TfrmResMissing", "inherited frmResMissing: TfrmResMissing\nend", "missing.dfm");
    try {
        TOwnedPtr<TfrmResMissing> form(New<TfrmResMissing>(nullptr));
        // ADD_FAILURE rather than FAIL, because FAIL would return at once and skip the unregister
        // below.
        ADD_FAILURE() << "the form was made without cboKind";
    } catch (const EFormResourceError& e) {
        EXPECT_THAT(e.Message(), ::testing::HasSubstr("cboKind"));
        EXPECT_THAT(e.Message(), ::testing::HasSubstr("missing.dfm"));
    }
    UnregisterFormResource("TfrmResMissing");
}

TEST(FormResourceReader, RootClassMustMatch) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    // The resource names TfrmResBase but the object is a plain TForm, so the root class check
    // rejects it.
    EXPECT_THROW(ReadComponentResource(form.get(), "object f: TfrmResBase\nend", "x.dfm"),
                 EFormResourceError);
}

TEST(FormResourceReader, DeepNestingIsAnErrorNotACrash) {
    std::string text = "object f: TForm\n";
    // 500 nested objects and 5000 opening parentheses are both expected to end in
    // EFormResourceError instead of overflowing the stack.
    for (int i = 0; i < 500; ++i) text += "object p" + std::to_string(i) + ": TPanel\n";
    EXPECT_THROW(ParseFormResource(text, "deep.dfm"), EFormResourceError);
    std::string values = "object f: TForm\n  Tag = " + std::string(5000, '(') + "\nend";
    EXPECT_THROW(ParseFormResource(values, "deep.dfm"), EFormResourceError);
}

TEST(FormResourceReader, ClassNameOfAResourceText) {
    // A leading UTF-8 byte order mark is skipped. With no name before the class, the single word
    // is taken as the class, and text that does not start with object or inherited gives an empty
    // name.
    EXPECT_EQ(ResourceClassName("\xEF\xBB\xBFinherited frmX: TfrmX\nend"), "TfrmX");
    EXPECT_EQ(ResourceClassName("  object TfrmY\nend"), "TfrmY");
    EXPECT_EQ(ResourceClassName("Width = 3"), "");
}

} // namespace
} // namespace rt
