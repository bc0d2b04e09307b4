#include "controls/StateControls.h"

#include "core/SysUtils.h"
#include "ui/Graphics.h"

#include <algorithm>

namespace kvx {

using namespace rt;

KVRT_PUBLISHED(TQvSpinEdit) {}

TQvSpinEdit::TQvSpinEdit(TComponent* AOwner) : TSpinEdit(AOwner) {}

void TQvSpinEdit::Change() {
    // A sign stands only first: any sign after it is dropped (not the character before it), so a pasted
    // "1-2" becomes "12" rather than a text that still holds a sign.
    const std::string text = Text();
    std::string cleaned;
    cleaned.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (i == 0 || (text[i] != '+' && text[i] != '-')) cleaned += text[i];
    if (cleaned != text) {
        const int caret = SelStart() - static_cast<int>(text.size() - cleaned.size());
        SetText(cleaned); // changes again, and that change reports the cleaned text
        SetSelStart(caret < 0 ? 0 : caret);
        return;
    }
    if (Trim(text).empty()) return;
    TSpinEdit::Change();
}

// --- Check box ---

namespace {

constexpr TColor PictureBackground = clFuchsia; // transparent: the bottom-left pixel

void DrawBox(TBitmap& bmp, TColor fill) {
    TCanvas* c = bmp.Canvas();
    c->Brush()->SetColor(PictureBackground);
    c->FillRect(Rect(0, 0, 19, 14));
    c->Pen()->SetColor(clGray);
    c->Brush()->SetColor(fill);
    c->Rectangle(Rect(3, 0, 16, 13));
}

void DrawTick(TBitmap& bmp, TColor color) {
    // A tick from (5, 6) down to (8, 9) and up to (13, 4), three pixels thick.
    for (int d = 0; d < 3; ++d) {
        for (int i = 0; i <= 3; ++i) bmp.SetPixel(5 + i, 6 + i + d - 1, color);
        for (int i = 0; i <= 5; ++i) bmp.SetPixel(8 + i, 9 - i + d - 1, color);
    }
}

} // namespace

std::unique_ptr<TBitmap> CheckBoxBitmap(const std::string& name) {
    auto bmp = std::make_unique<TBitmap>(19, 14);
    if (name == "UNCHECKED") {
        DrawBox(*bmp, clWhite);
    } else if (name == "CHECKED") {
        DrawBox(*bmp, clWhite);
        DrawTick(*bmp, clBlack);
    } else if (name == "GRAYED") {
        DrawBox(*bmp, clSilver);
        DrawTick(*bmp, clGray);
    } else {
        return nullptr;
    }
    bmp->SetPixelFormat(pf4bit);
    bmp->SetTransparent(true);
    return bmp;
}

KVRT_PUBLISHED(TBitCheckBox) {
    P.Property("AllowGrayed", &TBitCheckBox::AllowGrayed, &TBitCheckBox::SetAllowGrayed);
    P.Property("Alignment", &TBitCheckBox::Alignment, &TBitCheckBox::SetAlignment);
    P.Property("Caption", &TBitCheckBox::Caption, &TBitCheckBox::SetCaption);
    P.Property("Checked", &TBitCheckBox::Checked, &TBitCheckBox::SetChecked);
    P.Property("CheckedGlyph", &TBitCheckBox::CheckedGlyph, &TBitCheckBox::SetCheckedGlyph);
    P.Property("CheckedNumGlyphs", &TBitCheckBox::CheckedNumGlyphs, &TBitCheckBox::SetCheckedNumGlyphs);
    P.Property("GrayedGlyph", &TBitCheckBox::GrayedGlyph, &TBitCheckBox::SetGrayedGlyph);
    P.Property("GrayedNumGlyphs", &TBitCheckBox::GrayedNumGlyphs, &TBitCheckBox::SetGrayedNumGlyphs);
    P.Property("State", &TBitCheckBox::State, &TBitCheckBox::SetState);
    P.Property("UncheckedGlyph", &TBitCheckBox::UncheckedGlyph, &TBitCheckBox::SetUncheckedGlyph);
    P.Property("UncheckedNumGlyphs", &TBitCheckBox::UncheckedNumGlyphs, &TBitCheckBox::SetUncheckedNumGlyphs);
}

TBitCheckBox::TBitCheckBox(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 97, 17);
    SetTabStop(true);
    FControlStyle.Include(csSetCaption);
    FControlStyle.Include(csClickEvents);
    for (auto state : {cbUnchecked, cbChecked, cbGrayed}) FGlyphs[state] = std::make_unique<TBitmap>();
    SetGlyph(cbUnchecked, nullptr);
    SetGlyph(cbChecked, nullptr);
    SetGlyph(cbGrayed, nullptr);
}

