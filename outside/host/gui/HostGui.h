#pragma once
// libkvx_host_gui.so: the windows of kvx-host --gui. The program loads it at run time after the Qt
// backend (so that the scripted mode never loads Qt); it sees the host only through the look-up
// presenter interface, the callback that opens the report form and those that read and mark the
// user's system messages.
#include "HostWords.h"
#include "LookupPresenter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvx::host::gui {

// The fields of the host window.
struct THostLogin {
    std::string User;
    std::string Company;
    std::string Database;
};

// Opens the report form for the login and returns when its window closes: "" or an error text to show.
using TOpenReport = std::function<std::string(const THostLogin& login)>;

// One system message as the message list shows it.
struct TMessageRow {
    int64_t Id = 0;
    std::string Moment, Request, Run, Subject, Body;
};

// The user's system messages: Read fills rows with the unread ones, Mark marks the shown ones read.
// Each answers "" or an error text to show.
struct TInboxActions {
    std::function<std::string(const std::string& user, std::vector<TMessageRow>& rows)> Read;
    std::function<std::string(const std::string& user, const std::vector<int64_t>& ids)> Mark;
};

} // namespace kvx::host::gui

// The language of the host's windows from now on: CHS, CHT or ENG (anything else reads as CHS).
extern "C" void kvx_host_gui_SetLanguage(const char* language);
// A presenter that shows Qt dialogs: the pick list, the calendar and the phrase list. The caller owns
// the object (delete it through its virtual destructor).
extern "C" kvx::host::TLookupPresenter* kvx_host_gui_CreatePresenter();

// Shows the host window prefilled with login; its button and menu entry call open, and its "系统讯息"
// button and menu entry show the user's unread messages (read through inbox, marked read once shown).
// Returns when the user closes the window.
extern "C" int kvx_host_gui_RunHostWindow(const kvx::host::gui::THostLogin* login,
                                          const kvx::host::gui::TOpenReport* open,
                                          const kvx::host::gui::TInboxActions* inbox);

// Shows the message list of user modally. With a picture file (not null, not empty) the list is shown
// without waiting for the user, saved as a PNG file and closed; answers false when it was not saved.
extern "C" bool kvx_host_gui_ShowMessages(const std::string* user,
                                          const std::vector<kvx::host::gui::TMessageRow>* rows,
                                          const char* picture);
