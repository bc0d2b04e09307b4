/*
 * Implements the base control classes. TControl holds bounds, text, colour, font, hint and mouse
 * handling; TWinControl adds the child lists, tab order, focus, window handles, alignment and
 * keyboard routing; TCustomControl and TGraphicControl add a canvas whose PaintWindow runs Paint.
 * Setters update the object first and then mirror the change to the toolkit peer when there is
 * one, while ShowInPeer pushes the whole state once a peer is made. A parent's FControls gives z
 * order and layout and its FTabList gives tab order; InsertControl and RemoveControl keep both
 * lists and the child's FParent in step. Messages go Perform, Dispatch, DefaultHandler, where
 * mouse and key messages become events, menu shortcuts and dialog keys.
 */
#include "ui/Controls.h"

#include "core/SysUtils.h"
#include "ui/Forms.h"
#include "ui/Menus.h"

#include <algorithm>

namespace rt {

namespace {

// Tab, Enter, Escape and the four arrow keys, whose virtual-key codes from VK_LEFT to VK_DOWN are
// consecutive; WMKeyDown offers these keys to the form as CM_DIALOGKEY.
bool IsDialogKey(Word key) {
    return key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE || (key >= VK_LEFT && key <= VK_DOWN);
}

} // namespace

// --- TControl ---

KVRT_PUBLISHED(TControl) {
    // Registers the published properties by name with their getter and setter; each event names
    // the same field twice, since an event is a field that is read and written directly.
    P.Property("Left", &TControl::Left, &TControl::SetLeft);
    P.Property("Top", &TControl::Top, &TControl::SetTop);
    P.Property("Width", &TControl::Width, &TControl::SetWidth);
    P.Property("Height", &TControl::Height, &TControl::SetHeight);
    P.Property("Align", &TControl::Align, &TControl::SetAlign);
    P.Property("Anchors", &TControl::Anchors, &TControl::SetAnchors);
    P.Property("Visible", &TControl::Visible, &TControl::SetVisible);
    P.Property("Enabled", &TControl::Enabled, &TControl::SetEnabled);
    P.Property("Color", &TControl::Color, &TControl::SetColor);
    P.Property("ParentColor", &TControl::ParentColor, &TControl::SetParentColor);
    P.Property("Font", &TControl::Font, &TControl::SetFont);
    P.Property("ParentFont", &TControl::ParentFont, &TControl::SetParentFont);
    P.Property("Hint", &TControl::Hint, &TControl::SetHint);
    P.Property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
    P.Property("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint);
    P.Property("Cursor", &TControl::Cursor, &TControl::SetCursor);
    P.Property("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
    P.Property("HelpContext", &TControl::HelpContext, &TControl::SetHelpContext);
    P.Property("DragCursor", &TControl::DragCursor, &TControl::SetDragCursor);
    P.Property("DragMode", &TControl::DragMode, &TControl::SetDragMode);
    P.Property("DragKind", &TControl::DragKind, &TControl::SetDragKind);
    P.Property("BiDiMode", &TControl::BiDiMode, &TControl::SetBiDiMode);
    P.Property("ParentBiDiMode", &TControl::ParentBiDiMode, &TControl::SetParentBiDiMode);
    P.Property("OnClick", &TControl::OnClick, &TControl::OnClick);
    P.Property("OnDblClick", &TControl::OnDblClick, &TControl::OnDblClick);
    P.Property("OnMouseDown", &TControl::OnMouseDown, &TControl::OnMouseDown);
    P.Property("OnMouseUp", &TControl::OnMouseUp, &TControl::OnMouseUp);
    P.Property("OnMouseMove", &TControl::OnMouseMove, &TControl::OnMouseMove);
    P.Property("OnResize", &TControl::OnResize, &TControl::OnResize);
}

// A new control captures the mouse, gets click and double-click events and, through csSetCaption,
// lets SetName copy its name into the text. The font's OnChange goes to FontChangedHandler, which
// is how editing the font turns off ParentFont.
TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(new TFont) {
    FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    FFont->OnChange = Handler<&TControl::FontChangedHandler>(this);
}

// Leaves the parent first, so the parent's FControls and FTabList hold no pointer to a control
// being destroyed; then the peer goes, then the font.
TControl::~TControl() {
    if (FParent) FParent->RemoveControl(this);
    DestroyPeer();
    FFont.reset();
}

TComponent* TControl::GetParentComponent() const {
    return FParent;
}

void TControl::SetParentComponent(TComponent* parent) {
    // A parent that is null or not a TWinControl is ignored rather than clearing the current
    // parent.
    if (auto* w = dynamic_cast<TWinControl*>(parent)) SetParent(w);
}

// Cycles are refused: with panel P holding panel Q, P->SetParent(Q) throws, because walking up
// from Q reaches P. After the checks the old parent lets go, the new one inserts the control
// (which sets FParent), and only then is the peer moved.
void TControl::SetParent(TWinControl* parent) {
    AssertUIThread();
    if (FParent == parent) return;
    if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
    if (auto* self = dynamic_cast<TWinControl*>(this); self && parent && self->ContainsControl(parent))
        throw EInvalidOperation("A control cannot be placed inside itself");
    if (FParent) FParent->RemoveControl(this);
    if (parent) parent->InsertControl(this);
    if (FPeer) FPeer->SetParent(parent);
}

// Negative sizes become 0, so SetBounds(10, 10, -5, 20) stores width 0. When all four values are
// unchanged nothing happens, so no Realign or Resize. While FBoundsFromPeer is set the peer is not
// told, since the bounds came from it; an aligned control makes its parent realign; OnResize fires
// only for a size change outside loading.
void TControl::SetBounds(int left, int top, int width, int height) {
    AssertUIThread();
    width = std::max(0, width);
    height = std::max(0, height);
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
    bool resized = width != FWidth || height != FHeight;
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    if (FPeer && !FBoundsFromPeer) FPeer->SetBounds(left, top, width, height);
    if (FParent && FAlign != alNone) FParent->Realign();
    if (resized && !IsLoading()) Resize();
}

// Keeps the gap between outer and client size: Width 100 with ClientWidth 96 and v 200 gives
// SetWidth(204). SetClientHeight does the same with heights.
void TControl::SetClientWidth(int v) {
    SetWidth(FWidth - ClientWidth() + v);
}
void TControl::SetClientHeight(int v) {
    SetHeight(FHeight - ClientHeight() + v);
}

// Adds this control's own Left and Top and those of every ancestor, with no allowance for borders
// or client offsets, so p is taken as relative to the control's top-left corner.
TPoint TControl::ClientToScreen(TPoint p) const {
    for (const TControl* c = this; c; c = c->FParent) {
        p.X += c->FLeft;
        p.Y += c->FTop;
    }
    return p;
}

// Realigns when either the old or the new value is aligned: a control turning to alNone still has
// to give back the space it held.
void TControl::SetAlign(TAlign v) {
    if (v == FAlign) return;
    TAlign old = FAlign;
    FAlign = v;
    if (FParent && (old != alNone || v != alNone)) FParent->Realign();
}

void TControl::Resize() {
    OnResize(this);
}

// Hiding a windowed control first has its form take the focus away from it (unless it is the form
// itself); then come the peer, CM_VISIBLECHANGED with 1 or 0, and a parent realign for an aligned
// control.
void TControl::SetVisible(bool v) {
    AssertUIThread();
    if (v == FVisible) return;
    FVisible = v;
    if (!v) {
        if (auto* w = dynamic_cast<TWinControl*>(this))
            if (TCustomForm* form = GetParentForm(this); form && form != this) form->DefocusControl(w, false);
    }
    if (FPeer) FPeer->SetVisible(v);
    Perform(CM_VISIBLECHANGED, v ? 1 : 0);
    if (FParent && FAlign != alNone) FParent->Realign();
}

// True only when the control and every ancestor are visible and the topmost one is a form; a
// visible button on a visible panel that sits on no form is not showing.
bool TControl::Showing() const {
    if (!FVisible) return false;
    if (FParent) return FParent->Showing();
    return dynamic_cast<const TCustomForm*>(this) != nullptr;
}

// As in SetVisible, disabling a windowed control takes the focus off it first; CM_ENABLEDCHANGED
// then goes out with no flag.
void TControl::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    if (!v) {
        if (auto* w = dynamic_cast<TWinControl*>(this))
            if (TCustomForm* form = GetParentForm(this); form && form != this) form->DefocusControl(w, false);
    }
    if (FPeer) FPeer->SetEnabled(v);
    Perform(CM_ENABLEDCHANGED);
}

// Compares with GetText rather than FText and returns early on equal text, so neither TextChanged
// nor CM_TEXTCHANGED runs for a no-op.
void TControl::SetText(const std::string& v) {
    AssertUIThread();
    if (v == GetText()) return;
    FText = v;
    if (FPeer) FPeer->SetText(FText);
    TextChanged();
    Perform(CM_TEXTCHANGED);
}

void TControl::SetName(const std::string& value) {
    // A control created at run time shows its name until given a text.
    bool changeText = FControlStyle.Contains(csSetCaption) && !IsLoading() && Name() == GetText() &&
                      !(Owner() && dynamic_cast<TControl*>(Owner()) && Owner()->IsLoading());
    // The test is made before renaming: the text follows only while it still equals the old name,
    // outside loading, and not while an owning control is loading. A button named and captioned
    // Button1 and renamed OK gets the text OK; with the text Save it keeps Save.
    TComponent::SetName(value);
    if (changeText) SetText(value);
}

// Setting a colour always turns ParentColor off, even for the same value. Children are offered the
// new colour through ParentColorChanged, which only those following their parent take.
void TControl::SetColor(TColor v) {
    FParentColor = false;
    if (v == FColor) return;
    FColor = v;
    if (FPeer) FPeer->SetColor(FColor);
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < w->ControlCount(); ++i) w->Controls(i)->ParentColorChanged();
    Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool v) {
    if (v == FParentColor) return;
    FParentColor = v;
    if (v) ParentColorChanged();
}

// Stops when the colour already matches, so the walk down the tree ends at children that hold the
// same colour or don't follow their parent.
void TControl::ParentColorChanged() {
    if (!FParentColor || !FParent) return;
    if (FColor == FParent->Color()) return;
    FColor = FParent->Color();
    if (FPeer) FPeer->SetColor(FColor);
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < w->ControlCount(); ++i) w->Controls(i)->ParentColorChanged();
}

