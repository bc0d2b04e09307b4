/*
 * Implements string lists. TStrings builds the text, name=value, delimited and file operations on
 * item primitives (Get, Put, Insert, Delete, Count and the object slots) that a subclass such as
 * TStringList supplies, and it wraps compound edits in an UpdateScope. TStringList keeps its items
 * in a vector, with a sorted mode that stores a collation key on each item and finds positions by
 * binary search. BeginUpdate and EndUpdate nest through a counter: while it is non-zero,
 * TStringList tells neither its observers nor its OnChanging and OnChange handlers of edits.
 * Instead, the first BeginUpdate reports Changing and the last EndUpdate reports Changed.
 */
#include "classes/Classes.h"

#include "core/Exceptions.h"
#include "core/SysUtils.h"
#include "rtti/Object.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <numeric>

namespace rt {

namespace {

bool IsBlank(char c) {
    // Spaces and every control character count as blank, tab and line breaks included; bytes of
    // 0x80 and above do not, since the comparison is unsigned.
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

// ---- TStrings ----------------------------------------------------------------------------------------

void TStrings::IndexError(int index) {
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

void TStrings::Put(int index, const std::string& s) {
    // The object is carried across the delete and the reinsert, so replacing a string keeps its
    // object.
    void* object = GetObject(index);
    UpdateScope update(*this);
    Delete(index);
    InsertObject(index, s, object);
}

void* TStrings::GetObject(int) const {
    return nullptr;
}

void TStrings::PutObject(int, void*) {}

void TStrings::InsertObject(int index, const std::string& s, void* object) {
    UpdateScope update(*this);
    // PutObject does nothing in the base class, so objects are kept only by subclasses that store
    // them.
    Insert(index, s);
    PutObject(index, object);
}

int TStrings::Add(const std::string& s) {
    return AddObject(s, nullptr);
}

int TStrings::AddObject(const std::string& s, void* object) {
    const int index = Count();
    InsertObject(index, s, object);
    return index;
}

void TStrings::AddStrings(const TStrings& strings) {
    // A copy first: the source may be this list.
    std::vector<std::pair<std::string, void*>> items;
    // Adding a list to itself copies it once: the snapshot is taken before anything is added.
    for (int i = 0; i < strings.Count(); ++i) items.emplace_back(strings.Get(i), strings.GetObject(i));
    UpdateScope update(*this);
    for (const auto& [text, object] : items) AddObject(text, object);
}

void TStrings::Assign(const TStrings& source) {
    // Self-assignment returns early, since Clear would otherwise empty the source.
    if (&source == this) return;
    UpdateScope update(*this);
    Clear();
    AddStrings(source);
}

void TStrings::Exchange(int index1, int index2) {
    UpdateScope update(*this);
    const std::string text1 = Get(index1);
    void* object1 = GetObject(index1);
    const std::string text2 = Get(index2);
    void* object2 = GetObject(index2);
    // Each Put comes before its PutObject, because Put reinserts the slot's old object.
    Put(index1, text2);
    PutObject(index1, object2);
    Put(index2, text1);
    PutObject(index2, object1);
}

void TStrings::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    // newIndex must be an existing position, because the item is reinserted after its own removal.
    if (newIndex < 0 || newIndex >= Count()) IndexError(newIndex);
    UpdateScope update(*this);
    const std::string text = Get(curIndex);
    void* object = GetObject(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, text, object);
}

bool TStrings::Equals(const TStrings& other) const {
    if (Count() != other.Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (Get(i) != other.Get(i)) return false;
    return true;
}

int TStrings::CompareStrings(const std::string& a, const std::string& b) const {
    // Case-insensitive here; TStringList chooses by FCaseSensitive.
    return AnsiCompareText(a, b);
}

int TStrings::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(Get(i), s) == 0) return i;
    return -1;
}

int TStrings::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string line = Get(i);
        const size_t eq = line.find('=');
        // Only lines with "=" have a name: the part before the first "=", compared with
        // CompareStrings so case follows the list.
        if (eq != std::string::npos && CompareStrings(line.substr(0, eq), name) == 0) return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const void* object) const {
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == object) return i;
    return -1;
}

std::string TStrings::Names(int index) const {
    const std::string line = Get(index);
    const size_t eq = line.find('=');
    // A line without "=" has an empty name.
    return eq == std::string::npos ? "" : line.substr(0, eq);
}

std::string TStrings::Values(const std::string& name) const {
    const int index = IndexOfName(name);
    return index < 0 ? "" : ValueFromIndex(index);
}

