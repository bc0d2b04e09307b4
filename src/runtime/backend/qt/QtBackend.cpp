#include "qt/QtBackend.h"

#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/EventLoop.h"
#include "ui/Forms.h"
#include "ui/Grids.h"
#include "ui/ImgList.h"
#include "ui/Input.h"
#include "ui/Mask.h"
#include "ui/Menus.h"
#include "ui/Spin.h"
#include "ui/StdCtrls.h"
#include "ui/Timers.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>

namespace rt {

class TQtBackendImpl;

namespace {

TQtBackendImpl* QtBackendOf();
// Paints a control through its canvas with a QPainter on the widget (inside a paint event).
void PaintThroughCanvas(QWidget* widget, TControl& control);

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QColor ToQColor(TColor c) {
    const int32_t rgb = ColorToRGB(c);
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

// A caption's "&x" marks an accelerator; a widget that shows no accelerators shows the plain text.
QString PlainCaption(std::string_view caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return Q(out);
}

// The height of a form's menu bar, which Qt shows above the form's client area (the model counts the
// same height outside the client area).
constexpr int kMenuBarHeight = 19;
int MenuOffset(const TWinControl* parent) {
    auto* form = dynamic_cast<const TCustomForm*>(parent);
    return form && form->Menu() ? kMenuBarHeight : 0;
}

// Positions in a text: characters (the model's count) to UTF-16 units (Qt's) and back.
int Utf16Position(const QString& text, int characters) {
    int units = 0;
    for (int i = 0; i < characters && units < text.size(); ++i)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return units;
}
int CharacterPosition(const QString& text, int units) {
    return static_cast<int>(QStringView(text).left(units).toUcs4().size());
}

Qt::Alignment HorizontalAlignment(TAlignment a) {
    return a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
}

// How many user actions from Qt are running now (nested ones included: an action may run a modal loop
// that delivers more). While one runs, a widget of Qt's may be inside one of its own event handlers.
int gDelivering = 0;

// Runs an action that the user took in Qt through the runtime. Exceptions never cross Qt's event loop:
// actions the model refuses (a control that is hidden, disabled or behind a modal form) beep.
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

// Deletes the widgets of freed controls (see ~TQtPeer) once no user action is running, so that no widget
// goes while one of its event handlers is still on the stack. Qt's own loop would delete them only when a
// loop level it runs itself ends, which the runtime's loop never does.
void DeleteRetiredWidgets() {
    if (gDelivering == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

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

TShiftState ShiftOf(Qt::KeyboardModifiers m) {
    TShiftState s;
    if (m & Qt::ShiftModifier) s << ssShift;
    if (m & Qt::ControlModifier) s << ssCtrl;
    if (m & Qt::AltModifier) s << ssAlt;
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

// The painter of self-drawn controls: draws with the QPainter of the paint event under way.
class TQtPainter : public TPainter {
public:
    QPainter* Target = nullptr;

    void Line(TPoint from, TPoint to, const TPaintStyle& s) override {
        if (!Begin(s, true)) return;
        Target->drawLine(from.X, from.Y, to.X, to.Y);
    }
    void Rectangle(const TRect& r, const TPaintStyle& s) override {
        if (!Begin(s, false)) return;
        Target->drawRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1);
    }
    void FillRect(const TRect& r, const TPaintStyle& s) override {
        if (!Target) return;
        Target->fillRect(r.Left, r.Top, r.Width(), r.Height(), ToQColor(s.BrushColor));
    }
    void Ellipse(const TRect& r, const TPaintStyle& s) override {
        if (!Begin(s, false)) return;
        Target->drawEllipse(r.Left, r.Top, r.Width() - 1, r.Height() - 1);
    }
    void Polygon(const std::vector<TPoint>& points, const TPaintStyle& s) override {
        if (!Begin(s, false)) return;
        QPolygon poly;
        for (const TPoint& p : points) poly << QPoint(p.X, p.Y);
        Target->drawPolygon(poly);
    }
    void TextOut(int x, int y, std::string_view text, const TFont& font, const TPaintStyle& s) override {
        if (!Target) return;
        DrawText(QRect(), x, y, text, font, s);
    }
    void TextRect(const TRect& r, int x, int y, std::string_view text, const TFont& font,
                  const TPaintStyle& s) override {
        if (!Target) return;
        DrawText(QRect(r.Left, r.Top, r.Width(), r.Height()), x, y, text, font, s);
    }
    void Draw(int x, int y, const TBitmap& bitmap) override {
        if (!Target || bitmap.Empty()) return;
        // A transparent bitmap leaves the pixels of its transparent colour undrawn, as the canvas does.
        const bool transparent = bitmap.Transparent();
        const TColor key = transparent ? TColor(ColorToRGB(bitmap.TransparentColor())) : clNone;
        QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
        for (int row = 0; row < bitmap.Height(); ++row)
            for (int col = 0; col < bitmap.Width(); ++col) {
                const TColor c = bitmap.Pixel(col, row);
                if (c == clNone || (transparent && c == key))
                    image.setPixelColor(col, row, QColor(0, 0, 0, 0));
                else
                    image.setPixelColor(col, row, ToQColor(c));
            }
        Target->drawImage(x, y, image);
    }

private:
    bool Begin(const TPaintStyle& s, bool line) {
        if (!Target) return false;
        Target->setPen(QPen(ToQColor(s.PenColor), s.PenWidth));
        Target->setBrush(line || s.BrushClear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(s.BrushColor)));
        return true;
    }
    void DrawText(const QRect& clip, int x, int y, std::string_view text, const TFont& font,
                  const TPaintStyle& s) {
        Target->save();
        if (!clip.isNull()) Target->setClipRect(clip);
        QFont f = ToQFont(font);
        Target->setFont(f);
        QFontMetrics metrics(f);
        const QString t = Q(text);
        if (!s.BrushClear)
            Target->fillRect(x, y, metrics.horizontalAdvance(t), metrics.height(), ToQColor(s.BrushColor));
        Target->setPen(ToQColor(font.Color()));
        Target->drawText(x, y + metrics.ascent(), t);
        Target->restore();
    }
};

// The base of every peer: one widget, placed in the widget of the parent control's peer.
class TQtPeer : public TControlPeer, public QObject {
public:
    TQtPeer(TControl& control, QWidget* widget)
        : TControlPeer(control), FWidget(widget), FAlive(std::make_shared<bool>(true)) {
        FWidget->setObjectName(Q(control.Name()));
        AttachTo(control.Parent());
        FWidget->installEventFilter(this);
    }
    // The widget goes once the user's action that freed the control has ended (DeleteRetiredWidgets):
    // the model may free a control from inside an event of its own widget (a button whose click frees its
    // panel). Connections and the event filter die with the peer; the widget of a child peer goes with its
    // parent's.
    ~TQtPeer() override {
        *FAlive = false;
        if (!FWidget) return;
        FWidget->hide();
        FWidget->deleteLater();
    }
    QWidget* Widget() const { return FWidget; }

    void Created() override { FCreated = true; }
    void SetBounds(int left, int top, int width, int height) override {
        if (FWidget)
            FWidget->setGeometry(left, top + MenuOffset(Control().Parent()), std::max(0, width),
                                 std::max(0, height));
    }
    // A control outside any parent is not on the screen (only forms are windows of their own).
    void SetVisible(bool visible) override {
        if (FWidget) FWidget->setVisible(visible && FWidget->parentWidget());
    }
    void SetEnabled(bool enabled) override {
        if (FWidget) FWidget->setEnabled(enabled);
    }
    void SetFont(const TFont& font) override {
        if (!FWidget) return;
        FWidget->setFont(ToQFont(font));
        QPalette p = FWidget->palette();
        p.setColor(QPalette::WindowText, ToQColor(font.Color()));
        p.setColor(QPalette::Text, ToQColor(font.Color()));
        p.setColor(QPalette::ButtonText, ToQColor(font.Color()));
        FWidget->setPalette(p);
    }
    void SetColor(TColor color) override {
        if (!FWidget || !FillsBackground()) return;
        QPalette p = FWidget->palette();
        p.setColor(QPalette::Window, ToQColor(color));
        FWidget->setPalette(p);
        FWidget->setAutoFillBackground(true);
    }
    void SetHint(std::string_view hint) override {
        if (FWidget) FWidget->setToolTip(Q(hint));
    }
    void SetParent(TWinControl* parent) override {
        AttachTo(parent);
        SetVisible(Control().Visible());
    }
    void SetZOrder(int index, int count) override {
        if (!FWidget) return;
        if (index == 0)
            FWidget->lower();
        else if (index == count - 1)
            FWidget->raise();
        else if (auto* w = dynamic_cast<TWinControl*>(Control().Parent()))
            if (TControl* above = index + 1 < w->ControlCount() ? w->Controls(index + 1) : nullptr)
                if (QWidget* aw = QtWidget(*above)) FWidget->stackUnder(aw);
    }
    void SetFocus() override {
        if (FWidget && FWidget->focusPolicy() != Qt::NoFocus) FWidget->setFocus(Qt::OtherFocusReason);
    }
    void Invalidate() override {
        if (FWidget) FWidget->update();
    }

protected:
    // Whether the model's colour fills the widget's background (containers and self-drawn controls).
    virtual bool FillsBackground() const { return false; }
    // Brings the widget in line with the model after the runtime handled the user's action (a refused
    // click leaves the check box as the model has it).
    virtual void Resync() {}
    // Runs a user action; afterwards brings the widget back to the model's state unless the action freed
    // the control.
    void Act(const std::function<void()>& action) {
        std::shared_ptr<bool> alive = FAlive;
        Deliver(action);
        if (*alive) Resync();
    }
    // True while the peer itself changes the widget (signals from that are not the user's).
    bool FFromModel = false;
    bool FCreated = false;

    bool eventFilter(QObject* watched, QEvent* e) override {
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
        case QEvent::MouseButtonDblClick:
            if (TakesDoubleClicks()) {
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
    virtual bool TakesDoubleClicks() const { return false; }
    // A click into a focusable control moves the runtime's focus there first.
    void FocusOnClick() {
        auto* w = dynamic_cast<TWinControl*>(&Control());
        if (!w || w->Focused() || !w->CanFocus() || dynamic_cast<TButtonControl*>(w)) return;
        Deliver([w] { input::Focus(w); });
    }
    void WatchViewport(QWidget* viewport) { viewport->installEventFilter(this); }

private:
    void AttachTo(TWinControl* parent) {
        if (!FWidget) return;
        QWidget* pw = parent ? QtWidget(*parent) : nullptr;
        if (FWidget->parentWidget() != pw) FWidget->setParent(pw);
    }
    QPointer<QWidget> FWidget;
    std::shared_ptr<bool> FAlive;
};

// A widget the model draws: paint events paint the control through its canvas with a QPainter.
class TPaintedWidget : public QWidget {
public:
    TPaintedWidget(TControl& control, Qt::WindowFlags flags = {})
        : QWidget(nullptr, flags), FControl(control) {}

protected:
    void paintEvent(QPaintEvent* e) override;
    // The model draws its focus frame by its own focus: drawn again when the focus comes or goes.
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    TControl& FControl;
};

// Every control without a peer of its own: a plain widget at the model's bounds, drawn by the model.
class TGenericPeer : public TQtPeer {
public:
    // A windowed control the model draws (a self-drawn check box) takes Qt's focus when the model gives it
    // its own, so that no other widget goes on showing a caret; the model draws its focus frame.
    explicit TGenericPeer(TControl& c) : TQtPeer(c, new TPaintedWidget(c)) {
        if (dynamic_cast<TWinControl*>(&c)) Widget()->setFocusPolicy(Qt::ClickFocus);
    }

protected:
    bool FillsBackground() const override { return true; }
    bool TakesDoubleClicks() const override { return true; }
};

class TFormPeer : public TQtPeer {
public:
    explicit TFormPeer(TCustomForm& form)
        : TQtPeer(form, new TPaintedWidget(form, Qt::Window)), FForm(form) {
        // A form without a name (a message dialog) goes by its class.
        if (form.Name().empty()) Widget()->setObjectName(Q(form.ClassName()));
    }
    void SetText(std::string_view text) override { Widget()->setWindowTitle(Q(text)); }
    void SetBounds(int left, int top, int, int) override {
        FSetting = true;
        Widget()->move(left, top);
        Widget()->resize(std::max(0, FForm.ClientWidth()),
                         std::max(0, FForm.ClientHeight()) + MenuOffset(&FForm));
        FSetting = false;
    }
    // A menu bar came: the window grows by it and the controls move below it.
    void MenuShown() {
        SetBounds(FForm.Left(), FForm.Top(), FForm.Width(), FForm.Height());
        for (int i = 0; i < FForm.ControlCount(); ++i) {
            TControl* c = FForm.Controls(i);
            if (TControlPeer* peer = c->Peer()) peer->SetBounds(c->Left(), c->Top(), c->Width(), c->Height());
        }
    }
    void SetVisible(bool visible) override {
        QWidget* w = Widget();
        // A form shown modally takes its modality as it comes on the screen (Qt takes a window's modality
        // when it is shown), owned by the window it is opened over: the window manager places it there and
        // gives that window the keyboard back once it is closed.
        if (visible && FForm.FormState().Contains(fsModal) && w->windowModality() != Qt::ApplicationModal) {
            if (w->isVisible()) w->hide();
            w->setWindowModality(Qt::ApplicationModal);
            QWidget* opener = QApplication::activeWindow();
            if (opener && opener != w && opener->windowHandle()) {
                w->winId();
                if (QWindow* handle = w->windowHandle()) handle->setTransientParent(opener->windowHandle());
            }
        }
        QPointer<QWindow> owner = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
        w->setVisible(visible);
        // A window ends its modality once it is hidden: Qt lets it go from its list of modal windows only
        // when a modal window is hidden, and a window left on that list blocks every other for good.
        if (!visible && w->windowModality() != Qt::NonModal) w->setWindowModality(Qt::NonModal);
        // The window it was opened over takes the keyboard back, as on the platform (a runtime form is
        // activated by the model as well; a window of the program's own, like the host's, only here).
        if (!visible && owner && owner->isVisible() &&
            QGuiApplication::platformName() != QLatin1String("offscreen"))
            owner->requestActivate();
        // A shown form comes to the front (the offscreen platform has no front to come to).
        if (visible && QGuiApplication::platformName() != QLatin1String("offscreen")) {
            w->raise();
            w->activateWindow();
        }
    }

    void ActivateWindow() override {
        QWidget* w = Widget();
        if (!w->isVisible() || QGuiApplication::platformName() == QLatin1String("offscreen")) return;
        w->raise();
        w->activateWindow();
    }

protected:
    bool FillsBackground() const override { return true; }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == Widget()) {
            switch (e->type()) {
            case QEvent::Close:
                e->ignore(); // the model decides whether the form closes, and hides it
                Deliver([this] { input::CloseForm(&FForm); });
                return true;
            case QEvent::Resize:
            case QEvent::Move:
                if (!FSetting) ReportBounds(); // the window system or the user moved or resized it
                break;
            case QEvent::WindowActivate:
                if (Screen && Screen->ActiveForm() != &FForm && FForm.Visible() && FForm.Enabled())
                    Deliver([this] { input::Activated(&FForm); });
                break;
            default:
                break;
            }
        }
        return TQtPeer::eventFilter(watched, e);
    }

private:
    void ReportBounds() {
        // The window's frame position and its client size; the model's bounds include its borders.
        const QPoint at = Widget()->pos();
        const int w = Widget()->width() + (FForm.Width() - FForm.ClientWidth());
        const int h = Widget()->height() - MenuOffset(&FForm) + (FForm.Height() - FForm.ClientHeight());
        if (at.x() == FForm.Left() && at.y() == FForm.Top() && w == FForm.Width() && h == FForm.Height())
            return;
        Deliver([&] { input::BoundsChanged(&FForm, at.x(), at.y(), w, h); });
    }
    TCustomForm& FForm;
    bool FSetting = false;
};

class TLabelPeer : public TQtPeer {
public:
    explicit TLabelPeer(TCustomLabel& label) : TQtPeer(label, new QLabel), FLabel(label) {
        Label()->setTextFormat(Qt::PlainText);
    }
    void SetText(std::string_view text) override {
        Label()->setText(FLabel.ShowAccelChar() ? PlainCaption(text) : Q(text));
    }
    void Created() override {
        TQtPeer::Created();
        StyleChanged();
    }
    void StyleChanged() override {
        Label()->setWordWrap(FLabel.WordWrap());
        Label()->setAlignment(HorizontalAlignment(FLabel.Alignment()) |
                              (FLabel.Layout() == tlTop      ? Qt::AlignTop
                               : FLabel.Layout() == tlCenter ? Qt::AlignVCenter
                                                             : Qt::AlignBottom));
        SetText(FLabel.Caption());
        if (FillsBackground()) SetColor(FLabel.Color());
    }

protected:
    bool TakesDoubleClicks() const override { return true; }
    bool FillsBackground() const override { return !FLabel.Transparent(); }

private:
    QLabel* Label() const { return static_cast<QLabel*>(Widget()); }
    TCustomLabel& FLabel;
};

// Panels: a frame as their outer bevel says, with the caption aligned in the middle.
class TPanelPeer : public TQtPeer {
public:
    explicit TPanelPeer(TCustomPanel& panel) : TQtPeer(panel, new QLabel), FPanel(panel) {
        Label()->setTextFormat(Qt::PlainText);
    }
    void SetText(std::string_view text) override { Label()->setText(PlainCaption(text)); }
    void Created() override {
        TQtPeer::Created();
        StyleChanged();
    }
    void StyleChanged() override {
        const TBevelCut outer = FPanel.BevelOuter();
        Label()->setFrameStyle(outer == bvNone || outer == bvSpace ? QFrame::NoFrame
                               : outer == bvLowered                ? QFrame::Panel | QFrame::Sunken
                                                                   : QFrame::Panel | QFrame::Raised);
        Label()->setAlignment(HorizontalAlignment(FPanel.Alignment()) | Qt::AlignVCenter);
    }

protected:
    bool FillsBackground() const override { return true; }

private:
    QLabel* Label() const { return static_cast<QLabel*>(Widget()); }
    TCustomPanel& FPanel;
};

class TGroupBoxPeer : public TQtPeer {
public:
    explicit TGroupBoxPeer(TControl& c) : TQtPeer(c, new QGroupBox) {}
    void SetText(std::string_view text) override { static_cast<QGroupBox*>(Widget())->setTitle(Q(text)); }
};

class TEditPeer : public TQtPeer {
public:
    explicit TEditPeer(TCustomEdit& edit) : TQtPeer(edit, new QLineEdit), FEdit(edit) {
        QObject::connect(Line(), &QLineEdit::cursorPositionChanged, this,
                         [this](int, int) { UserSelected(); });
        QObject::connect(Line(), &QLineEdit::selectionChanged, this, [this] { UserSelected(); });
    }
    void Created() override {
        TQtPeer::Created();
        StyleChanged();
    }
    void SetText(std::string_view text) override {
        FFromModel = true;
        if (Line()->text() != Q(text)) Line()->setText(Q(text));
        FFromModel = false;
    }
    // The model counts characters, Qt UTF-16 units (two for a character beyond the basic plane).
    void SetSelection(int start, int length) override {
        FFromModel = true;
        const QString text = Line()->text();
        const int from = Utf16Position(text, start);
        if (length > 0)
            Line()->setSelection(from, Utf16Position(text, start + length) - from);
        else
            Line()->setCursorPosition(from);
        FFromModel = false;
    }
    void SetReadOnly(bool readOnly) override { Line()->setReadOnly(readOnly); }
    void StyleChanged() override {
        Line()->setReadOnly(FEdit.ReadOnly());
        Line()->setEchoMode(FEdit.PasswordChar() ? QLineEdit::Password : QLineEdit::Normal);
    }

protected:
    void Resync() override {
        SetText(FEdit.Text());
        SetSelection(FEdit.SelStart(), FEdit.SelLength());
    }
    bool TakesDoubleClicks() const override { return true; }

private:
    void UserSelected() {
        if (FFromModel || !FCreated) return;
        const QString text = Line()->text();
        const int from = Line()->hasSelectedText() ? Line()->selectionStart() : Line()->cursorPosition();
        const int to = Line()->hasSelectedText() ? Line()->selectionEnd() : from;
        const int start = CharacterPosition(text, from);
        const int length = CharacterPosition(text, to) - start;
        if (start == FEdit.SelStart() && length == FEdit.SelLength()) return;
        Act([&] { input::SelectionChanged(&FEdit, start, length); });
    }

protected:
    QLineEdit* Line() const { return static_cast<QLineEdit*>(Widget()); }

private:
    TCustomEdit& FEdit;
};

// Spin edits: the edit with up and down buttons at its right edge. A button click is the user focusing
// the edit and pressing Up or Down, which step the value by Increment.
class TSpinEditPeer : public TEditPeer {
public:
    explicit TSpinEditPeer(TSpinEdit& spin) : TEditPeer(spin), FSpin(spin) {
        for (int i = 0; i < 2; ++i) {
            FArrows[i] = new QToolButton(Line());
            FArrows[i]->setArrowType(i == 0 ? Qt::UpArrow : Qt::DownArrow);
            FArrows[i]->setFocusPolicy(Qt::NoFocus);
            FArrows[i]->setAutoRaise(true);
            const Word key = i == 0 ? VK_UP : VK_DOWN;
            QObject::connect(FArrows[i], &QToolButton::clicked, this, [this, key] {
                Act([this, key] {
                    if (!FSpin.Focused()) input::Focus(&FSpin);
                    input::PressKey(key);
                });
            });
        }
        Line()->setTextMargins(0, 0, kArrowWidth, 0);
    }
    void SetBounds(int left, int top, int width, int height) override {
        TEditPeer::SetBounds(left, top, width, height);
        const int half = std::max(1, height / 2);
        FArrows[0]->setGeometry(std::max(0, width - kArrowWidth), 0, kArrowWidth, half);
        FArrows[1]->setGeometry(std::max(0, width - kArrowWidth), half, kArrowWidth,
                                std::max(1, height - half));
    }

private:
    static constexpr int kArrowWidth = 16;
    TSpinEdit& FSpin;
    QToolButton* FArrows[2] = {};
};

class TMemoPeer : public TQtPeer {
public:
    explicit TMemoPeer(TCustomMemo& memo) : TQtPeer(memo, new QPlainTextEdit), FMemo(memo) {
        WatchViewport(Text()->viewport());
    }
    void SetText(std::string_view text) override {
        QString t = Q(text);
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (Text()->toPlainText() != t) Text()->setPlainText(t);
    }
    void SetReadOnly(bool readOnly) override { Text()->setReadOnly(readOnly); }
    void Created() override {
        TQtPeer::Created();
        Text()->setReadOnly(FMemo.ReadOnly());
    }
    // The model counts a line break as two characters (CR LF), Qt as one.
    void SetSelection(int start, int length) override {
        QTextCursor cursor = Text()->textCursor();
        cursor.setPosition(QtPosition(start));
        cursor.setPosition(QtPosition(start + length), QTextCursor::KeepAnchor);
        Text()->setTextCursor(cursor);
    }

protected:
    void Resync() override {
        SetText(FMemo.Text());
        SetSelection(FMemo.SelStart(), FMemo.SelLength());
    }

private:
    int QtPosition(int modelPosition) const {
        const std::u32string text = Utf8ToU32(FMemo.Text());
        const size_t end = std::min<size_t>(static_cast<size_t>(std::max(0, modelPosition)), text.size());
        int position = 0;
        for (size_t i = 0; i < end; ++i) {
            if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue; // CR LF: one break
            position += text[i] > 0xFFFF ? 2 : 1;                                          // UTF-16 units
        }
        return std::min(position, static_cast<int>(Text()->document()->characterCount()) - 1);
    }
    static std::u32string Utf8ToU32(const std::string& utf8) {
        return QString::fromStdString(utf8).toStdU32String();
    }
    QPlainTextEdit* Text() const { return static_cast<QPlainTextEdit*>(Widget()); }
    TCustomMemo& FMemo;
};

// Buttons of every kind: a click goes to the runtime, which sets the check state the widget then shows.
class TButtonPeer : public TQtPeer {
public:
    TButtonPeer(TControl& c, QAbstractButton* button) : TQtPeer(c, button) {
        QObject::connect(button, &QAbstractButton::clicked, this,
                         [this] { Act([this] { input::Click(&Control()); }); });
    }
    void SetText(std::string_view text) override { Button()->setText(Q(text)); }
    void SetChecked(TPeerCheck state) override {
        FState = state;
        ShowState();
    }

protected:
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(Widget()); }
    void Resync() override { ShowState(); }
    virtual void ShowState() {
        QSignalBlocker block(Button());
        Button()->setChecked(FState == TPeerCheck::Checked);
    }
    TPeerCheck FState = TPeerCheck::Unchecked;
};

// A button's glyph: the first of its NumGlyphs images side by side; the colour of the bottom-left pixel
// is transparent, as the platform draws glyphs.
QIcon GlyphIcon(const TBitmap* bitmap, int numGlyphs) {
    if (!bitmap || bitmap->Empty()) return {};
    const int w = bitmap->Width() / std::max(1, numGlyphs);
    const int h = bitmap->Height();
    if (w <= 0) return {};
    const TColor transparent = bitmap->Pixel(0, h - 1);
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TColor c = bitmap->Pixel(x, y);
            image.setPixelColor(x, y, c == transparent ? QColor(Qt::transparent) : ToQColor(c));
        }
    return QIcon(QPixmap::fromImage(image));
}

// Bitmap buttons: push buttons with their glyph.
class TBitBtnPeer : public TButtonPeer {
public:
    explicit TBitBtnPeer(TBitBtn& button) : TButtonPeer(button, new QPushButton), FButton(button) {}
    void Created() override {
        TButtonPeer::Created();
        StyleChanged();
    }
    void StyleChanged() override {
        const QIcon icon = GlyphIcon(FButton.Glyph(), FButton.NumGlyphs());
        Button()->setIcon(icon);
        if (!icon.isNull()) Button()->setIconSize(icon.availableSizes().value(0));
    }

private:
    TBitBtn& FButton;
};

class TCheckBoxPeer : public TButtonPeer {
public:
    explicit TCheckBoxPeer(TControl& c) : TButtonPeer(c, new QCheckBox) {
        static_cast<QCheckBox*>(Button())->setTristate(true);
    }

protected:
    void ShowState() override {
        QSignalBlocker block(Button());
        static_cast<QCheckBox*>(Button())->setCheckState(FState == TPeerCheck::Checked  ? Qt::Checked
                                                         : FState == TPeerCheck::Grayed ? Qt::PartiallyChecked
                                                                                        : Qt::Unchecked);
    }
};

class TRadioButtonPeer : public TButtonPeer {
public:
    explicit TRadioButtonPeer(TControl& c) : TButtonPeer(c, new QRadioButton) {
        Button()->setAutoExclusive(false); // the model unchecks the others
    }
};

class TSpeedButtonPeer : public TButtonPeer {
public:
    explicit TSpeedButtonPeer(TSpeedButton& b) : TButtonPeer(b, new QToolButton), FButton(b) {
        Button()->setCheckable(true);
        Button()->setFocusPolicy(Qt::NoFocus);
    }
    void Created() override {
        TButtonPeer::Created();
        StyleChanged();
    }
    void StyleChanged() override {
        static_cast<QToolButton*>(Button())->setAutoRaise(FButton.Flat());
        const QIcon icon = GlyphIcon(FButton.Glyph(), FButton.NumGlyphs());
        Button()->setIcon(icon);
        static_cast<QToolButton*>(Button())->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly
                                                                              : Qt::ToolButtonTextBesideIcon);
        FState = FButton.Down() ? TPeerCheck::Checked : TPeerCheck::Unchecked;
        ShowState();
    }

protected:
    void Resync() override { StyleChanged(); }

private:
    TSpeedButton& FButton;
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

class TComboBoxPeer : public TQtItemsPeer {
public:
    explicit TComboBoxPeer(TCustomComboBox& combo) : TQtItemsPeer(combo, new QComboBox), FCombo(combo) {
        QObject::connect(Box(), &QComboBox::activated, this,
                         [this](int index) { Act([this, index] { input::ChooseItem(&FCombo, index); }); });
    }
    void Created() override {
        TQtPeer::Created();
        StyleChanged();
    }
    void StyleChanged() override {
        const bool editable = FCombo.Style() == csDropDown || FCombo.Style() == csSimple;
        if (Box()->isEditable() != editable) {
            Box()->setEditable(editable);
            if (editable) Box()->lineEdit()->installEventFilter(this);
        }
        Resync();
    }
    void SetText(std::string_view text) override {
        if (Box()->isEditable()) {
            QSignalBlocker block(Box());
            Box()->setEditText(Q(text));
        }
    }
    void SetSelection(int start, int length) override {
        if (length == 0 && !Box()->isEditable()) {
            QSignalBlocker block(Box());
            Box()->setCurrentIndex(start);
        }
    }

protected:
    void Resync() override {
        QSignalBlocker block(Box());
        QStringList items;
        for (int i = 0; i < FCombo.Items()->Count(); ++i) items << Q(FCombo.Items()->Get(i));
        QStringList shown;
        for (int i = 0; i < Box()->count(); ++i) shown << Box()->itemText(i);
        if (shown != items) {
            Box()->clear();
            Box()->addItems(items);
        }
        Box()->setCurrentIndex(FCombo.ItemIndex());
        if (Box()->isEditable()) Box()->setEditText(Q(FCombo.Text()));
    }

private:
    QComboBox* Box() const { return static_cast<QComboBox*>(Widget()); }
    TCustomComboBox& FCombo;
};

class TListBoxPeer : public TQtItemsPeer {
public:
    explicit TListBoxPeer(TCustomListBox& list) : TQtItemsPeer(list, new QListWidget), FList(list) {
        WatchViewport(List()->viewport());
        QObject::connect(List(), &QListWidget::itemPressed, this, [this](QListWidgetItem* item) {
            const int row = List()->row(item);
            Act([this, row] { input::ChooseItem(&FList, row); });
        });
    }
    void Created() override {
        TQtPeer::Created();
        Resync();
    }
    void SetSelection(int start, int) override {
        QSignalBlocker block(List());
        List()->setCurrentRow(start);
    }

protected:
    void Resync() override {
        QSignalBlocker block(List());
        QStringList items;
        for (int i = 0; i < FList.Items()->Count(); ++i) items << Q(FList.Items()->Get(i));
        bool same = List()->count() == items.size();
        for (int i = 0; same && i < items.size(); ++i) same = List()->item(i)->text() == items[i];
        if (!same) {
            List()->clear();
            List()->addItems(items);
        }
        List()->setCurrentRow(FList.ItemIndex());
    }
    bool TakesDoubleClicks() const override { return true; }

private:
    QListWidget* List() const { return static_cast<QListWidget*>(Widget()); }
    TCustomListBox& FList;
};

// Page controls: a tab bar over the area where the pages (controls of their own) lie. Tabs of pages
// with TabVisible off are hidden; a click on a tab goes to the runtime, which picks the page.
class TPageControlPeer : public TQtItemsPeer {
public:
    explicit TPageControlPeer(TPageControl& pages) : TQtItemsPeer(pages, new QWidget), FPages(pages) {
        FTabs = new QTabBar(Widget());
        FTabs->setDrawBase(true);
        FTabs->setExpanding(false);
        FTabs->setFocusPolicy(Qt::NoFocus); // keys go to the page control through the runtime
        FTabs->installEventFilter(this);
        QObject::connect(FTabs, &QTabBar::tabBarClicked, this, [this](int index) {
            if (index >= 0) Act([this, index] { input::SelectTab(&FPages, index); });
        });
    }
    void Created() override {
        TQtPeer::Created();
        Resync();
    }
    void SetBounds(int left, int top, int width, int height) override {
        TQtPeer::SetBounds(left, top, width, height);
        FTabs->setGeometry(0, 0, std::max(0, width), FTabs->sizeHint().height());
    }
    void StyleChanged() override { Resync(); }
    void SetSelection(int start, int) override {
        QSignalBlocker block(FTabs);
        FTabs->setCurrentIndex(start);
    }

protected:
    void Resync() override {
        QSignalBlocker block(FTabs);
        while (FTabs->count() > FPages.PageCount()) FTabs->removeTab(FTabs->count() - 1);
        for (int i = 0; i < FPages.PageCount(); ++i) {
            TTabSheet* page = FPages.Pages(i);
            if (i >= FTabs->count()) FTabs->addTab(QString());
            FTabs->setTabText(i, Q(page->Caption()));
            FTabs->setTabVisible(i, page->TabVisible());
        }
        FTabs->setCurrentIndex(FPages.ActivePageIndex());
        FTabs->setGeometry(0, 0, Widget()->width(), FTabs->sizeHint().height());
        FTabs->raise();
    }

private:
    TPageControl& FPages;
    QTabBar* FTabs = nullptr;
};

// List views: a tree widget without branches; report style shows the columns and their header.
class TListViewPeer : public TQtItemsPeer {
public:
    explicit TListViewPeer(TCustomListView& view) : TQtItemsPeer(view, new QTreeWidget), FView(view) {
        Tree()->setRootIsDecorated(false);
        WatchViewport(Tree()->viewport());
        QObject::connect(Tree(), &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item, int) {
            const int row = Tree()->indexOfTopLevelItem(item);
            Act([this, row] { input::ChooseItem(&FView, row); });
        });
    }
    void Created() override {
        TQtPeer::Created();
        Resync();
    }
    void StyleChanged() override { Resync(); }
    void SetSelection(int start, int) override {
        QSignalBlocker block(Tree());
        Tree()->setCurrentItem(start >= 0 && start < Tree()->topLevelItemCount() ? Tree()->topLevelItem(start)
                                                                                 : nullptr);
    }

protected:
    void Resync() override {
        QSignalBlocker block(Tree());
        const bool report = FView.ViewStyle() == vsReport;
        const int columns = report ? std::max(1, FView.Columns()->Count()) : 1;
        Tree()->setColumnCount(columns);
        Tree()->setHeaderHidden(!report || !FView.ShowColumnHeaders());
        QStringList headers;
        for (int c = 0; report && c < FView.Columns()->Count(); ++c) {
            headers << Q(FView.Columns()->Items(c)->Caption());
            Tree()->setColumnWidth(c, FView.Columns()->Items(c)->Width());
        }
        if (!headers.isEmpty()) Tree()->setHeaderLabels(headers);
        Tree()->clear();
        TListItems* items = FView.Items();
        for (int i = 0; i < items->Count(); ++i) {
            QStringList texts{Q(items->Item(i)->Caption())};
            TStringsObject* subItems = items->Item(i)->SubItems();
            for (int c = 1; c < columns && c - 1 < subItems->Count(); ++c) texts << Q(subItems->Get(c - 1));
            Tree()->addTopLevelItem(new QTreeWidgetItem(texts));
        }
        SetSelection(FView.ItemIndex(), 0);
    }
    bool TakesDoubleClicks() const override { return true; }

private:
    QTreeWidget* Tree() const { return static_cast<QTreeWidget*>(Widget()); }
    TCustomListView& FView;
};

// Grids: an owner-drawn grid (OnDrawCell) paints through its canvas; otherwise the widget draws the
// cells as the platform does: fixed cells shaded, the current cell highlighted, the texts of a string
// grid, the scrollable part from LeftCol and TopRow on. Check-box cells show a box, and the current
// cell's editor its edit button or drop-down arrow at the right. A click moves the current cell (or
// presses the button, or opens the pick list); the tool tip over a cell is the grid's hint for it.
class TGridWidget : public QWidget {
public:
    explicit TGridWidget(TCustomGrid& grid) : FGrid(grid) {}

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    // The columns (rows) shown: the fixed ones, then the scrollable ones from LeftCol (TopRow).
    static std::vector<int> Shown(int fixed, int first, int count) {
        std::vector<int> out;
        for (int i = 0; i < fixed && i < count; ++i) out.push_back(i);
        for (int i = std::max(first, fixed); i < count; ++i) out.push_back(i);
        return out;
    }
    // The cell under a point and its rectangle; false outside the cells.
    bool CellAt(QPoint pos, int& col, int& row, QRect& cell) const {
        int left = 0;
        col = -1;
        for (int c : Shown(FGrid.FixedCols(), FGrid.LeftCol(), FGrid.ColCount())) {
            const int w = FGrid.ColWidths(c);
            if (pos.x() >= left && pos.x() < left + w + 1) {
                col = c;
                cell.setLeft(left);
                cell.setWidth(w);
                break;
            }
            left += w + 1;
        }
        int top = 0;
        row = -1;
        for (int r : Shown(FGrid.FixedRows(), FGrid.TopRow(), FGrid.RowCount())) {
            const int h = FGrid.RowHeights(r);
            if (pos.y() >= top && pos.y() < top + h + 1) {
                row = r;
                cell.setTop(top);
                cell.setHeight(h);
                break;
            }
            top += h + 1;
        }
        return col >= 0 && row >= 0;
    }
    // The button part of the current cell's editor (empty when its editor has none).
    QRect ButtonRect(int col, int row, const QRect& cell) const {
        if (col != FGrid.Col() || row != FGrid.Row() || !FGrid.Options().Contains(goEditing)) return {};
        if (FGrid.GetEditStyle(col, row) == esSimple) return {};
        const int side = std::min(cell.height(), 16);
        return QRect(cell.right() - side + 1, cell.top(), side, cell.height());
    }
    void PickFromList(const QRect& cell);

