/*
 * Implements the drawing tools, the canvas that routes drawing to a painter, and a bitmap that
 * keeps one 32-bit colour per pixel in memory and reads and writes Windows bitmap files. Fonts,
 * brushes and pens raise OnChange only when a setter really changes a value. A canvas turns its
 * pen and brush into a TPaintStyle for each call and hands the call to the painter it picks. A
 * bitmap creates its canvas on first use. Its pixels, format and transparency change through
 * setters that each end in Changed. A picture owns one bitmap and copies into it.
 */
#include "ui/Graphics.h"

#include "core/SysUtils.h"
#include "ui/Backend.h"
#include "ui/BitmapPainter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>

namespace rt {

KVRT_PUBLISHED(TGraphicsObject) {}

// --- TFont ---

KVRT_PUBLISHED(TFont) {
    // Size is published next to Height, but both read and write the same FHeight field.
    P.Property("Charset", &TFont::Charset, &TFont::SetCharset);
    P.Property("Color", &TFont::Color, &TFont::SetColor);
    P.Property("Height", &TFont::Height, &TFont::SetHeight);
    P.Property("Name", &TFont::Name, &TFont::SetName);
    P.Property("Pitch", &TFont::Pitch, &TFont::SetPitch);
    P.Property("Size", &TFont::Size, &TFont::SetSize);
    P.Property("Style", &TFont::Style, &TFont::SetStyle);
}

TFont::TFont() = default;

// Assigning an equal font returns early, so listeners are not notified. Any other source goes to
// the base class.
void TFont::Assign(const TPersistent* source) {
    if (auto* f = dynamic_cast<const TFont*>(source)) {
        if (*this == *f) return;
        FCharset = f->FCharset;
        FColor = f->FColor;
        FHeight = f->FHeight;
        FName = f->FName;
        FPitch = f->FPitch;
        FStyle = f->FStyle;
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}

bool TFont::operator==(const TFont& o) const {
    return FCharset == o.FCharset && FColor == o.FColor && FHeight == o.FHeight && FName == o.FName &&
           FPitch == o.FPitch && FStyle == o.FStyle;
}

// Shared by every setter below. Setting a field to its current value returns before Changed, so
// OnChange fires only on a real change.
#define KVRT_FONT_SETTER(Func, Field)                                                                        \
    if (Field == v) return;                                                                                  \
    Field = v;                                                                                               \
    Changed();

void TFont::SetCharset(TFontCharset v) {
    KVRT_FONT_SETTER(SetCharset, FCharset)
}
void TFont::SetColor(TColor v) {
    KVRT_FONT_SETTER(SetColor, FColor)
}
void TFont::SetHeight(int v) {
    KVRT_FONT_SETTER(SetHeight, FHeight)
}
void TFont::SetName(const std::string& v) {
    KVRT_FONT_SETTER(SetName, FName)
}
void TFont::SetPitch(TFontPitch v) {
    KVRT_FONT_SETTER(SetPitch, FPitch)
}
void TFont::SetStyle(TFontStyles v) {
    KVRT_FONT_SETTER(SetStyle, FStyle)
}

int TFont::Size() const {
    // Worked example: the default Height of -11 gives 11 * 72 / 96 = 8.25, which rounds to 8.
    return static_cast<int>(std::lround(-FHeight * 72.0 / 96.0));
}
void TFont::SetSize(int v) {
    // Worked example: SetSize(8) gives 8 * 96 / 72 = 10.67, which rounds to 11 and is stored as
    // -11. SetHeight then notifies only if the height differs.
    SetHeight(-static_cast<int>(std::lround(v * 96.0 / 72.0)));
}

// --- TBrush, TPen ---

KVRT_PUBLISHED(TBrush) {
    P.Property("Color", &TBrush::Color, &TBrush::SetColor);
    P.Property("Style", &TBrush::Style, &TBrush::SetStyle);
}

// Unlike TFont, there is no equality check here, so assigning an identical brush still raises
// OnChange.
void TBrush::Assign(const TPersistent* source) {
    if (auto* b = dynamic_cast<const TBrush*>(source)) {
        FColor = b->FColor;
        FStyle = b->FStyle;
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}
void TBrush::SetColor(TColor v) {
    KVRT_FONT_SETTER(SetColor, FColor)
}
void TBrush::SetStyle(TBrushStyle v){KVRT_FONT_SETTER(SetStyle, FStyle)}

KVRT_PUBLISHED(TPen) {
    P.Property("Color", &TPen::Color, &TPen::SetColor);
    P.Property("Style", &TPen::Style, &TPen::SetStyle);
    P.Property("Width", &TPen::Width, &TPen::SetWidth);
}

// Like TBrush, a matching pen source always raises OnChange, even when nothing differs.
void TPen::Assign(const TPersistent* source) {
    if (auto* p = dynamic_cast<const TPen*>(source)) {
        FColor = p->FColor;
        FStyle = p->FStyle;
        FWidth = p->FWidth;
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}
void TPen::SetColor(TColor v) {
    KVRT_FONT_SETTER(SetColor, FColor)
}
void TPen::SetStyle(TPenStyle v) {
    KVRT_FONT_SETTER(SetStyle, FStyle)
}
void TPen::SetWidth(int v) {
    KVRT_FONT_SETTER(SetWidth, FWidth)
}

#undef KVRT_FONT_SETTER

// --- TCanvas ---

KVRT_PUBLISHED(TCanvas) {}

TCanvas::TCanvas() : FFont(new TFont), FBrush(new TBrush), FPen(new TPen) {}

// A painter that writes pixels is created only for a non-null bitmap. A null bitmap leaves a
// canvas that falls through to the control or draws nothing.
TCanvas::TCanvas(TBitmap* bitmap) : TCanvas() {
    FBitmap = bitmap;
    if (bitmap) FBitmapPainter = std::make_unique<TBitmapPainter>(*bitmap);
}

TCanvas::~TCanvas() {
    FFont.reset();
    FBrush.reset();
    FPen.reset();
}

// Bitmap first, then control, then the shared no-op painter. A bitmap canvas never paints on a
// control, even if SetControl was called.
TPainter& TCanvas::Painter() const {
    if (FBitmapPainter) return *FBitmapPainter;
    if (FControl) return Backend().Painter(*FControl);
    static TPainter nowhere; // a canvas on neither a bitmap nor a control draws nothing
    return nowhere;
}

// Only a bitmap canvas can read pixels. A control canvas answers clNone for every point and
// ignores SetPixel.
TColor TCanvas::Pixel(int x, int y) const {
    return FBitmap ? FBitmap->Pixel(x, y) : clNone;
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    if (FBitmap) FBitmap->SetPixel(x, y, color);
}

// Built fresh for each drawing call from the current pen and brush. A psClear pen becomes PenColor
// clNone, and a bsClear brush sets BrushClear rather than changing the colour.
TPaintStyle TCanvas::PaintStyle() const {
    TPaintStyle s;
    s.PenColor = FPen->Style() == psClear ? clNone : FPen->Color();
    s.PenWidth = FPen->Width();
    s.BrushColor = FBrush->Color();
    s.BrushClear = FBrush->Style() == bsClear;
    return s;
}

void TCanvas::LineTo(int x, int y) {
    // The start point is captured before the pen position moves, so the line runs from the old
    // position to (x, y).
    const TPoint from = FPenPos;
    FPenPos = Point(x, y);
    Painter().Line(from, FPenPos, PaintStyle());
}

void TCanvas::Ellipse(const TRect& rect) {
    Painter().Ellipse(rect, PaintStyle());
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
    Painter().Polygon(points, PaintStyle());
}

void TCanvas::FillRect(const TRect& rect) {
    // A clear brush skips the painter entirely here. Rectangle, Ellipse and Polygon still call it
    // and pass BrushClear in the style.
    if (FBrush->Style() != bsClear) Painter().FillRect(rect, PaintStyle());
}

void TCanvas::Rectangle(const TRect& rect) {
    Painter().Rectangle(rect, PaintStyle());
}

void TCanvas::Draw(int x, int y, const TBitmap* source) {
    if (source) Painter().Draw(x, y, *source);
}

void TCanvas::CopyRect(const TRect& dest, const TBitmap* source, const TRect& sourceRect) {
    if (source) Painter().CopyRect(dest, *source, sourceRect);
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    Painter().TextOut(x, y, text, *FFont, PaintStyle());
    // The pen ends at the right edge of the text as measured with the current font. For example,
    // text 40 pixels wide drawn at (10, 5) leaves the pen at (50, 5).
    FPenPos = Point(x + TextWidth(text), y);
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const std::string& text) {
    Painter().TextRect(rect, x, y, text, *FFont, PaintStyle());
}

int TCanvas::TextWidth(const std::string& text) const {
    return Backend().TextWidth(*FFont, text);
}
int TCanvas::TextHeight(const std::string& text) const {
    return Backend().TextHeight(*FFont, text);
}

// --- TGraphic, TBitmap ---

KVRT_PUBLISHED(TGraphic) {}

KVRT_PUBLISHED(TBitmap) {
    P.Property("Width", &TBitmap::Width, &TBitmap::SetWidth);
    P.Property("Height", &TBitmap::Height, &TBitmap::SetHeight);
    P.Property("PixelFormat", &TBitmap::PixelFormat, &TBitmap::SetPixelFormat);
    P.Property("Monochrome", &TBitmap::Monochrome, &TBitmap::SetMonochrome);
    P.Property("Transparent", &TBitmap::Transparent, &TBitmap::SetTransparent);
    P.Property("TransparentColor", &TBitmap::TransparentColor, &TBitmap::SetTransparentColor);
    P.Property("TransparentMode", &TBitmap::TransparentMode, &TBitmap::SetTransparentMode);
}

TBitmap::TBitmap() = default;
TBitmap::TBitmap(int width, int height) {
    SetSize(width, height);
}
TBitmap::~TBitmap() {
    FCanvas.reset();
}

// Copies size, pixels, format and transparency, but not the canvas or OnChange. The
// self-assignment guard avoids a useless notification.
void TBitmap::Assign(const TPersistent* source) {
    if (auto* b = dynamic_cast<const TBitmap*>(source)) {
        if (b == this) return;
        FWidth = b->FWidth;
        FHeight = b->FHeight;
        FPixels = b->FPixels;
        FPixelFormat = b->FPixelFormat;
        FMonochrome = b->FMonochrome;
        FTransparent = b->FTransparent;
        FTransparentColor = b->FTransparentColor;
        FTransparentMode = b->FTransparentMode;
        Changed();
        return;
    }
    if (source == nullptr) {
        // A null source empties the bitmap. Format and transparency settings stay as they were.
        SetSize(0, 0);
        return;
    }
    TGraphic::Assign(source);
}

void TBitmap::SetWidth(int v) {
    SetSize(v, FHeight);
}
void TBitmap::SetHeight(int v) {
    SetSize(FWidth, v);
}

// Negative sizes are clamped to 0, and an unchanged size returns without notifying.
void TBitmap::SetSize(int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == FWidth && height == FHeight) return;
    // New pixels start white, and the overlapping top-left area is copied across. For example,
    // resizing 2x2 to 3x1 keeps row 0 at x 0 and 1 and makes x 2 white.
    std::vector<int32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), clWhite);
    for (int y = 0; y < std::min(height, FHeight); ++y)
        for (int x = 0; x < std::min(width, FWidth); ++x)
            pixels[static_cast<size_t>(y) * width + x] = FPixels[static_cast<size_t>(y) * FWidth + x];
    FPixels.swap(pixels);
    FWidth = width;
    FHeight = height;
    Changed();
}

// Created on first use and owned by the bitmap. The canvas keeps a raw pointer back, so it must
// not outlive its bitmap.
TCanvas* TBitmap::Canvas() {
    if (!FCanvas) FCanvas = std::make_unique<TCanvas>(this);
    return FCanvas.get();
}

TColor TBitmap::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return clNone;
    return TColor(FPixels[static_cast<size_t>(y) * FWidth + x]);
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
    int32_t rgb = ColorToRGB(color);
    // In monochrome or 1-bit form, any colour that is not exactly white after ColorToRGB is stored
    // as black.
    if (FMonochrome || FPixelFormat == pf1bit) rgb = rgb == clWhite ? clWhite : clBlack;
    FPixels[static_cast<size_t>(y) * FWidth + x] = rgb;
}

