/*
 * Tests the runtime's TStringList: name=value lookup and editing, text split and joined by commas,
 * by a chosen delimiter and by line breaks, sorted lookup and the duplicates policies, the object
 * pointers kept beside each string, index checks, and OnChanging/OnChange events batched by
 * BeginUpdate/EndUpdate. Unless SetCaseSensitive(true) is called, names, IndexOf, Find and sorting
 * all ignore case. The file tests save to and load from a temporary file and check the line breaks
 * written and the error classes raised.
 */
#include "classes/Classes.h"
#include "core/Exceptions.h"
#include "rtti/Object.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

using namespace rt;

namespace {

// Copies the strings in index order, so that a whole list can be compared in one EXPECT_EQ.
std::vector<std::string> Items(const TStrings& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
    return items;
}

using Lines = std::vector<std::string>;

} // namespace

TEST(TStringListValues, NameValueLines) {
    TStringList list;
    // Values splits each line at its first '=', so "a=b=c" gives "b=c" and "=empty name" has an
    // empty name; "plain" holds no '=' and name lookups skip it.
    list.SetText("a=b=c\nplain\nName With Space=1\n=empty name\nA=second");
    EXPECT_EQ(list.Values("a"), "b=c");
    EXPECT_EQ(list.Values("A"), "b=c"); // first match, ignoring case
    EXPECT_EQ(list.Values("Name With Space"), "1");
    EXPECT_EQ(list.Values("plain"), "");
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.IndexOfName("plain"), -1); // lines without '=' are skipped
    EXPECT_EQ(list.IndexOfName("NAME WITH SPACE"), 2);
    EXPECT_EQ(list.Names(0), "a");
    // A line without '=' has an empty name and an empty value.
    EXPECT_EQ(list.Names(1), "");
    EXPECT_EQ(list.ValueFromIndex(0), "b=c");
    EXPECT_EQ(list.ValueFromIndex(1), "");

    // SetValue rewrites the first line with that name and appends a new line when the name is
    // absent.
    list.SetValue("a", "new");
    list.SetValue("added", "x");
    EXPECT_EQ(list[0], "a=new");
    EXPECT_EQ(list[list.Count() - 1], "added=x");

    list.SetValue("A", ""); // an empty value deletes the first matching line
    EXPECT_EQ(Items(list), (Lines{"plain", "Name With Space=1", "=empty name", "A=second", "added=x"}));
    // Deleting a name that is absent changes nothing.
    list.SetValue("nothing", "");
    EXPECT_EQ(list.Count(), 5);

    list.SetValueFromIndex(0, "v");
    EXPECT_EQ(list[0], "=v");
    list.SetValueFromIndex(0, "");
    EXPECT_EQ(list[0], "Name With Space=1");
}

TEST(TStringListValues, CaseSensitiveNames) {
    TStringList list;
    list.SetCaseSensitive(true);
    list.Add("Key=1");
    EXPECT_EQ(list.Values("key"), "");
    EXPECT_EQ(list.Values("Key"), "1");
    // IndexOf compares whole lines under the same case rule.
    EXPECT_EQ(list.IndexOf("key=1"), -1);
}

TEST(TStringListText, CommaTextQuotesAndSplits) {
    TStringList list;
    for (const char* s : {"a", "", "b c", "d,e", "f\"g", "tab\there"}) list.Add(s);
    // Items containing a blank, comma, quote or tab are quoted with their inner quotes doubled,
    // while an empty item between others stays bare.
    EXPECT_EQ(list.CommaText(), "a,,\"b c\",\"d,e\",\"f\"\"g\",\"tab\there\"");

    TStringList copy;
    // The round trip restores every item, the empty one included.
    copy.SetCommaText(list.CommaText());
    EXPECT_EQ(Items(copy), Items(list));

    const struct {
        const char* text;
        Lines items;
    } cases[] = {
        {"a b,\"c d\",e", {"a", "b", "c d", "e"}},
        {"a,,b", {"a", "", "b"}},
        {"  a ,  b  ", {"a", "b"}},
        {"a,", {"a", ""}},
        {"\"x\"\"y\"", {"x\"y"}},
        {"\"open", {"open"}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"\"\"", {""}},
        {"", {}},
        {"   ", {}},
    };
    // Unquoted blanks split like commas, blanks around items are dropped, a trailing comma adds an
    // empty item, an unclosed quote runs to the end of the text, text after a closing quote starts
    // a new item, and empty or blank text gives no items.
    for (const auto& c : cases) {
        copy.SetCommaText(c.text);
        EXPECT_EQ(Items(copy), c.items) << c.text;
    }

    TStringList single;
    single.Add("");
    // A lone empty item is quoted, so that its text differs from the text of an empty list.
    EXPECT_EQ(single.CommaText(), "\"\"");
    single.Clear();
    EXPECT_EQ(single.CommaText(), "");
}

