/*
 * Keeps the rows of an application-server provider locally and moves a cursor over them in the
 * order of the active index. Open obtains the server and calls AS_GetRecords one part at a time.
 * TRecordPacket::Add checks each answer and gathers it, and Load then binds the fields by name,
 * fills FRows and sorts. FOrder holds FRows indexes in index order, and FPos is a position in
 * FOrder. Fields read through CurrentValue, which serves the edit buffer while in edit state; Post
 * copies that buffer back, sorts again and keeps the same record current. Each change is passed to
 * the data sources through DataEvent.
 */
#include "data/ClientDataSet.h"

#include "automation/Dispatch.h"
#include "core/SysUtils.h"
#include "data/DB.h"
#include "data/SocketConnection.h"

#include <algorithm>
#include <cctype>

namespace rt {
namespace {

// Splits on ';', trims spaces only (not tabs) and drops empty pieces. For example " A; ;B;" gives
// {"A","B"}, and "" gives an empty list. The loop runs while start <= size so that the piece after
// the last ';' is also read.
std::vector<std::string> SplitNames(const std::string& names) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == std::string::npos) end = names.size();
        std::string name = names.substr(start, end - start);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty()) out.push_back(name);
        start = end + 1;
    }
    return out;
}

// Sort classes: nothing, then numbers (dates and booleans among them), then texts, then the rest.
int SortClass(const Variant& v) {
    if (v.IsEmpty() || v.IsNull()) return 0;
    if (v.IsText()) return 2;
    if (v.IsArray() || v.VarType() == varDispatch) return 3;
    return 1;
}

// Only code units below 0x80 are upper-cased, so a case-insensitive comparison folds ASCII letters
// alone; u"é" and u"É" still differ.
std::u16string FoldCase(std::u16string s) {
    for (auto& c : s)
        if (c < 0x80) c = static_cast<char16_t>(std::toupper(static_cast<int>(c)));
    return s;
}

// Total order on field values; never raises.
int CompareValues(const Variant& a, const Variant& b, bool caseInsensitive = false) {
    // The class decides first, so Null < 5 < "a" whatever the values are.
    const int ca = SortClass(a), cb = SortClass(b);
    if (ca != cb) return ca < cb ? -1 : 1;
    switch (ca) {
    case 1: {
        // Dates and booleans compare through AsDouble along with the numbers.
        const double x = a.AsDouble(), y = b.AsDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case 2: {
        std::u16string x = a.AsWideString(), y = b.AsWideString();
        if (caseInsensitive) {
            x = FoldCase(std::move(x));
            y = FoldCase(std::move(y));
        }
        // std::u16string compares by UTF-16 code unit, so with case kept "Z" sorts before "a".
        return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
    }
    default:
        // Class 0 (Null or Empty) and class 3 (arrays, dispatch objects): all values within the
        // class compare equal.
        return 0;
    }
}

// If either side is not text, this falls back to plain equality. For texts it tests for a prefix,
// and an empty prefix matches every text. For example, "Smith" with "sm" and caseInsensitive set
// folds to "SMITH" and "SM" and matches.
bool StartsWith(const Variant& value, const Variant& prefix, bool caseInsensitive) {
    if (!value.IsText() || !prefix.IsText()) return CompareValues(value, prefix, caseInsensitive) == 0;
    std::u16string v = value.AsWideString(), p = prefix.AsWideString();
    if (caseInsensitive) {
        v = FoldCase(std::move(v));
        p = FoldCase(std::move(p));
    }
    return v.compare(0, p.size(), p) == 0;
}

// The type of a column from its first value that is not Null.
TFieldType TypeOfValue(const Variant& v) {
    // Callers pass only values that are neither Null nor Empty; any VarType not listed here gives
    // ftUnknown.
    switch (v.VarType()) {
    case varString:
        return ftString;
    case varOleStr:
        return ftWideString;
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64:
        return ftInteger;
    case varSingle:
    case varDouble:
    case varCurrency:
        return ftFloat;
    case varDate:
        return ftDateTime;
    case varBoolean:
        return ftBoolean;
    default:
        return ftUnknown;
    }
}

// A type the provider names: the enumeration's name with or without "ft", ignoring case.
TFieldType TypeOfName(const std::string& name) {
    // Walks the enumeration's ordinals from 0 through ftBoolean by their RTTI names. "Integer"
    // matches through substr(2) of "ftInteger", and "FTINTEGER" matches the whole name, since
    // SameText ignores case.
    const TTypeInfo* info = KvrtTypeInfoFor(static_cast<TFieldType*>(nullptr));
    for (int i = 0; i <= static_cast<int>(ftBoolean); ++i) {
        const std::string ident = GetEnumName(info, i);
        if (SameText(ident, name) || SameText(ident.substr(2), name)) return static_cast<TFieldType>(i);
    }
    // No ordinal matched, so the whole answer is rejected rather than left with an untyped column.
    throw EDatabaseError("Unknown field type '" + name + "' in the provider's answer");
}

} // namespace