    TCustomGrid& FGrid;
};

class TGridPeer : public TQtPeer {
public:
    explicit TGridPeer(TCustomGrid& grid) : TQtPeer(grid, new TGridWidget(grid)) {
        Widget()->setFocusPolicy(Qt::StrongFocus);
    }
    void CellChanged(int, int) override { Widget()->update(); }
    void SetSelection(int, int) override { Widget()->update(); }
    void ItemsChanged() override { Widget()->update(); }
    void StyleChanged() override { Widget()->update(); }

protected:
    bool TakesDoubleClicks() const override { return true; }
};

void TGridWidget::paintEvent(QPaintEvent*) {
    auto* drawn = dynamic_cast<TDrawGrid*>(&FGrid);
    if (drawn && drawn->OnDrawCell.Assigned()) {
        PaintThroughCanvas(this, FGrid);
        return;
    }
    QPainter p(this);
    p.fillRect(rect(), ToQColor(clWindow));
    auto* strings = dynamic_cast<TStringGrid*>(&FGrid);
    const QColor line = ToQColor(clBtnShadow);
    const std::vector<int> cols = Shown(FGrid.FixedCols(), FGrid.LeftCol(), FGrid.ColCount());
    const std::vector<int> rows = Shown(FGrid.FixedRows(), FGrid.TopRow(), FGrid.RowCount());
    p.setFont(ToQFont(*FGrid.Font()));
    int top = 0;
    for (int r : rows) {
        if (top > height()) break;
        const int h = FGrid.RowHeights(r);
        int left = 0;
        for (int c : cols) {
            if (left > width()) break;
            const int w = FGrid.ColWidths(c);
            const QRect cell(left, top, w, h);
            const bool fixed = c < FGrid.FixedCols() || r < FGrid.FixedRows();
            const bool current = c == FGrid.Col() && r == FGrid.Row();
            // The open editor shows its text on the window colour, as an edit box does.
            const bool highlight = !fixed && current && !FGrid.EditorMode();
            if (fixed)
                p.fillRect(cell, ToQColor(clBtnFace));
            else if (highlight)
                p.fillRect(cell, ToQColor(clHighlight));
            p.setPen(line);
            p.drawLine(cell.right() + 1, cell.top(), cell.right() + 1, cell.bottom() + 1);
            p.drawLine(cell.left(), cell.bottom() + 1, cell.right() + 1, cell.bottom() + 1);
            bool checked = false;
            if (!fixed && FGrid.IsCheckCell(c, r, checked)) {
                const int side = std::min(13, h - 4);
                const QRect box(cell.left() + (w - side) / 2, cell.top() + (h - side) / 2, side, side);
                p.fillRect(box, ToQColor(clWindow));
                p.setPen(ToQColor(clBtnShadow));
                p.drawRect(box.adjusted(0, 0, -1, -1));
                if (checked) {
                    p.setPen(QPen(ToQColor(clWindowText), 2));
                    p.drawPolyline(QPolygon({QPoint(box.left() + 3, box.center().y()),
                                             QPoint(box.left() + side / 2 - 1, box.bottom() - 3),
                                             QPoint(box.right() - 2, box.top() + 3)}));
                }
            } else if (strings) {
                p.setPen(ToQColor(highlight ? clHighlightText : FGrid.Font()->Color()));
                p.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                           Q(strings->Cells(c, r)));
            }
            const QRect button = ButtonRect(c, r, cell);
            if (!button.isEmpty()) {
                p.fillRect(button, ToQColor(clBtnFace));
                p.setPen(ToQColor(clBtnShadow));
                p.drawRect(button.adjusted(0, 0, -1, -1));
                p.setPen(ToQColor(clBtnText));
                if (FGrid.GetEditStyle(c, r) == esEllipsis) {
                    p.drawText(button, Qt::AlignCenter, QStringLiteral("..."));
                } else {
                    const QPoint m = button.center();
                    p.setBrush(ToQColor(clBtnText));
                    p.drawPolygon(QPolygon({QPoint(m.x() - 3, m.y() - 1), QPoint(m.x() + 3, m.y() - 1),
                                            QPoint(m.x(), m.y() + 2)}));
                    p.setBrush(Qt::NoBrush);
                }
            }
            left += w + 1;
        }
        top += h + 1;
    }
}

