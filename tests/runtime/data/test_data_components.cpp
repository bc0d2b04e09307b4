// The socket connection and the client dataset as components: declared in a form resource, published
// properties, the index named in IndexDefs, field types, text hooks and the weak RemoteServer reference.
#include "data/ClientDataSet.h"

#include "automation/Dispatch.h"
#include "data/SocketConnection.h"
#include "data/WireSocket.h"
#include "rtti/PropInfo.h"
#include "ui/FormResource.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace rt;

namespace {

// Answers AS_GetRecords with the scheme rows, out of index order; a column of numbers with a Null first
// and one that is Null throughout. With types set, the answer names the field types as a third element.
class TSchemeProvider : public TAutoObject {
public:
    // When this is empty, the answer has two elements, names and data. Otherwise a third array
    // carries one type name per column, taken in order. The field-type test sets it before each
    // Open.
    std::vector<std::u16string> Types;
    TSchemeProvider() {
        // The call takes one or two arguments, and the first must equal the resource's
        // ProviderName. Any other call throws EOleException, so a dataset with a different
        // provider name cannot open.
        AddMethod("AS_GetRecords", [this](std::vector<Variant>& args) {
            if (args.empty() || args.size() > 2 || args[0].AsString() != "pvdConSave")
                throw EOleException("no such provider");
            Variant names = VarArrayOf({Variant(u"NCONDITION"), Variant(u"CREATOR"), Variant(u"PROGRAMME"),
                                        Variant(u"NUM"), Variant(u"NOTE")});
            // The bounds {0, 2, 0, 4} give rows 0..2 and columns 0..4: three records of the five
            // named fields.
            Variant data = VarArrayCreate({0, 2, 0, 4});
            // These rows are not sorted. Ordered by NCONDITION;CREATOR;PROGRAMME they read A/123,
            // A/796, b/796, which is what the Index1 tests expect.
            const char16_t* texts[][3] = {
                {u"b", u"796", u"KTVR08"}, {u"A", u"796", u"KTVR08"}, {u"A", u"123", u"KTVR08"}};
            for (int r = 0; r < 3; ++r) {
                for (int f = 0; f < 3; ++f) data(r, f) = Variant(texts[r][f]);
                // NUM is Null in row 0, 10 in row 1 and 20 in row 2. Sorting by NUM with Null
                // first therefore gives b/796, A/796, A/123.
                data(r, 3) = r == 0 ? Variant::Null() : Variant(r * 10);
                // NOTE is Null in every row, so no value can decide its type. Without Types it
                // comes out as ftUnknown.
                data(r, 4) = Variant::Null();
            }
            if (Types.empty()) return VarArrayOf({names, data});
            std::vector<Variant> types;
            for (const auto& t : Types) types.emplace_back(t);
            return VarArrayOf({names, data, VarArrayOf(types)});
        });
    }
};

// This is the root the resource is read into. Its two pointer fields stay null until reading fills
// them.
class TdmOptions : public TComponent {
    KVRT_CLASS(TdmOptions, TComponent)
public:
    explicit TdmOptions(TComponent* AOwner) : TComponent(AOwner) {}
    TwwClientDataSet* ClientDataSet1 = nullptr;
    TSocketConnection* MainMidas = nullptr;
};
// Publishing both fields under the child objects' names is what lets the resource reader set them
// to the components it creates.
KVRT_PUBLISHED(TdmOptions) {
    P.Field("ClientDataSet1", &TdmOptions::ClientDataSet1);
    P.Field("MainMidas", &TdmOptions::MainMidas);
}

// The dataset comes first, so RemoteServer names a component read after it.
constexpr const char* kOptionsResource = R"(object dmOptions: TdmOptions
  object ClientDataSet1: TwwClientDataSet
    IndexDefs = <
      item
        Name = 'Index1'
        Fields = 'NCONDITION;CREATOR;PROGRAMME'
      end>
    IndexName = 'Index1'
    ProviderName = 'pvdConSave'
    RemoteServer = MainMidas
  end
  object MainMidas: TSocketConnection
    ServerGUID = '{8A3F0C2E-1B7D-4E59-9C60-2D4B7E1A5F93}'
    SupportCallbacks = False
  end
end)";

class DataComponentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dm.reset(New<TdmOptions>(nullptr));
        // The resource sets no Active, so the dataset is still closed after reading. The provider
        // is attached only afterwards, and nothing asks it for records until a test opens the
        // dataset.
        ReadComponentResource(dm.get(), kOptionsResource, "options.dfm");
        provider = std::make_shared<TSchemeProvider>();
        // The dataset's Open reaches this provider through RemoteServer. The fixture keeps the
        // shared pointer so a test can change the provider's Types before opening.
        dm->MainMidas->SetAppServer(Variant(DispatchPtr(provider)));
    }
    // Walks from First to Eof and collects NCONDITION/CREATOR in the current index order. It
    // leaves the cursor at Eof.
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        TClientDataSet* ds = dm->ClientDataSet1;
        for (ds->First(); !ds->Eof(); ds->Next())
            out.push_back(ds->FieldByName("NCONDITION").AsString() + "/" +
                          ds->FieldByName("CREATOR").AsString());
        return out;
    }
    TOwnedPtr<TdmOptions> dm;
    std::shared_ptr<TSchemeProvider> provider;
};

TEST_F(DataComponentsTest, AResourceDeclaresTheConnectionAndTheDataSet) {
    TClientDataSet* ds = dm->ClientDataSet1;
    ASSERT_NE(ds, nullptr);
    ASSERT_NE(dm->MainMidas, nullptr);
    EXPECT_EQ(ds->Owner(), dm.get());
    // MainMidas is declared after the dataset in the resource, yet the reference is set: names are
    // resolved once the whole resource is read.
    EXPECT_EQ(ds->RemoteServer(), dm->MainMidas);
    EXPECT_EQ(GetObjectProp(ds, "RemoteServer"), dm->MainMidas);
    EXPECT_EQ(ds->ProviderName(), "pvdConSave");
    ASSERT_EQ(ds->IndexDefs()->Count(), 1);
    EXPECT_EQ(ds->IndexDefs()->Items(0)->Fields(), "NCONDITION;CREATOR;PROGRAMME");
    EXPECT_EQ(GetPropText(ds, "IndexName"), "Index1");
    EXPECT_EQ(GetPropText(dm->MainMidas, "SupportCallbacks"), "False");
    EXPECT_EQ(dm->MainMidas->ServerGUID(), "{8A3F0C2E-1B7D-4E59-9C60-2D4B7E1A5F93}");
    EXPECT_FALSE(ds->Active());

    // Address, port and server name are set at run time, by name as well.
    SetPropText(dm->MainMidas, "Address", "10.0.0.7");
    SetPropText(dm->MainMidas, "Port", "212");
    SetPropText(dm->MainMidas, "ServerName", "Kv.Remote");
    EXPECT_EQ(dm->MainMidas->Address(), "10.0.0.7");
    EXPECT_EQ(dm->MainMidas->Port(), 212);
    EXPECT_EQ(dm->MainMidas->ServerName(), "Kv.Remote");

    // Opening by property text goes through the attached provider. Index1 is applied as the rows
    // load.
    SetPropText(ds, "Active", "True"); // through the in-process server attached to the connection
    EXPECT_TRUE(ds->Active());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A/123", "A/796", "b/796"}));
}

