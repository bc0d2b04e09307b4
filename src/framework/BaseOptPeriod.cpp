// The periodic page of the job form: cycle mode, run time, cycle range and the first run.
#include "BaseOpt.h"

#include "automation/Dispatch.h"
#include "controls/F2Button.h"
#include "controls/QvEdits.h"
#include "controls/StateControls.h"
#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "kvx/Edition.h"
#include "support/LibStrs.h"
#include "support/RunSchedule.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Mask.h"
#include "ui/StdCtrls.h"

#include <cmath>
#include <limits>
#include <optional>

namespace kvx {
namespace {

// The cycle kinds (element 0 of the cycle array).
constexpr int kDaily = 0;
constexpr int kWeekly = 1;
constexpr int kMonthly = 2;
constexpr int kHourly = 3;

// A count field's text as a number; an unreadable text counts as 0.
int CountOf(const rt::TCustomEdit* Edit) {
    int32_t value = 0;
    return Edit && rt::TryStrToInt(rt::Trim(Edit->Text()), value) ? value : 0;
}

bool IsChecked(const rt::TRadioButton* Button) {
    return Button && Button->Checked();
}

// Checks Button, which runs its click handler when it was not checked yet.
void Choose(rt::TRadioButton* Button) {
    if (Button && !Button->Checked()) Button->SetChecked(true);
}

int ItemOf(const rt::TCustomComboBox* Combo) {
    return Combo ? Combo->ItemIndex() : -1;
}

std::string TextOf(const rt::TCustomEdit* Edit) {
    return Edit ? Edit->Text() : std::string();
}

// The hours field of the hourly cycle, reached as the edit it is (its own class belongs to the edition
// with the hourly cycle); null without it.
rt::TCustomEdit* HoursEdit(rt::TComponent* Form) {
    return dynamic_cast<rt::TCustomEdit*>(Form->FindComponent("edEveryHour"));
}

} // namespace

// ---- switching the periodic mode ----------------------------------------------------------------------

void TfrmBaseOpt::btnPeriodClick(rt::TObject*) {
    if (pnEdit) pnEdit->SetVisible(false);
    try {
        if (Panel1) SetActiveControl(Panel1);
    } catch (const rt::Exception&) {
        // A form that is not shown has no control to take the focus from.
    }
    const bool down = PeriodDown();
    try {
        if (tsPeriodOption) tsPeriodOption->SetTabVisible(down);
    } catch (const std::exception&) {
        // The tab stays as it was.
    }
    if (down) {
        if (FPeriodFirstUse) {
            FBaseRequired = RequiredSpec();
            for (rt::TPanel* panel : {pnDay, pnWeek, pnMonth})
                if (panel) panel->SetBounds(110, 13, panel->Width(), panel->Height());
        }
        PreparePeriodPage();
        if (pgOption && tsPeriodOption) pgOption->SetActivePage(tsPeriodOption);
        if (grpGenTime) grpGenTime->SetEnabled(false);
        Choose(rdoExceptTime);
        if (edDate) {
            std::string id;
            CheckDateField(edDate, true, id);
            edDate->SetText(TextOf(meStartDate));
        }
        UpdateJobRequiredFields({&FCycleRequired, &FRangeRequired, &FTimeRequired});
    } else {
        if (pgOption && pgOption->PageCount() > 0) pgOption->SetActivePageIndex(0);
        if (grpGenTime) grpGenTime->SetEnabled(true);
        Choose(rdoQueue);
        rdoQueueClick(rdoQueue);
        UpdateJobRequiredFields({&FTimeRequired});
    }
}

void TfrmBaseOpt::PreparePeriodPage() {
    FDynEditing = false;
    // A preview belongs to the schedule it was asked for; the start date is about to change.
    if (lbPreviewRuns) {
        lbPreviewRuns->Items()->Clear();
        lbPreviewRuns->SetVisible(false);
    }
    try {
        rt::Variant texts = rt::VarArrayCreate({1, std::max<int>(FConditionCount, 1)});
        if (FConditionCount < 1) rt::VarArrayRedim(texts, FConditionCount);
        GetConditionText(texts, FConditionCount - FFixedConditions);
        if (FPeriodFirstUse) {
            for (rt::TComboBox* combo : {cboDayofWeek, cbo1Month_M2, cbo2Month_M2, cboDay_B1, cboDay_B2,
                                         cboDay_E1, cboDay_E2, cboDay1, cboDay2, cboMissedRuns})
                if (combo) combo->SetItemIndex(0);
            for (TQvSpinEdit* count : {meDay, meWeek, meMonth_M1, meMonth_D, meMonth_M2})
                if (count) count->SetText("1");
            BuildDynamicDescriptors(texts);
            if (cbocondition && gbDynamicFields) {
                if (cbocondition->Items()->Count() == 0) {
                    gbDynamicFields->SetEnabled(false);
                } else {
                    cbocondition->SetItemIndex(0);
                    cboconditionChange(cbocondition);
                    gbDynamicFields->SetEnabled(true);
                }
            }
        }
        if (meStartDate) {
            std::string id;
            CheckDateField(meStartDate, true, id);
            meStartDate->SetText(
                FormatDateFieldText(ConditionDateStyle(), ConditionDateSeparator(), rt::Date()));
        }
        FCycleRequired = "meDay,meStartDate";
        if (!FPeriodFirstUse) {
            if (cbocondition && cbocondition->Items()->Count() > 0) cboconditionChange(cbocondition);
            if (IsChecked(rdoEveryday)) {
                rdoEverydayClick(rdoEveryday);
            } else if (IsChecked(rdoEveryWeek)) {
                rdoEveryWeekClick(rdoEveryWeek);
            } else if (IsChecked(rbEveryHour)) {
                rbEveryHourClick(rbEveryHour);
            } else if (IsChecked(rdoEveryMonth)) {
                rdoEveryMonthClick(rdoEveryMonth);
                if (IsChecked(rdomonth_1))
                    rdomonth_1Click(rdomonth_1);
                else if (IsChecked(rdomonth_2))
                    rdomonth_2Click(rdomonth_2);
            }
        }
    } catch (const std::exception&) {
        if (cbocondition && cbocondition->Items()->Count() > 0) cbocondition->SetItemIndex(0);
    }
    FPeriodFirstUse = false;
}

// ---- the page ---------------------------------------------------------------------------------------

void TfrmBaseOpt::tsPeriodOptionShow(rt::TObject*) {
    GrowToPageSize();
}

void TfrmBaseOpt::pgOptionChange(rt::TObject* Sender) {
    TfrmBaseGene::pgOptionChange(Sender);
    if (!PeriodDown() || !edDate) return;
    BuildCycleSpec();
    const std::string first = NextRunDate(NormalizeDate(TextOf(meStartDate), true, ""), FCycleSpec);
    std::string id;
    CheckDateField(edDate, true, id);
    const int style = ConditionDateStyle();
    const std::string separator = ConditionDateSeparator();
    if (CycleKind() == kHourly) {
        const rt::TDateTime now = rt::Now();
        edDate->SetText(FormatDateFieldText(style, separator, now));
        if (edHour) edHour->SetText(rt::FormatDateTime("hh", now));
        if (edMin) edMin->SetText(rt::FormatDateTime("nn", now));
        return;
    }
    // A first run that cannot be computed shows no date: the job would be refused.
    edDate->SetText(first.empty() ? std::string() : FormatDateFieldText(style, separator, YMDToDate(first)));
    if (edHour) edHour->SetText(TextOf(sePeriodHour));
    if (edMin) edMin->SetText(TextOf(sePeriodMin));
}

int TfrmBaseOpt::CycleKind() const {
    if (!FCycleSpec.IsArray() || FCycleSpec.LowBound() > 0 || FCycleSpec.HighBound() < 0) return -1;
    const rt::Variant kind = FCycleSpec[0];
    return kind.IsNumeric() && !kind.IsText() ? kind.AsInteger() : -1;
}

// ---- the cycle mode ---------------------------------------------------------------------------------

void TfrmBaseOpt::ShowCyclePanel(rt::TPanel* Panel, int Left, int Top) {
    for (rt::TPanel* panel : {pnDay, pnWeek, pnMonth, pnEveryHour})
        if (panel) panel->SetVisible(panel == Panel);
    if (Panel) Panel->SetBounds(Left, Top, Panel->Width(), Panel->Height());
}

void TfrmBaseOpt::SetCycleRequired(const char* List) {
    FCycleRequired = List;
    UpdateJobRequiredFields({&FBaseRequired, &FCycleRequired, &FRangeRequired, &FTimeRequired});
}

void TfrmBaseOpt::rdoEverydayClick(rt::TObject*) {
    ShowCyclePanel(pnDay, 110, 13);
    SetCycleRequired("meDay,meStartDate");
}

void TfrmBaseOpt::rdoEveryWeekClick(rt::TObject*) {
    ShowCyclePanel(pnWeek, 110, 13);
    SetCycleRequired("meWeek,meStartDate");
}

void TfrmBaseOpt::rdoEveryMonthClick(rt::TObject*) {
    ShowCyclePanel(pnMonth, 110, 13);
    SetCycleRequired("meMonth_M1,meMonth_D,meStartDate");
}

void TfrmBaseOpt::rdomonth_1Click(rt::TObject*) {
    SetCycleRequired("meMonth_M1,meMonth_D,meStartDate");
}

void TfrmBaseOpt::rdomonth_2Click(rt::TObject*) {
    SetCycleRequired("meMonth_M2,meStartDate");
}

void TfrmBaseOpt::rbEveryHourClick(rt::TObject*) {
    if constexpr (edition::HourlyCycle) {
        ShowCyclePanel(pnEveryHour, 103, 70);
        if (pnDay) pnDay->SetBounds(76, 12, pnDay->Width(), pnDay->Height());
        SetCycleRequired("edEveryHour,meStartDate");
    }
}

void TfrmBaseOpt::BuildCycleSpec() {
    FCycleSpec = rt::VarArrayCreate({0, 1});
    try {
        if (IsChecked(rdoEveryday)) {
            FCycleSpec[0] = rt::Variant(kDaily);
            FCycleSpec[1] = rt::Variant(TextOf(meDay));
        } else if (IsChecked(rdoEveryWeek)) {
            FCycleSpec[0] = rt::Variant(kWeekly);
            FCycleSpec[1] = rt::VarArrayOf({rt::Variant(TextOf(meWeek)), rt::Variant(ItemOf(cboDayofWeek))});
        } else if (IsChecked(rdoEveryMonth)) {
            FCycleSpec[0] = rt::Variant(kMonthly);
            if (IsChecked(rdomonth_1))
                FCycleSpec[1] = rt::VarArrayOf(
                    {rt::Variant(0), rt::Variant(TextOf(meMonth_M1)), rt::Variant(TextOf(meMonth_D))});
            else
                FCycleSpec[1] =
                    rt::VarArrayOf({rt::Variant(1), rt::Variant(TextOf(meMonth_M2)),
                                    rt::Variant(ItemOf(cbo1Month_M2)), rt::Variant(ItemOf(cbo2Month_M2))});
        } else if (IsChecked(rbEveryHour)) {
            if constexpr (edition::HourlyCycle) {
                FCycleSpec[0] = rt::Variant(kHourly);
                // Digits and one decimal point; a text that is no number leaves the hours unassigned.
                const double hours =
                    StrToExtDef(rt::Trim(TextOf(HoursEdit(this))), std::numeric_limits<double>::quiet_NaN());
                if (std::isnan(hours))
                    throw rt::EConvertError("'" + TextOf(HoursEdit(this)) + "' is not a number");
                FCycleSpec[1] = rt::Variant(hours);
            }
        }
    } catch (const std::exception&) {
        // The elements not filled stay unassigned.
    }
}

// ---- the cycle range --------------------------------------------------------------------------------

void TfrmBaseOpt::SetRangeRequired(const char* List) {
    FRangeRequired = List;
    UpdateJobRequiredFields({&FBaseRequired, &FCycleRequired, &FRangeRequired, &FTimeRequired});
}

void TfrmBaseOpt::rbCycleRang_1Click(rt::TObject*) {
    SetRangeRequired("");
}

void TfrmBaseOpt::rbCycleRang_2Click(rt::TObject*) {
    SetRangeRequired("meCycleRang_2");
}

void TfrmBaseOpt::rbCycleRang_3Click(rt::TObject*) {
    SetRangeRequired("meEndDate");
}

void TfrmBaseOpt::meCycleRang_2Change(rt::TObject*) {
    Choose(rbCycleRang_2);
}

void TfrmBaseOpt::meEndDateChange(rt::TObject*) {
    Choose(rbCycleRang_3);
}

void TfrmBaseOpt::meEndDateExit(rt::TObject*) {
    FCheckFailed = false;
    if (!IsChecked(rbCycleRang_3) || !meEndDate) return;
    // The dates are compared as YYYYMMDD, whatever order the date style shows them in. An empty end
    // date is no date before the start: the required-field check reports it at OK, and the user may
    // leave the field to choose another range.
    const std::string end = NormalizeDate(meEndDate->Text(), true, "");
    const std::string start = NormalizeDate(TextOf(meStartDate), true, "");
    if (end.empty() || !(end < start)) return;
    FCheckFailed = true;
    AddMessage("E;100082;" + rbCycleRang_3->Caption() + ";" + (lblPeriod11 ? lblPeriod11->Caption() : ""));
    if (meEndDate->CanFocus()) meEndDate->SetFocus();
}

// ---- field corrections ------------------------------------------------------------------------------

void TfrmBaseOpt::meDayExit(rt::TObject* Sender) {
    auto* edit = dynamic_cast<rt::TCustomEdit*>(Sender);
    if (edit && CountOf(edit) == 0) edit->SetText("1");
}

void TfrmBaseOpt::meMonth_DExit(rt::TObject* Sender) {
    auto* edit = dynamic_cast<rt::TCustomEdit*>(Sender);
    if (!edit) return;
    const int day = CountOf(edit);
    if (day == 0)
        edit->SetText("1");
    else if (day >= 32)
        edit->SetText("31");
}

void TfrmBaseOpt::sePeriodHourExit(rt::TObject* Sender) {
    auto* edit = dynamic_cast<rt::TCustomEdit*>(Sender);
    if (edit && CountOf(edit) == 0) edit->SetText("0");
}

void TfrmBaseOpt::edEveryHourExit(rt::TObject*) {
    if constexpr (edition::HourlyCycle) {
        rt::TCustomEdit* hours = HoursEdit(this);
        if (hours && StrToExtDef(rt::Trim(hours->Text()), 0) == 0) hours->SetText("1");
    }
}

void TfrmBaseOpt::edEveryHourKeyPress(rt::TObject*, rt::TKeyChar& Key) {
    if (Key == u'.') {
        const std::string text = TextOf(HoursEdit(this));
        if (text.empty() || text.find('.') != std::string::npos) Key = 0;
    } else if (!(Key >= u'0' && Key <= u'9') && Key != 8) {
        Key = 0;
    }
}

// ---- the preview of the next runs --------------------------------------------------------------------

namespace {

// How many runs the preview shows, and the code page of the job sent to the server (as for Request).
constexpr int kPreviewRunCount = 10;
constexpr int kPreviewCodePage = 936;

// The elements of an answer's array from its low bound; none when it is no one-dimensional array.
std::vector<rt::Variant> ElementsOf(const rt::Variant& v) {
    std::vector<rt::Variant> items;
    if (!v.IsArray() || v.DimCount() != 1) return items;
    for (int i = v.LowBound(); i <= v.HighBound(); ++i) items.push_back(v[i]);
    return items;
}

} // namespace

std::string TfrmBaseOpt::OptLangText(const char* Ident, const char* Default) const {
    std::string text;
    GetLangText("TfrmBaseOpt", Ident, text, true, Default);
    return text;
}

std::vector<std::string> TfrmBaseOpt::PreviewRunLines() {
    const std::string failed = OptLangText("sPreviewFailed", "无法预览: ");
    // A job that OK would refuse for an empty field is incomplete: the server need not say so (in its
    // own words).
    if (FirstEmptyRequired(RequiredSpec()) || !BuildJobParams())
        return {failed + OptLangText("sPreviewIncomplete", "作业参数不完整")};
    const rt::Variant reply =
        rt::OleCall(AppServer(), "PreviewRuns",
                    {VarFromCodePage(FJobParams, kPreviewCodePage), rt::Variant(kPreviewRunCount)});
    // The answer's texts for the screen; only the texts: the converter makes every value of an array a text,
    // the run moments too.
    const auto text = [this](const rt::Variant& value) {
        return rt::VarToStr(TextsConverted() && QvConverter ? QvConverter->FromDB(value) : value);
    };
    const std::vector<rt::Variant> parts = ElementsOf(reply);
    if (parts.size() != 2) {
        // Refused: the server leaves its reason for ErrorDescript.
        std::string reason;
        try {
            reason = text(rt::OleCall(AppServer(), "ErrorDescript"));
        } catch (const std::exception&) {
            reason.clear();
        }
        return {failed + reason};
    }
    std::vector<std::string> lines;
    const int style = ConditionDateStyle();
    const std::string separator = ConditionDateSeparator();
    for (const rt::Variant& run : ElementsOf(parts[0])) {
        const std::vector<rt::Variant> fields = ElementsOf(run);
        if (fields.size() < 3)
            throw rt::EConvertError("The server's preview holds a run that is no [moment, texts, failed]");
        const rt::TDateTime moment = fields[0].AsDateTime();
        std::string line = std::to_string(lines.size() + 1) + ". " +
                           FormatDateStyle(style, separator, moment) + rt::FormatDateTime(" hh:nn", moment);
        std::string dates;
        for (const rt::Variant& rule : ElementsOf(fields[1]))
            dates += (dates.empty() ? "" : "; ") + text(rule);
        if (fields[2].AsBoolean())
            dates += (dates.empty() ? "" : "; ") + OptLangText("sPreviewNoDates", "(变动日期无法计算)");
        if (!dates.empty()) line += "   " + dates;
        lines.push_back(line);
    }
    if (lines.empty()) lines.push_back(OptLangText("sPreviewNoRuns", "没有以后的运行"));
    for (const rt::Variant& warning : ElementsOf(parts[1])) {
        const std::vector<rt::Variant> w = ElementsOf(warning);
        if (w.size() < 6)
            throw rt::EConvertError(
                "The server's preview holds a warning that is no [kind, caption, runs, days]");
        const bool gap = rt::VarToStr(w[0]) == "GAP";
        const char* const fallback = gap ? "%s: 第 %d 次与第 %d 次运行之间, %s 至 %s 没有运行涵盖"
                                         : "%s: 第 %d 次与第 %d 次运行重复涵盖 %s 至 %s";
        const std::string caption = text(w[1]), from = rt::VarToStr(w[4]), to = rt::VarToStr(w[5]);
        const int earlier = w[2].AsInteger(), later = w[3].AsInteger();
        std::string message;
        try {
            message = rt::Format(OptLangText(gap ? "sPreviewGap" : "sPreviewOverlap", fallback),
                                 {caption, earlier, later, from, to});
        } catch (const rt::EConvertError&) {
            // A translated text whose placeholders do not fit: the built-in wording.
            message = rt::Format(fallback, {caption, earlier, later, from, to});
        }
        lines.push_back("! " + message);
    }
    return lines;
}

void TfrmBaseOpt::btnPreviewRunsClick(rt::TObject*) {
    if (!lbPreviewRuns || !PeriodDown()) return;
    std::vector<std::string> lines;
    try {
        lines = PreviewRunLines();
    } catch (const std::exception& e) {
        lines = {OptLangText("sPreviewFailed", "无法预览: ") + e.what()};
    }
    rt::TStringsObject* items = lbPreviewRuns->Items();
    items->Clear();
    for (const std::string& line : lines) items->Add(line);
    lbPreviewRuns->SetVisible(true);
    // The list sits below the page's groups: the form grows to show it whole, never shrinks.
    if (tsPeriodOption) {
        const int missing =
            lbPreviewRuns->Top() + lbPreviewRuns->Height() + 6 - tsPeriodOption->ClientHeight();
        if (missing > 0) SetHeight(Height() + missing);
    }
}

// ---- the job ----------------------------------------------------------------------------------------

rt::Variant TfrmBaseOpt::BuildPeriodArray() {
    const std::string start = NormalizeDate(TextOf(meStartDate), true, "");
    rt::Variant range;
    if (IsChecked(rbCycleRang_2))
        range = rt::VarArrayOf({rt::Variant(start), rt::Variant(1), rt::Variant(TextOf(meCycleRang_2))});
    else if (IsChecked(rbCycleRang_3))
        range = rt::VarArrayOf(
            {rt::Variant(start), rt::Variant(2), rt::Variant(NormalizeDate(TextOf(meEndDate), true, ""))});
    else
        range = rt::VarArrayOf({rt::Variant(start), rt::Variant(0)});
    const std::string runTime = rt::Format("%.2d:%.2d", {rt::StrToInt(rt::Trim(TextOf(sePeriodHour))),
                                                         rt::StrToInt(rt::Trim(TextOf(sePeriodMin)))});
    return rt::VarArrayOf({rt::Variant("Y"), rt::Variant(runTime), FCycleSpec, range});
}

rt::TDateTime TfrmBaseOpt::PeriodicRunMoment() {
    BuildCycleSpec();
    FFirstRunDate = NextRunDate(NormalizeDate(TextOf(meStartDate), true, ""), FCycleSpec);
    if (edHour) edHour->SetText(TextOf(sePeriodHour));
    if (edMin) edMin->SetText(TextOf(sePeriodMin));
    if (edSec) edSec->SetText("00");
    const bool hourly = CycleKind() == kHourly;
    // Without a first run there is no moment to send: the job is refused like a moment that is no date.
    if (!hourly && FFirstRunDate.empty())
        throw rt::EConvertError("The first run of the cycle cannot be computed");
    // The first run as the shared schedule gives it, the one the server's runs follow; a range that ends
    // before it leaves the job without any run.
    std::optional<TRunSchedule> schedule;
    try {
        schedule = ReadRunSchedule(BuildPeriodArray());
    } catch (const rt::EConvertError&) {
        // A period array the server will refuse, with its reason: the moment from the date and run time.
    }
    const rt::TDateTime now = rt::Now();
    if (schedule) {
        const std::optional<rt::TDateTime> first = FirstRunOf(*schedule, now);
        if (!first) {
            TRunSchedule open = *schedule;
            open.RangeKind = 0;
            const std::optional<rt::TDateTime> unbounded = FirstRunOf(open, now);
            if (schedule->RangeKind == 2 && unbounded) {
                const int style = ConditionDateStyle();
                const std::string sep = ConditionDateSeparator();
                throw ECycleEndsEarly(FormatDateStyle(style, sep, YMDToDate(schedule->EndDate)),
                                      FormatDateStyle(style, sep, *unbounded));
            }
            throw rt::EConvertError("The cycle's range ends before its first run");
        }
        // The hourly cycle sends the moment it was composed; the server starts it on its start day.
        return hourly ? now : *first;
    }
    if (hourly) return now;
    const rt::TDateTime time =
        rt::EncodeTime(rt::StrToInt(rt::Trim(TextOf(edHour))), rt::StrToInt(rt::Trim(TextOf(edMin))),
                       rt::StrToInt(rt::Trim(TextOf(edSec))), 0);
    return rt::ComposeDateTime(YMDToDate(FFirstRunDate), time);
}

} // namespace kvx
