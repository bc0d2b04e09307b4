/*
 * Turns the job form into a report form: it adds output choices, a footer block and a sign-off
 * block, the system page's layout, and three actions that run now instead of being queued. The job
 * is built by the inherited BuildJobParams. GetEnvSettings, GetConditionText and GetConditionInfo
 * then append the report's own entries at matching positions, so each text pairs with its value.
 * FGenFlags is set by chkViewClick and masked by OutputOptions; it decides both what the report
 * library writes and which files are opened afterwards. Direct query runs the library and opens
 * its files, design opens the report through the queue manager, and the web action checks the
 * report site and then opens the page. FLastCode is shared by the code fields' enter, exit and F2
 * handlers, so an unchanged code is not checked again.
 */
#include "BaseRpt.h"

#include "automation/ComObj.h"
#include "automation/Dispatch.h"
#include "config/MarshalINI.h"
#include "controls/DBLabel.h"
#include "controls/F2Button.h"
#include "controls/StateControls.h"
#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "core/TimeZone.h"
#include "i18n/CodeConverter.h"
#include "kvx/Edition.h"
#include "os/Shell.h"
#include "rtti/Publish.h"
#include "support/Job.h"
#include "support/LibStrs.h"
#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Mask.h"
#include "ui/StdCtrls.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace kvx {
namespace {

// The job's texts are composed in the simplified-Chinese code page and sent as Unicode.
constexpr int kJobCodePage = 936;
// How long the web report site may take to answer the check.
constexpr long kSiteCheckSeconds = 5;

// An answer counts as found unless it is Empty or Null. An empty string or a zero is still found.
bool Found(const rt::Variant& V) {
    return !V.IsEmpty() && !V.IsNull();
}

// Element I of a record, as text; empty when the record is shorter.
std::string FieldText(const rt::Variant& Record, int I) {
    // A value that is not an array reads as empty text, as a short record does.
    if (!Record.IsArray()) return {};
    const int at = Record.LowBound() + I;
    if (at > Record.HighBound()) return {};
    return rt::VarToStr(Record[at]);
}

// Disables Button for the life of the scope and enables it again at its end, in every case.
class ButtonBusy {
public:
    // With Active false no button is held, so neither the constructor nor the destructor touches
    // its enabled state.
    ButtonBusy(rt::TControl* Button, bool Active) : FButton(Active ? Button : nullptr) {
        if (FButton) FButton->SetEnabled(false);
    }
    ~ButtonBusy() {
        if (FButton) FButton->SetEnabled(true);
    }
    ButtonBusy(const ButtonBusy&) = delete;
    ButtonBusy& operator=(const ButtonBusy&) = delete;

private:
    rt::TComponentPtr<rt::TControl> FButton;
};

// The busy window shown while the report is being opened.
class BusyWindow {
public:
    // If the busy window cannot be created or shown, FForm stays null: the action goes on without
    // a window, and the destructor does nothing.
    explicit BusyWindow(rt::TComponent* Owner) {
        try {
            FForm = rt::New<TfrmRunningWinC>(Owner);
            FForm->Show();
            FForm->SetAnimating(true);
        } catch (const std::exception&) {
            FForm = nullptr;
        }
    }
    ~BusyWindow() {
        if (!FForm) return;
        try {
            FForm->SetAnimating(false);
            FForm->Free();
        } catch (...) {
            // Closing the busy window never stops the action.
        }
    }
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

private:
    TfrmRunningWinC* FForm = nullptr;
};

// Returning the full size tells curl that every byte was taken. A smaller value would make curl
// abort the transfer with a write error.
size_t DiscardBody(char*, size_t Size, size_t Count, void*) {
    return Size * Count;
}

// A synchronous GET of Address; raises with curl's reason when the site does not answer or answers
// with an HTTP error.
void CheckSite(const std::string& Address) {
    // The answer body is thrown away. Only whether the GET succeeds matters.
    CURL* curl = curl_easy_init();
    if (!curl) throw rt::Exception("no HTTP client");
    // curl writes its own message here. The buffer starts zeroed, so when curl leaves it
    // untouched, curl_easy_strerror supplies the reason instead.
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, Address.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Timeouts are kept without signals, so the check does not depend on the process's signal
    // handling.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The whole transfer and the connection are each limited to kSiteCheckSeconds, so an
    // unresponsive site fails after about five seconds.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kSiteCheckSeconds);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kSiteCheckSeconds);
    // An HTTP status of 400 or above makes curl_easy_perform fail, so a 404 page counts as not
    // reachable just as a refused connection does.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
    const CURLcode code = curl_easy_perform(curl);
    // The handle is released before the result is checked, so the throw below cannot skip the
    // cleanup.
    curl_easy_cleanup(curl);
    if (code != CURLE_OK)
        throw rt::Exception(*error ? std::string(error) : std::string(curl_easy_strerror(code)));
}

// The report folder of the server library: $KVX_REPORT_DIR, else <installation>/Report/.
std::string ReportFolder() {
    // The environment variable wins when it is set and not empty. A slash is appended when
    // missing, so "/data/rep" becomes "/data/rep/".
    if (const char* dir = std::getenv("KVX_REPORT_DIR"); dir && *dir) {
        std::string d = dir;
        if (d.back() != '/') d += '/';
        return d;
    }
    // Next comes the client installation path, then the server's. Without either the result is
    // empty, and callers treat that as having no folder: btnQueryClick opens nothing and
    // UnusedQueryKey skips its file check.
    const TMarshalIniC client;
    if (!client.ClientPath.empty()) return client.ClientPath + "Report/";
    const TMarshalIniS server;
    return server.ServerPath.empty() ? std::string() : server.ServerPath + "Report/";
}

// The library's name of a report file: program id, request, key and layout, any character outside
// letters, digits, "_" and "-" replaced by "_".
std::string ReportFileBase(const std::string& Text) {
    std::string out = Text;
    // Each byte is handled alone. "AB.01" becomes "AB_01", and each byte of a multi-byte character
    // becomes its own "_".
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The u < 0x80 test keeps locale-dependent isalnum answers for high bytes from letting
        // them through.
        if (!(std::isalnum(u) && u < 0x80) && c != '_' && c != '-') c = '_';
    }
    return out;
}

} // namespace

