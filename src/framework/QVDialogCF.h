#pragma once
// TfrmQVDialog: the small dialog base of the notification dialogs. A dialog box with key preview whose
// texts are converted once when it is created and whose caption is its owner's; Enter moves to the next
// control (not in memos and grids); F2, F3 and F4, and the control messages WM_USER + 10, + 11 and + 12,
// go to HandleF2, HandleF3 and HandleF4 with the control concerned.
#include "framework/QVForm.h"
#include "ui/Messages.h"

#include <cstdint>

namespace kvx {

inline constexpr uint32_t WM_QVDIALOG_F2 = rt::WM_USER + 10;
inline constexpr uint32_t WM_QVDIALOG_F3 = rt::WM_USER + 11;
inline constexpr uint32_t WM_QVDIALOG_F4 = rt::WM_USER + 12;

class TfrmQVDialog : public TQVForm {
    KVRT_CLASS(TfrmQVDialog, TQVForm)
public:
    explicit TfrmQVDialog(rt::TComponent* AOwner) : TQVForm(AOwner) {}

    // The keys F2, F3, F4 on Control (the focused control, or the one a message names). The base
    // behaviour focuses Control when it can take the focus.
    virtual void HandleF2(uint16_t Key, rt::TWinControl* Control);
    virtual void HandleF3(uint16_t Key, rt::TWinControl* Control);
    virtual void HandleF4(uint16_t Key, rt::TWinControl* Control);

    // Published handlers.
    void FormCreate(rt::TObject* Sender);
    void FormKeyDown(rt::TObject* Sender, rt::Word& Key, rt::TShiftState Shift);
    void FormKeyPress(rt::TObject* Sender, rt::TKeyChar& Key);
    void FormShow(rt::TObject* Sender);
    void WMHandleF2(rt::TMessage& Message);
    void WMHandleF3(rt::TMessage& Message);
    void WMHandleF4(rt::TMessage& Message);

protected:
    // The windowed control of this form that a message's second parameter names; null for anything else.
    rt::TWinControl* ControlOfMessage(const rt::TMessage& Message);
    // The caption taken from the owner when the dialog was created.
    void TakeOwnerCaption();
};

} // namespace kvx
