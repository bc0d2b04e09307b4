// Condition schemes: the user's saved sets of condition values for this program, kept by the application
// server and shown in the list view of the scheme panel.
#include "BaseGene.h"
#include "automation/Dispatch.h"
#include "core/DateTime.h"
#include "data/ClientDataSet.h"
#include "data/SocketConnection.h"
#include "i18n/CodeConverter.h"
#include "os/CodePage.h"
#include "rtti/PropInfo.h"
#include "support/LibStrs.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Menus.h"

#include <utility>

namespace kvx {
namespace {

// The longest name a rename accepts, counted by SchemeNameBytes; a name of ten characters that
// each count two bytes is the longest of that kind.
constexpr size_t kMaxSchemeNameBytes = 20;

// The hourglass while a scheme operation runs; the default cursor afterwards, whatever happens.
class THourGlass {
public:
    THourGlass() { rt::Screen->SetCursor(rt::crHourGlass); }
    ~THourGlass() { rt::Screen->SetCursor(rt::crDefault); }
    // Copying is deleted so that each guard resets the cursor once, when its own scope ends.
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;
};

// One scheme row as the list shows it.
struct TSchemeRow {
    // Name has already passed through FromDB; Created is a display date, or empty when the stored
    // date gave none.
    std::string Name;
    std::string Created;
};

} // namespace

// Measures a name in the interface's code page, taking 936 when GetLangCodePage gives no number.
// For 936 and 950 it converts the text and returns the converted length. If that conversion
// throws, or for any other code page, it counts the UTF-8 text instead.
size_t TfrmBaseGene::SchemeNameBytes(const std::string& Text) const {
    const int codePage = rt::StrToIntDef(GetLangCodePage(), 936);
    try {
        if (codePage == 936 || codePage == 950) return rt::Utf8ToCodePage(Text, codePage).size();
    } catch (const std::exception&) {
        // Counted below.
    }
    // A code page without double-byte characters: every character beyond ASCII counts two, as it
    // would in the Chinese code pages.
    size_t bytes = 0;
    // Continuation bytes (10xxxxxx) count nothing and each lead byte counts two. For example, "ab"
    // followed by two three-byte characters counts 1 + 1 + 2 + 2 = 6.
    for (size_t i = 0; i < Text.size(); ++i) {
        const auto c = static_cast<unsigned char>(Text[i]);
        if (c < 0x80)
            ++bytes;
        else if ((c & 0xC0) != 0x80)
            bytes += 2;
    }
    return bytes;
}

// Reads the captions from the list view itself, so it includes renames made in place since the
// last load. Without a list it returns an empty vector.
std::vector<std::string> TfrmBaseGene::SchemeNames() const {
    std::vector<std::string> names;
    if (!lstCondition) return names;
    for (int i = 0; i < lstCondition->Items()->Count(); ++i)
        names.push_back(lstCondition->Items()->Item(i)->Caption());
    return names;
}

// Returns false, changing nothing, when there is no server dispatch, list or dataset. Otherwise it
// asks the server to LoadTable for this user and program, reopens ClientDataSet1 to take the new
// rows, and rebuilds the list from them.
bool TfrmBaseGene::LoadSchemeList() {
    if (!FAppServer.AsDispatch() || !lstCondition || !ClientDataSet1) return false;
    const auto fromDB = [this](const std::string& Text) {
        return rt::VarToStr(QvConverter ? QvConverter->FromDB(rt::Variant(Text)) : rt::Variant(Text));
    };
    rt::TListItems* items = lstCondition->Items();
    items->BeginUpdate();
    // Made after BeginUpdate, so the default cursor comes back on every exit, including the
    // rethrow below.
    THourGlass hourGlass;
    try {
        // The rows are read in full before the list changes: a server that fails half-way leaves the
        // list showing what it showed before.
        rt::OleCall(FAppServer, "LoadTable",
                    {rt::VarArrayOf({rt::Variant(FUserID), rt::Variant(FProgramID)})});
        ClientDataSet1->Close();
        ClientDataSet1->Open();
        ClientDataSet1->First();
        std::vector<TSchemeRow> rows;
        // The loop stops after RecordCount rows or at Eof, whichever comes first.
        const int count = ClientDataSet1->RecordCount();
        rows.reserve(static_cast<size_t>(count));
        rt::TField& name = ClientDataSet1->FieldByName("NCONDITION");
        rt::TField& created = ClientDataSet1->FieldByName("CREATE_DATE");
        for (int i = 0; i < count && !ClientDataSet1->Eof(); ++i) {
            // A CREATE_DATE that YMDToDate turns into 0 shows as an empty date column.
            const rt::TDateTime date = YMDToDate(created.AsString());
            rows.push_back({fromDB(name.AsString()), date != 0 ? rt::DateToStr(date) : std::string()});
            ClientDataSet1->Next();
        }
        // The user's view style is saved here and put back once every row has been inserted.
        const rt::TViewStyle style = lstCondition->ViewStyle();
        lstCondition->SetViewStyle(rt::vsList);
        items->Clear();
        for (TSchemeRow& row : rows) {
            // Each row goes at the end of the list, so the list keeps the dataset's order, and
            // every item gets image 0.
            rt::TListItem* item = items->Insert(items->Count(), row.Name, {row.Created});
            item->SetImageIndex(0);
        }
        lstCondition->SetViewStyle(style);
        items->EndUpdate();
        return true;
    } catch (const std::exception& e) {
        items->EndUpdate();
        // Every failure leaves as rt::Exception: a platform exception keeps its Message, any other
        // exception carries its what() text. EndUpdate has already balanced the BeginUpdate.
        const auto* platform = dynamic_cast<const rt::Exception*>(&e);
        throw rt::Exception(platform ? platform->Message() : std::string(e.what()));
    }
}

// Passes InsertConTable a seven-element array by reference: the name and values converted for the
// database, the user, today's date in date style 1, the program, the property list and Replace. It
// returns true only when the answer is an empty text. It never throws: any failure becomes
// FSchemeError and false.
bool TfrmBaseGene::StoreConditionScheme(const std::string& PropList, const std::string& Values,
                                        const std::string& SchemeName, bool Replace) {
    const auto toDB = [this](const std::string& Text) {
        return QvConverter ? QvConverter->ToDB(rt::Variant(Text)) : rt::Variant(Text);
    };
    // Cleared first, so that a save that succeeds leaves SchemeError empty.
    FSchemeError.clear();
    try {
        if (!FAppServer.AsDispatch()) throw rt::Exception("No application server");
        rt::Variant scheme = rt::VarArrayCreate({0, 6});
        scheme[0] = toDB(SchemeName);
        scheme[1] = rt::Variant(FUserID);
        scheme[2] = rt::Variant(FormatDateStyle(1, "", rt::Date()));
        scheme[3] = rt::Variant(FProgramID);
        scheme[4] = rt::Variant(PropList);
        scheme[5] = toDB(Values);
        scheme[6] = rt::Variant(Replace);
        const rt::Variant answer = rt::OleCall(FAppServer, "InsertConTable", {rt::OleArg::ByRef(scheme)});
        // Only a text answers: anything else is no acknowledgement.
        if (!answer.IsText()) throw rt::Exception("Unexpected answer of InsertConTable");
        const std::string text = rt::VarToStr(answer);
        if (!text.empty()) throw rt::Exception(text);
        return true;
    } catch (const std::exception& e) {
        const auto* platform = dynamic_cast<const rt::Exception*>(&e);
        FSchemeError = platform ? platform->Message() : std::string(e.what());
        if (FSchemeError.empty()) FSchemeError = "InsertConTable failed";
        return false;
    }
}

// Rebuilds two columns from the language texts, falling back to the built-in captions: the name
// right-justified, the creation date left-justified, both at header width.
void TfrmBaseGene::SetupSchemeColumns() {
    if (!lstCondition) return;
    rt::TListColumns* columns = lstCondition->Columns();
    columns->Clear();
    const auto addColumn = [&](const char* key, const char* fallback, rt::TAlignment alignment) {
        std::string caption;
        GetLangText("TfrmBaseGene", key, caption, true, fallback);
        rt::TListColumn* column = columns->Add();
        column->SetCaption(caption);
        column->SetAlignment(alignment);
        column->SetWidth(rt::ColumnHeaderWidth);
    };
    addColumn("sProjectName", "方案名称", rt::taRightJustify);
    addColumn("sCreateTime", "创建时间", rt::taLeftJustify);
}

// Looks up the selected caption in ClientDataSet1, as the last load left it, by the converted
// name, user and program. It does nothing when no row matches. The stored values pass through
// FromDB before RestoreConditions. A failed restore shows message R 200235, and AfterSchemeOpened
// runs either way.
void TfrmBaseGene::btnOpenClick(rt::TObject*) {
    rt::TListItem* item = lstCondition ? lstCondition->Selected() : nullptr;
    if (!item || !ClientDataSet1) return;
    const rt::Variant name =
        QvConverter ? QvConverter->ToDB(rt::Variant(item->Caption())) : rt::Variant(item->Caption());
    if (!ClientDataSet1->FindKey({name, rt::Variant(FUserID), rt::Variant(FProgramID)})) return;
    const std::string props = ClientDataSet1->FieldByName("SCONDITION").AsString();
    const std::string stored = ClientDataSet1->FieldByName("VCONDITION").AsString();
    {
        THourGlass hourGlass;
        const std::string values =
            rt::VarToStr(QvConverter ? QvConverter->FromDB(rt::Variant(stored)) : rt::Variant(stored));
        if (!RestoreConditions(props, values)) ShowMessageById("R", "200235", rt::TMsgDlgButtons{});
        AfterSchemeOpened();
    }
}

// Asks for confirmation with the caption appended to the question. On Yes it calls DeleteConTable.
// A non-empty or non-text answer throws, and the list is reloaded only after a delete that
// succeeded.
void TfrmBaseGene::btnDeleteClick(rt::TObject*) {
    rt::TListItem* item = lstCondition ? lstCondition->Selected() : nullptr;
    if (!item) return;
    std::string question;
    GetLangText("TfrmBaseGene", "sDeleteProj", question, true, "确实要删除此方案吗？");
    const std::string caption = item->Caption();
    if (ShowMsg(question + caption, rt::mtConfirmation, rt::TMsgDlgButtons{rt::mbYes, rt::mbNo}) != rt::mrYes)
        return;
    const rt::Variant name = QvConverter ? QvConverter->ToDB(rt::Variant(caption)) : rt::Variant(caption);
    const rt::Variant answer =
        rt::OleCall(FAppServer, "DeleteConTable",
                    {rt::VarArrayOf({name, rt::Variant(FUserID), rt::Variant(FProgramID)})});
    const std::string text = answer.IsText() ? rt::VarToStr(answer) : "Unexpected answer of DeleteConTable";
    if (!text.empty()) throw rt::Exception(text);
    LoadSchemeList();
}

// Moving the focus to the panel runs the exit handler of the field being left, which sets
// FCheckFailed. EAbort then stops the rest of the save without showing a message.
void TfrmBaseGene::btnInsertClick(rt::TObject*) {
    // Leaving the condition field runs its check; a check that failed keeps the user at the field.
    if (pnlCondition && pnlCondition->CanFocus()) pnlCondition->SetFocus();
    if (FCheckFailed) throw rt::EAbort("");
}

// Checks an in-place rename in this order: blank after trimming, more than 20 bytes, or a caption
// another item already has. Each refusal shows its text and puts the old caption back through S.
// An unchanged name never reaches the server.
void TfrmBaseGene::lstConditionEdited(rt::TObject*, rt::TListItem* Item, std::string& S) {
    if (!Item) return;
    const std::string old = Item->Caption();
    const auto refuse = [&](const char* key, const char* fallback) {
        std::string text;
        GetLangText("TfrmBaseGene", key, text, true, fallback);
        ShowMsg(text, rt::mtError, rt::TMsgDlgButtons{rt::mbOK});
        S = old;
    };
    if (rt::Trim(S).empty()) {
        refuse("sProjNameEmpty", "方案名不可空白!");
        return;
    }
    if (SchemeNameBytes(S) > kMaxSchemeNameBytes) {
        refuse("sProjNameError", "方案名长度不可大于20!");
        return;
    }
    for (int i = 0; i < lstCondition->Items()->Count(); ++i) {
        rt::TListItem* other = lstCondition->Items()->Item(i);
        if (other != Item && other->Caption() == S) {
            refuse("sProjNameExist", "此方案名称已经存在！");
            return;
        }
    }
    if (S == old) return;
    const auto toDB = [this](const std::string& Text) {
        return QvConverter ? QvConverter->ToDB(rt::Variant(Text)) : rt::Variant(Text);
    };
    const rt::Variant user(FUserID), program(FProgramID);
    rt::Variant from = rt::VarArrayOf({toDB(old), user, program});
    rt::Variant to = rt::VarArrayOf({toDB(S), user, program});
    std::string text;
    // A thrown failure and a non-empty answer both end in text, so the user sees the rename-failed
    // message, with the old caption restored, before the server's text is thrown.
    try {
        const rt::Variant answer =
            rt::OleCall(FAppServer, "ChangeConName", {rt::OleArg::ByRef(from), rt::OleArg::ByRef(to)});
        text = answer.IsText() ? rt::VarToStr(answer) : "Unexpected answer of ChangeConName";
    } catch (const rt::Exception& e) {
        text = e.Message().empty() ? "ChangeConName failed" : e.Message();
    }
    if (!text.empty()) {
        refuse("sFailedRename", "更改方案名失败!");
        throw rt::Exception(text);
    }
    // Renames the dataset row too, so btnOpenClick's FindKey finds the scheme under its new name
    // without a reload.
    if (ClientDataSet1 && ClientDataSet1->FindKey({toDB(old), user, program})) {
        ClientDataSet1->Edit();
        ClientDataSet1->FieldByName("NCONDITION").SetAsVariant(toDB(S));
        ClientDataSet1->Post();
    }
}

void TfrmBaseGene::lstConditionKeyDown(rt::TObject*, rt::Word&, rt::TShiftState) {}

// Advances the tag through 0..3 and calls the published handler named after it. For example, tag 3
// wraps to 0 and runs ViewIconExecute. Nothing runs when no such method is found.
void TfrmBaseGene::ToolButton1Click(rt::TObject* Sender) {
    static const char* const kViews[] = {"ViewIcon", "ViewSmallIcon", "ViewList", "ViewReport"};
    ToolButton1->SetTag((ToolButton1->Tag() + 1) % 4);
    const rt::TMethod handler =
        rt::FindPublishedMethod(this, std::string(kViews[ToolButton1->Tag()]) + "Execute");
    const rt::TNotifyEvent view(handler);
    if (view.Assigned()) view(Sender);
}

// Style is cast to TViewStyle between BeginUpdate and EndUpdate. The given menu item, when there
// is one, is then checked.
void TfrmBaseGene::SetSchemeViewStyle(int Style, rt::TMenuItem* Item) {
    if (!lstCondition) return;
    lstCondition->Items()->BeginUpdate();
    lstCondition->SetViewStyle(static_cast<rt::TViewStyle>(Style));
    lstCondition->Items()->EndUpdate();
    if (Item) Item->SetChecked(true);
}

void TfrmBaseGene::ViewIconExecute(rt::TObject*) {
    SetSchemeViewStyle(rt::vsIcon, N7);
}

void TfrmBaseGene::ViewSmallIconExecute(rt::TObject*) {
    SetSchemeViewStyle(rt::vsSmallIcon, N8);
}

void TfrmBaseGene::ViewListExecute(rt::TObject*) {
    SetSchemeViewStyle(rt::vsList, N9);
}

void TfrmBaseGene::ViewReportExecute(rt::TObject*) {
    SetSchemeViewStyle(rt::vsReport, N10);
}

} // namespace kvx
