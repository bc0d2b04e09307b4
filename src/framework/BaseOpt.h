#pragma once
// TfrmBaseOpt: the job layer of the option forms. It adds the choice of when the job is produced (work
// queue, at once, at a moment), the OK menu that decides whether the form stays open after a
// submission, the server's remote module and the user's rights, the list of controls a condition scheme
// captures, and the submission itself: the complete job parameter array, in Unicode, handed to the
// server's Request.
#include "core/Exceptions.h"
#include "framework/BaseGene.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rt {
class TGroupBox;
class TRadioButton;
class TSpeedButton;
class TSpinEdit;
class TCheckBox;
class TComboBox;
class TLabel;
class TListBox;
class TButton;
class TMaskEdit;
class TPanel;
} // namespace rt

namespace kvx {

enum class MissedRuns; // support/Job.h

class TQvRadioButton;
class TQvSpinEdit;
class TBitCheckBox;
class TQvEdit;
class TDateRuleEditor;

// The end date of a periodic job's cycle lies before its first run: the job would never run. The
// message names the end date and the first run in the form's date style.
class ECycleEndsEarly : public rt::EConvertError {
public:
    ECycleEndsEarly(std::string EndDate, std::string FirstRun)
        : rt::EConvertError("The cycle's end date " + EndDate + " lies before its first run " + FirstRun),
          FEndDate(std::move(EndDate)), FFirstRun(std::move(FirstRun)) {}
    const char* ClassName() const noexcept override { return "ECycleEndsEarly"; }
    const std::string& EndDate() const { return FEndDate; }
    const std::string& FirstRun() const { return FFirstRun; }

private:
    std::string FEndDate, FFirstRun;
};

class TfrmBaseOpt : public TfrmBaseGene {
    KVRT_CLASS(TfrmBaseOpt, TfrmBaseGene)
public:
    explicit TfrmBaseOpt(rt::TComponent* AOwner);
    ~TfrmBaseOpt() override;

    // ---- the base form's operations -----------------------------------------------------------------
    void InitSystemPage() override;
    void MinimumPageSize(int& Width, int& Height) const override;
    bool BuildJobParams() override;
    void InitSettings() override;
    void SetRequiredFields(const std::string& Spec) override;
    bool SetParams(const rt::Variant& Params) override;
    bool GetEnvSettings(rt::Variant& Values, int Count) override;
    void RightsLoaded() override;
    void ConfigureConnection(rt::TSocketConnection* Connection) override;
    void F2KeyPressed(uint16_t Key, rt::TWinControl* Control) override;

    // ---- operations of the job layer, in slot order ---------------------------------------------------
    // The user's rights from the server (GetPower), handed to LoadRights.
    virtual void LoadUserRights();
    // The periodic page each time the periodic mode is switched on: its start values the first time,
    // the start date (today) and the cycle mode's required fields every time.
    virtual void PreparePeriodPage();
    // FCycleSpec from the checked cycle mode: [kind, parameters].
    virtual void BuildCycleSpec();
    virtual void StoreDynamicField();
    // FConditionProps: the input controls of the condition pages with the property a scheme keeps.
    virtual void BuildSchemeControlList();

    // The name of this computer ("Unknown" when the system does not say).
    static std::string GetComputerNameText();

    // The generation mode the job would carry now: 0 work queue, 1 real time, 2 at a moment.
    int GenerationMode() const;
    // What the server does with the runs of this periodic job it could not produce in time, as chosen on
    // the periodic page; none (the server's own policy) for a job that is not periodic, for the first
    // choice, or where the page has no such choice.
    std::optional<MissedRuns> MissedRunsChoice() const;
    bool ShowOkMenu() const { return FShowOkMenu; }
    void SetShowOkMenu(bool v) { FShowOkMenu = v; }
    bool ExitAfterOk() const { return FExitAfterOk; }
    int SQLTypeValue() const { return FSQLType; }
    const std::string& TimeRequired() const { return FTimeRequired; }
    const std::string& NotifyXml() const { return FNotifyXml; }
    bool RequestRunning() const { return FRequestRunning; }