void TGridWidget::mousePressEvent(QMouseEvent* e) {
    int col = 0;
    int row = 0;
    QRect cell;
    if (e->button() != Qt::LeftButton || !CellAt(e->pos(), col, row, cell)) {
        QWidget::mousePressEvent(e);
        return;
    }
    const QRect button = ButtonRect(col, row, cell);
    if (!button.isEmpty() && button.contains(e->pos())) {
        if (FGrid.GetEditStyle(col, row) == esEllipsis)
            Deliver([this] { input::ClickEditButton(&FGrid); });
        else
            PickFromList(cell);
        return;
    }
    Deliver([this, col, row] { input::ClickCell(&FGrid, col, row); });
}

void TGridWidget::PickFromList(const QRect& cell) {
    const std::vector<std::string> lines = FGrid.PickList(FGrid.Col(), FGrid.Row());
    if (lines.empty()) return;
    QMenu menu;
    menu.setMinimumWidth(cell.width());
    for (size_t i = 0; i < lines.size(); ++i) menu.addAction(Q(lines[i]))->setData(static_cast<int>(i));
    QAction* chosen = menu.exec(mapToGlobal(cell.bottomLeft() + QPoint(0, 1)));
    if (!chosen) return;
    const int index = chosen->data().toInt();
    Deliver([this, index] { input::ChooseItem(&FGrid, index); });
}

