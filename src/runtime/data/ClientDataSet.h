#pragma once
// The platform's client dataset: the rows a provider of the application server delivers, kept locally,
// with a cursor, fields by name, an index on named fields with key search, and edit/post of the local
// rows (nothing is written back to the server).
//
// A provider is asked for its rows with the call AS_GetRecords(ProviderName, From) on the application
// server, From null for the first part. The answer is a Variant array [names, rows]: names a
// one-dimensional array of the field names, rows a two-dimensional array indexed [record, field]
// (docs/wire-protocol.md, "Providers"); an optional third element names the field types, and an
// optional fourth where the next part starts (the From of the next call; null after the last part). A
// provider that takes only ProviderName is asked once for all its rows.
//
// TClientDataSet is a component (owner, Name) so that form resources can declare it: ProviderName,
// RemoteServer (a reference to a TSocketConnection, cleared when that connection is freed),
// IndexFieldNames, IndexDefs + IndexName, Active (from a resource it takes effect in Loaded).
#include "classes/Collections.h"
#include "classes/Component.h"
#include "core/Exceptions.h"
#include "core/Variant.h"
#include "rtti/Method.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace rt {

KVRT_EXCEPTION(EDatabaseError, Exception)

class TSocketConnection;
class TClientDataSet;
class TDataSource;
class TField;
enum TDataEvent : int;

enum TDataSetState { dsInactive, dsBrowse, dsEdit };

// Locate options (a set: combine with |).
enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };

KVRT_ENUM(TFieldType, ftUnknown, ftString, ftWideString, ftMemo, ftInteger, ftFloat, ftDateTime, ftBoolean)

// Text conversion hooks: OnGetText fills Text (DisplayText: for showing rather than editing);
// OnSetText stores Text in the field itself.
KVRT_EVENT(TFieldGetTextEvent, void(TField* Sender, std::string& Text, bool DisplayText))
KVRT_EVENT(TFieldSetTextEvent, void(TField* Sender, const std::string& Text))

// A field of the dataset: reads and writes the current record. A field lives as long as its dataset, so
// controls and handlers may keep it: each Open binds the fields to the provider's columns by name (a
// column without a field gets a new one), and a field whose column is not in the record set stays
// unbound (Value is Null, writing raises) until a later Open brings the column back.
class TField : public TPersistent {
    KVRT_CLASS(TField, TPersistent)
public:
    TField(TClientDataSet* owner, int index, std::string name, TFieldType dataType = ftUnknown)
        : FOwner(owner), FIndex(index), FName(std::move(name)), FDataType(dataType) {}

    const std::string& FieldName() const { return FName; }
    int Index() const { return FIndex; } // the column; -1 while unbound
    bool Bound() const { return FIndex >= 0; }
    TClientDataSet* DataSet() const { return FOwner; }
    TFieldType DataType() const { return FDataType; }
    bool IsStringField() const { return FDataType == ftString || FDataType == ftWideString; }

    // The caption shown for the field; the field name until set (setting "" restores that).
    const std::string& DisplayLabel() const { return FDisplayLabel.empty() ? FName : FDisplayLabel; }
    void SetDisplayLabel(const std::string& label) { FDisplayLabel = label; }

    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;
    // The value as text, through OnGetText when assigned (which then starts from ""), else AsString.
    std::string Text() const { return GetText(false); }
    std::string DisplayText() const { return GetText(true); }
    // Through OnSetText when assigned; else "" stores Null and other texts are converted to the field's
    // type (integers, floats and booleans parsed; EConvertError when they do not parse).
    void SetText(const std::string& text);

    Variant Value() const; // Null when there is no current record
    Variant AsVariant() const { return Value(); }
    std::string AsString() const; // VarToStr: Null gives ""
    std::u16string AsWideString() const;
    TDateTime AsDateTime() const;
    int32_t AsInteger() const;
    bool IsNull() const;

    // Writes need the dataset in edit state.
    void SetValue(const Variant& v);
    void SetAsVariant(const Variant& v) { SetValue(v); }
    void SetAsString(const std::string& s) { SetValue(Variant(s)); }
    void SetAsDateTime(TDateTime d) { SetValue(Variant(d)); }

private:
    friend class TClientDataSet;
    std::string GetText(bool displayText) const;

    TClientDataSet* FOwner;
    int FIndex;
    std::string FName;
    TFieldType FDataType;
    std::string FDisplayLabel;
};

// A named index: Fields = "A;B;C".
class TIndexDef : public TCollectionItem {
    KVRT_CLASS(TIndexDef, TCollectionItem)
public:
    explicit TIndexDef(TCollection* collection) : TCollectionItem(collection) {}
    const std::string& Name() const { return FName; }
    void SetName(const std::string& name) { FName = name; }
    const std::string& Fields() const { return FFields; }
    void SetFields(const std::string& fields) { FFields = fields; }
    std::string DisplayName() const override { return FName; }
    void Assign(const TPersistent* source) override;

private:
    std::string FName;
    std::string FFields;
};

class TIndexDefs : public TOwnedCollection<TIndexDef> {
    KVRT_CLASS(TIndexDefs, TOwnedCollection<TIndexDef>)
public:
    explicit TIndexDefs(TPersistent* owner) : TOwnedCollection<TIndexDef>(owner) {}
    // The index of that name (ignoring case), or null.
    TIndexDef* Find(const std::string& name) const;
};

