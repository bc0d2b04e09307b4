#include "qt/QtPrivate.h"

#include "ui/EventLoop.h"
#include "ui/Forms.h"
#include "ui/Input.h"
#include "ui/StdCtrls.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace rt::qtui {

namespace {

// How many user actions from Qt are running now (nested ones included: an action may run a modal loop
// that delivers more). While one runs, a widget of Qt's may be inside one of its own event handlers.
int gDelivering = 0;

// The runtime's key code of a Qt key, 0 for keys that type text.
Word KeyCode(int key) {
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<Word>(VK_F1 + (key - Qt::Key_F1));
    return 0;
}

TShiftState ShiftOf(Qt::KeyboardModifiers modifiers) {
    TShiftState s;
    if (modifiers & Qt::ShiftModifier) s << ssShift;
    if (modifiers & Qt::ControlModifier) s << ssCtrl;
    if (modifiers & Qt::AltModifier) s << ssAlt;
    return s;
}

// Delivers a Qt key press as the runtime's key input (to the focused control of the active form).
void DeliverKey(QKeyEvent* e) {
    const TShiftState shift = ShiftOf(e->modifiers());
    Word vk = KeyCode(e->key());
    if (vk) {
        TShiftState s = shift;
        if (e->key() == Qt::Key_Backtab) s << ssShift;
        Deliver([&] { input::PressKey(vk, s); });
        return;
    }
    const bool command = shift.Contains(ssCtrl) || shift.Contains(ssAlt);
    if (command && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) {
        Deliver([&] { input::PressKey(static_cast<Word>('A' + (e->key() - Qt::Key_A)), shift); });
        return;
    }
    const QString text = e->text();
    if (!text.isEmpty() && text.at(0).isPrint()) {
        const std::string utf8 = text.toStdString();
        Deliver([&] { input::TypeText(utf8); });
    }
}

// Every control without a peer of its own: a plain widget at the model's bounds, drawn by the model.
class TGenericPeer : public TQtPeer {
public:
    // A windowed control the model draws (a self-drawn check box) takes Qt's focus when the model gives it
    // its own, so that no other widget goes on showing a caret; the model draws its focus frame.
    explicit TGenericPeer(TControl& control) : TQtPeer(control, new TPaintedWidget(control)) {
        if (dynamic_cast<TWinControl*>(&control)) Widget()->setFocusPolicy(Qt::ClickFocus);
    }

protected:
    bool FillsBackground() const override { return true; }
    bool TakesDoubleClicks() const override { return true; }
    bool TakesClicks() const override { return true; }
};

} // namespace

