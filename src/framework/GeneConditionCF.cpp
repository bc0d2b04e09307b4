/*
 * Runs the scheme-save dialog: ShowSchemeSaveDialog creates it owned by the option form, hands it
 * the date-field list and the count of fixed fields, and SetDateEnv builds one date rule per field
 * into the owner's rule list. Every event handler builds a fresh TDateRuleEditor over the dialog's
 * controls, the owner's rule list and FRuleEditing, calls one method and drops it, so the only
 * state carried between events is that flag, the owner's list and the controls. btnOkClick checks
 * the name and asks before replacing a known scheme, then closes with mrOk; the caller reads the
 * name and the replace flag.
 */
#include "GeneConditionCF.h"

#include "controls/StateControls.h"
#include "framework/BaseGene.h"
#include "framework/DateRuleEditor.h"
#include "ui/Buttons.h"
#include "ui/ExtCtrls.h"
#include "ui/Spin.h"
#include "ui/StdCtrls.h"

namespace kvx {

TfrmBaseGene* TfrmGeneCondition::OptionForm() const {
    // Null when the owner is not a TfrmBaseGene; the rule methods then have no rule list and the
    // name check finds nothing.
    return dynamic_cast<TfrmBaseGene*>(Owner());
}

bool TfrmGeneCondition::SchemeExists(const std::string& Name) {
    TfrmBaseGene* owner = OptionForm();
    if (!owner) return false;
    rt::Variant found;
    // The name, user ID and program ID go to the owner's QueryValue; a true answer means the
    // scheme exists.
    if (owner->QueryValue("GENES", "01",
                          rt::VarArrayOf({rt::Variant(Name), rt::Variant(owner->UserID()),
                                          rt::Variant(owner->ProgramID())}),
                          found, false))
        return true;
    // The host's copy may not know the schemes the server holds: the list the server delivered does.
    for (const std::string& listed : owner->SchemeNames())
        if (listed == Name) return true;
    // Only when neither source knows the name does saving go ahead without the replace question.
    return false;
}

TDateRuleControls TfrmGeneCondition::RuleControls() const {
    TDateRuleControls c;
    c.Group = gbDateFields;
    c.Condition = cbodatecondition;
    c.RangePanel = pnSp;
    // Brace order is Check, N, Unit, Op, M as in TDateRuleSideControls; swapping two pointers of
    // one type would wire the wrong control without a compile error.
    c.Begin = {spDate_B, seSetDay_B1, cboSetDay_B1, cboSetDay_B2, seSetDay_B2};
    c.End = {spDate_E, seSetDay_E1, cboSetDay_E1, cboSetDay_E2, seSetDay_E2};
    c.SinglePanel = pnEdit;
    c.Single = {edSetDate, seSetDay1, cboSetDay1, cboSetDay2, seSetDay2};
    return c;
}

TDateRuleEditor TfrmGeneCondition::RuleEditor() {
    TfrmBaseGene* owner = OptionForm();
    // A fresh editor per call shares only the owner's rule list and FRuleEditing with earlier
    // ones; with no owner the list is null and the editor does nothing.
    TDateRuleEditor editor(RuleControls(), owner ? owner->DateRules() : nullptr, FRuleEditing);
    // Stores go through StoreDateRule; the lambda captures this, so the editor must not outlive
    // the dialog.
    editor.SetStoreHandler([this] { StoreDateRule(); });
    return editor;
}

void TfrmGeneCondition::SetDateEnv() {
    TfrmBaseGene* owner = OptionForm();
    if (!owner || !owner->DateRules()) {
        // Without an owner rule list the group is disabled and no rules are built.
        if (gbDateFields) gbDateFields->SetEnabled(false);
        return;
    }
    // WithFallbacks gives every edit in the list a rule; no month-field list is passed, so every
    // rule gets granularity "D".
    RuleEditor().Build(*owner, TDateRuleEditor::ConditionTexts(*owner), FDateFieldList, FFixedDateFields,
                       TDateFieldCaptions::WithFallbacks);
}

void TfrmGeneCondition::StoreDateRule() {
    TfrmBaseGene* owner = OptionForm();
    // Built without a store handler, so Store runs directly instead of calling back into
    // StoreDateRule.
    TDateRuleEditor(RuleControls(), owner ? owner->DateRules() : nullptr, FRuleEditing).Store();
}

void TfrmGeneCondition::cbodateconditionChange(rt::TObject*) {
    // Selecting another item loads that rule and rewrites it.
    RuleEditor().Load();
}

void TfrmGeneCondition::spDate_BClick(rt::TObject* Sender) {
    // A null Sender marks a call from code, which enables the side's editors without storing.
    RuleEditor().SideClicked(TDateRuleSide::Begin, Sender != nullptr);
}

void TfrmGeneCondition::spDate_EClick(rt::TObject* Sender) {
    RuleEditor().SideClicked(TDateRuleSide::End, Sender != nullptr);
}

void TfrmGeneCondition::edSetDateClick(rt::TObject* Sender) {
    RuleEditor().SideClicked(TDateRuleSide::Single, Sender != nullptr);
}

void TfrmGeneCondition::cboSetDay1Change(rt::TObject*) {
    // A change of the single side's unit stores only while FRuleEditing is set.
    RuleEditor().EditorChanged();
}

void TfrmGeneCondition::cboSetDay2Change(rt::TObject*) {
    // The operation combos decide again whether M is open, and store while editing.
    RuleEditor().OperationChanged(TDateRuleSide::Single);
}

void TfrmGeneCondition::cboSetDay_B2Change(rt::TObject*) {
    RuleEditor().OperationChanged(TDateRuleSide::Begin);
}

void TfrmGeneCondition::cboSetDay_E2Change(rt::TObject*) {
    RuleEditor().OperationChanged(TDateRuleSide::End);
}

void TfrmGeneCondition::seSetDay1Change(rt::TObject*) {
    RuleEditor().EditorChanged();
}

void TfrmGeneCondition::seSetDay_B1Change(rt::TObject*) {
    RuleEditor().EditorChanged();
}

void TfrmGeneCondition::seSetDay1Enter(rt::TObject*) {
    // Entering a spin edit sets FRuleEditing, so its later changes store; Load and Build clear it
    // again.
    RuleEditor().EditorEntered();
}

void TfrmGeneCondition::seSetDay_B1Enter(rt::TObject*) {
    RuleEditor().EditorEntered();
}

void TfrmGeneCondition::seSetDay1Exit(rt::TObject* Sender) {
    // Leaving a spin edit turns a non-number or zero into "0".
    RuleEditor().SpinExited(Sender);
}

void TfrmGeneCondition::seSetDay_B1Exit(rt::TObject* Sender) {
    RuleEditor().SpinExited(Sender);
}

void TfrmGeneCondition::btnOkClick(rt::TObject*) {
    const std::string name = edConName->Text();
    // A blank or space-only name keeps the dialog open with the name field focused.
    if (rt::Trim(name).empty()) {
        std::string text;
        GetLangText("TfrmGeneCondition", "sEmptyProjName", text, true, "方案名不可空白!");
        ShowMsg(text, rt::mtError, rt::TMsgDlgButtons{rt::mbOK});
        if (edConName->CanFocus()) edConName->SetFocus();
        return;
    }
    // A known name must be confirmed; Cancel returns to the name field and leaves FReplace as it
    // was.
    if (SchemeExists(name)) {
        std::string text;
        GetLangText("TfrmGeneCondition", "sReplaceProj", text, true,
                    "此方案名已存在！是否将原来的方案替换为此方案?");
        if (ShowMsg(text, rt::mtConfirmation, rt::TMsgDlgButtons{rt::mbOK, rt::mbCancel}) != rt::mrOk) {
            if (edConName->CanFocus()) edConName->SetFocus();
            return;
        }
        // FReplace is set only here and is read by ShowSchemeSaveDialog after the dialog closes.
        FReplace = true;
    }
    SetModalResult(rt::mrOk);
}

void TfrmGeneCondition::FormKeyPress(rt::TObject*, rt::TKeyChar& Key) {
    // Only Enter (13) is handled; other keys pass through.
    if (Key != 13) return;
    rt::TWinControl* active = ActiveControl();
    // Enter on a button presses it.
    if (!active || dynamic_cast<rt::TButtonControl*>(active)) return;
    // The key is swallowed and focus moves forward to the next tab stop.
    Key = 0;
    SelectNext(active, true, true);
}

// Publishes each component and handler under its member's name.
KVRT_PUBLISHED(TfrmGeneCondition) {
    P.Field("Label1", &TfrmGeneCondition::Label1);
    P.Field("edConName", &TfrmGeneCondition::edConName);
    P.Field("btnOk", &TfrmGeneCondition::btnOk);
    P.Field("btnCancel", &TfrmGeneCondition::btnCancel);
    P.Field("gbDateFields", &TfrmGeneCondition::gbDateFields);
    P.Field("Label2", &TfrmGeneCondition::Label2);
    P.Field("cbodatecondition", &TfrmGeneCondition::cbodatecondition);
    P.Field("pnSp", &TfrmGeneCondition::pnSp);
    P.Field("spDate_B", &TfrmGeneCondition::spDate_B);
    P.Field("spDate_E", &TfrmGeneCondition::spDate_E);
    P.Field("Label3", &TfrmGeneCondition::Label3);
    P.Field("Label4", &TfrmGeneCondition::Label4);
    P.Field("Label5", &TfrmGeneCondition::Label5);
    P.Field("Label6", &TfrmGeneCondition::Label6);
    P.Field("seSetDay_B1", &TfrmGeneCondition::seSetDay_B1);
    P.Field("cboSetDay_B1", &TfrmGeneCondition::cboSetDay_B1);
    P.Field("cboSetDay_B2", &TfrmGeneCondition::cboSetDay_B2);
    P.Field("seSetDay_B2", &TfrmGeneCondition::seSetDay_B2);
    P.Field("seSetDay_E1", &TfrmGeneCondition::seSetDay_E1);
    P.Field("cboSetDay_E1", &TfrmGeneCondition::cboSetDay_E1);
    P.Field("cboSetDay_E2", &TfrmGeneCondition::cboSetDay_E2);
    P.Field("seSetDay_E2", &TfrmGeneCondition::seSetDay_E2);
    P.Field("pnEdit", &TfrmGeneCondition::pnEdit);
    P.Field("edSetDate", &TfrmGeneCondition::edSetDate);
    P.Field("Label7", &TfrmGeneCondition::Label7);
    P.Field("Label8", &TfrmGeneCondition::Label8);
    P.Field("seSetDay1", &TfrmGeneCondition::seSetDay1);
    P.Field("cboSetDay1", &TfrmGeneCondition::cboSetDay1);
    P.Field("cboSetDay2", &TfrmGeneCondition::cboSetDay2);
    P.Field("seSetDay2", &TfrmGeneCondition::seSetDay2);
    P.Method<&TfrmGeneCondition::btnOkClick>("btnOkClick");
    P.Method<&TfrmGeneCondition::FormKeyPress>("FormKeyPress");
    P.Method<&TfrmGeneCondition::cbodateconditionChange>("cbodateconditionChange");
    P.Method<&TfrmGeneCondition::spDate_BClick>("spDate_BClick");
    P.Method<&TfrmGeneCondition::spDate_EClick>("spDate_EClick");
    P.Method<&TfrmGeneCondition::edSetDateClick>("edSetDateClick");
    P.Method<&TfrmGeneCondition::cboSetDay1Change>("cboSetDay1Change");
    P.Method<&TfrmGeneCondition::cboSetDay2Change>("cboSetDay2Change");
    P.Method<&TfrmGeneCondition::cboSetDay_B2Change>("cboSetDay_B2Change");
    P.Method<&TfrmGeneCondition::cboSetDay_E2Change>("cboSetDay_E2Change");
    P.Method<&TfrmGeneCondition::seSetDay1Change>("seSetDay1Change");
    P.Method<&TfrmGeneCondition::seSetDay_B1Change>("seSetDay_B1Change");
    P.Method<&TfrmGeneCondition::seSetDay1Enter>("seSetDay1Enter");
    P.Method<&TfrmGeneCondition::seSetDay_B1Enter>("seSetDay_B1Enter");
    P.Method<&TfrmGeneCondition::seSetDay1Exit>("seSetDay1Exit");
    P.Method<&TfrmGeneCondition::seSetDay_B1Exit>("seSetDay_B1Exit");
}

rt::Variant ShowSchemeSaveDialog(const std::string& DateFields, TfrmBaseGene& Owner, int FixedCount) {
    // TOwnedPtr releases the dialog on return; Owner as owner lets OptionForm find the option
    // form.
    rt::TOwnedPtr<TfrmGeneCondition> dialog(rt::New<TfrmGeneCondition>(&Owner));
    dialog->ConvertFormTexts();
    dialog->SetCaption(Owner.Caption());
    // List and fixed count must be set before SetDateEnv, which reads both; "a,b,c,d,e,f" with
    // FixedCount 4 offers rules for a and b.
    dialog->SetDateFieldList(DateFields);
    dialog->SetFixedDateFields(FixedCount);
    dialog->SetDateEnv();
    // After Cancel the answer is three empty texts, but the rules Build wrote stay in the owner's
    // rule list.
    if (dialog->ShowModal() != rt::mrOk)
        return rt::VarArrayOf(
            {rt::Variant(std::string()), rt::Variant(std::string()), rt::Variant(std::string())});
    // The name is returned as typed, untrimmed, with DateFields unchanged and the replace flag.
    return rt::VarArrayOf(
        {rt::Variant(dialog->edConName->Text()), rt::Variant(DateFields), rt::Variant(dialog->Replace())});
}

} // namespace kvx
