/*
 * Tests TClientDataSet against fake automation providers whose AS_GetRecords returns an array
 * holding the field names and a two-dimensional data array (rows first, then fields), sometimes
 * followed by two more elements, the last of which names where the next part starts. The fixture
 * opens a provider through a three-field index, so rows arrive sorted. Tests cover cursor
 * movement, key search and Locate, local edit, post and cancel, field objects that survive
 * reopening with other columns, errors on misuse, an empty record set, and fetching in parts.
 */
#include "data/ClientDataSet.h"

#include "automation/Dispatch.h"
#include "data/SocketConnection.h"

#include <gtest/gtest.h>

using namespace rt;

namespace {

// A provider answering AS_GetRecords with fixed scheme rows, in an order the index must change.
class TFakeProvider : public TAutoObject {
public:
    // Counts fetches, so a test can show that local edits never call the provider again.
    int Calls = 0;
    bool Narrow = false; // answer two columns only, in another order
    TFakeProvider() {
        AddMethod("AS_GetRecords", [this](std::vector<Variant>& args) {
            ++Calls;
            // Accepts only the provider name "pvdConSave", with at most one extra argument.
            if (args.empty() || args.size() > 2 || args[0].AsString() != "pvdConSave")
                throw EOleException("no such provider");
            // A single row with three columns, the lower-case "creator" first, so matching is by
            // name regardless of case and NCONDITION moves to index 1.
            if (Narrow) {
                Variant data = VarArrayCreate({1, 1, 0, 2});
                data(1, 0) = Variant(u"796");
                data(1, 1) = Variant(u"周报");
                data(1, 2) = Variant(u"KTVR08");
                return VarArrayOf(
                    {VarArrayOf({Variant(u"creator"), Variant(u"NCONDITION"), Variant(u"PROGRAMME")}), data});
            }
            Variant names = VarArrayOf({Variant(u"NCONDITION"), Variant(u"CREATOR"), Variant(u"PROGRAMME"),
                                        Variant(u"CREATE_DATE")});
            // Four rows in an order that the fixture's index must rearrange.
            const char16_t* rows[][4] = {{u"月报", u"796", u"KTVR08", u"20261201"},
                                         {u"A方案", u"796", u"KTVR08", u"20261105"},
                                         {u"A方案", u"123", u"KTVR08", u"20261102"},
                                         {u"b", u"796", u"KTVR08", u"20261003"}};
            // Rows 1..4 by fields 0..3, indexed as data(row, field).
            Variant data = VarArrayCreate({1, 4, 0, 3});
            for (int r = 0; r < 4; ++r)
                for (int f = 0; f < 4; ++f) data(r + 1, f) = Variant(rows[r][f]);
            return VarArrayOf({names, data});
        });
    }
};

class ClientDataSetTest : public ::testing::Test {
protected:
    // The index is set before Open, so rows are sorted when the data set opens.
    void SetUp() override {
        provider = std::make_shared<TFakeProvider>();
        ds.SetAppServer(Variant(DispatchPtr(provider)));
        ds.SetProviderName("pvdConSave");
        ds.SetIndexFieldNames("NCONDITION;CREATOR;PROGRAMME");
        ds.Open();
    }
    // Walks from First until Eof, so the cursor ends on the last record. The mixed-case names show
    // that FieldByName ignores case.
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out.push_back(ds.FieldByName("ncondition").AsString() + "/" +
                          ds.FieldByName("CREATOR").AsString());
        return out;
    }
    std::shared_ptr<TFakeProvider> provider;
    // Declared before ds, so the owner exists when the reference is bound.
    TOwnedPtr<TClientDataSet> dsOwner{New<TClientDataSet>()};
    TClientDataSet& ds = *dsOwner;
};

