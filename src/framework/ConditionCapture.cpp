/*
 * Captures the condition controls of a TfrmBaseGene form into value lines, each ended by CR LF,
 * and writes them back, and guards date, year-month and required fields by hooking the form's own
 * handlers onto their events. Capture and Restore walk the same ';'-separated property list in
 * step, so the n-th value line belongs to the n-th entry. SetDateFields and SetRequiredFields
 * record their specs and hook events through two THandlerChain members. DateFieldEvent and
 * RunButtonClicked run the check, set the form's check flag (held by reference) and pass the event
 * on to the kept handler only when the check passed. Date texts follow the form's
 * ConditionDateStyle and ConditionDateSeparator, read again on each call.
 */
#include "framework/ConditionCapture.h"

#include "framework/BaseGene.h"

#include "controls/SelectPanel.h"
#include "framework/BaseGeneU.h"
#include "kvx/Edition.h"
#include "rtti/PropInfo.h"
#include "support/LibStrs.h"
#include "support/PropUtils.h"
#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/Mask.h"
#include "ui/StdCtrls.h"

#include <utility>

namespace kvx {
namespace {

// The buttons that start a run: SetRequiredFields hooks their click so the required fields are
// checked first, and UnhookRunButtons gives it back.
constexpr const char* kRunButtons[] = {"btnOk", "btnQuery", "btnDesign", "btnPeriod"};
// Colour given to the parts of required fields; RestoreColors can only undo it for controls whose
// colours SaveColors recorded.
constexpr unsigned kRequiredColor = 0xAFFFFF;

bool IsTextKind(const rt::TPropInfo* Prop) {
    return Prop->Kind() == rt::tkLString || Prop->Kind() == rt::tkWString;
}

bool IsStyleName(const std::string& Text) {
    return Text == "sp_Range" || Text == "sp_Discrete" || Text == "sp_UserChoice";
}

// The selection panel's date order for a date style; none for a style outside 1..5.
TDateType DateTypeOfStyle(int Style) {
    return Style >= 1 && Style <= 5 ? static_cast<TDateType>(Style) : dt_NoneCare;
}

// The three parts of a panel as the saved colours name them.
struct TPanelPart {
    const char* Suffix;
    rt::TWinControl* (*Get)(TSelectPanel*);
};
// The order matters: SetRequiredFields picks kPanelParts[Part - 1], so Part 1 is the begin edit, 2
// the final edit and 3 the list view.
constexpr TPanelPart kPanelParts[] = {
    {".edBegin", [](TSelectPanel* p) -> rt::TWinControl* { return p->BeginEdit(); }},
    {".edFinal", [](TSelectPanel* p) -> rt::TWinControl* { return p->FinalEdit(); }},
    {".ListBox", [](TSelectPanel* p) -> rt::TWinControl* { return p->ListView(); }},
};

// The typed characters of Text without the literals of Mask; without a mask, Text without Separator.
std::string CleanText(const std::string& Text, const std::string& Mask, const std::string& Separator) {
    if (!Mask.empty()) return ReformatMaskedText(Text, Mask, "");
    return ReplaceAll(Text, Separator, "", true);
}

std::string MaskOf(const rt::TCustomMaskEdit* Edit) {
    // An edit without a mask yields an empty mask, so CleanText falls back to removing the
    // separator.
    return Edit && Edit->IsMasked() ? Edit->EditMask() : std::string();
}

} // namespace

// ---- state ---------------------------------------------------------------------------------------------

TConditionCapture::TConditionCapture(TfrmBaseGene& Form, bool& CheckFailed)
    : FForm(Form), FCheckFailed(CheckFailed) {}

TConditionCapture::~TConditionCapture() = default;

void TConditionCapture::Init() {
    // Forgets the field specs and clears the form's check flag through the reference.
    FRequiredSpec.clear();
    FDateFields.clear();
    FMonthFields.clear();
    FCheckFailed = false;
    // A fresh rule list; Capture hands it to ApplyDateRule for every date field.
    FDateRules = std::make_unique<rt::TStringList>();
    Reset();
}

void TConditionCapture::Reset() {
    // Replacing the list drops every colour saved so far, so RestoreColors has nothing to put back
    // until SaveColors runs again.
    FSavedColors = std::make_unique<rt::TStringList>();
    FDateFieldHandlers.Clear();
    FRunButtonHandlers.Clear();
}

int TConditionCapture::Style() {
    return FForm.ConditionDateStyle();
}

std::string TConditionCapture::Separator() {
    return FForm.ConditionDateSeparator();
}

std::string TConditionCapture::DateMask() {
    return kvx::DateMask(Style(), Separator());
}

std::string TConditionCapture::MonthMask() {
    return kvx::MonthMask(Style(), Separator());
}

std::string TConditionCapture::EmptyDateText() {
    return kvx::EmptyDateText(Style(), Separator());
}

std::string TConditionCapture::EmptyMonthText() {
    return kvx::EmptyMonthText(Style(), Separator());
}

// Any std::exception from the conversion gives back the text unchanged, so callers must treat a
// result that is not eight digits as unreadable.
std::string TConditionCapture::NormalizeDate(const std::string& Text) {
    try {
        return kvx::NormalizeDate(Text, Style(), Separator());
    } catch (const std::exception&) {
        return Text;
    }
}

std::string TConditionCapture::NormalizeYearMonth(const std::string& Text) {
    try {
        return kvx::NormalizeYearMonth(Text, Style(), Separator());
    } catch (const std::exception&) {
        return Text;
    }
}

// ---- capture and restore -------------------------------------------------------------------------------

bool TConditionCapture::Capture(const std::string& PropList, std::string& Values) {
    // Cleared first: when an exception ends the loop, Values holds only the lines written before
    // it.
    Values.clear();
    try {
        std::string rest = PropList;
        while (!rest.empty()) {
            // CutToken takes the text up to the next ';' off rest; the loop ends when the list is
            // used up.
            const std::string entry = rt::Trim(CutToken(rest, ";"));
            std::string line;
            std::string name, property;
            rt::TComponent* component = nullptr;
            if (SplitPropEntry(entry, name, property)) component = FForm.FindComponent(name);
            if (component) {
                const rt::TPropInfo* prop = rt::GetPropInfo(component, property);
                if (!prop) {
                    // Without the named property, a combo box is saved by its item index, which
                    // Restore turns back with StrToInt.
                    if (auto* combo = dynamic_cast<rt::TCustomComboBox*>(component))
                        line = std::to_string(combo->ItemIndex());
                } else if (IsTextKind(prop) && NameInList(FDateFields, component->Name())) {
                    // The date field's value comes from its rule in FDateRules, not from the text
                    // shown.
                    ApplyDateRule(FDateRules.get(), component, line);
                } else if (IsTextKind(prop) && NameInList(FMonthFields, component->Name())) {
                    line = NormalizeYearMonth(rt::GetStrProp(component, prop));
                } else {
                    line = PropValueLine(component, prop);
                    auto* panel = dynamic_cast<TSelectPanel*>(component);
                    // A panel whose style line names a style is saved whole by SaveValueLine,
                    // except a range panel declared as a date field, which gets its two
                    // rule-shifted dates after an ETX.
                    if (panel && IsStyleName(line)) {
                        if (line == "sp_Range" && NameInList(FDateFields, component->Name())) {
                            std::string dates;
                            ApplyDateRule(FDateRules.get(), panel, dates);
                            line += ETX + dates;
                        } else {
                            line = panel->SaveValueLine();
                        }
                    }
                }
            }
            // Every entry writes a line, empty when the component or its value is missing, so the
            // lines stay aligned with the entries Restore reads.
            Values += line + "\r\n";
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TConditionCapture::Restore(const std::string& PropList, const std::string& Values) {
    try {
        std::string props = PropList;
        std::string values = Values;
        while (!props.empty()) {
            const std::string entry = rt::Trim(CutToken(props, ";"));
            // The value is cut before any skip below, so a skipped entry still uses up its line
            // and the next entry reads its own.
            const std::string value = CutToken(values, "\r\n");
            std::string name, property;
            if (!SplitPropEntry(entry, name, property)) continue;
            rt::TComponent* component = FForm.FindComponent(name);
            if (!component) continue;
            FForm.BeforeRestoreValue(component, value);
            // Panels return before AfterRestoreValue, so that hook runs only for other components;
            // a break below skips it as well.
            if (auto* panel = dynamic_cast<TSelectPanel*>(component)) {
                RestorePanel(panel, value);
                continue;
            }
            const rt::TPropInfo* prop = rt::GetPropInfo(component, property);
            if (prop) {
                if (IsTextKind(prop) && NameInList(FDateFields, component->Name())) {
                    // The mask is set before the text so the formatted date lands in the date
                    // picture; the value is read as eight digits YYYYMMDD.
                    SetStrPropByName(component, "EditMask", DateMask());
                    rt::SetStrProp(component, prop,
                                   FormatDateFieldText(Style(), Separator(), YMDToDate(value)));
                } else if (IsTextKind(prop) && NameInList(FMonthFields, component->Name())) {
                    SetStrPropByName(component, "EditMask", MonthMask());
                    rt::SetStrProp(component, prop,
                                   FormatYearMonthFieldText(Style(), Separator(), YMDToDate(value + "01")));
                } else if (!RestorePropValue(component, prop, value)) {
                    break; // a kind without value lines ends the restore
                }
            } else if (auto* combo = dynamic_cast<rt::TCustomComboBox*>(component)) {
                combo->SetItemIndex(rt::StrToInt(value));
            }
            FForm.AfterRestoreValue(component, value);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TConditionCapture::RestorePanel(TSelectPanel* Panel, const std::string& Value) {
    std::string line = Value;
    const std::string etx(1, ETX);
    // Capture writes a date range as "sp_Range", ETX, begin, ETX, end; only that shape, three
    // fields with the first "sp_Range", is rewritten in the current date style.
    if (NameInList(FDateFields, Panel->Name()) && GetField(Value, etx, 1) == "sp_Range" &&
        FieldCount(Value, etx) == 3) {
        // Stored as eight digits, shown in the company's date style.
        Panel->SetEditMask(DateMask());
        const int style = Style();
        const std::string sep = Separator();
        line = "sp_Range" + etx + RestoreDateFieldText(GetField(Value, etx, 2), style, sep) + etx +
               RestoreDateFieldText(GetField(Value, etx, 3), style, sep);
    }
    // The raised exception is caught by Restore, which then returns false.
    if (Panel->RestoreValueLine(line) == TRestoreResult::ListError)
        throw rt::Exception("parse spSaveValue error");
}

// ---- date rules and job values -------------------------------------------------------------------------

void TConditionCapture::ApplyDateRule(const rt::TStrings* Rules, rt::TComponent* Component,
                                      std::string& Value) {
    // The form's date style and separator are passed with each call, so a change on the form is
    // picked up at once.
    kvx::ApplyDateRule(Rules, Component, Style(), Separator(), Value);
}

void TConditionCapture::PutDateRangeValue(const std::string& BeginText, const std::string& EndText, int Index,
                                          rt::Variant& Values) {
    std::string b = NormalizeDate(BeginText);
    std::string e = NormalizeDate(EndText);
    // Both sides are YYYYMMDD strings, so text order is date order: "20240310" against "20240105"
    // swaps them. An empty side is never swapped.
    if (!b.empty() && !e.empty() && rt::CompareText(b, e) > 0) std::swap(b, e);
    Values[Index] = rt::VarArrayOf({rt::Variant(std::string(1, EOT)), rt::Variant(b), rt::Variant(e)});
}

void TConditionCapture::PutPanelValue(TSelectPanel* Panel, rt::Variant& Values, int Index) {
    const rt::Variant value = Panel->ParamValue();
    // A negative Index replaces Values as a whole instead of filling one element.
    if (Index < 0)
        Values = value;
    else
        Values[Index] = value;
}

void TConditionCapture::PutCleanPanelValue(TSelectPanel* Panel, rt::Variant& Values,
                                           const std::string& Separator, int Index) {
    const std::string panelMask = Panel->EditMask();
    // A mask set on the panel applies to both edits; otherwise each edit's own mask is used.
    const std::string beginMask = panelMask.empty() ? MaskOf(Panel->BeginEdit()) : panelMask;
    const std::string endMask = panelMask.empty() ? MaskOf(Panel->FinalEdit()) : panelMask;
    rt::Variant value;
    if (Panel->IsRangeMode()) {
        value = rt::VarArrayOf({rt::Variant(std::string(1, EOT)),
                                rt::Variant(CleanText(Panel->BeginEdit()->Text(), beginMask, Separator)),
                                rt::Variant(CleanText(Panel->FinalEdit()->Text(), endMask, Separator))});
    } else {
        // Captions were typed under the mask with its literals kept.
        const std::string captionMask = ReplaceAll(beginMask, ";0;", ";1;", false);
        const std::vector<TPanelRow> rows = Panel->Rows();
        // Bounds 0..rows.size() give one slot more than there are rows: two rows yield elements 0
        // to 2, with ENQ at 0 and the rows at 1 and 2.
        value = rt::VarArrayCreate({0, static_cast<int>(rows.size())});
        value[0] = rt::Variant(std::string(1, ENQ));
        for (size_t i = 0; i < rows.size(); ++i) {
            // Each row is zero-based with one element per column; only column 0, the caption, is
            // cleaned.
            rt::Variant row = rt::VarArrayCreate({0, static_cast<int>(rows[i].size()) - 1});
            for (size_t j = 0; j < rows[i].size(); ++j)
                row[static_cast<int>(j)] =
                    rt::Variant(j == 0 ? CleanText(rows[i][j], captionMask, Separator) : rows[i][j]);
            value[static_cast<int>(i) + 1] = row;
        }
    }
    if (Index < 0)
        Values = value;
    else
        Values[Index] = value;
}

// ---- date fields ---------------------------------------------------------------------------------------

void TConditionCapture::SetDateFields(const std::string& List) {
    std::string list = rt::Trim(List);
    // The same list again does nothing, so the fields are not hooked twice.
    if (list == FDateFields) return;
    if (!FDateFields.empty()) {
        UnhookDateFields(FDateFields);
        // Unless the new list names edPrintDate, the old fields stay declared alongside the new
        // ones.
        if (list.find("edPrintDate") == std::string::npos) list += "," + FDateFields;
    }
    FDateFields = list;
    // The form's enter and exit methods are hooked on every declared field; the field's earlier
    // handlers are kept in FDateFieldHandlers.
    const rt::TMethod enter = FForm.OnDateFieldEnter.Method(), exit = FForm.OnDateFieldExit.Method();
    for (int i = 0; i < FForm.ComponentCount(); ++i) {
        rt::TComponent* component = FForm.Components(i);
        if (!NameInList(FDateFields, component->Name())) continue;
        FDateFieldHandlers.Hook(component, THookedEvent::Enter, enter);
        FDateFieldHandlers.Hook(component, THookedEvent::Exit, exit);
        // Panels are switched to date values with the form's separator and the date type of its
        // style.
        if (auto* panel = dynamic_cast<TSelectPanel*>(component)) {
            panel->SetValueType(vt_Date);
            panel->SetDateSign(Separator());
            panel->SetDateType(DateTypeOfStyle(Style()));
        }
    }
}

void TConditionCapture::UnhookDateFields(const std::string& List) {
    for (int i = 0; i < FForm.ComponentCount(); ++i) {
        rt::TComponent* component = FForm.Components(i);
        if (!NameInList(List, component->Name())) continue;
        FDateFieldHandlers.Unhook(component, THookedEvent::Enter);
        FDateFieldHandlers.Unhook(component, THookedEvent::Exit);
    }
}

void TConditionCapture::DateFieldEvent(rt::TObject* Sender, bool Entering) {
    // The report of a failed check may move the focus, which leaves the field again: that exit is not
    // checked a second time.
    if (FReportingCheck) return;
    // Cleared first so that a field that is not checked reports no failure.
    FCheckFailed = false;
    // In editions built with SkipChecksOnCancel, leaving a field while cancel is active skips the
    // check and the field's own exit handler as well.
    if constexpr (edition::SkipChecksOnCancel)
        if (!Entering && FForm.CancelIsActive()) return;
    auto* component = dynamic_cast<rt::TComponent*>(Sender);
    if (!component) return;
    const std::string name = component->Name();
    std::string message;
    if (NameInList(FDateFields, name))
        FCheckFailed = !CheckDateField(component, Entering, message);
    else if (NameInList(FMonthFields, name))
        FCheckFailed = !CheckMonthField(component, Entering, message);
    if (!message.empty()) {
        // The flag is cleared on the exception path too before rethrowing, so later events are
        // checked again.
        FReportingCheck = true;
        try {
            FForm.AddMessage(message);
        } catch (...) {
            FReportingCheck = false;
            throw;
        }
        FReportingCheck = false;
    }
    // A failed check holds back the field's own handler.
    if (!FCheckFailed)
        FDateFieldHandlers.CallKept(Sender, Entering ? THookedEvent::Enter : THookedEvent::Exit);
}

bool TConditionCapture::CheckDateEdits(const std::vector<rt::TCustomEdit*>& Edits, bool Month,
                                       std::string& MessageID) {
    const std::string sep = Separator();
    rt::TCustomEdit* bad = nullptr;
    for (rt::TCustomEdit* edit : Edits) {
        bool valid = true;
        if (!Month) {
            const std::string t = NormalizeDate(edit->Text());
            // An empty result means nothing was typed, which passes; any other text must be a
            // valid date.
            valid = t.empty() || IsValidDateText(t);
        } else {
            const std::string t = rt::Trim(edit->Text());
            // Nothing typed: only the separator is left of the blank picture.
            if (!t.empty() && t != sep) valid = IsValidDateText(NormalizeYearMonth(t) + "01");
        }
        // Only the first bad edit is kept; it gets the message and the focus.
        if (!valid && !bad) bad = edit;
    }
    if (!bad) {
        // Texts are rewritten only when every edit passed, so a bad entry is left as typed.
        for (rt::TCustomEdit* edit : Edits) ShowDateAsWritten(edit, Month);
        return true;
    }
    MessageID = "E;000005";
    if (bad->CanFocus()) {
        bad->SetFocus();
        // As the focus change reports it: the message dialog gives the focus back here.
        FForm.FLastFocused = bad;
    }
    return false;
}

// A date typed with its separators keeps the mask's blanks ("99 /1 /5 "); once it is accepted it shows as
// a restored or picked date does ("099/01/05"), so that the same date never shows two ways.
void TConditionCapture::ShowDateAsWritten(rt::TCustomEdit* Edit, bool Month) {
    const std::string typed = rt::Trim(Edit->Text());
    const std::string ymd = Month ? NormalizeYearMonth(typed) : NormalizeDate(typed);
    // Texts that cannot be read as a valid date are left alone.
    if (ymd.empty() || !IsValidDateText(Month ? ymd + "01" : ymd)) return;
    const std::string written = Month ? FormatYearMonthFieldText(Style(), Separator(), YMDToDate(ymd + "01"))
                                      : FormatDateFieldText(Style(), Separator(), YMDToDate(ymd));
    // Written only when it differs, so an edit already in the written form is not changed again.
    if (!written.empty() && written != typed) Edit->SetText(written);
}

bool TConditionCapture::CheckDateField(rt::TComponent* Component, bool Entering, std::string& MessageID) {
    return CheckField(Component, Entering, false, MessageID);
}

bool TConditionCapture::CheckMonthField(rt::TComponent* Component, bool Entering, std::string& MessageID) {
    return CheckField(Component, Entering, true, MessageID);
}

bool TConditionCapture::CheckField(rt::TComponent* Component, bool Entering, bool Month,
                                   std::string& MessageID) {
    auto* masked = dynamic_cast<rt::TCustomMaskEdit*>(Component);
    auto* plain = dynamic_cast<rt::TEdit*>(Component);
    // A panel gets the date or month mask on entering, and on leaving both of its edits are
    // checked.
    if (auto* panel = dynamic_cast<TSelectPanel*>(Component)) {
        if (Entering) {
            panel->SetEditMask(Month ? MonthMask() : DateMask());
            return true;
        }
        return CheckDateEdits({panel->BeginEdit(), panel->FinalEdit()}, Month, MessageID);
    }
    // Any other component type: the message is built from the language text (or the default given
    // here) and the allowed classes, and the check fails.
    if (!masked && !plain) {
        std::string text;
        if (Month)
            FForm.GetLangText("TfrmBaseGene", "sYMPramError", text, true,
                              "判断年月的函数第一个参数错误, 只能传下列三种物件:");
        else
            FForm.GetLangText("TfrmBaseGene", "sDatePramError", text, true,
                              "判断日期的函数第一个参数错误, 只能传下列三种物件:");
        rt::ShowMessage(text + "\r" + "TSelectPanel, TMaskedit, TEdit");
        return false;
    }
    if (!Entering)
        return CheckDateEdits({masked ? static_cast<rt::TCustomEdit*>(masked) : plain}, Month, MessageID);
    // A masked edit gets the mask; a plain edit gets the blank picture only when no date can be
    // read from its text.
    if (masked) {
        masked->SetEditMask(Month ? MonthMask() : DateMask());
    } else if ((Month ? NormalizeYearMonth(plain->Text()) : NormalizeDate(plain->Text())).empty()) {
        // A plain edit shows the blank picture; a date already typed stays.
        plain->SetText(Month ? EmptyMonthText() : EmptyDateText());
    }
    return true;
}

// ---- required fields -----------------------------------------------------------------------------------

void TConditionCapture::SetRequiredFields(const std::string& Spec) {
    const std::string spec = rt::Trim(Spec);
    // The previous spec's colours and run button hooks are given back before the new spec applies.
    if (!FRequiredSpec.empty()) {
        RestoreColors(&FForm);
        UnhookRunButtons();
    }
    FRequiredSpec = spec;
    bool any = false;
    for (const TRequiredField& field : ParseRequiredSpec(spec)) {
        rt::TComponent* component = FForm.FindComponent(field.Name);
        if (!component) continue;
        any = true;
        if (auto* panel = dynamic_cast<TSelectPanel*>(component)) {
            // Part 0 colours all three parts; 1 to 3 colour one, e.g. Part 2 colours only the
            // final edit.
            for (int part = 1; part <= 3; ++part)
                if (field.Part == 0 || field.Part == part)
                    kPanelParts[part - 1].Get(panel)->SetColor(rt::TColor(kRequiredColor));
        } else if (HasPropByName(component, "Color")) {
            // Other components are coloured only when they have a Color property.
            SetOrdPropByName(component, "Color", kRequiredColor);
        }
    }
    // The run buttons are hooked only when the spec names at least one component on the form.
    if (any) HookRunButtons();
}

void TConditionCapture::HookRunButtons() {
    for (const char* name : kRunButtons)
        FRunButtonHandlers.Hook(FForm.FindComponent(name), THookedEvent::Click,
                                FForm.OnRequiredExit.Method());
}

void TConditionCapture::UnhookRunButtons() {
    // The same method is given so that only a hook of ours is undone.
    for (const char* name : kRunButtons)
        FRunButtonHandlers.UnhookIfHeld(FForm.FindComponent(name), THookedEvent::Click,
                                        FForm.OnRequiredExit.Method());
}

void TConditionCapture::RunButtonClicked(rt::TObject* Sender) {
    FCheckFailed = false;
    rt::TComponent* period = FForm.FindComponent("btnPeriod");
    auto* sender = dynamic_cast<rt::TComponent*>(Sender);
    // The OK button is found by identity with the form's btnOk, the other buttons by name.
    const bool isOk = sender && FForm.btnOk && sender == static_cast<rt::TComponent*>(FForm.btnOk);
    // OK always checks; with btnPeriod present, any run button checks while that button is down.
    if (isOk || (period && GetOrdPropByName(period, "Down") != 0))
        FCheckFailed = CheckRequired(FRequiredSpec);
    if (sender && (rt::SameText(sender->Name(), "btnQuery") || rt::SameText(sender->Name(), "btnDesign")))
        FCheckFailed = CheckRequired(FRequiredSpec);
    // A failed check while the last option page is not shown releases btnPeriod and hides that
    // last page's tab.
    if (period && FCheckFailed && FForm.pgOption && FForm.pgOption->PageCount() > 0) {
        rt::TTabSheet* last = FForm.pgOption->Pages(FForm.pgOption->PageCount() - 1);
        if (FForm.pgOption->ActivePage() != last) {
            SetOrdPropByName(period, "Down", 0);
            last->SetTabVisible(false);
        }
    }
    if (!FCheckFailed) FRunButtonHandlers.CallKept(Sender, THookedEvent::Click);
}

rt::TComponent* TConditionCapture::FirstEmptyRequired(const std::string& Spec, rt::TWinControl** Target) {
    for (const TRequiredField& field : ParseRequiredSpec(Spec)) {
        // Fields that are not enforced are only coloured, never checked.
        if (!field.Enforced) continue;
        rt::TComponent* component = FForm.FindComponent(field.Name);
        if (!component) continue;
        rt::TWinControl* target = dynamic_cast<rt::TWinControl*>(component);
        bool empty = false;
        if (auto* panel = dynamic_cast<TSelectPanel*>(component)) {
            // In range mode either blank edit makes the panel empty, and the focus goes to the
            // begin edit even when only the final edit is blank.
            if (panel->IsRangeMode()) {
                empty = IsEmptyText(panel->BeginEdit()) || IsEmptyText(panel->FinalEdit());
                target = panel->BeginEdit();
            } else {
                // In list mode the panel is empty when it has no rows.
                empty = panel->Rows().empty();
                target = panel->ListView();
            }
        } else {
            empty = IsEmptyText(component);
        }
        if (!empty) continue;
        if (Target) *Target = target;
        return component;
    }
    return nullptr;
}

bool TConditionCapture::CheckRequired(const std::string& Spec) {
    rt::TWinControl* target = nullptr;
    if (rt::TComponent* component = FirstEmptyRequired(Spec, &target)) {
        auto* control = dynamic_cast<rt::TControl*>(component);
        FForm.AddMessage("E;000037");
        // Walks up to the first tab sheet holding the control and shows its page; the walk stops
        // at a form.
        for (rt::TWinControl* parent = control ? control->Parent() : nullptr; parent;
             parent = parent->Parent()) {
            if (auto* sheet = dynamic_cast<rt::TTabSheet*>(parent)) {
                if (sheet->PageControl()) sheet->PageControl()->SetActivePage(sheet);
                break;
            }
            if (dynamic_cast<rt::TCustomForm*>(parent)) break;
        }
        // The focus moves only when the control is enabled and the target can take it;
        // FLastFocused records it as a focus change would.
        if (control && control->Enabled() && target && target->CanFocus()) {
            target->SetFocus();
            FForm.FLastFocused = target;
        }
        // True means a field was empty, so callers store it as a failed check.
        return true;
    }
    return false;
}

bool TConditionCapture::IsEmptyText(rt::TComponent* Component) {
    // A component without a Text property never counts as empty.
    if (!HasPropByName(Component, "Text")) return false;
    const std::string text = GetStrPropByName(Component, "Text");
    std::string blank;
    if (HasPropByName(Component, "EditMask")) blank = MaskBlankText(GetStrPropByName(Component, "EditMask"));
    // Compared after trimming, so an untouched masked edit showing only its mask's blank picture
    // counts as empty.
    return rt::Trim(text) == rt::Trim(blank);
}

// ---- colours -------------------------------------------------------------------------------------------

void TConditionCapture::SaveColors(rt::TWinControl* Parent) {
    if (!Parent) return;
    // Created when missing, so SaveColors also works before Reset.
    if (!FSavedColors) FSavedColors = std::make_unique<rt::TStringList>();
    for (int i = 0; i < Parent->ControlCount(); ++i) {
        auto* control = dynamic_cast<rt::TWinControl*>(Parent->Controls(i));
        if (!control) continue;
        if (auto* panel = dynamic_cast<TSelectPanel*>(control)) {
            // A panel yields three entries, one per part, each keyed by the panel name plus the
            // part suffix.
            for (const TPanelPart& part : kPanelParts)
                FSavedColors->Add(panel->Name() + part.Suffix + "=" +
                                  std::to_string(static_cast<int64_t>(part.Get(panel)->Color())));
        } else if (control->ControlCount() > 0 && !ClassIs(control, "TQvSpinEdit")) {
            SaveColors(control);
        } else if (!control->Name().empty() && HasPropByName(control, "Color")) {
            FSavedColors->Add(control->Name() + "=" + std::to_string(GetOrdPropByName(control, "Color")));
        }
    }
}

void TConditionCapture::RestoreColors(rt::TWinControl* Parent) {
    if (!Parent || !FSavedColors) return;
    for (int i = 0; i < Parent->ControlCount(); ++i) {
        auto* control = dynamic_cast<rt::TWinControl*>(Parent->Controls(i));
        if (!control) continue;
        if (auto* panel = dynamic_cast<TSelectPanel*>(control)) {
            for (const TPanelPart& part : kPanelParts) {
                int64_t color = 0;
                const std::string saved = FSavedColors->Values(panel->Name() + part.Suffix);
                // A missing entry or one that is not a number leaves the part's colour as it is.
                if (!saved.empty() && rt::TryStrToInt64(saved, color))
                    part.Get(panel)->SetColor(rt::TColor(static_cast<int32_t>(color)));
            }
        } else if (control->ControlCount() > 0 && !ClassIs(control, "TQvSpinEdit")) {
            RestoreColors(control);
        } else if (!control->Name().empty()) {
            int64_t color = 0;
            const std::string saved = FSavedColors->Values(control->Name());
            // Same rule for other controls: only a saved entry that reads as a number is written
            // back.
            if (!saved.empty() && rt::TryStrToInt64(saved, color)) SetOrdPropByName(control, "Color", color);
        }
    }
}

} // namespace kvx
