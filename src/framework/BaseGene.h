#pragma once
// TfrmBaseGene: the generic report-option window every report form of the module derives from. It
// receives the user's context from the host controller, keeps the messages of the run, and answers the
// host's commands. Derived forms plug in through its virtual operations.
#include "classes/Classes.h"
#include "core/SysUtils.h"
#include "core/Variant.h"
#include "framework/QVForm.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"

#include <memory>
#include <string>
#include <vector>

namespace rt {
class TSocketConnection;
class TCustomEdit;
class TPageControl;
class TTabSheet;
class TPanel;
class TMaskEdit;
class TBitBtn;
class TLabel;
} // namespace rt

namespace kvx {

class TDLLRPCtrller;
class TSelectPanel;

class TfrmBaseGene : public TQVForm {
    KVRT_CLASS(TfrmBaseGene, TQVForm)
public:
    explicit TfrmBaseGene(rt::TComponent* AOwner);
    ~TfrmBaseGene() override;

    // Called by the controller.
    void SetModulePath(const std::string& Path);
    // Acts on Request[1], the host command [Mode, [Named, [Rows, Values]]].
    void ExecuteHostCommand(const rt::Variant& Request);

    // ---- overridable operations, in slot order ------------------------------------------------------
    // The system-options page, laid out the first time it is shown.
    virtual void InitSystemPage(); // 1
    // Collects the three job arrays into FJobParams; false (with the message shown) when incomplete.
    virtual bool BuildJobParams(); // 2
    // Declares the framework settings; derived forms call it first, then adjust.
    virtual void InitSettings(); // 3
    // Puts the phrase the user picks in the host's phrase list into Control.
    virtual void PickPhrase(rt::TControl* Control); // 4
    // Colours (and, unless flagged otherwise, enforces) the required fields of Spec.
    virtual void SetRequiredFields(const std::string& Spec); // 5
    // Runs the report's server-side library on this machine (direct query and report design).
    virtual bool RunServerModule(const std::string& JobText, const std::string& ProgramID, // 6
                                 const std::string& ExtName, const std::string& CompanyID,
                                 const std::string& UserID, const std::string& ServerProgID,
                                 const std::string& ReportKind, const std::string& DbName,
                                 const rt::Variant& Params, int Mode, const std::string& JobKey);
    // Shows the display labels and string fields of the form's datasets in the interface's code page.
    virtual void LocalizeDataSets(); // 7
    // Obtains the host's services and declares the settings while the parameters are set.
    virtual void LoadHostContext(); // 8
    // Takes the host parameters [user, company, database, host window, further value]. A second call is
    // refused (false) without touching anything.
    virtual bool SetParams(const rt::Variant& Params);                      // 9
    virtual void Reserved10();                                              // 10
    virtual bool GetConditionInfo(rt::Variant& Values, int Count);          // 11
    virtual bool ApplyHostConditions(const rt::Variant& Data);              // 12
    virtual void Reserved13();                                              // 13
    virtual bool GetEnvSettings(rt::Variant& Values, int Count);            // 14
    virtual bool GetConditionText(rt::Variant& Values, int Count);          // 15
    virtual void RightsLoaded();                                            // 16
    virtual void F2Lookup(const std::string& Table, const std::string& Key, // 17
                          const rt::Variant& Params, const std::string& Filter, bool Multi,
                          rt::Variant& Result);
    virtual void ConfigureConnection(rt::TSocketConnection* Connection); // 18
    // Captures the conditions named by PropList and stores them as the scheme SchemeName.
    virtual bool SaveConditionScheme(const std::string& PropList, const std::string& SchemeName, // 19
                                     bool Replace);
    // Writes the value lines of Values back into the components named by PropList.
    virtual bool RestoreConditions(const std::string& PropList, const std::string& Values); // 20
    virtual bool LoadSchemeList();                                                          // 21
    virtual bool AfterSchemeOpened();                                                       // 22
    virtual bool RunHostAction(int Action);                                                 // 23
    virtual void BeforeRestoreValue(rt::TComponent* Component, const std::string& Value);   // 24
    virtual void AfterRestoreValue(rt::TComponent* Component, const std::string& Value);    // 25

    // The module file has the platform's shared-library extension.
    bool IsDll() const;

