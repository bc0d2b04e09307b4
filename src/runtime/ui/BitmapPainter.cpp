/*
 * Rasterises painter shapes straight into a bitmap's pixels through SetPixel, turning style
 * colours into RGB first. Lines step with integer error terms, while ellipses and polygons test
 * each pixel's centre. Rectangle, Polygon and Draw build on FillRect, Line and CopyRect.
 */
#include "ui/BitmapPainter.h"

#include "ui/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace rt {

namespace {

// clNone as pen colour means no outline at all.
bool HasPen(const TPaintStyle& style) {
    return style.PenColor != clNone;
}

TColor PenColor(const TPaintStyle& style) {
    return TColor(ColorToRGB(style.PenColor));
}

TColor BrushColor(const TPaintStyle& style) {
    return TColor(ColorToRGB(style.BrushColor));
}

} // namespace

void TBitmapPainter::Line(TPoint from, TPoint to, const TPaintStyle& style) {
    if (!HasPen(style)) return;
    const TColor c = PenColor(style);
    // dy is kept negative so that err = dx + dy balances both axes. From (0,0) to (3,1) the loop
    // sets (0,0), (1,0) and (2,1), then stops on reaching (3,1), which stays unset; equal end
    // points set nothing.
    const int dx = std::abs(to.X - from.X), dy = -std::abs(to.Y - from.Y);
    const int sx = from.X < to.X ? 1 : -1, sy = from.Y < to.Y ? 1 : -1;
    int err = dx + dy;
    for (int px = from.X, py = from.Y; px != to.X || py != to.Y;) {
        FBitmap.SetPixel(px, py, c);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            px += sx;
        }
        if (e2 <= dx) {
            err += dx;
            py += sy;
        }
    }
}

void TBitmapPainter::FillRect(const TRect& rect, const TPaintStyle& style) {
    // Paints whatever BrushClear says; Rectangle checks it before calling.
    const TColor c = BrushColor(style);
    for (int y = rect.Top; y < rect.Bottom; ++y)
        for (int x = rect.Left; x < rect.Right; ++x) FBitmap.SetPixel(x, y, c);
}

void TBitmapPainter::Rectangle(const TRect& rect, const TPaintStyle& style) {
    if (!style.BrushClear) FillRect(rect, style);
    if (!HasPen(style)) return;
    const TColor c = PenColor(style);
    // Right and Bottom are exclusive, so the frame lies on columns Left and Right - 1 and rows Top
    // and Bottom - 1, over the filled area.
    for (int x = rect.Left; x < rect.Right; ++x) {
        FBitmap.SetPixel(x, rect.Top, c);
        FBitmap.SetPixel(x, rect.Bottom - 1, c);
    }
    for (int y = rect.Top; y < rect.Bottom; ++y) {
        FBitmap.SetPixel(rect.Left, y, c);
        FBitmap.SetPixel(rect.Right - 1, y, c);
    }
}

void TBitmapPainter::Ellipse(const TRect& rect, const TPaintStyle& style) {
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    const double cx = (rect.Left + rect.Right) / 2.0, cy = (rect.Top + rect.Bottom) / 2.0;
    const double rx = rect.Width() / 2.0, ry = rect.Height() / 2.0;
    // A pixel counts when its centre, scaled by the two radii, falls within the unit circle.
    auto inside = [&](int x, int y) {
        const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
    };
    const bool fill = !style.BrushClear, outline = HasPen(style);
    const TColor brush = BrushColor(style), pen = PenColor(style);
    for (int y = rect.Top; y < rect.Bottom; ++y)
        for (int x = rect.Left; x < rect.Right; ++x) {
            if (!inside(x, y)) continue;
            // A pixel with any of its four neighbours outside is an edge pixel; without a pen it
            // takes the brush like the interior, and without a brush the interior is left as it
            // was.
            const bool edge =
                !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            if (edge && outline)
                FBitmap.SetPixel(x, y, pen);
            else if (fill)
                FBitmap.SetPixel(x, y, brush);
        }
}

void TBitmapPainter::Polygon(const std::vector<TPoint>& points, const TPaintStyle& style) {
    if (points.empty()) return;
    if (!style.BrushClear) {
        const TColor brush = BrushColor(style);
        int top = points[0].Y, bottom = points[0].Y;
        for (const TPoint& p : points) {
            top = std::min(top, p.Y);
            bottom = std::max(bottom, p.Y);
        }
        top = std::max(top, 0);
        bottom = std::min(bottom, FBitmap.Height() - 1);
        std::vector<double> crossings;
        for (int y = top; y <= bottom; ++y) {
            const double sy = y + 0.5;
            crossings.clear();
            for (size_t i = 0; i < points.size(); ++i) {
                const TPoint a = points[i], b = points[(i + 1) % points.size()];
                // Scan lines run through pixel centres (y + 0.5), which integer corners never
                // touch, so each edge that crosses the line counts once and horizontal edges are
                // skipped.
                if ((a.Y <= sy) == (b.Y <= sy)) continue;
                crossings.push_back(a.X + (sy - a.Y) * (b.X - a.X) / (b.Y - a.Y));
            }
            std::sort(crossings.begin(), crossings.end());
            // Sorted crossings pair up left to right (even-odd), and a pixel fills when its centre
            // x + 0.5 lies within a pair. Crossings at 1.2 and 4.0 start at ceil(0.7) = 1 and fill
            // pixels 1 to 3.
            for (size_t i = 0; i + 1 < crossings.size(); i += 2)
                for (int x = static_cast<int>(std::ceil(crossings[i] - 0.5));
                     x + 0.5 <= crossings[i + 1] && x < FBitmap.Width(); ++x)
                    if (x >= 0) FBitmap.SetPixel(x, y, brush);
        }
    }
    if (!HasPen(style)) return;
    TPoint from = points.back();
    for (const TPoint& p : points) {
        Line(from, p, style);
        from = p;
    }
    // Line leaves out its end point; setting the last corner here gives a one-point polygon its
    // pixel.
    FBitmap.SetPixel(points.back().X, points.back().Y, PenColor(style));
}

void TBitmapPainter::Draw(int x, int y, const TBitmap& bitmap) {
    CopyRect(Rect(x, y, x + bitmap.Width(), y + bitmap.Height()), bitmap,
             Rect(0, 0, bitmap.Width(), bitmap.Height()));
}

void TBitmapPainter::CopyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect) {
    // Only the overlap of the two sizes is copied.
    const int w = std::min(dest.Width(), sourceRect.Width());
    const int h = std::min(dest.Height(), sourceRect.Height());
    const bool transparent = source.Transparent();
    const TColor key = transparent ? TColor(ColorToRGB(source.TransparentColor())) : clNone;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TColor c = source.Pixel(sourceRect.Left + x, sourceRect.Top + y);
            // clNone pixels, and on a transparent source the pixels of its transparent colour
            // (compared as RGB), leave the destination unchanged.
            if (c == clNone || (transparent && c == key)) continue;
            FBitmap.SetPixel(dest.Left + x, dest.Top + y, c);
        }
}

} // namespace rt
