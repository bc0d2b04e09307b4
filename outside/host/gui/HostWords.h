/*
 * Holds the host windows' texts in three fixed tables and picks one per language. HostWordsOf
 * returns the table for a language code, and CodeWord turns a server code into a word from that
 * table through a member pointer. kHostWordFields lists every member so that checks can walk all
 * texts of a table. Adding a text means declaring the member, listing it in kHostWordFields,
 * giving it a value in all three tables and, for a server code, adding its pair in CodeWord.
 */
#pragma once
// The texts of the host's own windows in its user-interface languages (CHS, CHT, ENG; anything else
// reads as CHS).
#include <string_view>
#include <utility>

namespace kvx::host::gui {

// One pointer per text, all to string literals, so the texts live for the whole program. The
// tables fill it with designated initializers, which C++ requires in declaration order; a member a
// table leaves out stays null. A letter after "&" marks the Qt keyboard mnemonic of a button,
// label or menu entry, e.g. "&Quit" makes Alt+Q.
struct THostWords {
    const char* User; // the host window's fields
    const char* Company;
    const char* Database;
    // OpenReport and ReportMenu are told apart: one is the button and menu entry that opens the
    // form, the other the menu itself.
    const char* OpenReport; // its button and menu entry
    const char* ReportMenu;
    const char* Quit;
    const char* Messages; // the system messages' button, menu entry and list
    const char* NoMessages;
    const char* UnreadMessages; // %1: their count
    // Moment, Request, Run and Subject are the message list's column headers; Moment is not the
    // word of the server code "moment", which is AtMoment.
    const char* Moment;
    const char* Request;
    const char* Run;
    const char* Subject;
    const char* Close;
    const char* Jobs; // the jobs' button, menu entry and window
    const char* NoJobs;
    const char* JobCount; // %1: their count
    // Column headers of the jobs window and its runs list.
    const char* Program;
    const char* Report; // a job's report, its main conditions and the zone of its moments
    const char* Conditions;
    const char* Zone;
    const char* Mode;
    const char* NextRun;
    const char* LastRun;
    const char* State;
    const char* Due;
    const char* Status;
    const char* Attempts;
    const char* Ended;
    const char* ReportOrError;
    // The buttons of the jobs window; CancelJob is kept apart from Cancel, which the look-up
    // dialogs use.
    const char* Pause;
    const char* Resume;
    const char* RunNow;
    const char* CancelJob;
    const char* Refresh;
    const char* ConfirmCancel; // %1: the request number
    const char* Paused;        // what an action did; %1: the request number, %2: the run
    const char* Resumed;
    const char* Cancelled;
    const char* RunAdded;
    const char* Search; // the look-up dialogs
    const char* Date;
    const char* Phrases;
    const char* Ok;
    const char* Cancel;
    const char* Yes;
    const char* No;
    // The words of the server's codes: a job's mode, a job's or run's status, a job's state.
    const char* Queue;
    // Words of a job's mode codes; CodeWord maps "realtime", "moment" and the others onto these
    // members.
    const char* RealTime;
    const char* AtMoment;
    const char* Daily;
    const char* Weekly;
    const char* Monthly;
    const char* Hourly;
    const char* Periodic;
    // Status words serve both jobs and runs, since one status code list covers both.
    const char* StatusQueued;
    const char* StatusScheduled;
    const char* StatusDone;
    const char* StatusFailed;
    const char* StatusCancelled;
    const char* StatusDue;
    const char* StatusRunning;
    const char* StatusMissed;
    // A job's state; StateSuspended is the state the tables word as stopped after failures in a
    // row.
    const char* StateActive;
    const char* StatePaused;
    const char* StateSuspended;
};

// Every text of a language, for the checks of its characters.
inline constexpr const char* THostWords::*kHostWordFields[] = {
    &THostWords::User,
    &THostWords::Company,
    &THostWords::Database,
    &THostWords::OpenReport,
    &THostWords::ReportMenu,
    &THostWords::Quit,
    &THostWords::Messages,
    &THostWords::NoMessages,
    &THostWords::UnreadMessages,
    &THostWords::Moment,
    &THostWords::Request,
    &THostWords::Run,
    &THostWords::Subject,
    &THostWords::Close,
    &THostWords::Jobs,
    &THostWords::NoJobs,
    &THostWords::JobCount,
    &THostWords::Program,
    &THostWords::Report,
    &THostWords::Conditions,
    &THostWords::Zone,
    &THostWords::Mode,
    &THostWords::NextRun,
    &THostWords::LastRun,
    &THostWords::State,
    &THostWords::Due,
    &THostWords::Status,
    &THostWords::Attempts,
    &THostWords::Ended,
    &THostWords::ReportOrError,
    &THostWords::Pause,
    &THostWords::Resume,
    &THostWords::RunNow,
    &THostWords::CancelJob,
    &THostWords::Refresh,
    &THostWords::ConfirmCancel,
    &THostWords::Paused,
    &THostWords::Resumed,
    &THostWords::Cancelled,
    &THostWords::RunAdded,
    &THostWords::Search,
    &THostWords::Date,
    &THostWords::Phrases,
    &THostWords::Ok,
    &THostWords::Cancel,
    &THostWords::Yes,
    &THostWords::No,
    &THostWords::Queue,
    &THostWords::RealTime,
    &THostWords::AtMoment,
    &THostWords::Daily,
    &THostWords::Weekly,
    &THostWords::Monthly,
    &THostWords::Hourly,
    &THostWords::Periodic,
    &THostWords::StatusQueued,
    &THostWords::StatusScheduled,
    &THostWords::StatusDone,
    &THostWords::StatusFailed,
    &THostWords::StatusCancelled,
    &THostWords::StatusDue,
    &THostWords::StatusRunning,
    &THostWords::StatusMissed,
    &THostWords::StateActive,
    &THostWords::StatePaused,
    &THostWords::StateSuspended,
};

// The word of one of the server's codes (a job's mode, a job's or run's status, a job's state); null
// for one this host does not know (the window shows the code itself).
inline const char* CodeWord(const THostWords& w, std::string_view code) {
    // Pairs each lower-case server code with the member that words it; the match is exact and
    // case-sensitive. For example CodeWord(HostWordsOf("ENG"), "moment") finds the third pair and
    // returns "at a moment", while "Daily" or "" match nothing and give null.
    static constexpr std::pair<std::string_view, const char * THostWords::*> kCodes[] = {
        {"queue", &THostWords::Queue},
        {"realtime", &THostWords::RealTime},
        {"moment", &THostWords::AtMoment},
        {"daily", &THostWords::Daily},
        {"weekly", &THostWords::Weekly},
        {"monthly", &THostWords::Monthly},
        {"hourly", &THostWords::Hourly},
        {"periodic", &THostWords::Periodic},
        {"queued", &THostWords::StatusQueued},
        {"scheduled", &THostWords::StatusScheduled},
        {"done", &THostWords::StatusDone},
        {"failed", &THostWords::StatusFailed},
        {"cancelled", &THostWords::StatusCancelled},
        {"due", &THostWords::StatusDue},
        {"running", &THostWords::StatusRunning},
        {"missed", &THostWords::StatusMissed},
        {"active", &THostWords::StateActive},
        {"paused", &THostWords::StatePaused},
        {"suspended", &THostWords::StateSuspended},
    };
    // A linear scan over the 19 pairs; the names are all different, so the first match is the only
    // one and order does not matter.
    for (const auto& [name, word] : kCodes)
        if (name == code) return w.*word;
    return nullptr;
}

// Returns a reference to a function-local static table, built once on first call and kept for the
// program, so callers may hold the reference and its pointers.
inline const THostWords& HostWordsOf(std::string_view language) {
    // Simplified Chinese, also the fallback for any unknown code; its designators follow the
    // struct's declaration order.
    static const THostWords chs = {
        .User = "用户(&U):",
        .Company = "公司(&C):",
        .Database = "数据库(&D):",
        .OpenReport = "开启报表(&O)",
        .ReportMenu = "报表(&R)",
        .Quit = "退出(&Q)",
        .Messages = "系统讯息",
        .NoMessages = "没有未读的系统讯息。",
        .UnreadMessages = "未读的系统讯息: %1 则",
        .Moment = "时间",
        .Request = "请求",
        .Run = "次",
        .Subject = "主旨",
        .Close = "关闭",
        .Jobs = "我的作业",
        .NoJobs = "没有排程的报表作业。",
        .JobCount = "报表作业: %1 项",
        .Program = "程序",
        .Report = "报表",
        .Conditions = "主要条件",
        .Zone = "时区",
        .Mode = "方式",
        .NextRun = "下次执行",
        .LastRun = "上次结果",
        .State = "状态",
        .Due = "预定时间",
        .Status = "结果",
        .Attempts = "尝试",
        .Ended = "结束时间",
        .ReportOrError = "报表 / 错误",
        .Pause = "暂停(&P)",
        .Resume = "恢复(&E)",
        .RunNow = "立即执行(&N)",
        .CancelJob = "取消作业(&X)",
        .Refresh = "刷新(&F)",
        .ConfirmCancel = "确定要取消作业 %1 吗? 取消后不再产生报表。",
        .Paused = "作业 %1 已暂停。",
        .Resumed = "作业 %1 已恢复。",
        .Cancelled = "作业 %1 已取消。",
        .RunAdded = "作业 %1 将立即执行 (第 %2 次)。",
        .Search = "搜索",
        .Date = "日期",
        .Phrases = "常用语",
        .Ok = "确定",
        .Cancel = "取消",
        .Yes = "是",
        .No = "否",
        .Queue = "排队",
        .RealTime = "实时",
        .AtMoment = "定时",
        .Daily = "每日",
        .Weekly = "每周",
        .Monthly = "每月",
        .Hourly = "每小时",
        .Periodic = "周期",
        .StatusQueued = "排队中",
        .StatusScheduled = "已排程",
        .StatusDone = "完成",
        .StatusFailed = "失败",
        .StatusCancelled = "已取消",
        .StatusDue = "等候",
        .StatusRunning = "产生中",
        .StatusMissed = "错过",
        .StateActive = "生效中",
        .StatePaused = "已暂停",
        .StateSuspended = "已停止 (连续失败)",
    };
    // Traditional Chinese, with the same members in the same order as the table above.
    static const THostWords cht = {
        .User = "用戶(&U):",
        .Company = "公司(&C):",
        .Database = "資料庫(&D):",
        .OpenReport = "開啟報表(&O)",
        .ReportMenu = "報表(&R)",
        .Quit = "結束(&Q)",
        .Messages = "系統訊息",
        .NoMessages = "沒有未讀的系統訊息。",
        .UnreadMessages = "未讀的系統訊息: %1 則",
        .Moment = "時間",
        .Request = "請求",
        .Run = "次",
        .Subject = "主旨",
        .Close = "關閉",
        .Jobs = "我的作業",
        .NoJobs = "沒有排程的報表作業。",
        .JobCount = "報表作業: %1 項",
        .Program = "程式",
        .Report = "報表",
        .Conditions = "主要條件",
        .Zone = "時區",
        .Mode = "方式",
        .NextRun = "下次執行",
        .LastRun = "上次結果",
        .State = "狀態",
        .Due = "預定時間",
        .Status = "結果",
        .Attempts = "嘗試",
        .Ended = "結束時間",
        .ReportOrError = "報表 / 錯誤",
        .Pause = "暫停(&P)",
        .Resume = "恢復(&E)",
        .RunNow = "立即執行(&N)",
        .CancelJob = "取消作業(&X)",
        .Refresh = "重新整理(&F)",
        .ConfirmCancel = "確定要取消作業 %1 嗎? 取消後不再產生報表。",
        .Paused = "作業 %1 已暫停。",
        .Resumed = "作業 %1 已恢復。",
        .Cancelled = "作業 %1 已取消。",
        .RunAdded = "作業 %1 將立即執行 (第 %2 次)。",
        .Search = "搜尋",
        .Date = "日期",
        .Phrases = "常用語",
        .Ok = "確定",
        .Cancel = "取消",
        .Yes = "是",
        .No = "否",
        .Queue = "排隊",
        .RealTime = "即時",
        .AtMoment = "定時",
        .Daily = "每日",
        .Weekly = "每週",
        .Monthly = "每月",
        .Hourly = "每小時",
        .Periodic = "週期",
        .StatusQueued = "排隊中",
        .StatusScheduled = "已排程",
        .StatusDone = "完成",
        .StatusFailed = "失敗",
        .StatusCancelled = "已取消",
        .StatusDue = "等候",
        .StatusRunning = "產生中",
        .StatusMissed = "錯過",
        .StateActive = "生效中",
        .StatePaused = "已暫停",
        .StateSuspended = "已停止 (連續失敗)",
    };
    // English. The code words are lower case so that they read inside a sentence or a cell.
    static const THostWords eng = {
        .User = "&User:",
        .Company = "&Company:",
        .Database = "&Database:",
        .OpenReport = "&Open report",
        .ReportMenu = "&Report",
        .Quit = "&Quit",
        .Messages = "System messages",
        .NoMessages = "No unread system messages.",
        .UnreadMessages = "Unread system messages: %1",
        .Moment = "Time",
        .Request = "Request",
        .Run = "Run",
        .Subject = "Subject",
        .Close = "Close",
        .Jobs = "My jobs",
        .NoJobs = "No scheduled report jobs.",
        .JobCount = "Report jobs: %1",
        .Program = "Program",
        .Report = "Report",
        .Conditions = "Main conditions",
        .Zone = "Time zone",
        .Mode = "Mode",
        .NextRun = "Next run",
        .LastRun = "Last result",
        .State = "State",
        .Due = "Due",
        .Status = "Result",
        .Attempts = "Tries",
        .Ended = "Ended",
        .ReportOrError = "Report / error",
        .Pause = "&Pause",
        .Resume = "R&esume",
        .RunNow = "Run &now",
        .CancelJob = "Cancel &job",
        .Refresh = "Re&fresh",
        .ConfirmCancel = "Cancel job %1? No further report will be produced.",
        .Paused = "Job %1 paused.",
        .Resumed = "Job %1 resumed.",
        .Cancelled = "Job %1 cancelled.",
        .RunAdded = "Job %1 runs now (run %2).",
        .Search = "Search",
        .Date = "Date",
        .Phrases = "Phrases",
        .Ok = "OK",
        .Cancel = "Cancel",
        .Yes = "Yes",
        .No = "No",
        .Queue = "queue",
        .RealTime = "real time",
        .AtMoment = "at a moment",
        .Daily = "daily",
        .Weekly = "weekly",
        .Monthly = "monthly",
        .Hourly = "hourly",
        .Periodic = "periodic",
        .StatusQueued = "queued",
        .StatusScheduled = "scheduled",
        .StatusDone = "done",
        .StatusFailed = "failed",
        .StatusCancelled = "cancelled",
        .StatusDue = "due",
        .StatusRunning = "running",
        .StatusMissed = "missed",
        .StateActive = "active",
        .StatePaused = "paused",
        .StateSuspended = "suspended (failing)",
    };
    // The comparison is exact: "eng" or "ENG " is not "ENG" and falls through to CHS, like an
    // empty code.
    if (language == "ENG") return eng;
    if (language == "CHT") return cht;
    return chs;
}

} // namespace kvx::host::gui
