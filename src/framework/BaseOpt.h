#pragma once
// TfrmBaseOpt: the job layer of the option forms. It adds the choice of when the job is produced (work
// queue, at once, at a moment), the OK menu that decides whether the form stays open after a
// submission, the server's remote module and the user's rights, the list of controls a condition scheme
// captures, and the submission itself: the complete job parameter array, in Unicode, handed to the
// server's Request.
#include "framework/BaseGene.h"

#include <memory>
#include <string>

namespace rt {
class TGroupBox;
class TRadioButton;
class TSpeedButton;
class TSpinEdit;
class TCheckBox;
} // namespace rt

namespace kvx {

class TQvRadioButton;
class TQvSpinEdit;
class TBitCheckBox;

class TfrmBaseOpt : public TfrmBaseGene {
    KVRT_CLASS(TfrmBaseOpt, TfrmBaseGene)
public:
    explicit TfrmBaseOpt(rt::TComponent* AOwner);
    ~TfrmBaseOpt() override;

    // ---- the base form's operations -----------------------------------------------------------------
    void InitSystemPage() override;
    bool BuildJobParams() override;
    void InitSettings() override;
    void SetRequiredFields(const std::string& Spec) override;
    bool RunServerModule(const std::string& JobText, const std::string& ProgramID, const std::string& ExtName,
                         const std::string& CompanyID, const std::string& UserID,
                         const std::string& ServerProgID, const std::string& ReportKind,
                         const std::string& DbName, const rt::Variant& Params, int Mode,
                         const std::string& JobKey) override;
    bool SetParams(const rt::Variant& Params) override;
    bool GetEnvSettings(rt::Variant& Values, int Count) override;
    void RightsLoaded() override;
    void ConfigureConnection(rt::TSocketConnection* Connection) override;
    void F2KeyPressed(uint16_t Key, rt::TWinControl* Control) override;

    // ---- operations of the job layer, in slot order ---------------------------------------------------
    // The user's rights from the server (GetPower), handed to LoadRights.
    virtual void LoadUserRights();
    // The periodic page and its cycle (not built in this layer yet: they do nothing).
    virtual void PreparePeriodPage();
    virtual void BuildCycleSpec();
    virtual void StoreDynamicField();
    // FConditionProps: the input controls of the condition pages with the property a scheme keeps.
    virtual void BuildSchemeControlList();

    // The name of this computer ("Unknown" when the system does not say).
    static std::string GetComputerNameText();

    // The generation mode the job would carry now: 0 work queue, 1 real time, 2 at a moment.
    int GenerationMode() const;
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

protected:
    // The OK button's picture for the chosen menu item (exit: close after processing).
    void ShowOkGlyph(bool Exit);
    // Rewrites the required fields from the job options' lists (empty ones left out).
    void UpdateJobRequiredFields(std::initializer_list<const std::string*> Lists);
    // The run moment of an at-moment job; raises when the date or time does not convert.
    rt::TDateTime RunMomentOfTime();
    bool PeriodDown() const;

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
    std::string FNotifyXml;
    std::string FPortalWsUrl;
    std::string FStartupPortal;
    bool FRequestRunning = false;
};

} // namespace kvx
