// KTVR08S.so: the production-receipt report's server-side library. GetSvrController answers a
// controller whose Run reads the job's parameter array, selects the receipt lines from the ERP
// database and writes the report as HTML, CSV, PDF and XLSX, as the job's output options ask, into the
// report folder (docs/report-library.md).
#include "ReceiptQuery.h"
#include "ReportPdf.h"
#include "ReportPlaces.h"
#include "ReportXlsx.h"
#include "contracts/SvrController.h"

#include "core/DateTime.h"
#include "core/Utf8.h"
#include "core/Variant.h"

#include <exception>
#include <string>

namespace kvx::report {

namespace {

class TReceiptController final : public TSvrController {
public:
    bool Run(const rt::Variant& Params) override {
        FError.clear();
        FLanguage = ReportLanguage::Simplified;
        try {
            RunJob(Params);
            return true;
        } catch (const std::exception& e) {
            FError = e.what();
        } catch (...) {
        }
        if (FError.empty()) FError = WordsOf(FLanguage).Failed;
        return false;
    }

    void GetLastError(std::u16string& Text) override { Text = rt::Utf8ToUtf16(FError); }

    void Release() override { delete this; }

private:
    ~TReceiptController() = default;

    void RunJob(const rt::Variant& Params) {
        // The job's installation's language, for the report and for why none was produced.
        FLanguage = JobLanguage(Params);
        JobParams job = ReadJobParams(Params);
        const std::string db = ErpDatabasePath(job.DbName, FLanguage);
        const std::vector<ReceiptLine> lines = FetchReceipts(db, job.Conditions, FLanguage);

        ReportHeader h;
        h.Company = job.CompanyID;
        h.User = job.UserID;
        h.Database = job.DbName;
        h.JobText = job.JobText;
        h.ExtName = job.ExtName;
        h.GeneratedAt = GeneratedAtText(rt::Now());
        h.Language = FLanguage;
        ShowNotesIn(job.Conditions, h.Language);

        const OutputKinds kinds =
            job.OutputFlags ? OutputKindsOfFlags(*job.OutputFlags) : JobOutputKinds(job.JobText);
        const std::string base = ReportDirectory(FLanguage) + ReportBaseName(job);
        if (kinds.Html) {
            std::string html;
            WriteHtml(html, h, job.Conditions, lines);
            WriteFileAtomically(base + ".html", html, FLanguage);
        }
        if (kinds.Csv) {
            std::string csv;
            WriteCsv(csv, h, job.Conditions, lines);
            WriteFileAtomically(base + ".csv", csv, FLanguage);
        }
        if (kinds.Pdf) {
            std::string pdf;
            WritePdf(pdf, h, job.Conditions, lines);
            WriteFileAtomically(base + ".pdf", pdf, FLanguage);
        }
        if (kinds.Xlsx)
            WriteFileAtomically(
                base + ".xlsx", [&](const std::string& temp) { WriteXlsx(temp, h, job.Conditions, lines); },
                FLanguage);
    }

    std::string FError;
    ReportLanguage FLanguage = ReportLanguage::Simplified;
};

} // namespace

} // namespace kvx::report

extern "C" __attribute__((visibility("default"))) kvx::report::TSvrController* GetSvrController() {
    try {
        kvx::report::KeepTextLibrariesLoaded();
        return new kvx::report::TReceiptController();
    } catch (...) {
        return nullptr;
    }
}
