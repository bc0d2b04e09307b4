// The queue manager's automation object "QueueManagerC.Class1". OpenReport([[request, key, user,
// product], user, flag]) asks the application server of the client configuration for the registered
// request (the operation RequestParams: a user gets only requests of their own), writes the report's
// design view for it (an HTML page: the report and its layout, the request, its conditions as the user
// chose them, and the report's columns) into the report folder, and opens that page with the shell's
// open action. It answers 0 when the page was written and opened, 1 when the request is unknown (or not
// the user's, or the server cannot be reached), 2 when the page could not be written or opened; a
// malformed argument raises DISP_E_TYPEMISMATCH. It reaches the server as the report form does
// (config/ServerConnection.h) and never opens a database.
#include "ReceiptQuery.h"
#include "ReportPlaces.h"
#include "automation/ComObj.h"
#include "automation/Dispatch.h"
#include "config/MarshalINI.h"
#include "config/ServerConnection.h"
#include "core/SysUtils.h"
#include "data/SocketConnection.h"
#include "os/Shell.h"
#include "support/Job.h"
#include "support/LibStrs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <strings.h>
#include <system_error>

namespace {

constexpr const char* kProgId = "QueueManagerC.Class1";
// The remote module the report form talks to, whose requests these are.
constexpr const char* kServerName = "ReportCounterS.dmReportCounter";

// The job parameter array of the user's request number, from the configured application server; empty
// when the server does not know the request as the user's. Raises when no server can be reached.
rt::Variant RequestOfServer(const std::string& User, const std::string& RequestNo) {
    kvx::TMarshalIniC config;
    if (!kvx::HasConfiguredServer(config))
        throw rt::Exception("no application server in the client configuration" +
                            (config.ErrorId.empty() ? std::string() : " (" + config.ErrorId + ")"));
    rt::TOwnedPtr<rt::TSocketConnection> connection{rt::New<rt::TSocketConnection>()};
    connection->SetServerName(kServerName);
    kvx::UseConfiguredServer(*connection, config);
    const rt::Variant server = kvx::ConnectAppServer(*connection, config.Servers);
    if (server.IsEmpty()) throw rt::Exception("the application server did not open a session");
    const rt::Variant answer =
        rt::OleCall(server, "RequestParams",
                    {rt::Variant(rt::Utf8ToUtf16(User)), rt::Variant(rt::Utf8ToUtf16(RequestNo))});
    if (answer.IsArray()) return answer;
    std::fprintf(stderr, "QueueManagerC: %s\n", rt::VarToStr(rt::OleCall(server, "ErrorDescript")).c_str());
    return rt::Variant();
}

std::string Html(const std::string& Text) {
    std::string out;
    kvx::report::AppendHtmlEscaped(out, Text);
    return out;
}

// A condition value as the user would read it.
std::string ValueText(const rt::Variant& V) {
    if (!V.IsArray()) return rt::VarToStr(V);
    std::string out;
    for (int i = V.LowBound(); i <= V.HighBound(); ++i) {
        const rt::Variant e = V[i];
        std::string part = ValueText(e);
        if (part == "\x04" || part == "\x05") continue; // the range and list markers
        if (!out.empty()) out += " | ";
        out += part.empty() ? "—" : part;
    }
    return out;
}

std::string SafeName(std::string Text) {
    for (char& c : Text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!(u < 0x80 && std::isalnum(u)) && c != '_' && c != '-') c = '_';
    }
    return Text;
}

// The words of the design view, one table per language of the installations.
struct TDesignWords {
    const char *Design, *Report, *Layout, *Standard, *Request, *Key, *User, *Company, *Database, *Conditions,
        *Columns;
};

