/*
 * Wraps the host's late-bound automation objects for the option form: the host object in FApp, and
 * the counter, validator and look-up window that Connect and ConnectF2Window take from it. Each
 * call checks its object, catches the automation exceptions and falls back to an unassigned or
 * empty answer. SysParam with the empty name loads the system parameters into FSysInfo, and later
 * calls read them by name. Arguments go to the host through the form's converter ToDB. Answers
 * come back through FromDBWhenShown, which converts only after the form's texts have been
 * converted.
 */
#include "framework/HostServices.h"

#include "automation/Dispatch.h"
#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "framework/BaseGene.h"
#include "i18n/CodeConverter.h"
#include "kvx/Edition.h"
#include "support/LibStrs.h"

namespace kvx {

THostServices::THostServices(TfrmBaseGene& Form) : FForm(Form) {}

THostServices::~THostServices() = default;

rt::Variant THostServices::FromDBWhenShown(const rt::Variant& Value) const {
    // Before the form's texts are converted, or without a converter, the value passes unchanged.
    return FForm.TextsConverted() && FForm.QvConverter ? FForm.QvConverter->FromDB(Value) : Value;
}

void THostServices::Reset() {
    FSysInfo = std::make_unique<rt::TStringList>();
    FF2Window = rt::Variant();
    FValidator = rt::Variant();
    FCounter = rt::Variant();
}

void THostServices::Connect(std::string& CompanyName) {
    try {
        FCounter = rt::OleGet(FApp, "Com_Counter");
        // Loads every parameter into FSysInfo; the lookup of KVX002 below reads from that list.
        SysParam("");
        std::string name = SysParam("KVX002");
        // The parameters are in the database's code page until the form's texts are converted; the
        // caption shows the company's name in the screen's.
        if (!FForm.TextsConverted() && FForm.QvConverter)
            name = rt::VarToStr(FForm.QvConverter->FromDB(rt::Variant(name)));
        CompanyName = name;
    } catch (const std::exception&) {
        // On failure CompanyName keeps what the caller passed, and the counter is dropped, so
        // later SysParam loads and CounterValue return nothing.
        FCounter = rt::Variant();
    }
    try {
        FValidator = rt::OleGet(FApp, "Com_Validator");
    } catch (const std::exception&) {
        FValidator = rt::Variant();
    }
}

void THostServices::ConnectF2Window() {
    try {
        FF2Window = rt::OleGet(FApp, "Com_F2Window");
    } catch (const std::exception&) {
        FF2Window = rt::Variant();
    }
}

std::string THostServices::SysParam(const std::string& Name) {
    const std::string& company = FForm.CompanyID();
    if (Name.empty()) {
        if (!FCounter.AsDispatch()) return {};
        const rt::Variant r = rt::OleCall(FCounter, "GetSysInfo", {company});
        if (r.IsEmpty() || r.IsNull()) return {};
        // Two rows (names, values), one column per parameter; any other shape is refused whole (and
        // noted), the defaults stay.
        if (!r.IsArray() || r.DimCount() != 2 || r.LowBound(1) > 0 || r.HighBound(1) < 1) {
            WriteAlertLog("BaseGene",
                          "GetSysInfo(" + company + "): the answer is no table of names and values", "M");
            return {};
        }
        if (!FSysInfo) FSysInfo = std::make_unique<rt::TStringList>();
        for (int i = r.LowBound(2); i <= r.HighBound(2); ++i) {
            const std::string name = rt::VarToStr(r(0, i));
            // Entries whose name is blank are skipped.
            if (!name.empty()) FSysInfo->SetValue(name, rt::VarToStr(r(1, i)));
        }
        return {};
    }
    std::string result;
    try {
        if (FSysInfo) result = FSysInfo->Values(Name);
    } catch (const std::exception&) {
        result.clear();
    }
    // Only with this edition switch, and only when the company left the parameter empty, are the
    // item-category names supplied here. Sys007 to Sys009 pick entries 0 to 2 by their last digit,
    // and Sys010 picks the fourth: sys008 becomes SYS008, and '8' - '7' = 1 gives the second name.
    // Code page 437 selects the English names.
    if (edition::ItemCategoryNames && result.empty()) {
        const std::string upper = rt::UpperCase(Name);
        static const char* const kChinese[] = {"商品分类方式一", "商品分类方式二", "商品分类方式三",
                                               "商品分类方式四"};
        static const char* const kEnglish[] = {"Inv.Cate.1", "Inv.Cate.2", "Inv.Cate.3", "Inv.Cate.4"};
        if (upper.size() == 6 && upper.compare(0, 5, "SYS00") == 0 && upper[5] >= '7' && upper[5] <= '9')
            return (FForm.GetLangCodePage() == "437" ? kEnglish : kChinese)[upper[5] - '7'];
        if (upper == "SYS010") return FForm.GetLangCodePage() == "437" ? kEnglish[3] : kChinese[3];
    }
    // The stored text is in the database's code page and is converted here when the form shows
    // converted texts.
    return rt::VarToStr(FromDBWhenShown(rt::Variant(result)));
}

int THostServices::DateStyle() {
    // Blank or non-numeric text yields style 1.
    return rt::StrToIntDef(rt::Trim(SysParam("Sys001")), 1);
}

std::string THostServices::DateSeparator() {
    const std::string sep = SysParam("Sys002");
    return sep.empty() ? "/" : sep;
}

std::string THostServices::MessageText(const std::string& Type, const std::string& Number) const {
    // Without a host object, a built-in notice naming Type and Number replaces the message; it
    // still goes through FromDB like the host's text.
    const rt::Variant text =
        FApp.AsDispatch() ? rt::OleCall(FApp, "GetMessage", {Type, Number})
                          : rt::Variant(rt::Format("Can not Get Message\rType= %s, ID= %s ", {Type, Number}));
    // The host's texts are in the database's code page.
    return rt::VarToStr(FForm.QvConverter ? FForm.QvConverter->FromDB(text) : text);
}

bool THostServices::Query(const std::string& Table, const std::string& Key, const rt::Variant& Params,
                          rt::Variant& Result, bool UseQuery) {
    // Parameters are sent in the database's code page.
    const rt::Variant params = FForm.QvConverter ? FForm.QvConverter->ToDB(Params) : Params;
    bool ok = false;
    // Without a validator ok stays false, but Result is still passed through the conversion below.
    if (FValidator.AsDispatch()) {
        try {
            rt::OleSet(FValidator, "ProductID", rt::Variant(FForm.ProductID()));
            rt::OleSet(FValidator, "BaseLimited", rt::Variant(FForm.BaseLimited()));
        } catch (const std::exception&) {
            // An older validator without these properties still answers.
        }
        try {
            // Result is passed by reference for the validator to fill; UseQuery chooses between
            // QueryData and CheckValue.
            ok = rt::OleCall(FValidator, UseQuery ? "QueryData" : "CheckValue",
                             {Table, Key, FForm.DbName(), params, rt::OleArg::ByRef(Result)})
                     .AsBoolean();
        } catch (const std::exception&) {
            ok = false;
        }
    }
    Result = FromDBWhenShown(Result);
    return ok;
}

void THostServices::CounterValue(const std::string& Name, const rt::Variant& Arg, rt::Variant& Result) {
    Result = rt::Variant();
    if (!FCounter.AsDispatch()) return;
    try {
        // The name is upper-cased, and the company and database go along as a two-element array.
        Result = rt::OleCall(FCounter, "GetCounter",
                             {rt::UpperCase(Name), Arg,
                              rt::VarArrayOf({rt::Variant(FForm.CompanyID()), rt::Variant(FForm.DbName())})});
    } catch (const std::exception&) {
        Result = rt::Variant();
    }
    Result = FromDBWhenShown(Result);
}

void THostServices::Lookup(const std::string& Table, const std::string& Key, const rt::Variant& Params,
                           const std::string& Filter, bool Multi, rt::Variant& Result) {
    // Only an empty or null look-up window is caught here; a call that fails lands in the catch
    // below.
    if (FF2Window.IsEmpty() || FF2Window.IsNull()) {
        Result = rt::Variant();
        return;
    }
    TCodeConverter* converter = FForm.QvConverter;
    const rt::Variant params = converter ? converter->ToDB(Params) : Params;
    const rt::Variant filter = converter ? converter->ToDB(rt::Variant(Filter)) : rt::Variant(Filter);
    const TServerLink& server = FForm.Server();
    // The request is positional: seventeen entries in this order, with Params and Filter converted
    // to the database's code page first.
    std::vector<rt::Variant> request{rt::Variant(Table),
                                     rt::Variant(Key),
                                     params,
                                     rt::Variant(Multi),
                                     rt::Variant(rt::VarToStr(filter)),
                                     rt::Variant(FForm.CompanyID()),
                                     rt::Variant(FForm.DbName()),
                                     rt::Variant(static_cast<long long>(FForm.Handle())),
                                     rt::Variant(1),
                                     rt::Variant(false),
                                     rt::Variant(FForm.ProductID()),
                                     rt::Variant(""),
                                     rt::Variant(""),
                                     rt::Variant(""),
                                     rt::Variant(rt::Utf16ToUtf8(server.BaseLimited())),
                                     rt::Variant(server.RightFlag8()),
                                     rt::Variant(server.RightFlag7())};
    // This edition appends the host object and the user id as entries eighteen and nineteen.
    if constexpr (edition::LookupCarriesHost) {
        request.push_back(FApp);
        request.push_back(rt::Variant(FForm.UserID()));
    }
    try {
        Result = rt::OleCall(FF2Window, "F2GetData", {rt::VarArrayOf(request)});
    } catch (const std::exception&) {
        Result = rt::Variant();
    }
    Result = FromDBWhenShown(Result);
}

void THostServices::PickDate(const std::string& Text, std::string& Result) {
    Result.clear();
    if (FF2Window.IsEmpty() || FF2Window.IsNull()) return;
    const int style = DateStyle();
    // Text of exactly eight characters is offered as it is; anything else offers today's date in
    // style 1 with no separator.
    const std::string offered = Text.size() == 8 ? Text : FormatDateStyle(1, "", rt::Date());
    std::string answer;
    try {
        // The first flag is true for date styles 4 and 5.
        answer = rt::Trim(rt::VarToStr(rt::OleCall(
            FF2Window, "ShowInputDay",
            {rt::VarArrayOf({rt::Variant(style > 3), rt::Variant(offered), rt::Variant(FForm.DbName())})})));
    } catch (const std::exception&) {
        answer.clear();
    }
    const rt::TDateTime picked = YMDToDate(answer);
    // Cancelled, or an answer that is no date: the text stays as typed.
    if (answer.empty() || picked.Val == 0) {
        Result = Text;
        return;
    }
    // The picked date is written in the company's date style and separator.
    Result = FormatDateFieldText(style, DateSeparator(), picked);
}

std::string THostServices::PickPhrase() {
    if (!FF2Window.AsDispatch()) return {};
    rt::Variant phrase;
    try {
        phrase = rt::OleCall(
            FF2Window, "GetPhrase",
            {FForm.UserID(), FForm.DbName(), rt::Variant(static_cast<long long>(FForm.Handle()))});
    } catch (const std::exception&) {
        phrase = rt::Variant();
    }
    return rt::VarToStr(FromDBWhenShown(phrase));
}

void THostServices::CallHelp(const std::string& Group, const std::string& Topic) {
    try {
        rt::OleCall(FApp, "CallHelp", {rt::VarArrayOf({rt::Variant(Group), rt::Variant(Topic)})});
    } catch (const std::exception&) {
        // No help without a host; the topic is still the program's.
    }
}

} // namespace kvx
