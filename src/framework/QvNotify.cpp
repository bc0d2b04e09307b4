/*
 * Fills the notification dialog's grid from a recipient list, lets the user edit rows and pick
 * recipients, and writes the rows back as a list when the dialog is confirmed. ShowNotifyDialog
 * creates the dialog, calls LoadRecipients, shows it modally and takes ResultXml only on OK.
 * Reading and picking both rely on FUserTypeLine, set in FormCreate, the single entry of the type
 * column. Picks come from the job form's look-up or, in portal mode, from FetchPortalUsers and the
 * portal user dialog. Both end in TakeRecipient, which writes into the grid's current row.
 */
#include "framework/QvNotify.h"

#include "controls/StringAlignGrid.h"
#include "core/SysUtils.h"
#include "core/Utf8.h"
#include "framework/BaseGene.h"
#include "framework/PortalUser.h"
#include "support/PortalAnswer.h"
#include "support/RecipientList.h"
#include "support/WebService.h"
#include "support/XmlDoc.h"
#include "ui/Backend.h"
#include "ui/Buttons.h"
#include "ui/Dialogs.h"

#include <algorithm>
#include <map>

namespace kvx {
namespace {

const char* const kDeclaration = R"(<?xml version="1.0" encoding="GB2312"?>)";
const char* const kPortalError = "Call portal webservice error! ";

// The first character of a text (a whole UTF-8 sequence).
std::string FirstChar(const std::string& text) {
    if (text.empty()) return {};
    size_t pos = 0;
    // DecodeUtf8 moves pos past the first sequence, and the max with 1 keeps at least one byte
    // should it not move. For "5.Portal用户" the result is "5", the value written to and compared
    // with the Type attribute.
    rt::DecodeUtf8(text, pos);
    return text.substr(0, std::max<size_t>(pos, 1));
}

} // namespace

// The user ID is escaped because it goes inside a quoted attribute; the rest of the element is
// fixed text.
std::string DefaultRecipientXml(const std::string& UserID) {
    return std::string(kDeclaration) + "<Root><R1 ID=\"" + XmlAttrEscape(UserID) +
           R"(" Name="" Type="5" Msg="YNN"/></Root>)";
}

KVRT_PUBLISHED(TfrmNotify) {
    P.Field("grReceive", &TfrmNotify::grReceive);
    P.Field("BitBtn1", &TfrmNotify::BitBtn1);
    P.Field("BitBtn2", &TfrmNotify::BitBtn2);
    P.Method<&TfrmNotify::FormCreate>("FormCreate");
    P.Method<&TfrmNotify::FormKeyDown>("FormKeyDown");
    P.Method<&TfrmNotify::BitBtn1Click>("BitBtn1Click");
    P.Method<&TfrmNotify::grReceiveEditButtonClick>("grReceiveEditButtonClick");
    P.Method<&TfrmNotify::grReceiveKeyDown>("grReceiveKeyDown");
    P.Method<&TfrmNotify::grReceiveShowHintCell>("grReceiveShowHintCell");
}

TfrmBaseGene* TfrmNotify::JobForm() const {
    return dynamic_cast<TfrmBaseGene*>(Owner());
}

void TfrmNotify::FormCreate(rt::TObject* Sender) {
    TQVForm::FormCreate(Sender);
    // Portal mode needs both the "Y" setting and a web-service address; otherwise the type line is
    // the system-user one.
    const bool portal = FStartupPortal == "Y" && !FPortalWsUrl.empty();
    // The line's first character is the type the recipient list stores; the rest is words.
    GetLangText("TfrmNotify", portal ? "sUserType5" : "sUserType1", FUserTypeLine, true,
                portal ? "5.Portal用户" : "1.系统用户");
    if (grReceive) {
        static const int widths[ColumnCount] = {47, 50, 80, 133, 68, 33, 32, 32};
        grReceive->SetColCount(ColumnCount);
        for (int c = 0; c < ColumnCount; ++c) grReceive->SetColWidths(c, widths[c]);
        // Column ID gets an edit button, handled by grReceiveEditButtonClick. The type column gets
        // a pick list holding only FUserTypeLine, and the three delivery columns get check boxes
        // with the values Y and N.
        grReceive->SetColumnEditButton(colID);
        grReceive->SetColumnPickList(colType, {FUserTypeLine});
        for (int c : {colMsg, colSms, colMailMsg}) grReceive->SetColumnCheckBox(c, "Y;N");
    }
    ConvertFormTexts();
    // Headers are set after ConvertFormTexts, so the language texts, already converted by
    // GetLangText, are not converted a second time. The key is "Cells" plus column and row, e.g.
    // "Cells30" for the mail-address header.
    if (grReceive) {
        static const char* const headers[ColumnCount] = {"收件人", "姓名", "手机号码", "邮箱地址",
                                                         "类型",   "消息", "短信",     "邮件"};
        for (int c = 0; c < ColumnCount; ++c) {
            std::string text;
            GetLangText("TfrmNotify", "Cells" + std::to_string(c) + "0", text, true, headers[c]);
            grReceive->SetCells(c, 0, text);
        }
        // The grid calls this handler when its columns grow; FitGrid also calls it directly.
        grReceive->OnColumnsWidened = rt::Handler<&TfrmNotify::GridColumnsWidened>(this);
        FitGrid();
    }
}

