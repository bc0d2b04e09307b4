// Draws the option form's scheme and tool images and prints them as form-resource declarations of two
// image lists, ready for the form file:
//   ImageList1 (18 pixels): 0 scheme, 1 save, 2 open, 3 delete, 4 view style, 5 OK and close,
//                           6 OK and stay open (the OK drop-down menu's items)
//   ImageList2 (24 pixels): 0 scheme (large icons of the scheme list)
// Usage: kvx-images [indent]          (indent: spaces before "object", default 2)
//        kvx-images glyphs [indent]   the two OK pictures as bitmap-button glyphs instead: btnOK02
//                                     (close after processing), btnOK01 (stay open)
#include "ui/FormResourceParser.h"
#include "ui/ImgList.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using namespace rt;

constexpr TColor Key = clFuchsia; // transparent

struct Pen {
    TCanvas* C;
    void Color(TColor pen, TColor brush) {
        C->Pen()->SetColor(pen);
        C->Brush()->SetColor(brush);
    }
    void Line(int x1, int y1, int x2, int y2) {
        C->MoveTo(x1, y1);
        C->LineTo(x2, y2);
        C->SetPixel(x2, y2, C->Pen()->Color());
    }
};

// A clipboard holding a ticked list: a condition scheme. Drawn on a grid of s pixels.
void DrawScheme(Pen& p, int s) {
    auto at = [s](int v) { return v * s / 18; };
    p.Color(clBlack, TColor(0x2060A0)); // brown board
    p.C->Rectangle(Rect(at(2), at(2), at(16), at(18)));
    p.Color(clGray, clWhite);
    p.C->Rectangle(Rect(at(4), at(4), at(14), at(16)));
    p.Color(clBlack, clSilver); // clip
    p.C->Rectangle(Rect(at(6), at(1), at(12), at(4)));
    for (int row = 0; row < 3; ++row) {
        int y = at(7 + 3 * row);
        p.Color(clGreen, clGreen);
        p.C->FillRect(Rect(at(5), y - 1, at(5) + std::max(2, s / 9), y + 1));
        p.Color(clNavy, clNavy);
        p.Line(at(8), y, at(13) - 1, y);
    }
}

// Diskette.
void DrawSave(Pen& p) {
    p.Color(clBlack, clNavy);
    p.C->Rectangle(Rect(1, 1, 17, 17));
    p.Color(clBlack, clWhite); // label
    p.C->Rectangle(Rect(4, 2, 14, 9));
    p.Color(clSilver, clSilver);
    p.Line(6, 4, 11, 4);
    p.Line(6, 6, 11, 6);
    p.Color(clBlack, clSilver); // shutter
    p.C->Rectangle(Rect(5, 11, 13, 17));
    p.Color(clNavy, clNavy);
    p.C->FillRect(Rect(6, 12, 8, 16));
}

// Open folder.
void DrawOpen(Pen& p) {
    p.Color(clBlack, TColor(0x00C0FF));
    p.C->Polygon({Point(1, 4), Point(6, 4), Point(7, 6), Point(15, 6), Point(15, 15), Point(1, 15)});
    p.Color(clBlack, clYellow);
    p.C->Polygon({Point(1, 15), Point(4, 9), Point(17, 9), Point(14, 15)});
}

// Red cross.
void DrawDelete(Pen& p) {
    p.Color(clRed, clRed);
    for (int d = 0; d < 3; ++d) {
        p.Line(3 + d, 3, 13 + d, 14);
        p.Line(13 + d, 3, 3 + d, 14);
    }
}

// Four small icons: the view style of the scheme list.
void DrawViewStyle(Pen& p) {
    for (int i = 0; i < 4; ++i) {
        int x = 2 + i % 2 * 8, y = 2 + i / 2 * 8;
        p.Color(clNavy, i == 0 ? clBlue : clAqua);
        p.C->Rectangle(Rect(x, y, x + 6, y + 6));
    }
}

