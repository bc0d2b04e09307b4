// The question of a failed download or unpack, for programs with a user interface: an error message box
// with the buttons Abort and Retry.
#include "support/QVDownLoadNewFileU.h"

#include "ui/Dialogs.h"

namespace kvx {

void UseDownloadRetryDialog() {
    SetDownloadRetryAsker([](const std::string& Message) {
        return rt::MessageDlg(Message, rt::mtError, rt::TMsgDlgButtons{rt::mbAbort, rt::mbRetry}) ==
               rt::mrRetry;
    });
}

} // namespace kvx