bool TGridWidget::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        int col = 0;
        int row = 0;
        QRect cell;
        const std::string hint =
            CellAt(help->pos(), col, row, cell) ? FGrid.CellHint(col, row) : std::string();
        if (hint.empty() || !FGrid.ShowHint())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), Q(GetShortHint(hint)), this, cell);
        return true;
    }
    return QWidget::event(e);
}

// The runtime chooses a menu item the user triggered in Qt once the menu is gone, by its path (the
// choice may free the menu).
void ChooseLater(const QString& path) {
    QTimer::singleShot(0, qApp, [path = path.toStdString()] {
        if (auto* item = dynamic_cast<TMenuItem*>(FindComponentByPath(path)))
            Deliver([item] { input::ChooseMenuItem(item); });
    });
}

// Adds the visible items below parent to a Qt menu (or menu bar); every action carries its item's path.
template <class M> void FillMenu(M& menu, TMenuItem* parent, bool chooseOnTrigger) {
    for (int i = 0; parent && i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (!item->Visible()) continue;
        if (item->IsLine()) {
            menu.addSeparator();
            continue;
        }
        if (item->Count() > 0) {
            QMenu* sub = menu.addMenu(Q(item->Caption()));
            sub->setEnabled(item->Enabled());
            FillMenu(*sub, item, chooseOnTrigger);
            continue;
        }
        QAction* action = menu.addAction(Q(item->Caption()));
        action->setEnabled(item->Enabled());
        action->setCheckable(item->Checked());
        action->setChecked(item->Checked());
        action->setData(Q(ComponentPath(item)));
        if (chooseOnTrigger)
            QObject::connect(action, &QAction::triggered, action,
                             [action] { ChooseLater(action->data().toString()); });
    }
}

