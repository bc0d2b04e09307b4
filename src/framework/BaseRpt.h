#pragma once
// TfrmBaseRpt: the report layer of the option forms. It adds the report's output options (report file,
// HTML, direct printing), the date style the report prints dates in, the footer and sign-off blocks
// chosen by code from the server's tables, and three immediate actions beside the queued job: direct
// query (the report's server library run on this computer), report design (the request registered and
// opened by the queue manager) and web report (the report opened from the web report site).
#include "framework/BaseOpt.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rt {
class TComboBox;
class TEdit;
class TGroupBox;
} // namespace rt

namespace kvx {

class TfrmBaseRpt : public TfrmBaseOpt {
    KVRT_CLASS(TfrmBaseRpt, TfrmBaseOpt)
public:
    explicit TfrmBaseRpt(rt::TComponent* AOwner);
    ~TfrmBaseRpt() override;

    // ---- the base forms' operations -----------------------------------------------------------------
    void InitSystemPage() override;
    void MinimumPageSize(int& Width, int& Height) const override;
    void InitSettings() override;
    bool SetParams(const rt::Variant& Params) override;
    bool GetConditionInfo(rt::Variant& Values, int Count) override;
    bool GetEnvSettings(rt::Variant& Values, int Count) override;
    bool GetConditionText(rt::Variant& Values, int Count) override;
    bool RunHostAction(int Action) override;
    void BuildSchemeControlList() override;
    void F2KeyPressed(uint16_t Key, rt::TWinControl* Control) override;

    // The report layout's extension name: trimmed, upper case, at most 10 characters.
    void SetExtName(const std::string& Value);
    const std::string& ExtName() const { return FExtName; }
    uint8_t GenFlags() const { return FGenFlags; }
    // The output options the job carries: the edition's part of FGenFlags.
    int OutputOptions() const;
    // The suffixes of the report files a direct query opens for the output options, in order.
    static std::vector<std::string> OpenedReports(int Options);
    const std::string& FontName() const { return FFontName; }
    const std::string& ReportKind() const { return FReportKind; }

    // The web report's address for request Request (the site S first), as the algorithm of the web
    // report builds it; Now gives the send key.
    std::string WebReportAddress(const std::string& Site, const std::string& Request,
                                 rt::TDateTime Now) const;

    // Published components: the system page.
    TDBLabel* lblDateType = nullptr;
    rt::TComboBox* cboDateType = nullptr;
    rt::TGroupBox* grpGenType = nullptr;
    TBitCheckBox* chkView = nullptr;
    TBitCheckBox* chkHTML = nullptr;
    TBitCheckBox* chkDirectPrint = nullptr;
    TBitCheckBox* chkPDF = nullptr;  // current edition
    TBitCheckBox* chkXLSX = nullptr; // current edition
    rt::TGroupBox* grpNote = nullptr;
    TDBLabel* lblNoteID = nullptr;
    rt::TEdit* edNoteID = nullptr;
    TF2Button* btnNote = nullptr;
    TDBLabel* lblNote1 = nullptr;
    TDBLabel* lblNote2 = nullptr;
    TDBLabel* lblNote3 = nullptr;
    rt::TEdit* edNote1 = nullptr;
    rt::TEdit* edNote2 = nullptr;
    rt::TEdit* edNote3 = nullptr;
    TBitCheckBox* chkNoteEPPrint = nullptr;
    rt::TGroupBox* grpSignIn = nullptr;
    TDBLabel* lblSignInID = nullptr;
    rt::TEdit* edSignInID = nullptr;
    TF2Button* btnSignIn = nullptr;
    TDBLabel* lblSignIn1 = nullptr;
    TDBLabel* lblSignIn2 = nullptr;
    TDBLabel* lblSignIn3 = nullptr;
    rt::TEdit* edSignIn1 = nullptr;
    rt::TEdit* edSignIn2 = nullptr;
    rt::TEdit* edSignIn3 = nullptr;
    TBitCheckBox* chkSignInEPPrint = nullptr;
    // The button panel.
    rt::TBitBtn* btnQuery = nullptr;
    rt::TBitBtn* btnDesign = nullptr;
    rt::TBitBtn* btnWebDesign = nullptr;

    // Published handlers.
    void FormCreate(rt::TObject* Sender);
    void FormShow(rt::TObject* Sender);
    void chkViewClick(rt::TObject* Sender);
    void edNoteIDEnter(rt::TObject* Sender);
    void edNoteIDExit(rt::TObject* Sender);
    void edSignInIDExit(rt::TObject* Sender);
    void btnQueryClick(rt::TObject* Sender);
    void btnDesignClick(rt::TObject* Sender);
    void btnWebDesignClick(rt::TObject* Sender);
    void btnPeriodClick(rt::TObject* Sender);

protected:
    // Footer and sign-off defaults of the program (CMSMT), and which blocks may be changed.
    void LoadNoteDefaults();
    // The report font name by the screen conversion mode.
    void ChooseFontName();
    // Enables the direct-printing box when the server's installation names a printer (PrinterName).
    void OfferDirectPrint();
    // Enables the immediate actions by the server's place and the period button, then the ADMMB rule.
    void UpdateActionButtons();
    void ApplyQueryForbidden();
    // A footer (Kind "1") or sign-off ("2") code typed into Code: the three lines from CMSMS, or the
    // warning Number when the code is unknown (false).
    bool CheckNoteCode(const std::string& Kind, rt::TEdit* Code, rt::TEdit* Line1, rt::TEdit* Line2,
                       rt::TEdit* Line3, const std::string& Number);
    // Request1 of the job (converted to Unicode and back); "ERROR" when the server refused or raised.
    std::string RegisterRequest();
    // ErrorDescript of the server, empty when it cannot be asked.
    std::string ServerErrorText();
    void UpdateRequestStatus(const std::string& Request);
    // RunServerModule with the job's arguments and output options for request R; the report's files
    // are named by JobKey (by default the first 8 characters of R and "0001").
    void RunReportLibrary(const std::string& R);
    void RunReportLibrary(const std::string& R, const std::string& JobKey);
    // The file key of a direct query without a registered request: the query's moment and the first
    // sequence number whose files are not in Folder yet, so that no earlier query's report is replaced.
    std::string UnusedQueryKey(const std::string& Folder) const;
    // "sFailedReason" (Default when not translated), a carriage return and the run's error text.
    void ShowFailedReason(const std::string& Default);
    void ShowLangError(const std::string& Ident, const std::string& Default);
    // The direct query's reports could not be opened (no program shows them): where they were written.
    void ShowReportsWritten(const std::vector<std::string>& Files);

    uint8_t FGenFlags = 1;
    std::string FExtName;
    std::string FFontName;
    int32_t FFontSize = 0;
    int32_t FPrintWidth = 0;
    std::string FLastCode;

private:
    // Report design and web report: registers the request; when the server numbered it, hands the number
    // to the host and runs the report library for it with report kind Kind; then records the request's
    // status. False when the library raised (its message shown: the click ends).
    bool RegisterAndRunRequest(const std::string& Kind, std::string& Request);
};

} // namespace kvx
