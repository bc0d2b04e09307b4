/*
 * Common base of the program's forms. On create it clears IME names and switches fonts for code
 * page 437, and in some editions it widens single glyphs into two-state strips. On show it applies
 * the language files and converts the texts once. Code pages, message boxes and language texts go
 * through QvConverter and LangController, with fixed defaults when either is missing. The glyph
 * helpers build a disabled image beside the normal one, and TfrmRunningWinC is a busy window with
 * an animation.
 */
#include "framework/QVForm.h"

#include "kvx/Edition.h"
#include "rtti/PropInfo.h"
#include "rtti/Publish.h"
#include "rtti/StdIdents.h"
#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/Graphics.h"
#include "ui/StdCtrls.h"

#include <memory>
#include <vector>

namespace kvx {

KVRT_PUBLISHED(TQVForm) {
    P.Field("QvConverter", &TQVForm::QvConverter);
    P.Field("LangController", &TQVForm::LangController);
    P.Method<&TQVForm::FormCreate>("FormCreate");
    P.Method<&TQVForm::FormShow>("FormShow");
}

TQVForm::TQVForm(rt::TComponent* AOwner) : rt::TForm(AOwner) {}

namespace {

// The buttons of a component whose glyph becomes two-state.
std::vector<std::pair<rt::TBitmap*, std::function<void(int)>>> GlyphsOf(rt::TComponent* c) {
    if (auto* speed = dynamic_cast<rt::TSpeedButton*>(c))
        return {{speed->Glyph(), [speed](int n) { speed->SetNumGlyphs(n); }}};
    if (auto* bitBtn = dynamic_cast<rt::TBitBtn*>(c))
        return {{bitBtn->Glyph(), [bitBtn](int n) { bitBtn->SetNumGlyphs(n); }}};
    return {};
}

int NumGlyphsOf(rt::TComponent* c) {
    if (auto* speed = dynamic_cast<rt::TSpeedButton*>(c)) return speed->NumGlyphs();
    if (auto* bitBtn = dynamic_cast<rt::TBitBtn*>(c)) return bitBtn->NumGlyphs();
    return 0;
}

} // namespace

void TQVForm::FormCreate(rt::TObject*) {
    // Both flags are reset so that each created form converts its texts and translates when shown.
    FTextsConverted = false;
    FTranslateOnShow = true;
    const bool english = GetLangCodePage() == "437";
    for (int i = 0; i < ComponentCount(); ++i) {
        rt::TComponent* c = Components(i);
        // Every component with a string ImeName property gets it cleared.
        if (const rt::TPropInfo* ime = rt::GetPropInfo(c, "ImeName"); ime && ime->Kind() == rt::tkLString)
            rt::SetStrProp(c, ime, "");
        if (english && TCodeConverter::HasPropOfType(c, "Font", "TFont")) {
            // Code page 437 switches every component with a TFont Font to charset 134 and Tahoma.
            rt::SetPropPath(c, "Font.Charset", "134");
            rt::SetPropPath(c, "Font.Name", "Tahoma");
        }
        if constexpr (edition::TwoStateGlyphs) {
            // Only a button with exactly one glyph is widened, so running this again leaves a
            // two-glyph button alone.
            if (NumGlyphsOf(c) == 1)
                for (auto& [glyph, setNumGlyphs] : GlyphsOf(c)) {
                    if (!glyph || glyph->Empty()) continue;
                    MakeTwoStateGlyph(glyph);
                    setNumGlyphs(2);
                }
        }
    }
}

void TQVForm::FormShow(rt::TObject*) {
    if (FTranslateOnShow) ApplyLanguage(this, true);
    // Conversion runs after the language files are applied, and ConvertFormTexts does it only once
    // per FormCreate.
    ConvertFormTexts();
}

void TQVForm::ApplyLanguage(rt::TComponent* Target, bool WithAncestors) {
    if (LangController) ApplyLanguageFiles(*LangController, Target, WithAncestors, rt::TForm::ClassInfo());
}

void TQVForm::ApplyLanguageOwn(rt::TComponent* Target, bool WithAncestors) {
    if (LangController) ApplyLanguageFiles(*LangController, Target, WithAncestors, TQVForm::ClassInfo());
}

void TQVForm::ConvertFormTexts() {
    if (FTextsConverted) return;
    if (QvConverter) QvConverter->ConvertForm(this, true);
    FTextsConverted = true;
}

int TQVForm::ShowMsg(const std::string& Text, rt::TMsgDlgType DlgType, rt::TMsgDlgButtons Buttons) {
    // Without a converter no box is shown and 0 is returned.
    return QvConverter ? QvConverter->ShowConvertedMessage(Text, DlgType, Buttons) : 0;
}

std::string TQVForm::GetSysCodePage() const {
    return QvConverter ? QvConverter->SysCodePage() : "936";
}

std::string TQVForm::GetLangCodePage() const {
    return QvConverter ? QvConverter->UICodePage() : "936";
}

int TQVForm::GetScreenConversion() const {
    return QvConverter ? QvConverter->UIConvertMode() : 0;
}

void TQVForm::GetLangText(const std::string& Package, const std::string& Ident, std::string& Value,
                          bool ConvertDefault, const std::string& Default) const {
    std::string fallback = Default;
    // The default is converted to the screen's code page only when asked and when a converter
    // exists.
    if (ConvertDefault && QvConverter) fallback = rt::VarToStr(QvConverter->ToUI(rt::Variant(Default)));
    const bool server = LangController && LangController->DesignType() == dtServer;
    Value = kvx::GetLangText(server, Package, Ident, fallback);
}

// ---- Glyphs.

rt::TBitmap* MakeDisabledImage(rt::TBitmap* Source) {
    const int w = Source->Width();
    const int h = Source->Height();
    // The source itself is switched to 24 bits per pixel before it is read.
    Source->SetPixelFormat(rt::pf24bit);
    const int32_t t = rt::ColorToRGB(Source->TransparentColor());
    std::vector<bool> marked(static_cast<size_t>(w) * h, false);
    auto at = [&](int x, int y) { return rt::ColorToRGB(Source->Pixel(x, y)); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int32_t p = at(x, y);
            if (p == t) continue;
            // A pixel is marked when it is dark, with a channel sum below 384: (10, 20, 30) sums
            // to 60. A lighter pixel is marked only when it is next to a transparent one.
            // Neighbours clamp at the border, so an edge pixel compares with itself on that side.
            const int sum = (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF);
            bool mark = sum < 384;
            if (!mark)
                mark = at(x, std::max(y - 1, 0)) == t || at(x, std::min(y + 1, h - 1)) == t ||
                       at(std::max(x - 1, 0), y) == t || at(std::min(x + 1, w - 1), y) == t;
            marked[static_cast<size_t>(y) * w + x] = mark;
        }
    auto* result = new rt::TBitmap;
    result->SetPixelFormat(rt::pf24bit);
    result->SetWidth(w);
    result->SetHeight(h);
    const auto face = static_cast<rt::TColor>(rt::ColorToRGB(rt::clBtnFace));
    const auto highlight = static_cast<rt::TColor>(rt::ColorToRGB(rt::clBtnHighlight));
    const auto shadow = static_cast<rt::TColor>(rt::ColorToRGB(rt::clBtnShadow));
    // The result is painted in three passes: a face fill, the highlight shifted one pixel right
    // and down, then the shadow on the marked pixels, so the shadow wins where they overlap.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) result->SetPixel(x, y, face);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (marked[static_cast<size_t>(y) * w + x] && x + 1 < w && y + 1 < h)
                result->SetPixel(x + 1, y + 1, highlight);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (marked[static_cast<size_t>(y) * w + x]) result->SetPixel(x, y, shadow);
    // The caller owns the returned bitmap.
    return result;
}

void MakeTwoStateGlyph(rt::TBitmap* Glyph) {
    if (!Glyph || Glyph->Empty()) return;
    // The disabled image is made before the width changes, from the original size.
    const std::unique_ptr<rt::TBitmap> disabled(MakeDisabledImage(Glyph));
    const int w = Glyph->Width();
    const int h = Glyph->Height();
    // Pixels are copied out first because the whole widened bitmap is filled with the transparent
    // colour next.
    std::vector<rt::TColor> copy;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) copy.push_back(Glyph->Pixel(x, y));
    const rt::TColor t = Glyph->TransparentColor();
    // A 16 by 16 glyph becomes 32 by 16, with the normal image on the left and the disabled image
    // on the right.
    Glyph->SetWidth(w * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 2; ++x) Glyph->SetPixel(x, y, t);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Glyph->SetPixel(x, y, copy[static_cast<size_t>(y) * w + x]);
            Glyph->SetPixel(w + x, y, disabled->Pixel(x, y));
        }
}

// ---- Busy window.

KVRT_PUBLISHED(TfrmRunningWinC) {
    P.Field("Label1", &TfrmRunningWinC::Label1);
    P.Field("Animate1", &TfrmRunningWinC::Animate1);
}

void TfrmRunningWinC::SetAnimating(bool Value) {
    // Without the animation component this does nothing.
    if (Animate1) Animate1->SetActive(Value);
}

} // namespace kvx
