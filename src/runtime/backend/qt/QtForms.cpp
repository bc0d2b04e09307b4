#include "qt/QtPrivate.h"

#include "ui/Forms.h"
#include "ui/Input.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace rt::qtui {

namespace {

class TFormPeer : public TQtPeer {
public:
    explicit TFormPeer(TCustomForm& form) : TQtPeer(form, new TPaintedWidget(form, Qt::Window)), FForm(form) {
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
            if (QWindow* opener = ModalOpener(w)) {
                w->winId();
                if (QWindow* handle = w->windowHandle()) handle->setTransientParent(opener);
            }
        }
        QPointer<QWindow> owner = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
        w->setVisible(visible);
        // A window ends its modality once it is hidden: Qt lets it go from its list of modal windows only
        // when a modal window is hidden, and a window left on that list blocks every other for good.
        if (!visible && w->windowModality() != Qt::NonModal) w->setWindowModality(Qt::NonModal);
        // The window it was opened over takes the keyboard back, as on the platform (a runtime form is
        // activated by the model as well; a window of the program's own, like the host's, only here).
        if (!visible && owner) HandBack(owner);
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

// The window a closed modal window last handed the keyboard back to.
QPointer<QWindow>& HandedBackTo() {
    static QPointer<QWindow> window;
    return window;
}

} // namespace

QWindow* ModalOpener(const QWidget* window) {
    const QWindow* self = window->windowHandle();
    const auto usable = [self](QWindow* w) { return w && w != self && w->isVisible() ? w : nullptr; };
    // The active window may be one that is being hidden, before the window system has told Qt so.
    const QWidget* active = QApplication::activeWindow();
    if (active && active != window)
        if (QWindow* opener = usable(active->windowHandle())) return opener;
    return usable(HandedBackTo().data());
}

void HandBack(QWindow* opener) {
    if (!opener || !opener->isVisible() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    HandedBackTo() = opener;
    opener->requestActivate();
    // The window manager may still be busy with a window shown and hidden a moment ago and give the
    // keyboard to none: while no window of the program is active, it is asked again.
    for (const int ms : {50, 200, 500})
        QTimer::singleShot(ms, opener, [opener] {
            if (!QApplication::activeWindow() && opener->isVisible()) opener->requestActivate();
        });
}

void FormMenuShown(TCustomForm& form) {
    if (auto* peer = dynamic_cast<TFormPeer*>(form.Peer())) peer->MenuShown();
}

void RegisterFormsPeers(TBackend& backend) {
    backend.RegisterPeerClass(TCustomForm::ClassInfo(), Make<TCustomForm, TFormPeer>());
}

} // namespace rt::qtui
