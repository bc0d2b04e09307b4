// kvx-host: the host shell. Creates its database, loads a report module and runs a session script
// against it (docs/host-script.md). With --gui the forms show in windows: the program loads the Qt
// backend (libkvrt_qt.so, beside it) and its own windows (libkvx_host_gui.so: the look-up dialogs and
// the host window) at run time, so that the scripted mode needs no Qt at all.
#include "CommandLine.h"
#include "HostDatabase.h"
#include "HostGui.h"
#include "HostInbox.h"
#include "HostJobs.h"
#include "HostScript.h"
#include "HostServices.h"
#include "HostSession.h"
#include "RuntimeFormDriver.h"
#include "ValueText.h"
#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "os/DynLib.h"
#include "os/Shell.h"
#include "ui/Backend.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// The exit status for every refused command line and every setup failure reported through
// Complain.
constexpr int kExitUsage = kvx::cli::kExitUsage;

// Prints the message with the program's prefix to standard error and answers kExitUsage, so a
// caller can write return Complain(...).
int Complain(const std::string& message) {
    std::cerr << "kvx-host: " << message << '\n';
    return kExitUsage;
}

// A text as a script literal.
std::string Quoted(const std::string& text) {
    // Escapes only double quotes and backslashes. Example: the text say "hi" becomes "say \"hi\""
    // with the outer quotes added.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

// The session of --gui without a script: the report form of the module, shown modally until the user
// closes it.
std::string GuiScript(const std::string& module, const std::string& user, const std::string& company) {
    // Builds a six-line session: load the module; set its parameters (the user, the company twice,
    // then 0 and an empty text); call CreateForm; call ShowModal; process; free. Every name goes
    // through Quoted, so one containing quotes stays a single literal.
    return "load " + Quoted(module) + "\nparams " + Quoted(user) + " " + Quoted(company) + " " +
           Quoted(company) + " 0 \"\"\ncall CreateForm\ncall ShowModal\nprocess\nfree\n";
}

// Installs the Qt backend from the library beside the program; answers an error text or "".
std::string InstallQtBackend(const std::string& programDir, const std::string& snapshot) {
    // An absolute path in the program's own folder.
    const std::string path = programDir + "/libkvrt_qt.so";
    rt::HMODULE qt = rt::LoadLibrary(path);
    if (!qt) return "cannot load the Qt backend " + path + ": " + rt::LastLibraryError();
    auto create = rt::GetProcAddressAs<rt::TBackend* (*)()>(qt, "kvrt_qt_CreateBackend");
    auto snap = rt::GetProcAddressAs<void (*)(const char*)>(qt, "kvrt_qt_SnapshotNextModal");
    // Both entry points must be present; a library lacking either is refused before anything is
    // created.
    if (!create || !snap) return path + " is not the Qt backend";
    // A null backend is reported as a missing display, with the settings that provide one.
    std::unique_ptr<rt::TBackend> backend(create());
    if (!backend)
        return "the Qt backend cannot start: no display (set DISPLAY or WAYLAND_DISPLAY, or "
               "QT_QPA_PLATFORM=offscreen)";
    // Ownership of the backend passes to the runtime here, and forms are drawn by Qt from now on.
    rt::SetBackend(std::move(backend));
    if (!snapshot.empty()) {
        std::error_code ignored; // a picture of an earlier run must not pass for this one's
        std::filesystem::remove(snapshot, ignored);
        // Handed over as an absolute path, so where the picture is saved does not depend on the
        // working folder at that time.
        snap(std::filesystem::absolute(snapshot).string().c_str());
    }
    return {};
}

// The windows of --gui, from the library beside the program.
struct GuiWindows {
    // Given to each session's look-up window in runSession; it stays empty unless LoadGuiWindows
    // has succeeded, and runSession checks that.
    std::shared_ptr<kvx::host::TLookupPresenter> Presenter;
    // Entry points of the windows library; all stay null until LoadGuiWindows has found every one
    // of them.
    int (*RunHostWindow)(const kvx::host::gui::THostLogin*, const kvx::host::gui::TOpenReport*,
                         const kvx::host::gui::TInboxActions*, const kvx::host::gui::TJobsActions*) = nullptr;
    bool (*ShowMessages)(const std::string*, const std::vector<kvx::host::gui::TMessageRow>*,
                         const char*) = nullptr;
    bool (*ShowJobs)(const std::string*, const kvx::host::gui::TJobsActions*, const char*) = nullptr;
};

// The user's unread messages as the message list shows them; "" or why they cannot be read.
std::string ReadInbox(const std::string& user, std::vector<kvx::host::gui::TMessageRow>& rows) {
    // Opens the inbox afresh for each read. Any exception is caught and answered as text, because
    // the window's callbacks report errors through the string they return.
    try {
        kvx::host::TInbox inbox;
        // Each message becomes a row, with its moment formatted as yyyy-mm-dd hh:nn:ss and its run
        // index as run-number text.
        for (const kvx::host::TInboxMessage& m : inbox.Unread(user))
            rows.push_back({m.Id, rt::FormatDateTime("yyyy-mm-dd hh:nn:ss", m.Moment), m.RequestNo,
                            kvx::host::RunNumberText(m.RunIndex), m.Subject, m.Body});
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Marks the given message ids read for the user; answers "" or the error text, as ReadInbox does.
std::string MarkInbox(const std::string& user, const std::vector<int64_t>& ids) {
    try {
        kvx::host::TInbox inbox;
        inbox.MarkRead(user, ids);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Declared ahead because JobsActions names it before its definition below.
std::string ChangeJob(const std::string& user, const std::string& request, kvx::host::gui::TJobChange change,
                      std::string& run);

// The host database of the program, read for the names of the reports; none when it cannot be opened.
std::shared_ptr<const kvx::host::HostDatabase> ReportNames(const std::string& dbPath) {
    try {
        // Any failure yields null, and the callers pass that on as a null pointer in place of the
        // database.
        return kvx::host::HostDatabase::OpenReadOnly(dbPath);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// A moment of a job in the jobs window; none: "".
std::string WindowMoment(const std::optional<rt::TDateTime>& at) {
    // A job without that moment shows an empty cell.
    return at ? kvx::host::MomentText(at) : std::string();
}

// The user's jobs as the jobs window shows them, and what it does to them; each answers "" or why not.
std::string ReadJobs(const std::string& dbPath, const std::string& user,
                     std::vector<kvx::host::gui::TJobRow>& rows) {
    // The report-name database is opened once per read and kept alive by names until the loop
    // ends, since only its raw pointer is handed to List.
    try {
        kvx::host::THostJobs jobs;
        const auto names = ReportNames(dbPath);
        for (const kvx::host::THostJob& j : jobs.List(user, false, names.get())) {
            // A job counts as having a last run only when it has a last status; without one, the
            // Last and LastEnded cells stay empty.
            const bool last = !j.LastStatus.empty();
            kvx::host::gui::TJobRow row;
            row.Request = j.RequestNo;
            row.Program = j.Program;
            row.Report = j.Report;
            row.Conditions = j.Conditions;
            row.Zone = j.Zone;
            row.Mode = j.Mode;
            row.Status = j.Status;
            row.State = j.State;
            // A next run's number is shown only when a next moment is set.
            row.Next = j.NextRun ? kvx::host::RunNumberText(j.NextIndex) : std::string();
            row.NextRun = WindowMoment(j.NextRun);
            row.Last = last ? kvx::host::RunNumberText(j.LastIndex) : std::string();
            row.LastStatus = j.LastStatus;
            row.LastEnded = last ? WindowMoment(j.LastEnded) : std::string();
            row.LastText = kvx::host::LastResultText(j);
            row.Over = j.Status != "queued" && j.Status != "scheduled";
            rows.push_back(std::move(row));
        }
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

// One row per run of the request: its number, due moment, status, attempt count, end moment and
// result text.
std::string ReadJobRuns(const std::string& user, const std::string& request,
                        std::vector<kvx::host::gui::TRunRow>& rows) {
    try {
        kvx::host::THostJobs jobs;
        for (const kvx::host::THostRun& r : jobs.Runs(user, request))
            rows.push_back({kvx::host::RunNumberText(r.Index), kvx::host::MomentText(r.Due), r.Status,
                            std::to_string(r.Attempts), kvx::host::MomentText(r.Ended),
                            kvx::host::RunResultText(r)});
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The jobs window's actions on the program's database.
kvx::host::gui::TJobsActions JobsActions(const std::string& dbPath) {
    // Only the job reader needs the database path, so only it is wrapped in a lambda, which
    // captures its own copy and so stays valid after JobsActions returns.
    return {[dbPath](const std::string& user, std::vector<kvx::host::gui::TJobRow>& rows) {
                return ReadJobs(dbPath, user, rows);
            },
            ReadJobRuns, ChangeJob};
}

std::string ChangeJob(const std::string& user, const std::string& request, kvx::host::gui::TJobChange change,
                      std::string& run) {
    try {
        kvx::host::THostJobs jobs;
        // The window's change is cast directly to JobAction, so the two enumerations must list
        // their actions with the same underlying values.
        const auto action = static_cast<kvx::host::JobAction>(change);
        const int64_t added = jobs.Act(user, request, action);
        // Act answers the index of the run it added; only RunNow reports that index back, as
        // run-number text in run.
        if (action == kvx::host::JobAction::RunNow) run = kvx::host::RunNumberText(added);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The language of the host's windows: the one the database names, else the installation's.
std::string WindowLanguage(const std::string& dbPath) {
    // Falls back to the installation's language whenever opening or reading the database throws.
    try {
        return kvx::host::HostLanguage(*kvx::host::HostDatabase::OpenReadOnly(dbPath));
    } catch (const std::exception&) {
        return kvx::host::InstallationLanguage();
    }
}

// Loads the host's windows in the language; answers an error text or "".
std::string LoadGuiWindows(const std::string& programDir, const std::string& language, GuiWindows& windows) {
    // All five entry points are resolved before any is called, so a library that matches only in
    // part is refused as a whole; the language is set before the presenter is created.
    const std::string path = programDir + "/libkvx_host_gui.so";
    rt::HMODULE lib = rt::LoadLibrary(path);
    if (!lib) return "cannot load the host windows " + path + ": " + rt::LastLibraryError();
    auto create =
        rt::GetProcAddressAs<kvx::host::TLookupPresenter* (*)()>(lib, "kvx_host_gui_CreatePresenter");
    windows.RunHostWindow =
        rt::GetProcAddressAs<decltype(windows.RunHostWindow)>(lib, "kvx_host_gui_RunHostWindow");
    windows.ShowMessages =
        rt::GetProcAddressAs<decltype(windows.ShowMessages)>(lib, "kvx_host_gui_ShowMessages");
    windows.ShowJobs = rt::GetProcAddressAs<decltype(windows.ShowJobs)>(lib, "kvx_host_gui_ShowJobs");
    auto setLanguage = rt::GetProcAddressAs<void (*)(const char*)>(lib, "kvx_host_gui_SetLanguage");
    if (!create || !windows.RunHostWindow || !windows.ShowMessages || !windows.ShowJobs || !setLanguage)
        return path + " is not the host windows library";
    setLanguage(language.c_str());
    windows.Presenter.reset(create());
    return {};
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"kvx-host: loads a report module and runs a host session script against it"};
    std::string dbPath;
    std::string seedPath;
    std::string scriptPath;
    // --db is the one required option; every mode works on this database.
    cli.add_option("--db", dbPath, "host database (SQLite)")->required();
    cli.add_option("--seed", seedPath,
                   "create the database afresh: the built-in schema, then this SQL script");
    cli.add_option("--script", scriptPath, "session script to run");
    std::string language;
    // Accepted in any letter case; the seed step upper-cases it before storing it.
    cli.add_option("--language", language,
                   "with --seed: the language of the host's own messages and windows (CHS, CHT or ENG); "
                   "without it the client installation's (KVX_REGISTRY)")
        ->check(CLI::IsMember({"CHS", "CHT", "ENG"}, CLI::ignore_case));
    std::string portal;
    bool setPortal = false;
    // A callback rather than a plain string, so that an empty URL can be told apart from no
    // --portal at all: setPortal records that the option was given.
    cli.add_option_function<std::string>(
        "--portal",
        [&](const std::string& url) {
            portal = url;
            setPortal = true;
        },
        "point the database at a portal web service (its users become the recipients of notifications); "
        "an empty URL goes back to the system's users");
    std::string downloadArea;
    cli.add_option("--download-area", downloadArea,
                   "folder of the server libraries' archives (<name>.zip) that GetFileList describes")
        ->check(CLI::ExistingDirectory);
    bool gui = false;
    // Used only to build the --gui report script and the host window's login; a given script
    // ignores them.
    std::string modulePath = "KTVR08C.so";
    std::string user = "DS";
    std::string company = "KVX001";
    std::string snapshot;
    cli.add_flag("--gui", gui,
                 "show the forms in windows (Qt backend); without --script: open the report form");
    cli.add_option("--module", modulePath, "with --gui and no --script: the module whose form opens");
    cli.add_option("--user", user, "with --gui and no --script: the host user");
    cli.add_option("--company", company, "with --gui and no --script: the company (and its database)");
    cli.add_option("--screenshot", snapshot,
                   "with --gui: save the first modal form's window as a PNG file and close it");
    std::string messagesUser;
    cli.add_option("--messages", messagesUser,
                   "show the user's unread system messages and mark them read (with --gui in a list "
                   "dialog; with --screenshot the list is saved as a picture and nothing is marked)");
    std::string jobsUser;
    cli.add_option("--jobs", jobsUser,
                   "show the user's scheduled jobs (with --gui in the jobs window, where they can be paused, "
                   "resumed, cancelled or run at once; with --screenshot the window is saved as a picture)");
    kvx::cli::AddVersion(cli, "kvx-host");
    // A non-negative code means stop at once with that status; a negative one means carry on.
    if (const int code = kvx::cli::Parse(cli, argc, argv); code >= 0) return code;
    // Option conflicts are checked before anything touches the database, so a refused command line
    // changes nothing.
    if (!snapshot.empty() && !gui) return Complain("--screenshot needs --gui");
    if (!language.empty() && seedPath.empty()) return Complain("--language needs --seed");
    if (!messagesUser.empty() && !scriptPath.empty())
        return Complain("--messages and --script exclude each other");
    if (!jobsUser.empty() && (!scriptPath.empty() || !messagesUser.empty()))
        return Complain("--jobs excludes --script and --messages");
    // A service of the host's own that shows something instead of a module's form.
    const bool service = !messagesUser.empty() || !jobsUser.empty();
    // At least one action must be asked for; --module, --user, --company and --download-area alone
    // do nothing.
    if (seedPath.empty() && scriptPath.empty() && !gui && !setPortal && !service)
        return Complain(
            "nothing to do: give --seed, --script, --gui, --portal, --messages, --jobs or a combination");

    using namespace kvx::host;
    if (!seedPath.empty()) {
        std::ifstream in(seedPath, std::ios::binary);
        if (!in) return Complain(seedPath + ":0: cannot read the seed script");
        std::stringstream seed;
        seed << in.rdbuf();
        // Only CHS, CHT or ENG, in some letter case, can get here, since --language is checked
        // against that list. Appended after the seed's own SQL, so with INSERT OR REPLACE it takes
        // the place of any conflicting row the seed wrote.
        if (!language.empty())
            seed << "\nINSERT OR REPLACE INTO HOSTINFO VALUES ('Language', '" << rt::UpperCase(language)
                 << "');\n";
        try {
            HostDatabase::Create(dbPath, seed.str());
        } catch (const std::exception& e) {
            return Complain(seedPath + ":0: " + e.what());
        }
        // Seeding alone ends here; otherwise the remaining steps run on the fresh database.
        if (scriptPath.empty() && !gui && !setPortal && !service) return 0;
    }
    if (setPortal) {
        try {
            HostDatabase::SetPortal(dbPath, portal);
        } catch (const std::exception& e) {
            return Complain(dbPath + ":0: " + e.what());
        }
        // Setting the portal alone ends here, on the same terms as seeding.
        if (scriptPath.empty() && !gui && !service) return 0;
    }

    // The folder of the running program, where both run-time libraries are looked for.
    const std::string programDir =
        std::filesystem::path(rt::GetModuleFileName(nullptr)).parent_path().string();
    // The user's system messages, without a module: printed, or listed in a window.
    if (!messagesUser.empty() && !gui) {
        try {
            // Only an InboxError becomes exit status 1 here; other exceptions are not caught.
            kvx::host::ShowInbox(messagesUser, std::cout);
            return 0;
        } catch (const kvx::host::InboxError& e) {
            std::cerr << "kvx-host: messages " << kvx::host::QuoteText(messagesUser) << ": " << e.what()
                      << '\n';
            return 1;
        }
    }
    if (!messagesUser.empty()) {
        GuiWindows shown;
        // No snapshot path goes to the backend here, because ShowMessages receives it and takes
        // the picture itself.
        std::string error = InstallQtBackend(programDir, "");
        if (error.empty()) error = LoadGuiWindows(programDir, WindowLanguage(dbPath), shown);
        if (!error.empty()) return Complain(error);
        std::vector<gui::TMessageRow> rows;
        error = ReadInbox(messagesUser, rows);
        // A false answer from ShowMessages is reported as the picture not having been saved.
        if (error.empty() && !shown.ShowMessages(&messagesUser, &rows, snapshot.c_str()))
            error = "the picture " + snapshot + " was not saved";
        // Messages are marked read only after a normal showing: not after an error, not when a
        // picture was taken instead, and not when there were none.
        if (error.empty() && snapshot.empty() && !rows.empty()) {
            std::vector<int64_t> ids;
            for (const auto& m : rows) ids.push_back(m.Id);
            error = MarkInbox(messagesUser, ids);
        }
        if (error.empty()) return 0;
        std::cerr << "kvx-host: messages " << kvx::host::QuoteText(messagesUser) << ": " << error << '\n';
        return 1;
    }

    // The user's jobs, without a module: printed, or in the jobs window.
    if (!jobsUser.empty() && !gui) {
        try {
            // Only a HostServerError becomes exit status 1 here.
            kvx::host::ShowJobs(jobsUser, false, std::cout, ReportNames(dbPath).get());
            return 0;
        } catch (const kvx::host::HostServerError& e) {
            std::cerr << "kvx-host: jobs " << kvx::host::QuoteText(jobsUser) << ": " << e.what() << '\n';
            return 1;
        }
    }
    if (!jobsUser.empty()) {
        GuiWindows shown;
        std::string error = InstallQtBackend(programDir, "");
        if (error.empty()) error = LoadGuiWindows(programDir, WindowLanguage(dbPath), shown);
        if (!error.empty()) return Complain(error);
        const gui::TJobsActions jobs = JobsActions(dbPath);
        // As with the messages, the jobs window is given the snapshot path itself, and false means
        // the picture was not saved.
        if (shown.ShowJobs(&jobsUser, &jobs, snapshot.c_str())) return 0;
        std::cerr << "kvx-host: jobs " << kvx::host::QuoteText(jobsUser) << ": the picture " << snapshot
                  << " was not saved\n";
        return 1;
    }

    // The script is parsed before any window library is loaded, so a syntax error is reported
    // without a display. An empty scriptPath can get here only together with --gui, because the
    // seed-only and portal-only runs have already returned.
    Script script;
    try {
        script = scriptPath.empty() ? ParseScript(GuiScript(modulePath, user, company), "--gui")
                                    : LoadScript(scriptPath);
    } catch (const ScriptError& e) {
        return Complain(e.what());
    }
    GuiWindows windows;
    if (gui) {
        // With --gui the snapshot path goes to the backend, which deletes any old picture and
        // saves the first modal form.
        std::string error = InstallQtBackend(programDir, snapshot);
        if (error.empty()) error = LoadGuiWindows(programDir, WindowLanguage(dbPath), windows);
        if (!error.empty()) return Complain(error);
    }

    // Runs a session on the database at path; its errors go to err as well as to the standard error.
    auto runSession = [&](const std::string& path, const Script& toRun, std::ostream& err) {
        // Captures by reference, which is safe here because every call happens while main is still
        // running. Answers kExitUsage when the database cannot be opened, otherwise the session's
        // own status.
        std::shared_ptr<HostDatabase> db;
        try {
            db = HostDatabase::OpenReadOnly(path);
        } catch (const std::exception& e) {
            err << "kvx-host: " << path << ":0: " << e.what() << '\n';
            return kExitUsage;
        }
        RuntimeFormDriver driver;
        // Without windows the shell's actions (opening a report file or an address) are printed, not
        // carried out: "shell VERB "FILE"".
        struct ShellPrinted {
            // The hook is installed only without windows, and the previous one is kept so that the
            // destructor can restore it when the session ends, including when it throws.
            explicit ShellPrinted(bool on) : On(on) {
                if (On)
                    Previous = rt::SetShellExecuteHook([](const rt::TShellExecuteCall& call) {
                        // A missing verb counts as open; verbs are compared in lower case, so
                        // Properties and PROPERTIES both match.
                        const std::string verb =
                            call.Verb.empty() ? std::string("open") : rt::LowerCase(call.Verb);
                        if (verb == "properties") {
                            // The headless properties sheet: the file's facts, as without the hook.
                            const std::string facts = rt::FileFactsText(call.File);
                            std::cout << facts << std::flush;
                            // An empty facts text is taken to mean the file does not exist.
                            return facts.empty() ? rt::ERROR_FILE_NOT_FOUND : rt::SE_SUCCESS;
                        }
                        std::cout << "shell " << verb << ' ' << kvx::host::QuoteText(call.File) << std::endl;
                        return rt::SE_SUCCESS;
                    });
            }
            ~ShellPrinted() {
                if (On) rt::SetShellExecuteHook(std::move(Previous));
            }
            bool On;
            rt::TShellExecuteHook Previous;
        } shell(!gui);
        // The session writes its normal output to standard output and its errors to err.
        HostSession session(db, driver, std::cout, err);
        session.SetProgramDir(programDir);
        if (!downloadArea.empty()) session.App()->SetDownloadArea(downloadArea);
        // Set only when the windows library has been loaded, that is, with --gui.
        if (windows.Presenter) session.App()->F2Window()->SetPresenter(windows.Presenter);
        return session.Run(toRun);
    };

    // --gui alone: the host window, whose button opens the report form for the login it shows.
    if (gui && scriptPath.empty() && snapshot.empty()) {
        // Reached only with --gui and with neither --script nor --screenshot; a screenshot run
        // goes on to the plain session below, so that its first modal form is captured.
        const gui::THostLogin login{user, company, dbPath};
        // Called by the host window for each login chosen in it. It runs the report form's script
        // on that login's database and collects the errors in err, so they appear both on standard
        // error and in the window.
        const gui::TOpenReport open = [&](const gui::THostLogin& chosen) -> std::string {
            std::ostringstream err;
            int status = kExitUsage;
            try {
                status =
                    runSession(chosen.Database,
                               ParseScript(GuiScript(modulePath, chosen.User, chosen.Company), "--gui"), err);
            } catch (const ScriptError& e) {
                err << e.what() << '\n';
            }
            std::cerr << err.str();
            // Answers "" on success; otherwise the collected errors, or a fixed text when the
            // session failed without writing any.
            return status == 0 ? std::string() : err.str().empty() ? "the report form failed" : err.str();
        };
        const gui::TInboxActions inbox{ReadInbox, MarkInbox};
        const gui::TJobsActions jobs = JobsActions(dbPath);
        // The host window's own result becomes the exit status.
        return windows.RunHostWindow(&login, &open, &inbox, &jobs);
    }

    // The plain session: either the given script, or the --gui report form taken with
    // --screenshot.
    const int status = runSession(dbPath, script, std::cerr);
    // The picture is checked through its file. InstallQtBackend deleted any old one first, so a
    // file found here was written by this run.
    if (!snapshot.empty() && !std::filesystem::exists(snapshot)) {
        std::cerr << "kvx-host: the picture " << snapshot
                  << " was not saved (no modal form, or not writable)\n";
        return 1;
    }
    return status;
}
