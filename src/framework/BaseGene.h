#pragma once
// TfrmBaseGene: the generic report-option window every report form of the module derives from. It
// receives the user's context from the host controller, keeps the messages of the run, and answers the
// host's commands. Derived forms plug in through its virtual operations.
//
// The form leans on collaborators that each own one concern: the host's services (THostServices), the
// link to the application server and the user's rights (TServerLink), the condition schemes
// (TSchemeList), and the conditions the user enters with their date and required-field checks
// (TConditionCapture). Its own operations keep the order of things and delegate.
#include "classes/Classes.h"
#include "core/SysUtils.h"
#include "core/Variant.h"
#include "framework/ConditionCapture.h"
#include "framework/HostServices.h"
#include "framework/QVForm.h"
#include "framework/SchemeList.h"
#include "framework/ServerLink.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rt {
class TSocketConnection;
class TCustomEdit;
class TSimpleObjectBroker;
class TwwClientDataSet;
class TPageControl;
class TTabSheet;
class TPanel;
class TMaskEdit;
class TBitBtn;
class TLabel;
class TListView;
class TListItem;
class TToolBar;
class TToolButton;
class TSplitter;
class TPopupMenu;
class TMenuItem;
class TImageList;
class TStringList;
class TField;
} // namespace rt

namespace kvx {

class TDLLRPCtrller;
class TSelectPanel;
class TDBLabel;
class TF2Button;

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
    // The least size the form needs for its pages (the system page, the periodic page); the form takes it
    // before it first shows, so that its window keeps one size while pages are opened. Not one of the
    // numbered operations: derived forms call the inherited one and raise the values.
    virtual void MinimumPageSize(int& Width, int& Height) const;
    // Grows the form to MinimumPageSize (never shrinks it).
    void GrowToPageSize();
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

    // The report's server library for ProgramID among Dirs (each ending in "/"): the first directory
    // holding a copy that is up to date (or could be brought up to date), else the library fetched into
    // the first "S_PKG" directory (or the first directory). False when none can be had.
    bool FindServerModule(const std::string& ProgramID, const rt::TStrings& Dirs, std::string& Path);
    // The file name of a report's server library: the program id, "S" and this platform's extension.
    static std::string ServerModuleName(const std::string& ProgramID);
    // The parameter array RunServerModule hands the library's controller (7 elements for report kind
    // "B", else 12), followed by FServerModuleOutput when that is set.
    rt::Variant ServerModuleParams(const std::string& JobText, const std::string& ExtName,
                                   const std::string& CompanyID, const std::string& UserID,
                                   const std::string& ReportKind, const std::string& DbName,
                                   const rt::Variant& Params, int Mode, const std::string& JobKey) const;

    // Messages of the run, by message id ("E;000038;arg;...") and as raw texts.
    std::string GetMessageText(const std::string& Type, const std::string& Number) const;
    // IdText is taken by value: it may be the record itself (reporting the ids of the run again).
    void AddMessage(std::string IdText);
    void AddErrorText(const std::string& Text);
    // Args as the platform's argument list: typed values for the placeholders of the text.
    int ShowMessageById(const std::string& Type, const std::string& Number, rt::TMsgDlgButtons Buttons,
                        std::initializer_list<rt::TVarRec> Args = {});
    int ShowMessageDialog(const std::string& Text, rt::TMsgDlgType DlgType, rt::TMsgDlgButtons Buttons);
    // True while the cancel button is the active control: a field check then produces no message.
    bool CancelIsActive() const;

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

    // ---- collaborators ------------------------------------------------------------------------------
    THostServices& Host() { return FHost; }
    const THostServices& Host() const { return FHost; }
    TServerLink& Server() { return FServer; }
    const TServerLink& Server() const { return FServer; }
    TSchemeList& Schemes() { return FSchemes; }
    TConditionCapture& Conditions() { return FConditions; }

    // ---- system parameters (host services) ------------------------------------------------------------
    // A system parameter of the company (see THostServices::SysParam).
    std::string GetSysParam(const std::string& Name) { return FHost.SysParam(Name); }
    int DateStyle() { return FHost.DateStyle(); }
    std::string DateSeparator() { return FHost.DateSeparator(); }