// ---- fields ----

KVRT_PUBLISHED(TField) {
    // FieldName and DataType get only a reader here; DisplayLabel and both events also get a
    // writer.
    P.Property("FieldName", &TField::FieldName);
    P.Property("DataType", &TField::DataType);
    P.Property("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel);
    P.Property("OnGetText", &TField::OnGetText, &TField::OnGetText);
    P.Property("OnSetText", &TField::OnSetText, &TField::OnSetText);
}

std::string TField::GetText(bool displayText) const {
    if (!OnGetText) return AsString();
    std::string text;
    // The handler takes a non-const TField, hence the const_cast; text starts out empty.
    OnGetText(const_cast<TField*>(this), text, displayText);
    return text;
}

// The order matters: an OnSetText handler replaces all conversion, and then "" stores Null
// whatever the type. For ftBoolean, "true" gives true and "yes" raises EConvertError. Types not
// listed in the switch store the text as a string Variant.
void TField::SetText(const std::string& text) {
    if (OnSetText) {
        OnSetText(this, text);
        return;
    }
    if (text.empty()) {
        SetValue(Variant::Null());
        return;
    }
    switch (FDataType) {
    case ftInteger:
        SetValue(Variant(StrToInt(text)));
        break;
    case ftFloat:
        SetValue(Variant(StrToFloat(text)));
        break;
    case ftBoolean:
        if (!SameText(text, "True") && !SameText(text, "False"))
            throw EConvertError("'" + text + "' is not a valid boolean value");
        SetValue(Variant(SameText(text, "True")));
        break;
    case ftWideString:
        SetValue(Variant(Utf8ToUtf16(text)));
        break;
    default:
        SetAsString(text);
    }
}

Variant TField::Value() const {
    if (FIndex < 0) return Variant::Null();
    // While the dataset is in edit state, this reads the edit buffer rather than the stored row.
    return FOwner->CurrentValue(FIndex);
}

std::string TField::AsString() const {
    return VarToStr(Value());
}

std::u16string TField::AsWideString() const {
    return VarToWideStr(Value());
}

TDateTime TField::AsDateTime() const {
    const Variant v = Value();
    // A Null value reads as zero instead of failing the conversion.
    return v.IsNull() ? TDateTime(0) : v.AsDateTime();
}

int32_t TField::AsInteger() const {
    const Variant v = Value();
    return v.IsNull() ? 0 : v.AsInteger();
}

bool TField::IsNull() const {
    const Variant v = Value();
    // Null and Empty both count as no value.
    return v.IsNull() || v.IsEmpty();
}

void TField::SetValue(const Variant& v) {
    if (FIndex < 0) throw EDatabaseError("Field '" + FName + "' is not in the open record set");
    // SetCurrentValue raises unless the dataset is in edit state.
    FOwner->SetCurrentValue(FIndex, v);
}

// ---- indexes ----

KVRT_PUBLISHED(TIndexDef) {
    P.Property("Name", &TIndexDef::Name, &TIndexDef::SetName);
    P.Property("Fields", &TIndexDef::Fields, &TIndexDef::SetFields);
}

// Copies the name and fields and calls Changed; any other source goes to the inherited Assign.
void TIndexDef::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TIndexDef*>(source)) {
        FName = other->FName;
        FFields = other->FFields;
        Changed();
        return;
    }
    inherited::Assign(source);
}