void TStrings::SetValue(const std::string& name, const std::string& value) {
    const int index = IndexOfName(name);
    // A non-empty value replaces the first line with that name, or appends name=value; an empty
    // value deletes that line.
    if (!value.empty()) {
        if (index < 0)
            Add(name + "=" + value);
        else
            Put(index, name + "=" + value);
    } else if (index >= 0) {
        Delete(index);
    }
}

std::string TStrings::ValueFromIndex(int index) const {
    const std::string line = Get(index);
    const size_t eq = line.find('=');
    return eq == std::string::npos ? "" : line.substr(eq + 1);
}

void TStrings::SetValueFromIndex(int index, const std::string& value) {
    // Keeps the line's current name, so a line without "=" becomes "=value".
    if (!value.empty())
        Put(index, Names(index) + "=" + value);
    else
        Delete(index);
}

std::string TStrings::Text() const {
    std::string text;
    // Every line, the last one included, ends with CR LF; an empty list gives an empty string.
    for (int i = 0; i < Count(); ++i) text.append(Get(i)).append("\r\n");
    return text;
}

void TStrings::SetText(std::string_view text) {
    UpdateScope update(*this);
    Clear();
    size_t start = 0;
    while (start < text.size()) {
        // A line ends at CR, LF or CR LF, and a CR LF counts as one break: "a\r\nb\n" gives "a"
        // and "b", with no empty line after the final break, while "a\n\rb" gives "a", "" and "b".
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            Add(std::string(text.substr(start)));
            break;
        }
        Add(std::string(text.substr(start, end - start)));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

std::string TStrings::DelimitedWith(char delimiter, char quote) const {
    // A single empty item is written as two quote characters, so it reads back as one empty item
    // rather than none.
    if (Count() == 1 && Get(0).empty()) return std::string(2, quote);
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        const std::string item = Get(i);
        if (i > 0) out += delimiter;
        // An item is quoted if it holds a blank, the quote character or the delimiter.
        const bool needsQuotes = std::any_of(
            item.begin(), item.end(), [&](char c) { return IsBlank(c) || c == quote || c == delimiter; });
        out += needsQuotes ? AnsiQuotedStr(item, quote) : item;
    }
    return out;
}

void TStrings::SetDelimitedWith(std::string_view text, char delimiter, char quote) {
    UpdateScope update(*this);
    Clear();
    size_t p = 0;
    auto skipBlanks = [&] {
        while (p < text.size() && IsBlank(text[p])) ++p;
    };
    // Leading blanks are skipped; an unquoted item ends at a blank as well as at the delimiter, so
    // with "," and '"', a b,"c ""d""" gives a, b and c "d".
    skipBlanks();
    while (p < text.size()) {
        std::string item;
        if (text[p] == quote) {
            // A quoted item: doubled quotes stand for one; it ends at a single quote (or the text).
            ++p;
            while (p < text.size()) {
                if (text[p] == quote) {
                    if (p + 1 < text.size() && text[p + 1] == quote) {
                        item += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const size_t start = p;
            while (p < text.size() && !IsBlank(text[p]) && text[p] != delimiter) ++p;
            item = std::string(text.substr(start, p - start));
        }
        Add(item);
        skipBlanks();
        if (p < text.size() && text[p] == delimiter) {
            if (p + 1 == text.size()) Add(""); // a delimiter at the end leaves an empty last item
            ++p;
            skipBlanks();
        }
    }
}

std::string TStrings::CommaText() const {
    return DelimitedWith(',', '"');
}

void TStrings::SetCommaText(std::string_view text) {
    SetDelimitedWith(text, ',', '"');
}

std::string TStrings::DelimitedText() const {
    return DelimitedWith(FDelimiter, FQuoteChar);
}

void TStrings::SetDelimitedText(std::string_view text) {
    SetDelimitedWith(text, FDelimiter, FQuoteChar);
}

void TStrings::LoadFromFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EFOpenError("Cannot open file \"" + fileName + "\"");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw EFOpenError("Cannot read file \"" + fileName + "\"");
    std::string_view text(content);
    // A UTF-8 byte order mark at the start is dropped before the text is split into lines.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    SetText(text);
}

void TStrings::SaveToFile(const std::string& fileName) const {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) throw EFCreateError("Cannot create file \"" + fileName + "\"");
    const std::string text = Text();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    // close flushes the buffered data, so a failed write shows in the stream's state only after
    // it.
    if (!out) throw EFCreateError("Cannot write file \"" + fileName + "\"");
}

void TStrings::BeginUpdate() {
    // Only the outermost BeginUpdate calls SetUpdateState(true), and only the EndUpdate that
    // brings the count back to zero calls SetUpdateState(false).
    if (FUpdateCount == 0) SetUpdateState(true);
    ++FUpdateCount;
}

void TStrings::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored, so the count never goes below zero.
    if (FUpdateCount == 0) return;
    if (--FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

void TStrings::AddObserver(TStringsObserver* observer) {
    // Null and duplicate observers are not added, so each observer is notified once per change.
    if (observer && std::find(FObservers.begin(), FObservers.end(), observer) == FObservers.end())
        FObservers.push_back(observer);
}

void TStrings::RemoveObserver(TStringsObserver* observer) {
    // Removing an observer that is not registered does nothing.
    FObservers.erase(std::remove(FObservers.begin(), FObservers.end(), observer), FObservers.end());
}

// Observers are few (the control owning the list); a copy lets one remove itself while notified.
#define KVRT_NOTIFY_OBSERVERS(call)                                                                          \
    if (FUpdateCount != 0 || FObservers.empty()) return;                                                     \
    const std::vector<TStringsObserver*> observers = FObservers;                                             \
    for (TStringsObserver * o : observers) o->call

void TStrings::NotifyChanging() {
    KVRT_NOTIFY_OBSERVERS(StringsChanging(*this));
}
void TStrings::NotifyInserted(int index, int count) {
    KVRT_NOTIFY_OBSERVERS(StringsInserted(*this, index, count));
}
void TStrings::NotifyDeleted(int index, int count) {
    KVRT_NOTIFY_OBSERVERS(StringsDeleted(*this, index, count));
}
void TStrings::NotifyChanged(int index) {
    KVRT_NOTIFY_OBSERVERS(StringsChanged(*this, index));
}
#undef KVRT_NOTIFY_OBSERVERS

// ---- TStringList -------------------------------------------------------------------------------------

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) IndexError(index);
}