// Pop-up menus: a QMenu made from the items when the model pops the menu up.
class TPopupMenuPeer : public TMenuPeer {
public:
    explicit TPopupMenuPeer(TMenu& menu) : FMenu(menu) {}
    void Popup(int x, int y) override {
        QMenu menu;
        FillMenu(menu, FMenu.Items(), false);
        if (QAction* chosen = menu.exec(QPoint(x, y))) ChooseLater(chosen->data().toString());
    }

private:
    TMenu& FMenu;
};

// A form's main menu: a menu bar over the form's client area, rebuilt when the items change.
class TMainMenuPeer : public TMenuPeer {
public:
    TMainMenuPeer(TMenu& menu, TCustomForm& form) : FMenu(menu), FBar(new QMenuBar) {
        if (QWidget* window = QtWidget(form)) {
            FBar->setParent(window);
            FBar->setGeometry(0, 0, window->width(), kMenuBarHeight);
            FBar->show();
            if (auto* formPeer = dynamic_cast<TFormPeer*>(form.Peer())) formPeer->MenuShown();
        }
        Rebuild();
    }
    ~TMainMenuPeer() override {
        if (FBar) FBar->deleteLater();
    }
    void ItemInserted(TMenuItem*, int, TMenuItem*) override { Rebuild(); }
    void ItemDeleted(TMenuItem*, int) override { Rebuild(); }
    void ItemChanged(TMenuItem*) override { Rebuild(); }

private:
    void Rebuild() {
        if (!FBar) return;
        FBar->clear();
        for (QMenu* sub : FBar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) sub->deleteLater();
        FillMenu(*FBar, FMenu.Items(), true);
        if (QWidget* window = FBar->parentWidget()) FBar->resize(window->width(), kMenuBarHeight);
    }
    TMenu& FMenu;
    QPointer<QMenuBar> FBar;
};