void DrawTick(Pen& p) {
    p.Color(clGreen, clGreen);
    for (int d = 0; d < 3; ++d) {
        p.Line(1, 7 + d, 5, 11 + d);
        p.Line(5, 11 + d, 12, 2 + d);
    }
}

// Tick, and an arrow leaving through a door: OK, then close.
void DrawOkClose(Pen& p) {
    DrawTick(p);
    p.Color(clMaroon, clMaroon); // door frame
    p.Line(16, 9, 16, 17);
    p.Color(clRed, clRed);
    p.Line(9, 13, 15, 13);
    p.Line(9, 14, 15, 14);
    p.C->Polygon({Point(13, 10), Point(17, 13), Point(13, 17)});
}

// Tick, and a window that stays: OK, stay open.
void DrawOkStay(Pen& p) {
    DrawTick(p);
    p.Color(clNavy, clWhite);
    p.C->Rectangle(Rect(9, 9, 18, 18));
    p.Color(clNavy, clNavy);
    p.C->FillRect(Rect(9, 9, 18, 11)); // title bar
}

void Add(TCustomImageList& list, const std::function<void(Pen&)>& draw) {
    TBitmap bmp(list.Width(), list.Height());
    bmp.Canvas()->Brush()->SetColor(Key);
    bmp.Canvas()->FillRect(Rect(0, 0, list.Width(), list.Height()));
    Pen p{bmp.Canvas()};
    draw(p);
    list.AddMasked(&bmp, Key);
}

void Print(const std::string& name, TCustomImageList& list, const std::string& indent) {
    std::printf("%sobject %s: TImageList\n", indent.c_str(), name.c_str());
    std::printf("%s  Height = %d\n%s  Width = %d\n", indent.c_str(), list.Height(), indent.c_str(),
                list.Width());
    std::printf("%s  Bitmap = %s\n", indent.c_str(),
                BinaryValueText(list.ImagesData(), indent + "    ").c_str());
    std::printf("%send\n", indent.c_str());
}

void PrintGlyph(const std::string& name, const std::function<void(Pen&)>& draw, const std::string& indent) {
    TBitmap bmp(18, 18);
    bmp.Canvas()->Brush()->SetColor(Key); // the bottom-left pixel: the glyph's transparent colour
    bmp.Canvas()->FillRect(Rect(0, 0, 18, 18));
    Pen p{bmp.Canvas()};
    draw(p);
    std::printf("%sobject %s: TBitBtn\n", indent.c_str(), name.c_str());
    std::printf("%s  Glyph.Data = %s\n", indent.c_str(),
                BinaryValueText(bmp.DataBytes(), indent + "    ").c_str());
    std::printf("%send\n", indent.c_str());
}

} // namespace

int main(int argc, char** argv) {
    const bool glyphs = argc > 1 && std::string(argv[1]) == "glyphs";
    const int indentArg = glyphs ? 2 : 1;
    std::string indent(argc > indentArg ? static_cast<size_t>(std::max(0, std::atoi(argv[indentArg]))) : 2,
                       ' ');
    if (glyphs) {
        PrintGlyph("btnOK02", DrawOkClose, indent);
        PrintGlyph("btnOK01", DrawOkStay, indent);
        return 0;
    }
    auto* small = New<TImageList>(nullptr);
    small->SetWidth(18);
    small->SetHeight(18);
    Add(*small, [](Pen& p) { DrawScheme(p, 18); });
    Add(*small, DrawSave);
    Add(*small, DrawOpen);
    Add(*small, DrawDelete);
    Add(*small, DrawViewStyle);
    Add(*small, DrawOkClose);
    Add(*small, DrawOkStay);
    auto* large = New<TImageList>(nullptr);
    large->SetWidth(24);
    large->SetHeight(24);
    Add(*large, [](Pen& p) { DrawScheme(p, 24); });
    Print("ImageList1", *small, indent);
    Print("ImageList2", *large, indent);
    small->Free();
    large->Free();
    return 0;
}