void TBitmap::SetPixelFormat(TPixelFormat v) {
    if (v == FPixelFormat) return;
    FPixelFormat = v;
    if (v == pf1bit) {
        for (int32_t& p : FPixels) {
            // This is a weighted brightness on a 0..255 scale. For example, RGB (200, 100, 50)
            // gives (6000 + 5900 + 550) / 100 = 124, which is below 128 and so becomes black.
            // Switching back to another format does not restore the colours.
            int lum = (GetRValue(p) * 30 + GetGValue(p) * 59 + GetBValue(p) * 11) / 100;
            p = lum >= 128 ? clWhite : clBlack;
        }
    }
    Changed();
}

void TBitmap::SetMonochrome(bool v) {
    if (v == FMonochrome) return;
    FMonochrome = v;
    if (v)
        for (int32_t& p : FPixels) p = p == clWhite ? clWhite : clBlack;
    Changed();
}

void TBitmap::SetTransparent(bool v) {
    if (v == FTransparent) return;
    FTransparent = v;
    Changed();
}

TColor TBitmap::TransparentColor() const {
    // A fixed mode without a stored colour falls back to the automatic rule.
    if (FTransparentMode == tmFixed && FTransparentColor != clDefault) return FTransparentColor;
    if (Empty()) return clDefault;
    // Rows are stored top first, so row FHeight - 1 is the bottom row and this is the bottom-left
    // pixel.
    return Pixel(0, FHeight - 1);
}