KVRT_PUBLISHED(TIndexDefs) {}

// Linear search; with duplicate names the first one wins.
TIndexDef* TIndexDefs::Find(const std::string& name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->Name(), name)) return Items(i);
    return nullptr;
}

// ---- the dataset ----

KVRT_PUBLISHED(TClientDataSet) {
    P.Property("IndexDefs", &TClientDataSet::IndexDefs, &TClientDataSet::SetIndexDefs);
    P.Property("IndexFieldNames", &TClientDataSet::FIndexFieldNames, &TClientDataSet::SetIndexFieldNames);
    P.Property("IndexName", &TClientDataSet::FIndexName, &TClientDataSet::SetIndexName);
    P.Property("ProviderName", &TClientDataSet::FProviderName, &TClientDataSet::SetProviderName);
    P.Property("RemoteServer", &TClientDataSet::RemoteServer, &TClientDataSet::SetRemoteServer);
    P.Property("Active", &TClientDataSet::Active, &TClientDataSet::SetActive);
}

KVRT_PUBLISHED(TwwClientDataSet) {}

TClientDataSet::TClientDataSet(TComponent* AOwner) : TComponent(AOwner), FIndexDefs(new TIndexDefs(this)) {}

TClientDataSet::~TClientDataSet() {
    // Tells each data source still registered that the dataset is going.
    for (TDataSource* source : FDataSources) source->DataSetGone();
}

void TClientDataSet::BeforeDestruction() {
    // The sources are detached into a local list before being told, so changes to FDataSources
    // made during DataSetGone cannot disturb the loop. The destructor's loop then finds only
    // sources added since.
    inherited::BeforeDestruction();
    std::vector<TDataSource*> sources;
    sources.swap(FDataSources);
    for (TDataSource* source : sources) source->DataSetGone();
}

void TClientDataSet::AddDataSource(TDataSource* source) {
    // A source is registered once at most.
    if (std::find(FDataSources.begin(), FDataSources.end(), source) == FDataSources.end())
        FDataSources.push_back(source);
}

void TClientDataSet::RemoveDataSource(TDataSource* source) {
    // Removes every occurrence of source.
    FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), source), FDataSources.end());
}

// While controls are disabled, only deUpdateRecord is delivered, because Post needs the controls
// to write their edits. Other events just set the flag that EnableControls reads.
void TClientDataSet::DataEvent(TDataEvent event, TField* field) {
    if (FDisableCount > 0 && event != deUpdateRecord) {
        FEventWhileDisabled = true;
        return;
    }
    // Iterates a copy, so a handler may add or remove sources. A source removed by an earlier
    // handler is skipped.
    std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* source : sources)
        if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end())
            source->DataEvent(event, field);
}

// Calls beyond the matching DisableControls are ignored. After two Disables and a Next, the first
// Enable returns at count 1; the second reaches 0 and sends deUpdateState then deDataSetChange.
void TClientDataSet::EnableControls() {
    if (FDisableCount == 0) return;
    if (--FDisableCount > 0 || !FEventWhileDisabled) return;
    FEventWhileDisabled = false;
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
}

void TClientDataSet::Loaded() {
    inherited::Loaded();
    // SetActive only recorded Active during loading, so the open waits until the other streamed
    // properties, such as ProviderName and RemoteServer, are in place.
    if (FStreamedActive) {
        FStreamedActive = false;
        Open();
    }
}

