#pragma once
// Data sources and data links: how controls watch a dataset.
//
// A dataset tells its data sources what happened (TDataEvent); a data source passes it on to its data
// links while it is Enabled; a link turns it into calls a control overrides or events it assigns. A
// field data link watches one field by name: the control shows the field's value on OnDataChange,
// asks Edit() before the user changes it, marks Modified(), and writes its value back in OnUpdateData
// when the dataset posts the record or the control calls UpdateRecord (when it is left).
//
// Lifetime: every side forgets the other when it goes, whichever goes first (a freed dataset leaves its
// data sources without a dataset, a freed data source leaves its links without a source).
#include "classes/Component.h"
#include "data/ClientDataSet.h"
#include "data/SocketConnection.h" // the dataset's inline RemoteServer() needs the whole class
#include "rtti/Method.h"

#include <functional>
#include <string>
#include <vector>

namespace rt {

class TDataLink;

enum TDataEvent : int {
    deFieldChange,   // a field's value changed (the field given)
    deRecordChange,  // the current record's values changed (Cancel)
    deDataSetChange, // the dataset opened, moved to another record or changed its order
    deUpdateRecord,  // the record is about to be posted: controls write their edits
    deUpdateState,   // the state changed (inactive, browse, edit)
};

KVRT_EVENT(TDataChangeEvent, void(TObject* Sender, TField* Field))

class TDataSource : public TComponent {
    KVRT_CLASS(TDataSource, TComponent)
public:
    explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;
    void BeforeDestruction() override;

    TClientDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TClientDataSet* v);
    // Disabled: the links see an inactive dataset and get no events.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    // A link that wants to change a record in browse state puts the dataset in edit state.
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool v) { FAutoEdit = v; }
    // dsInactive when disabled or without a dataset.
    TDataSetState State() const;
    // Puts the dataset in edit state when AutoEdit and it is browsing.
    void Edit();

    TNotifyEvent OnStateChange;
    TDataChangeEvent OnDataChange;
    TNotifyEvent OnUpdateData;

    // From the dataset.
    void DataEvent(TDataEvent event, TField* field);
    void DataSetGone();

private:
    friend class TDataLink;
    void NotifyLinks(TDataEvent event, TField* field);
    void UpdateLinksState();
    TClientDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    bool FAutoEdit = true;
    TDataSetState FLastState = dsInactive;
    std::vector<TDataLink*> FLinks;
};

// A connection of one client (a control) to a data source. Not a component: its owner keeps it.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* v);
    TClientDataSet* DataSet() const;
    // The source is enabled and its dataset open.
    bool Active() const { return FActive; }
    // The dataset is in edit state (and the link not read-only).
    bool Editing() const { return FEditing; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    // Puts the dataset in edit state through the source (AutoEdit); answers Editing().
    bool Edit();
    // Has the controls write their edits (deUpdateRecord to every link of the source).
    void UpdateRecord();

protected:
    virtual void ActiveChanged() {}
    virtual void EditingChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void RecordChanged(TField*) {}
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    void DataEvent(TDataEvent event, TField* field);
    void UpdateState();
    TDataSource* FDataSource = nullptr;
    bool FActive = false;
    bool FEditing = false;
    bool FReadOnly = false;
    bool FUpdating = false;
};

// Watches the field FieldName of the source's dataset for one control.
class TFieldDataLink : public TDataLink {
public:
    explicit TFieldDataLink(TComponent* control = nullptr) : FControl(control) {}

    TComponent* Control() const { return FControl; }
    const std::string& FieldName() const { return FFieldName; }
    void SetFieldName(const std::string& v);
    // The bound field of that name while the link is active, else null.
    TField* Field() const { return FField; }
    // The control changed the value since the field last showed it.
    bool Modified() const { return FModified; }
    void SetModified() { FModified = true; }
    // Shows the field's value again, dropping the control's change.
    void Reset();
    // Whether the control may change the value now: active, not read-only, a bound field, and the
    // dataset in edit state or put there (AutoEdit).
    bool CanModify() const;
    // As TDataLink::Edit, for a link with a bound field only.
    bool Edit();

    // The control's side, set by the control that keeps the link: show the field's value (or nothing
    // without a field); follow the edit state; write its value to Field().
    std::function<void()> OnDataChange;
    std::function<void()> OnEditingChange;
    std::function<void()> OnUpdateData;
    std::function<void()> OnActiveChange;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void UpdateField();
    TComponent* FControl;
    std::string FFieldName;
    TField* FField = nullptr;
    bool FModified = false;
};

} // namespace rt
