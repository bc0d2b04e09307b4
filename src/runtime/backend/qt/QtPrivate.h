#pragma once
// What the units of the Qt backend share, and nothing outside libkvrt_qt.so sees: the conversions between
// the model's values and Qt's, the delivery of the user's actions to the runtime, the peers other peers
// derive from, and each unit's registration of its peers. The units follow the runtime's control units:
// QtControls (the base peer and the generic one), QtForms, QtStdCtrls (with the spin edit, an edit with
// arrows), QtButtons, QtExtCtrls, QtComCtrls, QtGrids, QtMenus, QtPainter (canvases), QtDialogs (message
// boxes and modal loops), and QtBackend (the backend itself: the event loop, metrics, timers).
#include "qt/QtBackend.h"
#include "ui/Controls.h"
#include "ui/Peers.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <string_view>

class QPainter;
class QRect;

namespace rt {

class TBitmap;
class TCustomForm;
class TMenu;
class TMenuPeer;

namespace qtui {

// ---- values --------------------------------------------------------------------------------------------

QString Q(std::string_view text);
QColor ToQColor(TColor color);
QFont ToQFont(const TFont& font);
// A caption's "&x" marks an accelerator; a widget that shows no accelerators shows the plain text.
QString PlainCaption(std::string_view caption);
// The texts of a string list.
QStringList Texts(const TStrings& strings);
Qt::Alignment HorizontalAlignment(TAlignment alignment);

// The height of a form's menu bar, which Qt shows above the form's client area (the model counts the
// same height outside the client area).
constexpr int kMenuBarHeight = 19;
// The menu bar's height when parent is a form with a main menu, else 0.
int MenuOffset(const TWinControl* parent);

// A button's glyph: the first of its glyphCount images side by side, and the second, when there is one,
// while the button is disabled; the colour of the bottom-left pixel is transparent, as the platform draws
// glyphs.
QIcon GlyphIcon(const TBitmap* bitmap, int glyphCount);
// Draws a sunken (or raised) frame around rect in the platform's 3D colours.
void Shade(QPainter& painter, const QRect& rect, bool raised);

// ---- the user's actions --------------------------------------------------------------------------------

// Runs an action that the user took in Qt through the runtime. Exceptions never cross Qt's event loop:
// actions the model refuses (a control that is hidden, disabled or behind a modal form) beep.
void Deliver(const std::function<void()>& action);
// Whether a user action from Qt is running now (a nested one included).
bool Delivering();
// Deletes the widgets of freed controls (see ~TQtPeer) once no user action is running, so that no widget
// goes while one of its event handlers is still on the stack. Qt's own loop would delete them only when a
// loop level it runs itself ends, which the runtime's loop never does.
void DeleteRetiredWidgets();

// ---- painting ------------------------------------------------------------------------------------------

// The painter of self-drawn controls: draws with the QPainter of the paint event under way (none: draws
// nothing).
class TQtPainter : public TPainter {
public:
    QPainter* Target = nullptr;