// The width the system page needs: InitSystemPage's layout reaches 430 pixels from the page's left edge
// (the date style list, the footer and sign-off groups), and keeps its 8-pixel margin on the right too.
constexpr int kSystemPageWidth = 430 + 8;

TfrmBaseRpt::TfrmBaseRpt(rt::TComponent* AOwner) : TfrmBaseOpt(AOwner) {}

TfrmBaseRpt::~TfrmBaseRpt() = default;

// ---- settings, creation, showing ----------------------------------------------------------------------

void TfrmBaseRpt::InitSettings() {
    // The base settings come first; the lines below override those the report form needs.
    TfrmBaseOpt::InitSettings();
    // The current edition's job also carries the workstation's zone and the missed-run policy.
    FEnvCount = kvx::edition::ScheduleEntries ? kvx::jobenv::kScheduleCount : kvx::jobenv::kReportCount;
    FFixedConditions = 4;
    SetConditionCount(0);
    FReportKind = "R";
    FGenFlags = 1;
    // DateStyle counts from 1 and the list from 0. Style 3 selects item 2, and a style outside the
    // list selects item 0.
    if (cboDateType) {
        const int style = DateStyle() - 1;
        cboDateType->SetItemIndex(style >= 0 && style < cboDateType->Items()->Count() ? style : 0);
    }
    for (rt::TEdit* e : {edNote1, edNote2, edNote3, edSignIn1, edSignIn2, edSignIn3})
        if (e) e->SetMaxLength(255);
    // Room for the web report button (current edition).
    if constexpr (edition::WebReport) SetWidth(Width() + 80);
    // Room for every page, the system page as InitSystemPage lays it out and the periodic page's groups:
    // the form is as wide as its pages need from the start.
    WidenForPages(kSystemPageWidth);
}

void TfrmBaseRpt::FormCreate(rt::TObject* Sender) {
    TfrmBaseOpt::FormCreate(Sender);
    FExtName.clear();
    FLastCode.clear();
    // The web button is placed 15 pixels right of the period button. A period button at left 300
    // and width 75 puts it at 390.
    if (btnWebDesign && btnPeriod) btnWebDesign->SetLeft(btnPeriod->Left() + btnPeriod->Width() + 15);
}

void TfrmBaseRpt::FormShow(rt::TObject* Sender) {
    TfrmBaseOpt::FormShow(Sender);
    // F2 on a code field opens the look-up for that field.
    if (btnNote) btnNote->SetF2Control(edNoteID);
    if (btnSignIn) btnSignIn->SetF2Control(edSignInID);
    if constexpr (edition::WebReport) {
        // Any parameter value other than "N" shows the button.
        if (btnWebDesign) btnWebDesign->SetVisible(GetSysParam("SYS181") != "N");
    }
}

bool TfrmBaseRpt::SetParams(const rt::Variant& Params) {
    bool result = TfrmBaseOpt::SetParams(Params);
    // The report-specific steps run only after the base accepted the parameters. A failure in them
    // turns the result false, but direct print is still offered.
    if (result) {
        try {
            LoadNoteDefaults();
            // An "F" report carries three more conditions: font, font size and printable width.
            // GetConditionText and GetConditionInfo fill exactly these three slots.
            if (FReportKind == "F") {
                FConditionCount += 3;
                FFixedConditions += 3;
                if (btnQuery) btnQuery->SetVisible(false);
            }
            // Index 4 is deleted before index 3. Deleting 3 first would shift the old item 4 down,
            // and the second delete would remove the wrong entry.
            if (GetSysParam("SYS026") == "2" && cboDateType && cboDateType->Items()->Count() >= 5) {
                cboDateType->Items()->Delete(4);
                cboDateType->Items()->Delete(3);
            }
            ChooseFontName();
        } catch (const std::exception&) {
            result = false;
        }
        OfferDirectPrint();
    }
    // Runs whether or not the parameters were accepted, so the buttons always reflect the current
    // mode.
    UpdateActionButtons();
    return result;
}

void TfrmBaseRpt::OfferDirectPrint() {
    // The earlier edition keeps the box disabled, as the form resource has it.
    if (!chkDirectPrint || !edition::DirectPrinting) return;
    // A server that does not know the question (an older one) or cannot answer it names no printer.
    bool named = false;
    try {
        // The box is enabled only when the server answers with a name that is not blank after
        // trimming.
        named = !rt::Trim(rt::VarToStr(rt::OleCall(AppServer(), "PrinterName"))).empty();
    } catch (const std::exception&) {
        named = false;
    }
    chkDirectPrint->SetEnabled(named);
}

void TfrmBaseRpt::LoadNoteDefaults() {
    // Both buttons start enabled. Without a stored record they stay so and the edits stay
    // writable.
    if (btnNote) btnNote->SetEnabled(true);
    if (btnSignIn) btnSignIn->SetEnabled(true);
    rt::Variant record;
    // The record holds the footer code at 0, its enabling flag at 1 and its lines at 3 to 5. The
    // sign-off code is at 6, its flag at 7 and its lines at 9 to 11.
    if (QueryValue("CMSMT", "01", rt::VarArrayOf({rt::Variant(FProgramID)}), record, true) && Found(record)) {
        // The record is converted from the database's encoding before any field is read.
        if (QvConverter) record = QvConverter->FromDB(record);
        const auto fill = [&record](std::initializer_list<std::pair<rt::TEdit*, int>> edits) {
            for (const auto& [edit, field] : edits)
                if (edit) edit->SetText(FieldText(record, field));
        };
        fill({{edNoteID, 0}, {edNote1, 3}, {edNote2, 4}, {edNote3, 5}});
        fill({{edSignInID, 6}, {edSignIn1, 9}, {edSignIn2, 10}, {edSignIn3, 11}});
        if (btnNote) btnNote->SetEnabled(FieldText(record, 1) == "Y");
        if (btnSignIn) btnSignIn->SetEnabled(FieldText(record, 7) == "Y");
    }
    // A disabled look-up button makes its whole block read-only, so a code that cannot be looked
    // up also cannot be typed.
    const bool noteLocked = btnNote && !btnNote->Enabled();
    const bool signLocked = btnSignIn && !btnSignIn->Enabled();
    for (rt::TEdit* e : {edNoteID, edNote1, edNote2, edNote3})
        if (e) e->SetReadOnly(noteLocked);
    for (rt::TEdit* e : {edSignInID, edSignIn1, edSignIn2, edSignIn3})
        if (e) e->SetReadOnly(signLocked);
}

