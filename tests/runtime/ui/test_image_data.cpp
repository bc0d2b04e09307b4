// Pictures in form resources: image-list data ("Bitmap = { ... }"), bitmap data ("Glyph.Data"), and the
// bitmap canvas shapes the pictures are drawn with.
#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/FormResource.h"
#include "ui/Forms.h"
#include "ui/ImgList.h"

#include <gtest/gtest.h>

#include <functional>

namespace rt {
namespace {

// The option form's scheme and tool images (forms/SchemeImages.dfm, printed by tools/images).
class TfrmSchemeImages : public TForm {
    KVRT_CLASS(TfrmSchemeImages, TForm)
public:
    explicit TfrmSchemeImages(TComponent* AOwner) : TForm(AOwner) {}
    TImageList* ImageList1 = nullptr;
    TImageList* ImageList2 = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TListView* lstCondition = nullptr;
};
KVRT_PUBLISHED(TfrmSchemeImages) {
    P.Field("ImageList1", &TfrmSchemeImages::ImageList1);
    P.Field("ImageList2", &TfrmSchemeImages::ImageList2);
    P.Field("ToolBar1", &TfrmSchemeImages::ToolBar1);
    P.Field("lstCondition", &TfrmSchemeImages::lstCondition);
}

// A pixel counts as opaque unless the bitmap is transparent and the pixel equals its transparent
// colour, so every pixel of a bitmap that is not transparent is opaque.
bool Opaque(const TBitmap* b, int x, int y) {
    return !(b->Transparent() && b->Pixel(x, y) == b->TransparentColor());
}

// Scans the bitmap row by row and counts only opaque pixels of exactly colour c; a pixel of c that
// is also the transparent colour is left out.
int CountColour(const TBitmap* b, TColor c) {
    int n = 0;
    for (int y = 0; y < b->Height(); ++y)
        for (int x = 0; x < b->Width(); ++x) n += Opaque(b, x, y) && b->Pixel(x, y) == c;
    return n;
}

TEST(SchemeImages, ReadFromTheFormResourceWithTheirPictures) {
    // No resource is read here: the assertions below expect New alone to have filled the four
    // published fields, with their images.
    TOwnedPtr<TfrmSchemeImages> form(New<TfrmSchemeImages>(nullptr));
    TImageList* small = form->ImageList1;
    ASSERT_EQ(small->Width(), 18);
    ASSERT_EQ(small->Height(), 18);
    ASSERT_EQ(small->Count(), 7);
    ASSERT_EQ(form->ImageList2->Width(), 24);
    ASSERT_EQ(form->ImageList2->Count(), 1);
    // The toolbar and the list view must point at these very lists, not at copies, so pointers are
    // compared.
    EXPECT_EQ(form->ToolBar1->Images(), small);
    EXPECT_EQ(form->lstCondition->LargeImages(), form->ImageList2);

    // Each picture shows its own colours, on a transparent background (corners left out).
    struct Expect {
        const TBitmap* image;
        TColor colour;
        int atLeast;
    };
    // Each entry sets a lower bound on pixels of one colour; an 18 by 18 picture has 324 pixels,
    // so 40 is about an eighth of it.
    for (auto [image, colour, atLeast] : {Expect{small->Image(0), clWhite, 40},  // scheme: paper
                                          Expect{small->Image(1), clNavy, 60},   // save: diskette
                                          Expect{small->Image(2), clYellow, 40}, // open: folder
                                          Expect{small->Image(3), clRed, 40},    // delete: cross
                                          Expect{small->Image(4), clAqua, 40},   // view style
                                          Expect{small->Image(5), clGreen, 20},  // OK, close
                                          Expect{small->Image(6), clGreen, 20},  // OK, stay
                                          Expect{form->ImageList2->Image(0), clWhite, 80}}) {
        ASSERT_NE(image, nullptr);
        EXPECT_GE(CountColour(image, colour), atLeast);
        // The corner pixel (0,0) must be transparent in each picture.
        EXPECT_FALSE(Opaque(image, 0, 0));
    }
    // The two OK pictures differ: a red arrow leaving, a window staying.
    EXPECT_GT(CountColour(small->Image(5), clRed), 10);
    // Image 6 must have no red at all, while image 5 needs more than ten red pixels.
    EXPECT_EQ(CountColour(small->Image(6), clRed), 0);
}

std::string ResourceWith(const std::string& name, const std::string& cls, const std::string& body) {
    // The body carries its own indentation and must end in a newline; for example ("il",
    // "TImageList", "    Bitmap = {...}\n") gives a form frm holding one object il.
    return "object frm: TForm\n  object " + name + ": " + cls + "\n" + body + "  end\nend\n";
}

void Draw(TBitmap& b, const std::function<void(TCanvas*)>& draw) {
    // Hands the bitmap's own canvas to the drawing function.
    draw(b.Canvas());
}

TEST(ImageListData, WrittenDataReadsBackTheSameImagesAndTransparency) {
    TOwnedPtr<TImageList> source(New<TImageList>(nullptr));
    source->SetWidth(8);
    source->SetHeight(6);
    // Nine images (three rows of the four-wide layout): masked ones, an opaque one, and one with more
    // than 256 colours across the list, so the data is written with 24 bits.
    for (int i = 0; i < 9; ++i) {
        TBitmap b(8, 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) b.SetPixel(x, y, TColor((i * 48 + y * 8 + x) * 0x010307 & 0xFFFFFF));
        // Image 4 is added without a mask, so it must read back with Transparent() false.
        if (i == 4) {
            source->Add(&b);
            continue;
        }
        // Two corners set to fuchsia and then added masked with fuchsia become that image's
        // transparent pixels.
        b.SetPixel(0, 0, clFuchsia);
        b.SetPixel(7, 5, clFuchsia);
        source->AddMasked(&b, clFuchsia);
    }
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    // The list's data is turned into the text of a binary property and read as the Bitmap property
    // of a new list named il.
    ReadComponentResource(
        form.get(),
        ResourceWith("il", "TImageList",
                     "    Bitmap = " + BinaryValueText(source->ImagesData(), "      ") + "\n"),
        "images.dfm");
    auto* read = dynamic_cast<TImageList*>(form->FindComponent("il"));
    ASSERT_EQ(read->Count(), 9);
    EXPECT_EQ(read->Width(), 8);
    EXPECT_EQ(read->Height(), 6);
    for (int i = 0; i < 9; ++i) {
        // a is the image written and b is the image read back.
        const TBitmap *a = source->Image(i), *b = read->Image(i);
        EXPECT_EQ(b->Transparent(), i != 4) << i;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // Transparency must match at every pixel, but colours are compared only where the
                // written pixel is opaque.
                ASSERT_EQ(Opaque(b, x, y), Opaque(a, x, y)) << i << " " << x << "," << y;
                if (Opaque(a, x, y)) {
                    ASSERT_EQ(b->Pixel(x, y), a->Pixel(x, y)) << i << " " << x << "," << y;
                }
            }
    }
}

TEST(ImageListData, AGlyphGivenAsBitmapDataIsTheButtonsPicture) {
    TBitmap glyph(6, 3);
    // A 6 by 3 glyph with a red left half and a lime right half.
    Draw(glyph, [](TCanvas* c) {
        c->Brush()->SetColor(clRed);
        c->FillRect(Rect(0, 0, 3, 3));
        c->Brush()->SetColor(clLime);
        c->FillRect(Rect(3, 0, 6, 3));
    });
    TOwnedPtr<TForm> form(New<TForm>(nullptr));
    ReadComponentResource(form.get(),
                          ResourceWith("btn", "TBitBtn",
                                       "    Glyph.Data = " + BinaryValueText(glyph.DataBytes(), "      ") +
                                           "\n    NumGlyphs = 2\n"),
                          "glyph.dfm");
    auto* btn = dynamic_cast<TBitBtn*>(form->FindComponent("btn"));
    ASSERT_NE(btn, nullptr);
    // The button's glyph must hold the same pixels as the bitmap whose data was written.
    EXPECT_TRUE(btn->Glyph()->SamePixels(glyph));
    EXPECT_EQ(btn->NumGlyphs(), 2);
}

// Malformed data fails the read with the property named and leaves the list as it was.
TEST(ImageListData, MalformedDataIsAnErrorNamingTheProperty) {
    TOwnedPtr<TImageList> source(New<TImageList>(nullptr));
    source->SetWidth(4);
    source->SetHeight(4);
    // An 8 by 4 all-black bitmap added masked with black fills two 4 by 4 images.
    TBitmap b(8, 4);
    Draw(b, [](TCanvas* c) {
        c->Brush()->SetColor(clBlack);
        c->FillRect(Rect(0, 0, 8, 4));
    });
    source->AddMasked(&b, clBlack); // two images, all transparent: image and mask are written
    const std::vector<uint8_t> good = source->ImagesData();
    // The "header only" case cuts the data at byte 28, so the first bitmap starts there; its
    // length is the three bytes at 30..32 read little-endian, so bytes 0x36, 0x01, 0x00 would
    // place the mask at 28 + 310 = 338.
    const size_t firstFile = 28, maskFile = 28 + (good[30] | good[31] << 8 | good[32] << 16);
    // Each case changes one thing in its own copy of the good data, so no change reaches another
    // case.
    auto with = [&](const std::function<void(std::vector<uint8_t>&)>& change) {
        std::vector<uint8_t> d = good;
        change(d);
        return d;
    };
    // Each case pairs a name, used in failure messages, with the data to be read as the Bitmap
    // property.
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"empty", {}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 28)},
        {"not an image list", with([](auto& d) { d[0] = 'X'; })},
        {"zero image width", with([](auto& d) { d[10] = d[11] = 0; })},
        {"more images than the bitmap holds", with([](auto& d) { d[4] = 3; })},
        {"negative count", with([](auto& d) { d[5] = 0x80; })},
        {"bitmap length past the end", with([&](auto& d) { d[firstFile + 4] = 0x7F; })},
        {"mask cut short",
         std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(maskFile) + 40)},
        {"mask of another size", with([&](auto& d) { d[maskFile + 18] = 9; })},
    };
    for (const Case& c : cases) {
        TOwnedPtr<TForm> form(New<TForm>(nullptr));
        // The list already holds one 16 by 16 image, so a failed read can be checked to have left
        // Count at 1 and Width at 16.
        auto* il = New<TImageList>(form.get());
        il->SetName("il");
        TBitmap one(16, 16);
        il->Add(&one);
        try {
            // The text is applied onto the existing form, whose list il already exists, and the
            // read must throw.
            ApplyResourceOverlay(form.get(),
                                 "object frm: TForm\n  object il: TImageList\n    Bitmap = " +
                                     BinaryValueText(c.data, "      ") + "\n  end\nend\n",
                                 "bad.dfm");
            // Reached only if the read took the bad data without an error.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EFormResourceError& e) {
            EXPECT_EQ(e.Property(), "il.Bitmap") << c.what;
            EXPECT_NE(e.Reason().find("not valid"), std::string::npos) << c.what << ": " << e.Message();
        }
        EXPECT_EQ(il->Count(), 1) << c.what;
        EXPECT_EQ(il->Width(), 16) << c.what;
    }
    // Data for a property nothing stores, and an odd number of digits.
    for (auto [text, reason] : {std::pair{"    Pixels = { 00 }\n", "does not exist"},
                                std::pair{"    Bitmap = { 494 }\n", "odd number"}}) {
        TOwnedPtr<TForm> form(New<TForm>(nullptr));
        try {
            ReadComponentResource(form.get(), ResourceWith("il", "TImageList", text), "bad.dfm");
            ADD_FAILURE() << reason;
        } catch (const EFormResourceError& e) {
            EXPECT_NE(e.Message().find(reason), std::string::npos) << e.Message();
        }
    }
}

