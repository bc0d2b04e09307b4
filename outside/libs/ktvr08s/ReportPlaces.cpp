/*
 * Decides where the report library reads and writes, and which files a job wants. Each path helper
 * tries an environment variable first, then falls back to the installation folder. Names are
 * checked or rewritten before they become part of a path, and a failure raises EReportFailure in
 * the chosen language. JobOutputKinds reads the job from a SQLite store and keeps the HTML and CSV
 * defaults whenever the store, the job or its option entry cannot be read.
 */
#include "ReportPlaces.h"

#include "data/WireCodec.h"
#include "support/LibStrs.h"

#include <sqlite3.h>

#include <cstdlib>

namespace kvx::report {

namespace {

// An unset variable and one set to an empty value both give an empty string, and every caller here
// treats empty as not set.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The installation folder with "/" separators, ending in "/"; empty when the registry names none.
std::string Installation() {
    // Backslashes become '/' and a final '/' is added, so 'C:\KVX' gives 'C:/KVX/' and callers can
    // append 'Data/' or 'Report/' directly.
    std::string path = GetMarshalPath();
    for (char& ch : path)
        if (ch == '\\') ch = '/';
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// Accepts 1 to 64 letters, digits, '_', '-' or '.', not starting with '.': 'erp01' passes, while
// '../erp' and 'a/b' fail, so the name stays a single file inside Data/.
bool IsPlainName(const std::string& s) {
    if (s.empty() || s.size() > 64 || s[0] == '.') return false;
    for (unsigned char ch : s)
        if (!(std::isalnum(ch) || ch == '_' || ch == '-' || ch == '.')) return false;
    return true;
}

} // namespace

std::string ErpDatabasePath(const std::string& DbName, ReportLanguage Language) {
    // A set KVX_ERP_DB is returned as it is, and DbName is then neither checked nor used.
    if (std::string p = Env("KVX_ERP_DB"); !p.empty()) return p;
    const ReportWords& w = WordsOf(Language);
    const std::string install = Installation();
    if (install.empty()) throw EReportFailure(w.NoErpDatabase);
    // The name becomes part of a path: nothing that could leave the data folder.
    if (!IsPlainName(DbName)) {
        std::string text = w.BadDbName;
        // Every table's BadDbName holds '{name}'; if find returned npos instead, replace would
        // throw std::out_of_range.
        text.replace(text.find("{name}"), 6, DbName);
        throw EReportFailure(text);
    }
    return install + "Data/" + DbName + ".db";
}

std::string ReportDirectory(ReportLanguage Language) {
    std::string dir = Env("KVX_REPORT_DIR");
    if (dir.empty()) {
        const std::string install = Installation();
        if (install.empty()) throw EReportFailure(WordsOf(Language).NoReportDirectory);
        dir = install + "Report/";
    }
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string ReportBaseName(const JobParams& Job) {
    std::string name = "KTVR08" + Job.JobText + Job.JobKey + Job.ExtName;
    for (char& ch : name)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-')) ch = '_';
    return name;
}

OutputKinds OutputKindsOfFlags(int Flags) {
    OutputKinds k;
    // Each bit maps to a kind, and 4 sets both Html and Pdf. So 12 (8|4) gives only HTML and PDF,
    // while 32 sets nothing and falls back to the defaults.
    k.Csv = (Flags & 1) != 0;
    k.Html = (Flags & 2) != 0 || (Flags & 4) != 0;
    k.Pdf = (Flags & 8) != 0 || (Flags & 4) != 0;
    k.Xlsx = (Flags & 16) != 0;
    if (!k.Csv && !k.Html && !k.Pdf && !k.Xlsx) k = OutputKinds{}; // no option at all: as when none is known
    return k;
}

OutputKinds JobOutputKinds(const std::string& RequestNo) {
    const std::string store = Env("KVX_APPSERVER_DB");
    if (RequestNo.empty() || store.empty()) return {};
    sqlite3* db = nullptr;
    OutputKinds kinds;
    // The store is opened read-only. The busy timeout lets a read wait up to two seconds while
    // another connection holds a lock.
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT params FROM jobs WHERE request_no = ?1", -1, &stmt, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, RequestNo.data(), static_cast<int>(RequestNo.size()),
                              SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(stmt, 0);
                try {
                    const rt::Variant job = rt::wire::DecodeVariant(
                        std::string_view(reinterpret_cast<const char*>(
                                             text ? text : reinterpret_cast<const unsigned char*>("")),
                                         sqlite3_column_bytes(stmt, 0)));
                    // The first element of the decoded job, taken at its own low bound, is the
                    // environment array. Entry 13 is used only when that index lies within its
                    // bounds and holds a numeric, non-text value; otherwise the defaults stay.
                    const rt::Variant& env = job[job.LowBound()];
                    if (env.IsArray() && env.HighBound() >= 13 && env.LowBound() <= 13 &&
                        env[13].IsNumeric() && !env[13].IsText())
                        kinds = OutputKindsOfFlags(env[13].AsInteger());
                } catch (const std::exception&) {
                    // An unreadable stored job: the defaults.
                }
            }
        }
        sqlite3_finalize(stmt);
    }
    // This runs even when the open failed, because sqlite3_open_v2 can hand back a handle that
    // still has to be closed; closing a null handle does nothing.
    sqlite3_close(db);
    return kinds;
}

} // namespace kvx::report
