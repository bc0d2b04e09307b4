#pragma once
// Printing a report's PDF through the print system (CUPS). The printer is the one the installation
// names (--printer), else the system's default destination. A job counts as printed once the scheduler
// has accepted the whole document and given it a job id; what happens at the printer afterwards is the
// print system's to follow. Every failure (no such printer, no default, the scheduler unreachable, the
// job refused) raises EPrintError with a reason the run can record.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace appsrv {

class EPrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PrinterSettings {
    std::string Name; // the queue; empty: the system's default destination
    int ConnectTimeoutMs = 30000;
};

// Where a document went: the queue and the job id the scheduler gave it.
struct PrintedJob {
    std::string Queue;
    int64_t JobId = 0;
};

class TCupsPrinter {
public:
    explicit TCupsPrinter(PrinterSettings settings);

    // Sends the PDF file under the job name title; raises EPrintError.
    PrintedJob PrintPdf(const std::string& file, const std::string& title) const;

    const PrinterSettings& Settings() const { return FSettings; }

private:
    PrinterSettings FSettings;
};

} // namespace appsrv