void TControl::SetParentFont(bool v) {
    if (v == FParentFont) return;
    FParentFont = v;
    if (v) ParentFontChanged();
}

// FUpdatingFont tells FontChangedHandler that the change comes from the parent, so copying the
// parent's font leaves ParentFont on; the flag is reset even when Assign throws.
void TControl::ParentFontChanged() {
    if (!FParentFont || !FParent) return;
    FUpdatingFont = true;
    try {
        FFont->Assign(FParent->Font());
    } catch (...) {
        FUpdatingFont = false;
        throw;
    }
    FUpdatingFont = false;
}

// Any other font change, such as setting Font directly, turns ParentFont off before the change
// goes to the peer and to CM_FONTCHANGED.
void TControl::FontChangedHandler(TObject*) {
    if (!FUpdatingFont) FParentFont = false;
    FontChanged();
}

void TControl::FontChanged() {
    if (FPeer) FPeer->SetFont(*FFont);
    Perform(CM_FONTCHANGED);
}

void TControl::SetHint(const std::string& v) {
    if (v == FHint) return;
    FHint = v;
    if (FPeer) FPeer->SetHint(FHint);
}

// Sets the flag here and on every child that follows its parent, recursively; each child's
// SetShowHint clears its ParentShowHint, so the flag is put back to true afterwards. The control's
// own ParentShowHint ends false.
void TControl::SetShowHint(bool v) {
    FParentShowHint = false;
    FShowHint = v;
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < w->ControlCount(); ++i) {
            TControl* c = w->Controls(i);
            if (c->FParentShowHint) {
                c->SetShowHint(v);
                c->FParentShowHint = true;
            }
        }
}

