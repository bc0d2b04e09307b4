#pragma once
// The application server's web side (kvx-appweb): the download area that workstations fetch newer
// server libraries from, and the web report page of a registered request. The answers are built here,
// without the HTTP server, so that tests can ask them directly; Register hangs them on a server.
//
//   GET /download/<name>.zip    the archive of that name in the download area (a plain file name:
//                               letters, digits, ".", "_", "-", not starting with "."), with its
//                               modification time as Last-Modified; 404 for any other name. Its
//                               pages follow the "lang" query, else the Accept-Language header.
//   GET /Server/ReportView.aspx?UserID=..&CompanyID=..&DbName=..&Culture=..&ReportID=..&ExtName=..
//       &MainTable=..&IsPageBreak='N'&SendKey=..
//                               the production-receipt report of the request named in MainTable (the
//                               report id, the request number, its first 8 characters, "0001" and the
//                               extension), rendered from the conditions stored with the request; 400
//                               for missing or malformed keys, 404 for an unknown request.
#include "ReportWords.h"

#include <ctime>
#include <map>
#include <memory>
#include <string>

namespace kvx::httpd {
class Server;
}

namespace kvx::appweb {

struct Settings {
    std::string StoreDb;      // the application server's store: a SQLite file or a postgresql:// address
    std::string ErpDb;        // the ERP database the report reads (SQLite, opened read-only)
    std::string DownloadArea; // the folder of the archives
};

// An open file sent as the body, read as it goes out (an archive may be large).
struct FileBody {
    int Fd = -1;
    long long Size = 0;
    FileBody(int fd, long long size) : Fd(fd), Size(size) {}
    ~FileBody();
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;
};

struct Answer {
    int Status = 200;
    std::string ContentType = "text/html; charset=utf-8";
    std::string Body;
    std::shared_ptr<const FileBody> File; // when set, the body instead of Body
    std::time_t LastModified = -1;        // -1: no Last-Modified header
};

using QueryParams = std::multimap<std::string, std::string>;

// The download area's pages are worded in language (DownloadLanguage).
Answer DownloadAnswer(const Settings& s, const std::string& name,
                      report::ReportLanguage language = report::ReportLanguage::Simplified);
// The language of a download request: its "lang" query ("chs", "cht", "eng" or a language tag) when it
// names a known one, else the one its Accept-Language prefers, else simplified Chinese.
report::ReportLanguage DownloadLanguage(const std::string& lang, const std::string& acceptLanguage);
Answer ReportViewAnswer(const Settings& s, const QueryParams& params);

// The request number inside MainTable: ReportId + R + first 8 characters of R + "0001" + ExtName.
// False when MainTable has another shape.
bool RequestNoOfMainTable(const std::string& MainTable, const std::string& ReportId,
                          const std::string& ExtName, std::string& RequestNo);

// "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HttpDate(std::time_t t);

void Register(kvx::httpd::Server& server, const Settings& s);

} // namespace kvx::appweb