// Progress bars: range and position come with StyleChanged.
class TProgressBarPeer : public TQtPeer {
public:
    explicit TProgressBarPeer(TProgressBar& bar) : TQtPeer(bar, new QProgressBar), FBar(bar) {
        static_cast<QProgressBar*>(Widget())->setTextVisible(false);
    }
    void Created() override {
        TQtPeer::Created();
        StyleChanged();
    }
    void StyleChanged() override {
        auto* w = static_cast<QProgressBar*>(Widget());
        w->setRange(FBar.Min(), std::max(FBar.Min(), FBar.Max()));
        w->setValue(std::clamp(FBar.Position(), w->minimum(), w->maximum()));
    }

private:
    TProgressBar& FBar;
};

// Draws a sunken (or raised) frame around r in the platform's 3D colours.
void Shade(QPainter& p, const QRect& r, bool raised) {
    const QColor light = ToQColor(clBtnHighlight);
    const QColor dark = ToQColor(clBtnShadow);
    p.setPen(raised ? light : dark);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(raised ? dark : light);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// Status bars: the panels side by side (the last one takes the rest), or the simple text.
class TStatusBarWidget : public QWidget {
public:
    explicit TStatusBarWidget(TStatusBar& bar) : FBar(bar) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ToQColor(FBar.Color()));
        p.setFont(ToQFont(*FBar.Font()));
        auto panel = [&](const QRect& r, const std::string& text, TAlignment alignment) {
            Shade(p, r, false);
            p.setPen(ToQColor(FBar.Font()->Color()));
            p.drawText(r.adjusted(3, 0, -3, 0), HorizontalAlignment(alignment) | Qt::AlignVCenter, Q(text));
        };
        if (FBar.SimplePanel()) {
            panel(rect().adjusted(0, 2, -1, -1), FBar.SimpleText(), taLeftJustify);
            return;
        }
        TStatusPanels* panels = FBar.Panels();
        int left = 0;
        for (int i = 0; i < panels->Count() && left < width(); ++i) {
            TStatusPanel* item = panels->Items(i);
            const int w = i + 1 == panels->Count() ? width() - left : item->Width();
            panel(QRect(left, 2, std::max(0, w - 2), height() - 3), item->Text(), item->Alignment());
            left += w;
        }
    }

