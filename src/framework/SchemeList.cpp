/*
 * Keeps the form's list of saved condition schemes, per user and program, in step with the
 * application server. Load calls LoadTable, reopens ClientDataSet1 and refills lstCondition from
 * it. OpenSelected and Rename later find rows in that data set by scheme name, user and program,
 * so they need a Load first. Store, DeleteSelected and Rename call InsertConTable, DeleteConTable
 * and ChangeConName; an empty text answer means success and any other text is the error. Names and
 * values pass through QvConverter's ToDB and FromDB when a converter exists and go unchanged
 * otherwise.
 */
#include "framework/SchemeList.h"

#include "automation/Dispatch.h"
#include "core/DateTime.h"
#include "data/ClientDataSet.h"
#include "data/SocketConnection.h"
#include "framework/BaseGene.h"
#include "i18n/CodeConverter.h"
#include "os/CodePage.h"
#include "support/LibStrs.h"
#include "ui/ComCtrls.h"
#include "ui/Menus.h"

#include <utility>

namespace kvx {
namespace {

// Scheme names are limited to 20 bytes as NameBytes counts them: ten Chinese characters pass,
// eleven are refused.
constexpr size_t kMaxSchemeNameBytes = 20;

// The hourglass while a scheme operation runs; the default cursor afterwards, whatever happens.
class THourGlass {
public:
    THourGlass() { rt::Screen->SetCursor(rt::crHourGlass); }
    // The default cursor comes back also when an exception leaves the scope.
    ~THourGlass() { rt::Screen->SetCursor(rt::crDefault); }
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;
};

// One scheme row as the list shows it.
struct TSchemeRow {
    std::string Name;
    std::string Created;
};

// The message of an exception, the platform's own or another.
std::string MessageOf(const std::exception& e) {
    const auto* platform = dynamic_cast<const rt::Exception*>(&e);
    return platform ? platform->Message() : std::string(e.what());
}

} // namespace

size_t TSchemeList::NameBytes(const std::string& Text) const {
    // A language code page that is not a number counts as 936.
    const int codePage = rt::StrToIntDef(FForm.GetLangCodePage(), 936);
    try {
        // Only 936 and 950 are measured by conversion; a failing conversion falls through to
        // counting.
        if (codePage == 936 || codePage == 950) return rt::Utf8ToCodePage(Text, codePage).size();
    } catch (const std::exception&) {
        // Counted below.
    }
    // A code page without double-byte characters: every character beyond ASCII counts two, as it
    // would in the Chinese code pages.
    size_t bytes = 0;
    // Each ASCII byte counts one, each UTF-8 lead byte two and continuation bytes nothing, so
    // "方案A" counts 2+2+1 = 5.
    for (size_t i = 0; i < Text.size(); ++i) {
        const auto c = static_cast<unsigned char>(Text[i]);
        if (c < 0x80)
            ++bytes;
        else if ((c & 0xC0) != 0x80)
            bytes += 2;
    }
    return bytes;
}

std::vector<std::string> TSchemeList::Names() const {
    std::vector<std::string> names;
    rt::TListView* list = FForm.lstCondition;
    if (!list) return names;
    for (int i = 0; i < list->Items()->Count(); ++i) names.push_back(list->Items()->Item(i)->Caption());
    return names;
}

bool TSchemeList::Load() {
    rt::TListView* list = FForm.lstCondition;
    rt::TwwClientDataSet* data = FForm.ClientDataSet1;
    // Without an application server, list or data set, nothing changes and false is returned.
    if (!FForm.AppServer().AsDispatch() || !list || !data) return false;
    TCodeConverter* converter = FForm.QvConverter;
    const auto fromDB = [converter](const std::string& Text) {
        return rt::VarToStr(converter ? converter->FromDB(rt::Variant(Text)) : rt::Variant(Text));
    };
    rt::TListItems* items = list->Items();
    // BeginUpdate comes before the hourglass and is matched by EndUpdate on both the success and
    // the error path.
    items->BeginUpdate();
    THourGlass hourGlass;
    try {
        // The rows are read in full before the list changes: a server that fails half-way leaves the
        // list showing what it showed before.
        rt::OleCall(FForm.AppServer(), "LoadTable",
                    {rt::VarArrayOf({rt::Variant(FForm.UserID()), rt::Variant(FForm.ProgramID())})});
        data->Close();
        data->Open();
        data->First();
        std::vector<TSchemeRow> rows;
        const int count = data->RecordCount();
        rows.reserve(static_cast<size_t>(count));
        rt::TField& name = data->FieldByName("NCONDITION");
        rt::TField& created = data->FieldByName("CREATE_DATE");
        // Reading stops after RecordCount rows or at the end of the data, whichever comes first.
        for (int i = 0; i < count && !data->Eof(); ++i) {
            // A creation date that YMDToDate turns into 0 shows as empty text.
            const rt::TDateTime date = YMDToDate(created.AsString());
            rows.push_back({fromDB(name.AsString()), date != 0 ? rt::DateToStr(date) : std::string()});
            data->Next();
        }
        // The view style is set to list while the items are replaced, then set back to what it
        // was.
        const rt::TViewStyle style = list->ViewStyle();
        list->SetViewStyle(rt::vsList);
        items->Clear();
        for (TSchemeRow& row : rows) {
            rt::TListItem* item = items->Insert(items->Count(), row.Name, {row.Created});
            item->SetImageIndex(0);
        }
        list->SetViewStyle(style);
        items->EndUpdate();
        return true;
    } catch (const std::exception& e) {
        items->EndUpdate();
        // Any std::exception leaves as an rt::Exception carrying the same message.
        throw rt::Exception(MessageOf(e));
    }
}

bool TSchemeList::Store(const std::string& PropList, const std::string& Values, const std::string& SchemeName,
                        bool Replace) {
    TCodeConverter* converter = FForm.QvConverter;
    const auto toDB = [converter](const std::string& Text) {
        return converter ? converter->ToDB(rt::Variant(Text)) : rt::Variant(Text);
    };
    // FError is cleared on each call and holds the message after a false return.
    FError.clear();
    try {
        if (!FForm.AppServer().AsDispatch()) throw rt::Exception("No application server");
        // The scheme goes as seven elements: name (ToDB), user, date, program, property list,
        // values (ToDB) and Replace. It is passed by reference.
        rt::Variant scheme = rt::VarArrayCreate({0, 6});
        scheme[0] = toDB(SchemeName);
        scheme[1] = rt::Variant(FForm.UserID());
        scheme[2] = rt::Variant(FormatDateStyle(1, "", rt::Date()));
        scheme[3] = rt::Variant(FForm.ProgramID());
        scheme[4] = rt::Variant(PropList);
        scheme[5] = toDB(Values);
        scheme[6] = rt::Variant(Replace);
        const rt::Variant answer =
            rt::OleCall(FForm.AppServer(), "InsertConTable", {rt::OleArg::ByRef(scheme)});
        // Only a text answers: anything else is no acknowledgement.
        if (!answer.IsText()) throw rt::Exception("Unexpected answer of InsertConTable");
        const std::string text = rt::VarToStr(answer);
        // An empty text is success; any other text is the server's error and ends up in FError.
        if (!text.empty()) throw rt::Exception(text);
        return true;
    } catch (const std::exception& e) {
        FError = MessageOf(e);
        // An exception with an empty message still leaves a text in FError.
        if (FError.empty()) FError = "InsertConTable failed";
        return false;
    }
}

void TSchemeList::SetupColumns() {
    rt::TListView* list = FForm.lstCondition;
    if (!list) return;
    rt::TListColumns* columns = list->Columns();
    // Columns are cleared first, so calling this again does not add them twice.
    columns->Clear();
    const auto addColumn = [&](const char* key, const char* fallback, rt::TAlignment alignment) {
        std::string caption;
        FForm.GetLangText("TfrmBaseGene", key, caption, true, fallback);
        rt::TListColumn* column = columns->Add();
        column->SetCaption(caption);
        column->SetAlignment(alignment);
        column->SetWidth(rt::ColumnHeaderWidth);
    };
    addColumn("sProjectName", "方案名称", rt::taRightJustify);
    addColumn("sCreateTime", "创建时间", rt::taLeftJustify);
}

void TSchemeList::OpenSelected() {
    rt::TListItem* item = FForm.lstCondition ? FForm.lstCondition->Selected() : nullptr;
    rt::TwwClientDataSet* data = FForm.ClientDataSet1;
    if (!item || !data) return;
    TCodeConverter* converter = FForm.QvConverter;
    const rt::Variant name =
        converter ? converter->ToDB(rt::Variant(item->Caption())) : rt::Variant(item->Caption());
    // A name not found in the loaded data set opens nothing.
    if (!data->FindKey({name, rt::Variant(FForm.UserID()), rt::Variant(FForm.ProgramID())})) return;
    // The property list is used as stored; only the values pass through FromDB.
    const std::string props = data->FieldByName("SCONDITION").AsString();
    const std::string stored = data->FieldByName("VCONDITION").AsString();
    THourGlass hourGlass;
    const std::string values =
        rt::VarToStr(converter ? converter->FromDB(rt::Variant(stored)) : rt::Variant(stored));
    // A failed restore shows message 200235, but AfterSchemeOpened still runs.
    if (!FForm.RestoreConditions(props, values)) FForm.ShowMessageById("R", "200235", rt::TMsgDlgButtons{});
    FForm.AfterSchemeOpened();
}

void TSchemeList::DeleteSelected() {
    rt::TListItem* item = FForm.lstCondition ? FForm.lstCondition->Selected() : nullptr;
    if (!item) return;
    std::string question;
    FForm.GetLangText("TfrmBaseGene", "sDeleteProj", question, true, "确实要删除此方案吗？");
    const std::string caption = item->Caption();
    // The question text is followed directly by the scheme name.
    if (FForm.ShowMsg(question + caption, rt::mtConfirmation, rt::TMsgDlgButtons{rt::mbYes, rt::mbNo}) !=
        rt::mrYes)
        return;
    TCodeConverter* converter = FForm.QvConverter;
    const rt::Variant name = converter ? converter->ToDB(rt::Variant(caption)) : rt::Variant(caption);
    const rt::Variant answer =
        rt::OleCall(FForm.AppServer(), "DeleteConTable",
                    {rt::VarArrayOf({name, rt::Variant(FForm.UserID()), rt::Variant(FForm.ProgramID())})});
    // Exceptions of the call and any non-empty text propagate; the list is reloaded only on
    // success.
    const std::string text = answer.IsText() ? rt::VarToStr(answer) : "Unexpected answer of DeleteConTable";
    if (!text.empty()) throw rt::Exception(text);
    FForm.LoadSchemeList();
}

void TSchemeList::Rename(rt::TListItem* Item, std::string& S) {
    if (!Item) return;
    const std::string old = Item->Caption();
    // Each refusal shows its message and puts the old name back into S.
    const auto refuse = [&](const char* key, const char* fallback) {
        std::string text;
        FForm.GetLangText("TfrmBaseGene", key, text, true, fallback);
        FForm.ShowMsg(text, rt::mtError, rt::TMsgDlgButtons{rt::mbOK});
        S = old;
    };
    if (rt::Trim(S).empty()) {
        refuse("sProjNameEmpty", "方案名不可空白!");
        return;
    }
    // Checks run in order: blank, too long, then the name of another item. The item's own name is
    // no clash, and an unchanged name then sends nothing to the server.
    if (NameBytes(S) > kMaxSchemeNameBytes) {
        refuse("sProjNameError", "方案名长度不可大于20!");
        return;
    }
    rt::TListItems* items = FForm.lstCondition->Items();
    for (int i = 0; i < items->Count(); ++i) {
        rt::TListItem* other = items->Item(i);
        if (other != Item && other->Caption() == S) {
            refuse("sProjNameExist", "此方案名称已经存在！");
            return;
        }
    }
    if (S == old) return;
    TCodeConverter* converter = FForm.QvConverter;
    const auto toDB = [converter](const std::string& Text) {
        return converter ? converter->ToDB(rt::Variant(Text)) : rt::Variant(Text);
    };
    const rt::Variant user(FForm.UserID()), program(FForm.ProgramID());
    rt::Variant from = rt::VarArrayOf({toDB(old), user, program});
    rt::Variant to = rt::VarArrayOf({toDB(S), user, program});
    std::string text;
    try {
        const rt::Variant answer =
            rt::OleCall(FForm.AppServer(), "ChangeConName", {rt::OleArg::ByRef(from), rt::OleArg::ByRef(to)});
        text = answer.IsText() ? rt::VarToStr(answer) : "Unexpected answer of ChangeConName";
    } catch (const rt::Exception& e) {
        text = e.Message().empty() ? "ChangeConName failed" : e.Message();
    }
    // On failure the user sees the rename message and S goes back to the old name, then the
    // server's text is thrown.
    if (!text.empty()) {
        refuse("sFailedRename", "更改方案名失败!");
        throw rt::Exception(text);
    }
    rt::TwwClientDataSet* data = FForm.ClientDataSet1;
    // The loaded row is renamed too, so OpenSelected finds the scheme under its new name without a
    // reload.
    if (data && data->FindKey({toDB(old), user, program})) {
        data->Edit();
        data->FieldByName("NCONDITION").SetAsVariant(toDB(S));
        data->Post();
    }
}

void TSchemeList::SetViewStyle(int Style, rt::TMenuItem* Item) {
    rt::TListView* list = FForm.lstCondition;
    if (!list) return;
    list->Items()->BeginUpdate();
    // Style is cast straight to TViewStyle, and Item, when given, is checked.
    list->SetViewStyle(static_cast<rt::TViewStyle>(Style));
    list->Items()->EndUpdate();
    if (Item) Item->SetChecked(true);
}

} // namespace kvx