    // Published components.
    rt::TGroupBox* grpGenTime = nullptr;
    TQvRadioButton* rdoRealTime = nullptr;
    TQvRadioButton* rdoQueue = nullptr;
    TQvRadioButton* rdoExceptTime = nullptr;
    rt::TPanel* pnlTime = nullptr;
    rt::TMaskEdit* edDate = nullptr;
    TF2Button* btnDate = nullptr;
    TQvSpinEdit* edHour = nullptr;
    TQvSpinEdit* edMin = nullptr;
    TQvSpinEdit* edSec = nullptr;
    rt::TLabel* lblHour = nullptr;
    rt::TLabel* lblMin = nullptr;
    rt::TLabel* lblSec = nullptr;
    // The notification controls (current edition).
    TBitCheckBox* chkNotify = nullptr;
    TF2Button* btnNotify = nullptr;
    // The alert group (shown in the earlier edition only).
    rt::TGroupBox* grpAlarm = nullptr;
    rt::TCheckBox* chkAlarm = nullptr;
    rt::TCheckBox* chkQvPager = nullptr;
    rt::TTabSheet* tsPeriodOption = nullptr;
    // The periodic page: run time, cycle mode, cycle range.
    rt::TLabel* lblPeriod1 = nullptr;
    TQvSpinEdit* sePeriodHour = nullptr;
    TQvSpinEdit* sePeriodMin = nullptr;
    rt::TGroupBox* gbCycleStyle = nullptr;
    rt::TRadioButton* rdoEveryday = nullptr;
    rt::TPanel* pnDay = nullptr;
    TQvSpinEdit* meDay = nullptr;
    rt::TRadioButton* rdoEveryWeek = nullptr;
    rt::TPanel* pnWeek = nullptr;
    TQvSpinEdit* meWeek = nullptr;
    rt::TComboBox* cboDayofWeek = nullptr;
    rt::TRadioButton* rdoEveryMonth = nullptr;
    rt::TPanel* pnMonth = nullptr;
    rt::TRadioButton* rdomonth_1 = nullptr;
    TQvSpinEdit* meMonth_M1 = nullptr;
    TQvSpinEdit* meMonth_D = nullptr;
    rt::TRadioButton* rdomonth_2 = nullptr;
    TQvSpinEdit* meMonth_M2 = nullptr;
    rt::TComboBox* cbo1Month_M2 = nullptr;
    rt::TComboBox* cbo2Month_M2 = nullptr;
    // The hourly cycle (current edition).
    rt::TRadioButton* rbEveryHour = nullptr;
    rt::TPanel* pnEveryHour = nullptr;
    TQvEdit* edEveryHour = nullptr;
    rt::TGroupBox* gbCycleRang = nullptr;
    rt::TLabel* lblPeriod11 = nullptr;
    rt::TMaskEdit* meStartDate = nullptr;
    TF2Button* btnStartDate = nullptr;
    rt::TRadioButton* rbCycleRang_1 = nullptr;
    rt::TRadioButton* rbCycleRang_2 = nullptr;
    TQvSpinEdit* meCycleRang_2 = nullptr;
    rt::TRadioButton* rbCycleRang_3 = nullptr;
    rt::TMaskEdit* meEndDate = nullptr;
    TF2Button* btnEndDate = nullptr;
    // The dynamic date fields of a periodic job.
    rt::TGroupBox* gbDynamicFields = nullptr;
    rt::TComboBox* cbocondition = nullptr;
    rt::TPanel* pnSp = nullptr;
    TBitCheckBox* spChangeDate_B = nullptr;
    TBitCheckBox* spChangeDate_E = nullptr;
    TQvSpinEdit* seDay_B1 = nullptr;
    TQvSpinEdit* seDay_E1 = nullptr;
    rt::TComboBox* cboDay_B1 = nullptr;
    rt::TComboBox* cboDay_E1 = nullptr;
    rt::TComboBox* cboDay_B2 = nullptr;
    rt::TComboBox* cboDay_E2 = nullptr;
    TQvSpinEdit* seDay_B2 = nullptr;
    TQvSpinEdit* seDay_E2 = nullptr;
    rt::TPanel* pnEdit = nullptr;
    TBitCheckBox* edChangeDate = nullptr;
    TQvSpinEdit* seDay1 = nullptr;
    rt::TComboBox* cboDay1 = nullptr;
    rt::TComboBox* cboDay2 = nullptr;
    TQvSpinEdit* seDay2 = nullptr;
    // The preview of the next runs with their dates, filled when the button is pressed.
    rt::TButton* btnPreviewRuns = nullptr;
    rt::TListBox* lbPreviewRuns = nullptr;
    // The missed-run policy of a periodic job (current edition).
    rt::TLabel* lblMissedRuns = nullptr;
    rt::TComboBox* cboMissedRuns = nullptr;
    rt::TSpeedButton* btnPeriod = nullptr;
    rt::TSpeedButton* btnSpd = nullptr;
    // The holders of the two OK glyphs (current edition): close after processing, stay open.
    rt::TBitBtn* btnOK02 = nullptr;
    rt::TBitBtn* btnOK01 = nullptr;
    rt::TPopupMenu* pmOKExit = nullptr;
    rt::TMenuItem* miOKExit = nullptr;
    rt::TMenuItem* miOKNoExit = nullptr;