TEST(TStringListText, DelimitedTextUsesItsOwnCharacters) {
    TStringList list;
    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    // Only ';' splits and only '\'' quotes, so the comma in "d,e" is plain text and writing the
    // list back reproduces the input.
    list.SetDelimitedText("a;'b;c';'it''s';d,e");
    EXPECT_EQ(Items(list), (Lines{"a", "b;c", "it's", "d,e"}));
    EXPECT_EQ(list.DelimitedText(), "a;'b;c';'it''s';d,e");
}

TEST(TStringListText, TextSplitsOnAnyLineBreak) {
    const struct {
        const char* text;
        Lines items;
    } cases[] = {
        {"a\r\n\r\n", {"a", ""}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"a\n\rb", {"a", "", "b"}},
        {"", {}},
        {"\n", {""}},
        {"no break", {"no break"}},
    };
    TStringList list;
    // CR, LF and CR LF each end a line, so "\n\r" is two breaks with an empty line between them; a
    // break at the very end adds no empty item.
    for (const auto& c : cases) {
        list.SetText(c.text);
        EXPECT_EQ(Items(list), c.items) << c.text;
    }
    list.SetText("x\ny");
    // Text ends every line with CR LF, the last one included.
    EXPECT_EQ(list.Text(), "x\r\ny\r\n");
}