// Turning it on copies the parent's ShowHint through SetShowHint, which clears the flag, hence the
// flag is set again; without a parent only the flag changes.
void TControl::SetParentShowHint(bool v) {
    FParentShowHint = v;
    if (v && FParent) {
        SetShowHint(FParent->ShowHint());
        FParentShowHint = true;
    }
}

TPopupMenu* TControl::PopupMenu() const {
    return FPopupMenu.get();
}
void TControl::SetPopupMenu(TPopupMenu* v) {
    FPopupMenu = v;
}

void TControl::SetControlStateItem(TControlStateItem item, bool on) {
    if (on)
        FControlState.Include(item);
    else
        FControlState.Exclude(item);
}

// Sends the message synchronously through Dispatch with Result starting at 0 and answers whatever
// Result the handlers leave.
LRESULT TControl::Perform(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    TMessage m{msg, wParam, lParam, 0};
    Dispatch(m);
    return m.Result;
}

// Mouse coordinates are the signed 16-bit halves of LParam: 0xFFFF0005 gives x 5 and y -1. The
// shift state comes from WParam.
void TControl::DefaultHandler(TMessage& m) {
    auto x = static_cast<int>(static_cast<int16_t>(m.LParam & 0xFFFF));
    auto y = static_cast<int>(static_cast<int16_t>((m.LParam >> 16) & 0xFFFF));
    TShiftState shift = ParamToShift(static_cast<LPARAM>(m.WParam));
    switch (m.Msg) {
    case WM_LBUTTONDOWN: {
        // A press on a focusable windowed control that lacks the focus first moves the focus
        // there, but only on a form that is shown.
        if (auto* w = dynamic_cast<TWinControl*>(this); w && w->TabStop() && w->CanFocus() && !w->Focused()) {
            TCustomForm* form = GetParentForm(this);
            if (form && form->IsShown()) {
                TComponentPtr<TWinControl> keep(w);
                w->SetFocus();
                // The control the user left refused (its exit check put the focus back, or a message box
                // took the mouse): the press is lost, as the system's buttons lose their capture.
                if (!keep || !keep->Focused()) break;
            }
        }
        // csClicked records that this control saw the press; the release turns it into UserClick,
        // so a release without a press here gives no click.
        if (FControlStyle.Contains(csCaptureMouse)) FControlState.Include(csLButtonDown);
        if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
        MouseDown(mbLeft, shift << ssLeft, x, y);
        break;
    }
    case WM_LBUTTONUP: {
        MouseUp(mbLeft, shift, x, y);
        // Both flags are cleared before UserClick runs, so they are already clear while the click
        // handler runs.
        bool clicked = FControlState.Contains(csClicked);
        FControlState.Exclude(csClicked);
        FControlState.Exclude(csLButtonDown);
        if (clicked) UserClick();
        break;
    }
    case WM_LBUTTONDBLCLK:
        if (FControlStyle.Contains(csDoubleClicks)) DblClick();
        break;
    case WM_RBUTTONDOWN:
        MouseDown(mbRight, shift << ssRight, x, y);
        break;
    case WM_RBUTTONUP:
        MouseUp(mbRight, shift, x, y);
        // On the right-button release, a pop-up menu with AutoPopup opens at the click's screen
        // position, with this control set as its PopupComponent first.
        if (TPopupMenu* menu = PopupMenu(); menu && menu->AutoPopup()) {
            TPoint p = ClientToScreen(Point(x, y));
            menu->SetPopupComponent(this);
            menu->Popup(p.X, p.Y);
        }
        break;
    default:
        break;
    }
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    OnMouseUp(this, button, shift, x, y);
}

