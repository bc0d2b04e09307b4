/*
 * Builds the option form of the production-receipt report on top of TfrmBaseRpt, with each
 * override calling the base first and then handling the report's own controls. InitSettings
 * declares six or seven conditions, and SetParams gives the controls their masks and defaults.
 * GetConditionText and GetConditionInfo fill the same Values slots (1 to 6, plus 7 in the
 * item-type edition), the first with captions and the second with values. F2KeyPressed routes the
 * F2 key to a look-up chosen by the focused control. CheckFactory validates the factory code when
 * ed03 is left or its value is restored, and keeps the outcome in FCheckFailed.
 */
#include "Ktvr08CF.h"

#include "controls/SelectPanel.h"
#include "controls/StateControls.h"
#include "core/SysUtils.h"
#include "kvx/Edition.h"
#include "rtti/Publish.h"
#include "support/Job.h"
#include "support/LibStrs.h"
#include "ui/ComCtrls.h"
#include "ui/StdCtrls.h"

namespace kvx {

namespace {

// Receipt numbers: a four-character receipt type, "-", an eleven-character number.
constexpr const char* kReceiptMask = "!aaaa\\-aaaaaaaaaaa;0; ";

// [index + 1, text of the chosen item] of a radio group or drop-down list.
rt::Variant ChoiceValue(int Index, const std::string& Text) {
    // With no item chosen (Index -1) the first element is 0; choosing the third item "X" (Index 2)
    // gives [3, "X"].
    return rt::VarArrayOf({rt::Variant(Index + 1), rt::Variant(Text)});
}

} // namespace

TfrmKtvr08::TfrmKtvr08(rt::TComponent* AOwner) : TfrmBaseRpt(AOwner) {}

int TfrmKtvr08::ReportConditionCount() {
    // The count must match the highest slot that GetConditionText and GetConditionInfo write: 7
    // when the item-type condition is compiled in, else 6.
    return edition::ItemTypeCondition ? 7 : 6;
}

void TfrmKtvr08::InitSettings() {
    TfrmBaseRpt::InitSettings();
    SetConditionCount(ReportConditionCount());
    // sp02 and sp05 are also the panels that F2KeyPressed answers with the date picker.
    SetDateFields("sp02,sp05");
}

void TfrmKtvr08::FormCreate(rt::TObject* Sender) {
    TfrmBaseRpt::FormCreate(Sender);
    FModuleVersion = "890807";
}

bool TfrmKtvr08::SetParams(const rt::Variant& Params) {
    // The base result is kept; a failure while setting up the controls below turns it into false
    // without undoing the base work.
    bool result = TfrmBaseRpt::SetParams(Params);
    try {
        // Each published component is checked for null, since the fields start as nullptr.
        if (sp01) {
            sp01->BeginEdit()->SetEditMask(kReceiptMask);
            // Both ends of the receipt-number range get the same mask.
            sp01->FinalEdit()->SetEditMask(kReceiptMask);
        }
        // When IndexOf answers -1 because the text is not among the items, GetConditionInfo later
        // sends 0 as the index of cbo04.
        if (cbo04) cbo04->SetItemIndex(cbo04->Items()->IndexOf("已审核"));
        if (ed03) ed03->SetMaxLength(6);
        // Index 0 is the ordering that gives the empty layout name in GetConditionInfo.
        if (rdg06) rdg06->SetItemIndex(0);
        if (cbo07) cbo07->SetItemIndex(cbo07->Items()->IndexOf("正式品号"));
        // ed03 is always a page-end control; the second one is cbo07 in the item-type edition and
        // cbo04 otherwise.
        if (ed03) AddPageEndControl(ed03);
        if constexpr (edition::ItemTypeCondition) {
            if (cbo07) AddPageEndControl(cbo07);
        } else {
            if (cbo04) AddPageEndControl(cbo04);
        }
    } catch (const std::exception&) {
        result = false;
    }
    return result;
}

bool TfrmKtvr08::GetConditionText(rt::Variant& Values, int Count) {
    // When the base fails, none of the report's slots are written.
    if (!TfrmBaseRpt::GetConditionText(Values, Count)) return false;
    try {
        Values[1] = ConditionText(sp01->Caption(), "sp01");
        Values[2] = ConditionText(sp02->Caption(), "sp02");
        Values[3] = ConditionText(sp05->Caption(), "sp05");
        // Edits and combo boxes take their caption from the labels lbl03, lbl04 and lbl07; the
        // panels and the radio group give their own.
        Values[4] = ConditionText(lbl03->Caption(), "ed03");
        Values[5] = ConditionText(rdg06->Caption(), "rdg06");
        Values[6] = ConditionText(lbl04->Caption(), "cbo04");
        if constexpr (edition::ItemTypeCondition) Values[7] = ConditionText(lbl07->Caption(), "cbo07");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TfrmKtvr08::GetConditionInfo(rt::Variant& Values, int Count) {
    const bool result = TfrmBaseRpt::GetConditionInfo(Values, Count);
    // The layout follows the ordering: by document date (or none chosen) is layout "A".
    SetExtName(rdg06 && rdg06->ItemIndex() == 0 ? std::string() : std::string("A"));
    if (!result) return false;
    try {
        // Slot 1 gets the sp01 value, passed with the "-" separator that kReceiptMask puts between
        // receipt type and number.
        PutCleanPanelValue(sp01, Values, "-", 1);
        // Slots 2 and 3 take the begin and end texts of the two date panels.
        PutDateRangeValue(sp02->BeginEdit()->Text(), sp02->FinalEdit()->Text(), 2, Values);
        PutDateRangeValue(sp05->BeginEdit()->Text(), sp05->FinalEdit()->Text(), 3, Values);
        Values[4] = rt::Variant(ed03->Text());
        const int order = rdg06->ItemIndex();
        Values[5] =
            ChoiceValue(order, order >= 0 && order < rdg06->Items()->Count() ? rdg06->Items()->Strings(order)
                                                                             : std::string());
        // Combo boxes pass their Text instead of reading Items, so an index of -1 gives [0, Text].
        Values[6] = ChoiceValue(cbo04->ItemIndex(), cbo04->Text());
        if constexpr (edition::ItemTypeCondition) Values[7] = ChoiceValue(cbo07->ItemIndex(), cbo07->Text());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TfrmKtvr08::IsPanelPart(const TSelectPanel* Panel, const rt::TControl* Control, bool List) {
    // A null panel or control matches nothing.
    if (!Panel || !Control) return false;
    return Control == Panel->BeginEdit() || Control == Panel->FinalEdit() ||
           (List && Control == Panel->ListView());
}

void TfrmKtvr08::F2KeyPressed(uint16_t Key, rt::TWinControl* Control) {
    // The base handler runs first, and the branches below add the report's own look-ups.
    TfrmBaseRpt::F2KeyPressed(Key, Control);
    if (!Control) return;
    // For sp01 its list view counts too, while the date panels match only their two edits.
    if (IsPanelPart(sp01, Control, true)) {
        const std::string text = LookupStartText(Control);
        rt::Variant result;
        // The start text is split into its first and second "-"-separated fields, each trimmed:
        // "AB12 -0001" gives ["AB12", "0001"].
        F2Lookup("MOCTF", "01",
                 rt::VarArrayOf({rt::Variant(rt::Trim(GetField(text, "-", 1))),
                                 rt::Variant(rt::Trim(GetField(text, "-", 2)))}),
                 "", !sp01->UserChoice(), result);
        // An empty or null result leaves the control unchanged.
        if (!result.IsEmpty() && !result.IsNull()) ShowLookupInPanel(Control, result, "-");
    } else if (IsPanelPart(sp02, Control, false) || IsPanelPart(sp05, Control, false)) {
        std::string picked;
        PickDate(Control->GetText(), picked);
        Control->SetText(picked);
    } else if (Control == ed03) {
        rt::Variant result;
        // The look-up starts from the current factory code in ed03.
        F2Lookup("CMSMB", "01", rt::VarArrayOf({rt::Variant(std::string())}), ed03->Text(), false, result);
        // Only a result that is an array whose first element is itself an array is used, and ed03
        // receives the first field of that first row.
        if (!result.IsEmpty() && !result.IsNull() && result.IsArray() &&
            result[result.LowBound()].IsArray()) {
            const rt::Variant& row = result[result.LowBound()];
            ed03->SetText(rt::VarToStr(row[row.LowBound()]));
        }
    }
}

void TfrmKtvr08::CheckFactory() {
    if (!ed03) return;
    // An empty factory code passes the check.
    if (ed03->Text().empty()) {
        FCheckFailed = false;
        return;
    }
    rt::Variant found;
    // The code is passed as the only key, and a true answer clears the flag.
    if (LookupValue(rt::Variant("CMSMB"), rt::Variant("01"), "E", 0, found,
                    rt::VarArrayOf({rt::Variant(ed03->Text())}))) {
        FCheckFailed = false;
        return;
    }
    // On failure the flag stays set, the focus returns to ed03 when it can take it, and its text
    // is selected so that typing replaces it.
    FCheckFailed = true;
    if (ed03->CanFocus()) ed03->SetFocus();
    ed03->SelectAll();
}

void TfrmKtvr08::ed03Exit(rt::TObject*) {
    CheckFactory();
}

void TfrmKtvr08::AfterRestoreValue(rt::TComponent* Component, const std::string& Value) {
    TfrmBaseRpt::AfterRestoreValue(Component, Value);
    // A restored factory code is checked the same way as one the user typed and left.
    if (Component && Component->Name() == "ed03") CheckFactory();
}

void TfrmKtvr08::btnOkClick(rt::TObject* Sender) {
    TfrmBaseRpt::btnOkClick(Sender);
}

// Binds component and handler names to members; lbl07 and cbo07 are bound only in the item-type
// edition, and the code here reads them only under the same condition.
KVRT_PUBLISHED(TfrmKtvr08) {
    P.Field("sp01", &TfrmKtvr08::sp01);
    P.Field("sp02", &TfrmKtvr08::sp02);
    P.Field("sp05", &TfrmKtvr08::sp05);
    P.Field("lbl03", &TfrmKtvr08::lbl03);
    P.Field("ed03", &TfrmKtvr08::ed03);
    P.Field("F2Button2", &TfrmKtvr08::F2Button2);
    P.Field("TabSheet1", &TfrmKtvr08::TabSheet1);
    P.Field("rdg06", &TfrmKtvr08::rdg06);
    P.Field("lbl04", &TfrmKtvr08::lbl04);
    P.Field("cbo04", &TfrmKtvr08::cbo04);
    if constexpr (edition::ItemTypeCondition) {
        P.Field("lbl07", &TfrmKtvr08::lbl07);
        P.Field("cbo07", &TfrmKtvr08::cbo07);
    }
    P.Method<&TfrmKtvr08::FormCreate>("FormCreate");
    P.Method<&TfrmKtvr08::ed03Exit>("ed03Exit");
    P.Method<&TfrmKtvr08::btnOkClick>("btnOkClick");
}

} // namespace kvx