// ---- values --------------------------------------------------------------------------------------------

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QColor ToQColor(TColor color) {
    const int32_t rgb = ColorToRGB(color);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

QFont ToQFont(const TFont& font) {
    QFont f;
    if (!font.Name().empty()) f.setFamilies({Q(font.Name()), QStringLiteral("WenQuanYi Micro Hei")});
    if (font.Height() != 0) f.setPixelSize(std::abs(font.Height()));
    f.setBold(font.Style().Contains(fsBold));
    f.setItalic(font.Style().Contains(fsItalic));
    f.setUnderline(font.Style().Contains(fsUnderline));
    f.setStrikeOut(font.Style().Contains(fsStrikeOut));
    return f;
}

QString PlainCaption(std::string_view caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return Q(out);
}

QStringList Texts(const TStrings& strings) {
    QStringList texts;
    for (int i = 0; i < strings.Count(); ++i) texts << Q(strings.Get(i));
    return texts;
}

Qt::Alignment HorizontalAlignment(TAlignment alignment) {
    return alignment == taRightJustify ? Qt::AlignRight
           : alignment == taCenter     ? Qt::AlignHCenter
                                       : Qt::AlignLeft;
}

int MenuOffset(const TWinControl* parent) {
    auto* form = dynamic_cast<const TCustomForm*>(parent);
    return form && form->Menu() ? kMenuBarHeight : 0;
}

// ---- the user's actions --------------------------------------------------------------------------------

void Deliver(const std::function<void()>& action) {
    struct TRunning {
        TRunning() { ++gDelivering; }
        ~TRunning() { --gDelivering; }
    } running;
    try {
        action();
    } catch (EInvalidOperation&) {
        QApplication::beep();
    } catch (Exception& e) {
        Application->HandleException(e);
    } catch (std::exception&) {
        QApplication::beep();
    }
}

bool Delivering() {
    return gDelivering > 0;
}

void DeleteRetiredWidgets() {
    if (gDelivering == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- the base peer -------------------------------------------------------------------------------------

TQtPeer::TQtPeer(TControl& control, QWidget* widget)
    : TControlPeer(control), FWidget(widget), FAlive(std::make_shared<bool>(true)) {
    FWidget->setObjectName(Q(control.Name()));
    AttachTo(control.Parent());
    FWidget->installEventFilter(this);
}

TQtPeer::~TQtPeer() {
    *FAlive = false;
    if (!FWidget) return;
    FWidget->hide();
    FWidget->deleteLater();
}

void TQtPeer::SetBounds(int left, int top, int width, int height) {
    if (FWidget)
        FWidget->setGeometry(left, top + MenuOffset(Control().Parent()), std::max(0, width),
                             std::max(0, height));
}

void TQtPeer::SetVisible(bool visible) {
    if (FWidget) FWidget->setVisible(visible && FWidget->parentWidget());
}

void TQtPeer::SetEnabled(bool enabled) {
    if (FWidget) FWidget->setEnabled(enabled);
}

void TQtPeer::SetFont(const TFont& font) {
    if (!FWidget) return;
    FWidget->setFont(ToQFont(font));
    // The font's colour is the text of an enabled control only: a disabled one shows the system's gray
    // text, as the platform draws every disabled control whatever its font.
    QPalette p = FWidget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Active, role, ToQColor(font.Color()));
        p.setColor(QPalette::Inactive, role, ToQColor(font.Color()));
        p.setColor(QPalette::Disabled, role, ToQColor(clGrayText));
    }
    FWidget->setPalette(p);
}

void TQtPeer::SetColor(TColor color) {
    if (!FWidget || !FillsBackground()) return;
    QPalette p = FWidget->palette();
    p.setColor(QPalette::Window, ToQColor(color));
    FWidget->setPalette(p);
    FWidget->setAutoFillBackground(true);
}

void TQtPeer::SetHint(std::string_view hint) {
    if (FWidget) FWidget->setToolTip(Q(hint));
}

void TQtPeer::SetParent(TWinControl* parent) {
    AttachTo(parent);
    SetVisible(Control().Visible());
}

void TQtPeer::SetZOrder(int index, int count) {
    if (!FWidget) return;
    if (index == 0)
        FWidget->lower();
    else if (index == count - 1)
        FWidget->raise();
    else if (auto* w = dynamic_cast<TWinControl*>(Control().Parent()))
        if (TControl* above = index + 1 < w->ControlCount() ? w->Controls(index + 1) : nullptr)
            if (QWidget* aw = QtWidget(*above)) FWidget->stackUnder(aw);
}

void TQtPeer::SetFocus() {
    if (!FWidget || FWidget->focusPolicy() == Qt::NoFocus) return;
    // The model moves the focus (Tab, Enter, a click, a program): the widget that has it shows it, as the
    // platform frames its focused button or list. Qt's styles draw that frame only in a window whose focus
    // moved by the keyboard, and Qt never sees these moves as such.
    FWidget->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    FWidget->setFocus(Qt::OtherFocusReason);
}

void TQtPeer::Invalidate() {
    if (FWidget) FWidget->update();
}

void TQtPeer::Act(const std::function<void()>& action) {
    std::shared_ptr<bool> alive = FAlive;
    Deliver(action);
    if (*alive) Resync();
}

bool TQtPeer::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::KeyPress:
        DeliverKey(static_cast<QKeyEvent*>(e));
        return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return e->type() == QEvent::KeyRelease;
    case QEvent::InputMethod: {
        auto* im = static_cast<QInputMethodEvent*>(e);
        if (!im->commitString().isEmpty()) {
            const std::string text = im->commitString().toStdString();
            Deliver([&] { input::TypeText(text); });
        }
        return true;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) FocusOnClick();
        break;
    case QEvent::ContextMenu:
        if (Control().PopupMenu()) {
            Deliver([this] { input::RightClick(&Control()); });
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (FDoubleClickRelease) {
            FDoubleClickRelease = false;
            break;
        }
        // Released where it was pressed: the click of a control the model draws.
        if (TakesClicks() && me->button() == Qt::LeftButton && FWidget &&
            FWidget->rect().contains(me->position().toPoint())) {
            std::shared_ptr<bool> alive = FAlive;
            Deliver([this] { input::Click(&Control()); });
            if (!*alive) return true;
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (TakesDoubleClicks()) {
            FDoubleClickRelease = TakesClicks();
            std::shared_ptr<bool> alive = FAlive;
            Deliver([this] { input::DoubleClick(&Control()); });
            if (!*alive) return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, e);
}

void TQtPeer::FocusOnClick() {
    auto* w = dynamic_cast<TWinControl*>(&Control());
    if (!w || w->Focused() || !w->CanFocus() || dynamic_cast<TButtonControl*>(w)) return;
    Deliver([w] { input::Focus(w); });
}

void TQtPeer::AttachTo(TWinControl* parent) {
    if (!FWidget) return;
    QWidget* pw = parent ? QtWidget(*parent) : nullptr;
    if (FWidget->parentWidget() != pw) FWidget->setParent(pw);
}

TPaintedWidget::TPaintedWidget(TControl& control, Qt::WindowFlags flags)
    : QWidget(nullptr, flags), FControl(control) {}

void TPaintedWidget::paintEvent(QPaintEvent*) {
    PaintThroughCanvas(this, FControl);
}

void RegisterControlsPeers(TBackend& backend) {
    backend.RegisterPeerClass(TControl::ClassInfo(), Make<TControl, TGenericPeer>());
}

} // namespace rt::qtui

namespace rt {

QWidget* QtWidget(const TControl& control) {
    auto* peer = dynamic_cast<qtui::TQtPeer*>(control.Peer());
    return peer ? peer->Widget() : nullptr;
}

QFont QtFont(const TFont& font) {
    return qtui::ToQFont(font);
}

} // namespace rt
