// The glyph library and the glyph speed button.
#include "contracts/AcResD5.h"
#include "controls/DBLabel.h"
#include "controls/F2Button.h"
#include "controls/GlyphButtons.h"
#include "ui/Dialogs.h"
#include "ui/FormResource.h"
#include "ui/Forms.h"
#include "ui/Input.h"
#include "ui/StdCtrls.h"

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
        // Each glyph must lie within the library's range and load a non-empty bitmap.
        ASSERT_LE(id, GetMaxBmpID());
        TBitmap bmp;
        ASSERT_TRUE(LoadBmp(&bmp, id));
        ASSERT_FALSE(bmp.Empty());
        // Frames sit side by side, so the width is a whole multiple of the height.
        EXPECT_EQ(bmp.Width() % bmp.Height(), 0);
        // Something is drawn on the background (the bottom-left pixel is the transparent colour).
        const TColor background = bmp.Pixel(0, bmp.Height() - 1);
        int drawn = 0;
        for (int y = 0; y < bmp.Height(); ++y)
            for (int x = 0; x < bmp.Height(); ++x) drawn += bmp.Pixel(x, y) != background;
        EXPECT_GT(drawn, 8);
        // The set collapses equal pixel vectors, so its size equals the glyph count only if every
        // picture differs.
        pictures.insert(bmp.Pixels());
    }
    EXPECT_EQ(pictures.size(), FormGlyphs.size());
}

TEST(GlyphLibrary, NumbersItDoesNotHoldAreRefusedAndTheBitmapKept) {
    // Zero, negative, one past the highest, and a very large number.
    for (int id : {0, -1, GetMaxBmpID() + 1, 1 << 30}) {
        SCOPED_TRACE(id);
        TBitmap bmp(3, 5);
        bmp.SetPixel(1, 1, clRed);
        // A failed load must leave the 3×5 bitmap and its red pixel as they were.
        EXPECT_FALSE(LoadBmp(&bmp, id));
        EXPECT_EQ(bmp.Width(), 3);
        EXPECT_EQ(bmp.Pixel(1, 1), clRed);
    }
    EXPECT_FALSE(LoadBmp(nullptr, 8));
    TBitmap any;
    // Number 1 is expected to load, as the lowest valid number.
    EXPECT_TRUE(LoadBmp(&any, 1)); // every number up to the highest has a picture
}

struct GlyphCase {
    int index;
    std::string caption;
    bool hasGlyph;
};

TEST(GlyphSpeedButton, CaptionAndGlyphByNumber) {
    // A valid number shows a glyph with an empty caption. An invalid one clears the glyph and
    // shows the number as the caption.
    const std::vector<GlyphCase> cases{
        {0, "0", false}, {8, "", true},     {GetMaxBmpID() + 1, std::to_string(GetMaxBmpID() + 1), false},
        {63, "", true},  {-3, "-3", false},
    };
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    auto* button = New<TGSpeedButton>(form.get());
    button->SetParent(form.get());
    // Starting at 4 makes the first case (0) prove that an existing glyph is cleared.
    button->SetGlyphIndex(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        button->SetGlyphIndex(c.index);
        EXPECT_EQ(button->GlyphIndex(), c.index);
        EXPECT_EQ(button->Caption(), c.caption);
        EXPECT_EQ(!button->Glyph()->Empty(), c.hasGlyph);
        if (c.hasGlyph) {
            // NumGlyphs follows the frame count, width divided by height.
            EXPECT_EQ(button->NumGlyphs(), button->Glyph()->Width() / button->Glyph()->Height());
        }
    }
}

TEST(GlyphSpeedButton, TheSameNumberAgainChangesNothing) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    auto* button = New<TGSpeedButton>(form.get());
    button->SetGlyphIndex(9);
    button->SetCaption("kept");
    // Setting the same number again must not rewrite the caption.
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
    // Glyph 47 has two frames, so its width is twice its height.
    EXPECT_EQ(button->Glyph()->Width(), 2 * button->Glyph()->Height());
    EXPECT_EQ(button->NumGlyphs(), 2);
    EXPECT_TRUE(button->Flat());
}

} // namespace

// --- The look-up button ---

// A form that records the look-up requests it receives.
class TLookupForm : public TForm {
    KVRT_CLASS(TLookupForm, TForm)
public:
    using TForm::TForm;
    std::vector<TWinControl*> Requests;
    int Clicks = 0;
    void Clicked(TObject*) { ++Clicks; }
    // Only requests with WParam 0 are recorded; LParam carries the control to look up.
    void WMLookup(TMessage& m) {
        if (m.WParam == 0) Requests.push_back(reinterpret_cast<TWinControl*>(m.LParam));
    }
};

