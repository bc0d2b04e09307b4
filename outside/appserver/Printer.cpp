/*
 * Sends a PDF file to a CUPS queue in one pass: connect to the scheduler, find the destination,
 * create a job, open a PDF document in it, stream the file in 64 KiB pieces and finish the
 * document. Every failure raises EPrintError. A failure after the job exists but before the
 * document is finished cancels the job first. The deleters below close the connection and free the
 * destination on every exit, thrown or not.
 */
#include "Printer.h"

#include <cups/cups.h>

#include <fstream>
#include <memory>
#include <vector>

namespace appsrv {

namespace {

// Prefers the library's last error text; when that is null or empty, it falls back to the text of
// the last IPP status code.
std::string LastCupsError() {
    const char* text = cupsLastErrorString();
    return text && *text ? text : ippErrorString(cupsLastError());
}

// Deleters for unique_ptr, so the connection and the destination are released however PrintPdf
// leaves.
struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};

// The destination the settings name, or the default one; raises EPrintError when there is none.
std::unique_ptr<cups_dest_t, DestFree> FindDestination(http_t* http, const std::string& name) {
    // An empty name passes null, which asks CUPS for the default destination.
    cups_dest_t* dest = cupsGetNamedDest(http, name.empty() ? nullptr : name.c_str(), nullptr);
    if (dest) return std::unique_ptr<cups_dest_t, DestFree>(dest);
    const ipp_status_t status = cupsLastError();
    // A null result with status OK or not-found means no such destination; any other status is a
    // failure to ask, and its CUPS text is appended.
    const bool missing = status == IPP_STATUS_OK || status == IPP_STATUS_ERROR_NOT_FOUND;
    if (name.empty())
        throw EPrintError(missing ? "没有可用的打印机: 服务器没有指定打印机, 系统也没有默认打印机"
                                  : "找不到默认打印机: " + LastCupsError());
    throw EPrintError(missing ? "打印机 \"" + name + "\" 不存在"
                              : "找不到打印机 \"" + name + "\": " + LastCupsError());
}

} // namespace

TCupsPrinter::TCupsPrinter(PrinterSettings settings) : FSettings(std::move(settings)) {}

PrintedJob TCupsPrinter::PrintPdf(const std::string& file, const std::string& title) const {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw EPrintError("无法读取要打印的文件 " + file);

    const char* server = cupsServer();
    // One connection per print, to the client's configured server and IPP port, any address
    // family, blocking, with the settings' timeout.
    std::unique_ptr<http_t, HttpClose> http(httpConnect2(
        server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, FSettings.ConnectTimeoutMs, nullptr));
    if (!http)
        throw EPrintError(std::string("无法连接打印服务 ") + (server ? server : "") + ": " + LastCupsError());
    const auto dest = FindDestination(http.get(), FSettings.Name);
    const std::string queue = dest->name;
    const auto refused = [&queue](const std::string& why) {
        return EPrintError("打印机 \"" + queue + "\" 拒绝了打印作业: " + why);
    };

    const int job = cupsCreateJob(http.get(), queue.c_str(), title.c_str(), 0, nullptr);
    // Job ids are positive. There is no job yet, so nothing is cancelled.
    if (job <= 0) throw refused(LastCupsError());
    // A job left half sent is cancelled, so that the queue does not hold it waiting for its document.
    const auto abandon = [&](const std::string& why) {
        const EPrintError error = refused(why);
        cupsCancelJob2(http.get(), queue.c_str(), job, 0);
        return error;
    };
    if (cupsStartDocument(http.get(), queue.c_str(), job, title.c_str(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE)
        throw abandon(LastCupsError());
    std::vector<char> buffer(64 << 10);
    // The last read is usually short: its gcount bytes are still sent before eof ends the loop.
    // For example, a 150 KiB file goes as 64, 64 and 22 KiB.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize n = in.gcount();
        if (n > 0 &&
            cupsWriteRequestData(http.get(), buffer.data(), static_cast<size_t>(n)) != HTTP_STATUS_CONTINUE)
            throw abandon(LastCupsError());
    }
    // bad() separates a read error from the normal end of file, which sets only eof and fail.
    if (in.bad()) throw abandon("读取 " + file + " 失败");
    if (cupsFinishDocument(http.get(), queue.c_str()) != IPP_STATUS_OK) throw refused(LastCupsError());
    return {queue, job};
}

} // namespace appsrv