    // ---- host and server services ---------------------------------------------------------------------
    // The host's counter and validator objects, and the company's name.
    virtual void ConnectHostServices();
    // The host's look-up window, when the settings ask for it (FHostFlags bit 4).
    virtual void ConnectF2Window();
    // The program's name, log flag and caption from the program table.
    void LoadProgramInfo();
    // The validator's record for Table/Key (see THostServices::Query).
    bool QueryValue(const std::string& Table, const std::string& Key, const rt::Variant& Params,
                    rt::Variant& Result, bool UseQuery) {
        return FHost.Query(Table, Key, Params, Result, UseQuery);
    }
    // QueryValue with its failure recorded by Kind ("E" error, "W" warning, else silent); Result is
    // element Index of the record, or the whole record when Index is outside its bounds.
    bool LookupValue(const rt::Variant& Table, const rt::Variant& Key, const std::string& Kind, int Index,
                     rt::Variant& Result, const rt::Variant& Params);
    // The answer of the host counter's service Name.
    void GetCounterValue(const std::string& Name, const rt::Variant& Arg, rt::Variant& Result) {
        FHost.CounterValue(Name, Arg, Result);
    }
    // Shows an F2 answer in the selection panel owning Control.
    void ShowLookupInPanel(rt::TControl* Control, const rt::Variant& Result, const std::string& Separator);
    // The text a look-up starts from: a masked edit's value as it shows it (its literals included, so
    // that a key's parts can be told apart), any other control's text.
    static std::string LookupStartText(rt::TControl* Control);
    // The date the user picks in the host's calendar (see THostServices::PickDate).
    void PickDate(const std::string& Text, std::string& Result) { FHost.PickDate(Text, Result); }
    // The help topic of the program (F1); false when the program id names no help topic.
    bool ShowHelp();
    // Takes the user's rights record (the answer of the server's GetPower), then RightsLoaded.
    void LoadRights(const rt::Variant& Rights);

    // ---- settings and layout offered to derived forms -------------------------------------------------
    void SetProgramID(const std::string& ID);
    void SetConditionCount(int N);
    void SetCaption(const std::string& Text);
    bool IsPageEndControl(rt::TControl* Control) const;
    // The F2 key on Control (also the look-up request of its button).
    virtual void F2KeyPressed(uint16_t Key, rt::TWinControl* Control);

    const std::string& ProgramID() const { return FProgramID; }
    const std::string& ProgramName() const { return FProgramName; }
    const std::string& ServerProgID() const { return FServerProgID; }
    const std::string& CaptionBase() const { return FCaptionBase; }
    const std::string& CompanyName() const { return FCompanyName; }
    int ConditionCount() const { return FConditionCount; }
    int FixedConditions() const { return FFixedConditions; }
    int EnvCount() const { return FEnvCount; }
    int ProductID() const { return FProductID; }
    int VersionType() const { return FVersionType; }
    bool LocalServer() const { return FServer.LocalServer(); }
    // Why the application server could not be reached, as the user was told; empty when it was.
    const std::string& ServerFailure() const { return FServer.Failure(); }
    bool SystemPageReady() const { return FSystemPageReady; }
    const rt::Variant& JobParams() const { return FJobParams; }
    const rt::Variant& AppServer() const { return FServer.AppServer(); }
    const std::u16string& BaseLimited() const { return FServer.BaseLimited(); }
    rt::TWinControl* LastFocused() const { return FLastFocused.get(); }
    bool WantLog() const { return FWantLog; }
    bool ConditionTextsBuilt() const { return FConditionTextsBuilt; }
    void SetWantLog(bool Value) { FWantLog = Value; }

    // ---- conditions (see TConditionCapture) ----------------------------------------------------------
    void SetDateFields(const std::string& List) { FConditions.SetDateFields(List); }
    void RestoreControlColors(rt::TWinControl* Parent) { FConditions.RestoreColors(Parent); }
    rt::TComponent* FirstEmptyRequired(const std::string& Spec, rt::TWinControl** Target = nullptr) {
        return FConditions.FirstEmptyRequired(Spec, Target);
    }
    // A typed date as YYYYMMDD (see BaseGeneU.h). UseDefault and Default do not change the result; they
    // are kept for the callers' sake.
    std::string NormalizeDate(const std::string& Text, bool, const std::string&) {
        return FConditions.NormalizeDate(Text);
    }
    bool CheckDateField(rt::TComponent* Component, bool Entering, std::string& MessageID) {
        return FConditions.CheckDateField(Component, Entering, MessageID);
    }
    void PutDateRangeValue(const std::string& BeginText, const std::string& EndText, int Index,
                           rt::Variant& Values) {
        FConditions.PutDateRangeValue(BeginText, EndText, Index, Values);
    }
    void PutCleanPanelValue(TSelectPanel* Panel, rt::Variant& Values, const std::string& Separator,
                            int Index) {
        TConditionCapture::PutCleanPanelValue(Panel, Values, Separator, Index);
    }
    void UnhookRunButtons() { FConditions.UnhookRunButtons(); }

