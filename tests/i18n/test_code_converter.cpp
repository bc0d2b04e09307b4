// The code-page converter: conversion modes from the configuration, Variant conversion, the library's
// failures, and the conversion of a whole form.
#include "i18n/CodeConverter.h"
#include "I18nTestEnv.h"
#include "kvx/Edition.h"
#include "rtti/Publish.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "ui/Grids.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

using rt::Variant;
using testing::Installation;

// The same text in its GB and BIG5 forms, used both as inputs and as expected results.
constexpr const char* GB = "生产入库单";
constexpr const char* BIG5 = "生產入庫單";

// The converter gets no owner and the client design type unless told otherwise; the owned pointer
// frees it at the end of each test.
rt::TOwnedPtr<TCodeConverter> MakeConverter(TDesignType type = dtClient) {
    return rt::TOwnedPtr<TCodeConverter>(rt::New<TCodeConverter>(nullptr, type));
}

std::string Text(const Variant& v) {
    return rt::VarToStr(v);
}

// Lets a test compile whether or not this edition's converter has `FromUI`.
template <class C>
concept HasFromUI = requires(const C& c) {
    c.FromUI(Variant());
};

template <class C> std::string FromUIText(const C& conv, const std::string& s) {
    if constexpr (HasFromUI<C>) return Text(conv.FromUI(Variant(s)));
    // Reached only when there is no `FromUI`. The one call is guarded by
    // `edition::LocalizedDataSets`, and the next test ties that flag to the concept.
    return s;
}

TEST(CodeConverterTest, ModesOfTheConfigurationDecideEveryDirection) {
    const struct {
        int Acp;
        const char* Section;
        int UiMode, DbMode;
        const char *ToUI, *FromUI, *FromDB, *ToDB; // the result for the input GB text ("=" unchanged)
    } cases[] = {
        // A BIG5 screen on a GB database: the screen gets BIG5, the database GB.
        {936, "UICodePage=950\r\n", 2, 2, BIG5, GB, BIG5, GB},
        // A GB screen on a BIG5 system and database: texts stay, only the database side converts.
        {950, "UICodePage=936\r\nDBCodePage=950\r\n", 4, 1, GB, GB, GB, BIG5},
        {936, "", 0, 0, GB, GB, GB, GB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Section);
        // A fresh installation per case, because the converter reads the configuration when it is
        // built and not later.
        Installation inst(c.Acp, c.Section);
        auto conv = MakeConverter();
        EXPECT_EQ(conv->UIConvertMode(), c.UiMode);
        EXPECT_EQ(conv->DBConvertMode(), c.DbMode);
        // A translator is made only when the screen side converts; the empty section gives modes 0
        // and 0 and no translator.
        EXPECT_EQ(conv->Translator() != nullptr, c.UiMode != 0);
        // Inputs in the code page each direction expects: GB program text, BIG5 screen text, ...
        const std::string screenText = c.UiMode == 2 ? BIG5 : GB;
        // With database mode 2 the program side is BIG5, so `ToDB` gets BIG5 input and must yield
        // GB.
        const std::string uiSideText = c.DbMode == 2 ? BIG5 : GB;
        EXPECT_EQ(Text(conv->ToUI(Variant(GB))), c.ToUI);
        if (edition::LocalizedDataSets) {
            EXPECT_EQ(FromUIText(*conv, screenText), c.FromUI);
        }
        // In mode 1 the database holds BIG5. Reading from it turns BIG5 into GB, and writing turns
        // GB back into BIG5.
        if (c.DbMode == 1) {
            EXPECT_EQ(Text(conv->FromDB(Variant(BIG5))), GB);
            EXPECT_EQ(Text(conv->ToDB(Variant(GB))), BIG5);
        } else {
            EXPECT_EQ(Text(conv->FromDB(Variant(GB))), c.FromDB);
            EXPECT_EQ(Text(conv->ToDB(Variant(uiSideText))), c.ToDB);
        }
    }
}

TEST(CodeConverterTest, FromUIBelongsToTheCurrentEditionOnly) {
    EXPECT_EQ(HasFromUI<TCodeConverter>, edition::LocalizedDataSets);
}

