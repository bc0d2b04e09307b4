// The glyph library and the glyph speed button.
#include "AcResD5.h"
#include "controls/GlyphButtons.h"
#include "ui/Dialogs.h"
#include "ui/FormResource.h"
#include "ui/Forms.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace rt;
using namespace kvx;

namespace {

// The glyph numbers the option forms use.
const std::vector<int> FormGlyphs{4, 8, 9, 47, 63, 81};

TEST(GlyphLibrary, TheFormsGlyphsAreDistinctPicturesOfWholeImages) {
    std::set<std::vector<int32_t>> pictures;
    for (int id : FormGlyphs) {
        SCOPED_TRACE(id);
        ASSERT_LE(id, GetMaxBmpID());
        TBitmap bmp;
        ASSERT_TRUE(LoadBmp(&bmp, id));
        ASSERT_FALSE(bmp.Empty());
        EXPECT_EQ(bmp.Width() % bmp.Height(), 0);
        // Something is drawn on the background (the bottom-left pixel is the transparent colour).
        const TColor background = bmp.Pixel(0, bmp.Height() - 1);
        int drawn = 0;
        for (int y = 0; y < bmp.Height(); ++y)
            for (int x = 0; x < bmp.Height(); ++x) drawn += bmp.Pixel(x, y) != background;
        EXPECT_GT(drawn, 8);
        pictures.insert(bmp.Pixels());
    }
    EXPECT_EQ(pictures.size(), FormGlyphs.size());
}

TEST(GlyphLibrary, NumbersItDoesNotHoldAreRefusedAndTheBitmapKept) {
    for (int id : {0, -1, GetMaxBmpID() + 1, 1 << 30}) {
        SCOPED_TRACE(id);
        TBitmap bmp(3, 5);
        bmp.SetPixel(1, 1, clRed);
        EXPECT_FALSE(LoadBmp(&bmp, id));
        EXPECT_EQ(bmp.Width(), 3);
        EXPECT_EQ(bmp.Pixel(1, 1), clRed);
    }
    EXPECT_FALSE(LoadBmp(nullptr, 8));
    TBitmap any;
    EXPECT_TRUE(LoadBmp(&any, 1)); // every number up to the highest has a picture
}

struct GlyphCase {
    int index;
    std::string caption;
    bool hasGlyph;
};

TEST(GlyphSpeedButton, CaptionAndGlyphByNumber) {
    const std::vector<GlyphCase> cases{
        {0, "0", false}, {8, "", true},     {GetMaxBmpID() + 1, std::to_string(GetMaxBmpID() + 1), false},
        {63, "", true},  {-3, "-3", false},
    };
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    auto* button = New<TGSpeedButton>(form.get());
    button->SetParent(form.get());
    button->SetGlyphIndex(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        button->SetGlyphIndex(c.index);
        EXPECT_EQ(button->GlyphIndex(), c.index);
        EXPECT_EQ(button->Caption(), c.caption);
        EXPECT_EQ(!button->Glyph()->Empty(), c.hasGlyph);
        if (c.hasGlyph) {
            EXPECT_EQ(button->NumGlyphs(), button->Glyph()->Width() / button->Glyph()->Height());
        }
    }
}

TEST(GlyphSpeedButton, TheSameNumberAgainChangesNothing) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    auto* button = New<TGSpeedButton>(form.get());
    button->SetGlyphIndex(9);
    button->SetCaption("kept");
    button->SetGlyphIndex(9);
    EXPECT_EQ(button->Caption(), "kept");
}

TEST(GlyphSpeedButton, ReadFromAResourceWithItsGlyph) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    ReadComponentResource(form.get(), R"(object frmGlyph: TForm
  object btnSave: TGSpeedButton
    Left = 8
    Top = 8
    Width = 23
    Height = 22
    Flat = True
    GlyphIndex = 47
    HintIndex = 3
  end
end)",
                          "glyph.dfm");
    auto* button = dynamic_cast<TGSpeedButton*>(form->FindComponent("btnSave"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GlyphIndex(), 47);
    EXPECT_EQ(button->HintIndex(), 3);
    EXPECT_EQ(button->Caption(), "");
    EXPECT_EQ(button->Glyph()->Width(), 2 * button->Glyph()->Height());
    EXPECT_EQ(button->NumGlyphs(), 2);
    EXPECT_TRUE(button->Flat());
}

} // namespace
