/*
 * Adapts standard controls. TQvSpinEdit keeps a sign only as the first character. TBitCheckBox
 * draws its own glyph per state: a built-in picture from CheckBoxBitmap unless one is assigned,
 * with the second image of a two-image strip used while disabled. TQvRadioButton repaints its
 * caption at an offset chosen by font size, and TQvRadioGroup clamps its item index and lays out
 * its TQvGroupButton buttons column by column. TExtPageControl owner-draws one fixed-size tab per
 * visible page, unless OnDrawTab draws it.
 */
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
        // The caret moves left by the number of signs removed: "1-2" with the caret at 3 becomes
        // "12" with the caret at 2. A negative result is held at 0.
        const int caret = SelStart() - static_cast<int>(text.size() - cleaned.size());
        SetText(cleaned); // changes again, and that change reports the cleaned text
        SetSelStart(caret < 0 ? 0 : caret);
        return;
    }
    // A blank text is not passed on to TSpinEdit::Change.
    if (Trim(text).empty()) return;
    TSpinEdit::Change();
}

// --- Check box ---

namespace {

constexpr TColor PictureBackground = clFuchsia; // transparent: the bottom-left pixel

// Fills the whole 19 by 14 picture with the transparent colour, then draws a gray-framed box in
// fill over x 3 to 16 and y 0 to 13.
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
        // Each pass shifts both legs vertically by d - 1, from -1 to +1 pixels.
        for (int i = 0; i <= 3; ++i) bmp.SetPixel(5 + i, 6 + i + d - 1, color);
        for (int i = 0; i <= 5; ++i) bmp.SetPixel(8 + i, 9 - i + d - 1, color);
    }
}

} // namespace

// Builds the default 19 by 14 picture for UNCHECKED, CHECKED or GRAYED; any other name gives null.
// The grayed form is a silver box with a gray tick.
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
    // The picture is reduced to 4 bits per pixel and marked transparent, so its fuchsia background
    // is not drawn.
    bmp->SetPixelFormat(pf4bit);
    bmp->SetTransparent(true);
    return bmp;
}

// Maps each published property name to its getter and setter.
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
    // Every state needs its bitmap before SetGlyph, which assigns into the existing one. The null
    // arguments then load the built-in pictures.
    for (auto state : {cbUnchecked, cbChecked, cbGrayed}) FGlyphs[state] = std::make_unique<TBitmap>();
    SetGlyph(cbUnchecked, nullptr);
    SetGlyph(cbChecked, nullptr);
    SetGlyph(cbGrayed, nullptr);
}

// Repaints only on a real change of state.
void TBitCheckBox::SetState(TCheckBoxState v) {
    if (v == FState) return;
    FState = v;
    Invalidate();
}

// Any alignment other than taLeftJustify, taCenter included, becomes taRightJustify.
void TBitCheckBox::SetAlignment(TAlignment v) {
    FAlignment = v == taLeftJustify ? taLeftJustify : taRightJustify;
    Invalidate();
}

void TBitCheckBox::SetGlyph(TCheckBoxState state, TBitmap* v) {
    // Indexed by state, so the order follows cbUnchecked, cbChecked, cbGrayed.
    static const char* const names[] = {"UNCHECKED", "CHECKED", "GRAYED"};
    if (v) {
        FGlyphs[state]->Assign(v);
    } else {
        FGlyphs[state]->Assign(CheckBoxBitmap(names[state]).get());
        FNumGlyphs[state] = 1;
    }
    const TBitmap& g = *FGlyphs[state];
    // A strip whose width is a whole multiple of its height holds that many square images, held to
    // 1 or 2: 38 by 19 gives 2, and 57 by 19 also gives 2. Otherwise the previous count stays, so
    // the 19 by 14 built-in picture keeps 1.
    if (!g.Empty() && g.Width() % g.Height() == 0)
        FNumGlyphs[state] = std::clamp(g.Width() / g.Height(), 1, 2);
    Invalidate();
}

void TBitCheckBox::SetNumGlyphs(TCheckBoxState state, int v) {
    FNumGlyphs[state] = std::clamp(v, 1, 2);
    Invalidate();
}

void TBitCheckBox::Toggle() {
    // NextCheckState picks the next state from AllowGrayed, and SetState repaints.
    SetState(rt::NextCheckState(FState, FAllowGrayed));
}

// Click runs after the toggle, so handlers see the new state. Focus is taken only when the box is
// showing and can be focused.
void TBitCheckBox::UserClick() {
    Toggle();
    Click();
    if (Showing() && CanFocus()) SetFocus();
}

// Focuses first and toggles only if the focus was taken. No Click is raised, unlike UserClick, and
// the accelerator counts as handled either way.
bool TBitCheckBox::AcceleratorPressed() {
    if (CanFocus()) SetFocus();
    if (Focused()) Toggle();
    return true;
}

// Space is consumed by setting key to 0 and acts as a click; other keys pass through.
void TBitCheckBox::DefaultKeyPress(TKeyChar& key) {
    if (key == ' ') {
        key = 0;
        UserClick();
    }
}