void TBitmap::SetTransparentColor(TColor v) {
    FTransparentColor = v;
    // Always notifies, even for the same colour. Setting clDefault switches back to automatic
    // mode.
    FTransparentMode = v == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode v) {
    if (v == FTransparentMode) return;
    FTransparentMode = v;
    // Clearing the stored colour means that a later switch to tmFixed without a colour still
    // yields the bottom-left pixel.
    if (v == tmAuto) FTransparentColor = clDefault;
    Changed();
}

bool TBitmap::SamePixels(const TBitmap& other) const {
    // Compares only dimensions and stored pixel values, not format, monochrome state or
    // transparency.
    return FWidth == other.FWidth && FHeight == other.FHeight && FPixels == other.FPixels;
}

namespace {

// Reads least-significant byte first by shifting from the highest byte down. For example, the
// bytes 36 00 00 00 give 54. Reading past the end throws instead of touching memory.
uint32_t ReadLE(const std::vector<uint8_t>& d, size_t at, int bytes) {
    if (at + static_cast<size_t>(bytes) > d.size()) throw EInvalidGraphic("Bitmap image is not valid");
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d[at + static_cast<size_t>(i)];
    return v;
}

void WriteLE(std::vector<uint8_t>& d, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) d.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

// The 54 bytes are the 14-byte file header plus the smallest accepted 40-byte info header. Fields
// are read at fixed offsets from the file start.
void TBitmap::LoadFromBytes(const std::vector<uint8_t>& data) {
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M')
        throw EInvalidGraphic("Bitmap image is not valid");
    uint32_t offset = ReadLE(data, 10, 4);
    uint32_t headerSize = ReadLE(data, 14, 4);
    if (headerSize < 40) throw EInvalidGraphic("Bitmap image is not valid");
    auto width = static_cast<int32_t>(ReadLE(data, 18, 4));
    auto height = static_cast<int32_t>(ReadLE(data, 22, 4));
    uint32_t bits = ReadLE(data, 28, 2);
    uint32_t compression = ReadLE(data, 30, 4);
    uint32_t colorsUsed = ReadLE(data, 46, 4);
    // Rejected before negation, because negating the smallest 32-bit value overflows.
    if (height == INT32_MIN) throw EInvalidGraphic("Bitmap image is not valid");
    // A negative height marks rows stored top first. A positive height means the file lists the
    // bottom row first.
    bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || compression != 0 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        throw EInvalidGraphic("Bitmap image is not valid");
    std::vector<int32_t> palette;
    if (bits <= 8) {
        // A colorsUsed value of 0 means a full palette for the bit depth. The palette starts right
        // after the info header, at 14 + headerSize.
        uint32_t n = colorsUsed ? colorsUsed : (1u << bits);
        if (n > 256) throw EInvalidGraphic("Bitmap image is not valid");
        size_t at = 14 + headerSize;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t bgr = ReadLE(data, at + 4 * i, 4);
            palette.push_back(
                static_cast<int32_t>(((bgr >> 16) & 0xFF) | (bgr & 0xFF00) | ((bgr & 0xFF) << 16)));
        }
    }
    // Rows are padded to a multiple of 4 bytes. For example, width 3 at 24 bits gives (72 + 31) /
    // 32 * 4 = 12 bytes.
    size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    // All rows must lie inside the data, so the per-pixel reads below stay in bounds.
    if (offset + stride * static_cast<size_t>(height) > data.size())
        throw EInvalidGraphic("Bitmap image is not valid");
    std::vector<int32_t> pixels(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        size_t line = offset + stride * static_cast<size_t>(row);
        int y = topDown ? row : height - 1 - row;
        for (int x = 0; x < width; ++x) {
            int32_t c = 0;
            if (bits >= 24) {
                size_t p = line + static_cast<size_t>(x) * (bits / 8);
                // Bytes are stored as blue, green, red. At 32 bits the fourth byte of each pixel
                // is skipped.
                c = data[p + 2] | (data[p + 1] << 8) | (data[p] << 16);
            } else {
                size_t bitPos = static_cast<size_t>(x) * bits;
                uint8_t byte = data[line + bitPos / 8];
                // The leftmost pixel sits in the high bits. For example, at 4 bits, x = 1 has
                // bitPos 4 and shift 0, so it takes the low nibble.
                unsigned shift = 8 - bits - (bitPos % 8);
                unsigned index = (byte >> shift) & ((1u << bits) - 1);
                // Catches indices beyond a shortened palette, which is possible when colorsUsed is
                // smaller than 1 << bits.
                if (index >= palette.size()) throw EInvalidGraphic("Bitmap image is not valid");
                c = palette[index];
            }
            pixels[static_cast<size_t>(y) * width + x] = c;
        }
    }
    // State is replaced only after every pixel decoded, so a throw above leaves the bitmap
    // untouched. Transparency settings are kept.
    FWidth = width;
    FHeight = height;
    FPixels.swap(pixels);
    FPixelFormat = bits == 1    ? pf1bit
                   : bits == 4  ? pf4bit
                   : bits == 8  ? pf8bit
                   : bits == 24 ? pf24bit
                                : pf32bit;
    FMonochrome = false;
    Changed();
}

