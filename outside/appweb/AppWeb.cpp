/*
 * Serves two HTTP pages: zip archives from a configured download directory, and a report view that
 * validates its query, finds the stored job, reads its conditions, fetches receipt lines and
 * writes them as HTML. Each handler builds an Answer (status, body, content type, optional
 * last-modified time and optional open file), and the sender set up in Register copies it into the
 * server's response, streaming the file with pread when one is attached. Error pages are worded in
 * simplified Chinese, traditional Chinese or English, chosen from the report's Culture or from the
 * download's lang parameter and Accept-Language header. Stores are opened once per address and
 * shared by all requests under a mutex.
 */
#include "AppWeb.h"

#include "OpenStore.h"
#include "ReceiptQuery.h"
#include "ReportPlaces.h"
#include "core/DateTime.h"
#include "data/WireCodec.h"
#include "support/Job.h"
#include "support/TextLanguage.h"

#include "HttpServer.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kvx::appweb {

namespace {

// 512LL << 20 is 536,870,912 bytes (512 MiB); a larger archive gets a 500 page instead of its
// contents.
constexpr long long MaxArchiveBytes = 512LL << 20;

// Title and text are HTML-escaped because they carry parameter values and exception messages
// echoed from the request.
Answer Page(int status, const std::string& title, const std::string& text) {
    Answer a;
    a.Status = status;
    a.Body = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
    report::AppendHtmlEscaped(a.Body, title);
    a.Body += "</title>\n</head>\n<body>\n<h1>";
    report::AppendHtmlEscaped(a.Body, title);
    a.Body += "</h1>\n<p>";
    report::AppendHtmlEscaped(a.Body, text);
    a.Body += "</p>\n</body>\n</html>\n";
    return a;
}

// Only letters, digits, '.', '_' and '-' pass, so a name has no '/' and cannot reach outside the
// download directory; a leading '.' is refused, which also rules out "." and "..".
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name[0] == '.') return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-')) return false;
    return true;
}

// An empty string passes, so callers that need a value check emptiness on their own.
bool AllOf(const std::string& s, size_t maxLen, bool (*ok)(unsigned char)) {
    if (s.size() > maxLen) return false;
    for (unsigned char c : s)
        if (!ok(c)) return false;
    return true;
}

bool Word(unsigned char c) {
    return std::isalnum(c) || c == '_';
}
bool Alnum(unsigned char c) {
    return std::isalnum(c) != 0;
}
bool Digit(unsigned char c) {
    return std::isdigit(c) != 0;
}
// Bytes 0x80 and above pass, so UTF-8 text is accepted while control characters and DEL are not.
bool Printable(unsigned char c) {
    return c >= 0x20 && c != 0x7F;
}

// Used to compare report ids without regard to case.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The store at address, opened on first use and kept for the life of the process (opening checks the
// store, which is not to be repeated for every page). A store that cannot be opened raises, and the next
// page tries again.
std::shared_ptr<appsrv::IStore> StoreAt(const std::string& address) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<appsrv::IStore>> open;
    std::lock_guard lock(mutex);
    // operator[] inserts a null pointer on the first lookup; if SharedStore throws, that entry
    // stays null and the next call opens again.
    std::shared_ptr<appsrv::IStore>& store = open[address];
    if (!store) store = appsrv::SharedStore(address);
    return store;
}

// The words of the error pages, one table per language: the report page's culture, the download
// request's own choice.
struct TPageWords {
    // Texts go through FillText, which puts its arguments in place of %1 and %2.
    const char *Missing, *Repeated, *Invalid, *NoStore, *StoreUnreadable, *NotFound, *Incomplete, *Unreadable,
        *Failed;
    // The download area's ("%1": the file's name).
    const char *NoFile, *TooLarge, *ReadError;
};