void TClientDataSet::SetRemoteServer(TSocketConnection* connection) {
    // The connection and a directly given server exclude each other; setting either closes the
    // dataset and clears the other.
    Close();
    FRemoteServer = connection;
    FAppServer = Variant();
}

void TClientDataSet::SetAppServer(const Variant& server) {
    Close();
    FAppServer = server;
    FRemoteServer = nullptr;
}

void TClientDataSet::SetProviderName(const std::string& name) {
    if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
    FProviderName = name;
}

// A non-empty value clears IndexName; an empty one leaves IndexName as it is.
void TClientDataSet::SetIndexFieldNames(const std::string& names) {
    FIndexFieldNames = names;
    if (!names.empty()) FIndexName.clear();
    ApplyIndex();
}

void TClientDataSet::SetIndexName(const std::string& name) {
    // The name is checked only while open; when closed it is checked at Open through
    // ActiveIndexFields.
    if (Active() && !name.empty() && !FIndexDefs->Find(name))
        throw EDatabaseError("Index '" + name + "' not found");
    FIndexName = name;
    if (!name.empty()) FIndexFieldNames.clear();
    ApplyIndex();
}

std::string TClientDataSet::ActiveIndexFields() const {
    // IndexName takes precedence; with both empty this gives "", the provider's order.
    if (FIndexName.empty()) return FIndexFieldNames;
    if (const TIndexDef* def = FIndexDefs->Find(FIndexName)) return def->Fields();
    throw EDatabaseError("Index '" + FIndexName + "' not found");
}

void TClientDataSet::ApplyIndex() {
    if (!Active()) return;
    // A pending edit is posted first, because Sort reorders FOrder under FPos.
    CheckBrowseMode();
    // If a field is unknown, FieldIndexes raises before FIndexFields, the order or the cursor
    // change.
    FIndexFields = FieldIndexes(ActiveIndexFields());
    const bool hadRecord = !FOrder.empty();
    // Remembers the FRows index, not the position, so that the same record can be found after
    // sorting.
    const size_t current = hadRecord ? FOrder[FPos] : 0;
    Sort();
    if (hadRecord)
        MoveTo(static_cast<size_t>(std::find(FOrder.begin(), FOrder.end(), current) - FOrder.begin()));
    DataEvent(deDataSetChange);
}

void TClientDataSet::Open() {
    if (Active()) return;
    if (FProviderName.empty()) throw EDatabaseError("Missing data provider or data packet");
    // A server given directly is preferred. Otherwise the connection's AppServer is used, and the
    // connection is opened unless it has a local server or is already connected.
    Variant server = FAppServer;
    if (server.IsEmpty() && FRemoteServer) {
        if (!FRemoteServer->HasLocalServer() && !FRemoteServer->Connected()) FRemoteServer->Open();
        server = FRemoteServer->AppServer();
    }
    if (server.VarType() != varDispatch || !server.AsDispatch())
        throw EDatabaseError("Remote server not assigned for provider \"" + FProviderName + "\"");
    // The records are asked for in parts, each part naming where the next one starts; a provider that
    // does not take the second argument (an older server) is asked for them all at once.
    const Variant provider(Utf8ToUtf16(FProviderName));
    TRecordPacket records;
    Variant from = Variant::Null();
    for (int part = 0;; ++part) {
        Variant packet;
        // Only the first call may fall back to the single-argument form. Any other error, or a bad
        // parameter count on a later part, propagates.
        try {
            packet = OleCall(server, "AS_GetRecords", {provider, from});
        } catch (const EOleSysError& e) {
            if (part > 0 || e.ErrorCode() != hr::DISP_E_BADPARAMCOUNT) throw;
            packet = OleCall(server, "AS_GetRecords", {provider});
        }
        const Variant next = records.Add(packet);
        // Null or Empty in the fourth element ends the record set.
        if (next.IsNull() || next.IsEmpty()) break;
        // A provider that names no new place, or never comes to an end, is not followed for ever.
        if (part + 1 >= kMaxRecordParts || (!from.IsNull() && next.Identical(from)))
            throw EDatabaseError("The provider \"" + FProviderName +
                                 "\" does not come to the end of its records");
        // The next call starts where this part said.
        from = next;
    }
    // The state changes only here, after all parts have arrived, so a failure in any part leaves
    // the dataset closed.
    Load(std::move(records));
}