TEST_F(ClientDataSetTest, RowsFollowTheIndexAndTheCursorRules) {
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 1);
    // Sorted order: the second field breaks the tie between the two "A方案" rows. The order "A…" <
    // "b" < "月…" matches an ordinal comparison of the bytes.
    EXPECT_EQ(Names(), (std::vector<std::string>{"A方案/123", "A方案/796", "b/796", "月报/796"}));
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 4); // Eof stays on the last record
    // Prior from Eof moves to record 3 and clears Eof.
    ds.Prior();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 3);

    // The cursor was on "b", the third record in sorted order. It stays on "b", which is the
    // fourth record in the provider's order.
    ds.SetIndexFieldNames(""); // the provider's order, cursor kept on its record
    EXPECT_EQ(ds.FieldByName("NCONDITION").AsString(), "b");
    EXPECT_EQ(Names(), (std::vector<std::string>{"月报/796", "A方案/796", "A方案/123", "b/796"}));
}

TEST_F(ClientDataSetTest, KeySearchFindsExactKeysOnly) {
    // Values match the index fields in order, and a shorter key matches only the leading fields.
    // Case and a trailing space make a key differ. A failed search keeps record 3.
    EXPECT_TRUE(ds.FindKey({Variant(u"A方案"), Variant("796"), Variant("KTVR08")}));
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.FieldByName("CREATE_DATE").AsString(), "20261105");
    EXPECT_TRUE(ds.FindKey({Variant("b")})); // a partial key: the leading index fields
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_FALSE(ds.FindKey({Variant("B"), Variant("796"), Variant("KTVR08")}));
    EXPECT_FALSE(ds.FindKey({Variant("A方案 "), Variant("796"), Variant("KTVR08")}));
    EXPECT_EQ(ds.RecNo(), 3); // a failed search leaves the cursor

    // Locate searches any named fields. loCaseInsensitive matches "B" to "b", and loPartialKey
    // matches the prefix "月", which fails without the option.
    EXPECT_TRUE(
        ds.Locate("NCONDITION;CREATOR", VarArrayOf({Variant("B"), Variant("796")}), loCaseInsensitive));
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_TRUE(ds.Locate("NCONDITION", Variant("月"), loPartialKey));
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_FALSE(ds.Locate("NCONDITION", Variant("月"), 0));
}

TEST_F(ClientDataSetTest, EditPostAndCancelChangeOnlyLocalRows) {
    ASSERT_TRUE(ds.FindKey({Variant(u"月报"), Variant("796"), Variant("KTVR08")}));
    // Writing to a field is refused while the data set is browsing. It needs Edit first.
    EXPECT_THROW(ds.FieldByName("NCONDITION").SetAsString("x"), EDatabaseError);

    ds.Edit();
    ds.FieldByName("NCONDITION").SetAsString("周报");
    EXPECT_EQ(ds.FieldByName("NCONDITION").AsString(), "周报");
    // Cancel throws the edit away and brings back the stored value.
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("NCONDITION").AsString(), "月报");

    ds.Edit();
    ds.FieldByName("NCONDITION").SetAsString("0方案");
    // The posted "0方案" sorts first, and the cursor follows its record to position 1.
    ds.Post();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecNo(), 1); // the index moved the record; the cursor followed it
    EXPECT_TRUE(ds.FindKey({Variant("0方案"), Variant("796"), Variant("KTVR08")}));
    EXPECT_FALSE(ds.FindKey({Variant(u"月报")}));

    ds.Edit();
    ds.FieldByName("NCONDITION").SetValue(Variant("zz"));
    // Moving off a record that is being edited posts it.
    ds.Next(); // moving posts
    EXPECT_TRUE(ds.FindKey({Variant("zz")}));
    // The single call is the one Open made in SetUp.
    EXPECT_EQ(provider->Calls, 1); // nothing went back to the server

    ds.Close();
    // Reopening fetches again, so all local changes are lost.
    ds.Open(); // reopening fetches the server's rows again
    EXPECT_TRUE(ds.FindKey({Variant(u"月报")}));
}

