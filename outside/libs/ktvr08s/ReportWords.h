#pragma once
// The words the report's files are written in: one table per language of the installations (simplified
// Chinese, traditional Chinese, English). The job names its installation's user-interface code page, the
// web report page its culture; anything else is simplified Chinese, as the reports were before.
#include <array>
#include <string>
#include <string_view>

namespace kvx::report {

enum class ReportLanguage { Simplified, Traditional, English };

// "437" is English, "950" traditional Chinese, anything else simplified Chinese.
ReportLanguage LanguageOfCodePage(std::string_view CodePage);
// "en" is English, "zh-CHT" traditional Chinese, anything else simplified Chinese (letter case ignored).
ReportLanguage LanguageOfCulture(std::string_view Culture);
// The HTML lang attribute of a language: "zh-CN", "zh-TW" or "en".
const char* HtmlLang(ReportLanguage Language);

// A text of the database (kept in simplified characters) as a screen of Language shows it: in traditional
// characters for traditional Chinese, unchanged otherwise (and when the conversion tables are missing).
std::string ShownText(const std::string& Text, ReportLanguage Language);

struct ReportWords {
    const char* Title;          // the report's name
    const char* ByDocumentDate; // follows the title in layout "A"
    // The head of the page.
    const char* Company;
    const char* Database;
    const char* Maker;
    const char* PrintDate;
    const char* Job;
    const char* GeneratedAt;
    // The conditions.
    const char* ReceiptNumbers;
    const char* FactoryCode;
    const char* Ordering;
    const char* ApprovalState;
    const char* ItemKindCondition;
    const char* All;
    std::array<const char*, 2> Orderings; // receipt date, document date
    std::array<const char*, 4> Approvals; // approved, not approved, void, all
    std::array<const char*, 3> ItemKinds; // engineering, formal, all
    // The table: the two dates, then the other heads in the order of the HTML table.
    const char* ReceiptDate;
    const char* DocumentDate;
    const char* Type;
    const char* Number;
    const char* Factory;
    const char* Approval;
    const char* LineNo;
    const char* Item;
    const char* ItemName;
    const char* Spec;
    const char* Kind;
    const char* Warehouse;
    const char* Quantity;
    const char* Unit;
    const char* Remark;
    // The CSV's own heads.
    const char* FactoryName;
    const char* ReceiptRemark;
    const char* LineRemark;
    // Totals and blocks. Counts read "<Subtotal> <n><Receipts>, <m><Lines>".
    const char* Subtotal;
    const char* Total;
    const char* Receipts;
    const char* Lines;
    const char* NoLines;
    const char* Footer;
    const char* SignOff;
    // The printed pages: "{n}" the page, "{m}" the number of pages.
    const char* PageNumber;
    // Why no report was produced: the general reason, and where the library found no place to work.
    const char* Failed;
    const char* NoErpDatabase;
    const char* BadDbName; // "{name}": the database's name
    const char* NoReportDirectory;
    // Why a job's parameters were refused: Invalid is "%1 %2", the part (%1) and the reason (%2).
    const char* Invalid;
    // The parts: the arrays, "parameter %1 (%2)" and "condition %1 (%2)" with their names, and the
    // pieces of a part ("%1": the part).
    const char* ParamArray;
    const char* ConditionArray;
    const char* Param;
    const char* Condition;
    const char* ReceiptNoCondition;
    const char* ReceiptDateCondition;
    const char* DocumentDateCondition;
    const char* FactoryCondition;
    const char* OrderingCondition;
    const char* ApprovalCondition;
    const char* KindCondition;
    const char* PrintDateCondition;
    const char* SignOffCondition;
    const char* FooterCondition;
    const char* DateStyleCondition;
    const char* OutputOptions;
    const char* StartOf;
    const char* EndOf;
    const char* LineOf; // %2: the line
    const char* IndexOf;
    const char* TextOf;
    const char* EveryPageOf;
    const char* CodeOf;
    // The reasons.
    const char* NotArray;
    const char* ElementCount;      // %1: the count wanted, %2: the count sent
    const char* WrongElementCount; // %1: the count sent
    const char* NotText;
    const char* NotWholeNumber;
    const char* IndexOutOfRange; // %1: the index, %2..%3: its range
    const char* NotRange;
    const char* DateNotYmd; // %1: the date
    const char* NotRangeOrList;
    const char* LowBound;
    const char* TooFewConditions; // %1: the conditions sent
    const char* FixedIncomplete;
    const char* NotYmd;     // %1: the text
    const char* ParamCount; // %1: the elements sent
    const char* ExtNameTooLong;
    // Why the report could not be read or written ("%1": the file, "%2": the system's reason).
    const char* ReadFailed; // %1: the database's reason
    const char* CannotOpenErp;
    const char* CannotWrite;
    const char* CannotWriteFile; // %1: the file, no reason known
    const char* CannotMakeFolder;
    const char* PdfFailed; // %1: the drawing library's reason
};

const ReportWords& WordsOf(ReportLanguage Language);

} // namespace kvx::report