    // Published handlers.
    void FormCreate(rt::TObject* Sender);
    void FormShow(rt::TObject* Sender);
    void FormDestroy(rt::TObject* Sender);
    void btnOkClick(rt::TObject* Sender);
    void btnCancelClick(rt::TObject* Sender);
    void btnSpdClick(rt::TObject* Sender);
    void miOKExitClick(rt::TObject* Sender);
    void miOKNoExitClick(rt::TObject* Sender);
    void rdoQueueClick(rt::TObject* Sender);
    void rdoExceptTimeClick(rt::TObject* Sender);
    void edDateEnter(rt::TObject* Sender);
    void edDateExit(rt::TObject* Sender);
    void chkNotifyClick(rt::TObject* Sender);
    void btnNotifyClick(rt::TObject* Sender);
    void btnInsertClick(rt::TObject* Sender);
    void btnPeriodClick(rt::TObject* Sender);
    void pgOptionChange(rt::TObject* Sender);
    // The periodic page.
    void tsPeriodOptionShow(rt::TObject* Sender);
    void rdoEverydayClick(rt::TObject* Sender);
    void rdoEveryWeekClick(rt::TObject* Sender);
    void rdoEveryMonthClick(rt::TObject* Sender);
    void rbEveryHourClick(rt::TObject* Sender);
    void rdomonth_1Click(rt::TObject* Sender);
    void rdomonth_2Click(rt::TObject* Sender);
    void rbCycleRang_1Click(rt::TObject* Sender);
    void rbCycleRang_2Click(rt::TObject* Sender);
    void rbCycleRang_3Click(rt::TObject* Sender);
    void meCycleRang_2Change(rt::TObject* Sender);
    void meEndDateChange(rt::TObject* Sender);
    void meEndDateExit(rt::TObject* Sender);
    void meDayExit(rt::TObject* Sender);
    void meMonth_DExit(rt::TObject* Sender);
    void sePeriodHourExit(rt::TObject* Sender);
    void edEveryHourExit(rt::TObject* Sender);
    void edEveryHourKeyPress(rt::TObject* Sender, rt::TKeyChar& Key);
    void btnPreviewRunsClick(rt::TObject* Sender);
    // The dynamic date fields.
    void cboconditionChange(rt::TObject* Sender);
    void spChangeDate_BClick(rt::TObject* Sender);
    void spChangeDate_EClick(rt::TObject* Sender);
    void edChangeDateClick(rt::TObject* Sender);
    void cboDay2Change(rt::TObject* Sender);
    void cboDay_B2Change(rt::TObject* Sender);
    void cboDay_E2Change(rt::TObject* Sender);
    void seDay1Change(rt::TObject* Sender);
    void seDay_B1Change(rt::TObject* Sender);
    void seDay1Enter(rt::TObject* Sender);
    void seDay_B1Enter(rt::TObject* Sender);
    void seDay_B1Exit(rt::TObject* Sender);

