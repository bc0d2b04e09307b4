#include "ReportWords.h"

#include <opencc/opencc.h>

#include <cctype>
#include <mutex>

namespace kvx::report {

namespace {

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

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
};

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
};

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
};

} // namespace

ReportLanguage LanguageOfCodePage(std::string_view CodePage) {
    if (CodePage == "437") return ReportLanguage::English;
    if (CodePage == "950") return ReportLanguage::Traditional;
    return ReportLanguage::Simplified;
}

ReportLanguage LanguageOfCulture(std::string_view Culture) {
    if (SameText(Culture, "en")) return ReportLanguage::English;
    if (SameText(Culture, "zh-CHT")) return ReportLanguage::Traditional;
    return ReportLanguage::Simplified;
}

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

std::string ShownText(const std::string& Text, ReportLanguage Language) {
    if (Language != ReportLanguage::Traditional || Text.empty()) return Text;
    // The tables of the Taiwan standard, as the client's converter uses them; opened once, used by one
    // caller at a time (a server produces several reports at once).
    static std::mutex guard;
    static const opencc_t converter = opencc_open("s2tw.json");
    if (converter == reinterpret_cast<opencc_t>(-1)) return Text;
    std::lock_guard lock(guard);
    char* converted = opencc_convert_utf8(converter, Text.data(), Text.size());
    if (!converted) return Text;
    std::string out = converted;
    opencc_convert_utf8_free(converted);
    return out;
}

} // namespace kvx::report
