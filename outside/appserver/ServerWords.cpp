#include "ServerWords.h"

namespace appsrv {

const TServerWords& ServerWordsOf(kvx::TextLanguage language) {
    static const TServerWords chs{
        .FrameTooLarge = "%1 字节的请求超过了服务器 %2 字节的上限",
        .AnswerTooLarge = "%1 字节的回应超过了上限",
        .Busy = "服务器正忙于其他请求, 请稍后再试",
        .NoMemory = "服务器现在没有足够的内存处理此请求",
        .NoRoomForCall = "服务器正忙: 现在没有足够的内存处理此请求, 请稍后再试",
        .NoRoomForAnswer = "服务器正忙: 现在没有足够的内存容纳 %1 字节的回应, 请稍后再试",
        .UnknownZone = "作业参数无效: 时区 \"%1\" 不在服务器的时区资料中",
        .CannotStore = "作业参数无法保存: %1",
        .JobTooLarge = "作业参数过大 (%1 字节, 最多 %2)",
        .ComputerTooLong = "计算机名称过长 (最多 %1 字节)",
        .ComputerNotText = "计算机名称应为文字",
    };
    static const TServerWords cht{
        .FrameTooLarge = "%1 位元組的請求超過了伺服器 %2 位元組的上限",
        .AnswerTooLarge = "%1 位元組的回應超過了上限",
        .Busy = "伺服器正忙於其他請求, 請稍後再試",
        .NoMemory = "伺服器現在沒有足夠的記憶體處理此請求",
        .NoRoomForCall = "伺服器正忙: 現在沒有足夠的記憶體處理此請求, 請稍後再試",
        .NoRoomForAnswer = "伺服器正忙: 現在沒有足夠的記憶體容納 %1 位元組的回應, 請稍後再試",
        .UnknownZone = "作業參數無效: 時區 \"%1\" 不在伺服器的時區資料中",
        .CannotStore = "作業參數無法儲存: %1",
        .JobTooLarge = "作業參數過大 (%1 位元組, 最多 %2)",
        .ComputerTooLong = "電腦名稱過長 (最多 %1 位元組)",
        .ComputerNotText = "電腦名稱應為文字",
    };
    static const TServerWords eng{
        .FrameTooLarge = "A frame of %1 bytes exceeds the limit of %2",
        .AnswerTooLarge = "The answer of %1 bytes exceeds the frame limit",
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
    };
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