// The text starts 4 pixels after the glyph cell when the glyph is on the left (taRightJustify),
// else at 1. One '&' width comes off, for the accelerator marker not drawn. An empty caption is
// measured as "W" so the focus frame keeps a height. The result is held inside the client area:
// ClientHeight 17 with text 13 high gives Top 0 and Bottom 16.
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
    // A disabled caption is drawn in gray text; with Ctl3D it sits over a highlight copy one pixel
    // down and right.
    if (!Enabled()) {
        if (Ctl3D()) {
            c->Font()->SetColor(clBtnHighlight);
            c->TextRect(Rect(tr.Left + 1, tr.Top + 1, tr.Right + 1, tr.Bottom + 1), tr.Left + 1, ty + 1,
                        caption);
        }
        c->Font()->SetColor(clGrayText);
    }
    c->TextRect(tr, tr.Left, ty, caption);
    if (Focused()) {
        // A dotted frame around the text, one pixel out, kept inside the control.
        c->Pen()->SetStyle(psDot);
        c->Pen()->SetColor(clWindowText);
        c->Brush()->SetStyle(bsClear);
        c->Rectangle(Rect(std::max(0, tr.Left - 1), std::max(0, tr.Top - 1), tr.Right + 1,
                          std::min(Height(), tr.Bottom + 1)));
        c->Brush()->SetStyle(bsSolid);
        c->Pen()->SetStyle(psSolid);
    }
    const TBitmap& g = *FGlyphs[FState];
    const int count = std::max(1, FNumGlyphs[FState]);
    const int cell = g.Width() / count;
    // The second image of a two-image strip is shown while disabled; otherwise the first.
    const int image = (!Enabled() && count == 2) ? 1 : 0;
    // taRightJustify puts the glyph at the left edge; the other alignment puts it at the right.
    const int left = FAlignment == taRightJustify ? 0 : ClientWidth() - cell;
    const int top = (ClientHeight() - g.Height()) / 2;
    // The cell as a picture of its own, its transparent colour kept.
    TBitmap picture(cell, g.Height());
    // Copies only the chosen cell, pixel by pixel, so Draw shows one image of the strip.
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < cell; ++x) picture.SetPixel(x, y, g.Pixel(image * cell + x, y));
    picture.SetTransparent(true);
    picture.SetTransparentColor(g.TransparentColor());
    c->Draw(left, top, &picture);
}

// --- Radio button ---

KVRT_PUBLISHED(TQvRadioButton) {}
KVRT_PUBLISHED(TQvGroupButton) {}

TQvRadioButton::TQvRadioButton(TComponent* AOwner)
    : TRadioButton(AOwner), FCanvas(std::make_unique<TCanvas>()) {
    // The control's own canvas, which PaintWindow draws on.
    FCanvas->SetControl(this);
    SetBounds(0, 0, 113, 17);
}

TQvRadioButton::~TQvRadioButton() = default;

// Repaints so the caption is redrawn in gray or normal text.
void TQvRadioButton::SetEnabled(bool v) {
    TRadioButton::SetEnabled(v);
    Invalidate();
}

// Caption x offset by font size in points, from the first step whose upTo is not below it: 9
// points gives 19, and 60 gives 31. Sizes below 1 or above 80 give 44.
int TQvRadioButton::CaptionOffset(int points) {
    struct Step {
        int upTo, offset;
    };
    static const Step steps[] = {{8, 17},  {15, 19}, {17, 20}, {23, 21}, {29, 23},
                                 {35, 25}, {41, 27}, {43, 29}, {60, 31}, {80, 39}};
    if (points < 1) return 44;
    for (const auto& s : steps)
        if (points <= s.upTo) return s.offset;
    return 44;
}

void TQvRadioButton::PaintWindow() {
    TCanvas* c = FCanvas.get();
    c->Font()->Assign(Font());
    if (!Enabled()) c->Font()->SetColor(clGrayText);
    const int x = CaptionOffset(Font()->Size());
    const TRect client = ClientRect();
    c->Pen()->SetColor(Color());
    c->Brush()->SetColor(Color());
    // Fills from 4 pixels left of the caption to 4 pixels past the other client edges, leaving the
    // first x - 4 pixels unpainted.
    const TRect area = Rect(client.Left + x - 4, client.Top - 4, client.Right + 4, client.Bottom + 4);
    c->FillRect(area);
    const std::string caption = Caption();
    // Centres the caption vertically; an empty one is measured as "W".
    const int y =
        client.Top + (client.Height() - c->TextHeight(caption.empty() ? std::string("W") : caption)) / 2;
    c->TextRect(Rect(client.Left + x, client.Top, client.Right, client.Bottom), client.Left + x, y, caption);
}

// --- Radio group ---

KVRT_PUBLISHED(TQvRadioGroup) {}

TQvRadioGroup::TQvRadioGroup(TComponent* AOwner) : TCustomRadioGroup(AOwner) {}