TEST(BitmapCanvas, PolygonAndEllipseFillInsideAndOutlineWithThePen) {
    TBitmap b(20, 20);
    Draw(b, [](TCanvas* c) {
        c->Brush()->SetColor(clWhite);
        c->FillRect(Rect(0, 0, 20, 20));
        c->Pen()->SetColor(clBlack);
        c->Brush()->SetColor(clYellow);
        // For the triangle (1,1), (9,1), (1,9), a pixel lies inside when x + y is below 10: (3,3)
        // gives 6 and lies inside, while (7,7) gives 14 and lies outside.
        c->Polygon({Point(1, 1), Point(9, 1), Point(1, 9)});
        c->Brush()->SetColor(clAqua);
        // The ellipse is centred near (15,15); the rectangle's corner (10,10) lies outside the
        // curve.
        c->Ellipse(Rect(10, 10, 20, 20));
    });
    EXPECT_EQ(b.Pixel(3, 3), clYellow);  // inside the triangle
    EXPECT_EQ(b.Pixel(7, 7), clWhite);   // beyond its slanted side
    EXPECT_EQ(b.Pixel(1, 5), clBlack);   // its outline
    EXPECT_EQ(b.Pixel(9, 1), clBlack);   // a corner
    EXPECT_EQ(b.Pixel(15, 15), clAqua);  // the ellipse's middle
    EXPECT_EQ(b.Pixel(15, 10), clBlack); // its top edge
    EXPECT_EQ(b.Pixel(10, 10), clWhite); // the corner of its rectangle stays
    // (5,15) lies outside both shapes, so it keeps the white background.
    EXPECT_EQ(b.Pixel(5, 15), clWhite);
}

