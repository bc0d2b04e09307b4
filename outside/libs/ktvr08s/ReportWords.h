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
};

const ReportWords& WordsOf(ReportLanguage Language);

} // namespace kvx::report
