#pragma once
// Fonts, brushes, pens, canvases and bitmaps. Bitmaps hold their pixels (one RGB colour per pixel) and
// know their pixel format, transparent colour and monochrome state, enough for glyph handling: the
// disabled-glyph picture is made from a monochrome copy of the normal one.
#include "rtti/Publish.h"
#include "rtti/StdIdents.h"
#include <memory>

#include <cstdint>
#include <string>
#include <vector>

namespace rt {

KVRT_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut)
KVRT_SET(TFontStyles, TFontStyle)
KVRT_ENUM(TFontPitch, fpDefault, fpVariable, fpFixed)
KVRT_ENUM(TBrushStyle, bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
          bsDiagCross)
KVRT_ENUM(TPenStyle, psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame)
KVRT_ENUM(TPixelFormat, pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom)
KVRT_ENUM(TTransparentMode, tmAuto, tmFixed)

struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(TPoint point) const {
        return point.X >= Left && point.X < Right && point.Y >= Top && point.Y < Bottom;
    }
    bool operator==(const TRect&) const = default;
};

inline TRect Rect(int left, int top, int right, int bottom) {
    return TRect{left, top, right, bottom};
}
inline TPoint Point(int x, int y) {
    return TPoint{x, y};
}

// Shared base of the drawing tools: a change notification for the owner.
class TGraphicsObject : public TPersistent {
    KVRT_CLASS(TGraphicsObject, TPersistent)
public:
    TNotifyEvent OnChange;

protected:
    void Changed() { OnChange(this); }
};

class TFont : public TGraphicsObject {
    KVRT_CLASS(TFont, TGraphicsObject)
public:
    TFont();
    void Assign(const TPersistent* source) override;

    TFontCharset Charset() const { return FCharset; }
    void SetCharset(TFontCharset v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    // Height in pixels; negative for the character height (the usual form), as the platform stores it.
    int Height() const { return FHeight; }
    void SetHeight(int v);
    const std::string& Name() const { return FName; }
    void SetName(const std::string& v);
    TFontPitch Pitch() const { return FPitch; }
    void SetPitch(TFontPitch v);
    // Size in points at 96 pixels per inch: Size = -Height * 72 / 96, rounded.
    int Size() const;
    void SetSize(int v);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles v);

    bool operator==(const TFont& other) const;

private:
    TFontCharset FCharset = DEFAULT_CHARSET;
    TColor FColor = clWindowText;
    int FHeight = -11;
    std::string FName = "MS Sans Serif";
    TFontPitch FPitch = fpDefault;
    TFontStyles FStyle;
};

class TBrush : public TGraphicsObject {
    KVRT_CLASS(TBrush, TGraphicsObject)
public:
    TBrush() = default;
    void Assign(const TPersistent* source) override;
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle v);

private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
};

class TPen : public TGraphicsObject {
    KVRT_CLASS(TPen, TGraphicsObject)
public:
    TPen() = default;
    void Assign(const TPersistent* source) override;
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle v);
    int Width() const { return FWidth; }
    void SetWidth(int v);

private:
    TColor FColor = clBlack;
    TPenStyle FStyle = psSolid;
    int FWidth = 1;
};

class TBitmap;
class TControl;
class TPainter;
struct TPaintStyle;

// A drawing surface. Every drawing goes through a painter (ui/Peers.h): on a bitmap the bitmap's own
// (ui/BitmapPainter.h), which writes its pixels; on a control (owner-drawn and self-drawn controls) the
// active backend's, which the headless backend records; on neither, one that draws nothing.
class TCanvas : public TPersistent {
    KVRT_CLASS(TCanvas, TPersistent)
public:
    TCanvas();
    explicit TCanvas(TBitmap* bitmap);
    ~TCanvas() override;

    TFont* Font() const { return FFont.get(); }
    TBrush* Brush() const { return FBrush.get(); }
    TPen* Pen() const { return FPen.get(); }

    // The control this canvas paints on (null: none, or a bitmap's canvas).
    TControl* Control() const { return FControl; }
    void SetControl(TControl* control) { FControl = control; }

