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
class TPageControl;
class TTabSheet;
class TPanel;
class TMaskEdit;
class TBitBtn;
class TLabel;
} // namespace rt

namespace kvx {

class TDLLRPCtrller;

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
};

} // namespace kvx