void TBitCheckBox::SetState(TCheckBoxState v) {
    if (v == FState) return;
    FState = v;
    Invalidate();
}

void TBitCheckBox::SetAlignment(TAlignment v) {
    FAlignment = v == taLeftJustify ? taLeftJustify : taRightJustify;
    Invalidate();
}

void TBitCheckBox::SetGlyph(TCheckBoxState state, TBitmap* v) {
    static const char* const names[] = {"UNCHECKED", "CHECKED", "GRAYED"};
    if (v) {
        FGlyphs[state]->Assign(v);
    } else {
        FGlyphs[state]->Assign(CheckBoxBitmap(names[state]).get());
        FNumGlyphs[state] = 1;
    }
    const TBitmap& g = *FGlyphs[state];
    if (!g.Empty() && g.Width() % g.Height() == 0)
        FNumGlyphs[state] = std::clamp(g.Width() / g.Height(), 1, 2);
    Invalidate();
}

void TBitCheckBox::SetNumGlyphs(TCheckBoxState state, int v) {
    FNumGlyphs[state] = std::clamp(v, 1, 2);
    Invalidate();
}

void TBitCheckBox::Toggle() {
    switch (FState) {
    case cbUnchecked:
        SetState(FAllowGrayed ? cbGrayed : cbChecked);
        break;
    case cbChecked:
        SetState(cbUnchecked);
        break;
    case cbGrayed:
        SetState(cbChecked);
        break;
    }
}

void TBitCheckBox::UserClick() {
    Toggle();
    Click();
    if (Showing() && CanFocus()) SetFocus();
}

void TBitCheckBox::DefaultKeyPress(TKeyChar& key) {
    if (key == ' ') {
        key = 0;
        UserClick();
    }
}

TRect TBitCheckBox::TextRect() {
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    const TBitmap& g = *FGlyphs[FState];
    const int cell = g.Width() / std::max(1, FNumGlyphs[FState]);
    const std::string caption = Caption();
    const int th = c->TextHeight(caption.empty() ? std::string("W") : caption);
    TRect r;
    r.Left = FAlignment == taRightJustify ? cell + 4 : 1;
    r.Right = r.Left + c->TextWidth(caption);
    if (caption.find('&') != std::string::npos) r.Right -= c->TextWidth("&");
    r.Top = (ClientHeight() - th) / 2 - 2;
    r.Bottom = r.Top + th + 3;
    r.Left = std::clamp(r.Left, 0, ClientWidth());
    r.Right = std::clamp(r.Right, 0, ClientWidth());
    r.Top = std::clamp(r.Top, 0, ClientHeight());
    r.Bottom = std::clamp(r.Bottom, 0, ClientHeight());
    return r;
}

void TBitCheckBox::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(Color());
    c->FillRect(Rect(0, 0, ClientWidth(), ClientHeight()));
    const TRect tr = TextRect();
    const std::string caption = Caption();
    const int th = c->TextHeight(caption.empty() ? std::string("W") : caption);
    const int ty = tr.Top + (tr.Height() - th) / 2;
    if (!Enabled()) {
        if (Ctl3D()) {
            c->Font()->SetColor(clBtnHighlight);
            c->TextRect(Rect(tr.Left + 1, tr.Top + 1, tr.Right + 1, tr.Bottom + 1), tr.Left + 1, ty + 1,
                        caption);
        }
        c->Font()->SetColor(clGrayText);
    }
    c->TextRect(tr, tr.Left, ty, caption);
    const TBitmap& g = *FGlyphs[FState];
    const int count = std::max(1, FNumGlyphs[FState]);
    const int cell = g.Width() / count;
    const int image = (!Enabled() && count == 2) ? 1 : 0;
    const int left = FAlignment == taRightJustify ? 0 : ClientWidth() - cell;
    const int top = (ClientHeight() - g.Height()) / 2;
    // The cell as a picture of its own, its transparent colour kept.
    TBitmap picture(cell, g.Height());
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < cell; ++x) picture.SetPixel(x, y, g.Pixel(image * cell + x, y));
    picture.SetTransparent(true);
    picture.SetTransparentColor(g.TransparentColor());
    c->Draw(left, top, &picture);
}

} // namespace kvx