void TControl::Click() {
    OnClick(this);
}
void TControl::DblClick() {
    OnDblClick(this);
}

// FControls order is the z order, last on top. The control moves to the end and the peer gets its
// new index and the list size; a control already last changes nothing.
void TControl::BringToFront() {
    if (!FParent) return;
    auto& list = FParent->FControls;
    if (list.back() == this) return;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.push_back(this);
    if (FPeer) FPeer->SetZOrder(static_cast<int>(list.size()) - 1, static_cast<int>(list.size()));
}

// The reverse of BringToFront: the control moves to the front, and the peer gets index 0.
void TControl::SendToBack() {
    if (!FParent) return;
    auto& list = FParent->FControls;
    if (list.front() == this) return;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.insert(list.begin(), this);
    if (FPeer) FPeer->SetZOrder(0, static_cast<int>(list.size()));
}

void TControl::Invalidate() {
    AssertUIThread();
    if (FPeer) FPeer->Invalidate();
}

// The backend may return no peer, and then nothing else is done. A new peer receives the whole
// state through ShowInPeer before Created() is called.
void TControl::CreatePeer() {
    if (FPeer) return;
    AssertUIThread();
    FPeer = Backend().CreatePeer(*this);
    if (!FPeer) return;
    ShowInPeer(*FPeer);
    FPeer->Created();
}

void TControl::ShowInPeer(TControlPeer& peer) {
    peer.SetBounds(FLeft, FTop, FWidth, FHeight);
    peer.SetText(GetText());
    peer.SetVisible(FVisible);
    peer.SetEnabled(FEnabled);
    peer.SetFont(*FFont);
    peer.SetColor(FColor);
    // An empty hint is not sent to the peer.
    if (!FHint.empty()) peer.SetHint(FHint);
}

void TControl::BoundsFromPeer(int left, int top, int width, int height) {
    // The previous flag is saved and restored rather than cleared, so a nested call keeps the
    // outer state, also when SetBounds throws.
    bool saved = FBoundsFromPeer; // the toolkit already shows these bounds
    FBoundsFromPeer = true;
    try {
        SetBounds(left, top, width, height);
    } catch (...) {
        FBoundsFromPeer = saved;
        throw;
    }
    FBoundsFromPeer = saved;
}

void TControl::DestroyPeer() {
    FPeer.reset();
}

// When loading ends, a control that still follows its parent's font or colour takes it again from
// the parent.
void TControl::Loaded() {
    TComponent::Loaded();
    if (FParent) {
        if (FParentFont) ParentFontChanged();
        if (FParentColor) ParentColorChanged();
    }
}

void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
}

// --- TItemsLink ---

TItemsLink::TItemsLink(TControl& control, TStrings& list, std::function<void()> changed, bool toPeer)
    : FControl(control), FList(list), FChanged(std::move(changed)), FToPeer(toPeer) {
    // The link registers with the list for its whole lifetime and the destructor unregisters it,
    // so the list must outlive the link.
    FList.AddObserver(this);
}

TItemsLink::~TItemsLink() {
    FList.RemoveObserver(this);
}

void TItemsLink::StringsInserted(TStrings&, int index, int count) {
    // The callback runs first; the peer is told only when FToPeer is set and a peer exists.
    if (FChanged) FChanged();
    if (TControlPeer* peer = FControl.Peer(); peer && FToPeer) peer->ItemsInserted(index, count);
}

void TItemsLink::StringsDeleted(TStrings&, int index, int count) {
    if (FChanged) FChanged();
    if (TControlPeer* peer = FControl.Peer(); peer && FToPeer) peer->ItemsDeleted(index, count);
}

void TItemsLink::StringsChanged(TStrings&, int index) {
    if (FChanged) FChanged();
    if (TControlPeer* peer = FControl.Peer(); peer && FToPeer) {
        // A negative index means the whole list changed, so the peer gets ItemsChanged instead of
        // a single row.
        if (index < 0)
            peer->ItemsChanged();
        else
            peer->ItemChanged(index);
    }
}

// --- TWinControl ---