void TStringList::Changing() {
    // None of these report inside an update; SetUpdateState sends a single Changing and Changed
    // for the whole batch.
    if (UpdateCount() != 0) return;
    NotifyChanging();
    if (OnChanging) OnChanging(dynamic_cast<TObject*>(this));
}

void TStringList::Changed() {
    if (UpdateCount() != 0) return;
    // Index -1 tells observers that the change is not to a single item.
    NotifyChanged(-1);
    if (OnChange) OnChange(dynamic_cast<TObject*>(this));
}

void TStringList::ChangedAt(int index) {
    if (UpdateCount() != 0) return;
    NotifyChanged(index);
    if (OnChange) OnChange(dynamic_cast<TObject*>(this));
}

void TStringList::Inserted(int index) {
    if (UpdateCount() != 0) return;
    NotifyInserted(index, 1);
    if (OnChange) OnChange(dynamic_cast<TObject*>(this));
}

void TStringList::Deleted(int index, int count) {
    if (UpdateCount() != 0) return;
    NotifyDeleted(index, count);
    if (OnChange) OnChange(dynamic_cast<TObject*>(this));
}

void TStringList::SetUpdateState(bool updating) {
    if (updating)
        Changing();
    else
        Changed();
}

std::string TStringList::Get(int index) const {
    CheckIndex(index);
    return FItems[index].Text;
}

void TStringList::Put(int index, const std::string& s) {
    // Replacing text in place could break the order, so a sorted list refuses it.
    if (FSorted) throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(index);
    Changing();
    FItems[index].Text = s;
    // The old collation key no longer matches the text, so it is dropped and FindKeyed compares
    // this item by its text.
    FItems[index].Key.reset();
    ChangedAt(index);
}

void* TStringList::GetObject(int index) const {
    CheckIndex(index);
    return FItems[index].Object;
}

void TStringList::PutObject(int index, void* object) {
    CheckIndex(index);
    Changing();
    FItems[index].Object = object;
    ChangedAt(index);
}

void TStringList::InsertItem(int index, const std::string& s, void* object,
                             std::unique_ptr<TAnsiTextKey> key) {
    Changing();
    FItems.insert(FItems.begin() + index, Item{s, object, std::move(key)});
    Inserted(index);
}

void TStringList::Insert(int index, const std::string& s) {
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const std::string& s, void* object) {
    if (FSorted) throw EStringListError("Operation not allowed on sorted list");
    // index may equal Count(), which appends.
    if (index < 0 || index > Count()) IndexError(index);
    InsertItem(index, s, object);
}