// The name chosen here is sent only with "F" reports, through GetConditionInfo. Any screen
// conversion not listed clears it.
void TfrmBaseRpt::ChooseFontName() {
    switch (GetScreenConversion()) {
    case 0:
        FFontName = "宋体";
        break;
    case 2:
        // The traditional-Chinese system keeps the font name of its own code page.
        FFontName = GetSysCodePage() != "950" ? "MingLiU" : std::string("\x7F\x0B\x30", 3);
        break;
    case 4:
        FFontName = "SimSun";
        break;
    default:
        FFontName.clear();
        break;
    }
}

void TfrmBaseRpt::UpdateActionButtons() {
    // The periodic mode turns off all three immediate actions, since they do not apply to a
    // scheduled job.
    if (PeriodDown()) {
        for (rt::TControl* b : {static_cast<rt::TControl*>(btnQuery), static_cast<rt::TControl*>(btnDesign),
                                static_cast<rt::TControl*>(btnWebDesign)})
            if (b) b->SetEnabled(false);
    } else {
        // Direct query and report design run on this computer and reach the application server through
        // its operations only (the registration, the queue manager's request), so a remote server serves
        // them as well as one in this process.
        if (btnQuery) btnQuery->SetEnabled(true);
        if (btnDesign) btnDesign->SetEnabled(true);
        if (btnWebDesign) btnWebDesign->SetEnabled(true);
    }
    // This must come after the enabling above; otherwise the else branch would undo the
    // per-program ban.
    ApplyQueryForbidden();
}

void TfrmBaseRpt::ApplyQueryForbidden() {
    // The earlier edition has no per-program ban on direct query.
    if constexpr (edition::ReportActionGuards) {
        // The program id is upper-cased for the look-up. Field 3 equal to "Y" disables direct
        // query.
        rt::Variant record;
        if (QueryValue("ADMMB", "11", rt::VarArrayOf({rt::Variant(rt::UpperCase(FProgramID))}), record,
                       true) &&
            Found(record) && FieldText(record, 3) == "Y" && btnQuery)
            btnQuery->SetEnabled(false);
    }
}

void TfrmBaseRpt::btnPeriodClick(rt::TObject* Sender) {
    // The base switches the pages first, so PeriodDown already reports the new mode when the
    // buttons are updated.
    TfrmBaseOpt::btnPeriodClick(Sender);
    UpdateActionButtons();
}

// ---- the system page ----------------------------------------------------------------------------------

void TfrmBaseRpt::MinimumPageSize(int& Width, int& Height) const {
    // Larger sizes from the base are kept; 585 by 460 is only the floor.
    TfrmBaseOpt::MinimumPageSize(Width, Height);
    Width = std::max(Width, 585);
    Height = std::max(Height, 460);
}

void TfrmBaseRpt::InitSystemPage() {
    // The base lays out its controls first, and the page grows to its size before the positions
    // below are applied.
    TfrmBaseOpt::InitSystemPage();
    GrowToPageSize();
    // place keeps a control's size and sets only its corner; box sets size as well.
    const auto place = [](rt::TControl* c, int left, int top) {
        if (c) c->SetBounds(left, top, c->Width(), c->Height());
    };
    const auto box = [](rt::TControl* c, int left, int top, int width, int height) {
        if (c) c->SetBounds(left, top, width, height);
    };
    place(lblToday, 8, 9);
    if (edPrintDate) {
        box(edPrintDate, 70, 5, 75, edPrintDate->Height());
        edPrintDate->SetTabOrder(0);
    }
    if (btnPrintDate) btnPrintDate->SetF2Control(edPrintDate);
    place(lblDateType, 224, 9);
    if (cboDateType) {
        place(cboDateType, 280, 5);
        cboDateType->SetTabOrder(1);
    }
    if (grpGenTime) {
        // The group keeps the left edge it had and is moved only vertically.
        box(grpGenTime, grpGenTime->Left(), 31, 225, grpGenTime->Height());
        grpGenTime->SetTabOrder(2);
    }
    // The current edition's PDF and XLSX boxes take a second column: the group reaches the footer's right
    // edge, and the first column gives up the room.
    const int genTypeWidth = edition::DocumentOutputs ? 186 : 146;
    if (grpGenType) {
        box(grpGenType, 242, 31, genTypeWidth, 62);
        grpGenType->SetTabOrder(3);
    }
    place(chkView, 8, 13);
    place(chkHTML, 8, 28);
    place(chkDirectPrint, 8, 43);
    if constexpr (edition::DocumentOutputs) {
        for (TBitCheckBox* c : {chkView, chkHTML, chkDirectPrint})
            if (c) c->SetWidth(120);
        place(chkPDF, 130, 13);
        place(chkXLSX, 130, 28);
    }
    // Tab order runs from the print date (0) through the date style, generation time and output
    // group to the notification or alarm group (4). The footer (5) and sign-off (6) follow.
    if constexpr (edition::Notification) {
        PlaceNotifyControls(241, 120, 350, 116);
        if (chkNotify) chkNotify->SetTabOrder(4);
    } else if (grpAlarm) {
        box(grpAlarm, 242, 96, 146, grpAlarm->Height());
        grpAlarm->SetTabOrder(4);
    }
    // The footer and the sign-off blocks: the group, its code with its look-up button, three labelled lines
    // and the every-page box (the two blocks differ by a pixel here and there).
    struct TextBlock {
        rt::TGroupBox* Group;
        int Top, TabOrder;
        rt::TControl* CodeLabel;
        rt::TEdit* Code;
        TF2Button* Button;
        std::array<rt::TControl*, 3> Labels;
        int LabelLeft, LabelTop;
        std::array<rt::TEdit*, 3> Lines;
        rt::TControl* EveryPage;
        int EveryPageTop, EveryPageWidth; // width 0: as it is
    };
    // The sign-off block sits at 256, which is the footer's top 152 plus its height 99 plus a
    // 5-pixel gap.
    const TextBlock blocks[] = {
        {grpNote,
         152,
         5,
         lblNoteID,
         edNoteID,
         btnNote,
         {lblNote1, lblNote2, lblNote3},
         10,
         39,
         {edNote1, edNote2, edNote3},
         chkNoteEPPrint,
         15,
         261},
        {grpSignIn,
         256,
         6,
         lblSignInID,
         edSignInID,
         btnSignIn,
         {lblSignIn1, lblSignIn2, lblSignIn3},
         9,
         38,
         {edSignIn1, edSignIn2, edSignIn3},
         chkSignInEPPrint,
         16,
         0},
    };
    for (const TextBlock& b : blocks) {
        if (b.Group) {
            box(b.Group, 8, b.Top, 420, 99);
            b.Group->SetTabOrder(b.TabOrder);
        }
        place(b.CodeLabel, 22, 16);
        for (size_t i = 0; i < b.Labels.size(); ++i)
            place(b.Labels[i], b.LabelLeft, b.LabelTop + 20 * int(i));
        if (b.Code) box(b.Code, 53, 12, 65, b.Code->Height());
        if (b.Button) b.Button->SetF2Control(b.Code);
        // The lines sit at 34, 54 and 74. Each is 365 wide from left 53, so it ends at 418, inside
        // the 420-pixel group.
        for (size_t i = 0; i < b.Lines.size(); ++i)
            if (b.Lines[i]) box(b.Lines[i], 53, 34 + 20 * int(i), 365, b.Lines[i]->Height());
        if (b.EveryPage)
            box(b.EveryPage, 148, b.EveryPageTop, b.EveryPageWidth ? b.EveryPageWidth : b.EveryPage->Width(),
                b.EveryPage->Height());
    }
}