// Simplified is also what any value outside the switch gets.
const TPageWords& PageWordsOf(report::ReportLanguage language) {
    static const TPageWords chs{"缺少参数 %1",
                                "参数重复 %1",
                                "参数无效 %1",
                                "未设定应用服务器的数据库",
                                "无法读取应用服务器的数据库: %1",
                                "报表请求 %1 不存在",
                                "作业参数不完整",
                                "报表请求 %1 的条件无法读取: %2",
                                "产生报表失败: %1",
                                "没有这个文件: %1",
                                "文件太大: %1",
                                "无法读取文件: %1"};
    static const TPageWords cht{"缺少參數 %1",
                                "參數重複 %1",
                                "參數無效 %1",
                                "未設定應用伺服器的資料庫",
                                "無法讀取應用伺服器的資料庫: %1",
                                "報表請求 %1 不存在",
                                "作業參數不完整",
                                "報表請求 %1 的條件無法讀取: %2",
                                "產生報表失敗: %1",
                                "沒有這個檔案: %1",
                                "檔案太大: %1",
                                "無法讀取檔案: %1"};
    static const TPageWords eng{"Missing parameter %1",
                                "Repeated parameter %1",
                                "Invalid parameter %1",
                                "The application server's database is not set",
                                "The application server's database cannot be read: %1",
                                "Report request %1 does not exist",
                                "the job parameters are incomplete",
                                "The conditions of report request %1 cannot be read: %2",
                                "The report could not be produced: %1",
                                "No such file: %1",
                                "The file is too large: %1",
                                "The file cannot be read: %1"};
    switch (language) {
    case report::ReportLanguage::Traditional:
        return cht;
    case report::ReportLanguage::English:
        return eng;
    case report::ReportLanguage::Simplified:
        break;
    }
    return chs;
}

// The language a tag names: "en..." English; "zh-TW", "zh-HK", "zh-MO", "zh-Hant..." and "zh-CHT"
// traditional Chinese; any other "zh..." simplified Chinese; also the installations' "chs", "cht", "eng".
std::optional<report::ReportLanguage> LanguageOfTag(std::string tag) {
    // Tags are matched in lower case, so "zh-CHT" and "zh-cht" are the same.
    for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // rfind with position 0 only matches at the start, making this a starts-with test.
    const auto starts = [&](const char* head) { return tag.rfind(head, 0) == 0; };
    if (tag == "eng" || tag == "en" || starts("en-")) return report::ReportLanguage::English;
    // Traditional tags are tested before the general "zh-" prefix, which would otherwise catch
    // them: "zh-Hant-TW" gives Traditional, "zh-CN" Simplified, "fr" nothing.
    if (tag == "cht" || starts("zh-tw") || starts("zh-hk") || starts("zh-mo") || starts("zh-hant") ||
        tag == "zh-cht")
        return report::ReportLanguage::Traditional;
    if (tag == "chs" || tag == "zh" || starts("zh-")) return report::ReportLanguage::Simplified;
    return std::nullopt;
}

// The language an Accept-Language header prefers most among those known (a weight of 0 refuses one;
// of equal weights the first); none when it names none.
std::optional<report::ReportLanguage> PreferredLanguage(const std::string& header) {
    std::optional<report::ReportLanguage> best;
    double bestWeight = 0;
    size_t at = 0;
    // Using <= lets the last item, after the final comma, be read; then at becomes size + 1 and
    // the loop ends. An empty header yields one empty item with no language.
    while (at <= header.size()) {
        size_t end = header.find(',', at);
        if (end == std::string::npos) end = header.size();
        const std::string item = header.substr(at, end - at);
        at = end + 1;
        const size_t semicolon = item.find(';');
        std::string tag = item.substr(0, semicolon);
        tag.erase(0, tag.find_first_not_of(" \t"));
        tag.erase(tag.find_last_not_of(" \t") + 1);
        double weight = 1;
        if (semicolon != std::string::npos) {
            // "q=" is searched only after the semicolon; without one the weight stays 1.
            const size_t q = item.find("q=", semicolon);
            if (q != std::string::npos) {
                char* stop = nullptr;
                weight = std::strtod(item.c_str() + q + 2, &stop);
                // A missing number, NaN or a value outside 0..1 becomes 0, which can never beat
                // bestWeight and so counts as refused.
                if (stop == item.c_str() + q + 2 || !(weight >= 0 && weight <= 1)) weight = 0;
            }
        }
        const std::optional<report::ReportLanguage> language = LanguageOfTag(tag);
        // Strict > keeps the first of equal weights. For "fr, zh-TW;q=0.8, en;q=0.9": fr names
        // nothing, zh-TW sets Traditional at 0.8, en replaces it at 0.9, giving English.
        if (language && weight > bestWeight) best = language, bestWeight = weight;
    }
    return best;
}

} // namespace