const TDesignWords& DesignWordsOf(kvx::report::ReportLanguage language) {
    static const TDesignWords chs{"报表设计", "报表", "版面",   "标准", "需求单号", "档案键值",
                                  "用户",     "公司", "数据库", "条件", "栏位"};
    static const TDesignWords cht{"報表設計", "報表", "版面",   "標準", "需求單號", "檔案鍵值",
                                  "使用者",   "公司", "資料庫", "條件", "欄位"};
    static const TDesignWords eng{"Report design", "Report",  "Layout",   "Standard",   "Request", "File key",
                                  "User",          "Company", "Database", "Conditions", "Columns"};
    switch (language) {
    case kvx::report::ReportLanguage::Traditional:
        return cht;
    case kvx::report::ReportLanguage::English:
        return eng;
    case kvx::report::ReportLanguage::Simplified:
        break;
    }
    return chs;
}

class TQueueManager : public rt::TAutoObject {
public:
    TQueueManager() {
        AddMethod("OpenReport", [this](std::vector<rt::Variant>& args) {
            CheckArgCount("OpenReport", args, 1, 1);
            return rt::Variant(OpenReport(args[0]));
        });
    }
    std::string DispatchClassName() const override { return "TQueueManager"; }

private:
    static rt::Variant Element(const rt::Variant& A, int I) {
        if (!A.IsArray() || A.LowBound() + I > A.HighBound())
            throw rt::EOleSysError("OpenReport", rt::hr::DISP_E_TYPEMISMATCH);
        return A[A.LowBound() + I];
    }

    int OpenReport(const rt::Variant& Arg) {
        const rt::Variant request = Element(Arg, 0);
        const std::string requestNo = rt::VarToStr(Element(request, 0));
        const std::string key = rt::VarToStr(Element(request, 1));
        const std::string user = rt::VarToStr(Element(Arg, 1));

        kvx::TJob job;
        try {
            job = kvx::ReadJob(RequestOfServer(user, requestNo));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "QueueManagerC: %s\n", e.what());
            return 1;
        }
        const std::string& program = job.ProgramId;
        const std::string& layout = job.ExtName;
        // In the language of the installation that composed the job.
        const kvx::report::ReportLanguage language =
            kvx::report::LanguageOfCodePage(job.CodePage.value_or(""));
        const TDesignWords& w = DesignWordsOf(language);

        std::string page = std::string("<!DOCTYPE html>\n<html lang=\"") + kvx::report::HtmlLang(language) +
                           "\"><head><meta charset=\"utf-8\"><title>" + Html(program) + " " + w.Design +
                           "</title></head><body>\n<h1>" + Html(program) + " " + w.Design +
                           "</h1>\n<table>\n";
        const auto row = [&page](const std::string& name, const std::string& value) {
            page += "<tr><th>" + Html(name) + "</th><td>" + Html(value) + "</td></tr>\n";
        };
        row(w.Report, program);
        row(w.Layout, layout.empty() ? w.Standard : layout);
        row(w.Request, requestNo);
        row(w.Key, key);
        row(w.User, user);
        row(w.Company, job.CompanyId);
        row(w.Database, job.DbName);
        page += std::string("</table>\n<h2>") + w.Conditions + "</h2>\n<table>\n";
        for (int i = 1; i <= job.ConditionCount; ++i) row(job.Caption(i), ValueText(job.Values[i]));
        page += std::string("</table>\n<h2>") + w.Columns + "</h2>\n<ol>\n";
        if (rt::SameText(program, "KTVR08"))
            for (const char* column : kvx::report::ColumnHeads(rt::SameText(layout, "A"), language))
                page += std::string("<li>") + column + "</li>\n";
        page += "</ol>\n</body></html>\n";

        try {
            const std::string file = kvx::report::ReportDirectory(language) +
                                     SafeName(program + requestNo + key + layout) + "-design.html";
            kvx::report::WriteFileAtomically(file, page);
            return rt::ShellExecute("open", file) > 32 ? 0 : 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "QueueManagerC: %s\n", e.what());
            return 2;
        }
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) rt::IDispatch* CreateAutomationObject(const char* progId) {
    if (progId && *progId && ::strcasecmp(progId, kProgId) != 0) return nullptr;
    try {
        return new TQueueManager();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "QueueManagerC: %s\n", e.what());
        return nullptr;
    }
}