TEST_F(DataComponentsTest, IndexNameAndIndexFieldNamesReplaceEachOther) {
    TClientDataSet* ds = dm->ClientDataSet1;
    ds->Open();
    // Setting IndexFieldNames clears IndexName, and the reverse also holds. Sorting by NUM puts
    // the Null row first.
    ds->SetIndexFieldNames("NUM");
    EXPECT_EQ(ds->IndexName(), "");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"b/796", "A/796", "A/123"})); // Null first
    // The lower-case name still finds Index1, so index lookup ignores case. The name is kept as
    // given, which is why "index1" is expected afterwards.
    ds->SetIndexName("index1");
    EXPECT_EQ(ds->IndexFieldNames(), "");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A/123", "A/796", "b/796"}));
    // FindKey searches on the first field of the active index, NCONDITION.
    EXPECT_TRUE(ds->FindKey({Variant(u"b")}));
    // While the dataset is open, an unknown name throws and the previous IndexName stays.
    EXPECT_THROW(ds->SetIndexName("Index2"), EDatabaseError);
    EXPECT_EQ(ds->IndexName(), "index1");

    ds->Close();
    // While closed, an unknown name is accepted unchecked. The check comes at Open, which throws
    // and leaves the dataset closed.
    ds->SetIndexName("Index2");
    EXPECT_THROW(ds->Open(), EDatabaseError); // still names a missing index
    EXPECT_FALSE(ds->Active());
}

TEST_F(DataComponentsTest, FreeingTheConnectionClearsRemoteServer) {
    TClientDataSet* ds = dm->ClientDataSet1;
    // FreeAndNil frees the connection and nulls the field. The dataset's reference is cleared as
    // well, so it holds no pointer to the freed connection.
    FreeAndNil(dm->MainMidas);
    EXPECT_EQ(ds->RemoteServer(), nullptr);
    EXPECT_EQ(GetObjectProp(ds, "RemoteServer"), nullptr);
    EXPECT_THROW(ds->Open(), EDatabaseError); // no server any more
}

// A connection that brings its in-process server along, so that a resource can open a dataset.
class TLocalConnection : public TSocketConnection {
    KVRT_CLASS(TLocalConnection, TSocketConnection)
public:
    // The provider is attached in the constructor, so a dataset read from a resource can open with
    // no code run after reading.
    explicit TLocalConnection(TComponent* AOwner) : TSocketConnection(AOwner) {
        SetAppServer(Variant(DispatchPtr(std::make_shared<TSchemeProvider>())));
    }
};
KVRT_PUBLISHED(TLocalConnection) {}

TEST(DataComponentResource, ActiveTakesEffectOnceTheReferencesAreResolved) {
    TOwnedPtr<TdmOptions> dm(New<TdmOptions>(nullptr));
    // Active = True comes before RemoteServer and before Local is declared. Opening is deferred
    // until the references are resolved; otherwise there would be no server to open through.
    ReadComponentResource(dm.get(), R"(object dmOptions: TdmOptions
  object ClientDataSet1: TwwClientDataSet
    Active = True
    IndexFieldNames = 'CREATOR;NCONDITION'
    ProviderName = 'pvdConSave'
    RemoteServer = Local
  end
  object Local: TLocalConnection
  end
end)",
                          "active.dfm");
    TClientDataSet* ds = dm->ClientDataSet1;
    // With IndexFieldNames CREATOR;NCONDITION the first record is A/123, so CREATOR reads "123".
    ASSERT_TRUE(ds->Active());
    EXPECT_EQ(ds->RecordCount(), 3);
    EXPECT_EQ(ds->FieldByName("CREATOR").AsString(), "123");
}

// Connected read before ServerName still connects with every property read: the attempt reaches the
// (closed) port instead of failing for want of a server name.
TEST(DataComponentResource, ConnectedTakesEffectOnceEveryPropertyIsRead) {
    std::string error;
    // Port 0 lets the OS choose a free port, with a backlog of 1. LocalPort reads which one was
    // chosen.
    const int fd = wire::ListenTcp("127.0.0.1", 0, 1, error);
    ASSERT_GE(fd, 0) << error;
    const int port = wire::LocalPort(fd);
    ::close(fd); // nothing listens there any more: the connection is refused at once
    TOwnedPtr<TdmOptions> dm(New<TdmOptions>(nullptr));
    // Connected = True is read before Address, Port and ServerName. The connect attempt therefore
    // has to wait until every property is read.
    const std::string text = "object dmOptions: TdmOptions\n  object MainMidas: TSocketConnection\n"
                             "    Connected = True\n    Address = '127.0.0.1'\n    Port = " +
                             std::to_string(port) + "\n    ServerName = 'Kv.Remote'\n  end\nend";
    try {
        ReadComponentResource(dm.get(), text, "connect.dfm");
        FAIL() << "the closed port was reached";
    } catch (const ESocketConnectionError& e) {
        // "Cannot connect" shows the attempt reached the refused port rather than failing for a
        // missing server name.
        EXPECT_NE(e.Message().find("Cannot connect"), std::string::npos) << e.Message();
    }
    // The failed read still leaves the component created, with ServerName set and no connection
    // open.
    ASSERT_NE(dm->MainMidas, nullptr);
    EXPECT_EQ(dm->MainMidas->ServerName(), "Kv.Remote");
    EXPECT_FALSE(dm->MainMidas->Connected());
}

