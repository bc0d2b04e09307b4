/*
 * Carries dataset notifications from a TClientDataSet through TDataSource to each TDataLink, and
 * from there to a control's callbacks in TFieldDataLink. A source keeps its links in FLinks, and
 * each link keeps a pointer back to its source. Both sides edit that list and clear that pointer,
 * so whichever is destroyed first leaves the other without a stale reference. UpdateLinksState
 * recomputes every link's active and editing flags and fires OnStateChange only when the state
 * differs from the one last reported. All other events reach the links only while the source is
 * enabled.
 */
#include "data/DB.h"

#include <algorithm>

namespace rt {

// ---- data source ----

KVRT_PUBLISHED(TDataSource) {
    P.Property("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit);
    P.Property("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet);
    P.Property("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled);
    P.Property("OnDataChange", &TDataSource::OnDataChange, &TDataSource::OnDataChange);
    P.Property("OnStateChange", &TDataSource::OnStateChange, &TDataSource::OnStateChange);
    P.Property("OnUpdateData", &TDataSource::OnUpdateData, &TDataSource::OnUpdateData);
}

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
    // Normally done in BeforeDestruction; a source destroyed without Free still lets go.
    if (FDataSet) FDataSet->RemoveDataSource(this);
    // This only clears the back pointers; unlike BeforeDestruction, the links get no UpdateState
    // call, so their Active flags keep their last values.
    for (TDataLink* link : FLinks) link->FDataSource = nullptr;
}

void TDataSource::BeforeDestruction() {
    inherited::BeforeDestruction();
    // Detaching first runs UpdateLinksState while the links are still listed, so they see
    // dsInactive and OnStateChange can fire.
    SetDataSet(nullptr);
    std::vector<TDataLink*> links;
    // Swapping empties FLinks before any link is told, so each link's UpdateState then finds no
    // source and goes inactive.
    links.swap(FLinks);
    for (TDataLink* link : links) {
        link->FDataSource = nullptr;
        link->UpdateState();
    }
}

void TDataSource::SetDataSet(TClientDataSet* v) {
    // The early return keeps the source from registering twice with the same dataset.
    if (v == FDataSet) return;
    if (FDataSet) FDataSet->RemoveDataSource(this);
    FDataSet = v;
    if (FDataSet) FDataSet->AddDataSource(this);
    UpdateLinksState();
}

void TDataSource::DataSetGone() {
    // Unlike SetDataSet, this does not call back into the dataset; it only drops the pointer and
    // recomputes the links.
    FDataSet = nullptr;
    UpdateLinksState();
}

void TDataSource::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    UpdateLinksState();
}

TDataSetState TDataSource::State() const {
    // For example, an enabled source over a dataset in dsEdit gives dsEdit, while a disabled
    // source gives dsInactive whatever the dataset's state.
    return FEnabled && FDataSet ? FDataSet->State() : dsInactive;
}

void TDataSource::Edit() {
    // The State() check also rules out a missing dataset, so FDataSet is non-null here.
    if (FAutoEdit && State() == dsBrowse) FDataSet->Edit();
}

void TDataSource::UpdateLinksState() {
    // A link may unhook itself while it is told (its control freed by a handler): work on a copy and
    // skip the links gone meanwhile.
    std::vector<TDataLink*> links = FLinks;
    for (TDataLink* link : links)
        if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end()) link->UpdateState();
    // FLastState starts as dsInactive, so attaching a closed dataset fires nothing, while a change
    // from browse to edit fires once.
    if (State() != FLastState) {
        FLastState = State();
        OnStateChange(this);
    }
}

void TDataSource::NotifyLinks(TDataEvent event, TField* field) {
    std::vector<TDataLink*> links = FLinks;
    for (TDataLink* link : links)
        if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end()) link->DataEvent(event, field);
}

void TDataSource::DataEvent(TDataEvent event, TField* field) {
    // State changes pass even when the source is disabled; State() then reads dsInactive, so the
    // links go inactive.
    if (event == deUpdateState) {
        UpdateLinksState();
        return;
    }
    if (!FEnabled) return;
    NotifyLinks(event, field);
    // After the links have written their edits, OnUpdateData fires; every other event fires
    // OnDataChange with the given field.
    if (event == deUpdateRecord)
        OnUpdateData(this);
    else
        OnDataChange(this, field);
}