    void Line(TPoint from, TPoint to, const TPaintStyle& style) override;
    void Rectangle(const TRect& rect, const TPaintStyle& style) override;
    void FillRect(const TRect& rect, const TPaintStyle& style) override;
    void Ellipse(const TRect& rect, const TPaintStyle& style) override;
    void Polygon(const std::vector<TPoint>& points, const TPaintStyle& style) override;
    void TextOut(int x, int y, std::string_view text, const TFont& font, const TPaintStyle& style) override;
    void TextRect(const TRect& rect, int x, int y, std::string_view text, const TFont& font,
                  const TPaintStyle& style) override;
    void Draw(int x, int y, const TBitmap& bitmap) override;

private:
    bool Begin(const TPaintStyle& style, bool line);
    void DrawText(const QRect& clip, int x, int y, std::string_view text, const TFont& font,
                  const TPaintStyle& style);
};

// The painter of the Qt backend when it is the active backend, else null.
TQtPainter* ActivePainter();
// Paints a control through its canvas with a QPainter on the widget (inside a paint event).
void PaintThroughCanvas(QWidget* widget, TControl& control);

// A widget the model draws: paint events paint the control through its canvas with a QPainter.
class TPaintedWidget : public QWidget {
public:
    explicit TPaintedWidget(TControl& control, Qt::WindowFlags flags = {});

protected:
    void paintEvent(QPaintEvent* event) override;
    // The model draws its focus frame by its own focus: drawn again when the focus comes or goes.
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    TControl& FControl;
};

// A list or tree view that shows its focus when nothing in it is current (an empty list, or none
// chosen), as the platform frames the first line of a focused list; with a current item the style
// frames that item.
template <class View> class TFocusFramedView : public View {
protected:
    void paintEvent(QPaintEvent* e) override {
        View::paintEvent(e);
        if (!this->hasFocus() || this->currentIndex().isValid()) return;
        QPainter painter(this->viewport());
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = QRect(0, 0, this->viewport()->width(), this->fontMetrics().height() + 2);
        option.backgroundColor = this->palette().color(QPalette::Base);
        this->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
};

// ---- peers ---------------------------------------------------------------------------------------------

// The base of every peer: one widget, placed in the widget of the parent control's peer.
class TQtPeer : public TControlPeer, public QObject {
public:
    TQtPeer(TControl& control, QWidget* widget);
    // The widget goes once the user's action that freed the control has ended (DeleteRetiredWidgets):
    // the model may free a control from inside an event of its own widget (a button whose click frees its
    // panel). Connections and the event filter die with the peer; the widget of a child peer goes with its
    // parent's.
    ~TQtPeer() override;
    QWidget* Widget() const { return FWidget; }

    void Created() override { FCreated = true; }
    void SetBounds(int left, int top, int width, int height) override;
    // A control outside any parent is not on the screen (only forms are windows of their own).
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    void SetFont(const TFont& font) override;
    void SetColor(TColor color) override;
    void SetHint(std::string_view hint) override;
    void SetParent(TWinControl* parent) override;
    void SetZOrder(int index, int count) override;
    void SetFocus() override;
    void Invalidate() override;

protected:
    // Whether the model's colour fills the widget's background (containers and self-drawn controls).
    virtual bool FillsBackground() const { return false; }
    // Brings the widget in line with the model after the runtime handled the user's action (a refused
    // click leaves the check box as the model has it).
    virtual void Resync() {}
    // Runs a user action; afterwards brings the widget back to the model's state unless the action freed
    // the control.
    void Act(const std::function<void()>& action);
    // True while the peer itself changes the widget (signals from that are not the user's).
    bool FFromModel = false;
    bool FCreated = false;

    bool eventFilter(QObject* watched, QEvent* e) override;
    virtual bool TakesDoubleClicks() const { return false; }
    // Whether a left-button press and release on the widget is the control's click (controls the model
    // draws: the toolkit has no click of its own for them).
    virtual bool TakesClicks() const { return false; }
    // A click into a focusable control moves the runtime's focus there first.
    void FocusOnClick();
    void WatchViewport(QWidget* viewport) { viewport->installEventFilter(this); }

private:
    void AttachTo(TWinControl* parent);
    QPointer<QWidget> FWidget;
    std::shared_ptr<bool> FAlive;
    bool FDoubleClickRelease = false; // the release ending a double click, which was delivered whole
};

// Buttons of every kind: a click goes to the runtime, which sets the check state the widget then shows.
class TButtonPeer : public TQtPeer {
public:
    TButtonPeer(TControl& control, QAbstractButton* button);
    void SetText(std::string_view text) override { Button()->setText(Q(text)); }
    void SetChecked(TPeerCheck state) override {
        FState = state;
        ShowState();
    }

protected:
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(Widget()); }
    void Resync() override { ShowState(); }
    virtual void ShowState();
    // Buttons that stay down as the model says (speed and tool buttons).
    void ShowDown(bool down) {
        FState = down ? TPeerCheck::Checked : TPeerCheck::Unchecked;
        ShowState();
    }
    TPeerCheck FState = TPeerCheck::Unchecked;
};

// Controls that show a list (items, pages, rows): any change to the list shows it again whole.
class TQtItemsPeer : public TQtPeer {
public:
    using TQtPeer::TQtPeer;
    void ItemsInserted(int, int) override { Resync(); }
    void ItemsDeleted(int, int) override { Resync(); }
    void ItemChanged(int) override { Resync(); }
    void ItemsChanged() override { Resync(); }
};

// The factory of peers of class P for controls of class C.
template <class C, class P> TPeerFactory Make() {
    return [](TControl& control) { return std::make_unique<P>(static_cast<C&>(control)); };
}

// Each unit registers the peers of its control classes with the backend.
void RegisterControlsPeers(TBackend& backend);
void RegisterFormsPeers(TBackend& backend);
void RegisterStdCtrlsPeers(TBackend& backend);
void RegisterButtonsPeers(TBackend& backend);
void RegisterExtCtrlsPeers(TBackend& backend);
void RegisterComCtrlsPeers(TBackend& backend);
void RegisterGridsPeers(TBackend& backend);

// Pop-up menus show as Qt menus, a form's main menu as a menu bar above its client area; null for any
// other menu.
std::unique_ptr<TMenuPeer> CreateMenuPeer(TMenu& menu);
// A menu bar came over the form's window: the window grows by it and the controls move below it.
void FormMenuShown(TCustomForm& form);

// Modal windows (forms shown modally and message boxes) are opened over a window and give it the keyboard
// back when they close. The window they open over: the active one; while none is (the window system has
// not yet activated the one a closed modal window handed the keyboard back to), that one. Null when
// neither is shown, or for the window itself.
QWindow* ModalOpener(const QWidget* window);
// A modal window closed: opener takes the keyboard back (on a platform with windows to activate).
void HandBack(QWindow* opener);

} // namespace qtui
} // namespace rt