KVRT_PUBLISHED(TWinControl) {
    P.Property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    P.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
    P.Property("Ctl3D", &TWinControl::Ctl3D, &TWinControl::SetCtl3D);
    P.Property("ParentCtl3D", &TWinControl::ParentCtl3D, &TWinControl::SetParentCtl3D);
    P.Property("ImeMode", &TWinControl::ImeMode, &TWinControl::SetImeMode);
    P.Property("ImeName", &TWinControl::ImeName, &TWinControl::SetImeName);
    P.Property("OnEnter", &TWinControl::OnEnter, &TWinControl::OnEnter);
    P.Property("OnExit", &TWinControl::OnExit, &TWinControl::OnExit);
    P.Property("OnKeyDown", &TWinControl::OnKeyDown, &TWinControl::OnKeyDown);
    P.Property("OnKeyPress", &TWinControl::OnKeyPress, &TWinControl::OnKeyPress);
    P.Property("OnKeyUp", &TWinControl::OnKeyUp, &TWinControl::OnKeyUp);
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    // Destroying() comes first: with IsDestroying set, RemoveControl skips Realign while the
    // children leave. Children are removed and freed from the last one on, whichever component
    // owns them; then the control leaves its own parent and releases its handle.
    Destroying();
    // Child controls go with their parent, whoever owns them.
    while (!FControls.empty()) {
        TControl* child = FControls.back();
        RemoveControl(child);
        child->Free();
    }
    if (Parent()) Parent()->RemoveControl(this);
    DestroyHandle();
}

TControl* TWinControl::Controls(int index) const {
    // An index out of range throws EListError naming the index rather than answering null.
    if (index < 0 || index >= ControlCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FControls[static_cast<size_t>(index)];
}

void TWinControl::InsertControl(TControl* control) {
    // The parent pointer and the lists come first; a tab order set before the control had a parent
    // (FPendingTabOrder) is applied once it is in FTabList. The child then takes the parent's
    // font, colour and ShowHint where it follows them, gets handles or a peer when this control
    // already has a handle, and an aligned child makes the parent realign.
    control->FParent = this;
    FControls.push_back(control);
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        FTabList.push_back(w);
        if (w->FPendingTabOrder >= 0) {
            int order = w->FPendingTabOrder;
            w->FPendingTabOrder = -1;
            w->SetTabOrder(order);
        }
    }
    if (control->FParentFont) control->ParentFontChanged();
    if (control->FParentColor) control->ParentColorChanged();
    if (control->FParentShowHint) {
        control->SetShowHint(ShowHint());
        control->FParentShowHint = true;
    }
    if (HandleAllocated()) {
        if (auto* w = dynamic_cast<TWinControl*>(control))
            w->CreateHandleTree();
        else
            control->CreatePeer();
    }
    if (control->Align() != alNone) Realign();
}

void TWinControl::RemoveControl(TControl* control) {
    // Does nothing for null or for a control with another parent. A windowed child loses the focus
    // before it leaves the tab list.
    if (!control || control->FParent != this) return;
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(w, true);
        FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), w), FTabList.end());
    }
    FControls.erase(std::remove(FControls.begin(), FControls.end(), control), FControls.end());
    control->FParent = nullptr;
    if (control->Align() != alNone && !IsDestroying()) Realign();
}

bool TWinControl::ContainsControl(const TControl* control) const {
    // Walks up from control, so a control counts as containing itself as well as all its
    // descendants.
    for (const TControl* c = control; c; c = c->Parent())
        if (c == this) return true;
    return false;
}

TControl* TWinControl::FindChildControl(std::string_view name) const {
    // Searches the direct children by case-insensitive name first, then each windowed child's
    // subtree in turn; the first match wins.
    for (TControl* c : FControls) {
        if (SameText(c->Name(), name)) return c;
    }
    for (TControl* c : FControls)
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (TControl* found = w->FindChildControl(name)) return found;
    return nullptr;
}

int TWinControl::TabOrder() const {
    // The position in the parent's FTabList, -1 when missing; without a parent the stored pending
    // order is answered.
    if (!Parent()) return FPendingTabOrder;
    auto& list = Parent()->FTabList;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int v) {
    TWinControl* parent = Parent();
    if (!parent) {
        FPendingTabOrder = v;
        return;
    }
    auto& list = parent->FTabList;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Clamped after the control is taken out: with three others, 10 puts it last at index 3 and -2
    // puts it first at 0.
    int index = std::clamp(v, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, this);
}

void TWinControl::SetTabStop(bool v) {
    if (v == FTabStop) return;
    FTabStop = v;
    if (Peer()) Peer()->SetTabStop(v);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
    // Depth-first: each control is followed by its own tab-order list before the next sibling.
    for (TWinControl* c : FTabList) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    auto n = static_cast<int>(list.size());
    auto it = std::find(list.begin(), list.end(), current);
    // When current is not in the list, start is placed so the first step lands on the first
    // control going forward (start n-1, stepping to 0) or on the last going backward (start 0,
    // stepping to n-1).
    int start = it == list.end() ? (goForward ? n - 1 : 0) : static_cast<int>(it - list.begin());
    int i = start;
    for (int step = 0; step < n; ++step) {
        i = goForward ? (i + 1) % n : (i - 1 + n) % n;
        TWinControl* c = list[static_cast<size_t>(i)];
        // The walk ends on coming round to current, so current itself is never returned.
        if (c == current) break;
        if (c->CanFocus() && (!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this))
            return c;
    }
    return nullptr;
}