    const std::string& DateFields() const { return FConditions.DateFields(); }
    const std::string& MonthFields() const { return FConditions.MonthFields(); }
    const std::string& RequiredSpec() const { return FConditions.RequiredSpec(); }
    rt::TStringList* DateRules() const { return FConditions.DateRules(); }
    const std::string& ConditionProps() const { return FConditionProps; }
    bool CheckFailed() const { return FCheckFailed; }
    // The date style (1..5) and separator the condition fields follow; tests may fix them.
    virtual int ConditionDateStyle();
    virtual std::string ConditionDateSeparator();

    // The handlers hooked onto date fields and run buttons.
    void DateFieldEnter(rt::TObject* Sender);
    void DateFieldExit(rt::TObject* Sender);
    void RequiredExit(rt::TObject* Sender);
    rt::TNotifyEvent OnDateFieldEnter;
    rt::TNotifyEvent OnDateFieldExit;
    rt::TNotifyEvent OnRequiredExit;

    // Published components.
    rt::TPanel* pnlCondition = nullptr;
    rt::TLabel* lblCondition = nullptr;
    rt::TToolBar* ToolBar1 = nullptr;
    rt::TToolButton* btnInsert = nullptr;
    rt::TToolButton* btnOpen = nullptr;
    rt::TToolButton* btnDelete = nullptr;
    rt::TToolButton* ToolButton1 = nullptr;
    rt::TListView* lstCondition = nullptr;
    rt::TSplitter* Splitter1 = nullptr;
    rt::TPageControl* pgOption = nullptr;
    rt::TTabSheet* tsOption1 = nullptr;
    rt::TTabSheet* tsOption2 = nullptr;
    TDBLabel* lblToday = nullptr;
    rt::TMaskEdit* edPrintDate = nullptr;
    TF2Button* btnPrintDate = nullptr;
    rt::TPanel* Panel1 = nullptr;
    rt::TBitBtn* btnOk = nullptr;
    rt::TBitBtn* btnCancel = nullptr;
    rt::TSocketConnection* MainMidas = nullptr;
    rt::TSimpleObjectBroker* ObjBroker = nullptr;
    rt::TwwClientDataSet* ClientDataSet1 = nullptr;
    rt::TPopupMenu* muOperation = nullptr;
    rt::TMenuItem* N2 = nullptr;
    rt::TMenuItem* N3 = nullptr;
    rt::TPopupMenu* mnList = nullptr;
    rt::TMenuItem* N7 = nullptr;
    rt::TMenuItem* N8 = nullptr;
    rt::TMenuItem* N9 = nullptr;
    rt::TMenuItem* N10 = nullptr;
    rt::TImageList* ImageList1 = nullptr;
    rt::TImageList* ImageList2 = nullptr;

    // Published handlers.
    void FormCreate(rt::TObject* Sender);
    void FormDestroy(rt::TObject* Sender);
    void FormClose(rt::TObject* Sender, rt::TCloseAction& Action);
    void FormShow(rt::TObject* Sender);
    void FormKeyDown(rt::TObject* Sender, rt::Word& Key, rt::TShiftState Shift);
    void FormKeyPress(rt::TObject* Sender, rt::TKeyChar& Key);
    void FormResize(rt::TObject* Sender);
    void pgOptionChange(rt::TObject* Sender);
    void pgOptionChanging(rt::TObject* Sender, bool& AllowChange);
    void tsOption2Show(rt::TObject* Sender);
    void btnOkClick(rt::TObject* Sender);
    void btnCancelClick(rt::TObject* Sender);