KVRT_PUBLISHED(TLookupForm) {
    // Routes WM_LOOKUPREQUEST to WMLookup, which is how the button's request reaches the form.
    P.Message<&TLookupForm::WMLookup>(WM_LOOKUPREQUEST);
}

namespace {

struct LookupFixture : ::testing::Test {
    void SetUp() override {
        form.reset(New<TLookupForm>(nullptr));
        form->SetBounds(0, 0, 400, 300);
        edit = New<TEdit>(form.get());
        edit->SetParent(form.get());
        edit->SetBounds(10, 20, 100, 21);
        other = New<TEdit>(form.get());
        other->SetParent(form.get());
        other->SetBounds(10, 60, 100, 21);
        button = New<TF2Button>(form.get());
        button->SetParent(form.get());
        // Shown so the edits can take focus.
        form->Show();
        // Reset after building the controls, so only dialogs raised by the test itself count.
        if (auto* d = HeadlessDialogs()) d->Reset();
    }
    TOwnedPtr<TLookupForm> form;
    TEdit* edit = nullptr;
    TEdit* other = nullptr;
    TF2Button* button = nullptr;
};

TEST_F(LookupFixture, NewButtonIsFlatWithTheEllipsis) {
    EXPECT_TRUE(button->Flat());
    EXPECT_EQ(button->GlyphIndex(), 8);
    EXPECT_FALSE(button->Glyph()->Empty());
    EXPECT_TRUE(button->AutoAlign());
    EXPECT_EQ(button->Gap(), 2);
}

TEST_F(LookupFixture, StandsSquareRightOfItsControl) {
    button->SetF2Control(edit);
    // Left is the edit's 10 + 100 + gap 2 = 112. The button is square at the edit's height, 21,
    // from its top of 20.
    EXPECT_EQ(button->BoundsRect(), Rect(112, 20, 133, 41));
    button->SetGap(5);
    EXPECT_EQ(button->Left(), 115);
    button->SetAutoAlign(false);
    button->SetF2Control(other);
    // With AutoAlign off, changing the control does not move the button.
    EXPECT_EQ(button->Top(), 20); // stays where it was
    button->SetAutoAlign(true);
    // Turning AutoAlign back on moves it beside the other edit: 10 + 100 + 5 = 115, top 60.
    EXPECT_EQ(button->BoundsRect(), Rect(115, 60, 136, 81));
}

TEST_F(LookupFixture, ASecondButtonForTheSameControlIsRefusedOnce) {
    button->SetF2Control(edit);
    auto* second = New<TF2Button>(form.get());
    second->SetParent(form.get());
    second->SetF2Control(other);
    second->SetF2Control(edit);
    // The refused second button keeps its previous control, and one dialog records the refusal.
    EXPECT_EQ(second->F2Control(), other); // keeps its previous control
    ASSERT_EQ(HeadlessDialogs()->Dialogs().size(), 1u);
    EXPECT_EQ(HeadlessDialogs()->Dialogs()[0].Text, F2ButtonTwiceError);
    // Assigning the control a button already has raises no dialog.
    button->SetF2Control(edit); // itself: nothing, no message
    EXPECT_EQ(HeadlessDialogs()->Dialogs().size(), 1u);
}

TEST_F(LookupFixture, ClickFocusesTheControlAndAsksTheFormForItsLookup) {
    button->SetF2Control(edit);
    button->OnClick = Handler<&TLookupForm::Clicked>(form.get());
    input::Focus(other);
    input::Click(button);
    EXPECT_EQ(form->Clicks, 1);
    // The click moves focus from other to edit before the form gets the request.
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(form->Requests, std::vector<TWinControl*>{edit});
}

TEST_F(LookupFixture, NoRequestForAControlThatCannotTakeTheFocus) {
    button->SetF2Control(edit);
    // A disabled edit, a hidden edit and no control at all each give no request.
    edit->SetEnabled(false);
    input::Click(button);
    edit->SetEnabled(true);
    edit->SetVisible(false);
    input::Click(button);
    EXPECT_TRUE(form->Requests.empty());
    button->SetF2Control(nullptr);
    input::Click(button);
    EXPECT_TRUE(form->Requests.empty());
}

TEST_F(LookupFixture, ForgetsAControlThatIsDestroyed) {
    button->SetF2Control(edit);
    delete edit;
    // Deleting the control clears the button's reference, so a later click sends nothing.
    EXPECT_EQ(button->F2Control(), nullptr);
    input::Click(button);
    EXPECT_TRUE(form->Requests.empty());
}

} // namespace