TEST(CodeConverterTest, ServerDesignTypeReadsTheServerConfiguration) {
    Installation inst(936, "UICodePage=950\r\n");
    // Only the server file now differs. The client still reads 950 from MarshalC.ini, while the
    // server's 936 equals the system code page and so needs no translator.
    inst.Dir().Write("srv/MarshalS.ini", "[CodePage]\r\nUICodePage=936\r\n");
    auto client = MakeConverter();
    EXPECT_EQ(client->UICodePage(), "950");
    EXPECT_NE(client->Translator(), nullptr);
    auto server = MakeConverter(dtServer);
    EXPECT_EQ(server->DesignType(), dtServer);
    EXPECT_EQ(server->UICodePage(), "936");
    EXPECT_EQ(server->Translator(), nullptr);
    // A later change of the design type reads nothing again.
    client->SetDesignType(dtServer);
    // `SetDesignType` reads no configuration again, so the client's 950 stays.
    EXPECT_EQ(client->UICodePage(), "950");
}

TEST(CodeConverterTest, ConvertWalksNestedArraysAndTurnsValuesIntoTexts) {
    Installation inst(936, "UICodePage=950\r\n");
    auto conv = MakeConverter();

    // Empty and null values come back as they were.
    EXPECT_TRUE(conv->Convert(ctGBToBig5, Variant()).IsEmpty());
    EXPECT_TRUE(conv->Convert(ctGBToBig5, rt::Null()).IsNull());
    EXPECT_TRUE(conv->Convert(3, Variant(GB)).Identical(Variant(GB)));

    // A number inside an array comes back as a string, as the text "5".
    const Variant five = conv->Convert(ctGBToBig5, rt::VarArrayOf({Variant(5)}));
    EXPECT_TRUE(rt::VarIsStr(five[0]));
    EXPECT_EQ(five[0].AsString(), "5");

    // Conversion reaches every nesting depth and handles a UTF-16 string the same as a narrow one.
    const Variant nested = conv->Convert(
        ctGBToBig5,
        rt::VarArrayOf({Variant(GB), rt::VarArrayOf({Variant("条件"), rt::VarArrayOf({Variant("后台")})}),
                        Variant(std::u16string(u"报表")), Variant()}));
    EXPECT_EQ(nested[0].AsString(), BIG5);
    EXPECT_EQ(nested[1][0].AsString(), "條件");
    EXPECT_EQ(nested[1][1][0].AsString(), "後臺");
    EXPECT_EQ(nested[2].AsString(), "報表");
    EXPECT_TRUE(rt::VarIsStr(nested[3])); // an empty element of a plain array becomes a text

    // Bounds 0..1 by 1..2 give four cells. Cell (1, 1) is never set.
    Variant grid = rt::VarArrayCreate({0, 1, 1, 2});
    grid(0, 1) = Variant(GB);
    grid(0, 2) = rt::Null();
    grid(1, 2) = rt::VarArrayOf({Variant("条件")});
    const Variant converted = conv->Convert(ctGBToBig5, grid);
    EXPECT_EQ(converted(0, 1).AsString(), BIG5);
    // Unlike the plain array above, the grid keeps null as null and its unset cell as empty rather
    // than turning them into texts.
    EXPECT_TRUE(converted(0, 2).IsNull());
    EXPECT_TRUE(converted(1, 1).IsEmpty());
    EXPECT_EQ(converted(1, 2)[0].AsString(), "條件");
    EXPECT_EQ(grid(0, 1).AsString(), GB); // the input stays as it was

    EXPECT_EQ(Text(conv->Convert(ctBig5ToGB, Variant(BIG5))), GB);
    EXPECT_EQ(conv->GBToBig5Text(""), "");
}