    // The cycle (kind and parameters) and the first run date of the periodic page as last built.
    const rt::Variant& CycleSpec() const { return FCycleSpec; }
    const std::string& FirstRunDate() const { return FFirstRunDate; }
    // The dynamic date descriptors of the periodic page (null before its first use).
    const rt::TStringList* DynamicFields() const { return FDynamicFields.get(); }

protected:
    // The notification box at (Left, Top) with its recipients button at (ButtonLeft, ButtonTop), further
    // right by 52 pixels for English captions, and the box reaching up to the button (current edition).
    void PlaceNotifyControls(int Left, int Top, int ButtonLeft, int ButtonTop);
    // The OK button's picture for the chosen menu item (exit: close after processing).
    void ShowOkGlyph(bool Exit);
    // Rewrites the required fields from the job options' lists (empty ones left out).
    void UpdateJobRequiredFields(std::initializer_list<const std::string*> Lists);
    // The run moment of an at-moment job; raises when the date or time does not convert.
    rt::TDateTime RunMomentOfTime();
    bool PeriodDown() const;
    // The period array [0..3] of a periodic job: "Y", run time, the cycle (kind and parameters), cycle range.
    rt::Variant BuildPeriodArray();
    // The run moment of a periodic job: the first run date at the run time (the moment fields take the
    // run time, through the shared run schedule), or now for the hourly cycle. Raises when there is no
    // first run or the time does not convert; ECycleEndsEarly when the cycle's end date lies before it.
    rt::TDateTime PeriodicRunMoment();
    // The lines of the run preview: the next runs of the job as it would be sent, each with the dates
    // of its rules, then the gaps and overlaps between them, as the server's PreviewRuns answers them;
    // one line saying why when there is nothing to show.
    std::vector<std::string> PreviewRunLines();
    // A text of this form's language file (section TfrmBaseOpt), else Default.
    std::string OptLangText(const char* Ident, const char* Default) const;
    // The cycle kind (element 0 of the cycle as last built), -1 when it has none.
    int CycleKind() const;
    // Shows Panel (at Left, Top) as the cycle mode's parameters and hides the other modes' panels.
    void ShowCyclePanel(rt::TPanel* Panel, int Left, int Top);
    // The required fields of the cycle mode or of the cycle range, and the job's required fields
    // rewritten with them.
    void SetCycleRequired(const char* List);
    void SetRangeRequired(const char* List);
    // The dynamic-field list [0..n] of a periodic job; each descriptor gets the index of its condition
    // among Texts (the condition texts, element 1 of the job) appended. The form's descriptors are left
    // as they are.
    rt::Variant BuildDynamicFieldList(const rt::Variant& Texts);
    // The dynamic date descriptors and the items of cbocondition, made when the periodic page is first
    // prepared; Texts are the condition texts.
    void BuildDynamicDescriptors(const rt::Variant& Texts);
    // The rule editor over the dynamic date group and FDynamicFields.
    TDateRuleEditor DynamicEditor(bool WithStore = true);

    bool FShowOkMenu = true;
    bool FExitAfterOk = true;
    uint8_t FSQLType = 0;
    std::string FTimeRequired;
    std::string FCycleRequired;
    std::string FRangeRequired;
    std::string FBaseRequired;
    bool FJobFieldsUpdating = false;
    bool FPeriodFirstUse = false;
    rt::Variant FCycleSpec;
    std::string FFirstRunDate;
    std::unique_ptr<rt::TStringList> FDynamicFields;
    bool FDynEditing = false;
    std::string FNotifyXml;
    std::string FPortalWsUrl;
    std::string FStartupPortal;
    bool FRequestRunning = false;
};

} // namespace kvx