// ---- output options, footer and sign-off ----------------------------------------------------------------

void TfrmBaseRpt::chkViewClick(rt::TObject*) {
    // All five boxes are read, not just the sender, so the flags always describe the whole set
    // that is ticked.
    const bool view = chkView && chkView->Checked();
    const bool html = chkHTML && chkHTML->Checked();
    const bool print = chkDirectPrint && chkDirectPrint->Checked();
    const bool pdf = chkPDF && chkPDF->Checked();
    const bool xlsx = chkXLSX && chkXLSX->Checked();
    if (view || html || print || pdf || xlsx) {
        using namespace jobenv::outputs;
        // For example, ticking the view and PDF boxes gives ReportFile | Pdf.
        FGenFlags = static_cast<uint8_t>((view ? ReportFile : 0) | (html ? Html : 0) |
                                         (print ? DirectPrint : 0) | (pdf ? Pdf : 0) | (xlsx ? Xlsx : 0));
        return;
    }
    // When nothing is ticked, FGenFlags keeps its previous value, so this handler never leaves the
    // job without an output.
    ShowMessageById("I", "000005", {}, {std::string()});
}

void TfrmBaseRpt::edNoteIDEnter(rt::TObject* Sender) {
    // Records the code on entry, so the exit handlers check again only a code the user changed.
    if (auto* edit = dynamic_cast<rt::TEdit*>(Sender)) FLastCode = edit->Text();
}

bool TfrmBaseRpt::CheckNoteCode(const std::string& Kind, rt::TEdit* Code, rt::TEdit* Line1, rt::TEdit* Line2,
                                rt::TEdit* Line3, const std::string& Number) {
    // With no code field there is nothing to check, so it counts as correct.
    if (!Code) return true;
    const std::string code = Code->Text();
    // The code and its three lines are cleared first. An empty code therefore leaves the whole
    // block cleared and is accepted.
    for (rt::TEdit* e : {Code, Line1, Line2, Line3})
        if (e) e->SetText("");
    if (code.empty()) return true;
    rt::Variant record;
    // Kind "1" searches footer codes and "2" sign-off codes. A found record restores the code and
    // fills the lines from fields 1 to 3.
    if (QueryValue("CMSMS", "01", rt::VarArrayOf({rt::Variant(Kind), rt::Variant(code)}), record, true) &&
        Found(record)) {
        if (QvConverter) record = QvConverter->FromDB(record);
        Code->SetText(code);
        if (Line1) Line1->SetText(FieldText(record, 1));
        if (Line2) Line2->SetText(FieldText(record, 2));
        if (Line3) Line3->SetText(FieldText(record, 3));
        return true;
    }
    // An unknown code leaves the block cleared. The warning names the block through message
    // Number, and false lets the caller give the field the focus again.
    ShowMessageById("W", "000004", {}, {GetMessageText("R", Number)});
    return false;
}

void TfrmBaseRpt::edNoteIDExit(rt::TObject*) {
    // An unchanged code is not looked up again, so leaving the field repeatedly does not clear and
    // refill it.
    if (!edNoteID || edNoteID->Text() == FLastCode) return;
    if (!CheckNoteCode("1", edNoteID, edNote1, edNote2, edNote3, "100235") && edNoteID->CanFocus())
        edNoteID->SetFocus();
}

void TfrmBaseRpt::edSignInIDExit(rt::TObject*) {
    if (!edSignInID || edSignInID->Text() == FLastCode) return;
    if (!CheckNoteCode("2", edSignInID, edSignIn1, edSignIn2, edSignIn3, "100236") && edSignInID->CanFocus())
        edSignInID->SetFocus();
}