bool TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
    // Without the tab-stop rule only the direct children take part (arrow keys inside a group).
    TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop);
    if (!next) return false;
    next->SetFocus();
    return true;
}

bool TWinControl::CanFocus() const {
    // No form means no focus. Every control from this one up to, but not including, the form must
    // be visible and enabled; the form's own state is not checked.
    TCustomForm* form = GetParentForm(this);
    if (!form) return false;
    for (const TControl* c = this; c && c != form; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

void TWinControl::SetFocus() {
    TCustomForm* form = GetParentForm(this);
    // Throws rather than ignoring the request when there is no form, the control can't take focus,
    // or the form isn't shown.
    if (!form) throw EInvalidOperation("Control '" + Name() + "' has no parent window");
    if (!CanFocus() || !form->IsShown())
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    form->FocusControl(this);
}

bool TWinControl::Focused() const {
    TCustomForm* form = GetParentForm(this);
    // True only when the form is active and names this control as its focused one.
    return form && form->IsActive() && form->FocusedControl() == this;
}

HWND TWinControl::Handle() {
    HandleNeeded();
    return FHandle;
}

void TWinControl::HandleNeeded() {
    // Parents get their handles first; FHandle is checked again afterwards so a handle made along
    // the way is not made twice.
    if (FHandle) return;
    if (Parent()) Parent()->HandleNeeded();
    if (!FHandle) CreateHandle();
}

void TWinControl::CreateHandle() {
    FHandle = windowtable::Allocate(this);
    CreatePeer();
}

// Only the graphic children get peers here; windowed children get theirs through their own
// handles, in CreateHandleTree.
void TWinControl::CreatePeer() {
    TControl::CreatePeer();
    for (TControl* c : FControls)
        if (!dynamic_cast<TWinControl*>(c)) c->CreatePeer();
}

void TWinControl::CreateHandleTree() {
    HandleNeeded();
    for (size_t i = 0; i < FControls.size(); ++i) {
        if (auto* w = dynamic_cast<TWinControl*>(FControls[i]))
            w->CreateHandleTree();
        else
            FControls[i]->CreatePeer();
    }
}

void TWinControl::DestroyHandle() {
    // A no-op without a handle; the peer goes before the handle is returned to the window table
    // and FHandle is cleared.
    if (!FHandle) return;
    DestroyPeer();
    windowtable::Release(FHandle);
    FHandle = 0;
}

void TWinControl::AdjustClientRect(TRect&) const {}

void TWinControl::EnableAlign() {
    // Only counts down from above zero, so a stray call never goes negative; reaching zero
    // realigns once.
    if (FAlignLevel > 0 && --FAlignLevel == 0) Realign();
}

void TWinControl::Realign() {
    // Skipped while FAlignLevel is above zero, during loading and during destruction. FAligning
    // stops recursion, since each aligned child's SetBounds asks this parent to realign again.
    if (FAlignLevel > 0 || IsLoading() || FAligning || IsDestroying()) return;
    TRect r = ClientRect();
    AdjustClientRect(r);
    AlignControls(r);
}

void TWinControl::AlignControls(TRect rect) {
    // The order is top, bottom, left, right, then client, each group shrinking rect. With a
    // 200x100 client, a top bar 20 high, a bottom bar 10 high and a left panel 30 wide: top at
    // (0,0,200,20), bottom at (0,90,200,10), left at (0,20,30,70), a client control at
    // (30,20,170,70).
    FAligning = true;
    auto take = [&](TAlign align) {
        std::vector<TControl*> list;
        for (TControl* c : FControls)
            if (c->Align() == align && c->Visible()) list.push_back(c);
        // Each group is ordered by current position; alBottom and alRight sort by the far edge,
        // largest first, so the control nearest that edge is placed there first, and ties keep
        // their FControls order.
        std::stable_sort(list.begin(), list.end(), [align](TControl* a, TControl* b) {
            switch (align) {
            case alTop:
                return a->Top() < b->Top();
            case alBottom:
                return a->Top() + a->Height() > b->Top() + b->Height();
            case alLeft:
                return a->Left() < b->Left();
            case alRight:
                return a->Left() + a->Width() > b->Left() + b->Width();
            default:
                return false;
            }
        });
        return list;
    };
    try {
        for (TControl* c : take(alTop)) {
            c->SetBounds(rect.Left, rect.Top, rect.Width(), c->Height());
            rect.Top += c->Height();
        }
        for (TControl* c : take(alBottom)) {
            c->SetBounds(rect.Left, rect.Bottom - c->Height(), rect.Width(), c->Height());
            rect.Bottom -= c->Height();
        }
        for (TControl* c : take(alLeft)) {
            // Heights, and for alClient widths too, clamp at 0 once the earlier groups have used
            // up the space.
            c->SetBounds(rect.Left, rect.Top, c->Width(), std::max(0, rect.Height()));
            rect.Left += c->Width();
        }
        for (TControl* c : take(alRight)) {
            c->SetBounds(rect.Right - c->Width(), rect.Top, c->Width(), std::max(0, rect.Height()));
            rect.Right -= c->Width();
        }
        for (TControl* c : take(alClient))
            c->SetBounds(rect.Left, rect.Top, std::max(0, rect.Width()), std::max(0, rect.Height()));
    } catch (...) {
        FAligning = false;
        throw;
    }
    FAligning = false;
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    // The changes are measured against the bounds before the call, and the client size is saved so
    // anchored children can follow its change.
    bool moved = left != Left() || top != Top();
    bool resized = width != Width() || height != Height();
    int oldClientWidth = ClientWidth(), oldClientHeight = ClientHeight();
    TControl::SetBounds(left, top, width, height);
    if (resized && !IsLoading()) {
        // Children anchored right or bottom follow the edge; anchored on both sides they stretch.
        int dx = ClientWidth() - oldClientWidth, dy = ClientHeight() - oldClientHeight;
        // Example: the client grows from 100 to 150 wide, so dx is 50; a child anchored left and
        // right widens by 50, one anchored only right moves 50 to the right, one anchored only
        // left stays. Aligned children are left to Realign.
        for (size_t i = 0; i < FControls.size(); ++i) {
            TControl* c = FControls[i];
            if (c->Align() != alNone || (dx == 0 && dy == 0)) continue;
            TAnchors a = c->Anchors();
            int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
            if (a.Contains(akRight)) {
                if (a.Contains(akLeft))
                    w += dx;
                else
                    l += dx;
            }
            if (a.Contains(akBottom)) {
                if (a.Contains(akTop))
                    h += dy;
                else
                    t += dy;
            }
            c->SetBounds(l, t, w, h);
        }
    }
    if (resized) Realign();
    // The window's own notifications, for handlers that watch moves and sizes.
    auto pack = [](int lo, int hi) {
        return static_cast<LPARAM>((static_cast<uint32_t>(hi & 0xFFFF) << 16) |
                                   static_cast<uint32_t>(lo & 0xFFFF));
    };
    // WM_MOVE and WM_SIZE carry the new position or size packed as low and high 16 bits, and are
    // sent only once a handle exists.
    if (HandleAllocated() && moved) Perform(WM_MOVE, 0, pack(Left(), Top()));
    if (HandleAllocated() && resized) Perform(WM_SIZE, 0, pack(Width(), Height()));
}

void TWinControl::SetVisible(bool v) {
    TControl::SetVisible(v);
    // Showing a control whose parent has a handle builds handles for it and its children;
    // HandleNeeded returns at once for those that exist.
    if (v && Parent() && Parent()->HandleAllocated()) CreateHandleTree();
}

void TWinControl::SetEnabled(bool v) {
    TControl::SetEnabled(v);
}

void TWinControl::FontChanged() {
    TControl::FontChanged();
    // Children that follow their parent's font copy the new one.
    for (TControl* c : FControls) c->ParentFontChanged();
}

void TWinControl::ParentFontChanged() {
    TControl::ParentFontChanged();
}
void TWinControl::ParentColorChanged() {
    TControl::ParentColorChanged();
}

void TWinControl::Broadcast(TMessage& message) {
    // Stops at the first child that sets a non-zero Result, so one child can claim the message.
    for (size_t i = 0; i < FControls.size(); ++i) {
        FControls[i]->Dispatch(message);
        if (message.Result != 0) return;
    }
}

void TWinControl::Loaded() {
    // Realign is skipped while loading, so the layout is done once here.
    TControl::Loaded();
    Realign();
}

void TWinControl::DoEnter() {
    OnEnter(this);
}
void TWinControl::DoExit() {
    OnExit(this);
}

bool TWinControl::WantsKey(Word, TShiftState) const {
    // By default no key is wanted, so every dialog key can go to the form first.
    return false;
}

void TWinControl::KeyDown(Word& key, TShiftState shift) {
    // A handler that sets key to 0 stops DefaultKeyDown.
    OnKeyDown(this, key, shift);
    if (key) DefaultKeyDown(key, shift);
}

void TWinControl::KeyPress(TKeyChar& key) {
    // A handler that sets key to 0 stops DefaultKeyPress.
    OnKeyPress(this, key);
    if (key) DefaultKeyPress(key);
}

void TWinControl::KeyUp(Word& key, TShiftState shift) {
    OnKeyUp(this, key, shift);
}

void TWinControl::WMKeyDown(TMessage& m) {
    // The order is menu shortcuts, Alt accelerators, dialog keys, the form's key preview, then
    // this control's KeyDown. Writing key back into WParam lets the caller see a key that a
    // handler zeroed.
    auto key = static_cast<Word>(m.WParam);
    TShiftState shift = ParamToShift(m.LParam);
    TCustomForm* form = GetParentForm(this);
    // Menu shortcuts first: the pop-up menus of this control and its parents, then the form's menu.
    if (TShortCut sc = ShortCut(key, shift); sc && (shift.Contains(ssCtrl) || shift.Contains(ssAlt) ||
                                                    (key >= VK_F1 && key <= VK_F12) || key == VK_DELETE)) {
        TMenuItem* item = nullptr;
        // The nearest control's pop-up menu with a match wins; a match that is disabled ends the
        // search too, and the key goes on to the later steps.
        for (TControl* c = this; c && !item; c = c->Parent())
            if (TPopupMenu* menu = c->PopupMenu()) item = menu->FindItemByShortCut(sc);
        if (!item && form && form->Menu()) item = form->Menu()->FindItemByShortCut(sc);
        if (item && item->Enabled()) {
            item->Click();
            m.Result = 1;
            return;
        }
    }
    // Only Alt with a digit or capital-letter code goes to the form as CM_DIALOGCHAR; a non-zero
    // answer means the accelerator was taken.
    bool alnum = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
    if (alnum && shift.Contains(ssAlt) && form && form->Perform(CM_DIALOGCHAR, key, m.LParam) != 0) {
        m.Result = 1; // an accelerator: no character follows
        return;
    }
    if (IsDialogKey(key) && !WantsKey(key, shift) && form &&
        form->Perform(CM_DIALOGKEY, key, m.LParam) != 0) {
        m.Result = 1; // taken as a dialog key: no character follows
        return;
    }
    // With KeyPreview the form sees the key first; zeroing it there keeps it from this control.
    if (form && form != this && form->KeyPreview()) {
        form->KeyDown(key, shift);
        if (key == 0) {
            m.WParam = 0;
            return;
        }
    }
    KeyDown(key, shift);
    m.WParam = key;
}

void TWinControl::WMChar(TMessage& m) {
    // The same preview rule applies to characters; the final character is written back into
    // WParam.
    auto key = static_cast<TKeyChar>(m.WParam);
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview()) {
        form->KeyPress(key);
        if (key == 0) {
            m.WParam = 0;
            return;
        }
    }
    KeyPress(key);
    m.WParam = key;
}

void TWinControl::WMKeyUp(TMessage& m) {
    // Key releases skip shortcuts and dialog keys and only go through the preview rule and KeyUp.
    auto key = static_cast<Word>(m.WParam);
    TShiftState shift = ParamToShift(m.LParam);
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview()) {
        form->KeyUp(key, shift);
        if (key == 0) return;
    }
    KeyUp(key, shift);
}

