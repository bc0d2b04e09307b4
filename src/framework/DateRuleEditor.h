#pragma once
// The editor of date rules shared by the job form (the dynamic date fields of a periodic job) and the
// scheme-save dialog (the rules a saved scheme applies to its dates): a combo box with one item per
// descriptor, a panel for a single date and a panel for a range (two sides), each side made of a check
// box, the number of weeks or months N, the unit, the operation and the number of days M.
//
// The editor keeps no state of its own: the descriptors live in the form's list and the editing flag in
// the form, so each handler of a form may make one over its controls and drop it again.
#include "core/Variant.h"

#include <functional>
#include <string>

namespace rt {
class TObject;
class TStrings;
class TWinControl;
class TCustomComboBox;
class TSpinEdit;
class TPanel;
} // namespace rt

namespace kvx {

class TfrmBaseGene;
class TBitCheckBox;

// The controls of one side of a rule.
struct TDateRuleSideControls {
    TBitCheckBox* Check = nullptr; // the rule is active
    rt::TSpinEdit* N = nullptr;    // weeks or months
    rt::TCustomComboBox* Unit = nullptr;
    rt::TCustomComboBox* Op = nullptr;
    rt::TSpinEdit* M = nullptr; // days, with operation 0 only
};

struct TDateRuleControls {
    rt::TWinControl* Group = nullptr;         // holds the whole editor; disabled without descriptors
    rt::TCustomComboBox* Condition = nullptr; // one item per descriptor, in descriptor order
    rt::TPanel* RangePanel = nullptr;
    TDateRuleSideControls Begin;
    TDateRuleSideControls End;
    rt::TPanel* SinglePanel = nullptr;
    TDateRuleSideControls Single;
};

enum class TDateRuleSide { Single, Begin, End };

// How an edit among the date fields is captioned in the condition combo box.
enum class TDateFieldCaptions {
    // Only by the report's condition texts that name it: an edit no condition text names gets no rule.
    ConditionTexts,
    // The condition texts naming it, else its own Caption, else the caption of a data label that points
    // at it, else its name: every edit gets a rule.
    WithFallbacks,
};

class TDateRuleEditor {
public:
    // Rules: the descriptor list the editor writes (null: the editor does nothing). Editing: the form's
    // flag that is set while the user is in one of the editors.
    TDateRuleEditor(const TDateRuleControls& Controls, rt::TStrings* Rules, bool& Editing);

    // Rebuilds the descriptors from Form's date fields: the first (count - FixedCount) names of
    // DateFieldList (a panel: a range; an edit: a single date), then every name of MonthFieldList as a
    // year-month field. Texts are Form's condition texts (pairs [caption, control name]); the report's
    // own, 1 to ConditionCount - FixedConditions, caption the edits. The editors start unticked, at
    // item 0 and 0; the first item is then loaded, and the group is disabled when there is none.
    void Build(TfrmBaseGene& Form, const rt::Variant& Texts, const std::string& DateFieldList, int FixedCount,
               TDateFieldCaptions Captions, const std::string& MonthFieldList = std::string());
    // Form's condition texts through its GetConditionText; unassigned when it fails.
    static rt::Variant ConditionTexts(TfrmBaseGene& Form);

    // Loads the selected descriptor into the editors and writes it back in the editor's form. A
    // descriptor whose numbers do not read loads as 0 and the first items. Never raises.
    void Load();
    // The check box of Side changed: enables that side's editors; stores when the user clicked it.
    void SideClicked(TDateRuleSide Side, bool ByUser);
    // The operation of Side changed: M is open with "add or subtract days" only.
    void OperationChanged(TDateRuleSide Side);
    // An editor changed: stored while the user is editing.
    void EditorChanged();
    void EditorEntered() { FEditing = true; }
    // Leaving a spin edit with a text that is not a non-zero integer puts "0" into it.
    void SpinExited(rt::TObject* Sender);
    // What the editor calls to store (the form's own store operation, which may be overridden and ends in
    // Store); Store itself when none is set.
    void SetStoreHandler(std::function<void()> Handler) { FStoreHandler = std::move(Handler); }
    // Rewrites the selected descriptor from the editors (dropping an appended condition index) and shows
    // the panel of its kind.
    void Store();

    // The descriptor of a single date or a range from the current editor values.
    std::string ComposeSingle(const std::string& Name, const std::string& Granularity) const;
    std::string ComposeRange(const std::string& Name, const std::string& Granularity) const;

private:
    const TDateRuleSideControls& SideControls(TDateRuleSide Side) const;
    // The selected descriptor, or false when nothing is selected.
    bool Selected(int& Index, std::string& Descriptor) const;
    void ResetEditors();
    void AddRule(const std::string& Caption, const std::string& Descriptor);
    void LoadSide(TDateRuleSide Side, const std::string& Descriptor, int From);
    void DoStore();

    TDateRuleControls FControls;
    rt::TStrings* FRules;
    bool& FEditing;
    std::function<void()> FStoreHandler;
};

} // namespace kvx