void TBitmap::LoadFromFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EInvalidGraphic("Cannot open file " + fileName);
    // Reads the whole file into memory. An unopenable file throws with its name in the message.
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoadFromBytes(data);
}

// Always writes 24 bits per pixel with bottom-up rows, whatever the pixel format or monochrome
// state.
std::vector<uint8_t> TBitmap::SaveToBytes() const {
    size_t stride = ((static_cast<size_t>(FWidth) * 24 + 31) / 32) * 4;
    uint32_t imageSize = static_cast<uint32_t>(stride * FHeight);
    std::vector<uint8_t> d;
    d.push_back('B');
    d.push_back('M');
    // The file size is the 54 header bytes plus the padded pixel rows.
    WriteLE(d, 54 + imageSize, 4);
    WriteLE(d, 0, 4);
    WriteLE(d, 54, 4);
    WriteLE(d, 40, 4);
    WriteLE(d, static_cast<uint32_t>(FWidth), 4);
    // A positive height tells readers the rows follow bottom first, matching the loop below.
    WriteLE(d, static_cast<uint32_t>(FHeight), 4);
    WriteLE(d, 1, 2);
    WriteLE(d, 24, 2);
    WriteLE(d, 0, 4);
    WriteLE(d, imageSize, 4);
    WriteLE(d, 3780, 4);
    WriteLE(d, 3780, 4);
    WriteLE(d, 0, 4);
    WriteLE(d, 0, 4);
    for (int y = FHeight - 1; y >= 0; --y) {
        size_t start = d.size();
        for (int x = 0; x < FWidth; ++x) {
            int32_t c = FPixels[static_cast<size_t>(y) * FWidth + x];
            d.push_back(static_cast<uint8_t>(GetBValue(c)));
            d.push_back(static_cast<uint8_t>(GetGValue(c)));
            d.push_back(static_cast<uint8_t>(GetRValue(c)));
        }
        while (d.size() - start < stride) d.push_back(0);
    }
    return d;
}

