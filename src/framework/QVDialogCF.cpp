/*
 * Base behaviour for small dialogs. It publishes the handlers by name, converts the texts once at
 * creation and copies the owner's caption. It routes F2, F3 and F4, whether they come as key
 * presses or as the custom messages, to the virtual HandleF2, HandleF3 and HandleF4 with the
 * control concerned.
 */
#include "framework/QVDialogCF.h"

#include "ui/Grids.h"
#include "ui/StdCtrls.h"

#include <vector>

namespace kvx {

KVRT_PUBLISHED(TfrmQVDialog) {
    P.Method<&TfrmQVDialog::FormCreate>("FormCreate");
    P.Method<&TfrmQVDialog::FormKeyDown>("FormKeyDown");
    P.Method<&TfrmQVDialog::FormKeyPress>("FormKeyPress");
    P.Method<&TfrmQVDialog::FormShow>("FormShow");
    P.Message<&TfrmQVDialog::WMHandleF2>(WM_QVDIALOG_F2);
    P.Message<&TfrmQVDialog::WMHandleF3>(WM_QVDIALOG_F3);
    P.Message<&TfrmQVDialog::WMHandleF4>(WM_QVDIALOG_F4);
}

void TfrmQVDialog::TakeOwnerCaption() {
    if (auto* owner = dynamic_cast<rt::TCustomForm*>(Owner())) SetCaption(owner->Caption());
}

void TfrmQVDialog::FormCreate(rt::TObject* Sender) {
    // Texts are converted before the caption is taken, so the owner's caption is not run through
    // the converter; the conversion in FormShow then does nothing.
    TQVForm::FormCreate(Sender);
    ConvertFormTexts();
    TakeOwnerCaption();
}

void TfrmQVDialog::FormShow(rt::TObject* Sender) {
    TQVForm::FormShow(Sender);
    // The language files must not take the caption the owner gave.
    TakeOwnerCaption();
}

void TfrmQVDialog::FormKeyDown(rt::TObject*, rt::Word& Key, rt::TShiftState) {
    // Each function key targets the focused control; other keys pass through untouched.
    rt::TWinControl* focused = ActiveControl();
    switch (Key) {
    case rt::VK_F2:
        HandleF2(Key, focused);
        break;
    case rt::VK_F3:
        HandleF3(Key, focused);
        break;
    case rt::VK_F4:
        HandleF4(Key, focused);
        break;
    default:
        break;
    }
}

void TfrmQVDialog::FormKeyPress(rt::TObject*, rt::TKeyChar& Key) {
    if (Key != 13) return;
    rt::TWinControl* active = ActiveControl();
    // Enter is left to memos and grids, which use it themselves; with no active control nothing
    // happens.
    if (!active || dynamic_cast<rt::TCustomMemo*>(active) || dynamic_cast<rt::TCustomGrid*>(active)) return;
    // Enter on a button presses it.
    if (dynamic_cast<rt::TButtonControl*>(active)) return;
    // Clearing Key keeps Enter from reaching the control, and focus moves forward to the next tab
    // stop.
    Key = 0;
    SelectNext(active, true, true);
}

void TfrmQVDialog::HandleF2(uint16_t, rt::TWinControl* Control) {
    if (Control && Control->CanFocus()) Control->SetFocus();
}

void TfrmQVDialog::HandleF3(uint16_t, rt::TWinControl* Control) {
    if (Control && Control->CanFocus()) Control->SetFocus();
}

void TfrmQVDialog::HandleF4(uint16_t, rt::TWinControl* Control) {
    if (Control && Control->CanFocus()) Control->SetFocus();
}

rt::TWinControl* TfrmQVDialog::ControlOfMessage(const rt::TMessage& Message) {
    // The parameter is only compared with the form's own controls, never used before it is found.
    return rt::FindChildControl(this, reinterpret_cast<const void*>(Message.LParam));
}

// Messages that name no control of this form are dropped.
void TfrmQVDialog::WMHandleF2(rt::TMessage& Message) {
    if (rt::TWinControl* control = ControlOfMessage(Message)) HandleF2(rt::VK_F2, control);
}

void TfrmQVDialog::WMHandleF3(rt::TMessage& Message) {
    if (rt::TWinControl* control = ControlOfMessage(Message)) HandleF3(rt::VK_F3, control);
}

void TfrmQVDialog::WMHandleF4(rt::TMessage& Message) {
    if (rt::TWinControl* control = ControlOfMessage(Message)) HandleF4(rt::VK_F4, control);
}

} // namespace kvx