// --- The attached label ---

namespace {

struct LabelPlaceCase {
    TPos pos;
    TRect control;
    int gap;
    TRect expected; // the label is 40 x 13
};

TEST(AttachedLabel, PlacedBesideItsControlNeverOffTheParent) {
    const std::vector<LabelPlaceCase> cases{
        {psTop, Rect(50, 40, 150, 61), 4, Rect(50, 23, 90, 36)},
        {psTop, Rect(50, 2, 150, 23), 4, Rect(50, 0, 90, 13)}, // not -15
        {psLeft, Rect(80, 40, 180, 61), 4, Rect(36, 44, 76, 57)},
        {psLeft, Rect(80, 40, 180, 53), 4, Rect(36, 40, 76, 53)}, // same height: same top
        {psLeft, Rect(10, 40, 110, 61), 4, Rect(0, 44, 40, 57)},
        {psRight, Rect(80, 40, 180, 61), 6, Rect(186, 44, 226, 57)},
        {psBottom, Rect(50, 40, 150, 61), 4, Rect(50, 65, 90, 78)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.pos));
        TOwnedPtr<TForm> form(New<TForm>(nullptr));
        auto* edit = New<TEdit>(form.get());
        edit->SetParent(form.get());
        edit->SetBoundsRect(c.control);
        auto* label = New<TDBLabel>(form.get());
        label->SetParent(form.get());
        // Fixed at 40×13 and placed far away, so each case's expected rectangle comes only from
        // placement.
        label->SetAutoSize(false);
        label->SetBounds(300, 300, 40, 13);
        label->SetGap(c.gap);
        label->SetPos(c.pos);
        label->SetFocusControl(edit);
        // Top: 40 - 4 - 13 = 23. The second top case gives -15, clamped to 0. Left: 80 - 4 - 40 =
        // 36, centred (21 - 13) / 2 = 4 gives 44, and 10 - 4 - 40 clamps to 0. Right: 180 + 6 =
        // 186. Bottom: 61 + 4 = 65.
        EXPECT_EQ(label->BoundsRect(), c.expected);
    }
}

TEST(AttachedLabel, ASecondLabelForTheSameControlIsRefused) {
    if (auto* d = HeadlessDialogs()) d->Reset();
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    auto* edit = New<TEdit>(form.get());
    edit->SetParent(form.get());
    auto* first = New<TDBLabel>(form.get());
    first->SetParent(form.get());
    auto* second = New<TDBLabel>(form.get());
    second->SetParent(form.get());
    EXPECT_EQ(first->Caption(), DBLabelDefaultCaption);
    first->SetFocusControl(edit);
    second->SetFocusControl(edit);
    // The second label is refused and left without a control, and one dialog records it.
    EXPECT_EQ(second->FocusControl(), nullptr);
    ASSERT_EQ(HeadlessDialogs()->Dialogs().size(), 1u);
    EXPECT_EQ(HeadlessDialogs()->Dialogs()[0].Text, DBLabelTwiceError);
    // A control without a data field leaves the caption as it was.
    EXPECT_EQ(first->Caption(), DBLabelDefaultCaption);
}

TEST(AttachedLabel, ReadFromAResource) {
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    ReadComponentResource(form.get(), R"(object frmLabel: TForm
  object lblCode: TDBLabel
    Left = 0
    Top = 0
    Width = 40
    Height = 13
    AutoSize = False
    Caption = '料号'
    FocusControl = edtCode
    Pos = psTop
    Gap = 2
  end
  object edtCode: TEdit
    Left = 20
    Top = 30
    Width = 100
    Height = 21
  end
end)",
                          "label.dfm");
    auto* label = dynamic_cast<TDBLabel*>(form->FindComponent("lblCode"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->FocusControl(), form->FindComponent("edtCode"));
    EXPECT_EQ(label->Caption(), "料号");
    // FocusControl resolves although edtCode is declared later. With psTop and Gap 2, the top is
    // 30 - 2 - 13 = 15 and the left follows the edit's 20.
    EXPECT_EQ(label->BoundsRect(), Rect(20, 15, 60, 28));
}

} // namespace