void TfrmNotify::FitGrid() {
    if (!grReceive) return;
    grReceive->FitColumns();
    GridColumnsWidened(grReceive);
}

void TfrmNotify::GridColumnsWidened(rt::TObject*) {
    // The grid follows the dialog's width (anchored on both sides), the buttons its right edge.
    const int missing = grReceive->ColumnsWidth() - grReceive->ClientWidth();
    const int room = rt::Backend().ScreenWidth() - Width();
    if (missing > 0 && room > 0) SetClientWidth(ClientWidth() + std::min(missing, room));
}

void TfrmNotify::LoadRecipients(const std::string& Xml) {
    if (!grReceive) return;
    // The editor is closed and the grid reset to the header plus one blank row before parsing. A
    // list that fails to parse therefore leaves that one blank row.
    grReceive->SetEditorMode(false);
    grReceive->SetRowCount(2);
    for (int c = 0; c < grReceive->ColCount(); ++c) grReceive->SetCells(c, 1, "");
    // The R elements by their numbers (the first of a number wins), in the order of the numbers.
    std::map<long, TRecipient> recipients;
    std::string error;
    if (!ReadRecipientList(Xml, recipients, error)) return;
    // Row 0 is the header; one data row stays even with no recipients.
    grReceive->SetRowCount(std::max<int>(2, static_cast<int>(recipients.size()) + 1));
    int row = 0;
    for (const auto& [number, r] : recipients) {
        ++row;
        grReceive->SetCells(colID, row, r.Attr("ID"));
        grReceive->SetCells(colName, row, r.Attr("Name"));
        if (r.Has("Mob")) grReceive->SetCells(colMob, row, r.Attr("Mob"));
        if (r.Has("Mail")) grReceive->SetCells(colMail, row, r.Attr("Mail"));
        const std::string type = r.Attr("Type");
        // A Type is shown only when it equals the type line's first character; any other type
        // leaves the cell empty.
        if (!type.empty() && FirstChar(FUserTypeLine) == type)
            grReceive->SetCells(colType, row, FUserTypeLine);
        const std::string msg = r.Attr("Msg");
        // The Msg characters map in order to the message, text-message and mail columns. A short
        // or missing Msg leaves the rest unticked, e.g. "Y" ticks only the message column.
        for (int i = 0; i < 3; ++i)
            grReceive->SetCells(colMsg + i, row,
                                i < static_cast<int>(msg.size()) && msg[i] == 'Y' ? "Y" : "");
    }
    FitGrid();
}

