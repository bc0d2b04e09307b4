/*
 * Edits date rules kept as ETX-separated descriptors in a string list whose order matches the
 * items of a condition combo box, so the combo's item index is also the rule's index. Build fills
 * both lists from a form's date fields, composing each descriptor from the freshly reset editors.
 * Load spreads the selected descriptor over the check box, spin edits and combo boxes of one or
 * two sides. The change handlers enable editors and, through DoStore, compose the descriptor back
 * from them. A single date has 8 fields (kind "1", name, five side fields, granularity) and a
 * range has 13 (kind "0", name, two sides, granularity); the editing flag, held by reference,
 * decides whether change events store.
 */
#include "framework/DateRuleEditor.h"

#include "controls/DBLabel.h"
#include "controls/SelectPanel.h"
#include "controls/StateControls.h"
#include "core/SysUtils.h"
#include "framework/BaseGene.h"
#include "support/LibStrs.h"
#include "support/PropUtils.h"
#include "ui/ExtCtrls.h"
#include "ui/Spin.h"
#include "ui/StdCtrls.h"

#include <algorithm>
#include <vector>

namespace kvx {
namespace {

// A one-character string holding the ETX separator, for GetField.
constexpr char kEtx[] = {ETX, 0};

// Index counts from 1 as the callers use it: 1 is the kind, 2 the name.
std::string Field(const std::string& Descriptor, int Index) {
    return GetField(Descriptor, kEtx, Index);
}

// Only a kind field of "0" marks a range; any other value, empty included, reads as a single date.
bool IsRange(const std::string& Descriptor) {
    return Field(Descriptor, 1) == "0";
}

// The granularity is the last field, the 13th of a range and the 8th of a single date; Build
// writes "D" for date fields and "M" for year-month fields.
std::string GranularityOf(const std::string& Descriptor) {
    return Field(Descriptor, IsRange(Descriptor) ? 13 : 8);
}

// The text a spin edit shows for a descriptor's number: the number when it reads and lies within the
// edit's limits, else "0".
std::string SpinText(const std::string& Text, const rt::TSpinEdit* Spin) {
    int32_t v = 0;
    if (!rt::TryStrToInt(rt::Trim(Text), v)) return "0";
    // Equal limits set no range, so any number passes; with limits 0 and 99, " 150" gives "0" and
    // " 7 " gives "7", trimmed.
    if (Spin && Spin->MinValue() != Spin->MaxValue() &&
        (v < std::min(Spin->MinValue(), Spin->MaxValue()) ||
         v > std::max(Spin->MinValue(), Spin->MaxValue())))
        return "0";
    return std::to_string(v);
}

// The item a descriptor's index field selects: the index when it names an item, else item 0.
int ItemOf(const std::string& Text, const rt::TCustomComboBox* Combo) {
    int32_t v = 0;
    // With 3 items, "2" selects item 2 while "3" or "-1" fall back to 0; a null combo also gives
    // 0.
    if (!Combo || !rt::TryStrToInt(rt::Trim(Text), v)) return 0;
    return v >= 0 && v < Combo->Items()->Count() ? v : 0;
}

void Enable(rt::TControl* Control, bool On) {
    if (Control) Control->SetEnabled(On);
}

// A spin edit's number as the user typed it; "0" while the text is no number yet (a lone "-" typed as
// the start of a negative one), which no date rule could be applied with.
std::string TextOf(const rt::TSpinEdit* Spin) {
    int32_t v = 0;
    // A number that reads is returned untrimmed, so " 5" is written as " 5".
    if (!Spin || !rt::TryStrToInt(rt::Trim(Spin->Text()), v)) return "0";
    return Spin->Text();
}

std::string IndexOf(const rt::TCustomComboBox* Combo) {
    // No selection (ItemIndex -1) and a null combo both write "0".
    return std::to_string(Combo ? std::max(Combo->ItemIndex(), 0) : 0);
}

// One side of a descriptor: flag, N, unit, operation, M.
std::string ComposeSide(const TDateRuleSideControls& C) {
    // The field order must match LoadSide's offsets From to From+4; reset editors give "N", "0",
    // "0", "0", "0".
    return std::string(C.Check && C.Check->Checked() ? "Y" : "N") + ETX + TextOf(C.N) + ETX +
           IndexOf(C.Unit) + ETX + IndexOf(C.Op) + ETX + TextOf(C.M);
}

// The report's own condition texts (pairs [caption, control name]) that name Name.
std::vector<std::string> CaptionsNaming(const rt::Variant& Texts, int Own, const std::string& Name) {
    std::vector<std::string> captions;
    if (!Texts.IsArray()) return captions;
    // Only entries 1 to Own are the report's own: with Own 3 and bounds 1..5, entries 4 and 5 are
    // skipped. An edit named by two entries gets two captions, and so two rules.
    const int high = std::min(Own, Texts.HighBound());
    for (int k = std::max(1, Texts.LowBound()); k <= high; ++k) {
        const rt::Variant& pair = Texts[k];
        // Entries that are not arrays of at least two elements are skipped; the element after the
        // caption is the control name.
        if (!pair.IsArray() || pair.HighBound() - pair.LowBound() < 1) continue;
        if (rt::VarToStr(pair[pair.LowBound() + 1]) == Name)
            captions.push_back(rt::VarToStr(pair[pair.LowBound()]));
    }
    return captions;
}

// What an edit no condition text names is called: its own caption, a data label's, or its name.
std::string FallbackCaption(const TfrmBaseGene& Form, rt::TComponent* Edit) {
    // Tried in order: the edit's Caption property, then a TDBLabel on the form whose FocusControl
    // is the edit, then the component name.
    if (HasPropByName(Edit, "Caption")) return GetStrPropByName(Edit, "Caption");
    for (int i = 0; i < Form.ComponentCount(); ++i)
        if (auto* label = dynamic_cast<TDBLabel*>(Form.Components(i)))
            if (label->FocusControl() == Edit) return label->Caption();
    return Edit->Name();
}

} // namespace

// Editing is held by reference, so the form's flag must outlive the editor; the control pointers
// are copied, not owned.
TDateRuleEditor::TDateRuleEditor(const TDateRuleControls& Controls, rt::TStrings* Rules, bool& Editing)
    : FControls(Controls), FRules(Rules), FEditing(Editing) {}

// Any side other than Begin or End maps to the Single controls.
const TDateRuleSideControls& TDateRuleEditor::SideControls(TDateRuleSide Side) const {
    switch (Side) {
    case TDateRuleSide::Begin:
        return FControls.Begin;
    case TDateRuleSide::End:
        return FControls.End;
    default:
        return FControls.Single;
    }
}

// Fails with no list, no combo, or an item index outside the list (-1 when nothing is selected);
// the combo index is taken as the rule index.
bool TDateRuleEditor::Selected(int& Index, std::string& Descriptor) const {
    if (!FRules || !FControls.Condition) return false;
    Index = FControls.Condition->ItemIndex();
    if (Index < 0 || Index >= FRules->Count()) return false;
    Descriptor = FRules->Get(Index);
    return true;
}

std::string TDateRuleEditor::ComposeSingle(const std::string& Name, const std::string& Granularity) const {
    // Fields: "1", Name, the Single side's five fields, granularity; from reset editors this gives
    // "1", name, "N", "0", "0", "0", "0", "D".
    return std::string("1") + ETX + Name + ETX + ComposeSide(FControls.Single) + ETX + Granularity;
}

std::string TDateRuleEditor::ComposeRange(const std::string& Name, const std::string& Granularity) const {
    // Fields: "0", Name, Begin's five, End's five, granularity, at the offsets LoadSide and
    // GranularityOf read.
    return std::string("0") + ETX + Name + ETX + ComposeSide(FControls.Begin) + ETX +
           ComposeSide(FControls.End) + ETX + Granularity;
}

void TDateRuleEditor::ResetEditors() {
    // Each side is unticked, its combos put at item 0 and its spins at "0"; Build's descriptors
    // are composed from these values.
    for (const TDateRuleSideControls* c : {&FControls.Single, &FControls.Begin, &FControls.End}) {
        if (c->Check) c->Check->SetChecked(false);
        for (rt::TCustomComboBox* combo : {c->Unit, c->Op})
            if (combo) combo->SetItemIndex(0);
        for (rt::TSpinEdit* spin : {c->N, c->M})
            if (spin) spin->SetText("0");
    }
}

void TDateRuleEditor::AddRule(const std::string& Caption, const std::string& Descriptor) {
    // Both lists grow together so rule index and combo item index stay equal; callers must have
    // checked both pointers.
    FRules->Add(Descriptor);
    FControls.Condition->Items()->Add(Caption);
}

rt::Variant TDateRuleEditor::ConditionTexts(TfrmBaseGene& Form) {
    // With no conditions the form is not asked and the answer is an unassigned Variant.
    if (Form.ConditionCount() <= 0) return rt::Variant();
    // The array has bounds 1..ConditionCount; GetConditionText is told how many are the report's
    // own.
    rt::Variant texts = rt::VarArrayCreate({1, Form.ConditionCount()});
    try {
        // A false answer or an exception both give the unassigned Variant, which CaptionsNaming
        // reads as no texts.
        if (Form.GetConditionText(texts, Form.ConditionCount() - Form.FixedConditions())) return texts;
    } catch (const std::exception&) {
    }
    return rt::Variant();
}

void TDateRuleEditor::Build(TfrmBaseGene& Form, const rt::Variant& Texts, const std::string& DateFieldList,
                            int FixedCount, TDateFieldCaptions Captions, const std::string& MonthFieldList) {
    if (!FRules || !FControls.Condition) return;
    // The flag is cleared first so change events during the resets do not store, and the lists are
    // emptied so nothing is selected meanwhile.
    FEditing = false;
    FRules->Clear();
    FControls.Condition->Items()->Clear();
    ResetEditors();

    // The count of report conditions whose texts may caption edits.
    const int own = Form.ConditionCount() - Form.FixedConditions();
    // A panel gets a range, an edit a single date for each caption; other components nothing.
    auto addField = [&](const std::string& name, const char* granularity) {
        rt::TComponent* component = Form.FindComponent(name);
        // A panel gets its own caption and one rule; an edit gets one rule per caption, so none
        // under ConditionTexts when no text names it.
        if (auto* panel = dynamic_cast<TSelectPanel*>(component)) {
            AddRule(panel->Caption(), ComposeRange(name, granularity));
        } else if (dynamic_cast<rt::TCustomEdit*>(component)) {
            std::vector<std::string> captions = CaptionsNaming(Texts, own, name);
            if (captions.empty() && Captions == TDateFieldCaptions::WithFallbacks)
                captions.push_back(FallbackCaption(Form, component));
            for (const std::string& caption : captions) AddRule(caption, ComposeSingle(name, granularity));
        }
    };
    // The framework's own date fields come last in the list: they get no rule.
    const int count = FieldCount(DateFieldList, ",") - FixedCount;
    for (int i = 1; i <= count; ++i) {
        const std::string name = rt::Trim(GetField(DateFieldList, ",", i));
        // Blank entries, as in "a,,b", are skipped.
        if (!name.empty()) addField(name, "D");
    }
    // Year-month fields move by months.
    const int months = FieldCount(MonthFieldList, ",");
    for (int i = 1; i <= months; ++i) {
        const std::string name = rt::Trim(GetField(MonthFieldList, ",", i));
        if (name.empty()) continue;
        // Item 1 is set before composing, so month descriptors record unit 1 while date
        // descriptors, composed earlier from the reset editors, record unit 0; End's unit is left
        // to SideClicked.
        if (FControls.Begin.Unit) FControls.Begin.Unit->SetItemIndex(1);
        if (FControls.Single.Unit) FControls.Single.Unit->SetItemIndex(1);
        addField(name, "M");
    }

    // With no rules the group is disabled and Load is skipped, leaving the editors reset.
    if (FRules->Count() == 0) {
        Enable(FControls.Group, false);
        return;
    }
    // Selecting item 0 and loading shows the first rule and rewrites it through DoStore.
    FControls.Condition->SetItemIndex(0);
    Load();
    Enable(FControls.Group, true);
}

void TDateRuleEditor::LoadSide(TDateRuleSide Side, const std::string& Descriptor, int From) {
    const TDateRuleSideControls& c = SideControls(Side);
    // The check box is set before SideClicked so the enabling follows the loaded flag; ByUser
    // false keeps SideClicked from storing.
    if (c.Check) c.Check->SetChecked(Field(Descriptor, From) == "Y");
    SideClicked(Side, false);
    // Numbers outside the spin limits or not numbers load as "0"; bad combo indexes load as item
    // 0.
    if (c.N) c.N->SetText(SpinText(Field(Descriptor, From + 1), c.N));
    if (c.Unit) c.Unit->SetItemIndex(ItemOf(Field(Descriptor, From + 2), c.Unit));
    if (c.Op) c.Op->SetItemIndex(ItemOf(Field(Descriptor, From + 3), c.Op));
    if (c.M) c.M->SetText(SpinText(Field(Descriptor, From + 4), c.M));
    // Runs after Op is loaded, since SideClicked judged M from the previous operation; it stores
    // only while editing, which Load has cleared.
    OperationChanged(Side);
}

void TDateRuleEditor::Load() {
    // Cleared so the change events of the editors being loaded do not store mid-load.
    FEditing = false;
    try {
        int index = 0;
        std::string d;
        if (!Selected(index, d)) return;
        const bool range = IsRange(d);
        if (FControls.RangePanel) FControls.RangePanel->SetVisible(range);
        if (range) {
            LoadSide(TDateRuleSide::Begin, d, 3);
            LoadSide(TDateRuleSide::End, d, 8);
        } else {
            LoadSide(TDateRuleSide::Single, d, 3);
        }
        if (FControls.SinglePanel) FControls.SinglePanel->SetVisible(!range);
        // Writes the loaded values back, so the descriptor takes the editor's form: an N of "abc"
        // becomes "0" and fields past the granularity are dropped.
        DoStore();
    } catch (const std::exception&) {
        // A descriptor that cannot be shown leaves the editors as far as they got.
    }
}

void TDateRuleEditor::SideClicked(TDateRuleSide Side, bool ByUser) {
    const TDateRuleSideControls& c = SideControls(Side);
    int index = 0;
    std::string d;
    const bool selected = Selected(index, d);
    const bool on = c.Check && c.Check->Checked();
    // Month granularity: only N follows the check box; Unit, Op and M stay disabled whatever the
    // check.
    if (selected && GranularityOf(d) == "M") {
        // A year-month moves by months only.
        Enable(c.N, on);
        Enable(c.Unit, false);
        Enable(c.Op, false);
        Enable(c.M, false);
        // The End side of a month rule is put at unit item 1.
        if (Side == TDateRuleSide::End && c.Unit) c.Unit->SetItemIndex(1);
    } else {
        Enable(c.N, on);
        Enable(c.Unit, on);
        Enable(c.Op, on);
        // M opens only with operation item 0, or none selected.
        Enable(c.M, on && c.Op && c.Op->ItemIndex() <= 0);
    }
    // Loading passes false, so only a user's click stores.
    if (ByUser) DoStore();
}

void TDateRuleEditor::OperationChanged(TDateRuleSide Side) {
    const TDateRuleSideControls& c = SideControls(Side);
    int index = 0;
    std::string d;
    const bool month = Selected(index, d) && GranularityOf(d) == "M";
    // The same rule for M as SideClicked: never for months, otherwise ticked with operation item 0
    // or none.
    Enable(c.M, !month && c.Check && c.Check->Checked() && c.Op && c.Op->ItemIndex() <= 0);
    if (FEditing) DoStore();
}

void TDateRuleEditor::EditorChanged() {
    if (FEditing) DoStore();
}

void TDateRuleEditor::DoStore() {
    // A set handler replaces Store; an editor built without one calls Store directly.
    if (FStoreHandler)
        FStoreHandler();
    else
        Store();
}

void TDateRuleEditor::SpinExited(rt::TObject* Sender) {
    auto* spin = dynamic_cast<rt::TSpinEdit*>(Sender);
    if (!spin) return;
    int32_t v = 0;
    // "-", "abc", "00" or " 0" become "0"; a text of exactly "0" is not set again, and a non-zero
    // integer such as " 5" is kept as typed.
    if ((!rt::TryStrToInt(rt::Trim(spin->Text()), v) || v == 0) && spin->Text() != "0") spin->SetText("0");
}

void TDateRuleEditor::Store() {
    int index = 0;
    std::string old;
    if (!Selected(index, old)) return;
    // Kind, name and granularity come from the stored descriptor and only the side fields from the
    // editors, so fields past the granularity are not kept.
    const bool range = IsRange(old);
    const std::string name = Field(old, 2);
    const std::string granularity = GranularityOf(old);
    // Anything but the range kind reads as a single date, and is written as one.
    FRules->Put(index, range ? ComposeRange(name, granularity) : ComposeSingle(name, granularity));
    // After rewriting, the panel matching the kind is shown and the other hidden.
    if (FControls.RangePanel) FControls.RangePanel->SetVisible(range);
    if (FControls.SinglePanel) FControls.SinglePanel->SetVisible(!range);
}

} // namespace kvx
