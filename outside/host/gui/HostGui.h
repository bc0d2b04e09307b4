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

// One job and one run as the jobs window shows them: the server's codes (mode, status, state) for the
// window to word, moments as texts on the wall clock of the job's zone.
struct TJobRow {
    std::string Request, Program, Mode, Status, State;
    std::string Report;                      // the report's name ("" unknown: the program shows)
    std::string Conditions;                  // its main conditions
    std::string Zone;                        // the zone its moments are told in ("" unknown)
    std::string Next, NextRun;               // the next run's number and moment ("" for none)
    std::string Last, LastStatus, LastEnded; // the latest ended run's number, status and end ("" for none)
    std::string LastText;                    // its report files or error
    bool Over = false;                       // cancelled or ended: nothing more can be done
};

struct TRunRow {
    std::string Run, Due, Status, Attempts, Ended, Text;
};

// What may be done to a job from the window, as the host's JobAction numbers them.
enum class TJobChange { Pause = 0, Resume = 1, Cancel = 2, RunNow = 3 };

// The user's jobs: List fills rows with them, Runs with a job's runs; Change carries out an action
// and sets run to the new run's number for RunNow. Each answers "" or an error text to show.
struct TJobsActions {
    std::function<std::string(const std::string& user, std::vector<TJobRow>& rows)> List;
    std::function<std::string(const std::string& user, const std::string& request,
                              std::vector<TRunRow>& rows)>
        Runs;
    std::function<std::string(const std::string& user, const std::string& request, TJobChange change,
                              std::string& run)>
        Change;
};

} // namespace kvx::host::gui

// The language of the host's windows from now on: CHS, CHT or ENG (anything else reads as CHS).
extern "C" void kvx_host_gui_SetLanguage(const char* language);
// A presenter that shows Qt dialogs: the pick list, the calendar and the phrase list. The caller owns
// the object (delete it through its virtual destructor).
extern "C" kvx::host::TLookupPresenter* kvx_host_gui_CreatePresenter();

// Shows the host window prefilled with login; its button and menu entry call open, its "系统讯息"
// button and menu entry show the user's unread messages (read through inbox, marked read once shown),
// and its "我的作业" button and menu entry the user's jobs window (through jobs; left out without).
// Returns when the user closes the window.
extern "C" int kvx_host_gui_RunHostWindow(const kvx::host::gui::THostLogin* login,
                                          const kvx::host::gui::TOpenReport* open,
                                          const kvx::host::gui::TInboxActions* inbox,
                                          const kvx::host::gui::TJobsActions* jobs);

// Shows the jobs window of user modally: the jobs, the runs of the chosen one, and the buttons that
// pause, resume, cancel it or run it now. With a picture file (not null, not empty) the window is shown
// without waiting for the user, saved as a PNG file and closed; answers false when it was not saved.
extern "C" bool kvx_host_gui_ShowJobs(const std::string* user, const kvx::host::gui::TJobsActions* jobs,
                                      const char* picture);

// Shows the message list of user modally. With a picture file (not null, not empty) the list is shown
// without waiting for the user, saved as a PNG file and closed; answers false when it was not saved.
extern "C" bool kvx_host_gui_ShowMessages(const std::string* user,
                                          const std::vector<kvx::host::gui::TMessageRow>* rows,
                                          const char* picture);
