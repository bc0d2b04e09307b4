#pragma once
// The texts of the host's own windows in its user-interface languages (CHS, CHT, ENG; anything else
// reads as CHS).
#include <string_view>

namespace kvx::host::gui {

struct THostWords {
    const char* User; // the host window's fields
    const char* Company;
    const char* Database;
    const char* OpenReport; // its button and menu entry
    const char* ReportMenu;
    const char* Quit;
    const char* Messages; // the system messages' button, menu entry and list
    const char* NoMessages;
    const char* UnreadMessages; // %1: their count
    const char* Moment;
    const char* Request;
    const char* Run;
    const char* Subject;
    const char* Close;
    const char* Search; // the look-up dialogs
    const char* Date;
    const char* Phrases;
    const char* Ok;
    const char* Cancel;
};

inline const THostWords& HostWordsOf(std::string_view language) {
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
        .Search = "搜索",
        .Date = "日期",
        .Phrases = "常用语",
        .Ok = "确定",
        .Cancel = "取消",
    };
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
        .Search = "搜尋",
        .Date = "日期",
        .Phrases = "常用語",
        .Ok = "確定",
        .Cancel = "取消",
    };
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
        .Search = "Search",
        .Date = "Date",
        .Phrases = "Phrases",
        .Ok = "OK",
        .Cancel = "Cancel",
    };
    if (language == "ENG") return eng;
    if (language == "CHT") return cht;
    return chs;
}

} // namespace kvx::host::gui
