#pragma once
// The report as a workbook for spreadsheets: one sheet with the title and the conditions above a header
// row, one row per receipt line with the columns of the CSV (dates as date cells in the job's date style,
// quantities as numbers, numbers and codes as text), the total below, then the footer and sign-off lines.
// The panes are frozen under the header row and the columns are as wide as their texts.
#include "ReceiptQuery.h"

#include <string>
#include <vector>

namespace kvx::report {

// Writes the workbook to Path (a new file). Raises EReportFailure when it cannot be written.
void WriteXlsx(const std::string& Path, const ReportHeader& h, const ReceiptConditions& c,
               const std::vector<ReceiptLine>& Lines);

// The spreadsheet number format of a date style (1..5).
const char* XlsxDateFormat(int DateStyle);

} // namespace kvx::report