std::string TfrmNotify::BuildRecipientXml() {
    // "N" is returned without a grid, when the empty document cannot be built, and when no row has
    // a recipient.
    if (!grReceive) return "N";
    TXMLDocument doc = LoadXMLText(std::string(kDeclaration) + "<Root/>");
    pugi::xml_node root = doc ? doc->document_element() : pugi::xml_node();
    if (!root) return "N";
    int written = 0;
    for (int row = 1; row < grReceive->RowCount(); ++row) {
        const std::string id = grReceive->Cells(colID, row);
        // Rows whose ID is blank after trimming are skipped, but a kept ID is written untrimmed.
        // Numbering counts only written rows, so filled rows 1 and 3 become R1 and R2.
        if (rt::Trim(id).empty()) continue;
        pugi::xml_node element = root.append_child(("R" + std::to_string(++written)).c_str());
        SetAttr(element, "ID", id);
        SetAttr(element, "Name", grReceive->Cells(colName, row));
        if (const std::string mob = grReceive->Cells(colMob, row); !mob.empty()) SetAttr(element, "Mob", mob);
        if (const std::string mail = grReceive->Cells(colMail, row); !mail.empty())
            SetAttr(element, "Mail", mail);
        if (const std::string type = FirstChar(grReceive->Cells(colType, row)); !type.empty())
            SetAttr(element, "Type", type);
        std::string msg;
        // Msg always has three characters: Y for a cell holding exactly "Y", else N. Ticks in the
        // message and mail columns give "YNY".
        for (int c : {colMsg, colSms, colMailMsg}) msg += grReceive->Cells(c, row) == "Y" ? 'Y' : 'N';
        SetAttr(element, "Msg", msg);
    }
    if (written == 0) return "N";
    // The declaration is put in front of the root's text, giving the list its header line.
    return std::string(kDeclaration) + XMLText(root);
}

std::string TfrmNotify::CallPortal(const std::string& Address, const std::string& Method,
                                   const std::string& Request) {
    return CallWebService(Address, Method, Request);
}

void TfrmNotify::ShowPortalError(const std::string& Text) {
    rt::ShowMessage(Text);
}

std::string TfrmNotify::FetchPortalUsers() {
    if (FPortalWsUrl.empty()) return {};
    TfrmBaseGene* job = JobForm();
    const std::string user = job ? job->UserID() : std::string();
    const std::string company = job ? job->CompanyID() : std::string();
    // The request carries the job form's user and company, both empty when the owner is not a job
    // form, and the system code page.
    const std::string request = PortalUsersRequest(user, company, GetSysCodePage());
    std::string answer;
    // Only std::exception is caught; the failure is shown and an empty answer returned.
    try {
        answer = CallPortal(FPortalWsUrl, PortalUsersMethod, request);
    } catch (const std::exception& e) {
        ShowPortalError(kPortalError + std::string(e.what()) + "\n\rResult:" + answer);
        return {};
    }
    if (answer.empty()) return {};
    std::vector<TPortalUser> users;
    std::string error;
    // The answer is parsed here only to check it; the unparsed text is returned, and PickRecipient
    // parses it again.
    if (!ReadPortalUsers(answer, users, error)) {
        ShowPortalError(kPortalError + std::string("\n\r") + error);
        return {};
    }
    return answer;
}

void TfrmNotify::TakeRecipient(const std::string& ID, const std::string& Name, const std::string* Mob,
                               const std::string* Mail) {
    // A null Mob or Mail keeps that cell as it is, while an empty string clears it. Only the
    // message column is ticked; the text-message and mail ticks keep their values.
    const int row = grReceive->Row();
    grReceive->SetCells(colID, row, ID);
    grReceive->SetCells(colName, row, Name);
    if (Mob) grReceive->SetCells(colMob, row, *Mob);
    if (Mail) grReceive->SetCells(colMail, row, *Mail);
    grReceive->SetCells(colType, row, FUserTypeLine);
    grReceive->SetCells(colMsg, row, "Y");
    FitGrid();
    // An open editor shows what the cell now holds.
    if (grReceive->EditorMode()) {
        grReceive->SetEditorMode(false);
        grReceive->SetEditorMode(true);
    }
}