    // Messages of the run, by message id ("E;000038;arg;...") and as raw texts.
    std::string GetMessageText(const std::string& Type, const std::string& Number) const;
    void AddMessage(const std::string& IdText);
    void AddErrorText(const std::string& Text);
    // Args as the platform's argument list: typed values for the placeholders of the text.
    int ShowMessageById(const std::string& Type, const std::string& Number, rt::TMsgDlgButtons Buttons,
                        std::initializer_list<rt::TVarRec> Args = {});
    int ShowMessageDialog(const std::string& Text, rt::TMsgDlgType DlgType, rt::TMsgDlgButtons Buttons);

    const std::string& MessageIDs() const { return FMessageIDs; }
    const std::string& ErrorText() const { return FErrorText; }
    const std::string& ModulePath() const { return FModulePath; }
    // The host parameters as SetParams took them.
    const std::string& UserID() const { return FUserID; }
    const std::string& CompanyID() const { return FCompanyID; }
    const std::string& DbName() const { return FDbName; }
    intptr_t HostWindow() const { return FHostWindow; }
    const rt::Variant& HostExtra() const { return FHostExtra; }
    bool AutoRun() const { return FAutoRun; }
    bool ConditionsFromHost() const { return FConditionsFromHost; }

    // ---- system parameters (host services) ------------------------------------------------------------
    // A system parameter of the company; the empty name loads them all from the host's counter object.
    std::string GetSysParam(const std::string& Name);
    // Date style 1..5 ("Sys001", 1 when unreadable) and date separator ("Sys002", "/" when empty).
    int DateStyle();
    std::string DateSeparator();

    // ---- condition capture and restore, date fields, required fields --------------------------------
    // Clears the check bookkeeping and installs the form's own date and required-field handlers
    // (at creation), and empties the per-parameter lists (each time parameters are set).
    void InitConditionState();
    void ResetConditionState();
    // Declares the date fields (comma-separated component names) and hooks their enter and exit.
    void SetDateFields(const std::string& List);
    // Records and puts back the colours of the windowed controls below Parent.
    void SaveControlColors(rt::TWinControl* Parent);
    void RestoreControlColors(rt::TWinControl* Parent);
    // The value text of PropList: one line per entry, each ended by CR LF. False when anything raised.
    bool CaptureConditions(const std::string& PropList, std::string& Values);
    // True when an enforced field of Spec is empty (the first one is reported and focused).
    bool CheckRequired(const std::string& Spec);
    // True when Component's text is empty or shows only the blank picture of its mask.
    bool IsEmptyText(rt::TComponent* Component);
    // The date conventions of the company: masks and blank texts of date and year-month fields.
    std::string DateMask();
    std::string MonthMask();
    std::string EmptyDateText();
    std::string EmptyMonthText();
    // A typed date as YYYYMMDD, a typed year-month as YYYYMM (see BaseGeneU.h). UseDefault and Default
    // do not change the result; they are kept for the callers' sake.
    std::string NormalizeDate(const std::string& Text, bool UseDefault, const std::string& Default);
    std::string NormalizeYearMonth(const std::string& Text);
    // Entering prepares the field; leaving checks it ("E;000005" and focus on the first bad edit).
    bool CheckDateField(rt::TComponent* Component, bool Entering, std::string& MessageID);
    bool CheckMonthField(rt::TComponent* Component, bool Entering, std::string& MessageID);
    // Value := Component's date (or a range's two dates separated by ETX) shifted by its rule in Rules;
    // empty when no rule names it; untouched when Rules has no line. Raises for a rule that cannot be
    // applied.
    void ApplyDateRule(const rt::TStrings* Rules, rt::TComponent* Component, std::string& Value);
    // Values[Index] := [EOT, begin, end], both normalized and put in order.
    void PutDateRangeValue(const std::string& BeginText, const std::string& EndText, int Index,
                           rt::Variant& Values);
    // A panel's condition value ([EOT, begin, end], or [ENQ, row 1, ...]) at Values[Index], or as the
    // whole of Values for a negative Index. The clean form strips the mask's literals (or, without a
    // mask, every Separator) from each text first.
    void PutPanelValue(TSelectPanel* Panel, rt::Variant& Values, int Index);
    void PutCleanPanelValue(TSelectPanel* Panel, rt::Variant& Values, const std::string& Separator,
                            int Index);

    const std::string& DateFields() const { return FDateFields; }
    const std::string& MonthFields() const { return FMonthFields; }
    void SetMonthFields(const std::string& List) { FMonthFields = List; }
    const std::string& RequiredSpec() const { return FRequiredSpec; }
    const std::string& ConditionProps() const { return FConditionProps; }
    void SetConditionProps(const std::string& List) { FConditionProps = List; }
    rt::TStringList* DateRules() const { return FDateRules.get(); }
    rt::TStringList* SavedColors() const { return FSavedColors.get(); }
    bool CheckFailed() const { return FCheckFailed; }

