#pragma once
// The glyph speed button: a speed button whose picture is a numbered glyph of the shared glyph library
// (AcResD5.so, linked with the module).
#include "ui/Buttons.h"

namespace kvx {

// Messages of the glyph button's failures, shown as they stand.
inline constexpr const char* GlyphReadError = "读取 BMP 发生错误";

class TGSpeedButton : public rt::TSpeedButton {
    KVRT_CLASS(TGSpeedButton, rt::TSpeedButton)
public:
    explicit TGSpeedButton(rt::TComponent* AOwner);

    // Setting a number shows it as the caption until the library's picture replaces it; 0 or a number
    // the library does not hold clears the glyph and leaves the number visible.
    int GlyphIndex() const { return FGlyphIndex; }
    void SetGlyphIndex(int v);
    // Stored only.
    int HintIndex() const { return FHintIndex; }
    void SetHintIndex(int v) { FHintIndex = v; }

private:
    int FGlyphIndex = 0;
    int FHintIndex = 0;
};

} // namespace kvx