void TfrmBaseRpt::F2KeyPressed(uint16_t Key, rt::TWinControl* Control) {
    rt::TEdit* code = nullptr;
    rt::TEdit* lines[3] = {};
    std::string kind;
    // F2 on any other control goes to the base class's look-up.
    if (Control && Control == edNoteID) {
        code = edNoteID;
        lines[0] = edNote1, lines[1] = edNote2, lines[2] = edNote3;
        kind = "1";
    } else if (Control && Control == edSignInID) {
        code = edSignInID;
        lines[0] = edSignIn1, lines[1] = edSignIn2, lines[2] = edSignIn3;
        kind = "2";
    }
    if (!code) {
        TfrmBaseOpt::F2KeyPressed(Key, Control);
        return;
    }
    rt::Variant result;
    F2Lookup("CMSMS", "01", rt::VarArrayOf({rt::Variant(kind)}), "", false, result);
    // A look-up that was cancelled or returned no row leaves the fields as they are.
    if (!Found(result) || !result.IsArray() || result.HighBound() < result.LowBound()) return;
    const rt::Variant row = result[result.LowBound()];
    if (!row.IsArray()) return;
    // A look-up row holds the code at 0 and the lines at 2 to 4.
    code->SetText(FieldText(row, 0));
    for (int i = 0; i < 3; ++i)
        if (lines[i]) lines[i]->SetText(FieldText(row, 2 + i));
    // The picked code becomes the last code, so the exit handler does not check it again.
    FLastCode = code->Text();
}

void TfrmBaseRpt::SetExtName(const std::string& Value) {
    // The value is trimmed, upper-cased and cut to 10 characters: " ab " becomes "AB". It becomes
    // part of the report file names and the web address.
    const std::string v = rt::UpperCase(rt::Trim(Value));
    FExtName = v.size() <= 10 ? v : v.substr(0, 10);
}

// ---- the job ------------------------------------------------------------------------------------------

bool TfrmBaseRpt::GetEnvSettings(rt::Variant& Values, int Count) {
    // The report's entries are written even when the base reports a failure, and the base's result
    // is returned unchanged.
    const bool result = TfrmBaseOpt::GetEnvSettings(Values, Count);
    // The output options, the layout and the installation's language (the server writes the report in it).
    WriteReportOptions(Values, OutputOptions(), FExtName, GetLangCodePage());
    // The zone the job's moments mean, and what the server does with the runs it misses.
    if constexpr (kvx::edition::ScheduleEntries)
        WriteScheduleOptions(Values, rt::LocalTimeZoneName(), MissedRunsChoice());
    return result;
}