void TWinControl::DefaultHandler(TMessage& m) {
    switch (m.Msg) {
    case WM_KEYDOWN:
        WMKeyDown(m);
        break;
    case WM_CHAR:
        WMChar(m);
        break;
    case WM_KEYUP:
        WMKeyUp(m);
        break;
    case CM_ENTER:
        DoEnter();
        break;
    case CM_EXIT:
        DoExit();
        break;
    default:
        TControl::DefaultHandler(m);
        break;
    }
}

// --- TCustomControl, TGraphicControl ---

KVRT_PUBLISHED(TCustomControl) {}
// The canvas is bound to this control at construction; PaintWindow only runs Paint.
TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), FCanvas(new TCanvas) {
    FCanvas->SetControl(this);
}
void TCustomControl::PaintWindow() {
    Paint();
}
TCustomControl::~TCustomControl() {
    FCanvas.reset();
}

KVRT_PUBLISHED(TGraphicControl) {}
TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), FCanvas(new TCanvas) {
    FCanvas->SetControl(this);
}
void TGraphicControl::PaintWindow() {
    Paint();
}
TGraphicControl::~TGraphicControl() {
    FCanvas.reset();
}

// --- helpers ---

bool IsAccel(Word ch, std::string_view caption) {
    // Finds the first single ampersand and compares the next character with ch, ignoring ASCII
    // case; a doubled && is literal and skipped, and a trailing & counts for nothing. With "Save
    // && &Exit" and 'e' the pair is skipped, &E matches, and the answer is true.
    auto upper = [](unsigned c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return upper(static_cast<unsigned char>(caption[i + 1])) == upper(ch);
    }
    return false;
}

