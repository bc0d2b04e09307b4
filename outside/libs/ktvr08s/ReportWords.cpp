/*
 * Holds the report's fixed texts in three languages and chooses among them. A code page or a
 * culture name selects a ReportLanguage. That language then picks the word table, the HTML lang
 * value, and whether data text is converted to Traditional characters through OpenCC. The tables
 * are constant globals read by reference, so concurrent reports share them freely; the one shared
 * mutable resource is the single converter handle, guarded by a mutex. Unknown input always falls
 * back to Simplified Chinese.
 */
#include "ReportWords.h"

#include <opencc/opencc.h>

#include <cctype>
#include <mutex>

namespace kvx::report {

namespace {

// Compares ASCII text without regard to case. Lengths must match, then each byte is compared after
// std::tolower, so 'EN' equals 'en' but 'en-US' does not.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Designated initializers have to follow the member order of ReportWords. Placeholders %1 and %2
// are numbered, not positional: the English LineOf ('line %2 of %1') uses them in reverse. {n},
// {m} and {name} are named slots, and ErpDatabasePath replaces {name}.
const ReportWords Simplified = {
    .Title = "生产入库明细表",
    .ByDocumentDate = "（按单据日期）",
    .Company = "公司",
    .Database = "数据库",
    .Maker = "制表人",
    .PrintDate = "打印日期",
    .Job = "作业",
    .GeneratedAt = "产生时间",
    .ReceiptNumbers = "入库单号",
    .FactoryCode = "工厂编号",
    .Ordering = "排序",
    .ApprovalState = "审核状态",
    .ItemKindCondition = "品号类型",
    .All = "全部",
    .Orderings = {"入库日期", "单据日期"},
    .Approvals = {"已审核", "未审核", "作废", "全部"},
    .ItemKinds = {"工程品号", "正式品号", "全部"},
    .ReceiptDate = "入库日期",
    .DocumentDate = "单据日期",
    .Type = "单别",
    .Number = "单号",
    .Factory = "工厂",
    .Approval = "审核",
    .LineNo = "序号",
    .Item = "品号",
    .ItemName = "品名",
    .Spec = "规格",
    .Kind = "类型",
    .Warehouse = "库别",
    .Quantity = "入库数量",
    .Unit = "单位",
    .Remark = "备注",
    .FactoryName = "工厂名称",
    .ReceiptRemark = "单头备注",
    .LineRemark = "单身备注",
    .Subtotal = "小计",
    .Total = "合计",
    .Receipts = " 张入库单",
    .Lines = " 笔",
    .NoLines = "没有符合条件的入库资料",
    .Footer = "页脚",
    .SignOff = "签核",
    .PageNumber = "第 {n} 页 / 共 {m} 页",
    .Failed = "产生报表失败",
    .NoErpDatabase = "找不到 ERP 数据库: 未设定 KVX_ERP_DB, 注册表也未指明安装目录",
    .BadDbName = "数据库名称 \"{name}\" 无效",
    .NoReportDirectory = "找不到报表目录: 未设定 KVX_REPORT_DIR, 注册表也未指明安装目录",
    .Invalid = "报表参数无效: %1 %2",
    .ParamArray = "参数数组",
    .ConditionArray = "条件值数组",
    .Param = "参数 %1 (%2)",
    .Condition = "条件 %1 (%2)",
    .ReceiptNoCondition = "入库单号",
    .ReceiptDateCondition = "入库日期",
    .DocumentDateCondition = "单据日期",
    .FactoryCondition = "工厂编号",
    .OrderingCondition = "排序",
    .ApprovalCondition = "审核状态",
    .KindCondition = "品号类型",
    .PrintDateCondition = "打印日期",
    .SignOffCondition = "签核",
    .FooterCondition = "页脚",
    .DateStyleCondition = "日期类型",
    .OutputOptions = "输出选项",
    .StartOf = "%1 的起始",
    .EndOf = "%1 的截止",
    .LineOf = "%1 的第 %2 行",
    .IndexOf = "%1 的序号",
    .TextOf = "%1 的文字",
    .EveryPageOf = "%1 的每页打印",
    .CodeOf = "%1 的编号",
    .NotArray = "不是一维数组",
    .ElementCount = "应有 %1 个元素, 实有 %2 个",
    .WrongElementCount = "的元素个数 %1 不对",
    .NotText = "应为文字",
    .NotWholeNumber = "应为整数",
    .IndexOutOfRange = "的序号 %1 应在 %2 到 %3 之间",
    .NotRange = "不是区间值",
    .DateNotYmd = "的日期 \"%1\" 应为 YYYYMMDD",
    .NotRangeOrList = "既非区间值也非多选值",
    .LowBound = "的下标应从 0 或 1 开始",
    .TooFewConditions = "应至少有 6 个条件, 实有 %1 个",
    .FixedIncomplete = "末尾的固定条件不完整",
    .NotYmd = "\"%1\" 应为 YYYYMMDD",
    .ParamCount = "应有 12 个元素 (报表类别 B 为 7 个; 另加输出选项各多 1 个), 实有 %1 个",
    .ExtNameTooLong = "超过 10 个字符",
    .ReadFailed = "读取入库资料失败: %1",
    .CannotOpenErp = "无法打开 ERP 数据库 \"%1\": %2",
    .CannotWrite = "无法写入报表文件 \"%1\": %2",
    .CannotWriteFile = "无法写入报表文件 \"%1\"",
    .CannotMakeFolder = "无法建立报表目录 \"%1\": %2",
    .PdfFailed = "产生 PDF 报表失败: %1",
};

// Same members as Simplified, in Traditional characters with Taiwan wording (資料庫, 列印, 陣列). Each
// text keeps the same placeholders as its counterpart in the other tables.
const ReportWords Traditional = {
    .Title = "生產入庫明細表",
    .ByDocumentDate = "（按單據日期）",
    .Company = "公司",
    .Database = "資料庫",
    .Maker = "製表人",
    .PrintDate = "列印日期",
    .Job = "作業",
    .GeneratedAt = "產生時間",
    .ReceiptNumbers = "入庫單號",
    .FactoryCode = "工廠編號",
    .Ordering = "排序",
    .ApprovalState = "審核狀態",
    .ItemKindCondition = "品號類型",
    .All = "全部",
    .Orderings = {"入庫日期", "單據日期"},
    .Approvals = {"已審核", "未審核", "作廢", "全部"},
    .ItemKinds = {"工程品號", "正式品號", "全部"},
    .ReceiptDate = "入庫日期",
    .DocumentDate = "單據日期",
    .Type = "單別",
    .Number = "單號",
    .Factory = "工廠",
    .Approval = "審核",
    .LineNo = "序號",
    .Item = "品號",
    .ItemName = "品名",
    .Spec = "規格",
    .Kind = "類型",
    .Warehouse = "庫別",
    .Quantity = "入庫數量",
    .Unit = "單位",
    .Remark = "備註",
    .FactoryName = "工廠名稱",
    .ReceiptRemark = "單頭備註",
    .LineRemark = "單身備註",
    .Subtotal = "小計",
    .Total = "合計",
    .Receipts = " 張入庫單",
    .Lines = " 筆",
    .NoLines = "沒有符合條件的入庫資料",
    .Footer = "頁腳",
    .SignOff = "簽核",
    .PageNumber = "第 {n} 頁 / 共 {m} 頁",
    .Failed = "產生報表失敗",
    .NoErpDatabase = "找不到 ERP 資料庫: 未設定 KVX_ERP_DB, 登錄檔也未指明安裝目錄",
    .BadDbName = "資料庫名稱 \"{name}\" 無效",
    .NoReportDirectory = "找不到報表目錄: 未設定 KVX_REPORT_DIR, 登錄檔也未指明安裝目錄",
    .Invalid = "報表參數無效: %1 %2",
    .ParamArray = "參數陣列",
    .ConditionArray = "條件值陣列",
    .Param = "參數 %1 (%2)",
    .Condition = "條件 %1 (%2)",
    .ReceiptNoCondition = "入庫單號",
    .ReceiptDateCondition = "入庫日期",
    .DocumentDateCondition = "單據日期",
    .FactoryCondition = "工廠編號",
    .OrderingCondition = "排序",
    .ApprovalCondition = "審核狀態",
    .KindCondition = "品號類型",
    .PrintDateCondition = "列印日期",
    .SignOffCondition = "簽核",
    .FooterCondition = "頁尾",
    .DateStyleCondition = "日期類型",
    .OutputOptions = "輸出選項",
    .StartOf = "%1 的起始",
    .EndOf = "%1 的截止",
    .LineOf = "%1 的第 %2 行",
    .IndexOf = "%1 的序號",
    .TextOf = "%1 的文字",
    .EveryPageOf = "%1 的每頁列印",
    .CodeOf = "%1 的編號",
    .NotArray = "不是一維陣列",
    .ElementCount = "應有 %1 個元素, 實有 %2 個",
    .WrongElementCount = "的元素個數 %1 不對",
    .NotText = "應為文字",
    .NotWholeNumber = "應為整數",
    .IndexOutOfRange = "的序號 %1 應在 %2 到 %3 之間",
    .NotRange = "不是區間值",
    .DateNotYmd = "的日期 \"%1\" 應為 YYYYMMDD",
    .NotRangeOrList = "既非區間值也非多選值",
    .LowBound = "的索引應從 0 或 1 開始",
    .TooFewConditions = "應至少有 6 個條件, 實有 %1 個",
    .FixedIncomplete = "末尾的固定條件不完整",
    .NotYmd = "\"%1\" 應為 YYYYMMDD",
    .ParamCount = "應有 12 個元素 (報表類別 B 為 7 個; 另加輸出選項各多 1 個), 實有 %1 個",
    .ExtNameTooLong = "超過 10 個字元",
    .ReadFailed = "讀取入庫資料失敗: %1",
    .CannotOpenErp = "無法開啟 ERP 資料庫 \"%1\": %2",
    .CannotWrite = "無法寫入報表檔案 \"%1\": %2",
    .CannotWriteFile = "無法寫入報表檔案 \"%1\"",
    .CannotMakeFolder = "無法建立報表目錄 \"%1\": %2",
    .PdfFailed = "產生 PDF 報表失敗: %1",
};

// ByDocumentDate starts with a space and ASCII parentheses, where the Chinese tables use
// full-width parentheses with no space.
const ReportWords English = {
    .Title = "Production Receipt Details",
    .ByDocumentDate = " (by document date)",
    .Company = "Company",
    .Database = "Database",
    .Maker = "Prepared by",
    .PrintDate = "Print date",
    .Job = "Job",
    .GeneratedAt = "Produced",
    .ReceiptNumbers = "Receipt No.",
    .FactoryCode = "Factory",
    .Ordering = "Order by",
    .ApprovalState = "Approval",
    .ItemKindCondition = "Item kind",
    .All = "All",
    .Orderings = {"Receipt date", "Document date"},
    .Approvals = {"Approved", "Not approved", "Void", "All"},
    .ItemKinds = {"Engineering", "Formal", "All"},
    .ReceiptDate = "Receipt date",
    .DocumentDate = "Document date",
    .Type = "Type",
    .Number = "Number",
    .Factory = "Factory",
    .Approval = "Approval",
    .LineNo = "Line",
    .Item = "Item",
    .ItemName = "Item name",
    .Spec = "Spec",
    .Kind = "Kind",
    .Warehouse = "Warehouse",
    .Quantity = "Quantity",
    .Unit = "Unit",
    .Remark = "Remark",
    .FactoryName = "Factory name",
    .ReceiptRemark = "Receipt remark",
    .LineRemark = "Line remark",
    .Subtotal = "Subtotal",
    .Total = "Total",
    .Receipts = " receipts",
    .Lines = " lines",
    .NoLines = "No receipts match the conditions",
    .Footer = "Footer",
    .SignOff = "Sign-off",
    .PageNumber = "Page {n} of {m}",
    .Failed = "The report could not be produced",
    .NoErpDatabase =
        "No ERP database found: KVX_ERP_DB is not set and the registry names no installation folder",
    .BadDbName = "The database name \"{name}\" is not valid",
    .NoReportDirectory =
        "No report folder found: KVX_REPORT_DIR is not set and the registry names no installation folder",
    .Invalid = "Invalid report parameters: %1 %2",
    .ParamArray = "the parameter array",
    .ConditionArray = "the condition array",
    .Param = "parameter %1 (%2)",
    .Condition = "condition %1 (%2)",
    .ReceiptNoCondition = "receipt number",
    .ReceiptDateCondition = "receipt date",
    .DocumentDateCondition = "document date",
    .FactoryCondition = "factory code",
    .OrderingCondition = "ordering",
    .ApprovalCondition = "approval state",
    .KindCondition = "item kind",
    .PrintDateCondition = "print date",
    .SignOffCondition = "sign-off",
    .FooterCondition = "footer",
    .DateStyleCondition = "date style",
    .OutputOptions = "output options",
    .StartOf = "the start of %1",
    .EndOf = "the end of %1",
    .LineOf = "line %2 of %1",
    .IndexOf = "the index of %1",
    .TextOf = "the text of %1",
    .EveryPageOf = "the every-page flag of %1",
    .CodeOf = "the code of %1",
    .NotArray = "is not a one-dimensional array",
    .ElementCount = "should have %1 elements, has %2",
    .WrongElementCount = "has a wrong number of elements (%1)",
    .NotText = "should be a text",
    .NotWholeNumber = "should be a whole number",
    .IndexOutOfRange = "has the index %1, which should be from %2 to %3",
    .NotRange = "is not a range",
    .DateNotYmd = "has the date \"%1\", which should be YYYYMMDD",
    .NotRangeOrList = "is neither a range nor a list",
    .LowBound = "should be indexed from 0 or 1",
    .TooFewConditions = "should have at least 6 conditions, has %1",
    .FixedIncomplete = "lacks some of the fixed conditions at its end",
    .NotYmd = "\"%1\" should be YYYYMMDD",
    .ParamCount =
        "should have 12 elements (7 for the report kind B; one more each with the output options), has %1",
    .ExtNameTooLong = "is longer than 10 characters",
    .ReadFailed = "The receipts could not be read: %1",
    .CannotOpenErp = "The ERP database \"%1\" cannot be opened: %2",
    .CannotWrite = "The report file \"%1\" cannot be written: %2",
    .CannotWriteFile = "The report file \"%1\" cannot be written",
    .CannotMakeFolder = "The report folder \"%1\" cannot be made: %2",
    .PdfFailed = "The PDF report could not be made: %1",
};

} // namespace

// '437' selects English and '950' Traditional; every other value, including an empty one, gives
// Simplified.
ReportLanguage LanguageOfCodePage(std::string_view CodePage) {
    if (CodePage == "437") return ReportLanguage::English;
    if (CodePage == "950") return ReportLanguage::Traditional;
    return ReportLanguage::Simplified;
}

// Compares whole names regardless of case. 'EN' gives English and 'zh-cht' Traditional, while
// 'en-US', 'zh-TW' or an empty name give Simplified.
ReportLanguage LanguageOfCulture(std::string_view Culture) {
    if (SameText(Culture, "en")) return ReportLanguage::English;
    if (SameText(Culture, "zh-CHT")) return ReportLanguage::Traditional;
    return ReportLanguage::Simplified;
}

// Simplified, and any value outside the three enumerators, falls through to 'zh-CN'. Traditional
// gives 'zh-TW', the same region as the s2tw conversion in ShownText.
const char* HtmlLang(ReportLanguage Language) {
    switch (Language) {
    case ReportLanguage::English:
        return "en";
    case ReportLanguage::Traditional:
        return "zh-TW";
    case ReportLanguage::Simplified:
        break;
    }
    return "zh-CN";
}

// Returns a reference to a static table that lives as long as the library. The fallback after the
// switch also covers values outside the enumeration.
const ReportWords& WordsOf(ReportLanguage Language) {
    switch (Language) {
    case ReportLanguage::English:
        return English;
    case ReportLanguage::Traditional:
        return Traditional;
    case ReportLanguage::Simplified:
        break;
    }
    return Simplified;
}

// Converts data text only for Traditional. Simplified and English get it back unchanged, and so
// does an empty string, which never touches the converter. A failure to open or to convert also
// returns the input as it is, so the output is then simply unconverted.
std::string ShownText(const std::string& Text, ReportLanguage Language) {
    if (Language != ReportLanguage::Traditional || Text.empty()) return Text;
    // The tables of the Taiwan standard, as the client's converter uses them; opened once, used by one
    // caller at a time (a server produces several reports at once).
    // Closed when the library is unloaded (the host loads it for each direct query).
    struct Converter {
        // opencc_open reports failure with (opencc_t)-1 rather than null, which is why both the
        // destructor and the check below compare against that value.
        opencc_t Handle = opencc_open("s2tw.json");
        ~Converter() {
            if (Handle != reinterpret_cast<opencc_t>(-1)) opencc_close(Handle);
        }
    };
    static std::mutex guard;
    // A function-local static is initialized exactly once, even when several threads make the
    // first call together, so only one handle is opened per load of the library.
    static const Converter converter;
    // Without a converter the text goes back unconverted, before the lock is ever taken.
    if (converter.Handle == reinterpret_cast<opencc_t>(-1)) return Text;
    // The lock is held across the conversion because every caller shares this one handle.
    std::lock_guard lock(guard);
    // The input is passed with its length, so it need not end in a null byte; the result is a
    // separate buffer that OpenCC allocates.
    char* converted = opencc_convert_utf8(converter.Handle, Text.data(), Text.size());
    if (!converted) return Text;
    // The result is copied into a std::string before the buffer is released with OpenCC's own free
    // function; a null result has already returned the original text above.
    std::string out = converted;
    opencc_convert_utf8_free(converted);
    return out;
}

} // namespace kvx::report