TEST(CodeConverterTest, CharactersACodePageLacksAreKeptNotLost) {
    Installation inst(936, "UICodePage=950\r\n");
    auto conv = MakeConverter();
    const struct {
        const char *In, *Out;
    } toBig5[] = {
        {"喆生产", "喆生產"},       // in GB, converted, but not in BIG5: kept
        {"生产😀入库", "生產😀入庫"}, // in neither code page: passed round the library
        {"A\xff生产", "A\xff生產"}, // a stray byte stays a stray byte
        {"a?b生产", "a?b生產"},
    };
    for (const auto& c : toBig5) EXPECT_EQ(conv->GBToBig5Text(c.In), c.Out) << c.In;
    // The count 4 keeps only the three bytes of the first character and the NUL after it, so this
    // checks that an embedded NUL comes through.
    EXPECT_EQ(conv->GBToBig5Text(std::string("生\0产", 4)), std::string("生\0產", 4));
    // The euro sign is kept as it is while the rest converts back to GB.
    EXPECT_EQ(conv->Big5ToGBText("€生產"), "€生产");
}

TEST(CodeConverterTest, AMissingOrBrokenLibraryStopsTheConverterWithALogLine) {
    {
        Installation inst(936, "UICodePage=950\r\n");
        // Set after the installation is built, so the installation's destructor restores the
        // library it had found.
        SetTranslatorLibrary("NoSuchQvlanguage.so");
        try {
            MakeConverter();
            ADD_FAILURE() << "no exception";
        } catch (const rt::Exception& e) {
            EXPECT_STREQ(e.what(), "Load Library NoSuchQvlanguage.so Error!");
        }
        // The same message that was thrown must also be in the client installation's alert logs.
        EXPECT_NE(inst.AlertLogs().find("Load Library NoSuchQvlanguage.so Error!"), std::string::npos);
    }
    {
        Installation inst(936, "UICodePage=950\r\n");
        SetTranslatorLibrary(std::string(KVX_BIN_DIR) + "/libkvrt.so"); // loads, but has no entry points
        try {
            MakeConverter();
            ADD_FAILURE() << "no exception";
        } catch (const rt::Exception& e) {
            EXPECT_STREQ(e.what(), "Get Library Procedure Address Error!");
        }
        EXPECT_NE(inst.AlertLogs().find("Get Library Procedure Address Error!"), std::string::npos);
    }
    {
        // Without conversion the library is never needed.
        Installation inst(936, "");
        SetTranslatorLibrary("NoSuchQvlanguage.so");
        // With no code-page entries no translator is made, so the missing library is never loaded.
        EXPECT_NO_THROW(MakeConverter());
    }
}

// A control with texts of its own, as the selection panel keeps its list lines.
class TOwnTexts : public rt::TComponent, public IConvertibleTexts {
    KVRT_CLASS(TOwnTexts, rt::TComponent)
public:
    explicit TOwnTexts(rt::TComponent* AOwner) : rt::TComponent(AOwner) {}
    void ConvertTexts(const std::function<std::string(const std::string&)>& Convert) override {
        for (std::string& line : Lines) line = Convert(line);
    }
    std::vector<std::string> Lines{"开始", "结束"};
};

KVRT_PUBLISHED(TOwnTexts) {}

// A form with one control of each kind the conversion knows.
struct SampleForm {
    // Every control is owned by the form and goes with it. Only the popup menu and `TOwnTexts`
    // have no parent. The drop-down list starts with item 2 selected, while `loose` starts with
    // none.
    SampleForm() : Form(rt::New<rt::TForm>(nullptr)) {
        Form->SetCaption("生产入库单");
        Form->SetHint("条件");
        label = rt::New<rt::TLabel>(Form.get());
        label->SetParent(Form.get());
        label->SetCaption("单号");
        label->SetHint("输入单号");
        combo = rt::New<rt::TComboBox>(Form.get());
        combo->SetParent(Form.get());
        combo->SetStyle(rt::csDropDownList);
        combo->Items()->SetText("工程品号\n正式品号\n全部");
        combo->SetItemIndex(2);
        loose = rt::New<rt::TComboBox>(Form.get());
        loose->SetParent(Form.get());
        loose->Items()->SetText("开始\n结束");
        list = rt::New<rt::TListBox>(Form.get());
        list->SetParent(Form.get());
        list->Items()->SetText("报表");
        memo = rt::New<rt::TMemo>(Form.get());
        memo->SetParent(Form.get());
        memo->Lines()->SetText("后台\n发送");
        view = rt::New<rt::TListView>(Form.get());
        view->SetParent(Form.get());
        view->Columns()->Add()->SetCaption("用户");
        rt::TListItem* item = view->Items()->Add();
        item->SetCaption("张三");
        item->SubItems()->Add("仓库");
        grid = rt::New<rt::TStringGrid>(Form.get());
        grid->SetParent(Form.get());
        grid->SetCells(1, 1, "数量");
        menu = rt::New<rt::TPopupMenu>(Form.get());
        bar = rt::New<rt::TStatusBar>(Form.get());
        bar->SetParent(Form.get());
        bar->Panels()->Add()->SetText("就绪");
        own = rt::New<TOwnTexts>(Form.get());
    }
    rt::TOwnedPtr<rt::TForm> Form;
    rt::TLabel* label;
    rt::TComboBox* combo;
    rt::TComboBox* loose;
    rt::TListBox* list;
    rt::TMemo* memo;
    rt::TListView* view;
    rt::TStringGrid* grid;
    rt::TPopupMenu* menu;
    rt::TStatusBar* bar;
    TOwnTexts* own;
};

