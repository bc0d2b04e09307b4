#pragma once
// The painter of a bitmap's canvas: no backend paints there, so the shapes are rasterised into the
// bitmap's pixels here. Texts are measured by the backend but not drawn into bitmaps; pen widths other
// than 1 draw as 1.
#include "ui/Peers.h"

namespace rt {

class TBitmapPainter : public TPainter {
public:
    explicit TBitmapPainter(TBitmap& bitmap) : FBitmap(bitmap) {}

    // Every pixel from one point towards the other, the end point excluded.
    void Line(TPoint from, TPoint to, const TPaintStyle& style) override;
    // The brush inside, then the pen's one-pixel frame on the rectangle's edge.
    void Rectangle(const TRect& rect, const TPaintStyle& style) override;
    void FillRect(const TRect& rect, const TPaintStyle& style) override;
    // The pixels whose centre lies inside the inscribed ellipse; those with a neighbour outside form the
    // outline.
    void Ellipse(const TRect& rect, const TPaintStyle& style) override;
    // Even-odd fill of the pixels whose centre lies inside, then the outline through every corner.
    void Polygon(const std::vector<TPoint>& points, const TPaintStyle& style) override;
    void Draw(int x, int y, const TBitmap& bitmap) override;
    void CopyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect) override;

private:
    TBitmap& FBitmap;
};

} // namespace rt
