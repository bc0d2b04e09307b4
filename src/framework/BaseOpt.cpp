/*
 * Extends the generic report form with the job-submission options: when the report is generated
 * (queued, at once, at a given moment, or periodically), how the user is alerted, and an OK button
 * that can leave the form open. SetParams reads the server's SQL type and the user's rights, and
 * RightsLoaded then lists the control properties that a condition scheme saves. OK builds the job
 * parameters, adding the period array and dynamic dates for a periodic job. It converts them to
 * the job code page and sends them to the server's Request method while the submit buttons are
 * disabled, then records the answer or the server's error description. The required-field lists of
 * the job pages and of the report's own pages are kept apart and merged whenever either side
 * changes.
 */
#include "BaseOpt.h"

#include "automation/ComObj.h"
#include "automation/Dispatch.h"
#include "controls/F2Button.h"
#include "controls/QvEdits.h"
#include "controls/SelectPanel.h"
#include "controls/StateControls.h"
#include "core/DateTime.h"
#include "core/FormatSettings.h"
#include "core/SysUtils.h"
#include "data/SocketConnection.h"
#include "framework/GeneConditionCF.h"
#include "kvx/Edition.h"
#include "os/SysInfo.h"
#include "rtti/Publish.h"
#include "support/Job.h"
#include "support/LibStrs.h"
#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/ImgList.h"
#include "ui/Mask.h"
#include "ui/Menus.h"
#include "ui/Spin.h"
#include "ui/StdCtrls.h"

#include <algorithm>

