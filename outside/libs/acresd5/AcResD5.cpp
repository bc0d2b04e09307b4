// Glyphs drawn in code: 16x16 pictures, each followed by its greyed (disabled) copy.
#include "contracts/AcResD5.h"

#include "ui/Graphics.h"

#include <vector>

// Gives the exported functions default visibility so the library exports them.
#define ACRES_EXPORT __attribute__((visibility("default")))

namespace {

using namespace rt;

constexpr int Size = 16;
// Ids 1 to MaxId are accepted; only 4, 8, 9, 47, 63 and 81 have their own picture, the rest draw a
// sheet.
constexpr int MaxId = 81;
constexpr TColor Background = clOlive; // transparent: the bottom-left pixel

struct Brushes {
    TCanvas* C;
    void Pen(TColor c) { C->Pen()->SetColor(c); }
    void Fill(TColor c) { C->Brush()->SetColor(c); }
    void Line(int x1, int y1, int x2, int y2) {
        C->MoveTo(x1, y1);
        C->LineTo(x2, y2);
        // The end pixel is set as well, so Line(2, 3, 6, 3) colours x 2 through 6.
        C->SetPixel(x2, y2, C->Pen()->Color());
    }
};

// Magnifier: the look-up glyph.
void DrawLookup(Brushes& b) {
    b.Pen(clNavy);
    b.Fill(clAqua);
    b.C->Ellipse(Rect(2, 1, 11, 10));
    b.Pen(clMaroon);
    // Two strokes one pixel apart make the handle two pixels wide.
    for (int i = 0; i < 2; ++i) b.Line(9 + i, 9, 14 + i, 14);
}

// Three dots: the ellipsis of a dialog button.
void DrawEllipsis(Brushes& b) {
    b.Pen(clBlack);
    b.Fill(clBlack);
    for (int x : {3, 7, 11}) b.C->FillRect(Rect(x, 10, x + 2, 12));
}

// Open folder.
void DrawFolder(Brushes& b) {
    b.Pen(clBlack);
    b.Fill(clYellow);
    b.C->Rectangle(Rect(1, 4, 14, 14));
    b.Fill(TColor(0x00C0FF));
    b.C->Polygon({Point(1, 13), Point(4, 7), Point(15, 7), Point(13, 13)});
    b.Line(2, 3, 6, 3);
}

// Diskette: save.
void DrawSave(Brushes& b) {
    b.Pen(clBlack);
    b.Fill(clNavy);
    b.C->Rectangle(Rect(1, 1, 15, 15));
    b.Fill(clWhite);
    b.C->Rectangle(Rect(4, 2, 12, 8));
    b.Fill(clSilver);
    b.C->Rectangle(Rect(5, 10, 11, 15));
}

// Green tick: confirm.
void DrawTick(Brushes& b) {
    b.Pen(clGreen);
    // Each stroke is drawn twice, one pixel lower, for a two-pixel line.
    for (int d = 0; d < 2; ++d) {
        b.Line(2, 8 + d, 6, 12 + d);
        b.Line(6, 12 + d, 13, 3 + d);
    }
}

// Red cross: cancel or delete.
void DrawCross(Brushes& b) {
    b.Pen(clRed);
    for (int d = 0; d < 2; ++d) {
        b.Line(3 + d, 3, 12 + d, 12);
        b.Line(12 + d, 3, 3 + d, 12);
    }
}

// Any other number: a framed sheet of paper.
void DrawSheet(Brushes& b) {
    b.Pen(clGray);
    b.Fill(clWhite);
    b.C->Rectangle(Rect(3, 1, 13, 15));
    b.Pen(clSilver);
    for (int y = 4; y < 13; y += 3) b.Line(5, y, 10, y);
}

void DrawGlyph(Brushes& b, int id) {
    switch (id) {
    case 4:
        DrawLookup(b);
        break;
    case 8:
        DrawEllipsis(b);
        break;
    case 9:
        DrawFolder(b);
        break;
    case 47:
        DrawSave(b);
        break;
    case 63:
        DrawTick(b);
        break;
    case 81:
        DrawCross(b);
        break;
    default:
        DrawSheet(b);
        break;
    }
}

} // namespace

extern "C" {

ACRES_EXPORT int GetMaxBmpID() {
    return MaxId;
}

ACRES_EXPORT bool LoadBmp(TBitmap* bitmap, int id) {
    // A null bitmap or an id outside 1..MaxId, e.g. 0 or 82, answers false.
    if (!bitmap || id < 1 || id > MaxId) return false;
    try {
        TBitmap image(Size, Size);
        TCanvas* c = image.Canvas();
        c->Brush()->SetColor(Background);
        // Filling with Background first makes every undrawn pixel the transparent colour.
        c->FillRect(Rect(0, 0, Size, Size));
        Brushes b{c};
        DrawGlyph(b, id);
        // Normal image on the left, greyed copy on the right.
        TBitmap glyph(Size * 2, Size);
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                TColor p = image.Pixel(x, y);
                glyph.SetPixel(x, y, p);
                // Every drawn pixel becomes gray in the right half, keeping the shape, while
                // background stays background so both halves share one transparent colour.
                glyph.SetPixel(Size + x, y, p == Background ? Background : clGray);
            }
        bitmap->Assign(&glyph);
        return true;
    } catch (...) {
        return false;
    }
}
}
