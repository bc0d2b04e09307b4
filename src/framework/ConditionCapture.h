#pragma once
// TConditionCapture: the conditions of the option form as the user enters them: capturing the values of
// a property list into value lines and writing them back, the date and year-month fields with the checks
// hooked onto their enter and exit, the required fields with the check hooked onto the run buttons, and
// the colours those fields had before they were marked.
//
// The capture follows the form's date conventions (its ConditionDateStyle and ConditionDateSeparator),
// reports through the form's messages, and sets the form's check flag.
#include "framework/HandlerChain.h"

#include <memory>
#include <string>
#include <vector>

namespace rt {
class TObject;
class TComponent;
class TWinControl;
class TCustomEdit;
class TStrings;
class TStringList;
class Variant;
} // namespace rt

namespace kvx {

class TfrmBaseGene;
class TSelectPanel;

class TConditionCapture {
public:
    // CheckFailed: the form's flag of the last field check.
    TConditionCapture(TfrmBaseGene& Form, bool& CheckFailed);
    ~TConditionCapture();
    TConditionCapture(const TConditionCapture&) = delete;
    TConditionCapture& operator=(const TConditionCapture&) = delete;

    // Forgets the fields and date rules (at creation), and the colours and chained handlers (each time
    // parameters are set).
    void Init();
    void Reset();

    // ---- capture and restore ----
    // The value text of PropList: one line per entry, each ended by CR LF. False when anything raised.
    bool Capture(const std::string& PropList, std::string& Values);
    // Writes the value lines of Values back into the components named by PropList, with the form's
    // BeforeRestoreValue and AfterRestoreValue around each.
    bool Restore(const std::string& PropList, const std::string& Values);

    // ---- date fields ----
    // Declares the date fields (comma-separated component names) and hooks their enter and exit.
    void SetDateFields(const std::string& List);
    const std::string& DateFields() const { return FDateFields; }
    const std::string& MonthFields() const { return FMonthFields; }
    void SetMonthFields(const std::string& List) { FMonthFields = List; }
    rt::TStringList* DateRules() const { return FDateRules.get(); }
    // The date conventions of the company: masks and blank texts of date and year-month fields.
    std::string DateMask();
    std::string MonthMask();
    std::string EmptyDateText();
    std::string EmptyMonthText();
    // A typed date as YYYYMMDD, a typed year-month as YYYYMM; the text itself when it cannot be read.
    std::string NormalizeDate(const std::string& Text);
    std::string NormalizeYearMonth(const std::string& Text);
    // Entering prepares the field; leaving checks it ("E;000005" and focus on the first bad edit).
    bool CheckDateField(rt::TComponent* Component, bool Entering, std::string& MessageID);
    bool CheckMonthField(rt::TComponent* Component, bool Entering, std::string& MessageID);
    // A date field's enter or exit: the check, then (when it passed) the field's own handler.
    void DateFieldEvent(rt::TObject* Sender, bool Entering);
    // Value := Component's date shifted by its rule in Rules (see BaseGeneU.h).
    void ApplyDateRule(const rt::TStrings* Rules, rt::TComponent* Component, std::string& Value);
    // Values[Index] := [EOT, begin, end], both normalized and put in order.
    void PutDateRangeValue(const std::string& BeginText, const std::string& EndText, int Index,
                           rt::Variant& Values);
    // A panel's condition value ([EOT, begin, end], or [ENQ, row 1, ...]) at Values[Index], or as the
    // whole of Values for a negative Index. The clean form strips the mask's literals (or, without a
    // mask, every Separator) from each text first.
    static void PutPanelValue(TSelectPanel* Panel, rt::Variant& Values, int Index);
    static void PutCleanPanelValue(TSelectPanel* Panel, rt::Variant& Values, const std::string& Separator,
                                   int Index);

    // ---- required fields ----
    // Colours the required fields of Spec and hooks the run buttons (the previous spec's colours and
    // hooks are given back first).
    void SetRequiredFields(const std::string& Spec);
    const std::string& RequiredSpec() const { return FRequiredSpec; }
    // Gives every run button hooked for the required fields the click handler it had before.
    void UnhookRunButtons();
    // A run button's click: the check of the required fields, then (when it passed) its own handler.
    void RunButtonClicked(rt::TObject* Sender);
    // True when an enforced field of Spec is empty (the first one is reported and focused).
    bool CheckRequired(const std::string& Spec);
    // The same without a word to the user: the first empty enforced field of Spec, or none; Target gets
    // the control that takes the focus for it.
    rt::TComponent* FirstEmptyRequired(const std::string& Spec, rt::TWinControl** Target = nullptr);
    // True when Component's text is empty or shows only the blank picture of its mask.
    static bool IsEmptyText(rt::TComponent* Component);

    // ---- colours ----
    // Records and puts back the colours of the windowed controls below Parent.
    void SaveColors(rt::TWinControl* Parent);
    void RestoreColors(rt::TWinControl* Parent);
    rt::TStringList* SavedColors() const { return FSavedColors.get(); }

private:
    void UnhookDateFields(const std::string& List);
    // CheckDateField (CheckMonthField when Month).
    bool CheckField(rt::TComponent* Component, bool Entering, bool Month, std::string& MessageID);
    void HookRunButtons();
    // Leaving a date (year-month) field: the first edit holding no valid date gets the focus.
    bool CheckDateEdits(const std::vector<rt::TCustomEdit*>& Edits, bool Month, std::string& MessageID);
    void ShowDateAsWritten(rt::TCustomEdit* Edit, bool Month);
    // Restores a panel from its saved-value line; raises "parse spSaveValue error" for a list that
    // cannot be read.
    void RestorePanel(TSelectPanel* Panel, const std::string& Value);
    int Style();
    std::string Separator();

    TfrmBaseGene& FForm;
    bool& FCheckFailed;
    std::string FDateFields;
    std::string FMonthFields;
    std::string FRequiredSpec;
    std::unique_ptr<rt::TStringList> FSavedColors;
    std::unique_ptr<rt::TStringList> FDateRules;
    // The handlers the date fields' enter and exit and the run buttons' click had before ours.
    THandlerChain FDateFieldHandlers;
    THandlerChain FRunButtonHandlers;
    // While a failed check is reported: the focus it moves leaves the field again, unchecked.
    bool FReportingCheck = false;
};

} // namespace kvx
