#include "qt/QtPrivate.h"

#include "ui/EventLoop.h"
#include "ui/Forms.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <utility>

namespace rt {

using qtui::HandBack;
using qtui::ModalOpener;
using qtui::Q;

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
    // The window it opens over takes the keyboard back once it is answered.
    const QPointer<QWindow> opener = ModalOpener(&box);
    box.show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        box.raise();
        box.activateWindow();
    }
    EventLoop().Run([&finished] { return finished; });
    box.hide();
    HandBack(opener);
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