    // ---- condition schemes ----
    // The scheme list's handlers: open, delete, save (the base part: the field check of the panel),
    // rename in place, and the four view styles with the button that cycles through them.
    void btnOpenClick(rt::TObject* Sender);
    void btnDeleteClick(rt::TObject* Sender);
    void btnInsertClick(rt::TObject* Sender);
    void lstConditionEdited(rt::TObject* Sender, rt::TListItem* Item, std::string& S);
    void lstConditionKeyDown(rt::TObject* Sender, rt::Word& Key, rt::TShiftState Shift);
    void ToolButton1Click(rt::TObject* Sender);
    void ViewIconExecute(rt::TObject* Sender);
    void ViewSmallIconExecute(rt::TObject* Sender);
    void ViewListExecute(rt::TObject* Sender);
    void ViewReportExecute(rt::TObject* Sender);
    // The server's text of the last scheme save that failed (empty after a save that succeeded).
    const std::string& SchemeError() const { return FSchemes.Error(); }
    // The scheme captions of the list, in list order.
    std::vector<std::string> SchemeNames() const { return FSchemes.Names(); }

    // Message handlers: the look-up request of a control (WM_USER + 10), the window's move, the focus.
    void WMLookupRequest(rt::TMessage& Message);
    void WMMove(rt::TMessage& Message);
    void CMFocusChanged(rt::TMessage& Message);

protected:
    friend class TDLLRPCtrller;
    friend class TConditionCapture;
    friend class TJobBuilder; // composes the job arrays through the operations below

    // FHostFlags: obtain the host's look-up window.
    static constexpr uint8_t kHostFlagF2Window = 4;

    // Widens the form so that its pages hold what the resources put on them (every control, shown or not,
    // with the pages' 8-pixel margin on the right as on the left) and at least MinPageWidth.
    void WidenForPages(int MinPageWidth);
    // Enter after Control moves to the next page.
    void AddPageEndControl(rt::TControl* Control);
    // The control that stands for Control in page and Enter rules: its selection panel or radio group.
    rt::TWinControl* OwningGroupOf(rt::TWinControl* Control) const;
    // Where the focus goes when Control is the first control of a page.
    rt::TWinControl* FocusTargetOf(rt::TWinControl* Control) const;
    // The print date as YYYYMMDD, empty when blank or incomplete.
    std::string PrintDateValue();
    void RepaintHostWindow();
    // Closes the form from the message loop (after the parameter set-up when it is running).
    void RequestClose();
    // Display and entry handlers of the datasets' text fields (current edition).
    void DataFieldGetText(rt::TField* Sender, std::string& Text, bool DisplayText);
    void DataFieldSetText(rt::TField* Sender, const std::string& Text);

    // Checks that every control a named host command addresses exists and can take a value.
    bool CheckHostConditions(const rt::Variant& Data);
    THostServices FHost{*this};
    TServerLink FServer{*this};
    TSchemeList FSchemes{*this};
    std::string FUserID;
    std::string FCompanyID;
    std::string FDbName;
    intptr_t FHostWindow = 0;
    rt::Variant FHostExtra;
    std::string FModuleVersion;
    std::string FProgramID;
    std::string FProgramName;
    std::string FModulePath;
    std::string FCompanyName;
    std::string FCaptionBase;
    std::string FServerProgID;
    int32_t FVersionType = 0;
    int32_t FProductID = 3;
    int32_t FEnvCount = 0;
    int32_t FConditionCount = 0;
    int32_t FFixedConditions = 0;
    std::string FReportKind;
    uint8_t FHostFlags = 0;
    rt::Variant FJobParams;
    bool FSystemPageReady = false;
    bool FConditionTextsBuilt = false;
    // The output options (1 report file, 2 HTML, 4 direct printing) a report form hands its server
    // library as the parameter array's last element, so that a run without a stored job follows them.
    std::optional<int> FServerModuleOutput;
    bool FWantLog = false;
    bool FSettingUp = false;
    bool FCloseRequested = false;
    std::vector<rt::TComponentPtr<rt::TControl>> FPageEndControls;
    bool FConditionsFromHost = false;
    bool FAutoRun = true;
    std::string FMessageIDs;
    std::string FErrorText;
    bool FChangingPage = false;
    rt::TComponentPtr<rt::TWinControl> FLastFocused;
    int32_t FResultCode = 0;
    rt::Variant FResultData;

    // ---- conditions ----
    std::string FConditionProps;
    bool FCheckFailed = false;
    TConditionCapture FConditions{*this, FCheckFailed};
};

} // namespace kvx
