/*
 * Qt peers for bitmap and speed buttons, both built on TButtonPeer, whose model glyph strip
 * GlyphIcon turns into a QIcon. Each peer applies its style right after Created, and again
 * whenever the model reports a style change; speed buttons also restyle on Resync and mirror Flat
 * and Down there. RegisterButtonsPeers maps the two model classes to these peers.
 */
#include "qt/QtPrivate.h"

#include "ui/Buttons.h"

#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

namespace rt::qtui {

namespace {

// Bitmap buttons: push buttons with their glyph.
class TBitBtnPeer : public TButtonPeer {
public:
    explicit TBitBtnPeer(TBitBtn& button) : TButtonPeer(button, new QPushButton), FButton(button) {}
    void Created() override {
        TButtonPeer::Created();
        StyleChanged();
    }
    void StyleChanged() override {
        const QIcon icon = GlyphIcon(FButton.Glyph(), FButton.NumGlyphs());
        Button()->setIcon(icon);
        // The first available size is the glyph's own pixel size, so Qt shows it unscaled.
        if (!icon.isNull()) Button()->setIconSize(icon.availableSizes().value(0));
    }

private:
    TBitBtn& FButton;
};

class TSpeedButtonPeer : public TButtonPeer {
public:
    explicit TSpeedButtonPeer(TSpeedButton& button) : TButtonPeer(button, new QToolButton), FButton(button) {
        Button()->setCheckable(true);
        Button()->setFocusPolicy(Qt::NoFocus);
    }
    void Created() override {
        TButtonPeer::Created();
        StyleChanged();
    }
    void StyleChanged() override {
        static_cast<QToolButton*>(Button())->setAutoRaise(FButton.Flat());
        const QIcon icon = GlyphIcon(FButton.Glyph(), FButton.NumGlyphs());
        Button()->setIcon(icon);
        // Without a glyph the button shows only its caption; with one, the caption beside the
        // picture.
        static_cast<QToolButton*>(Button())->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly
                                                                              : Qt::ToolButtonTextBesideIcon);
        ShowDown(FButton.Down());
    }

protected:
    void Resync() override { StyleChanged(); }

private:
    TSpeedButton& FButton;
};

} // namespace

QIcon GlyphIcon(const TBitmap* bitmap, int glyphCount) {
    if (!bitmap || bitmap->Empty()) return {};
    // The strip holds glyphCount glyphs side by side: a 64-wide bitmap with 4 glyphs gives
    // 16-pixel glyphs; a count of 0 or less counts as 1.
    const int w = bitmap->Width() / std::max(1, glyphCount);
    const int h = bitmap->Height();
    // A bitmap narrower than its glyph count leaves w at 0, so no icon.
    if (w <= 0) return {};
    // The bottom-left pixel's colour is transparent in every glyph, wherever it appears.
    const TColor transparent = bitmap->Pixel(0, h - 1);
    const auto picture = [&](int index) {
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Glyph index starts index*w pixels in: glyph 1 of 16-wide glyphs starts at x 16.
                const TColor c = bitmap->Pixel(index * w + x, y);
                image.setPixelColor(x, y, c == transparent ? QColor(Qt::transparent) : ToQColor(c));
            }
        return QPixmap::fromImage(image);
    };
    QIcon icon(picture(0));
    // A glyph with a second image shows that one while the button is disabled (without one, Qt grays the
    // first).
    if (glyphCount >= 2) icon.addPixmap(picture(1), QIcon::Disabled);
    return icon;
}

void RegisterButtonsPeers(TBackend& backend) {
    backend.RegisterPeerClass(TBitBtn::ClassInfo(), Make<TBitBtn, TBitBtnPeer>());
    backend.RegisterPeerClass(TSpeedButton::ClassInfo(), Make<TSpeedButton, TSpeedButtonPeer>());
}

} // namespace rt::qtui
