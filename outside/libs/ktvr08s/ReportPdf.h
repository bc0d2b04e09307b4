#pragma once
// The report laid out for print: an A4 landscape PDF with the title, the print data and the conditions on
// the first page, the column heads at the top of every page, the group heads, lines, subtotals and the
// grand total, the footer and sign-off blocks (at the foot of every page when marked so, else once after
// the table), and "page n of m" at the bottom. Text is shaped by pango in the report's language and its
// fonts are embedded, so the file prints the same anywhere.
#include "ReceiptQuery.h"

#include <string>
#include <vector>

namespace kvx::report {

// The shared libraries of the text stack (pango, cairo, fontconfig, GLib) register types and caches for
// the process: once this library is loaded they stay loaded, even when the library itself is released
// again, so that what they keep stays reachable.
void KeepTextLibrariesLoaded();

// Appends the PDF document to Out. Raises EReportFailure when the document cannot be made.
void WritePdf(std::string& Out, const ReportHeader& h, const ReceiptConditions& c,
              const std::vector<ReceiptLine>& Lines);

} // namespace kvx::report
