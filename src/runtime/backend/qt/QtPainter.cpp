/*
 * Implements the painter that self-drawn controls draw through: each drawing call forwards to the
 * QPainter held in Target and does nothing while Target is null. PaintThroughCanvas supplies that
 * QPainter for the span of one paint event. It points the active painter at a QPainter on the
 * widget, delivers the model's paint of the control, then puts the previous target back. Shape
 * calls set pen and brush through Begin first. Text calls go through DrawText, which saves and
 * restores the painter's state around its clip, font and pen.
 */
#include "qt/QtPrivate.h"

#include "ui/Graphics.h"
#include "ui/Input.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace rt::qtui {

// Begin with line set clears the brush, since a line has no inside to fill.
void TQtPainter::Line(TPoint from, TPoint to, const TPaintStyle& style) {
    if (!Begin(style, true)) return;
    Target->drawLine(from.X, from.Y, to.X, to.Y);
}

void TQtPainter::Rectangle(const TRect& rect, const TPaintStyle& style) {
    if (!Begin(style, false)) return;
    // With a one-pixel pen, Qt's drawRect covers one pixel more than the size it is given, so one
    // is taken off to keep the outline inside rect: a rect starting at 0 with width 10 outlines
    // columns 0 to 9.
    Target->drawRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1);
}

void TQtPainter::FillRect(const TRect& rect, const TPaintStyle& style) {
    if (!Target) return;
    // Fills with the brush colour alone, whatever BrushClear says, and skips Begin, so the pen and
    // brush set by earlier calls stay as they were.
    Target->fillRect(rect.Left, rect.Top, rect.Width(), rect.Height(), ToQColor(style.BrushColor));
}

void TQtPainter::Ellipse(const TRect& rect, const TPaintStyle& style) {
    if (!Begin(style, false)) return;
    // As in Rectangle, one is taken off the size so the outline stays inside rect.
    Target->drawEllipse(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1);
}

void TQtPainter::Polygon(const std::vector<TPoint>& points, const TPaintStyle& style) {
    if (!Begin(style, false)) return;
    QPolygon poly;
    for (const TPoint& p : points) poly << QPoint(p.X, p.Y);
    Target->drawPolygon(poly);
}

void TQtPainter::TextOut(int x, int y, std::string_view text, const TFont& font, const TPaintStyle& style) {
    if (!Target) return;
    // A null QRect tells DrawText not to clip.
    DrawText(QRect(), x, y, text, font, style);
}

void TQtPainter::TextRect(const TRect& rect, int x, int y, std::string_view text, const TFont& font,
                          const TPaintStyle& style) {
    if (!Target) return;
    // The text is clipped to rect but still starts at x, y, which may lie outside it.
    DrawText(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), x, y, text, font, style);
}

void TQtPainter::Draw(int x, int y, const TBitmap& bitmap) {
    if (!Target || bitmap.Empty()) return;
    // A transparent bitmap leaves the pixels of its transparent colour undrawn, as the canvas does.
    const bool transparent = bitmap.Transparent();
    // The transparent colour goes through ColorToRGB before it is compared with the pixels; a
    // bitmap that is not transparent gets clNone as its key.
    const TColor key = transparent ? TColor(ColorToRGB(bitmap.TransparentColor())) : clNone;
    // Pixels are copied one by one into an ARGB image, so the transparent ones get alpha 0 and
    // drawImage leaves them out.
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
    for (int row = 0; row < bitmap.Height(); ++row)
        for (int col = 0; col < bitmap.Width(); ++col) {
            const TColor c = bitmap.Pixel(col, row);
            // A clNone pixel is left undrawn whether or not the bitmap is transparent.
            if (c == clNone || (transparent && c == key))
                image.setPixelColor(col, row, QColor(0, 0, 0, 0));
            else
                image.setPixelColor(col, row, ToQColor(c));
        }
    Target->drawImage(x, y, image);
}

bool TQtPainter::Begin(const TPaintStyle& style, bool line) {
    if (!Target) return false;
    Target->setPen(QPen(ToQColor(style.PenColor), style.PenWidth));
    // Lines never fill; shapes fill with BrushColor unless BrushClear is set.
    Target->setBrush(line || style.BrushClear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(style.BrushColor)));
    return true;
}

void TQtPainter::DrawText(const QRect& clip, int x, int y, std::string_view text, const TFont& font,
                          const TPaintStyle& style) {
    // save and restore keep the clip, font and pen local to this call, so the shape calls that
    // follow see the painter as it was.
    Target->save();
    if (!clip.isNull()) Target->setClipRect(clip);
    QFont f = ToQFont(font);
    Target->setFont(f);
    QFontMetrics metrics(f);
    const QString t = Q(text);
    if (!style.BrushClear)
        Target->fillRect(x, y, metrics.horizontalAdvance(t), metrics.height(), ToQColor(style.BrushColor));
    Target->setPen(ToQColor(font.Color()));
    // y is the top of the text, but drawText takes a baseline, so the ascent is added.
    Target->drawText(x, y + metrics.ascent(), t);
    Target->restore();
}

void PaintThroughCanvas(QWidget* widget, TControl& control) {
    TQtPainter* target = ActivePainter();
    if (!target) return;
    QPainter painter(widget);
    // The previous target is put back afterwards, so a paint event inside another one leaves the
    // outer QPainter in place.
    QPainter* saved = target->Target;
    target->Target = &painter;
    // Deliver runs the model's paint, which draws through this painter onto painter; exceptions
    // stay on this side of Qt's event loop.
    Deliver([&control] { input::Paint(&control); });
    target->Target = saved;
}

} // namespace rt::qtui