// Formats t in UTC as an HTTP date, such as "Sun, 06 Nov 1994 08:49:37 GMT", for the Last-Modified
// header.
std::string HttpDate(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// An explicit lang parameter that names a known language wins; otherwise the header's preference,
// and simplified Chinese when neither names one.
report::ReportLanguage DownloadLanguage(const std::string& lang, const std::string& acceptLanguage) {
    if (const auto chosen = LanguageOfTag(lang)) return *chosen;
    return PreferredLanguage(acceptLanguage).value_or(report::ReportLanguage::Simplified);
}

Answer DownloadAnswer(const Settings& s, const std::string& name, report::ReportLanguage language) {
    const TPageWords& w = PageWordsOf(language);
    const auto page = [&](int status, const char* title, const char* text) {
        return Page(status, title, kvx::FillText(text, {name}));
    };
    // The name must be plain and end in ".zip" with at least one character before it; every
    // refusal here gives the same 404 page as a missing file.
    if (s.DownloadArea.empty() || !IsPlainFileName(name) || name.size() < 5 ||
        name.compare(name.size() - 4, 4, ".zip") != 0)
        return page(404, "Not found", w.NoFile);
    const std::string path = s.DownloadArea + (s.DownloadArea.back() == '/' ? "" : "/") + name;
    // O_NOFOLLOW refuses a symbolic link as the file itself, and O_NONBLOCK keeps the open from
    // blocking on a FIFO, which the S_ISREG check then rejects.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return page(404, "Not found", w.NoFile);
    // Closes the descriptor from open on every return; the answer keeps its own duplicate below.
    struct Closer {
        int Fd;
        ~Closer() { close(Fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return page(404, "Not found", w.NoFile);
    if (st.st_size > MaxArchiveBytes) return page(500, "Too large", w.TooLarge);
    Answer a;
    a.ContentType = "application/zip";
    a.LastModified = st.st_mtim.tv_sec;
    // The duplicate belongs to the FileBody, whose destructor closes it; the size is the one fstat
    // saw, and streaming stops there.
    a.File =
        std::make_shared<const FileBody>(fcntl(fd, F_DUPFD_CLOEXEC, 0), static_cast<long long>(st.st_size));
    if (a.File->Fd < 0) return page(500, "Read error", w.ReadError);
    return a;
}

// Fd is negative when duplication failed, leaving nothing to close.
FileBody::~FileBody() {
    if (Fd >= 0) close(Fd);
}

// MainTable must be ReportId (compared without case), then a middle part, then ExtName (compared
// exactly); on success RequestNo gets the request number taken from the middle.
bool RequestNoOfMainTable(const std::string& MainTable, const std::string& ReportId,
                          const std::string& ExtName, std::string& RequestNo) {
    if (MainTable.size() < ReportId.size() + ExtName.size() ||
        Upper(MainTable.substr(0, ReportId.size())) != Upper(ReportId) ||
        MainTable.compare(MainTable.size() - ExtName.size(), ExtName.size(), ExtName) != 0)
        return false;
    const std::string middle =
        MainTable.substr(ReportId.size(), MainTable.size() - ReportId.size() - ExtName.size());
    // middle = R + R[0..8) + "0001": 12 characters more than R when R has at least 8, else twice R + 4.
    for (size_t len :
         {middle.size() >= 12 ? middle.size() - 12 : std::string::npos,
          middle.size() >= 4 && (middle.size() - 4) % 2 == 0 ? (middle.size() - 4) / 2 : std::string::npos}) {
        // A zero length is skipped, so an empty request number is never returned.
        if (len == std::string::npos || len == 0) continue;
        const std::string r = middle.substr(0, len);
        if (middle == r + r.substr(0, 8) + "0001") {
            RequestNo = r;
            return true;
        }
    }
    return false;
}

Answer ReportViewAnswer(const Settings& s, const QueryParams& params) {
    static const char* keys[] = {"UserID",  "CompanyID", "DbName",      "Culture", "ReportID",
                                 "ExtName", "MainTable", "IsPageBreak", "SendKey"};
    // The page's errors are worded in the language it asks for (simplified Chinese until it asks).
    const auto culture = params.find("Culture");
    // The culture for error wording is read before Culture is validated, so even a refused value
    // still picks the page's language.
    const TPageWords& w =
        PageWordsOf(report::LanguageOfCulture(culture == params.end() ? std::string() : culture->second));
    std::map<std::string, std::string> v;
    for (const char* key : keys) {
        const size_t n = params.count(key);
        // Each key must occur exactly once; the first missing or repeated key in table order is
        // the one reported.
        if (n != 1) return Page(400, "Bad request", kvx::FillText(n == 0 ? w.Missing : w.Repeated, {key}));
        v[key] = params.find(key)->second;
    }
    const auto bad = [&w](const char* key) {
        return Page(400, "Bad request", kvx::FillText(w.Invalid, {key}));
    };
    for (const char* key : {"UserID", "CompanyID", "DbName"})
        if (v[key].empty() || !AllOf(v[key], 64, Printable)) return bad(key);
    if (v["ReportID"].empty() || !AllOf(v["ReportID"], 20, Word)) return bad("ReportID");
    if (!AllOf(v["ExtName"], 10, Alnum)) return bad("ExtName");
    if (v["Culture"] != "en" && v["Culture"] != "zh-CHS" && v["Culture"] != "zh-CHT") return bad("Culture");
    const std::string& pageBreak = v["IsPageBreak"];
    if (pageBreak != "'N'" && pageBreak != "'Y'" && pageBreak != "N" && pageBreak != "Y")
        return bad("IsPageBreak");
    // SendKey must be exactly 14 decimal digits.
    if (v["SendKey"].size() != 14 || !AllOf(v["SendKey"], 14, Digit)) return bad("SendKey");
    std::string requestNo;
    // MainTable is limited to 100 word characters before it is split into the request number.
    if (!AllOf(v["MainTable"], 100, Word) ||
        !RequestNoOfMainTable(v["MainTable"], v["ReportID"], v["ExtName"], requestNo))
        return bad("MainTable");

    if (s.StoreDb.empty()) return Page(503, "Unavailable", w.NoStore);
    std::optional<appsrv::JobRecord> job;
    try {
        // Any failure to open the store or look up the job is a 503 carrying the exception's
        // message.
        job = StoreAt(s.StoreDb)->FindJob(requestNo);
    } catch (const std::exception& e) {
        return Page(503, "Unavailable", kvx::FillText(w.StoreUnreadable, {e.what()}));
    }
    try {
        // A job that is absent, or whose program, user or company differ from the request, gets
        // the same 404, so another user's request number does not reveal its job.
        if (!job || Upper(job->Summary.ProgramId) != Upper(v["ReportID"]) ||
            job->Summary.UserId != v["UserID"] || job->Summary.CompanyId != v["CompanyID"])
            return Page(404, "Not found", kvx::FillText(w.NotFound, {requestNo}));
        report::ReceiptConditions conditions;
        try {
            const rt::Variant params = rt::wire::DecodeVariant(job->ParamsText);
            // The decoded parameters must be an array of at least three elements before JobElement
            // takes the values part from it.
            if (!params.IsArray() || params.HighBound() - params.LowBound() < 2)
                throw report::EReportParams(w.Incomplete);
            conditions = report::ReadConditions(kvx::JobElement(params, kvx::JobPart::Values),
                                                report::LanguageOfCulture(v["Culture"]));
        } catch (const std::exception& e) {
            // Failures while decoding or reading conditions give "Unreadable request"; failures
            // after this point fall to the outer handler as "Report failed".
            return Page(500, "Unreadable request", kvx::FillText(w.Unreadable, {requestNo, e.what()}));
        }
        // A configured ErpDb overrides the path derived from DbName and the culture.
        const std::string erp =
            s.ErpDb.empty() ? report::ErpDatabasePath(v["DbName"], report::LanguageOfCulture(v["Culture"]))
                            : s.ErpDb;
        const std::vector<report::ReceiptLine> lines =
            report::FetchReceipts(erp, conditions, report::LanguageOfCulture(v["Culture"]));
        report::ReportHeader header;
        header.Company = job->Summary.CompanyId;
        header.User = job->Summary.UserId;
        header.Database = v["DbName"];
        header.JobText = requestNo;
        header.ExtName = v["ExtName"];
        header.Language = report::LanguageOfCulture(v["Culture"]);
        report::ShowNotesIn(conditions, header.Language);
        header.GeneratedAt = report::GeneratedAtText(rt::Now());
        Answer a;
        report::WriteHtml(a.Body, header, conditions, lines);
        return a;
    } catch (const std::exception& e) {
        return Page(500, "Report failed", kvx::FillText(w.Failed, {e.what()}));
    }
}

void Register(kvx::httpd::Server& server, const Settings& s) {
    auto send = [](kvx::httpd::Response& response, const Answer& a) {
        response.Status = a.Status;
        // A negative LastModified means no Last-Modified header.
        if (a.LastModified >= 0) response.SetHeader("Last-Modified", HttpDate(a.LastModified));
        response.SetContent(a.Body, a.ContentType);
        if (!a.File) return;
        // Read as it goes out; a file shortened meanwhile ends the answer early (the client sees the
        // connection close before the length it was told).
        response.Size = a.File->Size;
        // The lambda holds the shared FileBody, so the descriptor stays open until the response
        // finishes streaming, even after the Answer is gone; pread takes an explicit offset and
        // does not depend on a shared file position.
        response.Stream = [file = a.File](std::uint64_t offset, char* buffer, std::size_t max) -> long {
            // Returning 0 at or past the recorded size ends the body; a read error or an early end
            // of file returns -1.
            if (offset >= static_cast<std::uint64_t>(file->Size)) return 0;
            const ssize_t n = pread(file->Fd, buffer, max, static_cast<off_t>(offset));
            return n > 0 ? static_cast<long>(n) : -1;
        };
    };
    // The settings are captured by value, so each handler keeps its own copy; the path after
    // "/download/" is the file name.
    server.Get("/download/*", [s, send](const kvx::httpd::Request& request, kvx::httpd::Response& response) {
        const auto lang = request.Params.find("lang");
        send(response,
             DownloadAnswer(s, request.Rest,
                            DownloadLanguage(lang == request.Params.end() ? std::string() : lang->second,
                                             request.Header("Accept-Language"))));
    });
    // Only the query parameters are passed on; the report page ignores request headers.
    server.Get("/Server/ReportView.aspx",
               [s, send](const kvx::httpd::Request& request, kvx::httpd::Response& response) {
                   send(response, ReportViewAnswer(s, request.Params));
               });
}

} // namespace kvx::appweb