private:
    TStatusBar& FBar;
};

class TStatusBarPeer : public TQtPeer {
public:
    explicit TStatusBarPeer(TStatusBar& bar) : TQtPeer(bar, new TStatusBarWidget(bar)) {}
    void SetText(std::string_view) override { Widget()->update(); }
    void ItemsInserted(int, int) override { Widget()->update(); }
    void ItemsDeleted(int, int) override { Widget()->update(); }
    void ItemChanged(int) override { Widget()->update(); }
    void ItemsChanged() override { Widget()->update(); }
    void StyleChanged() override { Widget()->update(); }
};

// Bevels: a box, a frame or a line at one edge, lowered or raised.
class TBevelWidget : public QWidget {
public:
    explicit TBevelWidget(TBevel& bevel) : FBevel(bevel) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const bool raised = FBevel.Style() == bsRaised;
        const QColor first = ToQColor(raised ? clBtnHighlight : clBtnShadow);
        const QColor second = ToQColor(raised ? clBtnShadow : clBtnHighlight);
        const QRect r = rect().adjusted(0, 0, -1, -1);
        auto line = [&](QPoint a, QPoint b, QPoint offset) {
            p.setPen(first);
            p.drawLine(a, b);
            p.setPen(second);
            p.drawLine(a + offset, b + offset);
        };
        switch (FBevel.Shape()) {
        case bsBox:
            Shade(p, r, raised);
            break;
        case bsFrame:
            Shade(p, r, raised);
            Shade(p, r.adjusted(1, 1, -1, -1), !raised);
            break;
        case bsTopLine:
            line(r.topLeft(), r.topRight(), QPoint(0, 1));
            break;
        case bsBottomLine:
            line(r.bottomLeft() - QPoint(0, 1), r.bottomRight() - QPoint(0, 1), QPoint(0, 1));
            break;
        case bsLeftLine:
            line(r.topLeft(), r.bottomLeft(), QPoint(1, 0));
            break;
        case bsRightLine:
            line(r.topRight() - QPoint(1, 0), r.bottomRight() - QPoint(1, 0), QPoint(1, 0));
            break;
        case bsSpacer:
            break;
        }
    }

private:
    TBevel& FBevel;
};

class TBevelPeer : public TQtPeer {
public:
    explicit TBevelPeer(TBevel& bevel) : TQtPeer(bevel, new TBevelWidget(bevel)) {
        Widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void StyleChanged() override { Widget()->update(); }
};

// Tool buttons: flat buttons of the tool bar; check and drop-down styles stay down as the model says.
class TToolButtonPeer : public TButtonPeer {
public:
    explicit TToolButtonPeer(TToolButton& b) : TButtonPeer(b, new QToolButton), FButton(b) {
        Button()->setCheckable(true);
        Button()->setFocusPolicy(Qt::NoFocus);
        static_cast<QToolButton*>(Button())->setAutoRaise(true);
    }
    void Created() override {
        TButtonPeer::Created();
        StyleChanged();
    }
    // The picture of the button's image index in its tool bar's image list; the caption beside it only
    // when the tool bar shows captions (or there is no picture).
    void StyleChanged() override {
        QIcon icon;
        TToolBar* bar = FButton.ToolBar();
        TCustomImageList* images = bar ? bar->Images() : nullptr;
        if (images && FButton.ImageIndex() >= 0 && FButton.ImageIndex() < images->Count()) {
            TBitmap picture;
            if (images->GetBitmap(FButton.ImageIndex(), &picture)) icon = GlyphIcon(&picture, 1);
        }
        auto* button = static_cast<QToolButton*>(Button());
        button->setIcon(icon);
        if (!icon.isNull()) button->setIconSize(QSize(images->Width(), images->Height()));
        const bool captions = !bar || bar->ShowCaptions() || icon.isNull();
        button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly
                                   : captions    ? Qt::ToolButtonTextUnderIcon
                                                 : Qt::ToolButtonIconOnly);
        FState = FButton.Down() ? TPeerCheck::Checked : TPeerCheck::Unchecked;
        ShowState();
    }

protected:
    void Resync() override { StyleChanged(); }

private:
    TToolButton& FButton;
};

} // namespace

// The backend proper.
class TQtBackendImpl : public TBackend {
public:
    TQtBackendImpl();
    ~TQtBackendImpl() override;

    TPainter& Painter(TControl&) override { return FPainter; }
    // Pop-up menus show as Qt menus, a form's main menu as a menu bar above its client area.
    std::unique_ptr<TMenuPeer> CreateMenuPeer(TMenu& menu) override {
        if (dynamic_cast<TPopupMenu*>(&menu)) return std::make_unique<TPopupMenuPeer>(menu);
        auto* form = dynamic_cast<TCustomForm*>(menu.Owner());
        if (form && form->Menu() == &menu) return std::make_unique<TMainMenuPeer>(menu, *form);
        return nullptr;
    }
    int ScreenWidth() const override {
        QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->geometry().width() : 1024;
    }
    int ScreenHeight() const override {
        QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->geometry().height() : 768;
    }
    std::vector<std::string> FontNames() const override {
        std::vector<std::string> names;
        for (const QString& f : QFontDatabase::families()) names.push_back(f.toStdString());
        return names;
    }
    int TextWidth(const TFont& font, std::string_view text) const override {
        return QFontMetrics(ToQFont(font)).horizontalAdvance(Q(text));
    }
    int TextHeight(const TFont& font, std::string_view) const override {
        return QFontMetrics(ToQFont(font)).height();
    }
    void Beep() override { QApplication::beep(); }

    // Not while Qt delivers an event (a user action or a painting that processes messages, however the
    // event came in): taking in the toolkit's input there would hand Qt the next input in the middle of
    // the last, and Qt then loses it (a button gets a click's release before its press and stays down).
    // Input that came meanwhile waits for the loop's next turn; a modal loop takes it in WaitForEvents.
    void PumpEvents() override {
        if (FPumping || gDelivering > 0 || FPainter.Target) return;
        FPumping = true;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        DeleteRetiredWidgets();
        FPumping = false;
    }
    void WaitForEvents(int timeoutMs) override {
        if (FWoken.exchange(false)) return;
        if (timeoutMs == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            DeleteRetiredWidgets();
            return;
        }
        QTimer timeout;
        if (timeoutMs > 0) {
            timeout.setSingleShot(true);
            timeout.start(timeoutMs);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        DeleteRetiredWidgets();
        FWoken = false;
    }
    void WakeUp() override {
        FWoken = true;
        // Posting is safe from any thread and wakes the event dispatcher of the UI thread.
        QCoreApplication::postEvent(&FWaker, new QEvent(QEvent::User));
    }
    void RunModal(TCustomForm& form) override { FDialogs.RunModal(form); }
    int MessageBox(TDialogRecord& record) override { return FDialogs.MessageBox(record); }
    bool SavePicture(TCustomForm& form, const std::string& path) override {
        QWidget* window = QtWidget(form);
        if (!window) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return window->grab().save(QString::fromStdString(path), "PNG");
    }
    int64_t TimerClock() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     FStart)
            .count();
    }

    TQtPainter& QtPainter() { return FPainter; }

private:
    TQtPainter FPainter;
    TQtDialogDriver FDialogs;
    QObject FWaker;
    std::atomic<bool> FWoken{false};
    bool FPumping = false;
    std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
};

