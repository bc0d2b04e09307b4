// The base form of every window: language files of its class chain on show, one conversion of its
// texts, English fonts, two-state glyphs, texts by id, and the busy window.
#include "controls/DBLabel.h"
#include "framework/BaseGene.h"
#include "framework/QVForm.h"
#include "i18n/I18nTestEnv.h"
#include "kvx/Edition.h"
#include "rtti/Publish.h"
#include "rtti/StdIdents.h"
#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/Graphics.h"
#include "ui/StdCtrls.h"

#include <gtest/gtest.h>

namespace kvx {

class TfrmQvTest : public TfrmBaseGene {
    KVRT_CLASS(TfrmQvTest, TfrmBaseGene)
public:
    explicit TfrmQvTest(rt::TComponent* AOwner) : TfrmBaseGene(AOwner) {}
};

KVRT_PUBLISHED(TfrmQvTest) {}

namespace {

using testing::Installation;

std::string Lng(Installation& inst, const std::string& folder, const std::string& cls,
                const std::string& xml) {
    return inst.Dir().Write("kvx/MultiLanguage/" + folder + "/" + cls + ".Lng", xml);
}

TEST(QVFormTest, ShowAppliesTheClassChainBaseFirstAndConvertsOnce) {
    // UICodePage=950 puts the form in traditional Chinese, so its language files are read from the
    // CHT folder.
    Installation inst(936, "UICodePage=950\r\n");
    // The base class's file sets btnOk's Caption and Hint and tsOption1's Caption in simplified
    // characters. The derived class's file overrides only btnOk's Caption.
    Lng(inst, "CHT", "TfrmBaseGene",
        R"(<a><btnOk Caption="确定" Hint="基类"/><tsOption1 Caption="基本选项"/></a>)");
    Lng(inst, "CHT", "TfrmQvTest", R"(<a><btnOk Caption="确认"/></a>)");
    rt::TOwnedPtr<TfrmQvTest> form(rt::New<TfrmQvTest>(nullptr));
    ASSERT_NE(form->QvConverter, nullptr);
    ASSERT_NE(form->LangController, nullptr);
    // Nothing is converted before Show, because the conversion happens as the form is shown.
    EXPECT_FALSE(form->TextsConverted());
    form->Show();
    // The derived class's file wins; the screen is BIG5, so the texts are converted after the files.
    EXPECT_EQ(form->btnOk->Caption(), "確認");
    // The Hint comes from the base file alone, since the derived file sets none, and it is
    // converted as well.
    EXPECT_EQ(form->btnOk->Hint(), "基類");
    EXPECT_EQ(form->tsOption1->Caption(), "基本選項");
    EXPECT_TRUE(form->TextsConverted());
    // A second conversion does nothing.
    form->btnOk->SetCaption("确认");
    form->ConvertFormTexts();
    EXPECT_EQ(form->btnOk->Caption(), "确认");
    form->Hide();
}

TEST(QVFormTest, WithoutFilesTheBuiltInTextsStay) {
    // An empty settings text gives no UICodePage and no language files, so Show has to keep the
    // captions the form was built with.
    Installation inst(936, "");
    rt::TOwnedPtr<TfrmQvTest> form(rt::New<TfrmQvTest>(nullptr));
    const std::string caption = form->btnOk->Caption();
    form->Show();
    EXPECT_EQ(form->btnOk->Caption(), caption);
    form->Hide();
}

TEST(QVFormTest, EnglishModeGivesEveryFontTahomaWithTheChineseCharset) {
    // Only 437 is the English mode; 936 and 950 keep the designed font.
    for (const char* page : {"437", "936", "950"}) {
        Installation inst(936, std::string("UICodePage=") + page + "\r\n");
        rt::TOwnedPtr<TfrmQvTest> form(rt::New<TfrmQvTest>(nullptr));
        // Both font checks expect the same outcome as english: Tahoma with the GB2312 charset only
        // for 437.
        const bool english = std::string(page) == "437";
        // GetLangCodePage answers the UICodePage setting as text, so it matches the string that
        // was written.
        EXPECT_EQ(form->GetLangCodePage(), page);
        EXPECT_EQ(form->lblToday->Font()->Name() == "Tahoma", english) << page;
        EXPECT_EQ(form->lblToday->Font()->Charset() == CharsetGB2312, english) << page;
    }
}

TEST(QVFormTest, BitmapButtonsWithOneGlyphGetADisabledOne) {
    Installation inst(936, "");
    rt::TOwnedPtr<TfrmQvTest> form(rt::New<TfrmQvTest>(nullptr));
    // one has a single 4 by 4 glyph, while two is already 8 wide with NumGlyphs 2 and must come
    // through FormCreate unchanged.
    auto* one = rt::New<rt::TBitBtn>(form.get());
    one->Glyph()->SetWidth(4);
    one->Glyph()->SetHeight(4);
    auto* two = rt::New<rt::TBitBtn>(form.get());
    two->Glyph()->SetWidth(8);
    two->Glyph()->SetHeight(4);
    two->SetNumGlyphs(2);
    // FormCreate is called directly, after both buttons exist, so that it goes over them. With
    // TwoStateGlyphs it doubles one's glyph to 8 wide (two 4-pixel images) and sets NumGlyphs to
    // 2.
    form->FormCreate(form.get());
    EXPECT_EQ(one->Glyph()->Width(), edition::TwoStateGlyphs ? 8 : 4);
    EXPECT_EQ(one->NumGlyphs(), edition::TwoStateGlyphs ? 2 : 1);
    EXPECT_EQ(two->Glyph()->Width(), 8);
    EXPECT_EQ(two->NumGlyphs(), 2);
}

TEST(QVFormTest, TheDisabledImageMarksDarkPixelsAndTheFiguresEdge) {
    // A 5 by 5 figure of grey (sum 384) on fuchsia, with one pixel of sum 383 inside.
    rt::TBitmap source;
    source.SetWidth(7);
    source.SetHeight(7);
    // Fuchsia is the transparent colour, so the one-pixel border around the figure counts as
    // background.
    source.SetTransparentColor(rt::clFuchsia);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            source.SetPixel(x, y,
                            (x >= 1 && x <= 5 && y >= 1 && y <= 5) ? rt::TColor(0x808080) : rt::clFuchsia);
    // 0x80+0x80+0x7F = 383, one below the grey's 384, so this is the only dark pixel and the
    // threshold lies between the two sums.
    source.SetPixel(2, 2, rt::TColor(0x80807F));
    std::unique_ptr<rt::TBitmap> disabled(MakeDisabledImage(&source));
    const auto shadow = rt::ColorToRGB(rt::clBtnShadow);
    const auto face = rt::ColorToRGB(rt::clBtnFace);
    // A dark pixel becomes the shadow colour. A light one inside the figure becomes the face
    // colour, unless it lies on the figure's edge. The pixel below and to the right of a dark one
    // gets the highlight colour.
    EXPECT_EQ(rt::ColorToRGB(disabled->Pixel(2, 2)), shadow); // 383: dark
    EXPECT_EQ(rt::ColorToRGB(disabled->Pixel(4, 3)), face);   // 384 inside the figure
    EXPECT_EQ(rt::ColorToRGB(disabled->Pixel(1, 3)), shadow); // light, but at the edge
    EXPECT_EQ(rt::ColorToRGB(disabled->Pixel(3, 3)),
              rt::ColorToRGB(rt::clBtnHighlight)); // below-right of 2,2
    // The transparent corner becomes the face colour.
    EXPECT_EQ(rt::ColorToRGB(disabled->Pixel(0, 0)), face);
}

// The form is in 950 mode, and the base class's file defines sExeVer but not sOther.
TEST(QVFormTest, TextsByIdComeFromThePackagesFileOrTheDefault) {
    Installation inst(936, "UICodePage=950\r\n");
    Lng(inst, "CHT", "TfrmBaseGene", R"(<a><sExeVer Msg="[檔案中]"/></a>)");
    rt::TOwnedPtr<TfrmQvTest> form(rt::New<TfrmQvTest>(nullptr));
    std::string value;
    // The id is found, so the file's text is returned as written and the default is ignored.
    form->GetLangText("TfrmBaseGene", "sExeVer", value, true, "[您现在运行的是Exe版本!]");
    EXPECT_EQ(value, "[檔案中]");
    // With the fourth argument true, a missing id gives the default converted to traditional
    // characters. The call with false returns the default unchanged.
    form->GetLangText("TfrmBaseGene", "sOther", value, true, "[您现在运行的是Exe版本!]");
    EXPECT_EQ(value, "[您現在運行的是Exe版本!]");
    form->GetLangText("TfrmBaseGene", "sOther", value, false, "[您现在运行的是Exe版本!]");
    EXPECT_EQ(value, "[您现在运行的是Exe版本!]");
}

TEST(QVFormTest, TheBusyWindowShowsItsTextAndAnimates) {
    Installation inst(936, "");
    rt::TOwnedPtr<TfrmQvTest> owner(rt::New<TfrmQvTest>(nullptr));
    auto* busy = rt::New<TfrmRunningWinC>(owner.get());
    // The caption, the label's text and red font, and the 158 client width are the busy window's
    // built-in layout.
    EXPECT_EQ(busy->Caption(), "报表开启中，请稍候...");
    ASSERT_NE(busy->Label1, nullptr);
    EXPECT_EQ(busy->Label1->Caption(), "报表开启中，请稍候...");
    EXPECT_EQ(busy->Label1->Font()->Color(), rt::clRed);
    EXPECT_EQ(busy->ClientWidth(), 158);
    EXPECT_FALSE(busy->Animate1->Active());
    // Animate1 starts inactive, and SetAnimating switches its Active state both ways.
    busy->SetAnimating(true);
    EXPECT_TRUE(busy->Animate1->Active());
    busy->SetAnimating(false);
    EXPECT_FALSE(busy->Animate1->Active());
}

} // namespace
} // namespace kvx
