#pragma once
// The scheme-save dialog: asks for the name of a condition scheme, and whether a scheme of the same name
// is to be replaced. Its group of date fields holds the editor of the date rules a saved scheme applies.
#include "core/Variant.h"
#include "framework/QVForm.h"

#include <string>

namespace rt {
class TEdit;
class TBitBtn;
class TLabel;
class TGroupBox;
class TComboBox;
class TPanel;
class TSpinEdit;
} // namespace rt

namespace kvx {

class TfrmBaseGene;
class TBitCheckBox;
class TDateRuleEditor;
struct TDateRuleControls;

class TfrmGeneCondition : public TQVForm {
    KVRT_CLASS(TfrmGeneCondition, TQVForm)
public:
    explicit TfrmGeneCondition(rt::TComponent* AOwner) : TQVForm(AOwner) {}

    // The option form that owns the dialog (null when it is owned by anything else).
    TfrmBaseGene* OptionForm() const;
    const std::string& DateFieldList() const { return FDateFieldList; }
    void SetDateFieldList(const std::string& List) { FDateFieldList = List; }
    int FixedDateFields() const { return FFixedDateFields; }
    void SetFixedDateFields(int Count) { FFixedDateFields = Count; }
    bool Replace() const { return FReplace; }
    // Set while the user is in one of the rule editors: a change then rewrites the rule.
    bool RuleEditing() const { return FRuleEditing; }
    // True when the owner already holds a scheme of that name for its user and program: the host's
    // validator knows it, or the owner's scheme list (what the server delivered) shows it.
    bool SchemeExists(const std::string& Name);

    // Published components.
    rt::TLabel* Label1 = nullptr;
    rt::TEdit* edConName = nullptr;
    rt::TBitBtn* btnOk = nullptr;
    rt::TBitBtn* btnCancel = nullptr;
    rt::TGroupBox* gbDateFields = nullptr;
    rt::TLabel* Label2 = nullptr;
    rt::TComboBox* cbodatecondition = nullptr;
    rt::TPanel* pnSp = nullptr;
    TBitCheckBox* spDate_B = nullptr;
    TBitCheckBox* spDate_E = nullptr;
    rt::TLabel* Label3 = nullptr;
    rt::TLabel* Label4 = nullptr;
    rt::TLabel* Label5 = nullptr;
    rt::TLabel* Label6 = nullptr;
    rt::TSpinEdit* seSetDay_B1 = nullptr;
    rt::TComboBox* cboSetDay_B1 = nullptr;
    rt::TComboBox* cboSetDay_B2 = nullptr;
    rt::TSpinEdit* seSetDay_B2 = nullptr;
    rt::TSpinEdit* seSetDay_E1 = nullptr;
    rt::TComboBox* cboSetDay_E1 = nullptr;
    rt::TComboBox* cboSetDay_E2 = nullptr;
    rt::TSpinEdit* seSetDay_E2 = nullptr;
    rt::TPanel* pnEdit = nullptr;
    TBitCheckBox* edSetDate = nullptr;
    rt::TLabel* Label7 = nullptr;
    rt::TLabel* Label8 = nullptr;
    rt::TSpinEdit* seSetDay1 = nullptr;
    rt::TComboBox* cboSetDay1 = nullptr;
    rt::TComboBox* cboSetDay2 = nullptr;
    rt::TSpinEdit* seSetDay2 = nullptr;

    // Fills the condition combo box with the owner's date fields (the first count - FixedDateFields of
    // the date-field list) and the owner's rule list with one rule each; selects the first.
    void SetDateEnv();
    // Rewrites the rule of the selected date field from the editors.
    void StoreDateRule();

    // Published handlers.
    void btnOkClick(rt::TObject* Sender);
    void FormKeyPress(rt::TObject* Sender, rt::TKeyChar& Key);
    void cbodateconditionChange(rt::TObject* Sender);
    void spDate_BClick(rt::TObject* Sender);
    void spDate_EClick(rt::TObject* Sender);
    void edSetDateClick(rt::TObject* Sender);
    void cboSetDay1Change(rt::TObject* Sender);
    void cboSetDay2Change(rt::TObject* Sender);
    void cboSetDay_B2Change(rt::TObject* Sender);
    void cboSetDay_E2Change(rt::TObject* Sender);
    void seSetDay1Change(rt::TObject* Sender);
    void seSetDay_B1Change(rt::TObject* Sender);
    void seSetDay1Enter(rt::TObject* Sender);
    void seSetDay_B1Enter(rt::TObject* Sender);
    void seSetDay1Exit(rt::TObject* Sender);
    void seSetDay_B1Exit(rt::TObject* Sender);

private:
    // The editor over this dialog's controls and the owner's rule list.
    TDateRuleControls RuleControls() const;
    TDateRuleEditor RuleEditor();

    std::string FDateFieldList;
    int FFixedDateFields = 4;
    bool FRuleEditing = false;
    bool FReplace = false;
};

// Shows the dialog for Owner with its date-field list DateFields, of which the last FixedCount are the
// framework's own (no rules for them), and leaves the rules the user set in the owner's rule list.
// Answers [scheme name as typed, DateFields, replace flag]; three empty texts after Cancel.
rt::Variant ShowSchemeSaveDialog(const std::string& DateFields, TfrmBaseGene& Owner, int FixedCount);

} // namespace kvx