TEST(DataComponentClasses, TheRegistryCreatesThem) {
    TOwnedPtr<TComponent> owner(New<TComponent>(nullptr));
    // TwwClientDataSet is registered as a descendant of TClientDataSet, so it can stand wherever
    // the base class is expected.
    EXPECT_TRUE(FindClass("TwwClientDataSet")->InheritsFrom(TClientDataSet::ClassInfo()));
    for (const char* name : {"TSocketConnection", "TClientDataSet", "TwwClientDataSet"}) {
        TComponent* c = CreateComponentByClassName(name, owner.get());
        EXPECT_EQ(c->ClassName(), name);
        EXPECT_EQ(c->Owner(), owner.get());
    }
}

// Field types come from the first value that is not Null, or from the provider's answer.
TEST_F(DataComponentsTest, FieldTypesAndLabels) {
    // Each case gives the type names the provider answers with (types) and the TFieldType expected
    // for each of the five columns.
    struct Case {
        std::vector<std::u16string> types;
        std::vector<TFieldType> expected;
    } cases[] = {
        {{}, {ftWideString, ftWideString, ftWideString, ftInteger, ftUnknown}},
        {{u"String", u"ftWideString", u"memo", u"Float", u"ftBoolean"},
         {ftString, ftWideString, ftMemo, ftFloat, ftBoolean}},
    };
    TClientDataSet* ds = dm->ClientDataSet1;
    for (const Case& c : cases) {
        provider->Types = c.types;
        ds->Open();
        ASSERT_EQ(ds->FieldCount(), 5);
        for (int i = 0; i < ds->FieldCount(); ++i)
            EXPECT_EQ(ds->Fields(i).DataType(), c.expected[static_cast<size_t>(i)])
                << ds->Fields(i).FieldName();
        ds->Close();
    }
    // A single unrecognised type name makes the whole Open fail with EDatabaseError.
    provider->Types = {u"String", u"Text?", u"String", u"String", u"String"};
    EXPECT_THROW(ds->Open(), EDatabaseError);

    provider->Types.clear();
    ds->Open();
    TField& f = ds->FieldByName("CREATOR");
    // DisplayLabel defaults to the field name. Setting it to empty brings that default back.
    EXPECT_EQ(f.DisplayLabel(), "CREATOR");
    SetPropText(&f, "DisplayLabel", "Creator");
    EXPECT_EQ(f.DisplayLabel(), "Creator");
    f.SetDisplayLabel("");
    EXPECT_EQ(f.DisplayLabel(), "CREATOR");
}

class TTextHooks : public TObject {
    KVRT_CLASS(TTextHooks, TObject)
public:
    std::vector<std::string> Log;
    void GetText(TField* sender, std::string& text, bool displayText) {
        // Text calls the hook with displayText false and DisplayText calls it with true, so "123"
        // shows as "[123]" and "<123>" respectively.
        text = (displayText ? "<" : "[") + sender->AsString() + (displayText ? ">" : "]");
    }
    void SetText(TField* sender, const std::string& text) {
        Log.push_back(sender->FieldName() + "=" + text);
        // Appending "!" makes the handler's work visible: SetText("5") stores "5!".
        sender->SetAsString(text + "!");
    }
};
KVRT_PUBLISHED(TTextHooks) {
    P.Method<&TTextHooks::GetText>("GetText");
    P.Method<&TTextHooks::SetText>("SetText");
}