std::vector<uint8_t> TBitmap::SaveToBytesPaletted() const {
    std::vector<int32_t> palette;
    // Distinct colours are collected in first-seen order. A 257th distinct colour abandons the
    // palette for the 24-bit form.
    for (int32_t c : FPixels) {
        if (std::find(palette.begin(), palette.end(), c) != palette.end()) continue;
        if (palette.size() == 256) return SaveToBytes();
        palette.push_back(c);
    }
    // Only an empty bitmap has no colours. It is written in the 24-bit form.
    if (palette.empty()) return SaveToBytes();
    const int bits = palette.size() <= 2 ? 1 : palette.size() <= 16 ? 4 : 8;
    // Unused slots are filled with black up to the full 2^bits entries, and that count is written
    // as colours used. For example, 3 colours give 4 bits and 16 entries, so the offset is 54 + 64
    // = 118.
    palette.resize(size_t{1} << bits, 0);
    const size_t stride = ((static_cast<size_t>(FWidth) * bits + 31) / 32) * 4;
    const auto offset = static_cast<uint32_t>(54 + 4 * palette.size());
    const auto imageSize = static_cast<uint32_t>(stride * FHeight);
    std::vector<uint8_t> d;
    d.push_back('B');
    d.push_back('M');
    WriteLE(d, offset + imageSize, 4);
    WriteLE(d, 0, 4);
    WriteLE(d, offset, 4);
    WriteLE(d, 40, 4);
    WriteLE(d, static_cast<uint32_t>(FWidth), 4);
    WriteLE(d, static_cast<uint32_t>(FHeight), 4);
    WriteLE(d, 1, 2);
    WriteLE(d, static_cast<uint32_t>(bits), 2);
    WriteLE(d, 0, 4);
    WriteLE(d, imageSize, 4);
    WriteLE(d, 3780, 4);
    WriteLE(d, 3780, 4);
    WriteLE(d, static_cast<uint32_t>(palette.size()), 4);
    WriteLE(d, 0, 4);
    for (int32_t c : palette) {
        d.push_back(static_cast<uint8_t>(GetBValue(c)));
        d.push_back(static_cast<uint8_t>(GetGValue(c)));
        d.push_back(static_cast<uint8_t>(GetRValue(c)));
        d.push_back(0);
    }
    for (int y = FHeight - 1; y >= 0; --y) {
        std::vector<uint8_t> line(stride, 0);
        for (int x = 0; x < FWidth; ++x) {
            int32_t c = FPixels[static_cast<size_t>(y) * FWidth + x];
            // std::find returns the first match, which is always a real colour's slot because
            // padding entries come after every colour used.
            auto index =
                static_cast<unsigned>(std::find(palette.begin(), palette.end(), c) - palette.begin());
            size_t bitPos = static_cast<size_t>(x) * bits;
            // Packs the leftmost pixel into the high bits, mirroring the decoder. Rows start
            // zeroed, so OR-ing the indices is enough.
            line[bitPos / 8] |= static_cast<uint8_t>(index << (8 - bits - bitPos % 8));
        }
        d.insert(d.end(), line.begin(), line.end());
    }
    return d;
}

