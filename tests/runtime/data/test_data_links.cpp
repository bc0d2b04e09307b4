// Data sources and field data links, seen through the runtime's data-aware edit declared in a form
// resource: the value shown as the dataset opens, moves and closes, edits written back on leaving and
// on Post, refused edits, escape, controls disabled, and either side freed first.
#include "data/DB.h"

#include "automation/Dispatch.h"
#include "backend/HeadlessBackend.h"
#include "ui/DBCtrls.h"
#include "ui/Dialogs.h"
#include "ui/FormResource.h"
#include "ui/Input.h"

#include <gtest/gtest.h>

namespace rt {
namespace {

// Two parts: NAME (texts) and QTY (integers).
class TPartsProvider : public TAutoObject {
public:
    TPartsProvider() {
        AddMethod("AS_GetRecords", [](std::vector<Variant>&) {
            Variant data = VarArrayCreate({0, 1, 0, 1});
            data(0, 0) = Variant(u"bolt");
            data(0, 1) = Variant(5);
            data(1, 0) = Variant(u"nut");
            data(1, 1) = Variant(12);
            return VarArrayOf({VarArrayOf({Variant(u"NAME"), Variant(u"QTY")}), data,
                               VarArrayOf({Variant(u"String"), Variant(u"Integer")})});
        });
    }
};

constexpr const char* kPartsForm = R"(object frmParts: TForm
  object dsParts: TDataSource
    DataSet = cdsParts
  end
  object edName: TDBEdit
    DataSource = dsParts
    DataField = 'NAME'
  end
  object edQty: TDBEdit
    Top = 30
    DataSource = dsParts
    DataField = 'qty'
  end
  object edOther: TEdit
    Top = 60
  end
end)";

class DataLinks : public ::testing::Test {
protected:
    void SetUp() override {
        form.reset(New<TForm>(nullptr));
        cds = New<TClientDataSet>(form.get());
        cds->SetName("cdsParts");
        cds->SetProviderName("parts");
        cds->SetAppServer(Variant(DispatchPtr(std::make_shared<TPartsProvider>())));
        ReadComponentResource(form.get(), kPartsForm, "parts.dfm");
        ds = dynamic_cast<TDataSource*>(form->FindComponent("dsParts"));
        edName = dynamic_cast<TDBEdit*>(form->FindComponent("edName"));
        edQty = dynamic_cast<TDBEdit*>(form->FindComponent("edQty"));
        form->Show();
        edOther = dynamic_cast<TEdit*>(form->FindComponent("edOther"));
        input::Focus(edOther); // so that focusing an edit enters it (and selects its text)
    }
    void TearDown() override {
        form.reset();
        HeadlessDialogs()->Reset();
    }
    TOwnedPtr<TForm> form;
    TClientDataSet* cds = nullptr;
    TDataSource* ds = nullptr;
    TDBEdit* edName = nullptr;
    TDBEdit* edQty = nullptr;
    TEdit* edOther = nullptr;
};

TEST_F(DataLinks, TheEditShowsItsFieldAsTheDatasetOpensMovesAndCloses) {
    ASSERT_NE(edName, nullptr);
    EXPECT_EQ(ds->DataSet(), cds);
    EXPECT_EQ(edName->DataSource(), ds);
    EXPECT_EQ(edName->Text(), "");
    cds->Open();
    EXPECT_EQ(edName->Text(), "bolt");
    EXPECT_EQ(edQty->Text(), "5"); // the field name ignores case
    EXPECT_EQ(edQty->Field(), cds->FindField("QTY"));
    cds->Next();
    EXPECT_EQ(edName->Text(), "nut");
    cds->Close();
    EXPECT_EQ(edName->Text(), "");
    EXPECT_EQ(edName->Field(), nullptr);
    cds->Open(); // the same field comes back
    EXPECT_EQ(edName->Text(), "bolt");
    EXPECT_EQ(edName->Field(), cds->FindField("NAME"));
    // A change made in code shows at once; a field name the dataset lacks shows nothing.
    cds->Edit();
    cds->FieldByName("NAME").SetAsString("washer");
    EXPECT_EQ(edName->Text(), "washer");
    cds->Cancel();
    EXPECT_EQ(edName->Text(), "bolt");
    edQty->SetDataField("MISSING");
    EXPECT_EQ(edQty->Text(), "");
    // Disabled controls catch up once enabled again.
    cds->DisableControls();
    cds->Next();
    EXPECT_EQ(edName->Text(), "bolt");
    cds->EnableControls();
    EXPECT_EQ(edName->Text(), "nut");
}

TEST_F(DataLinks, TypingEditsTheRecordAndLeavingWritesTheField) {
    cds->Open();
    input::Focus(edName);
    input::KeyPress('x'); // the text was selected on entry: replaced
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_EQ(cds->FieldByName("NAME").AsString(), "bolt"); // not yet
    input::Focus(edOther);
    EXPECT_EQ(cds->FieldByName("NAME").AsString(), "x");
    cds->Post();
    EXPECT_EQ(cds->State(), dsBrowse);
    cds->First(); // the index-less order keeps the record first
    EXPECT_EQ(edName->Text(), "x");

    // Posting from code takes the text of the edit still being typed in.
    input::Focus(edQty);
    input::TypeText("40");
    cds->Post();
    EXPECT_EQ(cds->FieldByName("QTY").AsInteger(), 40);

    // Escape drops the typing and shows the field again.
    input::Focus(edName);
    input::TypeText("zz");
    input::KeyPress(VK_ESCAPE);
    EXPECT_EQ(edName->Text(), "x");
}

TEST_F(DataLinks, AValueTheFieldRefusesKeepsTheFocusAndTheRecord) {
    cds->Open();
    input::Focus(edQty);
    input::TypeText("abc");
    input::PressKey(VK_TAB);
    const TDialogRecord* r = HeadlessDialogs()->LastDialog();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Type, mtError);
    EXPECT_TRUE(edQty->Focused());
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_EQ(cds->FieldByName("QTY").AsInteger(), 5);
    // Post stops with the same error and the record stays in edit state.
    EXPECT_THROW(cds->Post(), EConvertError);
    EXPECT_EQ(cds->State(), dsEdit);
}

