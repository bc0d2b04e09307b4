#pragma once
// Where the report library finds the ERP database and puts its files, and which files a job asks for.
//
// Database: $KVX_ERP_DB when set, else <installation>/Data/<database name of the job>.db, the
// installation being the registry's client path, else its server path (key Software\KVX\Marshal of
// the registry file $KVX_REGISTRY).
// Report folder: $KVX_REPORT_DIR when set, else <installation>/Report/.
// Output kinds: the job's output options (environment entry 13: 1 report file, 2 HTML, 4 direct
// printing, 8 PDF, 16 XLSX) when the application server's store ($KVX_APPSERVER_DB) holds the job under its
// request number; else both files.
#include "ReceiptQuery.h"

#include <string>

namespace kvx::report {

struct OutputKinds {
    bool Html = true;
    bool Csv = true;
    bool Pdf = false;
    bool Xlsx = false;
};

// Raises EReportFailure, in Language, when no database can be named.
std::string ErpDatabasePath(const std::string& DbName, ReportLanguage Language = ReportLanguage::Simplified);
// The folder, ending in "/". Raises EReportFailure, in Language, when none can be named.
std::string ReportDirectory(ReportLanguage Language = ReportLanguage::Simplified);
// The file name without extension: the program id, the request number, the job key and the layout
// ("KTVR08" "20261213000004" "202612130001" "A"), with any character outside letters, digits, "_" and
// "-" replaced by "_".
std::string ReportBaseName(const JobParams& Job);
// The output kinds of the job stored under RequestNo; both files when it cannot be read.
OutputKinds JobOutputKinds(const std::string& RequestNo);
// The kinds that the output options value asks for: report file (1) the CSV, HTML (2) the HTML page,
// PDF (8) and XLSX (16) those files. Direct printing (4) is not done here: it gives the printable HTML
// page and the PDF that the printing sends. A value asking for none of them gives HTML and CSV.
OutputKinds OutputKindsOfFlags(int Flags);

} // namespace kvx::report