// Requires a one-dimensional array of 2 to 4 elements, a one-dimensional names array, and a
// two-dimensional rows array whose second dimension spans as many fields as there are names. With
// 3 names, rows must have 3 columns.
Variant TClientDataSet::TRecordPacket::Add(const Variant& packet) {
    auto bad = [] { throw EDatabaseError("The provider's answer is not a record set"); };
    if (!packet.IsArray() || packet.DimCount() != 1 || packet.ElementCount() < 2 || packet.ElementCount() > 4)
        bad();
    const int lo = packet.LowBound();
    const Variant& names = packet[lo];
    const Variant& rows = packet[lo + 1];
    if (!names.IsArray() || names.DimCount() != 1 || !rows.IsArray() || rows.DimCount() != 2) bad();
    const int fieldCount = names.ElementCount();
    if (rows.HighBound(2) - rows.LowBound(2) + 1 != fieldCount) bad();
    // The first part fixes the names. Later parts must have the same field count, but their names
    // are not compared.
    const bool first = Parts++ == 0;
    if (first) {
        for (int f = 0; f < fieldCount; ++f) Names.push_back(VarToStr(names[names.LowBound() + f]));
        Types.assign(static_cast<size_t>(fieldCount), ftUnknown);
    } else if (static_cast<int>(Names.size()) != fieldCount) {
        bad(); // a later part with other fields
    }
    const Variant none;
    // A missing or Null third element means this part carries no types.
    const Variant& typeNames = packet.ElementCount() >= 3 ? packet[lo + 2] : none;
    if (!typeNames.IsNull() && !typeNames.IsEmpty()) {
        if (!typeNames.IsArray() || typeNames.DimCount() != 1 || typeNames.ElementCount() != fieldCount)
            bad();
        // Only the first part's types are used; later type arrays are checked for shape and
        // otherwise ignored.
        if (first) {
            for (int f = 0; f < fieldCount; ++f)
                Types[static_cast<size_t>(f)] = TypeOfName(VarToStr(typeNames[typeNames.LowBound() + f]));
            Typed = true;
        }
    }
    // Untyped: a field's type follows its first value that is not null, in whichever part it comes.
    if (!Typed)
        for (int f = 0; f < fieldCount; ++f) {
            if (Types[static_cast<size_t>(f)] != ftUnknown) continue;
            for (int r = rows.LowBound(1); r <= rows.HighBound(1); ++r) {
                const Variant& v = rows(r, rows.LowBound(2) + f);
                if (v.IsNull() || v.IsEmpty()) continue;
                // A field whose values are all Null in every part stays ftUnknown.
                Types[static_cast<size_t>(f)] = TypeOfValue(v);
                break;
            }
        }
    // Rows are appended after those of earlier parts, each copied into a vector in field order.
    Rows.reserve(Rows.size() + static_cast<size_t>(rows.HighBound(1) - rows.LowBound(1) + 1));
    for (int r = rows.LowBound(1); r <= rows.HighBound(1); ++r) {
        std::vector<Variant> row;
        row.reserve(static_cast<size_t>(fieldCount));
        for (int f = 0; f < fieldCount; ++f) row.push_back(rows(r, rows.LowBound(2) + f));
        Rows.push_back(std::move(row));
    }
    // A two- or three-element answer is always the last part.
    return packet.ElementCount() == 4 ? packet[lo + 3] : Variant::Null();
}

