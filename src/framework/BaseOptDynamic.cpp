// The dynamic date fields of the job form: the rules that move a periodic job's date conditions with
// each run.
#include "BaseOpt.h"

#include "controls/F2Button.h"
#include "controls/QvEdits.h"
#include "controls/StateControls.h"
#include "framework/DateRuleEditor.h"
#include "support/LibStrs.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Mask.h"
#include "ui/StdCtrls.h"

#include <algorithm>

namespace kvx {

TDateRuleEditor TfrmBaseOpt::DynamicEditor(bool WithStore) {
    TDateRuleControls c;
    c.Group = gbDynamicFields;
    c.Condition = cbocondition;
    c.RangePanel = pnSp;
    c.Begin = {spChangeDate_B, seDay_B1, cboDay_B1, cboDay_B2, seDay_B2};
    c.End = {spChangeDate_E, seDay_E1, cboDay_E1, cboDay_E2, seDay_E2};
    c.SinglePanel = pnEdit;
    c.Single = {edChangeDate, seDay1, cboDay1, cboDay2, seDay2};
    TDateRuleEditor editor(c, FDynamicFields.get(), FDynEditing);
    // Stores go through the virtual operation, which a subclass may extend.
    if (WithStore) editor.SetStoreHandler([this] { StoreDynamicField(); });
    return editor;
}

void TfrmBaseOpt::cboconditionChange(rt::TObject*) {
    DynamicEditor().Load();
}

void TfrmBaseOpt::spChangeDate_BClick(rt::TObject* Sender) {
    DynamicEditor().SideClicked(TDateRuleSide::Begin, Sender != nullptr);
}

void TfrmBaseOpt::spChangeDate_EClick(rt::TObject* Sender) {
    DynamicEditor().SideClicked(TDateRuleSide::End, Sender != nullptr);
}

void TfrmBaseOpt::edChangeDateClick(rt::TObject* Sender) {
    DynamicEditor().SideClicked(TDateRuleSide::Single, Sender != nullptr);
}

void TfrmBaseOpt::cboDay2Change(rt::TObject*) {
    DynamicEditor().OperationChanged(TDateRuleSide::Single);
}

void TfrmBaseOpt::cboDay_B2Change(rt::TObject*) {
    DynamicEditor().OperationChanged(TDateRuleSide::Begin);
}

void TfrmBaseOpt::cboDay_E2Change(rt::TObject*) {
    DynamicEditor().OperationChanged(TDateRuleSide::End);
}

void TfrmBaseOpt::seDay1Change(rt::TObject*) {
    DynamicEditor().EditorChanged();
}

void TfrmBaseOpt::seDay_B1Change(rt::TObject*) {
    DynamicEditor().EditorChanged();
}

void TfrmBaseOpt::seDay1Enter(rt::TObject*) {
    DynamicEditor().EditorEntered();
}

void TfrmBaseOpt::seDay_B1Enter(rt::TObject*) {
    DynamicEditor().EditorEntered();
}

void TfrmBaseOpt::seDay_B1Exit(rt::TObject* Sender) {
    DynamicEditor().SpinExited(Sender);
}

void TfrmBaseOpt::StoreDynamicField() {
    DynamicEditor(false).Store();
}

void TfrmBaseOpt::BuildDynamicDescriptors(const rt::Variant& Texts) {
    if (!FDynamicFields) FDynamicFields = std::make_unique<rt::TStringList>();
    // The last four date fields are the framework's own (the moment, the cycle range, the print date).
    DynamicEditor().Build(*this, Texts, DateFields(), 4, TDateFieldCaptions::ConditionTexts, MonthFields());
}

rt::Variant TfrmBaseOpt::BuildDynamicFieldList(const rt::Variant& Texts) {
    const int items = cbocondition ? cbocondition->Items()->Count() : 0;
    const int n = FDynamicFields ? std::min(items, FDynamicFields->Count()) : 0;
    rt::Variant list = rt::VarArrayCreate({0, n});
    list[0] = rt::Variant(n);
    const char etx[] = {ETX, 0};
    for (int i = 0; i < n; ++i) {
        std::string d = FDynamicFields->Get(i);
        const std::string name = GetField(d, etx, 2);
        // The index of the descriptor's condition among the texts goes with the job only: the form's
        // rules stay as the user set them, so a preview or an earlier submission adds nothing to the
        // next job's rules.
        if (Texts.IsArray()) {
            for (int j = Texts.LowBound(); j <= Texts.HighBound(); ++j) {
                const rt::Variant& pair = Texts[j];
                if (pair.IsArray() && pair.HighBound() > pair.LowBound() &&
                    rt::VarToStr(pair[pair.LowBound() + 1]) == name)
                    d += ETX + std::to_string(j);
            }
        }
        list[i + 1] = rt::Variant(d);
    }
    return list;
}

} // namespace kvx