// A clear pen or a clear brush leaves its part of every shape undrawn, whatever the shape.
TEST(BitmapCanvas, AClearPenOrBrushLeavesItsPartUndrawn) {
    const struct {
        const char* name;
        std::function<void(TCanvas*)> draw;
        // Each shape also names one of its outline pixels and one pixel within it.
        TPoint edge, inside; // a pixel of the outline and one within it
    } shapes[] = {
        {"rectangle", [](TCanvas* c) { c->Rectangle(Rect(2, 2, 12, 12)); }, Point(2, 6), Point(6, 6)},
        {"ellipse", [](TCanvas* c) { c->Ellipse(Rect(2, 2, 12, 12)); }, Point(7, 2), Point(7, 7)},
        {"polygon",
         [](TCanvas* c) {
             c->Polygon({Point(2, 2), Point(11, 2), Point(11, 11), Point(2, 11)});
         },
         Point(2, 6), Point(6, 6)},
    };
    for (const auto& shape : shapes)
        for (const bool clearPen : {false, true}) {
            SCOPED_TRACE(std::string(shape.name) + (clearPen ? ", clear pen" : ", clear brush"));
            // A fresh bitmap is expected to start white, since untouched pixels are checked
            // against clWhite.
            TBitmap b(14, 14);
            Draw(b, [&](TCanvas* c) {
                c->Pen()->SetColor(clRed);
                c->Pen()->SetStyle(clearPen ? psClear : psSolid);
                c->Brush()->SetColor(clBlue);
                c->Brush()->SetStyle(clearPen ? bsSolid : bsClear);
                shape.draw(c);
            });
            // With a clear pen the blue fill reaches the outline pixel as well; with a clear brush
            // only the red outline is drawn.
            EXPECT_EQ(b.Pixel(shape.edge.X, shape.edge.Y), clearPen ? clBlue : clRed);
            EXPECT_EQ(b.Pixel(shape.inside.X, shape.inside.Y), clearPen ? clBlue : clWhite);
            // Pixel (0,0) lies outside every shape, so drawing must not reach it.
            EXPECT_EQ(b.Pixel(0, 0), clWhite);
        }
    // Lines and fills: a clear pen draws no line, a clear brush fills nothing; the pen still moves.
    TBitmap b(8, 8);
    Draw(b, [](TCanvas* c) {
        c->Pen()->SetStyle(psClear);
        c->MoveTo(0, 1);
        c->LineTo(7, 1);
        // LineTo with a clear pen draws nothing yet still moves the pen position to its end point.
        EXPECT_EQ(c->PenPos().X, 7);
        c->Brush()->SetStyle(bsClear);
        c->FillRect(Rect(0, 3, 8, 8));
    });
    EXPECT_EQ(b.Pixel(3, 1), clWhite);
    // Neither the clear-pen line nor the clear-brush fill changed any pixel.
    EXPECT_EQ(b.Pixel(3, 5), clWhite);
}

} // namespace
} // namespace rt