// ---- data link ----

TDataLink::~TDataLink() {
    if (FDataSource) {
        auto& links = FDataSource->FLinks;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
}

void TDataLink::SetDataSource(TDataSource* v) {
    if (v == FDataSource) return;
    if (FDataSource) {
        auto& links = FDataSource->FLinks;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    FDataSource = v;
    if (FDataSource) FDataSource->FLinks.push_back(this);
    UpdateState();
}

TClientDataSet* TDataLink::DataSet() const {
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool v) {
    if (v == FReadOnly) return;
    FReadOnly = v;
    UpdateState();
}

bool TDataLink::Edit() {
    // DataSet() is non-null while FActive, because an active state needs a dataset. The returned
    // FEditing reflects the new state only if the dataset reports it during this call.
    if (FActive && !FReadOnly && !FEditing && DataSet()->RecordCount() > 0) FDataSource->Edit();
    return FEditing;
}

void TDataLink::UpdateRecord() {
    // A nested call made while UpdateData runs returns at once. The catch clears the flag so that
    // one exception does not block later updates.
    if (!FActive || FUpdating) return;
    FUpdating = true;
    try {
        UpdateData();
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

void TDataLink::UpdateState() {
    // For example, a read-only link over a dataset in dsEdit is active but not editing.
    const bool active = FDataSource && FDataSource->State() != dsInactive;
    const bool editing = active && !FReadOnly && FDataSource->State() == dsEdit;
    if (active != FActive) {
        FActive = active;
        // FEditing is cleared before ActiveChanged, so the comparison below sees no change and
        // EditingChanged does not fire for this drop.
        if (!active) FEditing = false;
        ActiveChanged();
    }
    if (editing != FEditing) {
        FEditing = editing;
        EditingChanged();
    }
}

void TDataLink::DataEvent(TDataEvent event, TField* field) {
    // Activation itself does not depend on this check, because the source calls UpdateState
    // directly.
    if (!FActive) return;
    switch (event) {
    case deFieldChange:
        RecordChanged(field);
        break;
    case deRecordChange:
        RecordChanged(nullptr);
        break;
    case deDataSetChange:
        DataSetChanged();
        break;
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deUpdateState:
        UpdateState();
        break;
    }
}

// ---- field data link ----

void TFieldDataLink::SetFieldName(const std::string& v) {
    if (v == FFieldName) return;
    FFieldName = v;
    UpdateField();
}

void TFieldDataLink::UpdateField() {
    TClientDataSet* dataSet = DataSet();
    // The lookup runs only while active and with a name; otherwise the field is null.
    FField = Active() && !FFieldName.empty() ? dataSet->FindField(FFieldName) : nullptr;
    // Any new lookup discards a change the control had not written back.
    FModified = false;
    if (OnDataChange) OnDataChange();
}

void TFieldDataLink::Reset() {
    RecordChanged(nullptr);
}

bool TFieldDataLink::CanModify() const {
    // For example, an active, writable link over a bound field with AutoEdit and 3 browsed records
    // gives true; with 0 records it gives true only while already editing.
    return Active() && !ReadOnly() && FField && FField->Bound() &&
           (Editing() || (DataSource()->AutoEdit() && DataSet()->RecordCount() > 0));
}

bool TFieldDataLink::Edit() {
    // The short circuit means the dataset is never asked to edit for a link without a bound field.
    return CanModify() && TDataLink::Edit();
}

void TFieldDataLink::ActiveChanged() {
    UpdateField();
    if (OnActiveChange) OnActiveChange();
}

void TFieldDataLink::EditingChanged() {
    if (OnEditingChange) OnEditingChange();
}

void TFieldDataLink::RecordChanged(TField* field) {
    // A reopened dataset may bring the field back under the same name.
    if (!FField && !FFieldName.empty() && Active()) FField = DataSet()->FindField(FFieldName);
    // A change to another field is ignored, while a record or dataset change (null field) always
    // refreshes the control.
    if (field && field != FField) return;
    FModified = false;
    if (OnDataChange) OnDataChange();
}

void TFieldDataLink::UpdateData() {
    if (!FModified) return;
    if (FField && OnUpdateData) OnUpdateData();
    // The flag is cleared even without a field or handler, so the same change is never written
    // twice.
    FModified = false;
}

} // namespace rt