void TClientDataSet::Load(TRecordPacket records) {
    BindFields(records.Names, records.Types);
    FRows = std::move(records.Rows);
    // Active must read true from here on, so that the Close below resets the fields and sends
    // deUpdateState.
    FState = dsBrowse;
    try {
        FIndexFields = FieldIndexes(ActiveIndexFields());
    } catch (...) {
        // An IndexName missing from IndexDefs, or an unknown index field, leaves the dataset
        // closed before rethrowing.
        Close();
        throw;
    }
    Sort();
    MoveTo(0);
    // MoveTo sets Bof only when there are no rows; the cursor starts at the first record.
    FBof = true;
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
}

// All fields are unbound first. Each column then takes the first unbound stored field with the
// same name, ignoring case, or a new one. With columns {"ID","id"}, the second column gets its own
// new field. Fields left unbound stay in FFieldStore but not in FFields.
void TClientDataSet::BindFields(const std::vector<std::string>& names, const std::vector<TFieldType>& types) {
    for (auto& f : FFieldStore) f->FIndex = -1;
    FFields.clear();
    for (size_t c = 0; c < names.size(); ++c) {
        const std::string upper = UpperCase(names[c]);
        TField* field = nullptr;
        for (auto& f : FFieldStore)
            if (f->FIndex < 0 && UpperCase(f->FName) == upper) {
                field = f.get();
                break;
            }
        if (!field) {
            FFieldStore.push_back(std::make_unique<TField>(this, -1, names[c]));
            field = FFieldStore.back().get();
        }
        field->FIndex = static_cast<int>(c);
        field->FDataType = types[c];
        FFields.push_back(field);
    }
}

void TClientDataSet::Close() {
    const bool wasActive = Active();
    FState = dsInactive;
    // Fields survive a close but are unbound, so their Value reads Null. An unposted edit is
    // discarded.
    for (auto& f : FFieldStore) f->FIndex = -1;
    FFields.clear();
    FRows.clear();
    FOrder.clear();
    FEditBuffer.clear();
    FPos = 0;
    FEof = FBof = true;
    // deUpdateState is sent only on a real change from open to closed.
    if (wasActive) DataEvent(deUpdateState);
}

void TClientDataSet::SetActive(bool value) {
    if (IsLoading()) {
        FStreamedActive = value;
        return;
    }
    if (value)
        Open();
    else
        Close();
}