std::string GetShortHint(std::string_view hint) {
    // The text before the first bar, or the whole hint without one: "Open|Opens a file" gives
    // "Open".
    size_t bar = hint.find('|');
    return std::string(bar == std::string_view::npos ? hint : hint.substr(0, bar));
}

std::string GetLongHint(std::string_view hint) {
    // The text after the first bar, or the whole hint without one: "Open|Opens a file" gives
    // "Opens a file".
    size_t bar = hint.find('|');
    return std::string(bar == std::string_view::npos ? hint : hint.substr(bar + 1));
}

TCustomForm* GetParentForm(const TControl* control) {
    // Walks to the topmost parent and answers it only if that is a form; null for a null control
    // or a tree not rooted in a form, and a form with no parent is its own parent form.
    const TControl* c = control;
    if (!c) return nullptr;
    while (c->Parent()) c = c->Parent();
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

std::string ComponentPath(const TComponent* component) {
    // Joins owner names with '/', outermost first, stopping before the application: a button OK
    // owned by form Main, owned by the application, gives "Main/OK".
    std::string path;
    for (const TComponent* c = component; c; c = c->Owner()) {
        if (dynamic_cast<const TApplication*>(c)) break;
        path = path.empty() ? c->Name() : c->Name() + "/" + path;
        if (!c->Owner()) break;
    }
    return path;
}

} // namespace rt