TEST(TStringListSorted, FindGivesTheLowestMatchOrTheInsertionPoint) {
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(dupAccept);
    for (const char* s : {"pear", "Apple", "fig", "apple", "APPLE", "kiwi"}) list.Add(s);
    int index = -1;
    // Comparison ignores case, and Find reports the lowest of the three equal "apple" entries.
    EXPECT_TRUE(list.Find("aPPle", index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(list.Find("KIWI", index));
    EXPECT_EQ(list[index], "kiwi");
    // On a miss, index is where the string would be inserted: after fig at 3, so 4, and past the
    // last item it equals Count.
    EXPECT_FALSE(list.Find("grape", index));
    EXPECT_EQ(index, 4); // Apple apple APPLE fig | kiwi pear
    EXPECT_FALSE(list.Find("zzz", index));
    EXPECT_EQ(index, list.Count());
    EXPECT_EQ(list.IndexOf("FIG"), 3);
    EXPECT_EQ(list.IndexOf("grape"), -1);

    TStringList empty;
    empty.SetSorted(true);
    EXPECT_FALSE(empty.Find("a", index));
    EXPECT_EQ(index, 0);
}

TEST(TStringListSorted, DuplicatesPolicies) {
    TStringList list;
    list.SetSorted(true);
    // Add returns the index where the item landed, and "a" sorts before "b".
    EXPECT_EQ(list.Add("b"), 0);
    EXPECT_EQ(list.Add("a"), 0);
    // The default policy drops an item equal to one already present, here equal ignoring case.
    EXPECT_EQ(list.Add("B"), 1); // ignored: returns the existing index
    EXPECT_EQ(Items(list), (Lines{"a", "b"}));

    list.SetDuplicates(dupError);
    // The raise leaves the list unchanged.
    EXPECT_THROW(list.Add("A"), EStringListError);
    EXPECT_EQ(list.Count(), 2);

    list.SetDuplicates(dupAccept);
    list.Add("A");
    EXPECT_EQ(list.Count(), 3);

    // Order-changing edits are refused on a sorted list, and nothing is lost.
    EXPECT_THROW(list.Insert(0, "z"), EStringListError);
    EXPECT_THROW(list.Put(0, "z"), EStringListError);
    EXPECT_THROW(list.Move(0, 2), EStringListError);
    EXPECT_EQ(list.Count(), 3);

    TStringList caseSensitive;
    caseSensitive.SetCaseSensitive(true);
    caseSensitive.SetSorted(true);
    caseSensitive.Add("a");
    caseSensitive.Add("A");
    // With case-sensitive sorting, "A" comes before "a".
    EXPECT_EQ(Items(caseSensitive), (Lines{"A", "a"}));
}

TEST(TStringListObjects, MoveWithTheirTextsAndAreNeverFreed) {
    // The list holds plain pointers to these stack variables and must never delete them.
    int one = 1, two = 2, three = 3;
    TStringList list;
    list.AddObject("c", &three);
    list.AddObject("a", &one);
    list.AddObject("b", &two);
    // Sort carries each object along with its string.
    list.Sort();
    EXPECT_EQ(Items(list), (Lines{"a", "b", "c"}));
    EXPECT_EQ(list.Objects(0), &one);
    EXPECT_EQ(list.Objects(2), &three);
    // After the exchange the list reads c, b, a.
    list.Exchange(0, 2);
    EXPECT_EQ(list.Objects(0), &three);
    EXPECT_EQ(list.IndexOfObject(&one), 2);
    // "a" moves from index 2 to the front, pushing c and b to indices 1 and 2.
    list.Move(2, 0);
    EXPECT_EQ(Items(list), (Lines{"a", "c", "b"}));
    EXPECT_EQ(list.Objects(0), &one);
    list.Put(0, "A"); // replacing the text keeps the object
    EXPECT_EQ(list.Objects(0), &one);

    TStringList copy;
    // Assign copies the pointers, so index 1 of the copy ("c") still points at three.
    copy.Assign(list);
    EXPECT_EQ(copy.Objects(1), &three);

    list.SetText("x\ny");
    // Replacing the whole text drops the objects, and the new lines have none.
    EXPECT_EQ(list.Objects(0), nullptr);
    copy.SetCommaText("p,q");
    EXPECT_EQ(copy.IndexOfObject(&three), -1);

    // A negative result puts a before b, so this comparator orders the longest strings first.
    list.CustomSort([](const TStringList& l, int a, int b) {
        return static_cast<int>(l[b].size()) - static_cast<int>(l[a].size());
    });
}

TEST(TStringListEdits, CustomSortAndAddStrings) {
    TStringList list;
    list.SetCommaText("ccc,a,bb,dd");
    list.CustomSort([](const TStringList& l, int a, int b) {
        return static_cast<int>(l[a].size()) - static_cast<int>(l[b].size());
    });
    // The comparator is negative when a is shorter, and the sort is stable, so bb stays ahead of
    // dd.
    EXPECT_EQ(Items(list), (Lines{"a", "bb", "dd", "ccc"})); // equal lengths keep their order

    // Adding a list to itself doubles it, because the four items are read only once.
    list.AddStrings(list);
    EXPECT_EQ(list.Count(), 8);
    // Assigning a list to itself leaves it as it is.
    list.Assign(list);
    EXPECT_EQ(list.Count(), 8);
    TStringList other;
    other.Assign(list);
    EXPECT_TRUE(other.Equals(list));
}

TEST(TStringListEdits, BadIndicesRaiseWithTheIndex) {
    TStringList list;
    list.SetCommaText("a,b");
    try {
        list.Get(5);
        FAIL();
    } catch (const EStringListError& e) {
        // The message carries the bad index.
        EXPECT_STREQ(e.what(), "List index out of bounds (5)");
    }
    EXPECT_THROW(list.Get(-1), EStringListError);
    EXPECT_THROW(list.Delete(2), EStringListError);
    EXPECT_THROW(list.Put(2, "x"), EStringListError);
    // Insert accepts indices only up to Count, and 3 lies past the two items.
    EXPECT_THROW(list.Insert(3, "x"), EStringListError);
    EXPECT_THROW(list.Exchange(0, 2), EStringListError);
    EXPECT_THROW(list.Move(0, 2), EStringListError);
    EXPECT_THROW(list.Objects(2), EStringListError);
    EXPECT_THROW(list.ValueFromIndex(-1), EStringListError);
    // None of the failed calls changed the list.
    EXPECT_EQ(Items(list), (Lines{"a", "b"}));
    list.Insert(2, "c"); // inserting at Count appends
    EXPECT_EQ(list[2], "c");
}

// Counts the change events of a list (they are method pointers, like every event).
struct TChangeCounter : TObject {
    int Changing = 0;
    int Changed = 0;
    bool Refuse = false;
    // Both handlers are bound through Handler to a method of this object.
    void ListChanging(TObject*) { ++Changing; }
    void ListChanged(TObject*) {
        ++Changed;
        if (Refuse) throw Exception("refused");
    }
};

TEST(TStringListEdits, AnExceptionFromOnChangeAtTheEndOfAnUpdateReachesTheCaller) {
    TStringList source;
    source.Add("a");
    TStringList list;
    TChangeCounter counter;
    counter.Refuse = true;
    list.OnChange = Handler<&TChangeCounter::ListChanged>(&counter);
    // AddStrings and SetText each run inside an update whose closing change event raises; the
    // exception reaches the caller and UpdateCount is back to 0, so later edits fire events again.
    EXPECT_THROW(list.AddStrings(source), Exception);
    EXPECT_EQ(list.UpdateCount(), 0);
    EXPECT_THROW(list.SetText("b\nc"), Exception);
    EXPECT_EQ(list.UpdateCount(), 0);
}

TEST(TStringListEdits, ChangeEventsAreBatchedByUpdates) {
    TStringList list;
    TChangeCounter counter;
    int& changing = counter.Changing;
    int& changed = counter.Changed;
    list.OnChanging = Handler<&TChangeCounter::ListChanging>(&counter);
    list.OnChange = Handler<&TChangeCounter::ListChanged>(&counter);
    list.Add("a");
    list.Delete(0);
    // Outside an update, each edit fires one OnChanging and one OnChange.
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(changing, 2);

    list.SetText("a\nb\nc");
    // SetText counts as one change however many lines it holds.
    EXPECT_EQ(changed, 3);
    list.BeginUpdate();
    list.Add("d");
    list.Add("e");
    list.BeginUpdate();
    list.Clear();
    list.EndUpdate();
    // An inner EndUpdate fires nothing while the outer update is still open.
    EXPECT_EQ(changed, 3);
    list.EndUpdate();
    // The outermost EndUpdate fires one OnChange covering all three edits.
    EXPECT_EQ(changed, 4);
    list.EndUpdate(); // unbalanced: ignored
    EXPECT_EQ(list.UpdateCount(), 0);

    // A raising change still closes its update.
    list.SetSorted(true);
    list.SetDuplicates(dupError);
    list.Add("x");
    // The second "y" is a duplicate under dupError, and the raise still closes the update.
    EXPECT_THROW(list.SetCommaText("y,y"), EStringListError);
    EXPECT_EQ(list.UpdateCount(), 0);
}

TEST(TStringListFiles, SaveWritesCrLfAndLoadAcceptsAnyBreak) {
    char pattern[] = "/tmp/kvx_strings_XXXXXX";
    // mkstemp makes a unique empty file, and only its name is used afterwards.
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string file = pattern;

    TStringList list;
    list.SetCommaText("一,two");
    list.SaveToFile(file);
    std::ifstream in(file, std::ios::binary);
    // Saved as UTF-8 with CR LF after every line.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "一\r\ntwo\r\n");

    // The leading UTF-8 byte order mark is dropped, any break splits the lines, and the last line
    // needs no break.
    std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBFx\ny\r\nz";
    list.LoadFromFile(file);
    EXPECT_EQ(Items(list), (Lines{"x", "y", "z"}));
    std::remove(file.c_str());

    // The file was removed above, so this load fails.
    EXPECT_THROW(list.LoadFromFile(file), EFOpenError);
    EXPECT_EQ(list.Count(), 3); // a failed load keeps the list
    EXPECT_THROW(list.SaveToFile("/nonexistent-dir/x.txt"), EFCreateError);
}
