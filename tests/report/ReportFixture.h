#pragma once
// The report library loaded as a module loads it, a seeded ERP database (the host's schema and demo
// data and two receipts of the tests' own), and builders of the parameter arrays.
#include "contracts/SvrController.h"
#include "common/TestEnv.h"

#include "core/Variant.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <dlfcn.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kvxtest::report {

using rt::Variant;

// The two receipts beside the demo data: G has a document date before every other receipt and hostile
// remarks; H has no lines and an unknown factory.
inline const char* const kExtraRows = R"sql(
INSERT INTO MOCTF VALUES
 ('5803', '20240201001', '20240201', '01', '20240101', 'Y', '<script>alert("x")</script> & ''q'''),
 ('5803', '20240202001', '20240202', '09', '20240202', 'N', '');
INSERT INTO MOCTG VALUES
 ('5803', '20240201001', '0001', '10-GB-0001', 'W01', 2, '<b>"line"</b>');
)sql";

inline std::string SeedDatabase(const std::string& path, bool extra = true) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql = "BEGIN;\n" + ReadFile(std::string(KVX_SOURCE_DIR) + "/outside/host/sql/schema.sql") +
                      ReadFile(std::string(KVX_SOURCE_DIR) + "/outside/host/sql/demo.sql");
    if (extra) sql += kExtraRows;
    sql += "COMMIT;\n";
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
    return path;
}

// The library, loaded once for the program (a module keeps its classes for the process too).
inline kvx::report::GetSvrControllerFn LibraryEntry() {
    static kvx::report::GetSvrControllerFn entry = [] {
        void* lib = dlopen(KTVR08S_SO, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(lib, nullptr) << dlerror();
        return lib ? reinterpret_cast<kvx::report::GetSvrControllerFn>(dlsym(lib, "GetSvrController"))
                   : nullptr;
    }();
    return entry;
}

struct RunResult {
    bool Ok = false;
    std::string Error;
};

inline RunResult RunLibrary(const Variant& params) {
    RunResult r;
    auto entry = LibraryEntry();
    if (!entry) {
        r.Error = "no GetSvrController";
        return r;
    }
    kvx::report::TSvrController* c = entry();
    if (!c) {
        r.Error = "no controller";
        return r;
    }
    r.Ok = c->Run(params);
    std::u16string text;
    c->GetLastError(text);
    r.Error = rt::Utf16ToUtf8(text);
    c->Release();
    return r;
}

inline Variant Range(const std::string& from, const std::string& to) {
    return rt::VarArrayOf({Variant(u"\x04"), Variant(rt::Utf8ToUtf16(from)), Variant(rt::Utf8ToUtf16(to))});
}

inline Variant List(const std::vector<std::string>& keys) {
    std::vector<Variant> items{Variant(u"\x05")};
    for (const auto& k : keys) items.push_back(rt::VarArrayOf({Variant(rt::Utf8ToUtf16(k)), Variant(u"")}));
    return rt::VarArrayOf(items);
}

inline Variant Choice(int n, const std::string& text) {
    return rt::VarArrayOf({Variant(n), Variant(rt::Utf8ToUtf16(text))});
}

// The report's own conditions, then the report options' fixed entries, as the client composes them.
struct Conditions {
    Variant Numbers = Range("", "");
    Variant ReceiptDate = Range("", "");
    Variant DocumentDate = Range("", "");
    std::string Factory;
    int Ordering = 1;
    int Approval = 4;
    std::optional<int> ItemKind = 3; // none: the earlier edition's array
    bool ReportOptions = false;      // sign-off, footer and date style before the print date
    int DateStyle = 1;
    bool EveryPage = true; // the footer's and sign-off's "every page" boxes
    std::vector<std::string> Footer{"", "", "", ""}, SignOff{"", "", "", ""}; // code, three lines
    std::string PrintDate = "20240215";

    Variant Build() const {
        std::vector<Variant> v{Variant(),
                               Numbers,
                               ReceiptDate,
                               DocumentDate,
                               Variant(rt::Utf8ToUtf16(Factory)),
                               Choice(Ordering, Ordering == 1 ? "入库日期" : "单据日期"),
                               Choice(Approval, "")};
        if (ItemKind) v.push_back(Choice(*ItemKind, ""));
        if (ReportOptions) {
            auto block = [this](const char* caption, const std::vector<std::string>& t) {
                return rt::VarArrayOf({Variant(rt::Utf8ToUtf16(caption)), Variant(EveryPage),
                                       Variant(rt::Utf8ToUtf16(t[0])), Variant(rt::Utf8ToUtf16(t[1])),
                                       Variant(rt::Utf8ToUtf16(t[2])), Variant(rt::Utf8ToUtf16(t[3]))});
            };
            v.push_back(block("每页打印签核", SignOff));
            v.push_back(block("每页打印页脚", Footer));
            v.push_back(Choice(DateStyle, ""));
        }
        v.push_back(Variant(rt::Utf8ToUtf16(PrintDate)));
        return rt::VarArrayOf(v);
    }
};

// The twelve-element array of a direct query (report kind "R").
// The last element is the user-interface code page of the job's installation.
inline Variant Job12(const Variant& conditions, const std::string& extName = "",
                     const std::string& jobText = "", const std::string& codePage = "936") {
    const std::string key = jobText.substr(0, 8) + "0001";
    return rt::VarArrayOf({Variant(rt::Utf8ToUtf16(jobText)), Variant(rt::Utf8ToUtf16(extName)),
                           Variant(u"KVX001"), Variant(u"DS"), Variant(u"DS"), conditions, Variant(1),
                           Variant(u"R"), Variant(rt::Utf8ToUtf16(key)), Variant(1), Variant(0),
                           Variant(rt::Utf8ToUtf16(codePage))});
}

// The seven-element array of report kind "B".
inline Variant Job7(const Variant& conditions, const std::string& jobText = "") {
    return rt::VarArrayOf({Variant(rt::Utf8ToUtf16(jobText)), Variant(u"KVX001"), Variant(u"DS"), conditions,
                           Variant(u"DS"), Variant(rt::Utf8ToUtf16(jobText.substr(0, 8) + "0001")),
                           Variant(1)});
}

// A job array followed by the output options an application server gives along.
inline Variant WithOutputFlags(Variant params, const Variant& flags) {
    rt::VarArrayRedim(params, params.HighBound() + 1);
    params[params.HighBound()] = flags;
    return params;
}

// The fields of one CSV line (every field quoted, as the library writes them).
inline std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cur += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                cur += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    out.push_back(cur);
    return out;
}

// The CSV's data lines (between the column heads and the total), as their fields.
inline std::vector<std::vector<std::string>> CsvLines(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    bool inData = false;
    size_t pos = 0;
    while (pos < csv.size()) {
        size_t end = csv.find("\r\n", pos);
        if (end == std::string::npos) end = csv.size();
        const auto fields = CsvFields(csv.substr(pos, end - pos));
        pos = end + 2;
        if (!inData) {
            inData = fields.size() > 3 && fields[2] == "单别";
            continue;
        }
        if (fields[0] == "合计") break;
        rows.push_back(fields);
    }
    return rows;
}

// The receipts of the CSV ("type-number"), in their order, each once.
inline std::vector<std::string> CsvReceipts(const std::string& csv) {
    std::vector<std::string> out;
    for (const auto& f : CsvLines(csv)) {
        const std::string key = f[2] + "-" + f[3];
        if (out.empty() || out.back() != key) out.push_back(key);
    }
    return out;
}

} // namespace kvxtest::report