void TQvRadioGroup::SetItemIndex(int v) {
    // Outside loading, the index is held between -1 and the last item: 7 with 3 items becomes 2,
    // and any value with no items becomes -1. While loading, it passes unchanged.
    if (!IsLoading()) v = std::clamp(v, -1, std::max(-1, Items()->Count() - 1));
    TCustomRadioGroup::SetItemIndex(v);
}

TRadioButton* TQvRadioGroup::CreateButton() {
    // Gives the group TQvGroupButton buttons in place of plain ones.
    return New<TQvGroupButton>(this);
}

void TQvRadioGroup::SetBounds(int left, int top, int width, int height) {
    TCustomRadioGroup::SetBounds(left, top, width, height);
    // Every resize lays the buttons out again.
    ArrangeButtons();
}

// Buttons fill columns top to bottom: with 5 buttons in 2 columns, rows is 3 and button 3 heads
// column 1. The height minus the font height and 5 pixels is shared between rows, with half the
// remainder going above. Height 100 and font height 13 give 82 usable pixels, rows 27 high, and a
// top margin of 14.
void TQvRadioGroup::ArrangeButtons() {
    const int count = ButtonCount();
    if (count == 0) return;
    const int columns = std::max(1, Columns());
    const int rows = (count + columns - 1) / columns;
    Canvas()->Font()->Assign(Font());
    const int fontHeight = Canvas()->TextHeight("0");
    const int buttonWidth = (Width() - 10) / columns;
    const int usable = Height() - fontHeight - 5;
    const int buttonHeight = usable / rows;
    const int topMargin = (usable % rows) / 2 + fontHeight + 1;
    const bool rightToLeft = BiDiMode() == bdRightToLeft;
    for (int i = 0; i < count; ++i) {
        const int column = i / rows;
        int left = column * buttonWidth + 8;
        // Right-to-left mirrors each column's left edge within the client width.
        if (rightToLeft) left = ClientWidth() - left - buttonWidth;
        Buttons(i)->SetBounds(left, (i % rows) * buttonHeight + topMargin, buttonWidth, buttonHeight);
    }
}

// --- Page control ---

KVRT_PUBLISHED(TExtPageControl) {}

TExtPageControl::TExtPageControl(TComponent* AOwner) : TPageControl(AOwner) {
    SetOwnerDraw(true);
}

// Counts only pages whose tab is visible; hidden pages take no tab.
int TExtPageControl::VisibleTabCount() const {
    int n = 0;
    for (int i = 0; i < PageCount(); ++i) n += Pages(i)->TabVisible() ? 1 : 0;
    return n;
}

// Tab numbers skip hidden pages: with pages A (hidden), B and C, tab 1 is C. A negative or too
// large number gives null.
TTabSheet* TExtPageControl::PageOfTab(int tabIndex) const {
    if (tabIndex < 0) return nullptr;
    for (int i = 0; i < PageCount(); ++i) {
        if (!Pages(i)->TabVisible()) continue;
        if (tabIndex-- == 0) return Pages(i);
    }
    return nullptr;
}

// Tabs form one row of equal cells, 80 by 20 when TabWidth or TabHeight is not positive, so tab 2
// spans x 160 to 240.
TRect TExtPageControl::TabRect(int tabIndex) const {
    const int w = TabWidth() > 0 ? TabWidth() : 80;
    const int h = TabHeight() > 0 ? TabHeight() : 20;
    return Rect(tabIndex * w, 0, (tabIndex + 1) * w, h);
}

void TExtPageControl::Paint() {
    const int count = VisibleTabCount();
    const int active = TabIndex();
    // Only visible pages get a tab, and the one numbered TabIndex is drawn as active.
    for (int i = 0; i < count; ++i) DrawTab(i, TabRect(i), i == active);
}

void TExtPageControl::DrawTab(int tabIndex, const TRect& rect, bool active) {
    // An OnDrawTab handler replaces the whole default drawing of the tab.
    if (OnDrawTab) {
        OnDrawTab(this, tabIndex, rect, active);
        return;
    }
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    TRect r = rect;
    // The active tab is inset 2 pixels, drawn bold in the active caption colours. Inactive tabs
    // drop bold and move their text 2 pixels down.
    if (active) {
        r = Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
        c->Brush()->SetColor(clActiveCaption);
        c->Font()->SetColor(clCaptionText);
        TFontStyles style = c->Font()->Style();
        style.Include(fsBold);
        c->Font()->SetStyle(style);
    } else {
        c->Brush()->SetColor(clInactiveCaption);
        c->Font()->SetColor(clInactiveCaptionText);
        TFontStyles style = c->Font()->Style();
        style.Exclude(fsBold);
        c->Font()->SetStyle(style);
    }
    c->FillRect(r);
    TTabSheet* page = PageOfTab(tabIndex);
    const std::string caption = page ? page->Caption() : std::string();
    TRect text = r;
    if (!active) text.Top += 2;
    // Centres the caption in the text area; a tab without a page draws an empty caption.
    const int x = text.Left + (text.Width() - c->TextWidth(caption)) / 2;
    const int y =
        text.Top + (text.Height() - c->TextHeight(caption.empty() ? std::string("W") : caption)) / 2;
    c->TextRect(text, x, y, caption);
}

} // namespace kvx
