// The companion controls bound to data: the attached label captioned from its control's field, and the
// labelled data edits editing their field, declared in a resource with a client dataset.
#include "automation/Dispatch.h"
#include "controls/DBLabel.h"
#include "controls/QvEdits.h"
#include "data/DB.h"
#include "ui/DBCtrls.h"
#include "ui/FormResource.h"
#include "ui/Forms.h"
#include "ui/Input.h"

#include <gtest/gtest.h>

using namespace rt;
using namespace kvx;

namespace {

class TFactoryProvider : public TAutoObject {
public:
    TFactoryProvider() {
        AddMethod("AS_GetRecords", [](std::vector<Variant>&) {
            Variant data = VarArrayCreate({0, 0, 0, 1});
            data(0, 0) = Variant(u"F01");
            data(0, 1) = Variant(u"一厂");
            return VarArrayOf({VarArrayOf({Variant(u"FACTORY"), Variant(u"FNAME")}), data});
        });
    }
};

// The dataset, made before the resource is read and open, with the labels its fields show.
TOwnedPtr<TForm> FormWithFactories(TClientDataSet*& cds) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    cds = New<TClientDataSet>(form.get());
    cds->SetName("cdsFactory");
    cds->SetProviderName("factories");
    cds->SetAppServer(Variant(DispatchPtr(std::make_shared<TFactoryProvider>())));
    cds->Open();
    cds->FieldByName("FACTORY").SetDisplayLabel("工厂编号");
    cds->FieldByName("FNAME").SetDisplayLabel("工厂名称");
    return form;
}

// The label stands before its edit in the resource, so its control's data source is resolved only
// once the whole resource is read.
TEST(AttachedLabel, CaptionedFromTheFieldOfItsControl) {
    TClientDataSet* cds = nullptr;
    auto form = FormWithFactories(cds);
    ReadComponentResource(form.get(), R"(object frm: TForm
  object lblName: TDBLabel
    FocusControl = edName
  end
  object lblFixed: TDBLabel
    AutoCaption = False
    Caption = '名称'
    FocusControl = edCode
  end
  object dsFactory: TDataSource
    DataSet = cdsFactory
  end
  object edName: TDBEdit
    Left = 100
    DataSource = dsFactory
    DataField = 'FNAME'
  end
  object edCode: TDBEdit
    Left = 100
    Top = 30
    DataSource = dsFactory
    DataField = 'FACTORY'
  end
end)",
                          "label.dfm");
    auto* lblName = dynamic_cast<TDBLabel*>(form->FindComponent("lblName"));
    auto* lblFixed = dynamic_cast<TDBLabel*>(form->FindComponent("lblFixed"));
    EXPECT_EQ(lblName->Caption(), "工厂名称");
    EXPECT_EQ(lblFixed->Caption(), "名称");
    // Turning AutoCaption on takes the field's label; a field the dataset lacks leaves the caption.
    lblFixed->SetAutoCaption(true);
    EXPECT_EQ(lblFixed->Caption(), "工厂编号");
    dynamic_cast<TDBEdit*>(form->FindComponent("edCode"))->SetDataField("NOSUCH");
    lblFixed->Realign();
    EXPECT_EQ(lblFixed->Caption(), "工厂编号");
}

} // namespace

#if KVX_LABELLED_EDITS

namespace {

TEST(LabelledDataEdit, ShowsAndEditsItsField) {
    TClientDataSet* cds = nullptr;
    auto form = FormWithFactories(cds);
    ReadComponentResource(form.get(), R"(object frm: TForm
  object dsFactory: TDataSource
    DataSet = cdsFactory
  end
  object edCode: TQvBtnDBEdit
    Left = 100
    Caption = '工厂'
    DataSource = dsFactory
    DataField = 'FACTORY'
  end
  object edName: TQvDBEdit
    Left = 100
    Top = 30
    DataSource = dsFactory
    DataField = 'FNAME'
  end
end)",
                          "edits.dfm");
    auto* edCode = dynamic_cast<TQvBtnDBEdit*>(form->FindComponent("edCode"));
    auto* edName = dynamic_cast<TQvDBEdit*>(form->FindComponent("edName"));
    ASSERT_NE(edCode, nullptr);
    EXPECT_EQ(edCode->Text(), "F01");
    EXPECT_EQ(edName->Text(), "一厂");
    EXPECT_EQ(edCode->Caption(), "工厂"); // the label is its own, not the field's
    form->Show();
    input::Focus(edName);
    input::TypeText("二厂");
    EXPECT_EQ(cds->State(), dsEdit);
    input::Focus(edCode); // leaving writes the field
    EXPECT_EQ(cds->FieldByName("FNAME").AsString(), "二厂");
    input::TypeText("F02");
    cds->Post();
    EXPECT_EQ(cds->FieldByName("FACTORY").AsString(), "F02");
    EXPECT_EQ(edCode->Field(), cds->FindField("FACTORY"));
    cds->Close();
    EXPECT_EQ(edCode->Text(), "");
}

} // namespace

#endif
