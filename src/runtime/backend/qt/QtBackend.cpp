#include "qt/QtPrivate.h"

#include "ui/Menus.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QScreen>
#include <QTimer>

#include <atomic>
#include <chrono>

namespace rt {

namespace {

using namespace qtui;

// The backend proper.
class TQtBackendImpl : public TBackend {
public:
    TQtBackendImpl();
    ~TQtBackendImpl() override;

    TPainter& Painter(TControl&) override { return FPainter; }
    std::unique_ptr<TMenuPeer> CreateMenuPeer(TMenu& menu) override { return qtui::CreateMenuPeer(menu); }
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
        if (FPumping || Delivering() || FPainter.Target) return;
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

TQtBackendImpl::TQtBackendImpl() {
    RegisterControlsPeers(*this);
    RegisterFormsPeers(*this);
    RegisterStdCtrlsPeers(*this);
    RegisterButtonsPeers(*this);
    RegisterExtCtrlsPeers(*this);
    RegisterComCtrlsPeers(*this);
    RegisterGridsPeers(*this);
}

TQtBackendImpl::~TQtBackendImpl() = default;

// Qt needs one application object; a program without one gets it here, for its whole run.
void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "kvx";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

} // namespace

qtui::TQtPainter* qtui::ActivePainter() {
    auto* backend = dynamic_cast<TQtBackendImpl*>(&Backend());
    return backend ? &backend->QtPainter() : nullptr;
}

bool QtCanStart() {
    if (QCoreApplication::instance()) return true;
    // Without a platform to show on, Qt would end the program while starting.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

std::unique_ptr<TBackend> CreateQtBackend() {
    if (!QtCanStart())
        throw EInvalidOperation("The Qt backend needs a display: set DISPLAY or WAYLAND_DISPLAY, or "
                                "QT_QPA_PLATFORM=offscreen");
    EnsureApplication();
    return std::make_unique<TQtBackendImpl>();
}

} // namespace rt

rt::TBackend* kvrt_qt_CreateBackend() {
    if (!rt::QtCanStart()) return nullptr;
    return rt::CreateQtBackend().release();
}
