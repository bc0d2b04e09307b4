/*
 * Implements the host's automation object and the counter, validator and look-up window objects it
 * hands out, all answering from the shared host database. Each constructor registers dispatch
 * methods and properties as lambdas that check the argument count, unpack the Variant arguments
 * and call the typed member. The look-up window first consumes queued answers in order and
 * otherwise asks its presenter, whose scripted default takes the first or filtered offer. Look-up
 * statements come from LOOKUPDEF, while message texts and look-up captions follow the language
 * from HOSTINFO or the installation.
 */
#include "HostServices.h"
#include "config/MarshalINI.h"
#include "core/SysUtils.h"

#include "ValueText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

namespace kvx::host {
namespace {

// Strips every byte up to and including the space from both ends, so tabs and line breaks go too.
// Bytes are compared unsigned, so UTF-8 bytes above 127 are kept.
std::string Trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// Element i of a request array counted from its low bound; Empty when the array is shorter.
rt::Variant Element(const rt::Variant& request, int i) {
    // A wrong shape or a too-short array gives Empty, so callers can read optional elements
    // without a check. With bounds 1..5, i = 0 reads element 1.
    if (!request.IsArray() || request.DimCount() != 1) return rt::Variant();
    const int index = request.LowBound() + i;
    return index <= request.HighBound() ? rt::Variant(request[index]) : rt::Variant();
}

void RequireArray(const rt::Variant& request, int minCount, const std::string& what) {
    // The count is High - Low + 1, so bounds 0..4 hold 5 elements and meet a minimum of 5.
    if (!request.IsArray() || request.DimCount() != 1 ||
        request.HighBound() - request.LowBound() + 1 < minCount)
        throw EHostError(what + " expects an array of at least " + std::to_string(minCount) + " elements");
}

std::string LookupSql(const HostDatabase& db, const std::string& table, const std::string& key,
                      const char* purpose) {
    const std::string sql =
        db.QueryText("SELECT SQLTEXT FROM LOOKUPDEF WHERE LTABLE = upper(?1) AND LKEY = ?2 AND PURPOSE = ?3",
                     {rt::Variant(table), rt::Variant(key), rt::Variant(purpose)}, "");
    // Purpose V selects the validator's statement and F the look-up window's. A definition missing
    // for that purpose raises instead of running an empty statement.
    if (sql.empty())
        throw EHostError("No look-up definition for " + table + "/" + key +
                         (purpose[0] == 'V' ? " (validator)" : " (look-up window)"));
    return sql;
}

// The caption and column captions of a look-up definition in the host's language (else simplified
// Chinese); nothing when none is recorded, or the database is older than its table of captions.
void LookupCaptions(const HostDatabase& db, const std::string& table, const std::string& key,
                    TLookupRequest& shown) {
    QueryResult r;
    try {
        // The ORDER BY puts the host language's row first, so the CHS row is used only when the
        // host language has none.
        r = db.Query("SELECT TITLE, COLCAPS FROM LOOKUPCAPTION WHERE LTABLE = upper(?1) AND LKEY = ?2 AND "
                     "LANG IN (?3, 'CHS') ORDER BY LANG = ?3 DESC",
                     {rt::Variant(table), rt::Variant(key), rt::Variant(HostLanguage(db))});
    } catch (const std::exception&) {
        // Any query failure, such as an absent caption table, leaves the captions unset instead of
        // failing the look-up.
        return;
    }
    if (r.Rows.empty() || r.Rows[0].size() < 2) return;
    shown.Title = Trimmed(rt::VarToStr(r.Rows[0][0]));
    const std::string captions = rt::VarToStr(r.Rows[0][1]);
    if (captions.empty()) return;
    // Splits at '|'. On the last piece find gives npos and substr takes the rest, so "Code| Name"
    // gives Code and Name, and a trailing bar adds an empty caption.
    for (size_t from = 0;;) {
        const size_t bar = captions.find('|', from);
        shown.ColumnCaptions.push_back(Trimmed(captions.substr(from, bar - from)));
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size()) return false;
    return rt::UpperCase(text.substr(0, prefix.size())) == rt::UpperCase(prefix);
}

} // namespace

std::string InstallationLanguage() {
    // A missing client path or a configuration that throws both yield CHS. The code page only
    // chooses between ENG and CHT.
    try {
        TMarshalIniC ini;
        if (ini.ClientPath.empty()) return "CHS";
        if (ini.UICodePage == "437") return "ENG";
        if (ini.UICodePage == "950") return "CHT";
    } catch (const std::exception&) {
        // an unreadable configuration names no language
    }
    return "CHS";
}

std::string HostLanguage(const HostDatabase& db) {
    // The stored value is trimmed and upper-cased, so " eng" names ENG. An absent or empty value
    // defers to the installation.
    const std::string named =
        rt::UpperCase(Trimmed(db.QueryText("SELECT VALUE FROM HOSTINFO WHERE NAME = 'Language'", {}, "")));
    return named.empty() ? InstallationLanguage() : named;
}

// ---- counter -------------------------------------------------------------------------------------

HostCounter::HostCounter(std::shared_ptr<const HostDatabase> db) : FDb(std::move(db)) {
    AddMethod("GetSysInfo", [this](std::vector<rt::Variant>& args) {
        CheckArgCount("GetSysInfo", args, 1, 1);
        return GetSysInfo(rt::VarToStr(args[0]));
    });
    AddMethod("GetCounter", [this](std::vector<rt::Variant>& args) {
        CheckArgCount("GetCounter", args, 2, 3);
        // A missing third argument is passed as Empty, and GetCounter does not read it.
        return GetCounter(rt::VarToStr(args[0]), args[1], args.size() > 2 ? args[2] : rt::Variant());
    });
}

rt::Variant HostCounter::GetSysInfo(const std::string& companyId) const {
    QueryResult r = FDb->Query("SELECT NAME, VALUE FROM SYSPARAM WHERE COMPANY = ?1 ORDER BY NAME",
                               {rt::Variant(companyId)});
    if (r.Rows.empty()) return rt::Variant();
    // The bounds {0,1} form the first dimension and {0,n-1} the second. Three rows give a 2 x 3
    // array with names at (0,i) and values at (1,i).
    rt::Variant result = rt::VarArrayCreate({0, 1, 0, static_cast<int>(r.Rows.size()) - 1});
    for (size_t i = 0; i < r.Rows.size(); ++i) {
        result(0, static_cast<int>(i)) = r.Rows[i][0];
        result(1, static_cast<int>(i)) = r.Rows[i][1];
    }
    return result;
}

rt::Variant HostCounter::GetCounter(const std::string& name, const rt::Variant& arg,
                                    const rt::Variant&) const {
    // SimpleSQL is the only service, and the name is compared trimmed and case-blind.
    if (rt::UpperCase(Trimmed(name)) != "SIMPLESQL")
        throw EHostError("Unknown counter service \"" + name + "\"");
    // An array Arg supplies the statement in its first element and the field list in its second. A
    // plain Arg is the statement alone, and all columns are returned.
    const std::string sql = rt::VarToStr(arg.IsArray() ? Element(arg, 0) : arg);
    const std::string fieldList = arg.IsArray() ? rt::VarToStr(Element(arg, 1)) : std::string();
    if (Trimmed(sql).empty()) throw EHostError("SimpleSQL: no statement given");
    QueryResult r = FDb->Query(sql);

    // The named fields, in the order named; all columns when none is named.
    std::vector<size_t> picks;
    size_t start = 0;
    // Pieces are split at commas or semicolons, matched case-blind and skipped when empty, so
    // "name;;code" picks NAME then CODE and an unknown field raises. The loop runs while start <=
    // size, so the piece after the last separator is read; an empty list passes once and picks
    // nothing.
    while (start <= fieldList.size()) {
        size_t end = fieldList.find_first_of(",;", start);
        if (end == std::string::npos) end = fieldList.size();
        const std::string field = rt::UpperCase(Trimmed(fieldList.substr(start, end - start)));
        if (!field.empty()) {
            auto it = std::find_if(r.Columns.begin(), r.Columns.end(),
                                   [&](const std::string& c) { return rt::UpperCase(c) == field; });
            if (it == r.Columns.end()) throw EHostError("SimpleSQL: the statement has no field " + field);
            picks.push_back(static_cast<size_t>(it - r.Columns.begin()));
        }
        start = end + 1;
    }
    if (picks.empty())
        for (size_t c = 0; c < r.Columns.size(); ++c) picks.push_back(c);

    // Rows are rebuilt in the order of picks, so a field named twice appears twice.
    std::vector<std::vector<rt::Variant>> rows;
    rows.reserve(r.Rows.size());
    for (const auto& row : r.Rows) {
        std::vector<rt::Variant> picked;
        for (size_t c : picks) picked.push_back(row[c]);
        rows.push_back(std::move(picked));
    }
    return RowsToVariant(rows);
}

// ---- validator -----------------------------------------------------------------------------------

HostValidator::HostValidator(std::shared_ptr<const HostDatabase> db) : FDb(std::move(db)) {
    // One handler serves both CheckValue and QueryData, and only the name in the argument-count
    // error differs. args[2] is not read, and the found record is written back into args[4].
    auto check = [this](const char* name) {
        return [this, name](std::vector<rt::Variant>& args) {
            CheckArgCount(name, args, 5, 5);
            rt::Variant record;
            const bool found = CheckValue(rt::VarToStr(args[0]), rt::VarToStr(args[1]), args[3], record);
            args[4] = record;
            return rt::Variant(found);
        };
    };
    AddMethod("CheckValue", check("CheckValue"));
    AddMethod("QueryData", check("QueryData"));
    // Both properties are stored on write and only read back. BaseLimited is kept as wide text,
    // and ProductID is converted with AsInteger.
    AddProperty(
        "ProductID", [this](std::vector<rt::Variant>&) { return rt::Variant(FProductID); },
        [this](std::vector<rt::Variant>&, const rt::Variant& v) { FProductID = v.AsInteger(); });
    AddProperty(
        "BaseLimited", [this](std::vector<rt::Variant>&) { return rt::Variant(FBaseLimited); },
        [this](std::vector<rt::Variant>&, const rt::Variant& v) { FBaseLimited = rt::VarToWideStr(v); });
}

bool HostValidator::CheckValue(const std::string& table, const std::string& key, const rt::Variant& params,
                               rt::Variant& result) const {
    // Result is cleared first, so a false answer leaves it Empty. Only the first matching row is
    // returned, as a one-dimensional array.
    result = rt::Variant();
    QueryResult r = FDb->Query(LookupSql(*FDb, table, key, "V"), ParamList(params));
    if (r.Rows.empty()) return false;
    result = rt::VarArrayOf(r.Rows.front());
    return true;
}

// ---- look-up window ------------------------------------------------------------------------------

HostF2Window::HostF2Window(std::shared_ptr<const HostDatabase> db, HostJournal journal)
    : FDb(std::move(db)), FJournal(std::move(journal)),
      FPresenter(std::make_shared<TScriptedLookupPresenter>()) {
    AddMethod("F2GetData", [this](std::vector<rt::Variant>& args) {
        CheckArgCount("F2GetData", args, 1, 1);
        return F2GetData(args[0]);
    });
    AddMethod("ShowInputDay", [this](std::vector<rt::Variant>& args) {
        CheckArgCount("ShowInputDay", args, 1, 1);
        return ShowInputDay(args[0]);
    });
    AddMethod("GetPhrase", [this](std::vector<rt::Variant>& args) {
        CheckArgCount("GetPhrase", args, 1, 3);
        return GetPhrase(rt::VarToStr(args[0]));
    });
}

bool HostF2Window::TakeAnswer(rt::Variant& answer) {
    // Queued answers are consumed first in, first out: one per call of F2GetData, ShowInputDay or
    // GetPhrase, whichever comes next.
    if (FAnswers.empty()) return false;
    answer = FAnswers.front();
    FAnswers.pop_front();
    return true;
}

void HostF2Window::Note(const std::string& line) const {
    if (FJournal) FJournal(line);
}

void HostF2Window::SetPresenter(std::shared_ptr<TLookupPresenter> presenter) {
    // A null argument restores the scripted default, so FPresenter never becomes null.
    FPresenter = presenter ? std::move(presenter) : std::make_shared<TScriptedLookupPresenter>();
}

rt::Variant HostF2Window::F2GetData(const rt::Variant& request) {
    RequireArray(request, 5, "F2GetData");
    // The length is recorded before any answer is chosen, so it is kept for a queued answer too.
    FLastRequestLength = request.HighBound() - request.LowBound() + 1;
    const std::string table = rt::VarToStr(Element(request, 0));
    const std::string key = rt::VarToStr(Element(request, 1));
    rt::Variant answer;
    if (!TakeAnswer(answer)) {
        QueryResult r = FDb->Query(LookupSql(*FDb, table, key, "F"), ParamList(Element(request, 2)));
        TLookupRequest shown;
        shown.Table = table;
        shown.Key = key;
        shown.Columns = r.Columns;
        LookupCaptions(*FDb, table, key, shown);
        // Element 3 is read as a boolean only when present. Empty means a single selection.
        shown.Multiple = !Element(request, 3).IsEmpty() && Element(request, 3).AsBoolean();
        shown.Filter = Trimmed(rt::VarToStr(Element(request, 4)));
        shown.Rows.reserve(r.Rows.size());
        for (const auto& row : r.Rows) {
            std::vector<std::string> texts;
            texts.reserve(row.size());
            for (const rt::Variant& v : row) texts.push_back(rt::VarToStr(v));
            shown.Rows.push_back(std::move(texts));
        }
        std::vector<std::vector<rt::Variant>> rows;
        // Indices are taken in the presenter's order. For a single selection only the first valid
        // one is kept, whatever else the presenter returned.
        for (size_t i : FPresenter->PickRows(shown)) {
            if (i >= r.Rows.size()) continue; // a presenter's stray index picks nothing
            rows.push_back(r.Rows[i]);
            if (!shown.Multiple) break;
        }
        answer = RowsToVariant(rows);
    }
    // The journal line is written for queued answers as well, so a session sees every answer the
    // window gave.
    Note("lookup F2GetData " + table + "/" + key + " -> " + FormatValue(answer));
    return answer;
}

rt::Variant HostF2Window::ShowInputDay(const rt::Variant& request) {
    RequireArray(request, 2, "ShowInputDay");
    rt::Variant answer;
    if (!TakeAnswer(answer)) {
        // The offered date is element 1. If the presenter answers nothing, the answer stays Empty,
        // which the header describes as a cancel.
        if (auto picked = FPresenter->PickDate(rt::VarToStr(Element(request, 1)))) answer = *picked;
    }
    Note("lookup ShowInputDay -> " + FormatValue(answer));
    return answer;
}

rt::Variant HostF2Window::GetPhrase(const std::string& userId) {
    rt::Variant answer;
    if (!TakeAnswer(answer)) {
        QueryResult r =
            FDb->Query("SELECT PHRASE FROM PHRASES WHERE USERID = ?1 ORDER BY SEQ", {rt::Variant(userId)});
        std::vector<std::string> phrases;
        for (const auto& row : r.Rows) phrases.push_back(row.empty() ? std::string() : rt::VarToStr(row[0]));
        const auto picked = FPresenter->PickPhrase(phrases);
        // The picked index is checked against the list, so no phrases or an out-of-range pick give
        // the empty text.
        answer = picked && *picked < phrases.size() ? phrases[*picked] : std::string();
    }
    Note("lookup GetPhrase -> " + FormatValue(answer));
    return answer;
}

// ---- scripted presenter --------------------------------------------------------------------------

std::vector<size_t> TScriptedLookupPresenter::PickRows(const TLookupRequest& request) {
    std::vector<size_t> picked;
    for (size_t i = 0; i < request.Rows.size(); ++i) {
        const auto& row = request.Rows[i];
        // With a filter, rows whose first column does not start with it (case-blind) are skipped,
        // and so are rows with no columns. Without a filter every row qualifies, and a single
        // selection stops at the first qualifying row.
        if (!request.Filter.empty() && (row.empty() || !StartsWithNoCase(row[0], request.Filter))) continue;
        picked.push_back(i);
        if (!request.Multiple) break;
    }
    return picked;
}

std::optional<std::string> TScriptedLookupPresenter::PickDate(const std::string& offered) {
    // Returns the offered date unchanged, as a user accepting it would.
    return offered;
}

std::optional<size_t> TScriptedLookupPresenter::PickPhrase(const std::vector<std::string>& phrases) {
    if (phrases.empty()) return std::nullopt;
    return 0;
}

// ---- host object ---------------------------------------------------------------------------------

HostApp::HostApp(std::shared_ptr<const HostDatabase> db, HostJournal journal)
    : FDb(std::move(db)), FJournal(std::move(journal)), FCounter(std::make_shared<HostCounter>(FDb)),
      FValidator(std::make_shared<HostValidator>(FDb)),
      FF2Window(std::make_shared<HostF2Window>(FDb, FJournal)) {
    AddProperty("VersionType", [this](std::vector<rt::Variant>&) { return rt::Variant(VersionType()); });
    AddProperty("ProductID", [this](std::vector<rt::Variant>&) { return rt::Variant(ProductID()); });
    // The service properties wrap the objects built once in the constructor, so every read reaches
    // the same counter, validator or look-up window.
    AddProperty("Com_Counter",
                [this](std::vector<rt::Variant>&) { return rt::Variant(rt::DispatchPtr(FCounter)); });
    AddProperty("Com_Validator",
                [this](std::vector<rt::Variant>&) { return rt::Variant(rt::DispatchPtr(FValidator)); });
    AddProperty("Com_F2Window",
                [this](std::vector<rt::Variant>&) { return rt::Variant(rt::DispatchPtr(FF2Window)); });
    AddMethod("GetMessage", [this](std::vector<rt::Variant>& args) {
        CheckArgCount("GetMessage", args, 2, 2);
        return rt::Variant(GetMessage(rt::VarToStr(args[0]), rt::VarToStr(args[1])));
    });
    AddMethod("GetFileList", [this](std::vector<rt::Variant>& args) {
        CheckArgCount("GetFileList", args, 1, 1);
        return rt::Variant(GetFileList(args[0]));
    });
    AddMethod("CallHelp", [this](std::vector<rt::Variant>& args) {
        CheckArgCount("CallHelp", args, 1, 1);
        CallHelp(args[0]);
        return rt::Variant();
    });
}

int HostApp::HostInfoInt(const std::string& name, int fallback) const {
    const std::string text =
        FDb->QueryText("SELECT VALUE FROM HOSTINFO WHERE NAME = ?1", {rt::Variant(name)}, "");
    // An absent or empty setting gives the fallback. Text that does not convert raises EHostError
    // naming the setting and its text, as VersionType "abc" would.
    if (text.empty()) return fallback;
    try {
        return rt::Variant(text).AsInteger();
    } catch (const rt::Exception&) {
        throw EHostError("Host setting " + name + " is not a number: " + text);
    }
}

int HostApp::VersionType() const {
    return HostInfoInt("VersionType", 1);
}

int HostApp::ProductID() const {
    return HostInfoInt("ProductID", 1);
}

std::string HostApp::GetMessage(const std::string& type, const std::string& number) const {
    const std::string lang = HostLanguage(*FDb);
    // For languages other than CHS, a MESSAGELANG translation wins. CHS, or a missing translation,
    // reads MESSAGES, and a message absent there yields the fallback text with type and number as
    // given, untrimmed.
    if (lang != "CHS") {
        QueryResult r = FDb->Query(
            "SELECT MSGTEXT FROM MESSAGELANG WHERE MSGTYPE = upper(?1) AND MSGNO = ?2 AND LANG = ?3",
            {rt::Variant(Trimmed(type)), rt::Variant(Trimmed(number)), rt::Variant(lang)});
        if (!r.Rows.empty()) return rt::VarToStr(r.Rows[0][0]);
    }
    return FDb->QueryText("SELECT MSGTEXT FROM MESSAGES WHERE MSGTYPE = upper(?1) AND MSGNO = ?2",
                          {rt::Variant(Trimmed(type)), rt::Variant(Trimmed(number))},
                          "消息 " + type + ";" + number + " 未定义");
}

namespace {

// The description of <name>.zip in the download area; empty when the name is no plain file name or the
// archive is not there.
std::string DownloadAreaDescription(const std::string& area, const std::string& name) {
    // Only names of letters, digits, '.', '_' and '-', at most 200 bytes long and not starting
    // with '.', are looked up, so the name holds no path separator.
    if (name.empty() || name.size() > 200 || name[0] == '.') return {};
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-')) return {};
    struct stat st {};
    const std::string archive = rt::IncludeTrailingPathDelimiter(area) + name + ".zip";
    // lstat does not follow links, so a symbolic link named <name>.zip is not a regular file here
    // and yields empty.
    if (lstat(archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    std::tm tm{};
    const std::time_t t = st.st_mtim.tv_sec;
    gmtime_r(&t, &tm);
    char stamp[32];
    // The stamp is the UTC modification time as 14 zero-padded digits: year, month, day, hour,
    // minute, second.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return "<Modify>" + std::string(stamp) + "</Modify><Path>\\download\\" + name + "</Path>";
}

} // namespace

std::string HostApp::GetFileList(const rt::Variant& args) const {
    const std::string name = rt::VarToStr(args.IsArray() ? Element(args, 0) : args);
    // With a download area, the name is trimmed and lower-cased before the file check. Otherwise
    // FILELIST is matched with the trimmed name lower-cased in SQL, and only the first row is
    // used.
    if (!FDownloadArea.empty()) return DownloadAreaDescription(FDownloadArea, rt::LowerCase(Trimmed(name)));
    QueryResult r = FDb->Query("SELECT MODIFY, PATH FROM FILELIST WHERE FILENAME = lower(?1)",
                               {rt::Variant(Trimmed(name))});
    if (r.Rows.empty()) return std::string();
    return "<Modify>" + rt::VarToStr(r.Rows[0][0]) + "</Modify><Path>" + rt::VarToStr(r.Rows[0][1]) +
           "</Path>";
}

void HostApp::CallHelp(const rt::Variant& args) {
    std::string line = "help";
    // Each parameter is appended after a blank in its formatted form. The line is both kept in
    // FHelpCalls and sent to the journal.
    for (const rt::Variant& v : ParamList(args)) line += " " + FormatValue(v);
    FHelpCalls.push_back(line);
    if (FJournal) FJournal(line);
}

} // namespace kvx::host
