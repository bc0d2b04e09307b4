/*
 * Holds the server's reply texts in three fixed tables, each a TServerWords filled by designated
 * initializers, and hands out the table for a language. The texts carry numbered placeholders %1,
 * %2 and %3, which the caller fills; the number, not the position in the sentence, says which
 * value goes where. The tables are function-local statics. C++ builds each once, on the first
 * call, and keeps it alive until exit, so callers may keep the returned reference and the text
 * pointers in it for as long as the process runs.
 */
#include "ServerWords.h"

namespace appsrv {

const TServerWords& ServerWordsOf(kvx::TextLanguage language) {
    // The Chs table, worded in simplified Chinese characters. It is also what any language not
    // named in the switch below gets, and each of its texts keeps the placeholders of the English
    // one.
    static const TServerWords chs{
        .FrameTooLarge = "%1 字节的请求超过了服务器 %2 字节的上限",
        .AnswerTooLarge = "%1 字节的回应超过了一个会话的回应可占的 %2 字节",
        .Busy = "服务器正忙于其他请求, 请稍后再试",
        .NoMemory = "服务器现在没有足够的内存处理此请求",
        .NoRoomForCall = "服务器正忙: 现在没有足够的内存处理此请求, 请稍后再试",
        .NoRoomForAnswer = "服务器正忙: 现在没有足够的内存容纳 %1 字节的回应, 请稍后再试",
        .UnknownZone = "作业参数无效: 时区 \"%1\" 不在服务器的时区资料中",
        .CannotStore = "作业参数无法保存: %1",
        .JobTooLarge = "作业参数过大 (%1 字节, 最多 %2)",
        .ComputerTooLong = "计算机名称过长 (最多 %1 字节)",
        .ComputerNotText = "计算机名称应为文字",
        .PreviewNotPeriodic = "预览只适用于周期性作业",
        .PreviewCount = "预览次数应为 1 到 %1 的整数",
        .PreviewSchedule = "周期设定无法计算: %1",
        .Scheme = "条件方案",
        .OldScheme = "原方案",
        .NewScheme = "新方案",
        .KeyShape = "%1 应为 [方案名称, 用户代号, 程序代号]",
        .KeyNotText = "%1 的元素应为文字",
        .NameBlank = "方案名称不可空白",
        .KeyIncomplete = "%1 缺少用户代号或程序代号",
        .NameTooLong = "方案名称过长 (%1 字节, 最多 %2)",
        .IdTooLong = "%1 的用户代号或程序代号过长 (最多 %2 字节)",
        .NameControl = "方案名称不可含有控制字符 (第 %1 个字节为 0x%2)",
        .NotLoggedIn = "未登录 (LoadTable), 不能修改条件方案",
        .OthersScheme = "条件方案 \"%1\" 属于用户 \"%2\", 本连接的用户 \"%3\" 不能修改",
        .SchemeShape = "条件方案数组应有 7 个元素",
        .SchemeNotText = "条件方案数组的第 %1 个元素应为文字",
        .CreateDate = "创建日期应为 YYYYMMDD",
        .SchemeTooLarge = "条件方案的内容过长 (%1 字节, 最多 %2)",
        .ReplaceFlag = "覆盖标记应为布尔值",
        .TooManySchemes = "用户 \"%1\" 在程序 \"%2\" 下已有 %3 个条件方案, 请先删除不用的方案",
        .SchemeExists = "条件方案 \"%1\" 已经存在",
        .SchemeMissing = "条件方案 \"%1\" 不存在",
    };
    // The Cht table: the same messages in traditional characters with their own terms, and the
    // same placeholders as the other two tables, so a caller fills them alike whatever the
    // language.
    static const TServerWords cht{
        .FrameTooLarge = "%1 位元組的請求超過了伺服器 %2 位元組的上限",
        .AnswerTooLarge = "%1 位元組的回應超過了一個工作階段的回應可佔的 %2 位元組",
        .Busy = "伺服器正忙於其他請求, 請稍後再試",
        .NoMemory = "伺服器現在沒有足夠的記憶體處理此請求",
        .NoRoomForCall = "伺服器正忙: 現在沒有足夠的記憶體處理此請求, 請稍後再試",
        .NoRoomForAnswer = "伺服器正忙: 現在沒有足夠的記憶體容納 %1 位元組的回應, 請稍後再試",
        .UnknownZone = "作業參數無效: 時區 \"%1\" 不在伺服器的時區資料中",
        .CannotStore = "作業參數無法儲存: %1",
        .JobTooLarge = "作業參數過大 (%1 位元組, 最多 %2)",
        .ComputerTooLong = "電腦名稱過長 (最多 %1 位元組)",
        .ComputerNotText = "電腦名稱應為文字",
        .PreviewNotPeriodic = "預覽只適用於週期性作業",
        .PreviewCount = "預覽次數應為 1 到 %1 的整數",
        .PreviewSchedule = "週期設定無法計算: %1",
        .Scheme = "條件方案",
        .OldScheme = "原方案",
        .NewScheme = "新方案",
        .KeyShape = "%1 應為 [方案名稱, 使用者代號, 程式代號]",
        .KeyNotText = "%1 的元素應為文字",
        .NameBlank = "方案名稱不可空白",
        .KeyIncomplete = "%1 缺少使用者代號或程式代號",
        .NameTooLong = "方案名稱過長 (%1 位元組, 最多 %2)",
        .IdTooLong = "%1 的使用者代號或程式代號過長 (最多 %2 位元組)",
        .NameControl = "方案名稱不可含有控制字元 (第 %1 個位元組為 0x%2)",
        .NotLoggedIn = "未登入 (LoadTable), 不能修改條件方案",
        .OthersScheme = "條件方案 \"%1\" 屬於使用者 \"%2\", 本連線的使用者 \"%3\" 不能修改",
        .SchemeShape = "條件方案陣列應有 7 個元素",
        .SchemeNotText = "條件方案陣列的第 %1 個元素應為文字",
        .CreateDate = "建立日期應為 YYYYMMDD",
        .SchemeTooLarge = "條件方案的內容過長 (%1 位元組, 最多 %2)",
        .ReplaceFlag = "覆蓋標記應為布林值",
        .TooManySchemes = "使用者 \"%1\" 在程式 \"%2\" 下已有 %3 個條件方案, 請先刪除不用的方案",
        .SchemeExists = "條件方案 \"%1\" 已經存在",
        .SchemeMissing = "條件方案 \"%1\" 不存在",
    };
    // The placeholders may come in any order in a text: TooManySchemes here puts %3 before %2. A
    // caller must therefore fill them by number, never by their order in the text.
    static const TServerWords eng{
        .FrameTooLarge = "A frame of %1 bytes exceeds the limit of %2",
        .AnswerTooLarge = "The answer of %1 bytes exceeds the %2 bytes one session's answer may hold",
        .Busy = "The server is busy with other requests; try again later",
        .NoMemory = "The server has no memory for the request now",
        .NoRoomForCall = "The server is busy: it has no memory for the request now; try again later",
        .NoRoomForAnswer =
            "The server is busy: it has no memory for an answer of %1 bytes now; try again later",
        .UnknownZone = "Invalid job parameters: the time zone \"%1\" is not in the server's time-zone data",
        .CannotStore = "The job parameters cannot be stored: %1",
        .JobTooLarge = "The job parameters are too large (%1 bytes, at most %2)",
        .ComputerTooLong = "The computer name is too long (at most %1 bytes)",
        .ComputerNotText = "The computer name should be a text",
        .PreviewNotPeriodic = "Only a periodic job's runs can be previewed",
        .PreviewCount = "The number of runs to preview should be a whole number from 1 to %1",
        .PreviewSchedule = "The periodic settings cannot be computed: %1",
        .Scheme = "the scheme",
        .OldScheme = "the old scheme",
        .NewScheme = "the new scheme",
        .KeyShape = "%1 should be [scheme name, user id, program id]",
        .KeyNotText = "the elements of %1 should be texts",
        .NameBlank = "The scheme name cannot be blank",
        .KeyIncomplete = "%1 lacks the user id or the program id",
        .NameTooLong = "The scheme name is too long (%1 bytes, at most %2)",
        .IdTooLong = "the user id or program id of %1 is too long (at most %2 bytes)",
        .NameControl = "The scheme name cannot hold control characters (byte %1 is 0x%2)",
        .NotLoggedIn = "Not logged in (LoadTable): schemes cannot be changed",
        .OthersScheme =
            "The scheme \"%1\" belongs to the user \"%2\"; this session's user \"%3\" cannot change it",
        .SchemeShape = "The scheme array should have 7 elements",
        .SchemeNotText = "Element %1 of the scheme array should be a text",
        .CreateDate = "The creation date should be YYYYMMDD",
        .SchemeTooLarge = "The scheme's contents are too long (%1 bytes, at most %2)",
        .ReplaceFlag = "The replace flag should be a boolean",
        .TooManySchemes = "The user \"%1\" already has %3 schemes for the program \"%2\"; delete the ones no "
                          "longer used first",
        .SchemeExists = "The scheme \"%1\" exists already",
        .SchemeMissing = "The scheme \"%1\" does not exist",
    };
    // The switch has no default: any value other than Cht and Eng, including one outside the
    // enumeration, leaves it and gets chs.
    switch (language) {
    case kvx::TextLanguage::Cht:
        return cht;
    case kvx::TextLanguage::Eng:
        return eng;
    case kvx::TextLanguage::Chs:
        break;
    }
    return chs;
}

} // namespace appsrv