TEST_F(DataComponentsTest, TextGoesThroughTheFieldsHandlers) {
    TClientDataSet* ds = dm->ClientDataSet1;
    // Opening positions on the first record in Index1 order, A/123.
    ds->Open(); // first record: A/123
    TField& creator = ds->FieldByName("CREATOR");
    TField& num = ds->FieldByName("NUM");
    EXPECT_EQ(creator.Text(), "123");
    EXPECT_EQ(creator.DisplayText(), "123");

    TTextHooks hooks;
    creator.OnGetText = Handler<&TTextHooks::GetText>(&hooks);
    // Assigning through SetMethodProp by property name has the same effect as assigning OnGetText
    // directly.
    SetMethodProp(&creator, "OnSetText", TFieldSetTextEvent(Handler<&TTextHooks::SetText>(&hooks)).Method());
    EXPECT_EQ(creator.Text(), "[123]");
    EXPECT_EQ(creator.DisplayText(), "<123>");

    // Edit is needed before SetText can write to a field.
    ds->Edit();
    creator.SetText("5");
    // NUM has no OnSetText handler, so the text is converted to the field's integer type; only
    // CREATOR's handler writes to Log.
    num.SetText("42"); // no handler: converted to the field's type
    EXPECT_EQ(hooks.Log, (std::vector<std::string>{"CREATOR=5"}));
    EXPECT_EQ(creator.AsString(), "5!");
    EXPECT_EQ(num.Value().VarType(), varInteger);
    EXPECT_EQ(num.AsInteger(), 42);
    // "4x" does not convert and raises EConvertError. Empty text sets the field to Null.
    EXPECT_THROW(num.SetText("4x"), EConvertError);
    num.SetText("");
    EXPECT_TRUE(num.IsNull());
    ds->Cancel();
}

TEST(ClientDataSetIndexDefs, AssigningCopiesNamesAndFields) {
    TOwnedPtr<TClientDataSet> fromOwner(New<TClientDataSet>()), toOwner(New<TClientDataSet>());
    TClientDataSet &from = *fromOwner, &to = *toOwner;
    TIndexDef* def = from.IndexDefs()->Add();
    def->SetName("Index1");
    def->SetFields("NCONDITION;CREATOR");
    to.IndexDefs()->Add()->SetName("Old");
    // Assigning the collection replaces what was there: "Old" is gone and the count is 1. The
    // items are copies, not the source's objects.
    SetObjectProp(&to, "IndexDefs", from.IndexDefs());
    ASSERT_EQ(to.IndexDefs()->Count(), 1);
    // Find matches the name regardless of case.
    EXPECT_EQ(to.IndexDefs()->Find("INDEX1"), to.IndexDefs()->Items(0));
    EXPECT_EQ(to.IndexDefs()->Items(0)->Fields(), "NCONDITION;CREATOR");
    EXPECT_NE(to.IndexDefs()->Items(0), def);
}

// DisableControls counts its calls, and ControlsDisabled stays true while the count is above zero.
TEST(ClientDataSetControls, DisableAndEnableNest) {
    TOwnedPtr<TClientDataSet> dsOwner{New<TClientDataSet>()};
    TClientDataSet& ds = *dsOwner;
    EXPECT_FALSE(ds.ControlsDisabled());
    ds.DisableControls();
    ds.DisableControls();
    ds.EnableControls();
    EXPECT_TRUE(ds.ControlsDisabled());
    ds.EnableControls();
    EXPECT_FALSE(ds.ControlsDisabled());
    // The count does not go below zero, so one later DisableControls disables again.
    ds.EnableControls(); // one too many stays at zero
    ds.DisableControls();
    EXPECT_TRUE(ds.ControlsDisabled());
}

} // namespace