TEST_F(ClientDataSetTest, FieldsOutliveReopeningAndFollowTheirColumnsByName) {
    // Field objects are kept across Close and Open and are matched to the new columns by name.
    // Their display label and OnGetText handler stay with them.
    TField* name = &ds.FieldByName("NCONDITION");
    TField* date = &ds.FieldByName("CREATE_DATE");
    name->SetDisplayLabel("方案");
    struct THook : TObject {
        int Gets = 0;
        void GetText(TField* sender, std::string& text, bool) {
            ++Gets;
            text = "<" + sender->AsString() + ">";
        }
    } hook;
    // Binds the member handler to the hook object, which lives until the end of the test.
    name->OnGetText = Handler<&THook::GetText>(&hook);

    provider->Narrow = true;
    ds.Close();
    ds.Open();
    ASSERT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(&ds.FieldByName("ncondition"), name); // the same object, now the second column
    EXPECT_EQ(name->Index(), 1);
    EXPECT_EQ(name->DisplayLabel(), "方案");
    // Text goes through the handler, which is called once.
    EXPECT_EQ(name->Text(), "<周报>");
    EXPECT_EQ(hook.Gets, 1);
    EXPECT_EQ(ds.FieldByName("CREATOR").AsString(), "796");
    // The column that went away: the field is kept for whoever holds it, but reads nothing.
    EXPECT_EQ(ds.FindField("CREATE_DATE"), nullptr);
    // The field for the missing column stays valid but is unbound: it reads as null and refuses
    // writes even in Edit.
    EXPECT_FALSE(date->Bound());
    EXPECT_TRUE(date->IsNull());
    ds.Edit();
    EXPECT_THROW(date->SetAsString("20260101"), EDatabaseError);
    ds.Cancel();

    provider->Narrow = false;
    ds.Close();
    ds.Open();
    // Reopening with the wide answer binds the same object again.
    EXPECT_EQ(&ds.FieldByName("CREATE_DATE"), date);
    EXPECT_TRUE(date->Bound());
    EXPECT_EQ(ds.FieldCount(), 4);
}

TEST(ClientDataSet, MisuseRaisesDatabaseErrors) {
    TOwnedPtr<TClientDataSet> dsOwner(New<TClientDataSet>());
    TClientDataSet& ds = *dsOwner;
    ds.SetProviderName("pvdConSave");
    // Open with no app server raises an error. Navigating a closed data set raises too, while
    // RecordCount reports 0.
    EXPECT_THROW(ds.Open(), EDatabaseError); // no server
    EXPECT_THROW(ds.First(), EDatabaseError);
    EXPECT_EQ(ds.RecordCount(), 0);

    TOwnedPtr<TSocketConnection> closedOwner(New<TSocketConnection>());
    TSocketConnection& closed = *closedOwner;
    // A remote server with an empty name raises a socket-connection error when Open is called.
    closed.SetServerName("");
    ds.SetRemoteServer(&closed);
    EXPECT_THROW(ds.Open(), ESocketConnectionError); // no server name to connect to

    ds.SetAppServer(Variant(DispatchPtr(std::make_shared<TFakeProvider>())));
    ds.SetProviderName("other");
    // The exception thrown by the fake provider for an unknown provider name comes out of Open.
    EXPECT_THROW(ds.Open(), EOleException);
    ds.SetProviderName("pvdConSave");
    ds.Open();
    // FieldByName raises an error for an unknown name, while FindField returns null. FindKey with
    // no index raises an error, and so does an index naming an unknown field.
    EXPECT_THROW(ds.FieldByName("MISSING"), EDatabaseError);
    EXPECT_EQ(ds.FindField("missing"), nullptr);
    EXPECT_THROW(ds.FindKey({Variant("x")}), EDatabaseError); // no index
    EXPECT_THROW(ds.SetIndexFieldNames("NOPE"), EDatabaseError);
}

TEST(ClientDataSet, AnEmptyRecordSetHasNoCurrentRecord) {
    class TEmpty : public TAutoObject {
    public:
        TEmpty() {
            AddMethod("AS_GetRecords", [](std::vector<Variant>&) {
                // Row bounds 0..-1 give zero rows of one field "A".
                return VarArrayOf({VarArrayOf({Variant(u"A")}), VarArrayCreate({0, -1, 0, 0})});
            });
        }
    };
    TOwnedPtr<TClientDataSet> dsOwner(New<TClientDataSet>());
    TClientDataSet& ds = *dsOwner;
    ds.SetAppServer(Variant(DispatchPtr(std::make_shared<TEmpty>())));
    ds.SetProviderName("p");
    ds.Open();
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.Bof());
    // With no rows, Eof and Bof are both true, RecNo is -1, the field reads as null and "", and
    // Edit is refused.
    EXPECT_EQ(ds.RecNo(), -1);
    EXPECT_TRUE(ds.FieldByName("A").IsNull());
    EXPECT_EQ(ds.FieldByName("A").AsString(), "");
    EXPECT_THROW(ds.Edit(), EDatabaseError);
}