TEST(CodeConverterTest, ABig5ScreenGetsEveryTextOfTheFormInBig5) {
    Installation inst(950, "UICodePage=950\r\n");
    auto conv = MakeConverter();
    SampleForm f;
    // The system code page is BIG5 here too, so even the caption converts.
    conv->ConvertForm(f.Form.get(), true);

    EXPECT_EQ(f.Form->Caption(), "生產入庫單"); // the system code page is BIG5
    EXPECT_EQ(f.Form->Hint(), "條件");
    EXPECT_EQ(f.label->Caption(), "單號");
    EXPECT_EQ(f.label->Hint(), "輸入單號");
    EXPECT_EQ(f.combo->Items()->Get(0), "工程品號");
    // The drop-down list becomes owner-drawn with a fixed height and keeps its selected item 2.
    EXPECT_EQ(f.combo->Style(), rt::csOwnerDrawFixed);
    EXPECT_EQ(f.combo->ItemIndex(), 2);
    EXPECT_EQ(f.loose->Style(), rt::csOwnerDrawFixed);
    EXPECT_EQ(f.loose->ItemIndex(), 0); // a combo box without selection gets its first item
    EXPECT_EQ(f.loose->Items()->Get(1), "結束");
    EXPECT_EQ(f.list->Items()->Get(0), "報表");
    EXPECT_EQ(f.list->Style(), rt::lbOwnerDrawFixed);
    EXPECT_EQ(f.memo->Lines()->Get(0), "後臺");
    EXPECT_EQ(f.memo->Lines()->Get(1), "發送");
    EXPECT_EQ(f.view->Columns()->Items(0)->Caption(), "用戶");
    EXPECT_EQ(f.view->Items()->Item(0)->Caption(), "張三");
    EXPECT_EQ(f.view->Items()->Item(0)->SubItems()->Get(0), "倉庫");
    EXPECT_EQ(f.grid->Cells(1, 1), "數量");
    EXPECT_EQ(f.bar->Panels()->Items(0)->Text(), "就緒");
    EXPECT_EQ(f.own->Lines, (std::vector<std::string>{"開始", "結束"}));
    EXPECT_TRUE(f.menu->OwnerDraw());
    // The fonts and the screen's hint font take the BIG5 character set.
    EXPECT_EQ(f.label->Font()->Name(), "SimSun");
    EXPECT_EQ(f.label->Font()->Charset(), CharsetBig5);
    EXPECT_EQ(rt::Screen->HintFont()->Charset(), CharsetBig5);

    // Back to GB: a round trip gives the texts the form started with.
    SampleForm original;
    EXPECT_EQ(conv->Big5ToGBText(f.label->Caption()), original.label->Caption());
    EXPECT_EQ(conv->Big5ToGBText(f.memo->Lines()->Text()), original.memo->Lines()->Text());
    EXPECT_EQ(conv->Big5ToGBText(f.Form->Caption()), original.Form->Caption());
    EXPECT_EQ(conv->Big5ToGBText(f.view->Items()->Item(0)->SubItems()->Get(0)),
              original.view->Items()->Item(0)->SubItems()->Get(0));
}