bool TBitmap::ReadBinaryProperty(std::string_view name, const std::vector<uint8_t>& data) {
    // The name match ignores case. Returning false leaves other names to the caller.
    if (!SameText(name, "Data")) return false;
    // Fewer than 4 bytes make ReadLE throw, so the subtraction below never wraps.
    uint32_t size = ReadLE(data, 0, 4);
    if (size != data.size() - 4) throw EInvalidGraphic("Bitmap image is not valid");
    LoadFromBytes(std::vector<uint8_t>(data.begin() + 4, data.end()));
    return true;
}

std::vector<uint8_t> TBitmap::DataBytes() const {
    // Uses the paletted form, and ReadBinaryProperty reads the result back.
    std::vector<uint8_t> file = SaveToBytesPaletted();
    std::vector<uint8_t> d;
    WriteLE(d, static_cast<uint32_t>(file.size()), 4);
    d.insert(d.end(), file.begin(), file.end());
    return d;
}

void TBitmap::SaveToFile(const std::string& fileName) const {
    std::ofstream out(fileName, std::ios::binary);
    if (!out) throw EInvalidGraphic("Cannot create file " + fileName);
    // Writes the 24-bit form, not the paletted one used by DataBytes.
    auto d = SaveToBytes();
    out.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
}

// --- TPicture ---

KVRT_PUBLISHED(TPicture) {
    P.Property("Bitmap", &TPicture::Bitmap, &TPicture::SetBitmap);
}

// The bitmap is created once and kept for the picture's lifetime, so pointers from Bitmap() stay
// valid across assignments.
TPicture::TPicture() : FBitmap(new TBitmap) {}
TPicture::~TPicture() {
    FBitmap.reset();
}

// Copies into the owned bitmap rather than replacing it. A null source empties it. OnChange fires
// after any branch that returns normally, on top of whatever the bitmap itself raised.
void TPicture::Assign(const TPersistent* source) {
    if (auto* p = dynamic_cast<const TPicture*>(source)) {
        FBitmap->Assign(p->FBitmap.get());
    } else if (auto* b = dynamic_cast<const TBitmap*>(source)) {
        FBitmap->Assign(b);
    } else if (!source) {
        FBitmap->Assign(nullptr);
    } else {
        TPersistent::Assign(source);
    }
    OnChange(this);
}

void TPicture::SetBitmap(TBitmap* v) {
    // The picture copies the given bitmap and does not take ownership of it.
    Assign(v);
}

} // namespace rt