class TClientDataSet : public TComponent {
    KVRT_CLASS(TClientDataSet, TComponent)
public:
    explicit TClientDataSet(TComponent* AOwner = nullptr);
    ~TClientDataSet() override;
    TClientDataSet(const TClientDataSet&) = delete;
    TClientDataSet& operator=(const TClientDataSet&) = delete;

    // Where the provider lives: a socket connection (its AppServer, connecting it when needed), or an
    // application-server object given directly.
    TSocketConnection* RemoteServer() const { return FRemoteServer.get(); }
    void SetRemoteServer(TSocketConnection* connection);
    void SetAppServer(const Variant& server);
    const std::string& ProviderName() const { return FProviderName; }
    void SetProviderName(const std::string& name);

    // "A;B;C": the records are ordered on these fields (texts by code unit, numbers and dates by value,
    // Null and empty first). Empty: the provider's order.
    const std::string& IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const std::string& names);
    // The named indexes; IndexName picks one of them (and clears IndexFieldNames, as setting
    // IndexFieldNames clears IndexName). Opening with an IndexName not among IndexDefs raises.
    TIndexDefs* IndexDefs() const { return FIndexDefs.get(); }
    void SetIndexDefs(TIndexDefs* defs) { FIndexDefs->Assign(defs); }
    const std::string& IndexName() const { return FIndexName; }
    void SetIndexName(const std::string& name);

    void Open();
    void Close();
    bool Active() const { return FState != dsInactive; }
    void SetActive(bool value);
    TDataSetState State() const { return FState; }

    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    int RecordCount() const;
    int RecNo() const; // 1-based position in index order; -1 without records
    void SetRecNo(int recNo);

    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField& Fields(int index);
    TField* FindField(const std::string& name);   // ignoring case; nullptr when absent
    TField& FieldByName(const std::string& name); // raises EDatabaseError when absent

    // Counted: controls showing the dataset (through data sources, data/DB.h) are not updated while
    // ControlsDisabled; the last EnableControls brings them up to date when anything happened meanwhile.
    void DisableControls() { ++FDisableCount; }
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // Key search on the fields of the current index: the first record whose first N index fields
    // equal the N values given. Moves there and answers true, else stays and answers false.
    bool FindKey(const std::vector<Variant>& keyValues);
    bool FindKey(std::initializer_list<Variant> keyValues) {
        return FindKey(std::vector<Variant>(keyValues));
    }
    // Search on any fields ("A;B"), values one Variant or an array of them, in index order.
    bool Locate(const std::string& fieldNames, const Variant& values, unsigned options = 0);

    // Local editing of the current record.
    void Edit();
    void Post();
    void Cancel();

    void Loaded() override;
    void BeforeDestruction() override;

    // The data sources that show this dataset (TDataSource::SetDataSet keeps the list).
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    // Tells the data sources (deUpdateRecord always, the others only while controls are enabled).
    void DataEvent(TDataEvent event, TField* field = nullptr);

private:
    friend class TField;
    const Variant& CurrentValue(int field) const;
    void SetCurrentValue(int field, const Variant& v);
    void CheckActive() const;
    void CheckBrowseMode();
    // The provider's answers, gathered: the field names and types of the first, the rows of all.
    struct TRecordPacket {
        std::vector<std::string> Names;
        std::vector<TFieldType> Types;
        bool Typed = false;
        int Parts = 0;
        std::vector<std::vector<Variant>> Rows;
        // Takes one answer [names, rows, types, next] (types and next may be left out or null);
        // answers next, where the following part starts (null: this was the last).
        Variant Add(const Variant& packet);
    };
    // Parts one record set may come in at most.
    static constexpr int kMaxRecordParts = 100000;
    void Load(TRecordPacket records);
    void Sort();
    // Binds the fields to the columns by name, reusing the fields made by earlier opens.
    void BindFields(const std::vector<std::string>& names, const std::vector<TFieldType>& types);
    void ApplyIndex(); // FIndexFields from IndexName/IndexFieldNames, then Sort, keeping the record
    std::string ActiveIndexFields() const;
    std::vector<int> FieldIndexes(const std::string& names) const;
    void MoveTo(size_t position);

    TComponentPtr<TSocketConnection> FRemoteServer;
    Variant FAppServer;
    std::string FProviderName;
    std::string FIndexFieldNames;
    std::string FIndexName;
    std::unique_ptr<TIndexDefs, TFreeDeleter> FIndexDefs;
    TDataSetState FState = dsInactive;
    bool FStreamedActive = false;
    int FDisableCount = 0;
    bool FEventWhileDisabled = false;
    std::vector<TDataSource*> FDataSources;

    std::vector<std::unique_ptr<TField>> FFieldStore; // every field made, bound or not
    std::vector<TField*> FFields;                     // the bound ones, in column order
    std::vector<std::vector<Variant>> FRows;
    std::vector<size_t> FOrder; // FRows indexes in index order
    std::vector<int> FIndexFields;
    size_t FPos = 0; // position in FOrder
    bool FEof = true;
    bool FBof = true;
    std::vector<Variant> FEditBuffer;
};

// The grid-aware variant the option forms declare; the same dataset.
class TwwClientDataSet : public TClientDataSet {
    KVRT_CLASS(TwwClientDataSet, TClientDataSet)
public:
    explicit TwwClientDataSet(TComponent* AOwner = nullptr) : TClientDataSet(AOwner) {}
};

} // namespace rt
