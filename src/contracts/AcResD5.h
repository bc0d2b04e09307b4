#pragma once
// The C contract of AcResD5.so, the glyph library the module links against.
//
// GetMaxBmpID answers the highest glyph number the library holds. LoadBmp fills the bitmap with glyph
// number id and answers true; the glyph is one or two square images side by side (normal, then
// disabled), so its width is a whole multiple of its height. A number outside 1..GetMaxBmpID, or a null
// bitmap, answers false and leaves the bitmap as it was.
namespace rt {
class TBitmap;
}

extern "C" {
int GetMaxBmpID();
bool LoadBmp(rt::TBitmap* bitmap, int id);
}