namespace kvx {
namespace {

// The job's texts are composed in the simplified-Chinese code page and sent as Unicode.
constexpr int kJobCodePage = 936;

// The tab sheet holding Control: the ancestor whose parent is a page control (or the form itself).
rt::TWinControl* SheetOf(rt::TControl* Control, rt::TWinControl* Form) {
    // Starts at Control itself when it is a window control and climbs until the parent is the form
    // or a page control, or until there is no parent; a control that is not a TWinControl gives
    // null.
    rt::TWinControl* c = dynamic_cast<rt::TWinControl*>(Control);
    while (c && c->Parent() && c->Parent() != Form && !dynamic_cast<rt::TPageControl*>(c->Parent()))
        c = c->Parent();
    return c;
}

bool LiesOn(const rt::TControl* Control, const rt::TWinControl* Parent) {
    // True when Parent is Control itself or one of its ancestors; a null Parent contains nothing.
    if (!Parent) return false;
    for (const rt::TWinControl* c = Control->Parent(); c; c = c->Parent())
        if (c == Parent) return true;
    return Control == Parent;
}

// The property a condition scheme keeps of Control, or null for a control it does not list.
const char* SchemeSuffixOf(const rt::TWinControl* Control) {
    // The exclusions are tested before the broader tests, so a class that matches both kinds gets
    // no suffix.
    if (dynamic_cast<const rt::TCustomMemo*>(Control)) return nullptr;
    if (dynamic_cast<const rt::TCustomEdit*>(Control)) return ".text";
    if (dynamic_cast<const rt::TCustomComboBox*>(Control)) return ".itemindex";
    if (dynamic_cast<const TQvRadioButton*>(Control)) return nullptr;
    if (dynamic_cast<const rt::TCheckBox*>(Control) || dynamic_cast<const TBitCheckBox*>(Control) ||
        dynamic_cast<const rt::TRadioButton*>(Control))
        return ".checked";
    if (dynamic_cast<const TSelectPanel*>(Control)) return ".style";
    if (dynamic_cast<const TQvRadioGroup*>(Control)) return ".itemindex";
    return nullptr;
}

// Disables the buttons that would start another submission while one runs.
class ButtonsDisabled {
public:
    // Only controls that are enabled at construction are recorded and disabled, so the destructor
    // re-enables just those and leaves a control that was already disabled as it was; null entries
    // are skipped.
    explicit ButtonsDisabled(std::initializer_list<rt::TControl*> Controls) {
        for (rt::TControl* c : Controls)
            if (c && c->Enabled()) {
                FControls.emplace_back(c);
                c->SetEnabled(false);
            }
    }
    ~ButtonsDisabled() {
        // Runs however the scope is left, an exception included, so the buttons never stay
        // disabled after a failed request.
        for (auto& c : FControls)
            if (c) c->SetEnabled(true);
    }
    ButtonsDisabled(const ButtonsDisabled&) = delete;
    ButtonsDisabled& operator=(const ButtonsDisabled&) = delete;

private:
    std::vector<rt::TComponentPtr<rt::TControl>> FControls;
};

} // namespace

TfrmBaseOpt::TfrmBaseOpt(rt::TComponent* AOwner) : TfrmBaseGene(AOwner) {}

TfrmBaseOpt::~TfrmBaseOpt() = default;

// ---- creation, showing, destruction -----------------------------------------------------------------

void TfrmBaseOpt::FormCreate(rt::TObject* Sender) {
    // The base form is created first and these defaults then override it; the glyph chosen here
    // matches FExitAfterOk being true.
    TfrmBaseGene::FormCreate(Sender);
    // Closing after processing is the default mode of OK.
    ShowOkGlyph(true);
    if (edDate) edDate->SetText("");
    FSQLType = 0;
    FShowOkMenu = true;
    FExitAfterOk = true;
    FPeriodFirstUse = true;
    // The periodic page is the last page, after the pages a report adds.
    if (pgOption && tsPeriodOption && pgOption->PageCount() > 0)
        tsPeriodOption->SetPageIndex(pgOption->PageCount() - 1);
}

void TfrmBaseOpt::FormShow(rt::TObject* Sender) {
    TfrmBaseGene::FormShow(Sender);
    if (!btnSpd || !btnOk) return;
    if (FShowOkMenu) {
        // The menu button sits directly right of OK, with OK's top and height, so the two read as
        // one split button.
        btnSpd->SetBounds(btnOk->Left() + btnOk->Width(), btnOk->Top(), btnSpd->Width(), btnOk->Height());
        btnSpd->SetVisible(true);
    } else {
        btnSpd->SetVisible(false);
    }
}

void TfrmBaseOpt::FormDestroy(rt::TObject* Sender) {
    TfrmBaseGene::FormDestroy(Sender);
    // Released after the base destruction has run.
    FDynamicFields.reset();
}

// ---- settings and parameters ------------------------------------------------------------------------

void TfrmBaseOpt::InitSettings() {
    TfrmBaseGene::InitSettings();
    // The three date fields of this form are named as a comma list after the base settings are in
    // place.
    SetDateFields("edDate,meStartDate,meEndDate");
    FEnvCount = 12;
    FHostFlags = kHostFlagF2Window;
}

void TfrmBaseOpt::ConfigureConnection(rt::TSocketConnection* Connection) {
    TfrmBaseGene::ConfigureConnection(Connection);
    // The base configuration is applied first; only the server object name is changed here.
    Connection->SetServerName("ReportCounterS.dmReportCounter");
}

bool TfrmBaseOpt::SetParams(const rt::Variant& Params) {
    const bool result = TfrmBaseGene::SetParams(Params);
    // The steps below run only when the base accepted the parameters; the notification list is
    // cleared in either case.
    if (result) {
        if (edDate) edDate->SetText("");
        // The server's SQL type is only kept; an answer that is no small number counts as 0.
        try {
            const int type = rt::OleCall(AppServer(), "SQLType").AsInteger();
            // A failed call, or a value outside 0..255, leaves 0.
            FSQLType = type >= 0 && type <= 255 ? static_cast<uint8_t>(type) : 0;
        } catch (const std::exception&) {
            FSQLType = 0;
        }
        LoadUserRights();
        if (!IsDll()) SetVisible(true);
        // The periodic tab is shown only while btnPeriod is down.
        if (tsPeriodOption) tsPeriodOption->SetTabVisible(PeriodDown());
        FPeriodFirstUse = true;
    }
    FNotifyXml.clear();
    return result;
}

void TfrmBaseOpt::LoadUserRights() {
    rt::Variant rights;
    try {
        // Database name, user, program and an empty fourth item go to the server as one variant
        // array.
        rights = rt::OleCall(AppServer(), "GetPower",
                             {rt::VarArrayOf({rt::Variant(FDbName), rt::Variant(FUserID),
                                              rt::Variant(FProgramID), rt::Variant("")})});
    } catch (const std::exception&) {
        // No answer: the rights record stays empty and the defaults of LoadRights hold.
        rights = rt::Variant();
    }
    LoadRights(rights);
}

void TfrmBaseOpt::RightsLoaded() {
    TfrmBaseGene::RightsLoaded();
    // The scheme list is rebuilt once the rights are known; with no qualifying control the
    // condition panel is hidden.
    BuildSchemeControlList();
    if (pnlCondition && rt::Trim(FConditionProps).empty()) pnlCondition->SetVisible(false);
}

void TfrmBaseOpt::BuildSchemeControlList() {
    std::string props;
    if (pgOption) {
        for (int p = 0; p < pgOption->PageCount(); ++p) {
            rt::TTabSheet* page = pgOption->Pages(p);
            std::vector<rt::TWinControl*> controls;
            // Controls are visited page by page in tab order; unnamed ones and those on the
            // periodic page or tsOption2 are skipped. An edit edA and a combo box cbB give
            // "edA.text;cbB.itemindex;".
            page->GetTabOrderList(controls);
            for (rt::TWinControl* control : controls) {
                const std::string name = rt::Trim(control->Name());
                if (name.empty()) continue;
                if (LiesOn(control, tsPeriodOption) || LiesOn(control, tsOption2)) continue;
                if (const char* suffix = SchemeSuffixOf(control)) props += name + suffix + ";";
            }
        }
    }
    FConditionProps = props;
}

std::string TfrmBaseOpt::GetComputerNameText() {
    const std::string name = rt::GetComputerName();
    // An empty computer name is reported as "Unknown".
    return name.empty() ? "Unknown" : name;
}

// ---- the system page ----------------------------------------------------------------------------------

void TfrmBaseOpt::MinimumPageSize(int& Width, int& Height) const {
    TfrmBaseGene::MinimumPageSize(Width, Height);
    // The minimums can only grow; the larger pair applies only when the periodic page exists.
    Width = std::max(Width, 340);
    Height = std::max(Height, 275);
    if (tsPeriodOption) { // the periodic page (tsPeriodOptionShow)
        Width = std::max(Width, 538);
        Height = std::max(Height, 424);
    }
}

void TfrmBaseOpt::InitSystemPage() {
    TfrmBaseGene::InitSystemPage();
    // Fixed positions and tab orders: edPrintDate is 0 and grpGenTime is 1; the notification or
    // alarm group takes 2.
    GrowToPageSize();
    if (edPrintDate) edPrintDate->SetTabOrder(0);
    if (grpGenTime) {
        grpGenTime->SetBounds(8, 41, 220, 115);
        grpGenTime->SetTabOrder(1);
    }
    const auto place = [](rt::TControl* c, int left, int top) {
        if (c) c->SetBounds(left, top, c->Width(), c->Height());
    };
    place(rdoRealTime, 5, 12);
    place(rdoQueue, 5, 28);
    place(rdoExceptTime, 5, 43);
    if (pnlTime) pnlTime->SetBounds(15, 60, 200, 50);
    place(edDate, 1, 1);
    place(edHour, 1, 27);
    place(edMin, 64, 27);
    place(edSec, 130, 27);
    place(lblHour, 36, 32);
    place(lblMin, 100, 32);
    place(lblSec, 165, 32);
    if (btnDate) btnDate->Align();
    // The edition constant chooses at compile time between the notification checkbox and button
    // and the alarm and pager group.
    if constexpr (edition::Notification) {
        PlaceNotifyControls(10, 162, 108, 156);
        if (chkNotify) chkNotify->SetTabOrder(2);
    } else {
        if (grpAlarm) {
            grpAlarm->SetBounds(8, 155, 140, 50);
            grpAlarm->SetTabOrder(2);
        }
        place(chkAlarm, 8, 14);
        place(chkQvPager, 8, 30);
    }
}

void TfrmBaseOpt::PlaceNotifyControls(int Left, int Top, int ButtonLeft, int ButtonTop) {
    // Does nothing outside the notification edition. The checkbox ends one pixel left of the
    // button: Left 10 and ButtonLeft 108 give width 97, and under code page 437 the button moves
    // to 160, giving width 149.
    if constexpr (!edition::Notification) return;
    // English captions are wider.
    if (GetLangCodePage() == "437") ButtonLeft += 52;
    if (btnNotify) btnNotify->SetBounds(ButtonLeft, ButtonTop, btnNotify->Width(), btnNotify->Height());
    if (chkNotify) chkNotify->SetBounds(Left, Top, ButtonLeft - 1 - Left, chkNotify->Height());
}

void TfrmBaseOpt::F2KeyPressed(uint16_t Key, rt::TWinControl* Control) {
    // The base handler always runs first; only edDate, meStartDate and meEndDate offer the
    // calendar here.
    TfrmBaseGene::F2KeyPressed(Key, Control);
    if (!Control) return;
    const std::string& name = Control->Name();
    if (!(Control == edDate || name == "meStartDate" || name == "meEndDate")) return;
    // The host's calendar offers the typed date; cancelled, or without a calendar, the text stays.
    const std::string text = Control->GetText();
    const std::string offered = NormalizeDate(text, false, "-1");
    std::string picked;
    PickDate(offered, picked);
    // The field changes only when a non-empty date different from the offered one is picked.
    if (!picked.empty() && picked != offered) Control->SetText(picked);
}

// ---- generation mode and required fields --------------------------------------------------------------

bool TfrmBaseOpt::PeriodDown() const {
    // Without the button the form is never periodic.
    return btnPeriod && btnPeriod->Down();
}

std::optional<MissedRuns> TfrmBaseOpt::MissedRunsChoice() const {
    // Only a periodic job has a choice; item 0 and any index outside the table give none.
    if (!PeriodDown() || !cboMissedRuns) return std::nullopt;
    // The items after the first, in the order the page lists them.
    static constexpr MissedRuns kChoices[] = {MissedRuns::Every, MissedRuns::CatchUp, MissedRuns::Skip};
    const int index = cboMissedRuns->ItemIndex();
    if (index < 1 || index > static_cast<int>(std::size(kChoices))) return std::nullopt;
    // Index 1 gives Every, 2 CatchUp and 3 Skip.
    return kChoices[index - 1];
}

int TfrmBaseOpt::GenerationMode() const {
    // Every periodic job runs at its moments.
    if (PeriodDown()) return 2;
    // 0 when rdoQueue is checked, 1 when rdoRealTime is checked; with neither checked the mode is
    // 2, as for a timed job.
    if (rdoQueue && rdoQueue->Checked()) return 0;
    if (rdoRealTime && rdoRealTime->Checked()) return 1;
    return 2;
}

void TfrmBaseOpt::rdoQueueClick(rt::TObject*) {
    // The time panel is disabled and the time requirement dropped, and the job lists are applied
    // again without edDate.
    if (pnlTime) pnlTime->SetEnabled(false);
    FTimeRequired.clear();
    UpdateJobRequiredFields({&FCycleRequired, &FRangeRequired, &FTimeRequired});
}

void TfrmBaseOpt::rdoExceptTimeClick(rt::TObject*) {
    if (pnlTime) pnlTime->SetEnabled(true);
    // edDate becomes required; the cycle and range lists are added only while the job is periodic.
    FTimeRequired = "edDate";
    if (PeriodDown())
        UpdateJobRequiredFields({&FCycleRequired, &FRangeRequired, &FTimeRequired});
    else
        UpdateJobRequiredFields({&FTimeRequired});
}

void TfrmBaseOpt::UpdateJobRequiredFields(std::initializer_list<const std::string*> Lists) {
    std::string spec;
    for (const std::string* list : Lists) {
        // Non-empty lists are joined with commas; the flag tells SetRequiredFields that the spec
        // comes from the job pages, and it is reset even when that call throws.
        if (list->empty()) continue;
        if (!spec.empty()) spec += ",";
        spec += *list;
    }
    FJobFieldsUpdating = true;
    try {
        SetRequiredFields(spec);
    } catch (...) {
        FJobFieldsUpdating = false;
        throw;
    }
    FJobFieldsUpdating = false;
}

void TfrmBaseOpt::SetRequiredFields(const std::string& Spec) {
    // The report's own required fields survive a change of the job options' fields, and the other way
    // round: each side carries the other's entries over.
    std::string carry;
    std::vector<std::string> carried;
    std::string rest = RequiredSpec();
    while (!rest.empty()) {
        std::string entry = CutToken(rest, ",");
        const std::string name = rt::Trim(CutToken(entry, ";"));
        const std::string flag = rt::Trim(CutToken(entry, ";"));
        if (name.empty() || std::find(carried.begin(), carried.end(), name) != carried.end()) continue;
        auto* control = dynamic_cast<rt::TWinControl*>(FindComponent(name));
        if (!control) continue;
        rt::TWinControl* sheet = SheetOf(control, this);
        const bool jobSheet = sheet && (sheet == tsOption2 || sheet == tsPeriodOption);
        // A job update carries the report's entries with their flags, and a report update carries
        // the job-page entries without flags. With "edA;N,edDate" in force, edDate on tsOption2, a
        // job update to "edDate" gives "edDate,edA;N". Names seen before and names of no window
        // component are skipped.
        if (FJobFieldsUpdating == jobSheet) continue;
        carried.push_back(name);
        carry += "," + name;
        if (FJobFieldsUpdating && !flag.empty()) carry += ";" + flag;
    }
    // Colours and run-button hooks are undone only when a spec was in force, before the base
    // applies the merged one.
    if (!RequiredSpec().empty()) {
        RestoreControlColors(this);
        UnhookRunButtons();
    }
    TfrmBaseGene::SetRequiredFields(Spec + carry);
}

// ---- the job ----------------------------------------------------------------------------------------

rt::TDateTime TfrmBaseOpt::RunMomentOfTime() {
    // Throws EConvertError when a field is missing, when the date does not parse in the condition
    // style (value 0), or when hour, minute or second is not a number.
    if (!edDate || !edHour || !edMin || !edSec) throw rt::EConvertError("The moment fields are missing");
    const rt::TDateTime date =
        ParseDateStyle(rt::Trim(edDate->Text()), ConditionDateStyle(), ConditionDateSeparator());
    if (date.Val == 0) throw rt::EConvertError("'" + edDate->Text() + "' is not a valid date");
    const rt::TDateTime time =
        rt::EncodeTime(rt::StrToInt(rt::Trim(edHour->Text())), rt::StrToInt(rt::Trim(edMin->Text())),
                       rt::StrToInt(rt::Trim(edSec->Text())), 0);
    return rt::ComposeDateTime(date, time);
}

bool TfrmBaseOpt::GetEnvSettings(rt::Variant& Values, int Count) {
    // The base values are filled first; the date format change below affects the whole process and
    // stays after the call.
    bool result = TfrmBaseGene::GetEnvSettings(Values, Count);
    // The runtime's short date format, as the server module reads dates (process-wide, not restored).
    rt::FormatSettings settings = rt::GetFormatSettings();
    settings.ShortDateFormat = "yyyy/mm/dd";
    rt::SetFormatSettings(settings);
    // A periodic job carries its report kind in lower case.
    if (PeriodDown()) Values[jobenv::ReportKind] = rt::Variant(rt::LowerCase(FReportKind));
    int mode = GenerationMode();
    rt::TDateTime runAt = rt::Now();
    if (mode == 2) {
        try {
            // Only mode 2 computes a moment; modes 0 and 1 use the present time.
            runAt = PeriodDown() ? PeriodicRunMoment() : RunMomentOfTime();
        } catch (const ECycleEndsEarly& e) {
            mode = 0;
            const std::string end = rbCycleRang_3 ? rbCycleRang_3->Caption() : std::string();
            AddMessage("E;100082;" + end + " " + e.EndDate() + ";" + GetMessageText("I", "000009") + " " +
                       e.FirstRun());
            result = false;
        } catch (const rt::Exception&) {
            mode = 0;
            AddMessage("E;000005;" + GetMessageText("I", "000009") + GetMessageText("I", "000010"));
            result = false;
        }
    }
    WriteJobOptions(Values, mode, runAt.Val);
    if constexpr (edition::Notification) {
        WriteRecipients(Values, chkNotify && chkNotify->Checked() ? FNotifyXml : std::string());
    } else {
        // How the user is alerted: 1 not at all, 2 a message, 3 the pager, 4 both.
        const bool message = chkAlarm && chkAlarm->Checked();
        const bool pager = chkQvPager && chkQvPager->Checked();
        // Message only gives 2, pager only gives 3, and both give 4.
        WriteAlertKind(Values, 1 + (message ? 1 : 0) + (pager ? 2 : 0));
    }
    return result;
}

bool TfrmBaseOpt::BuildJobParams() {
    if (!TfrmBaseGene::BuildJobParams()) return false;
    if (!PeriodDown()) return true;
    // The periodic extension: the period array, the dynamic date fields, and the condition values of
    // the first run. The job is replaced only once it is complete; nothing half-built is left to send.
    try {
        const rt::Variant period = BuildPeriodArray();
        const rt::Variant& texts = JobElement(FJobParams, JobPart::Texts);
        const rt::Variant dynamic = BuildDynamicFieldList(texts);
        // A 1-based array of values, period and dynamic fields; the rebuilt job keeps its env and
        // texts and replaces the values with those of the first run.
        rt::Variant args = rt::VarArrayCreate({1, 3});
        args[1] = JobElement(FJobParams, JobPart::Values);
        args[2] = period;
        args[3] = dynamic;
        const rt::Variant values = ApplyDynamicDates(args, FFirstRunDate);
        FJobParams = JobArray(JobElement(FJobParams, JobPart::Env), texts, values, period, dynamic);
        return true;
    } catch (const std::exception&) {
        FJobParams = rt::Variant();
        return false;
    }
}

void TfrmBaseOpt::btnOkClick(rt::TObject* Sender) {
    TfrmBaseGene::btnOkClick(Sender);
    // Returns at once while a request is in flight, and when the base handler or the parameter
    // build failed.
    if (FRequestRunning) return;
    if (!BuildJobParams()) return;
    std::string answer;
    std::string callFailure; // the call itself failed: the server never said why
    {
        FRequestRunning = true;
        // The scope ends before the answer is handled, so the buttons are enabled again before the
        // form closes or shows a message.
        ButtonsDisabled disabled{btnOk, btnCancel, btnSpd, btnPeriod};
        try {
            FJobParams = VarFromCodePage(FJobParams, kJobCodePage);
            rt::Variant reply = rt::OleCall(AppServer(), "Request", {FJobParams});
            if (TextsConverted() && QvConverter) reply = QvConverter->FromDB(reply);
            // An array reply is treated as a failed call, as is any exception.
            if (reply.IsArray()) throw rt::EConvertError("The server's answer is no text");
            answer = rt::VarToStr(reply);
        } catch (const std::exception& e) {
            answer = "ERROR";
            // Without a server connection, a stored server failure is reported instead of the
            // exception text.
            callFailure = AppServer().IsEmpty() && !ServerFailure().empty() ? ServerFailure() : e.what();
        }
        FRequestRunning = false;
    }
    if (!rt::SameText(answer, "ERROR")) {
        // Success sets result code 1 and keeps the answer; the form closes only in the exit mode
        // chosen on the OK menu.
        AddMessage((FAutoRun ? "I;000004;" : "I;-000004;") + answer);
        FResultCode = 1;
        FResultData = rt::Variant(answer);
        if (FExitAfterOk) Close();
        return;
    }
    // The server's own reason first; when it has none to give (the call or the session failed), what
    // failed instead, so that the user is never told of a failure without its reason.
    std::string description, describeFailure;
    try {
        rt::Variant text = rt::OleCall(AppServer(), "ErrorDescript");
        if (TextsConverted() && QvConverter) text = QvConverter->FromDB(text);
        description = rt::VarToStr(text);
    } catch (const std::exception& e) {
        describeFailure = e.what();
    }
    // A blank server description is replaced by the call failure first, then by the failure of the
    // description call.
    if (rt::Trim(description).empty()) description = !callFailure.empty() ? callFailure : describeFailure;
    AddMessage("E;000013;" + description);
}

void TfrmBaseOpt::btnCancelClick(rt::TObject* Sender) {
    TfrmBaseGene::btnCancelClick(Sender);
    // Result code 2 marks the cancel, after the base handler has run.
    FResultCode = 2;
}

// ---- the OK menu --------------------------------------------------------------------------------------

void TfrmBaseOpt::ShowOkGlyph(bool Exit) {
    if (!btnOk) return;
    // Either copies the glyph of a holder button or draws the menu item's image from ImageList1; a
    // missing holder, item or list leaves the glyph unchanged.
    if constexpr (edition::OkGlyphHolders) {
        rt::TBitBtn* holder = Exit ? btnOK02 : btnOK01;
        if (holder && holder->Glyph()) btnOk->SetGlyph(holder->Glyph());
    } else {
        rt::TMenuItem* item = Exit ? miOKExit : miOKNoExit;
        if (!item || !ImageList1) return;
        rt::TBitmap glyph;
        if (ImageList1->GetBitmap(item->ImageIndex(), &glyph)) btnOk->SetGlyph(&glyph);
    }
}

void TfrmBaseOpt::btnSpdClick(rt::TObject*) {
    if (!pmOKExit || !btnOk) return;
    // The menu opens at OK's lower left corner, converted to screen coordinates.
    const rt::TPoint at = btnOk->ClientToScreen(rt::TPoint{0, btnOk->Height()});
    pmOKExit->Popup(at.X, at.Y);
}

void TfrmBaseOpt::miOKExitClick(rt::TObject*) {
    // Picking an entry sets the glyph and the exit mode and then clicks OK, so the choice also
    // submits the job.
    ShowOkGlyph(true);
    FExitAfterOk = true;
    if (btnOk) btnOk->Click();
}

void TfrmBaseOpt::miOKNoExitClick(rt::TObject*) {
    ShowOkGlyph(false);
    FExitAfterOk = false;
    if (btnOk) btnOk->Click();
}

// ---- other handlers -----------------------------------------------------------------------------------

void TfrmBaseOpt::edDateEnter(rt::TObject*) {}

void TfrmBaseOpt::edDateExit(rt::TObject*) {}

// The recipient list and its dialog belong to the notification layer.
void TfrmBaseOpt::btnInsertClick(rt::TObject* Sender) {
    // The base moves the focus to the scheme panel and abandons the click when a field check failed.
    TfrmBaseGene::btnInsertClick(Sender);
    // The dialog answers [name, date fields, replace]; the rules it set are in DateRules().
    const rt::Variant answer = ShowSchemeSaveDialog(DateFields(), *this, 4);
    // Only a boolean true in the third item replaces a scheme; a blank name saves nothing, yet the
    // scheme list is reloaded either way.
    const std::string name = rt::VarToStr(answer[0]);
    const bool replace = answer[2].VarType() == rt::varBoolean && answer[2].AsBoolean();
    if (!rt::Trim(name).empty()) SaveConditionScheme(FConditionProps, name, replace);
    LoadSchemeList();
}

// Binds the stored field and handler names to members; the edition constants decide which of them
// are registered, so a form built for another edition finds no member under those names.
KVRT_PUBLISHED(TfrmBaseOpt) {
    P.Field("grpGenTime", &TfrmBaseOpt::grpGenTime);
    P.Field("rdoRealTime", &TfrmBaseOpt::rdoRealTime);
    P.Field("rdoQueue", &TfrmBaseOpt::rdoQueue);
    P.Field("rdoExceptTime", &TfrmBaseOpt::rdoExceptTime);
    P.Field("pnlTime", &TfrmBaseOpt::pnlTime);
    P.Field("edDate", &TfrmBaseOpt::edDate);
    P.Field("btnDate", &TfrmBaseOpt::btnDate);
    P.Field("edHour", &TfrmBaseOpt::edHour);
    P.Field("edMin", &TfrmBaseOpt::edMin);
    P.Field("edSec", &TfrmBaseOpt::edSec);
    P.Field("lblHour", &TfrmBaseOpt::lblHour);
    P.Field("lblMin", &TfrmBaseOpt::lblMin);
    P.Field("lblSec", &TfrmBaseOpt::lblSec);
    if constexpr (edition::Notification) {
        P.Field("chkNotify", &TfrmBaseOpt::chkNotify);
        P.Field("btnNotify", &TfrmBaseOpt::btnNotify);
    }
    if constexpr (edition::OkGlyphHolders) {
        P.Field("btnOK02", &TfrmBaseOpt::btnOK02);
        P.Field("btnOK01", &TfrmBaseOpt::btnOK01);
    }
    P.Field("grpAlarm", &TfrmBaseOpt::grpAlarm);
    P.Field("chkAlarm", &TfrmBaseOpt::chkAlarm);
    P.Field("chkQvPager", &TfrmBaseOpt::chkQvPager);
    P.Field("tsPeriodOption", &TfrmBaseOpt::tsPeriodOption);
    // The periodic page: run time and cycle mode.
    P.Field("lblPeriod1", &TfrmBaseOpt::lblPeriod1);
    P.Field("sePeriodHour", &TfrmBaseOpt::sePeriodHour);
    P.Field("sePeriodMin", &TfrmBaseOpt::sePeriodMin);
    P.Field("gbCycleStyle", &TfrmBaseOpt::gbCycleStyle);
    P.Field("rdoEveryday", &TfrmBaseOpt::rdoEveryday);
    P.Field("pnDay", &TfrmBaseOpt::pnDay);
    P.Field("meDay", &TfrmBaseOpt::meDay);
    P.Field("rdoEveryWeek", &TfrmBaseOpt::rdoEveryWeek);
    P.Field("pnWeek", &TfrmBaseOpt::pnWeek);
    P.Field("meWeek", &TfrmBaseOpt::meWeek);
    P.Field("cboDayofWeek", &TfrmBaseOpt::cboDayofWeek);
    P.Field("rdoEveryMonth", &TfrmBaseOpt::rdoEveryMonth);
    P.Field("pnMonth", &TfrmBaseOpt::pnMonth);
    P.Field("rdomonth_1", &TfrmBaseOpt::rdomonth_1);
    P.Field("meMonth_M1", &TfrmBaseOpt::meMonth_M1);
    P.Field("meMonth_D", &TfrmBaseOpt::meMonth_D);
    P.Field("rdomonth_2", &TfrmBaseOpt::rdomonth_2);
    P.Field("meMonth_M2", &TfrmBaseOpt::meMonth_M2);
    P.Field("cbo1Month_M2", &TfrmBaseOpt::cbo1Month_M2);
    P.Field("cbo2Month_M2", &TfrmBaseOpt::cbo2Month_M2);
    if constexpr (edition::HourlyCycle) {
        P.Field("rbEveryHour", &TfrmBaseOpt::rbEveryHour);
        P.Field("pnEveryHour", &TfrmBaseOpt::pnEveryHour);
        P.Field("edEveryHour", &TfrmBaseOpt::edEveryHour);
    }
    // Cycle range and the dynamic date fields.
    P.Field("gbCycleRang", &TfrmBaseOpt::gbCycleRang);
    P.Field("lblPeriod11", &TfrmBaseOpt::lblPeriod11);
    P.Field("meStartDate", &TfrmBaseOpt::meStartDate);
    P.Field("btnStartDate", &TfrmBaseOpt::btnStartDate);
    P.Field("rbCycleRang_1", &TfrmBaseOpt::rbCycleRang_1);
    P.Field("rbCycleRang_2", &TfrmBaseOpt::rbCycleRang_2);
    P.Field("meCycleRang_2", &TfrmBaseOpt::meCycleRang_2);
    P.Field("rbCycleRang_3", &TfrmBaseOpt::rbCycleRang_3);
    P.Field("meEndDate", &TfrmBaseOpt::meEndDate);
    P.Field("btnEndDate", &TfrmBaseOpt::btnEndDate);
    P.Field("gbDynamicFields", &TfrmBaseOpt::gbDynamicFields);
    P.Field("cbocondition", &TfrmBaseOpt::cbocondition);
    P.Field("pnSp", &TfrmBaseOpt::pnSp);
    P.Field("spChangeDate_B", &TfrmBaseOpt::spChangeDate_B);
    P.Field("spChangeDate_E", &TfrmBaseOpt::spChangeDate_E);
    P.Field("seDay_B1", &TfrmBaseOpt::seDay_B1);
    P.Field("seDay_E1", &TfrmBaseOpt::seDay_E1);
    P.Field("cboDay_B1", &TfrmBaseOpt::cboDay_B1);
    P.Field("cboDay_E1", &TfrmBaseOpt::cboDay_E1);
    P.Field("cboDay_B2", &TfrmBaseOpt::cboDay_B2);
    P.Field("cboDay_E2", &TfrmBaseOpt::cboDay_E2);
    P.Field("seDay_B2", &TfrmBaseOpt::seDay_B2);
    P.Field("seDay_E2", &TfrmBaseOpt::seDay_E2);
    P.Field("pnEdit", &TfrmBaseOpt::pnEdit);
    P.Field("edChangeDate", &TfrmBaseOpt::edChangeDate);
    P.Field("seDay1", &TfrmBaseOpt::seDay1);
    P.Field("cboDay1", &TfrmBaseOpt::cboDay1);
    P.Field("cboDay2", &TfrmBaseOpt::cboDay2);
    P.Field("seDay2", &TfrmBaseOpt::seDay2);
    P.Field("btnPreviewRuns", &TfrmBaseOpt::btnPreviewRuns);
    P.Field("lbPreviewRuns", &TfrmBaseOpt::lbPreviewRuns);
    if constexpr (edition::ScheduleEntries) {
        P.Field("lblMissedRuns", &TfrmBaseOpt::lblMissedRuns);
        P.Field("cboMissedRuns", &TfrmBaseOpt::cboMissedRuns);
    }
    P.Field("btnPeriod", &TfrmBaseOpt::btnPeriod);
    P.Field("btnSpd", &TfrmBaseOpt::btnSpd);
    P.Field("pmOKExit", &TfrmBaseOpt::pmOKExit);
    P.Field("miOKExit", &TfrmBaseOpt::miOKExit);
    P.Field("miOKNoExit", &TfrmBaseOpt::miOKNoExit);
    P.Method<&TfrmBaseOpt::FormCreate>("FormCreate");
    P.Method<&TfrmBaseOpt::FormShow>("FormShow");
    P.Method<&TfrmBaseOpt::FormDestroy>("FormDestroy");
    P.Method<&TfrmBaseOpt::btnOkClick>("btnOkClick");
    P.Method<&TfrmBaseOpt::btnCancelClick>("btnCancelClick");
    P.Method<&TfrmBaseOpt::btnSpdClick>("btnSpdClick");
    P.Method<&TfrmBaseOpt::miOKExitClick>("miOKExitClick");
    P.Method<&TfrmBaseOpt::miOKNoExitClick>("miOKNoExitClick");
    P.Method<&TfrmBaseOpt::rdoQueueClick>("rdoQueueClick");
    P.Method<&TfrmBaseOpt::rdoExceptTimeClick>("rdoExceptTimeClick");
    P.Method<&TfrmBaseOpt::edDateEnter>("edDateEnter");
    P.Method<&TfrmBaseOpt::edDateExit>("edDateExit");
    P.Method<&TfrmBaseOpt::chkNotifyClick>("chkNotifyClick");
    P.Method<&TfrmBaseOpt::btnNotifyClick>("btnNotifyClick");
    P.Method<&TfrmBaseOpt::btnInsertClick>("btnInsertClick");
    P.Method<&TfrmBaseOpt::btnPeriodClick>("btnPeriodClick");
    P.Method<&TfrmBaseOpt::pgOptionChange>("pgOptionChange");
    P.Method<&TfrmBaseOpt::tsPeriodOptionShow>("tsPeriodOptionShow");
    P.Method<&TfrmBaseOpt::btnPreviewRunsClick>("btnPreviewRunsClick");
    P.Method<&TfrmBaseOpt::rdoEverydayClick>("rdoEverydayClick");
    P.Method<&TfrmBaseOpt::rdoEveryWeekClick>("rdoEveryWeekClick");
    P.Method<&TfrmBaseOpt::rdoEveryMonthClick>("rdoEveryMonthClick");
    P.Method<&TfrmBaseOpt::rdomonth_1Click>("rdomonth_1Click");
    P.Method<&TfrmBaseOpt::rdomonth_2Click>("rdomonth_2Click");
    P.Method<&TfrmBaseOpt::rbCycleRang_1Click>("rbCycleRang_1Click");
    P.Method<&TfrmBaseOpt::rbCycleRang_2Click>("rbCycleRang_2Click");
    P.Method<&TfrmBaseOpt::rbCycleRang_3Click>("rbCycleRang_3Click");
    P.Method<&TfrmBaseOpt::meCycleRang_2Change>("meCycleRang_2Change");
    P.Method<&TfrmBaseOpt::meEndDateChange>("meEndDateChange");
    P.Method<&TfrmBaseOpt::meEndDateExit>("meEndDateExit");
    P.Method<&TfrmBaseOpt::meDayExit>("meDayExit");
    P.Method<&TfrmBaseOpt::meMonth_DExit>("meMonth_DExit");
    P.Method<&TfrmBaseOpt::sePeriodHourExit>("sePeriodHourExit");
    P.Method<&TfrmBaseOpt::cboconditionChange>("cboconditionChange");
    P.Method<&TfrmBaseOpt::spChangeDate_BClick>("spChangeDate_BClick");
    P.Method<&TfrmBaseOpt::spChangeDate_EClick>("spChangeDate_EClick");
    P.Method<&TfrmBaseOpt::edChangeDateClick>("edChangeDateClick");
    P.Method<&TfrmBaseOpt::cboDay2Change>("cboDay2Change");
    P.Method<&TfrmBaseOpt::cboDay_B2Change>("cboDay_B2Change");
    P.Method<&TfrmBaseOpt::cboDay_E2Change>("cboDay_E2Change");
    P.Method<&TfrmBaseOpt::seDay1Change>("seDay1Change");
    P.Method<&TfrmBaseOpt::seDay_B1Change>("seDay_B1Change");
    P.Method<&TfrmBaseOpt::seDay1Enter>("seDay1Enter");
    P.Method<&TfrmBaseOpt::seDay_B1Enter>("seDay_B1Enter");
    P.Method<&TfrmBaseOpt::seDay_B1Exit>("seDay_B1Exit");
    if constexpr (edition::HourlyCycle) {
        P.Method<&TfrmBaseOpt::rbEveryHourClick>("rbEveryHourClick");
        P.Method<&TfrmBaseOpt::edEveryHourExit>("edEveryHourExit");
        P.Method<&TfrmBaseOpt::edEveryHourKeyPress>("edEveryHourKeyPress");
    }
}

} // namespace kvx