void TfrmNotify::PickRecipient() {
    // Nothing happens on a header row.
    if (!grReceive || grReceive->Row() < grReceive->FixedRows()) return;
    // Any setting but "Y" uses the job form's look-up. "Y" always takes the portal path, which
    // picks nothing without a portal address because FetchPortalUsers then returns empty.
    if (FStartupPortal != "Y") {
        TfrmBaseGene* job = JobForm();
        if (!job) return;
        rt::Variant result;
        job->F2Lookup("KVXMA", "04", rt::Variant(), "", false, result);
        // The look-up answer must be a one-dimensional array whose first element is again a
        // one-dimensional array. Anything else, or an empty answer, picks nothing.
        if (!result.IsArray() || rt::VarArrayDimCount(result) != 1) return;
        const int lo = rt::VarArrayLowBound(result, 1);
        if (rt::VarArrayHighBound(result, 1) < lo) return;
        const rt::Variant first = result[lo];
        if (!first.IsArray() || rt::VarArrayDimCount(first) != 1) return;
        const int flo = rt::VarArrayLowBound(first, 1);
        const int fhi = rt::VarArrayHighBound(first, 1);
        // Elements count from the inner array's low bound: 0 ID, 1 name, 2 mobile, 3 mail. Missing
        // ones are empty, so a two-element answer clears the mobile and mail cells, since pointers
        // to them are passed.
        auto element = [&](int i) { return flo + i <= fhi ? rt::VarToStr(first[flo + i]) : std::string(); };
        const std::string mob = element(2);
        const std::string mail = element(3);
        TakeRecipient(element(0), element(1), &mob, &mail);
        return;
    }
    const std::string answer = FetchPortalUsers();
    if (answer.empty()) return;
    std::vector<TPortalUser> users;
    std::string error;
    ReadPortalUsers(answer, users, error);
    std::vector<rt::Variant> pairs;
    for (const TPortalUser& user : users)
        pairs.push_back(rt::VarArrayOf({rt::Variant(user.Id), rt::Variant(user.Name)}));
    // An empty user list becomes an empty array with bounds 0 to -1, so the dialog still opens.
    rt::Variant array = pairs.empty() ? rt::VarArrayCreate({0, -1}) : rt::VarArrayOf(pairs);
    rt::Variant selected;
    if (!ShowPortalUserDialog(this, array, selected) || !selected.IsArray()) return;
    // Elements 0 and 1 of the selection become ID and name; the mobile and mail cells stay as they
    // are.
    TakeRecipient(rt::VarToStr(selected[0]), rt::VarToStr(selected[1]), nullptr, nullptr);
}

void TfrmNotify::GridF2() {
    // Used by both the F2 key and the edit button; only column ID on a data row opens a pick.
    if (grReceive->Col() == colID && grReceive->Row() >= grReceive->FixedRows()) PickRecipient();
}

void TfrmNotify::FormKeyDown(rt::TObject*, rt::Word& Key, rt::TShiftState) {
    if (Key == rt::VK_F2 && grReceive && ActiveControl() == grReceive) {
        // Key is set to 0 so the handled key goes no further.
        Key = 0;
        GridF2();
    }
}

void TfrmNotify::grReceiveEditButtonClick(rt::TObject*) {
    GridF2();
}

void TfrmNotify::grReceiveKeyDown(rt::TObject*, rt::Word& Key, rt::TShiftState Shift) {
    // Down without modifiers on the last row appends a row and moves to it; Ctrl+Delete removes
    // the current row.
    if (Key == rt::VK_DOWN && Shift.Empty() && grReceive->Row() == grReceive->RowCount() - 1) {
        Key = 0;
        grReceive->AppendRow();
        grReceive->SetRow(grReceive->RowCount() - 1);
    } else if (Key == rt::VK_DELETE && Shift.Contains(rt::ssCtrl)) {
        Key = 0;
        grReceive->RemoveRow(grReceive->Row());
    }
}

void TfrmNotify::grReceiveShowHintCell(rt::TObject*, int ACol, int, std::string& HintStr, bool& CanShow) {
    // The hint is shown only on column ID.
    CanShow = ACol == colID;
    if (CanShow) GetLangText("TfrmNotify", "sRecipientHint", HintStr, true, "[F2]系统用户开窗");
}

void TfrmNotify::BitBtn1Click(rt::TObject*) {
    // Editing ends first, so text still in the editor is in the cell that BuildRecipientXml reads.
    if (grReceive && grReceive->EditorMode()) grReceive->SetEditorMode(false);
    FResultXml = BuildRecipientXml();
    SetModalResult(rt::mrOk);
}

std::string ShowNotifyDialog(rt::TComponent* Owner, const std::string& Xml, const std::string& StartupPortal,
                             const std::string& PortalWsUrl) {
    // The list passed in is returned unless OK closes the dialog; the owned pointer destroys the
    // dialog on every way out.
    std::string result = Xml;
    rt::TOwnedPtr<TfrmNotify> dialog(rt::New<TfrmNotify>(Owner, StartupPortal, PortalWsUrl));
    dialog->LoadRecipients(Xml);
    if (dialog->ShowModal() == rt::mrOk) result = dialog->ResultXml();
    return result;
}

} // namespace kvx
