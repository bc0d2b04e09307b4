#pragma once
// libkvx_host_gui.so: the windows of kvx-host --gui. The program loads it at run time after the Qt
// backend (so that the scripted mode never loads Qt); it sees the host only through the look-up
// presenter interface and the callback that opens the report form.
#include "LookupPresenter.h"

#include <functional>
#include <string>

namespace kvx::host::gui {

// The fields of the host window.
struct THostLogin {
    std::string User;
    std::string Company;
    std::string Database;
};

// Opens the report form for the login and returns when its window closes: "" or an error text to show.
using TOpenReport = std::function<std::string(const THostLogin& login)>;

} // namespace kvx::host::gui

// A presenter that shows Qt dialogs: the pick list, the calendar and the phrase list. The caller owns
// the object (delete it through its virtual destructor).
extern "C" kvx::host::TLookupPresenter* kvx_host_gui_CreatePresenter();

// Shows the host window prefilled with login; its button and menu entry call open. Returns when the
// user closes the window.
extern "C" int kvx_host_gui_RunHostWindow(const kvx::host::gui::THostLogin* login,
                                          const kvx::host::gui::TOpenReport* open);