TEST_F(DataLinks, WithoutAutoEditAFieldOrAnOpenDatasetTypingIsRefused) {
    const int beeps = HeadlessBackend()->Beeps();
    input::Focus(edName); // closed dataset
    input::TypeText("a");
    EXPECT_EQ(edName->Text(), "");
    cds->Open();
    // A field the dataset lacks cannot be typed into, even with AutoEdit.
    edQty->SetDataField("MISSING");
    input::Focus(edQty);
    input::TypeText("7");
    EXPECT_EQ(edQty->Text(), "");
    EXPECT_EQ(cds->State(), dsBrowse);
    input::Focus(edName);
    ds->SetAutoEdit(false);
    input::TypeText("a");
    input::KeyPress(VK_BACK);
    EXPECT_EQ(edName->Text(), "bolt");
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(HeadlessBackend()->Beeps(), beeps + 4);
    // In edit state it may change.
    cds->Edit();
    edName->SelectAll();
    input::TypeText("s");
    EXPECT_EQ(edName->Text(), "s");
    // A disabled source leaves its controls as if the dataset were closed, the typing dropped.
    ds->SetEnabled(false);
    EXPECT_EQ(edName->Field(), nullptr);
    EXPECT_EQ(edName->Text(), "");
    ds->SetEnabled(true);
    EXPECT_EQ(edName->Text(), "bolt");
}

TEST_F(DataLinks, EitherSideMayGoFirst) {
    cds->Open();
    cds->Free(); // the source loses its dataset, the edits their field
    EXPECT_EQ(ds->DataSet(), nullptr);
    EXPECT_EQ(edName->Field(), nullptr);
    EXPECT_EQ(edName->Text(), "");
    ds->Free();
    EXPECT_EQ(edName->DataSource(), nullptr);
    // A plain edit now.
    input::Focus(edName);
    input::TypeText("ok");
    EXPECT_EQ(edName->Text(), "ok");
    // And a dataset freed after its source and links are gone is untouched by them.
    TOwnedPtr<TClientDataSet> other(New<TClientDataSet>(nullptr));
    {
        TOwnedPtr<TDataSource> source(New<TDataSource>(nullptr));
        source->SetDataSet(other.get());
        TDBEdit* edit = New<TDBEdit>(form.get());
        edit->SetDataSource(source.get());
        edit->Free();
    }
}

} // namespace
} // namespace rt
