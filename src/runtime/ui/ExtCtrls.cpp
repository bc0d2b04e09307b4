/*
 * Implements the panel, radio group, splitter, paint box, bevel and image controls, and registers
 * each class's published properties with KVRT_PUBLISHED. The radio group keeps one radio button
 * per entry of its own item list. A change to the list reaches ItemsChanged through an items link;
 * ItemsChanged adds or frees buttons, syncs captions and checks, then lays the buttons out column
 * by column. FUpdating makes ButtonClicked ignore clicks while code sets the checks. The splitter
 * resizes the visible control with the same alignment whose edge touches its own.
 */
#include "ui/ExtCtrls.h"

#include <algorithm>

namespace rt {

// --- TCustomPanel ---

KVRT_PUBLISHED(TCustomPanel) {
    P.Property("Alignment", &TCustomPanel::Alignment, &TCustomPanel::SetAlignment);
    P.Property("BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner);
    P.Property("BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter);
    P.Property("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth);
    P.Property("BorderStyle", &TCustomPanel::BorderStyle, &TCustomPanel::SetBorderStyle,
               TypeInfo_TBorderStyle());
    P.Property("BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth);
    P.Property("Caption", &TCustomPanel::Caption, &TCustomPanel::SetCaption);
    P.Property("FullRepaint", &TCustomPanel::FullRepaint, &TCustomPanel::SetFullRepaint);
    P.Property("Locked", &TCustomPanel::Locked, &TCustomPanel::SetLocked);
}

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 185, 41);
    FControlStyle.Include(csAcceptsControls);
}

void TCustomPanel::SetBevelInner(TBevelCut v) {
    FBevelInner = v;
    Realign();
}
void TCustomPanel::SetBevelOuter(TBevelCut v) {
    FBevelOuter = v;
    Realign();
}
void TCustomPanel::SetBevelWidth(int v) {
    // BevelWidth is kept at 1 or more and BorderWidth at 0 or more. Each bevel or border setter
    // calls Realign, because AdjustClientRect's inset depends on these values.
    FBevelWidth = std::max(1, v);
    Realign();
}
void TCustomPanel::SetBorderWidth(int v) {
    FBorderWidth = std::max(0, v);
    Realign();
}

void TCustomPanel::AdjustClientRect(TRect& rect) const {
    // The inset is the border width, plus one bevel width for each bevel that is not bvNone, plus
    // 1 for bsSingle. For example, BorderWidth 2, both bevels set, BevelWidth 3 and bsSingle give
    // 2+3+3+1 = 9 on every side.
    int inset = FBorderWidth + (FBevelOuter != bvNone ? FBevelWidth : 0) +
                (FBevelInner != bvNone ? FBevelWidth : 0) + (FBorderStyle == bsSingle ? 1 : 0);
    rect.Left += inset;
    rect.Top += inset;
    rect.Right -= inset;
    rect.Bottom -= inset;
}

KVRT_PUBLISHED(TPanel) {}

// --- TCustomRadioGroup ---

KVRT_PUBLISHED(TCustomRadioGroup) {
    P.Property("Columns", &TCustomRadioGroup::Columns, &TCustomRadioGroup::SetColumns);
    P.Property("ItemIndex", &TCustomRadioGroup::ItemIndex, &TCustomRadioGroup::SetItemIndex);
    P.Property("Items", &TCustomRadioGroup::Items, &TCustomRadioGroup::SetItems, TypeInfo_TStrings());
}

TCustomRadioGroup::TCustomRadioGroup(TComponent* AOwner)
    : TCustomGroupBox(AOwner), FItems(new TStringsObject) {
    // The link is handed a callback that rebuilds the buttons through ItemsChanged.
    FItemsLink = std::make_unique<TItemsLink>(
        *this, *FItems, [this] { ItemsChanged(); }, false);
}

TCustomRadioGroup::~TCustomRadioGroup() {
    // FItemsLink is declared before FItems, so default member destruction would free the list
    // first. Resetting the link here destroys it while the list still exists.
    FItemsLink.reset();
    FItems.reset();
}

void TCustomRadioGroup::ShowInPeer(TControlPeer& peer) {
    TCustomGroupBox::ShowInPeer(peer);
    peer.ItemsChanged();
    peer.SetSelection(FItemIndex, 0);
}

TRadioButton* TCustomRadioGroup::Buttons(int index) const {
    // Valid indexes are 0 to ButtonCount()-1; any other index raises EListError naming the index.
    if (index < 0 || index >= ButtonCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FButtons[static_cast<size_t>(index)];
}

TRadioButton* TCustomRadioGroup::CreateButton() {
    return New<TRadioButton>(this);
}

void TCustomRadioGroup::ItemsChanged() {
    // While loading, item changes are ignored; Loaded calls this once after the items and the
    // index have been read.
    if (IsLoading()) return;
    FUpdating = true;
    try {
        // Surplus buttons are freed from the end, so button i keeps matching item i. New buttons
        // get this group as parent and send OnClick to ButtonClicked.
        while (static_cast<int>(FButtons.size()) > FItems->Count()) {
            TRadioButton* b = FButtons.back();
            FButtons.pop_back();
            b->Free();
        }
        while (static_cast<int>(FButtons.size()) < FItems->Count()) {
            TRadioButton* b = CreateButton();
            b->SetParent(this);
            b->OnClick = Handler<&TCustomRadioGroup::ButtonClicked>(this);
            FButtons.push_back(b);
        }
        // Only the button at FItemIndex ends up checked. FUpdating is still set here, so
        // ButtonClicked ignores anything these calls trigger.
        for (size_t i = 0; i < FButtons.size(); ++i) {
            FButtons[i]->SetCaption(FItems->Get(static_cast<int>(i)));
            FButtons[i]->SetChecked(static_cast<int>(i) == FItemIndex);
        }
        // An index beyond the shrunk list falls back to -1. For example, index 4 after the items
        // drop to 3 leaves no button checked.
        if (FItemIndex >= FItems->Count()) FItemIndex = -1;
        ArrangeButtons();
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
    if (Peer()) Peer()->ItemsChanged();
}

void TCustomRadioGroup::ArrangeButtons() {
    if (FButtons.empty()) return;
    TRect r = ClientRect();
    AdjustClientRect(r);
    int columns = std::max(1, FColumns);
    // Rows are the button count divided by the columns, rounded up. For example, 7 buttons in 3
    // columns give 3 rows, and button 4 lands in column 4/3 = 1, row 4%3 = 1. Each button is
    // indented 4 pixels, is 8 pixels narrower than its column and is at most 17 pixels tall.
    int rows = (static_cast<int>(FButtons.size()) + columns - 1) / columns;
    int w = std::max(0, r.Width() / columns);
    int h = std::max(1, r.Height() / std::max(1, rows));
    for (size_t i = 0; i < FButtons.size(); ++i) {
        int col = static_cast<int>(i) / rows, row = static_cast<int>(i) % rows;
        FButtons[i]->SetBounds(r.Left + 4 + col * w, r.Top + row * h, std::max(0, w - 8), std::min(h, 17));
    }
}

void TCustomRadioGroup::SetColumns(int v) {
    // Columns is kept between 1 and 16, so ArrangeButtons never divides by zero.
    FColumns = std::clamp(v, 1, 16);
    ArrangeButtons();
}

void TCustomRadioGroup::SetItemIndex(int v) {
    // While loading, the raw value is stored without a range check; Loaded validates it once the
    // items are known.
    if (IsLoading()) {
        FItemIndex = v;
        return;
    }
    // An out-of-range value becomes -1. Setting the current index again returns before Click, so
    // OnClick fires only on a real change.
    if (v < -1 || v >= FItems->Count()) v = -1;
    if (v == FItemIndex) return;
    FItemIndex = v;
    FUpdating = true;
    try {
        for (size_t i = 0; i < FButtons.size(); ++i) FButtons[i]->SetChecked(static_cast<int>(i) == v);
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
    if (Peer()) Peer()->SetSelection(FItemIndex, 0);
    Click();
}

void TCustomRadioGroup::ButtonClicked(TObject* sender) {
    // Clicks during code-driven check changes are dropped, as are senders that are not one of this
    // group's buttons.
    if (FUpdating) return;
    auto it = std::find(FButtons.begin(), FButtons.end(), sender);
    if (it == FButtons.end()) return;
    int index = static_cast<int>(it - FButtons.begin());
    if (index == FItemIndex) return;
    FItemIndex = index;
    if (Peer()) Peer()->SetSelection(FItemIndex, 0);
    Click();
}

void TCustomRadioGroup::Loaded() {
    // The index read from the resource is saved across the base Loaded, then reset to -1 if it is
    // past the loaded item count, before ItemsChanged builds the buttons.
    int index = FItemIndex;
    TCustomGroupBox::Loaded();
    FItemIndex = index < FItems->Count() ? index : -1;
    ItemsChanged();
}

KVRT_PUBLISHED(TRadioGroup) {}

// --- TSplitter ---

KVRT_PUBLISHED(TSplitter) {
    P.Property("AutoSnap", &TSplitter::AutoSnap, &TSplitter::SetAutoSnap);
    P.Property("Beveled", &TSplitter::Beveled, &TSplitter::SetBeveled);
    P.Property("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize);
    P.Property("ResizeStyle", &TSplitter::ResizeStyle, &TSplitter::SetResizeStyle);
    P.Property("OnMoved", &TSplitter::OnMoved, &TSplitter::OnMoved);
}

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetAlign(alLeft);
    SetBounds(0, 0, 3, 100);
    SetCursor(crHSplit);
}

TControl* TSplitter::FindSizedControl() const {
    if (!Parent()) return nullptr;
    // The control aligned the same way just before the splitter.
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        TControl* c = Parent()->Controls(i);
        // Only visible controls with the splitter's alignment qualify. The edge test then picks
        // one that touches the splitter; for alLeft, a control at Left 0 with Width 120 matches a
        // splitter at Left 120.
        if (c == this || c->Align() != Align() || !c->Visible()) continue;
        switch (Align()) {
        case alLeft:
            if (c->Left() + c->Width() == Left()) return c;
            break;
        case alRight:
            if (c->Left() == Left() + Width()) return c;
            break;
        case alTop:
            if (c->Top() + c->Height() == Top()) return c;
            break;
        case alBottom:
            if (c->Top() == Top() + Height()) return c;
            break;
        default:
            break;
        }
    }
    return nullptr;
}

void TSplitter::MoveBy(int delta) {
    TControl* c = FindSizedControl();
    if (!c) return;
    switch (Align()) {
    case alLeft:
        // For alLeft and alTop the sized control grows by delta; for alRight and alBottom it
        // shrinks by delta, never below FMinSize. For example, alRight with width 100, delta 20
        // and MinSize 30 gives 80. Other alignments return without firing OnMoved.
        c->SetWidth(std::max(FMinSize, c->Width() + delta));
        break;
    case alRight:
        c->SetWidth(std::max(FMinSize, c->Width() - delta));
        break;
    case alTop:
        c->SetHeight(std::max(FMinSize, c->Height() + delta));
        break;
    case alBottom:
        c->SetHeight(std::max(FMinSize, c->Height() - delta));
        break;
    default:
        return;
    }
    OnMoved(this);
}

// --- TPaintBox ---

KVRT_PUBLISHED(TPaintBox) {
    P.Property("OnPaint", &TPaintBox::OnPaint, &TPaintBox::OnPaint);
}

TPaintBox::TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 105, 105);
}

// --- TBevel, TImage ---

KVRT_PUBLISHED(TBevel) {
    P.Property("Shape", &TBevel::Shape, &TBevel::SetShape);
    P.Property("Style", &TBevel::Style, &TBevel::SetStyle);
}

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 50, 50);
}

KVRT_PUBLISHED(TImage) {
    P.Property("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize);
    P.Property("Center", &TImage::Center, &TImage::SetCenter);
    P.Property("Picture", &TImage::Picture, &TImage::SetPicture);
    P.Property("Stretch", &TImage::Stretch, &TImage::SetStretch);
    P.Property("Transparent", &TImage::Transparent, &TImage::SetTransparent);
}

// The image owns its picture for its whole life; the destructor releases it.
TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(new TPicture) {
    SetBounds(0, 0, 105, 105);
}
TImage::~TImage() {
    FPicture.reset();
}

} // namespace rt