TEST(CodeConverterTest, AGBScreenOnABig5SystemKeepsTextsButTakesChineseFontsAndOwnerDraw) {
    Installation inst(950, "UICodePage=936\r\n");
    auto conv = MakeConverter();
    // Screen code page 936 on system 950 gives mode 4; the second case of the mode table shows the
    // same pair.
    ASSERT_EQ(conv->UIConvertMode(), 4);
    SampleForm f;
    conv->ConvertForm(f.Form.get(), true);
    // The system draws the title bar in its own code page, BIG5; every other text stays GB.
    EXPECT_EQ(f.Form->Caption(), "生產入庫單");
    EXPECT_EQ(f.Form->Hint(), "条件");
    EXPECT_EQ(f.label->Caption(), "单号");
    EXPECT_EQ(f.combo->Items()->Get(0), "工程品号");
    EXPECT_EQ(f.label->Font()->Name(), "SimSun");
    EXPECT_EQ(f.label->Font()->Charset(), CharsetGB2312);
    EXPECT_EQ(f.combo->Style(), rt::csOwnerDrawFixed);
    EXPECT_EQ(f.combo->ItemIndex(), 2);
    // Unlike the BIG5 screen, the combo box with no selection gets a variable-height owner draw
    // and keeps index -1.
    EXPECT_EQ(f.loose->Style(), rt::csOwnerDrawVariable);
    EXPECT_EQ(f.loose->ItemIndex(), -1);
    EXPECT_EQ(f.list->Style(), rt::lbOwnerDrawFixed);
    EXPECT_TRUE(f.menu->OwnerDraw());
    EXPECT_EQ(f.view->Items()->Item(0)->Caption(), "张三");
    EXPECT_EQ(f.own->Lines[0], "开始");
}

TEST(CodeConverterTest, WithoutConversionTheFormIsLeftAlone) {
    Installation inst(936, "");
    auto conv = MakeConverter();
    SampleForm f;
    // The font name before conversion, which must survive it.
    const std::string font = f.label->Font()->Name();
    conv->ConvertForm(f.Form.get(), true);
    EXPECT_EQ(f.label->Caption(), "单号");
    EXPECT_EQ(f.label->Font()->Name(), font);
    // Style and menu drawing stay as built, too.
    EXPECT_EQ(f.combo->Style(), rt::csDropDownList);
    EXPECT_FALSE(f.menu->OwnerDraw());
}

TEST(CodeConverterTest, ConvertedMessagesTakeTheFormCaptionAndTheModeFont) {
    Installation inst(936, "UICodePage=950\r\n");
    rt::HeadlessDialogs()->Reset();
    SampleForm f;
    // The converter gets the form as its owner, and the dialog caption comes from that form.
    auto* conv = rt::New<TCodeConverter>(f.Form.get());
    // An empty message shows no dialog and returns 0.
    EXPECT_EQ(conv->ShowConvertedMessage("", rt::mtError, rt::TMsgDlgButtons{rt::mbOK}), 0);
    EXPECT_TRUE(rt::HeadlessDialogs()->Dialogs().empty());
    f.Form->SetWindowState(rt::wsMinimized);
    rt::HeadlessDialogs()->PushAnswer(rt::mrCancel);
    // The answer queued above is what the call returns.
    EXPECT_EQ(
        conv->ShowConvertedMessage("保存吗", rt::mtConfirmation, rt::TMsgDlgButtons{rt::mbOK, rt::mbCancel}),
        rt::mrCancel);
    ASSERT_EQ(rt::HeadlessDialogs()->Dialogs().size(), 1u);
    const rt::TDialogRecord& d = rt::HeadlessDialogs()->Dialogs()[0];
    EXPECT_EQ(d.Caption, "生产入库单");
    EXPECT_EQ(d.Text, "保存吗      "); // the system code page is GB: six blanks for the wider glyphs
    // The minimised form was restored to normal for the message.
    EXPECT_EQ(f.Form->WindowState(), rt::wsNormal);
}

} // namespace
} // namespace kvx
