/*
 * Implements the glyph button: a number becomes the button's picture through LoadBmp of the glyph
 * library, and the number itself stays as the caption until a picture replaces it.
 */
#include "controls/GlyphButtons.h"

#include "contracts/AcResD5.h"
#include "ui/Dialogs.h"

#include <string>

namespace kvx {

using namespace rt;

KVRT_PUBLISHED(TGSpeedButton) {
    P.Property("GlyphIndex", &TGSpeedButton::GlyphIndex, &TGSpeedButton::SetGlyphIndex);
    P.Property("HintIndex", &TGSpeedButton::HintIndex, &TGSpeedButton::SetHintIndex);
}

TGSpeedButton::TGSpeedButton(TComponent* AOwner) : TSpeedButton(AOwner) {}

void TGSpeedButton::SetGlyphIndex(int v) {
    if (v == FGlyphIndex) return;
    FGlyphIndex = v;
    SetCaption(std::to_string(v));
    try {
        // An empty bitmap clears any earlier picture.
        if (v <= 0 || v > GetMaxBmpID()) {
            TBitmap empty;
            SetGlyph(&empty);
            return;
        }
        TBitmap glyph;
        if (LoadBmp(&glyph, v) && !glyph.Empty()) {
            SetGlyph(&glyph);
            SetCaption("");
            // A 32×16 glyph gives 2 images: normal and disabled. When LoadBmp fails, both the
            // number caption and the old picture stay.
            SetNumGlyphs(glyph.Width() / glyph.Height());
        }
    } catch (const std::exception&) {
        MessageDlg(GlyphReadError, mtError, TMsgDlgButtons{mbOK});
    }
}

} // namespace kvx
