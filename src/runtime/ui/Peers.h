#pragma once
// The peer contract: what the model (the controls) tells the view that shows it.
//
// A control gets a peer from the active backend when its window handle is first needed. The control then
// pushes its whole state through the typed calls below (bounds, text, visibility, ... items, selection,
// check state) and calls Created(); afterwards every setter of the model makes the one call that
// describes its change, and only while a peer exists. The arguments carry what a peer shows; a peer that
// needs more (the texts of a list's items, a grid cell) reads it through the typed interface of its
// control class (a peer registered for TCustomListBox may read Items()), never by property name.
//
// Backends register a peer factory per control class; a control gets the peer of the nearest class in its
// ancestry that has one (see TBackend::RegisterPeerClass). Every call has an empty default, so a peer
// implements only what its widget shows.
//
// State the toolkit changes on its own (a window moved or resized by the user, a form activated, the
// caret moved, a list scrolled) comes back through the entry points of ui/Input.h ("peer notifications"),
// beside the simulated user input; the model then changes without calling the peer back.
#include "ui/Graphics.h"

#include <string>
#include <string_view>
#include <vector>

namespace rt {

class TControl;
class TWinControl;
class TMenuItem;
class TFont;

enum class TPeerCheck { Unchecked, Checked, Grayed };

class TControlPeer {
public:
    explicit TControlPeer(TControl& control);
    TControlPeer(const TControlPeer&) = delete;
    TControlPeer& operator=(const TControlPeer&) = delete;
    virtual ~TControlPeer();

    TControl& Control() const { return FControl; }

    // The initial state has been pushed; a toolkit may show the widget now.
    virtual void Created() {}

    virtual void SetBounds(int /*left*/, int /*top*/, int /*width*/, int /*height*/) {}
    virtual void SetText(std::string_view /*text*/) {}
    // Shown or hidden (a form: shown or hidden; ShowModal shows through the backend's modal loop).
    virtual void SetVisible(bool /*visible*/) {}
    virtual void SetEnabled(bool /*enabled*/) {}
    virtual void SetFont(const TFont& /*font*/) {}
    virtual void SetColor(TColor /*color*/) {}
    virtual void SetHint(std::string_view /*hint*/) {}
    // The new parent (null: none); the control's bounds are relative to it.
    virtual void SetParent(TWinControl* /*parent*/) {}
    // Position among the siblings, 0 the bottom-most (BringToFront, SendToBack).
    virtual void SetZOrder(int /*index*/, int /*count*/) {}
    virtual void SetFocus() {}
    // A form became the active one in the model (shown, or back on top after a modal form closed): its
    // window comes to the front and takes the keyboard.
    virtual void ActivateWindow() {}
    // Repaint the control (a self-drawn one paints through its canvas, which draws with the backend's
    // painter).
    virtual void Invalidate() {}

    // Lists (list box, combo box, memo lines, radio group, page tabs, list view, status panels):
    // items inserted or deleted at index, a single item changed, or everything changed (also sizes,
    // columns and the order after sorting).
    virtual void ItemsInserted(int /*index*/, int /*count*/) {}
    virtual void ItemsDeleted(int /*index*/, int /*count*/) {}
    virtual void ItemChanged(int /*index*/) {}
    virtual void ItemsChanged() {}
    // Grids: one cell's text changed.
    virtual void CellChanged(int /*col*/, int /*row*/) {}
    // The selection: an edit's caret and selected length, a list's ItemIndex (length 0), the active page
    // index, a grid's current cell (col, row).
    virtual void SetSelection(int /*start*/, int /*length*/) {}
    // Check boxes, radio buttons, Down of speed and tool buttons.
    virtual void SetChecked(TPeerCheck /*state*/) {}
    virtual void SetReadOnly(bool /*readOnly*/) {}
    virtual void SetTabStop(bool /*tabStop*/) {}
    // Anything else the widget may show from its control's typed state (style, alignment, glyph,
    // position of a progress bar, border style, window state, ...).
    virtual void StyleChanged() {}

private:
    TControl& FControl;
};

// Menus (main menu and pop-up menus) have peers of their own: the menu component's items arrive as
// insertions, deletions and changes below a parent item (null: the top level).
class TMenuPeer {
public:
    TMenuPeer() = default;
    TMenuPeer(const TMenuPeer&) = delete;
    TMenuPeer& operator=(const TMenuPeer&) = delete;
    virtual ~TMenuPeer() = default;

    virtual void ItemInserted(TMenuItem* /*parent*/, int /*index*/, TMenuItem* /*item*/) {}
    virtual void ItemDeleted(TMenuItem* /*parent*/, int /*index*/) {}
    // Caption, shortcut, Checked, Enabled, Visible or the image changed.
    virtual void ItemChanged(TMenuItem* /*item*/) {}
    // A pop-up menu shown at a screen point; the toolkit reports the chosen item through
    // input::ChooseMenuItem.
    virtual void Popup(int /*x*/, int /*y*/) {}
};

// Drawing: a canvas draws through the painter of the active backend. Coordinates are the control's client
// coordinates; the canvas passes its pen, brush and font with every call.
struct TPaintStyle {
    TColor PenColor = clBlack;
    int PenWidth = 1;
    TColor BrushColor = clWhite;
    bool BrushClear = false;
};

class TPainter {
public:
    virtual ~TPainter() = default;
    virtual void Line(TPoint /*from*/, TPoint /*to*/, const TPaintStyle& /*style*/) {}
    virtual void Rectangle(const TRect& /*r*/, const TPaintStyle& /*style*/) {}
    virtual void FillRect(const TRect& /*r*/, const TPaintStyle& /*style*/) {}
    virtual void Ellipse(const TRect& /*r*/, const TPaintStyle& /*style*/) {}
    virtual void Polygon(const std::vector<TPoint>& /*points*/, const TPaintStyle& /*style*/) {}
    virtual void TextOut(int /*x*/, int /*y*/, std::string_view /*text*/, const TFont& /*font*/,
                         const TPaintStyle& /*style*/) {}
    virtual void TextRect(const TRect& /*r*/, int /*x*/, int /*y*/, std::string_view /*text*/,
                          const TFont& /*font*/, const TPaintStyle& /*style*/) {}
    virtual void Draw(int /*x*/, int /*y*/, const TBitmap& /*bitmap*/) {}
    // A part of a bitmap copied to dest (the smaller of the two sizes); only bitmaps are copied into.
    virtual void CopyRect(const TRect& /*dest*/, const TBitmap& /*source*/, const TRect& /*sourceRect*/) {}
};

// The number of control peers alive (the backend cannot be changed while there are any).
int LivePeerCount();

} // namespace rt