    // The handlers hooked onto date fields and run buttons.
    void DateFieldEnter(rt::TObject* Sender);
    void DateFieldExit(rt::TObject* Sender);
    void RequiredExit(rt::TObject* Sender);
    rt::TNotifyEvent OnDateFieldEnter;
    rt::TNotifyEvent OnDateFieldExit;
    rt::TNotifyEvent OnRequiredExit;

    // Published components.
    rt::TPageControl* pgOption = nullptr;
    rt::TTabSheet* tsOption1 = nullptr;
    rt::TTabSheet* tsOption2 = nullptr;
    rt::TLabel* lblToday = nullptr;
    rt::TMaskEdit* edPrintDate = nullptr;
    rt::TPanel* Panel1 = nullptr;
    rt::TBitBtn* btnOk = nullptr;
    rt::TBitBtn* btnCancel = nullptr;

    // Published handlers.
    void FormCreate(rt::TObject* Sender);
    void FormDestroy(rt::TObject* Sender);
    void FormClose(rt::TObject* Sender, rt::TCloseAction& Action);
    void btnOkClick(rt::TObject* Sender);
    void btnCancelClick(rt::TObject* Sender);

protected:
    friend class TDLLRPCtrller;

    // Checks that every control a named host command addresses exists and can take a value.
    bool CheckHostConditions(const rt::Variant& Data);
    // True while the cancel button is the active control: a field check then produces no message.
    bool CancelIsActive() const;

    rt::Variant FHostApp;
    rt::Variant FCounter;
    rt::Variant FValidator;
    rt::Variant FF2Window;
    std::string FUserID;
    std::string FCompanyID;
    std::string FDbName;
    intptr_t FHostWindow = 0;
    rt::Variant FHostExtra;
    std::string FModuleVersion;
    std::string FProgramID;
    std::string FProgramName;
    std::string FModulePath;
    bool FConditionsFromHost = false;
    bool FAutoRun = true;
    std::string FMessageIDs;
    std::string FErrorText;
    bool FChangingPage = false;
    rt::TComponentPtr<rt::TWinControl> FLastFocused;
    int32_t FResultCode = 0;
    rt::Variant FResultData;

    // ---- condition bookkeeping ----
    // The date style (1..5) and separator the condition fields follow; tests may fix them.
    virtual int ConditionDateStyle();
    virtual std::string ConditionDateSeparator();
    // The store half of saving a scheme, after the capture.
    bool StoreConditionScheme(const std::string& PropList, const std::string& Values,
                              const std::string& SchemeName, bool Replace);
    // Takes the hooks of the date fields of List off again (the saved handlers go back).
    void UnhookDateFields(const std::string& List);
    // Gives every run button hooked for the required fields the click handler saved for it.
    void UnhookRunButtons();
    void HookRunButtons();
    // The handler saved under Name + Suffix (".OnEnter", ".OnExit", ".OnClick") in List: the first
    // code and data entries of that name, null parts where none was stored. Saving stores only the
    // non-null parts.
    static rt::TMethod SavedHandler(const rt::TStringList* List, const std::string& Name,
                                    const std::string& Suffix);
    static void SaveHandler(rt::TStringList* List, const std::string& Name, const std::string& Suffix,
                            const rt::TMethod& Handler);
    // Leaving a date (year-month) field: the first edit holding no valid date gets the focus.
    bool CheckDateEdits(const std::vector<rt::TCustomEdit*>& Edits, bool Month, std::string& MessageID);
    void DateFieldEvent(rt::TObject* Sender, bool Entering);
    // Restores a panel from its saved-value line; raises "parse spSaveValue error" for a list that
    // cannot be read.
    void RestorePanel(TSelectPanel* Panel, const std::string& Value);

    std::string FDateFields;
    std::string FMonthFields;
    std::string FRequiredSpec;
    std::string FConditionProps;
    std::unique_ptr<rt::TStringList> FSavedColors;
    std::unique_ptr<rt::TStringList> FSavedEnterExit;
    std::unique_ptr<rt::TStringList> FSavedClicks;
    std::unique_ptr<rt::TStringList> FDateRules;
    bool FCheckFailed = false;
    bool FReportingCheck = false;
};

} // namespace kvx
