#pragma once
// The Qt backend: shows the model's controls as Qt widgets, in a library of its own (libkvrt_qt.so) that
// a program installs with SetBackend or loads at run time through kvrt_qt_CreateBackend.
//
// Peers are made when the model asks for them and fed its state through the peer contract; the widgets
// never change the model themselves. What the user does in Qt (keys, clicks, choosing an item or a tab,
// closing or resizing a window) goes back through the simulated input of ui/Input.h, so focus, events
// and validation run exactly as they do headless; the model then pushes the resulting state back.
//
// Waiting pumps Qt's event loop: PumpEvents processes what Qt has queued, WaitForEvents blocks in Qt until
// input, a posted message (WakeUp, from any thread) or the timeout; modal loops run ModalLoopStep between
// waits. Message boxes are QMessageBox dialogs. Self-drawn controls paint with a QPainter.
//
// A QApplication is created on first use when the program has none (QT_QPA_PLATFORM=offscreen runs it
// without a display).
#include "ui/Backend.h"
#include "ui/Dialogs.h"

#include <memory>

class QFont;
class QWidget;

namespace rt {

// Raises EInvalidOperation when Qt has no platform to show on (no display, no QT_QPA_PLATFORM).
std::unique_ptr<TBackend> CreateQtBackend();
// Whether Qt can start here (it has a display or a platform is named, or it is running already).
bool QtCanStart();

// The widget showing a control through the Qt backend; null when it has no peer or another backend
// shows it.
QWidget* QtWidget(const TControl& control);

// The Qt font the backend shows a control font with: the font of the widgets and of TextWidth and
// TextHeight (for checks that measure texts as the backend does).
QFont QtFont(const TFont& font);

// Message boxes and modal loops presented with Qt dialogs.
class TQtDialogDriver : public TDialogDriver {
public:
    int MessageBox(TDialogRecord& record) override;
    void RunModal(TCustomForm& form) override;
};

} // namespace rt

// The entry point for programs that load the library at run time: a new Qt backend, owned by the caller;
// null when Qt cannot start here (see QtCanStart).
extern "C" rt::TBackend* kvrt_qt_CreateBackend();

// For pictures of a program's window (screenshots): the next modal loop, once its form is shown and
// drawn, saves the form's window as a PNG file at path and ends the form with mrCancel. Null or ""
// cancels a pending picture. Answers nothing; a file that cannot be written is reported on stderr.
extern "C" void kvrt_qt_SnapshotNextModal(const char* path);