    TColor Pixel(int x, int y) const; // clNone outside the surface
    void SetPixel(int x, int y, TColor color);
    TPoint PenPos() const { return FPenPos; }
    void MoveTo(int x, int y) { FPenPos = Point(x, y); }
    // A line from the pen position with the pen; the pen position moves to (x, y).
    void LineTo(int x, int y);
    void FillRect(const TRect& rect);
    void Rectangle(const TRect& rect);
    void Rectangle(int x1, int y1, int x2, int y2) { Rectangle(Rect(x1, y1, x2, y2)); }
    void Ellipse(const TRect& rect);
    void Polygon(const std::vector<TPoint>& points);
    void Draw(int x, int y, const TBitmap* source);
    void CopyRect(const TRect& dest, const TBitmap* source, const TRect& sourceRect);
    void TextOut(int x, int y, const std::string& text);
    void TextRect(const TRect& rect, int x, int y, const std::string& text);
    // Measured by the active backend (the headless one approximates from the font height).
    int TextWidth(const std::string& text) const;
    int TextHeight(const std::string& text) const;

private:
    TPainter& Painter() const;
    TPaintStyle PaintStyle() const;
    TBitmap* FBitmap = nullptr;
    std::unique_ptr<TPainter> FBitmapPainter; // a bitmap's canvas only
    TControl* FControl = nullptr;
    TPoint FPenPos;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TBrush> FBrush;
    std::unique_ptr<TPen> FPen;
};

class TGraphic : public TPersistent {
    KVRT_CLASS(TGraphic, TPersistent)
public:
    TNotifyEvent OnChange;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const = 0;

protected:
    void Changed() { OnChange(this); }
};

class TBitmap : public TGraphic {
    KVRT_CLASS(TBitmap, TGraphic)
public:
    TBitmap();
    TBitmap(int width, int height);
    ~TBitmap() override;
    void Assign(const TPersistent* source) override;

    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    bool Empty() const override { return FWidth == 0 || FHeight == 0; }
    void SetWidth(int v);
    void SetHeight(int v);
    void SetSize(int width, int height);

    TCanvas* Canvas();
    // Pixel access (clNone outside the bitmap).
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);
    const std::vector<int32_t>& Pixels() const { return FPixels; }

    // Changing the format converts the pixels: pf1bit makes every pixel black or white by brightness,
    // pf4bit/pf8bit keep the colours (no palette reduction), pf24bit/pf32bit keep them.
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TPixelFormat v);
    // Monochrome: white stays white and every other colour becomes black, as a colour bitmap copied into
    // a monochrome one with a white background.
    bool Monochrome() const { return FMonochrome; }
    void SetMonochrome(bool v);

    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v);
    // With tmAuto, the colour of the bottom-left pixel; setting a colour switches to tmFixed.
    TColor TransparentColor() const;
    void SetTransparentColor(TColor v);
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode v);

    // Uncompressed 24- or 32-bit and 1/4/8-bit paletted Windows bitmap files; EInvalidGraphic otherwise.
    void LoadFromBytes(const std::vector<uint8_t>& data);
    void LoadFromFile(const std::string& fileName);
    std::vector<uint8_t> SaveToBytes() const; // 24-bit
    // The fewest bits per pixel that keep every colour: 1, 4 or 8 with a palette of the colours used,
    // else 24.
    std::vector<uint8_t> SaveToBytesPaletted() const;

    // "Data" of a resource (Glyph.Data = { ... }): the length of the bitmap file (4 bytes, least
    // significant first), then the file. DataBytes writes that form.
    bool ReadBinaryProperty(std::string_view name, const std::vector<uint8_t>& data) override;
    std::vector<uint8_t> DataBytes() const;
    void SaveToFile(const std::string& fileName) const;

    bool SamePixels(const TBitmap& other) const;

private:
    int FWidth = 0;
    int FHeight = 0;
    std::vector<int32_t> FPixels; // RGB ($00BBGGRR), row by row from the top
    TPixelFormat FPixelFormat = pfDevice;
    bool FMonochrome = false;
    bool FTransparent = false;
    TColor FTransparentColor = clDefault;
    TTransparentMode FTransparentMode = tmAuto;
    std::unique_ptr<TCanvas> FCanvas;
};

KVRT_EXCEPTION(EInvalidGraphic, Exception)

// A picture holder as published by image controls: holds one bitmap.
class TPicture : public TPersistent {
    KVRT_CLASS(TPicture, TPersistent)
public:
    TPicture();
    ~TPicture() override;
    void Assign(const TPersistent* source) override;
    TBitmap* Bitmap() const { return FBitmap.get(); }
    void SetBitmap(TBitmap* v);
    TNotifyEvent OnChange;

private:
    std::unique_ptr<TBitmap> FBitmap;
};

} // namespace rt