void TClientDataSet::CheckActive() const {
    if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TClientDataSet::CheckBrowseMode() {
    CheckActive();
    // Navigation and index changes therefore post an edit in progress.
    if (FState == dsEdit) Post();
}

// Turns "A;B" into column indexes of bound fields, ignoring case. Empty names give an empty list,
// and an unknown name raises.
std::vector<int> TClientDataSet::FieldIndexes(const std::string& names) const {
    std::vector<int> out;
    for (const auto& name : SplitNames(names)) {
        const std::string upper = UpperCase(name);
        auto it = std::find_if(FFields.begin(), FFields.end(),
                               [&](const auto& f) { return UpperCase(f->FieldName()) == upper; });
        if (it == FFields.end()) throw EDatabaseError("Field '" + name + "' not found");
        out.push_back((*it)->Index());
    }
    return out;
}

void TClientDataSet::Sort() {
    FOrder.resize(FRows.size());
    for (size_t i = 0; i < FOrder.size(); ++i) FOrder[i] = i;
    if (FIndexFields.empty()) return;
    // A stable sort keeps records with equal keys in the provider's order. For example, keys [2,
    // Null, 1] give the order 1, 2, 0. Case is kept here.
    std::stable_sort(FOrder.begin(), FOrder.end(), [this](size_t a, size_t b) {
        for (int f : FIndexFields) {
            const int c = CompareValues(FRows[a][f], FRows[b][f]);
            if (c != 0) return c < 0;
        }
        return false;
    });
}

void TClientDataSet::MoveTo(size_t position) {
    // The position is clamped to the last record. Eof and Bof are set only when there are no
    // records; callers set them otherwise.
    FPos = FOrder.empty() ? 0 : std::min(position, FOrder.size() - 1);
    FEof = FOrder.empty();
    FBof = FOrder.empty();
}

void TClientDataSet::First() {
    CheckBrowseMode();
    MoveTo(0);
    FBof = true;
    DataEvent(deDataSetChange);
}

void TClientDataSet::Last() {
    CheckBrowseMode();
    MoveTo(FOrder.empty() ? 0 : FOrder.size() - 1);
    FEof = true;
    DataEvent(deDataSetChange);
}

void TClientDataSet::Next() {
    CheckBrowseMode();
    FBof = false;
    // At the last record nothing moves and no event is sent; only Eof becomes true.
    if (FOrder.empty() || FPos + 1 >= FOrder.size()) {
        FEof = true;
        return;
    }
    ++FPos;
    DataEvent(deDataSetChange);
}

void TClientDataSet::Prior() {
    CheckBrowseMode();
    FEof = false;
    // At the first record nothing moves and no event is sent; only Bof becomes true.
    if (FOrder.empty() || FPos == 0) {
        FBof = true;
        return;
    }
    --FPos;
    DataEvent(deDataSetChange);
}

int TClientDataSet::RecordCount() const {
    // Counts all rows, independent of the cursor.
    return Active() ? static_cast<int>(FRows.size()) : 0;
}

int TClientDataSet::RecNo() const {
    if (!Active() || FOrder.empty()) return -1;
    return static_cast<int>(FPos) + 1;
}

void TClientDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    // A number out of range is ignored without raising.
    if (recNo < 1 || static_cast<size_t>(recNo) > FOrder.size()) return;
    MoveTo(static_cast<size_t>(recNo - 1));
    DataEvent(deDataSetChange);
}

TField& TClientDataSet::Fields(int index) {
    if (index < 0 || index >= FieldCount()) throw EDatabaseError("Field index out of range");
    return *FFields[static_cast<size_t>(index)];
}

TField* TClientDataSet::FindField(const std::string& name) {
    const std::string upper = UpperCase(name);
    for (TField* f : FFields)
        if (UpperCase(f->FieldName()) == upper) return f;
    return nullptr;
}

TField& TClientDataSet::FieldByName(const std::string& name) {
    if (TField* f = FindField(name)) return *f;
    throw EDatabaseError("Field '" + name + "' not found");
}

bool TClientDataSet::FindKey(const std::vector<Variant>& keyValues) {
    CheckBrowseMode();
    if (FIndexFields.empty()) throw EDatabaseError("No index currently active");
    if (keyValues.empty() || keyValues.size() > FIndexFields.size())
        throw EDatabaseError("Key search needs between 1 and " + std::to_string(FIndexFields.size()) +
                             " values");
    // Compares only the first keyValues.size() index fields of a row, in the same case-sensitive
    // order Sort used.
    auto compareKey = [&](size_t row) {
        for (size_t k = 0; k < keyValues.size(); ++k) {
            const int c = CompareValues(FRows[row][FIndexFields[k]], keyValues[k]);
            if (c != 0) return c;
        }
        return 0;
    };
    // FOrder is sorted on these fields, so a binary search gives the first record whose key is not
    // less. With keys (1,a),(2,a),(2,b), FindKey({2}) lands on position 1, RecNo 2.
    auto it =
        std::partition_point(FOrder.begin(), FOrder.end(), [&](size_t row) { return compareKey(row) < 0; });
    if (it == FOrder.end() || compareKey(*it) != 0) return false;
    MoveTo(static_cast<size_t>(it - FOrder.begin()));
    DataEvent(deDataSetChange);
    return true;
}