int TStringList::AddObject(const std::string& s, void* object) {
    int index = Count();
    if (!FSorted) {
        InsertItem(index, s, object);
        return index;
    }
    // The key is made once, used for the search and then stored on the new item.
    const uint64_t stamp = AnsiCollationStamp();
    auto key = std::make_unique<TAnsiTextKey>(TakeKey(s, stamp));
    // On a match, index is the first equal item, so an accepted duplicate goes in front of the
    // equal items already there.
    if (FindKeyed(s, *key, stamp, index)) {
        // dupIgnore returns the index of the item already there and adds nothing; any other
        // setting besides dupError inserts the duplicate.
        if (FDuplicates == dupIgnore) return index;
        if (FDuplicates == dupError) throw EStringListError("String list does not allow duplicates");
    }
    InsertItem(index, s, object, std::move(key));
    return index;
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    FItems.erase(FItems.begin() + index);
    Deleted(index, 1);
}

void TStringList::Clear() {
    // Clearing an empty list sends no notifications.
    if (FItems.empty()) return;
    Changing();
    // The count is taken before clearing so that Deleted can report how many items went.
    int count = Count();
    FItems.clear();
    Deleted(0, count);
}

void TStringList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    std::swap(FItems[index1], FItems[index2]);
    // Reported as a change to the whole list rather than to the two items.
    Changed();
}

void TStringList::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    if (FSorted) throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    Changing();
    // The item is moved out before the erase, so its key and object go with it.
    Item item = std::move(FItems[curIndex]);
    FItems.erase(FItems.begin() + curIndex);
    FItems.insert(FItems.begin() + newIndex, std::move(item));
    Changed();
}

int TStringList::CompareStrings(const std::string& a, const std::string& b) const {
    return FCaseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

int TStringList::IndexOf(const std::string& s) const {
    // Unsorted lists scan with CompareStrings; sorted ones use the binary search in Find.
    if (!FSorted) return TStrings::IndexOf(s);
    int index;
    return Find(s, index) ? index : -1;
}

bool TStringList::Find(const std::string& s, int& index) const {
    const uint64_t stamp = AnsiCollationStamp();
    return FindKeyed(s, TakeKey(s, stamp), stamp, index);
}

bool TStringList::FindKeyed(const std::string& s, const TAnsiTextKey& key, uint64_t stamp, int& index) const {
    // A text without a fitting key (changed since, or the collation has) is compared as it is.
    const bool ignoreCase = !FCaseSensitive;
    auto compare = [&](const Item& item) {
        return item.Key && item.Key->Fits(ignoreCase, stamp)
                   ? AnsiCompareTextKeys(*item.Key, item.Text, key, s)
                   : CompareStrings(item.Text, s);
    };
    // A lower-bound search: index ends at the first item not less than s, which is where s would
    // be inserted. Searching ["a", "c"] for "b" ends at index 1 and returns false.
    int low = 0, high = Count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (compare(FItems[mid]) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    index = low;
    return low < Count() && compare(FItems[low]) == 0;
}

void TStringList::SortBy(const TCompareFunc& compare) {
    // With fewer than two items, the list is already in order and no change is reported.
    if (Count() < 2) return;
    std::vector<int> order(FItems.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, and never outside the list even if compare is not a consistent order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    // Changing comes after the comparisons, so a compare that throws leaves the list untouched and
    // sends no notification.
    Changing();
    std::vector<Item> sorted;
    sorted.reserve(FItems.size());
    // order holds each old index once, so every item is moved into the new vector exactly once.
    for (int i : order) sorted.push_back(std::move(FItems[i]));
    FItems = std::move(sorted);
    Changed();
}

void TStringList::Sort() {
    if (Count() < 2) return;
    const uint64_t stamp = AnsiCollationStamp();
    const bool ignoreCase = !FCaseSensitive;
    // Missing keys, and keys that do not fit the current case mode and collation, are rebuilt
    // first so the comparator has a key for both items.
    for (Item& item : FItems)
        if (!item.Key || !item.Key->Fits(ignoreCase, stamp))
            item.Key = std::make_unique<TAnsiTextKey>(TakeKey(item.Text, stamp));
    SortBy([](const TStringList& list, int a, int b) {
        const Item& x = list.FItems[a];
        const Item& y = list.FItems[b];
        return AnsiCompareTextKeys(*x.Key, x.Text, *y.Key, y.Text);
    });
}

void TStringList::CustomSort(const TCompareFunc& compare) {
    // A sorted list keeps its own order, so CustomSort applies only to unsorted lists.
    if (!FSorted) SortBy(compare);
}

void TStringList::SetSorted(bool value) {
    if (value == FSorted) return;
    // Turning sorting on sorts the items now; turning it off leaves them where they are.
    if (value) Sort();
    FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
    if (value == FCaseSensitive) return;
    FCaseSensitive = value;
    // The case mode changes the order, so a sorted list is sorted again, and Sort rebuilds the
    // keys that no longer fit.
    if (FSorted) Sort();
}

} // namespace rt