// A provider answering in parts: each answer names where the next starts; one that answers its records
// only at once (an older server) is asked again without the second argument; one whose parts never end
// is given up with an error rather than followed for ever.
TEST(ClientDataSet, RecordsComeInPartsUntilTheProviderNamesNoNextPart) {
    // Parts pages through three answers, WholeOnly rejects a second argument, and Endless always
    // names "r0" as the next start.
    enum Kind { Parts, WholeOnly, Endless };
    class TPartProvider : public TAutoObject {
    public:
        std::vector<std::string> Froms;
        explicit TPartProvider(Kind kind) {
            // Records each request's second argument: "null", its text, or "-" when only one
            // argument was given. The call count gives the part number p, and each part carries
            // two rows, r(2p-1) and r(2p).
            AddMethod("AS_GetRecords", [this, kind](std::vector<Variant>& args) {
                // Throws before recording, so a refused two-argument call leaves no entry and
                // Froms holds only the retry's "-".
                if (kind == WholeOnly && args.size() != 1)
                    throw EOleSysError("expects 1 argument(s)", hr::DISP_E_BADPARAMCOUNT);
                Froms.push_back(args.size() == 2 ? (args[1].IsNull() ? "null" : VarToStr(args[1])) : "-");
                const int part = static_cast<int>(Froms.size());
                Variant data = VarArrayCreate({0, 1, 0, 0});
                data(0, 0) = Variant(Utf8ToUtf16("r" + std::to_string(2 * part - 1)));
                data(1, 0) = Variant(Utf8ToUtf16("r" + std::to_string(2 * part)));
                const Variant names = VarArrayOf({Variant(u"NAME")});
                if (kind == WholeOnly) return VarArrayOf({names, data});
                // Parts name "r2" and then "r4", and the third part names Null, which ends the
                // fetch with 6 rows. Endless names "r0" again after being asked from "r0", and the
                // data set gives up after that second request.
                const Variant next = kind == Endless ? Variant(u"r0")
                                     : part < 3      ? Variant(Utf8ToUtf16("r" + std::to_string(2 * part)))
                                                     : Variant::Null();
                // Four elements: names, data, a Null third element, and the next start.
                return VarArrayOf({names, data, Variant::Null(), next});
            });
        }
    };
    struct Case {
        Kind kind;
        std::vector<std::string> froms; // what the provider was asked
        int records;                    // -1: Open raises
    };
    const Case cases[] = {
        {Parts, {"null", "r2", "r4"}, 6},
        {WholeOnly, {"-"}, 2},
        {Endless, {"null", "r0"}, -1},
    };
    for (const Case& c : cases) {
        auto provider = std::make_shared<TPartProvider>(c.kind);
        TOwnedPtr<TClientDataSet> ds(New<TClientDataSet>());
        ds->SetAppServer(Variant(DispatchPtr(provider)));
        ds->SetProviderName("p");
        // A record count of -1 means Open must raise an error and leave the data set inactive.
        if (c.records < 0) {
            EXPECT_THROW(ds->Open(), EDatabaseError) << c.kind;
            EXPECT_FALSE(ds->Active()) << c.kind;
        } else {
            ds->Open();
            EXPECT_EQ(ds->RecordCount(), c.records) << c.kind;
            // The last row is "r<count>", which shows that the parts were appended in the order
            // they arrived. Wide text gives ftWideString.
            ds->Last();
            EXPECT_EQ(ds->FieldByName("NAME").AsString(), "r" + std::to_string(c.records)) << c.kind;
            EXPECT_EQ(ds->FieldByName("NAME").DataType(), ftWideString) << c.kind;
        }
        EXPECT_EQ(provider->Froms, c.froms) << c.kind;
    }
}

} // namespace