bool TClientDataSet::Locate(const std::string& fieldNames, const Variant& values, unsigned options) {
    CheckBrowseMode();
    const std::vector<int> fields = FieldIndexes(fieldNames);
    if (fields.empty()) return false;
    std::vector<Variant> wanted;
    // For one field, values is taken as the value itself unless it is a one-element array, which
    // is unpacked. Otherwise an array must give one value per field.
    if (fields.size() == 1 && !(values.IsArray() && values.ElementCount() == 1)) {
        wanted.push_back(values);
    } else {
        if (!values.IsArray() || values.DimCount() != 1 ||
            values.ElementCount() != static_cast<int>(fields.size()))
            throw EDatabaseError("Locate needs one value per field");
        for (int i = values.LowBound(); i <= values.HighBound(); ++i) wanted.push_back(values[i]);
    }
    const bool ci = (options & loCaseInsensitive) != 0;
    const bool partial = (options & loPartialKey) != 0;
    // Linear scan in index order; the first match becomes current.
    for (size_t pos = 0; pos < FOrder.size(); ++pos) {
        const auto& row = FRows[FOrder[pos]];
        bool match = true;
        for (size_t k = 0; k < fields.size() && match; ++k)
            match = partial ? StartsWith(row[fields[k]], wanted[k], ci)
                            : CompareValues(row[fields[k]], wanted[k], ci) == 0;
        if (match) {
            MoveTo(pos);
            DataEvent(deDataSetChange);
            return true;
        }
    }
    return false;
}

void TClientDataSet::Edit() {
    CheckActive();
    if (FState == dsEdit) return;
    if (FOrder.empty()) throw EDatabaseError("Cannot edit: the dataset has no records");
    // The row is copied, so Cancel only needs to drop the buffer.
    FEditBuffer = FRows[FOrder[FPos]];
    FState = dsEdit;
    DataEvent(deUpdateState);
}

void TClientDataSet::Post() {
    CheckActive();
    if (FState != dsEdit) return;
    // The controls write their edits first; one that cannot (a value that does not convert) stops the
    // post with its error, the record still in edit state.
    DataEvent(deUpdateRecord);
    // If a handler left edit state during the event, there is nothing to post.
    if (FState != dsEdit) return;
    // The row index is kept so that the record can be found again after the sort.
    const size_t row = FOrder[FPos];
    FRows[row] = std::move(FEditBuffer);
    FEditBuffer.clear();
    FState = dsBrowse;
    // The record keeps the cursor when the index moves it.
    Sort();
    MoveTo(static_cast<size_t>(std::find(FOrder.begin(), FOrder.end(), row) - FOrder.begin()));
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
}

void TClientDataSet::Cancel() {
    if (FState != dsEdit) return;
    FEditBuffer.clear();
    FState = dsBrowse;
    DataEvent(deUpdateState);
    // deRecordChange lets controls show the stored values again.
    DataEvent(deRecordChange);
}

const Variant& TClientDataSet::CurrentValue(int field) const {
    // Returned by reference, so it is a static that outlives the call.
    static const Variant null = Variant::Null();
    if (!Active() || FOrder.empty()) return null;
    // While editing, controls read the unposted values.
    if (FState == dsEdit) return FEditBuffer[static_cast<size_t>(field)];
    return FRows[FOrder[FPos]][static_cast<size_t>(field)];
}

void TClientDataSet::SetCurrentValue(int field, const Variant& v) {
    if (FState != dsEdit) throw EDatabaseError("Dataset not in edit or insert mode");
    FEditBuffer[static_cast<size_t>(field)] = v;
    // Only the edit buffer changes. The event names the field, and FFields is in column order, so
    // it is the field bound to that column.
    DataEvent(deFieldChange, FFields[static_cast<size_t>(field)]);
}

} // namespace rt
