#pragma once
// The remote module "ReportCounterS.dmReportCounter": condition schemes, rights, job requests and
// request registrations, answered by name as an automation object. One object is one client session
// (its user, fixed by its first LoadTable, its scheme selection for the provider and its last error); the
// data lives in the shared store (IStore).
// The same object serves a client in its own process (CreateAutomationObject) and over TCP (the daemon).
#include "ServerWords.h"
#include "Store.h"

#include "automation/Dispatch.h"
#include "core/TDateTime.h"

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace appsrv {

inline constexpr const char* kProgId = "ReportCounterS.dmReportCounter";
inline constexpr const char* kSchemeProvider = "pvdConSave";
// Most unread messages UnreadMessages answers (the latest ones), and most ids one MarkMessagesRead takes.
inline constexpr size_t kMaxUnreadMessages = 200;
inline constexpr int kMaxMarkedIds = 1000;
// Sizes no form reaches, so that what a client stores and what it asks back stay bounded (bytes of
// UTF-8): a scheme's name, its user and program ids, each of its two condition texts (and the schemes of
// one user and program, ModuleOptions); a job's encoded array, the computer name of a registration, and
// the error text of a status report (a longer one is cut, so that the report is not lost).
inline constexpr size_t kMaxSchemeName = 256;
inline constexpr size_t kMaxSchemeId = 64;
inline constexpr size_t kMaxSchemeText = size_t{32} << 10;
inline constexpr size_t kMaxJobBytes = size_t{1} << 20;
inline constexpr size_t kMaxComputerName = 256;
inline constexpr size_t kMaxStatusError = size_t{8} << 10;

struct ModuleOptions {
    int SqlType = 0; // answered by SQLType unless the database's settings hold one; the client only stores it
    // The printer the installation names for direct printing, answered by PrinterName; empty: none named
    // (the reports then go to the system's default destination, and the form keeps its box disabled).
    std::string Printer;
    // Local date and time for request numbers and status times; empty: the process clock (ClockNow).
    std::function<rt::TDateTime()> Clock;
    // A user without a rights row: every right (false), or none (true).
    bool DenyWithoutRights = false;
    // Schemes one user may keep for one program.
    size_t MaxSchemesPerProgram = 500;
    // What one answer of AS_GetRecords may come to on the wire (its rows, as encoded): a part when the
    // client reads in parts, the whole selection when it asks for it all at once (older clients).
    // Whatever the schemes hold, no answer is built beyond these, and every scheme fits in a part.
    size_t SchemePartBytes = size_t{512} << 10;
    size_t SchemeWholeBytes = size_t{6} << 20;
};

class TReportCounter : public rt::TAutoObject, public TSessionLanguageAware {
public:
    explicit TReportCounter(std::shared_ptr<IStore> store, ModuleOptions options = {});

    // The reasons a job is refused with are worded in the session's language (by default in simplified
    // Chinese).
    void SetSessionLanguage(kvx::TextLanguage language) override { FLanguage = language; }

    rt::Variant Invoke(const std::string& name, rt::DispatchKind kind,
                       std::vector<rt::Variant>& args) override;
    std::string DispatchClassName() const override { return "TdmReportCounter"; }

    IStore& Store() { return *FStore; }

private:
    using Args = std::vector<rt::Variant>;
    void Publish(const std::string& name, Method m);

    rt::Variant LoadTable(Args& args);
    rt::Variant InsertConTable(Args& args);
    rt::Variant DeleteConTable(Args& args);
    rt::Variant ChangeConName(Args& args);
    rt::Variant GetPower(Args& args);
    int SqlType();
    rt::Variant Request(Args& args);
    rt::Variant Request1(Args& args);
    rt::Variant UpdateStatus1(Args& args);
    rt::Variant GetRecords(Args& args);
    // The next runs of a periodic job with the dates its rules give on each (see PreviewAnswer).
    rt::Variant PreviewRuns(Args& args);
    // A user's unread system messages, and marking some of them read (see InboxAnswer and MarkAnswer).
    rt::Variant UnreadMessages(Args& args);
    rt::Variant MarkMessagesRead(Args& args);
    // A user's own jobs (JobControl.h): listed with their latest result, a job's runs, and the changes.
    rt::Variant ListJobs(Args& args);
    rt::Variant JobRuns(Args& args);
    rt::Variant ChangeJob(Args& args, const char* name);
    // The job parameter array of a user's own request (the queue manager's design view).
    rt::Variant RequestParams(Args& args);
    // The user id of a message or request call, checked, and held to the session's user when it has one;
    // what names what the call reads, for the refusal.
    std::string CallerUser(const rt::Variant& user,
                           const char* TServerWords::*what = &TServerWords::Messages);

    // Records a failure for ErrorDescript and returns its text.
    std::string Failed(const std::string& text);
    // Runs a call that answers its refusals instead of raising them: a rejected argument or a store error
    // is recorded as the failure, and the answer is failed(its text).
    rt::Variant Answer(const std::function<rt::Variant()>& call,
                       const std::function<rt::Variant(const std::string&)>& failed);
    rt::TDateTime Now() const;
    std::string StoreJob(const rt::Variant& job, const char* origin, const std::string& computer);

    std::shared_ptr<IStore> FStore;
    ModuleOptions FOptions;
    std::set<std::string> FNames; // upper case

    // The session's user is the one of its first LoadTable (the form's login): a session reads, deletes
    // and renames that user's schemes only.
    std::string SessionUser();

    std::mutex FMutex; // the session state below
    bool FSelected = false;
    std::string FSelUser, FSelProgram;
    std::string FLastError;
    // Set when the session opens, before its first call.
    kvx::TextLanguage FLanguage = kvx::TextLanguage::Chs;
};

} // namespace appsrv