namespace {

TQtBackendImpl* QtBackendOf() {
    return dynamic_cast<TQtBackendImpl*>(&Backend());
}

void PaintThroughCanvas(QWidget* widget, TControl& control) {
    TQtBackendImpl* backend = QtBackendOf();
    if (!backend) return;
    QPainter painter(widget);
    TQtPainter& target = backend->QtPainter();
    QPainter* saved = target.Target;
    target.Target = &painter;
    Deliver([&control] { input::Paint(&control); });
    target.Target = saved;
}

void TPaintedWidget::paintEvent(QPaintEvent*) {
    PaintThroughCanvas(this, FControl);
}

// Qt needs one application object; a program without one gets it here, for its whole run.
void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "kvx";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

template <class C, class P> TPeerFactory Make() {
    return [](TControl& c) { return std::make_unique<P>(static_cast<C&>(c)); };
}

} // namespace

TQtBackendImpl::TQtBackendImpl() {
    RegisterPeerClass(TControl::ClassInfo(), Make<TControl, TGenericPeer>());
    RegisterPeerClass(TCustomForm::ClassInfo(), Make<TCustomForm, TFormPeer>());
    RegisterPeerClass(TCustomLabel::ClassInfo(), Make<TCustomLabel, TLabelPeer>());
    RegisterPeerClass(TCustomPanel::ClassInfo(), Make<TCustomPanel, TPanelPeer>());
    RegisterPeerClass(TCustomGroupBox::ClassInfo(), Make<TControl, TGroupBoxPeer>());
    RegisterPeerClass(TCustomEdit::ClassInfo(), Make<TCustomEdit, TEditPeer>());
    RegisterPeerClass(TCustomMemo::ClassInfo(), Make<TCustomMemo, TMemoPeer>());
    RegisterPeerClass(TSpinEdit::ClassInfo(), Make<TSpinEdit, TSpinEditPeer>());
    RegisterPeerClass(TButton::ClassInfo(),
                      [](TControl& c) { return std::make_unique<TButtonPeer>(c, new QPushButton); });
    RegisterPeerClass(TBitBtn::ClassInfo(), Make<TBitBtn, TBitBtnPeer>());
    RegisterPeerClass(TCustomCheckBox::ClassInfo(), Make<TControl, TCheckBoxPeer>());
    RegisterPeerClass(TRadioButton::ClassInfo(), Make<TControl, TRadioButtonPeer>());
    RegisterPeerClass(TSpeedButton::ClassInfo(), Make<TSpeedButton, TSpeedButtonPeer>());
    RegisterPeerClass(TCustomComboBox::ClassInfo(), Make<TCustomComboBox, TComboBoxPeer>());
    RegisterPeerClass(TCustomListBox::ClassInfo(), Make<TCustomListBox, TListBoxPeer>());
    RegisterPeerClass(TPageControl::ClassInfo(), Make<TPageControl, TPageControlPeer>());
    RegisterPeerClass(TCustomListView::ClassInfo(), Make<TCustomListView, TListViewPeer>());
    RegisterPeerClass(TToolButton::ClassInfo(), Make<TToolButton, TToolButtonPeer>());
    RegisterPeerClass(TCustomGrid::ClassInfo(), Make<TCustomGrid, TGridPeer>());
    RegisterPeerClass(TProgressBar::ClassInfo(), Make<TProgressBar, TProgressBarPeer>());
    RegisterPeerClass(TStatusBar::ClassInfo(), Make<TStatusBar, TStatusBarPeer>());
    RegisterPeerClass(TBevel::ClassInfo(), Make<TBevel, TBevelPeer>());
}

TQtBackendImpl::~TQtBackendImpl() = default;

QWidget* QtWidget(const TControl& control) {
    auto* peer = dynamic_cast<TQtPeer*>(control.Peer());
    return peer ? peer->Widget() : nullptr;
}

bool QtCanStart() {
    if (QCoreApplication::instance()) return true;
    // Without a platform to show on, Qt would end the program while starting.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QFont QtFont(const TFont& font) {
    return ToQFont(font);
}

std::unique_ptr<TBackend> CreateQtBackend() {
    if (!QtCanStart())
        throw EInvalidOperation("The Qt backend needs a display: set DISPLAY or WAYLAND_DISPLAY, or "
                                "QT_QPA_PLATFORM=offscreen");
    EnsureApplication();
    return std::make_unique<TQtBackendImpl>();
}

int TQtDialogDriver::MessageBox(TDialogRecord& record) {
    // Over the active form, like the platform's message boxes.
    QWidget* owner = Screen && Screen->ActiveForm() ? QtWidget(*Screen->ActiveForm()) : nullptr;
    QMessageBox box(owner);
    box.setWindowTitle(Q(record.Caption));
    box.setText(Q(record.Text));
    switch (record.Type) {
    case mtWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case mtError:
        box.setIcon(QMessageBox::Critical);
        break;
    case mtInformation:
        box.setIcon(QMessageBox::Information);
        break;
    case mtConfirmation:
        box.setIcon(QMessageBox::Question);
        break;
    default:
        break;
    }
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (size_t i = 0; i < record.Results.size(); ++i) {
        const std::string& caption = i < record.ButtonCaptions.size() ? record.ButtonCaptions[i]
                                     : i < record.Buttons.size()      ? record.Buttons[i]
                                                                      : std::string("OK");
        QPushButton* b = box.addButton(Q(caption), QMessageBox::ActionRole);
        buttons.emplace_back(b, record.Results[i]);
        if (record.Results[i] == record.DefaultResult) box.setDefaultButton(b);
    }
    if (buttons.empty()) buttons.emplace_back(box.addButton(QMessageBox::Ok), record.DefaultResult);
    // Shown modally through the runtime's loop, so that timers and posted messages go on while it is up.
    bool finished = false;
    QObject::connect(&box, &QDialog::finished, [&finished] { finished = true; });
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        box.raise();
        box.activateWindow();
    }
    EventLoop().Run([&finished] { return finished; });
    box.hide();
    int answer = record.DefaultResult;
    for (const auto& [button, result] : buttons)
        if (box.clickedButton() == button) answer = result;
    // Closed without a button: the answer of Cancel, else No, else the default.
    if (!box.clickedButton()) {
        for (size_t i = 0; i < record.Buttons.size() && i < record.Results.size(); ++i)
            if (record.Buttons[i] == "Cancel" || record.Buttons[i] == "No") {
                answer = record.Results[i];
                break;
            }
    }
    return record.Answer = answer;
}

namespace {
std::string& PendingSnapshot() {
    static std::string path;
    return path;
}

// Saves the form's window once Qt has laid it out and drawn it, then ends the form.
void TakeSnapshot(TCustomForm& form) {
    const std::string path = std::exchange(PendingSnapshot(), std::string());
    QWidget* window = QtWidget(form);
    if (!window) return;
    Application->ProcessMessages(); // what the form posted to itself while it was shown
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!window->grab().save(QString::fromStdString(path), "PNG"))
        std::fprintf(stderr, "cannot write the picture %s\n", path.c_str());
    form.SetModalResult(mrCancel);
}
} // namespace

void TQtDialogDriver::RunModal(TCustomForm& form) {
    // The window blocks the others in Qt too, for as long as it is shown (the model refuses input to forms
    // behind a modal one anyway); the form's peer gives the modality back once the window is hidden.
    // ShowModal showed the window as a modal one (TFormPeer::SetVisible); one shown before it became modal
    // is shown again to take its modality.
    QPointer<QWidget> window = QtWidget(form);
    if (window && window->windowModality() != Qt::ApplicationModal) {
        window->hide();
        if (TControlPeer* peer = form.Peer()) peer->SetVisible(true);
    }
    if (!PendingSnapshot().empty()) TakeSnapshot(form);
    // A scripted session plays the user first (the rest of the loop is the real one).
    if (THeadlessDialogDriver* scripted = HeadlessDialogs()) scripted->RunModalHandler(form);
    EventLoop().RunModal(form);
}

} // namespace rt

void kvrt_qt_SnapshotNextModal(const char* path) {
    rt::PendingSnapshot() = path ? path : "";
}

rt::TBackend* kvrt_qt_CreateBackend() {
    if (!rt::QtCanStart()) return nullptr;
    return rt::CreateQtBackend().release();
}