bool TfrmBaseRpt::GetConditionText(rt::Variant& Values, int Count) {
    if (!TfrmBaseOpt::GetConditionText(Values, Count)) return false;
    try {
        // For an "F" report the three font texts fill Count+1 to Count+3. Then sign-off, footer
        // and date style follow: with Count = 5 they take 9 to 11, and without the font texts 6 to
        // 8.
        int n = Count;
        if (FReportKind == "F") {
            for (const auto& [key, fallback] : {std::pair<const char*, const char*>{"sFont", "字型"},
                                                {"sFontSize", "字型大小"},
                                                {"sRepWidth", "报表可印宽度"}}) {
                std::string text;
                GetLangText("TfrmBaseRpt", key, text, false, fallback);
                // The language text is converted through the database side, like the other
                // condition texts.
                if (QvConverter) text = rt::VarToStr(QvConverter->FromDB(rt::Variant(text)));
                Values[++n] = ConditionText(text, "");
            }
        }
        Values[n + 1] = ConditionText(grpSignIn ? grpSignIn->Caption() : std::string(), "grpSignIn");
        Values[n + 2] = ConditionText(grpNote ? grpNote->Caption() : std::string(), "grpNote");
        Values[n + 3] = ConditionText(lblDateType ? lblDateType->Caption() : std::string(), "cboDateType");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TfrmBaseRpt::GetConditionInfo(rt::Variant& Values, int Count) {
    if (!TfrmBaseOpt::GetConditionInfo(Values, Count)) return false;
    try {
        const auto text = [](const rt::TEdit* e) { return rt::Variant(e ? e->Text() : std::string()); };
        const auto block = [&text](const TBitCheckBox* every, const rt::TEdit* code, const rt::TEdit* l1,
                                   const rt::TEdit* l2, const rt::TEdit* l3) {
            return rt::VarArrayOf({rt::Variant(every ? every->Caption() : std::string()),
                                   rt::Variant(every && every->Checked()), text(code), text(l1), text(l2),
                                   text(l3)});
        };
        // The values take the same positions as GetConditionText's texts, so each text and its
        // value share an index.
        int n = Count;
        if (FReportKind == "F") {
            Values[++n] = rt::Variant(FFontName);
            Values[++n] = rt::Variant(FFontSize);
            Values[++n] = rt::Variant(FPrintWidth);
        }
        Values[n + 1] = block(chkSignInEPPrint, edSignInID, edSignIn1, edSignIn2, edSignIn3);
        Values[n + 2] = block(chkNoteEPPrint, edNoteID, edNote1, edNote2, edNote3);
        // The date style is sent as its 1-based position and its text. Without the list the
        // position is 0.
        Values[n + 3] = rt::VarArrayOf({rt::Variant(cboDateType ? cboDateType->ItemIndex() + 1 : 0),
                                        rt::Variant(cboDateType ? cboDateType->Text() : std::string())});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TfrmBaseRpt::BuildSchemeControlList() {
    TfrmBaseOpt::BuildSchemeControlList();
    std::string props = FConditionProps;
    // Adds "name.text;" for each edit and "name.checked;" for each check box inside the two
    // groups, for example "edNote1.text;chkNoteEPPrint.checked;".
    for (rt::TGroupBox* group : {grpNote, grpSignIn}) {
        if (!group) continue;
        for (int i = 0; i < group->ControlCount(); ++i) {
            rt::TControl* c = group->Controls(i);
            if (dynamic_cast<rt::TCustomEdit*>(c))
                props += c->Name() + ".text;";
            else if (dynamic_cast<TBitCheckBox*>(c) || dynamic_cast<rt::TCheckBox*>(c))
                props += c->Name() + ".checked;";
        }
    }
    FConditionProps = props;
}

bool TfrmBaseRpt::RunHostAction(int Action) {
    const bool result = TfrmBaseOpt::RunHostAction(Action);
    // Action 3 runs design and action 4 runs direct query. The form closes after any action, once
    // the click handler has returned.
    if (Action == 3 && btnDesign) btnDesign->Click();
    if (Action == 4 && btnQuery) btnQuery->Click();
    Close();
    return result;
}

// ---- the immediate actions ----------------------------------------------------------------------------

std::string TfrmBaseRpt::RegisterRequest() {
    try {
        // FJobParams stays converted to Unicode after this call. Callers convert it back with
        // VarToCodePage before running the library.
        FJobParams = VarFromCodePage(FJobParams, kJobCodePage);
        rt::Variant reply =
            rt::OleCall(AppServer(), "Request1", {FJobParams, rt::Variant(GetComputerNameText())});
        // An array reply and a failed call both come back as "ERROR", the value
        // RegisterAndRunRequest tests for.
        if (reply.IsArray()) return "ERROR";
        return rt::VarToStr(reply);
    } catch (const std::exception&) {
        return "ERROR";
    }
}

std::string TfrmBaseRpt::ServerErrorText() {
    try {
        rt::Variant text = rt::OleCall(AppServer(), "ErrorDescript");
        if (TextsConverted() && QvConverter) text = QvConverter->FromDB(text);
        return rt::VarToStr(text);
    } catch (const std::exception&) {
        return {};
    }
}

void TfrmBaseRpt::UpdateRequestStatus(const std::string& Request) {
    try {
        // Sends the request, the collected error text and the current time.
        rt::OleCall(AppServer(), "UpdateStatus1",
                    {rt::Variant(Request), rt::Variant(FErrorText), rt::Variant(rt::Now())});
    } catch (const std::exception&) {
        // The status is a courtesy to the server's log; the action goes on without it.
    }
}

void TfrmBaseRpt::RunReportLibrary(const std::string& R) {
    // The job key is the request's first 8 characters followed by "0001": "ABCDEFGH12" gives
    // "ABCDEFGH0001". An empty request gives "0001".
    RunReportLibrary(R, R.substr(0, 8) + "0001");
}

void TfrmBaseRpt::RunReportLibrary(const std::string& R, const std::string& JobKey) {
    // The library writes what the output options ask for, also when no stored job tells it.
    FServerModuleOutput = OutputOptions();
    bool ran = false;
    try {
        // Only the job's values part is passed, and only when the job parameters have been built
        // as an array.
        ran = RunServerModule(
            R, FProgramID, FExtName, FCompanyID, FUserID, FServerProgID, FReportKind, FDbName,
            FJobParams.IsArray() ? JobElement(FJobParams, JobPart::Values) : rt::Variant(), 1, JobKey);
    } catch (...) {
        FServerModuleOutput.reset();
        throw;
    }
    FServerModuleOutput.reset();
    // A library that is not there, cannot be loaded or has no controller leaves no text of its own:
    // without one the user would learn nothing of why no report came.
    if (!ran && rt::Trim(rt::StringReplace(FErrorText, ";", "", rt::rfReplaceAll)).empty()) {
        std::string text;
        GetLangText("TfrmBaseRpt", "sNoReportLibrary", text, true,
                    "报表服务器程序 %s 不存在或无法使用，报表未产生");
        AddErrorText(rt::StringReplace(text, "%s", ServerModuleName(FProgramID), rt::rfReplaceAll));
    }
}

void TfrmBaseRpt::ShowFailedReason(const std::string& Default) {
    std::string text;
    GetLangText("TfrmBaseRpt", "sFailedReason", text, false, Default);
    // The translated heading comes first, then the collected errors on a new line. The whole text
    // is converted for the screen.
    text += '\r' + FErrorText;
    ShowMessageDialog(QvConverter ? rt::VarToStr(QvConverter->ToUI(rt::Variant(text))) : text, rt::mtError,
                      {rt::mbOK});
}

void TfrmBaseRpt::ShowLangError(const std::string& Ident, const std::string& Default) {
    // Only the built-in default is converted for the screen. A text found in the language table is
    // shown as it is.
    const std::string fallback =
        QvConverter ? rt::VarToStr(QvConverter->ToUI(rt::Variant(Default))) : Default;
    std::string text;
    GetLangText("TfrmBaseRpt", Ident, text, false, fallback);
    ShowMessageDialog(text, rt::mtError, {rt::mbOK});
}

void TfrmBaseRpt::btnQueryClick(rt::TObject*) {
    // The earlier edition leaves the button enabled while its request runs.
    const ButtonBusy busy(btnQuery, edition::ReportActionGuards);
    if (!BuildJobParams()) return;
    std::string r;
    // A request is registered only when logging is wanted. Otherwise the request stays empty and
    // the key comes from the folder's unused names.
    if (WantLog()) r = RegisterRequest();
    const std::string folder = ReportFolder();
    // Without a request every query would write the same file: each gets a key of its own instead.
    const std::string key = r.empty() ? UnusedQueryKey(folder) : r.substr(0, 8) + "0001";
    try {
        // Returns the job from the Unicode that RegisterRequest left to the code page the library
        // reads.
        if (WantLog()) FJobParams = VarToCodePage(FJobParams, kJobCodePage);
        RunReportLibrary(r, key);
    } catch (const std::exception&) {
        ShowFailedReason("产生报表失败! 原因: ");
        return;
    }
    // Errors from the library are shown as information, and no file is opened.
    if (!rt::Trim(rt::StringReplace(FErrorText, ";", "", rt::rfReplaceAll)).empty()) {
        ShowMessageDialog(QvConverter ? rt::VarToStr(QvConverter->ToUI(rt::Variant(FErrorText))) : FErrorText,
                          rt::mtInformation, {rt::mbOK});
        return;
    }
    // The reports the library wrote are opened for the user, each that the output options asked for.
    if (folder.empty()) return;
    // The name joins program id, request, key and layout. It is built the same way UnusedQueryKey
    // checks names, since the request is empty there.
    const std::string base = folder + ReportFileBase(FProgramID + r + key + FExtName);
    // Without a program to show them, the user is told where the reports are: once, naming them all.
    std::vector<std::string> unopened;
    for (const std::string& suffix : OpenedReports(OutputOptions())) {
        const std::string file = base + suffix;
        // A file the library did not write is skipped silently. Only an open attempt that fails,
        // with a result of 32 or less, is listed for the user.
        if (rt::FileExists(file) && rt::ShellExecute("open", file) <= 32) unopened.push_back(file);
    }
    if (!unopened.empty()) ShowReportsWritten(unopened);
}

int TfrmBaseRpt::OutputOptions() const {
    // The earlier edition's mask drops the PDF and workbook bits even when FGenFlags holds them.
    return FGenFlags & (edition::DocumentOutputs ? jobenv::outputs::kMask : jobenv::outputs::kEarlierMask);
}

std::vector<std::string> TfrmBaseRpt::OpenedReports(int Options) {
    using namespace jobenv::outputs;
    // The HTML page when asked for (or for direct printing, which the page serves), else the report file;
    // then the PDF and the workbook.
    std::vector<std::string> out;
    // Html | Pdf gives ".html" and ".pdf". Pdf alone gives only ".pdf". No options at all give
    // ".csv".
    if (Options & (Html | DirectPrint))
        out.push_back(".html");
    else if (Options & ReportFile)
        out.push_back(".csv");
    if (Options & Pdf) out.push_back(".pdf");
    if (Options & Xlsx) out.push_back(".xlsx");
    if (out.empty()) out.push_back(".csv");
    return out;
}

std::string TfrmBaseRpt::UnusedQueryKey(const std::string& Folder) const {
    // The moment is taken to the second, and four digits from 0001 to 9999 tell apart queries
    // within that second.
    const std::string moment = rt::FormatDateTime("yyyymmddhhnnss", rt::Now());
    std::string key = moment + "0001";
    if (Folder.empty()) return key;
    // The first number none of whose four report files exists is used. When all are taken, the key
    // ends in 9999.
    for (int n = 1; n <= 9999; ++n) {
        key = moment + rt::Format("%.4d", {n});
        const std::string base = Folder + ReportFileBase(FProgramID + key + FExtName);
        if (!rt::FileExists(base + ".html") && !rt::FileExists(base + ".csv") &&
            !rt::FileExists(base + ".pdf") && !rt::FileExists(base + ".xlsx"))
            break;
    }
    return key;
}

void TfrmBaseRpt::ShowReportsWritten(const std::vector<std::string>& Files) {
    std::string text;
    // A single file follows the text directly; several each get a line of their own.
    if (Files.size() == 1) {
        GetLangText("TfrmBaseRpt", "sReportWritten", text, true,
                    "报表已产生，但没有可开启它的程序。报表文件: ");
    } else {
        GetLangText("TfrmBaseRpt", "sReportsWritten", text, true,
                    "报表已产生，但没有可开启它们的程序。报表文件:");
    }
    // The files' names as they are: a converted name would not name the file.
    for (size_t i = 0; i < Files.size(); ++i) text += (Files.size() == 1 ? "" : "\r") + Files[i];
    ShowMessageDialog(text, rt::mtInformation, {rt::mbOK});
}

// Returns false only when running the library throws. A failed registration is reported through
// AddMessage, and true is still returned.
bool TfrmBaseRpt::RegisterAndRunRequest(const std::string& Kind, std::string& Request) {
    Request = RegisterRequest();
    if (!rt::SameText(Request, "ERROR")) {
        // The request is the form's result from here on, whether or not the library then succeeds.
        FResultCode = 1;
        FResultData = rt::Variant(Request);
        try {
            FJobParams = VarToCodePage(FJobParams, kJobCodePage);
            // The condition texts are rebuilt for the new report kind before the library asks for
            // them.
            FConditionTextsBuilt = false;
            FReportKind = Kind;
            RunReportLibrary(Request);
        } catch (const std::exception&) {
            ShowFailedReason("产生报表失败! 原因: ");
            return false;
        }
    } else {
        const std::string id = "E;000013;" + ServerErrorText();
        AddMessage(QvConverter ? rt::VarToStr(QvConverter->ToUI(rt::Variant(id))) : id);
    }
    // The status is sent for both outcomes, with "ERROR" as the request when registration failed.
    UpdateRequestStatus(Request);
    return true;
}

void TfrmBaseRpt::btnDesignClick(rt::TObject*) {
    const ButtonBusy busy(btnDesign, edition::ReportActionGuards);
    if (!BuildJobParams()) return;
    std::string r;
    if (!RegisterAndRunRequest(FReportKind, r)) return;
    // Declared after busy, so it closes before the button is enabled again.
    const BusyWindow window(this);
    rt::Variant manager;
    try {
        manager = rt::CreateOleObject("QueueManagerC.Class1");
    } catch (const std::exception&) {
        ShowLangError("sFailedRunJobQ", "启动队列管理员失败! ");
        return;
    }
    bool opened = false;
    try {
        // The queue manager gets [request, job key, user, product], wrapped together with the user
        // and a true flag.
        const rt::Variant request = rt::VarArrayOf({rt::Variant(r), rt::Variant(r.substr(0, 8) + "0001"),
                                                    rt::Variant(FUserID), rt::Variant(FProductID)});
        const rt::Variant answer = rt::OleCall(
            manager, "OpenReport", {rt::VarArrayOf({request, rt::Variant(FUserID), rt::Variant(true)})});
        // Only a numeric answer of 0 counts as opened.
        opened = answer.IsNumeric() && answer.AsInteger() == 0;
    } catch (const std::exception&) {
        opened = false;
    }
    if (!opened) ShowLangError("sFailedOpenRep", "开启报表失败! ");
    // Releases the automation object before the busy window closes.
    manager = rt::Variant();
}

std::string TfrmBaseRpt::WebReportAddress(const std::string& Site, const std::string& Request,
                                          rt::TDateTime Moment) const {
    const std::string lang = GetLangCodePage();
    // Code page 437 gives "en", 936 gives "zh-CHS", and any other gives "zh-CHT".
    const std::string culture = lang == "437" ? "en" : lang == "936" ? "zh-CHS" : "zh-CHT";
    // MainTable repeats the report file's name: program id, request, job key and layout.
    return Site + "/Server/ReportView.aspx?UserID=" + FUserID + "&CompanyID=" + FCompanyID +
           "&DbName=" + FDbName + "&Culture=" + culture + "&ReportID=" + FProgramID + "&ExtName=" + FExtName +
           "&MainTable=" + FProgramID + Request + Request.substr(0, 8) + "0001" + FExtName +
           "&IsPageBreak='N'&SendKey=" + rt::FormatDateTime("yyyymmddhhnnss", Moment);
}

void TfrmBaseRpt::btnWebDesignClick(rt::TObject*) {
    if constexpr (!edition::WebReport) return;
    // RegisterAndRunRequest sets the kind to "CR". This guard sets it back to "R" on every way
    // out, including early returns and exceptions.
    struct KindBack {
        std::string& Kind;
        ~KindBack() { Kind = "R"; }
    } kindBack{FReportKind};
    // The guard here is always active, whatever the edition.
    const ButtonBusy busy(btnWebDesign, true);
    if (!BuildJobParams()) return;
    std::string r;
    if (!RegisterAndRunRequest("CR", r)) return;
    const BusyWindow window(this);
    bool abandoned = false;
    try {
        rt::Variant site;
        // When no site is configured, this message and the general open failure below are both
        // shown.
        if (!LookupValue(rt::Variant("CMSMA"), rt::Variant("02"), "N", -1, site,
                         rt::VarArrayOf({rt::Variant(std::string())}))) {
            ShowMessageDialog("WebReportSiteUrl not Exists, Please Check the table WebReportConfig",
                              rt::mtError, {rt::mbOK});
            abandoned = true;
        } else {
            // The site is the answer's first field. A non-array answer gives an empty site, and
            // the address then starts at "/Server".
            const std::string s = site.IsArray() ? FieldText(site, 0) : std::string();
            const std::string address = WebReportAddress(s, r, rt::Now());
            bool reachable = true;
            try {
                CheckSite(address);
            } catch (const std::exception& e) {
                reachable = false;
                AddErrorText(e.what());
                ShowFailedReason("web报表网址配置不正确或无法访问！");
            }
            // No browser automation object on this platform: the shell's open action shows the page.
            if (reachable) rt::ShellExecute("open", address, "", "", rt::SW_SHOWNORMAL);
        }
    } catch (const std::exception&) {
        abandoned = true;
    }
    if (abandoned) ShowLangError("sFailedOpenRep", "开启报表失败! ");
}

// Registers fields and handlers by name so the form resource can bind them. The PDF, workbook and
// web members are registered only in the editions that have them.
KVRT_PUBLISHED(TfrmBaseRpt) {
    P.Field("lblDateType", &TfrmBaseRpt::lblDateType);
    P.Field("cboDateType", &TfrmBaseRpt::cboDateType);
    P.Field("grpGenType", &TfrmBaseRpt::grpGenType);
    P.Field("chkView", &TfrmBaseRpt::chkView);
    P.Field("chkHTML", &TfrmBaseRpt::chkHTML);
    P.Field("chkDirectPrint", &TfrmBaseRpt::chkDirectPrint);
    if constexpr (edition::DocumentOutputs) {
        P.Field("chkPDF", &TfrmBaseRpt::chkPDF);
        P.Field("chkXLSX", &TfrmBaseRpt::chkXLSX);
    }
    P.Field("grpNote", &TfrmBaseRpt::grpNote);
    P.Field("lblNoteID", &TfrmBaseRpt::lblNoteID);
    P.Field("edNoteID", &TfrmBaseRpt::edNoteID);
    P.Field("btnNote", &TfrmBaseRpt::btnNote);
    P.Field("lblNote1", &TfrmBaseRpt::lblNote1);
    P.Field("lblNote2", &TfrmBaseRpt::lblNote2);
    P.Field("lblNote3", &TfrmBaseRpt::lblNote3);
    P.Field("edNote1", &TfrmBaseRpt::edNote1);
    P.Field("edNote2", &TfrmBaseRpt::edNote2);
    P.Field("edNote3", &TfrmBaseRpt::edNote3);
    P.Field("chkNoteEPPrint", &TfrmBaseRpt::chkNoteEPPrint);
    P.Field("grpSignIn", &TfrmBaseRpt::grpSignIn);
    P.Field("lblSignInID", &TfrmBaseRpt::lblSignInID);
    P.Field("edSignInID", &TfrmBaseRpt::edSignInID);
    P.Field("btnSignIn", &TfrmBaseRpt::btnSignIn);
    P.Field("lblSignIn1", &TfrmBaseRpt::lblSignIn1);
    P.Field("lblSignIn2", &TfrmBaseRpt::lblSignIn2);
    P.Field("lblSignIn3", &TfrmBaseRpt::lblSignIn3);
    P.Field("edSignIn1", &TfrmBaseRpt::edSignIn1);
    P.Field("edSignIn2", &TfrmBaseRpt::edSignIn2);
    P.Field("edSignIn3", &TfrmBaseRpt::edSignIn3);
    P.Field("chkSignInEPPrint", &TfrmBaseRpt::chkSignInEPPrint);
    P.Field("btnQuery", &TfrmBaseRpt::btnQuery);
    P.Field("btnDesign", &TfrmBaseRpt::btnDesign);
    if constexpr (edition::WebReport) P.Field("btnWebDesign", &TfrmBaseRpt::btnWebDesign);
    P.Method<&TfrmBaseRpt::FormCreate>("FormCreate");
    P.Method<&TfrmBaseRpt::FormShow>("FormShow");
    P.Method<&TfrmBaseRpt::chkViewClick>("chkViewClick");
    P.Method<&TfrmBaseRpt::edNoteIDEnter>("edNoteIDEnter");
    P.Method<&TfrmBaseRpt::edNoteIDExit>("edNoteIDExit");
    P.Method<&TfrmBaseRpt::edSignInIDExit>("edSignInIDExit");
    P.Method<&TfrmBaseRpt::btnQueryClick>("btnQueryClick");
    P.Method<&TfrmBaseRpt::btnDesignClick>("btnDesignClick");
    if constexpr (edition::WebReport) P.Method<&TfrmBaseRpt::btnWebDesignClick>("btnWebDesignClick");
    P.Method<&TfrmBaseRpt::btnPeriodClick>("btnPeriodClick");
}

} // namespace kvx
