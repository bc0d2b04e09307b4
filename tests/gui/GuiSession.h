#pragma once
// A person at the real window: an X server of its own (Xvfb) with a small window manager, kvx-host --gui
// in a demo installation of one language, real X input sent with xdotool (XTest), and what the windows
// show read back through the host's window inspector (Qt's widgets, never the forms' model).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvx::gui::test {

namespace fs = std::filesystem;

inline std::string BinDir() {
    const char* env = std::getenv("KVX_BIN_DIR");
    return env && *env ? env : KVX_BIN_DIR;
}

inline fs::path SourceRoot() {
    return fs::path(KVX_TEST_DATA_DIR).parent_path().parent_path();
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool OnPath(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// Whether this machine can show real windows to a test (the project's package list installs these).
inline bool CanRunWindows() {
    return OnPath("Xvfb") && OnPath("xdotool") && OnPath("openbox");
}

// Runs a program with the environment's additions; answers its process id. Output goes to files.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   const fs::path& out, const fs::path& err, int keepFd = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keepFd) close(fd);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

inline void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

// Waits, polling, until ready() holds; false after limit. The limit only guards a broken run: a path
// that works is done in a fraction of it.
inline bool Eventually(const std::function<bool()>& ready,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
}

// An X server of its own with a window manager, for one test program.
class TXDisplay {
public:
    explicit TXDisplay(const fs::path& dir) {
        int fds[2];
        if (pipe(fds) != 0) return;
        FXvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                       "-nolisten", "tcp", "-noreset"},
                      {}, dir / "xvfb.out", dir / "xvfb.err", fds[1]);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return;
        FName = ":" + number;
        FWm = Spawn({"openbox", "--sm-disable"}, {{"DISPLAY", FName}}, dir / "wm.out", dir / "wm.err");
        // The window manager is up once it has named itself on the root window.
        Eventually([this] {
            return std::system(("DISPLAY=" + FName +
                                " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'")
                                   .c_str()) == 0;
        });
    }
    ~TXDisplay() {
        Stop(FWm);
        Stop(FXvfb);
    }
    const std::string& Name() const { return FName; }
    bool Up() const { return !FName.empty(); }

private:
    pid_t FXvfb = 0;
    pid_t FWm = 0;
    std::string FName;
};

// One widget as the inspector reports it.
struct TWidget {
    std::string Path, Class;
    int X = 0, Y = 0, Width = 0, Height = 0;
    std::string Flags, Text;
    bool Has(char flag) const { return Flags.find(flag) != std::string::npos; }
    int CenterX() const { return X + Width / 2; }
    int CenterY() const { return Y + Height / 2; }
};

// kvx-host --gui in a demo installation of one language, on a display.
class TGuiHost {
public:
    // Prepare, when given, may change the installation's folder before the host starts.
    TGuiHost(const TXDisplay& display, const fs::path& dir, const std::string& lang,
             std::vector<std::string> extra = {}, const std::function<void(const fs::path&)>& prepare = {})
        : FDisplay(display.Name()), FDir(dir) {
        fs::create_directories(dir);
        // The installation script expects a build folder: the programs and the demo host database.
        fs::create_symlink(BinDir(), dir / "bin");
        const fs::path hostDb = dir / "demo-host.db";
        const std::string registry = Capture("bash '" + (SourceRoot() / "scripts/demo-install.sh").string() +
                                             "' " + lang + " '" + dir.string() + "'");
        if (prepare) prepare(fs::path(registry).parent_path());
        FSocket = (dir / "inspect.sock").string();
        std::vector<std::string> argv{BinDir() + "/kvx-host",
                                      "--db",
                                      hostDb.string(),
                                      "--seed",
                                      (SourceRoot() / "outside/host/sql/demo.sql").string(),
                                      "--gui"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        FPid = Spawn(argv,
                     {{"DISPLAY", FDisplay},
                      {"QT_QPA_PLATFORM", "xcb"},
                      {"KVX_REGISTRY", registry},
                      {"KVX_APPSERVER_DB", (dir / "appserver.db").string()},
                      {"KVX_INSPECT_SOCKET", FSocket},
                      {"TMPDIR", dir.string()}},
                     dir / "host.out", dir / "host.err");
    }
    ~TGuiHost() { Stop(FPid); }

    // What the host printed so far.
    std::string Out() const { return ReadFile(FDir / "host.out"); }
    std::string Err() const { return ReadFile(FDir / "host.err"); }
    std::string Diagnosis() const {
        return "host output:\n" + Out() + "\nhost errors:\n" + Err() + "\nwindows:\n" + Dump();
    }

    // Every widget of the visible windows, or nothing while the program does not answer.
    std::vector<TWidget> Widgets() const {
        std::vector<TWidget> widgets;
        std::istringstream lines(Ask());
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> f;
            std::string field;
            std::istringstream parts(line);
            while (std::getline(parts, field, '\t')) f.push_back(field);
            if (f.size() < 7) continue;
            TWidget w{f[0],
                      f[1],
                      std::atoi(f[2].c_str()),
                      std::atoi(f[3].c_str()),
                      std::atoi(f[4].c_str()),
                      std::atoi(f[5].c_str()),
                      f[6],
                      f.size() > 7 ? f[7] : std::string()};
            widgets.push_back(std::move(w));
        }
        return widgets;
    }
    std::string Dump() const { return Ask(); }
    // Saves a picture of the active window, its frame included, as the PNG file path; true when saved.
    bool Grab(const fs::path& path) const { return Ask("grab " + path.string()).rfind("saved ", 0) == 0; }

    // The widget the pattern names (see Matches), shown now.
    std::optional<TWidget> Find(const std::string& pattern) const {
        for (const TWidget& w : Widgets())
            if (Matches(w.Path, pattern)) return w;
        return std::nullopt;
    }
    // Waits until the widget is shown (and, when given, its text is text).
    std::optional<TWidget> WaitFor(const std::string& pattern,
                                   std::optional<std::string> text = std::nullopt) const {
        std::optional<TWidget> found;
        Eventually([&] {
            found = Find(pattern);
            return found && (!text || found->Text == *text);
        });
        return found && (!text || found->Text == *text) ? found : std::nullopt;
    }
    // Waits until no widget matching pattern is shown.
    bool WaitGone(const std::string& pattern) const {
        return Eventually([&] { return Running() && !Find(pattern); });
    }
    // The window in front that the window manager made active.
    std::optional<TWidget> ActiveWindow() const {
        for (const TWidget& w : Widgets())
            if (w.Path.find('/') == std::string::npos && w.Has('A')) return w;
        return std::nullopt;
    }
    std::optional<TWidget> Focused() const {
        for (const TWidget& w : Widgets())
            if (w.Has('F')) return w;
        return std::nullopt;
    }
    // Waits until the focus is on the widget.
    bool WaitFocus(const std::string& pattern) const {
        return Eventually([&] {
            auto f = Focused();
            return f && Matches(f->Path, pattern);
        });
    }

    // Real input, through the X server.
    void ClickAt(int x, int y, int button = 1) const {
        // (no --sync: it waits for a motion that never comes when the pointer is already there; the X server
        // takes the motion and the click in order anyway)
        Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button));
    }
    // Waits until the widget's window is the active one and the widget stays where it is (the window
    // manager places a new window after Qt shows it): the place to click.
    std::optional<TWidget> WaitSteady(const std::string& pattern) const {
        std::optional<TWidget> last;
        return Eventually([&] {
            auto now = Find(pattern);
            if (!now) return false;
            const std::string window = now->Path.substr(0, now->Path.find('/'));
            auto active = ActiveWindow();
            const bool steady =
                last && last->X == now->X && last->Y == now->Y && active && active->Path == window;
            last = now;
            return steady;
        })
                   ? last
                   : std::nullopt;
    }
    bool Click(const std::string& pattern) const {
        auto w = WaitSteady(pattern);
        if (!w) {
            ADD_FAILURE() << "nothing to click at " << pattern << "\n" << Diagnosis();
            return false;
        }
        ClickAt(w->CenterX(), w->CenterY());
        return true;
    }
    // Clicks the widgets one right after the other, as a quick hand does: all are found first, then the
    // clicks go out together, so that the later ones arrive while the program still handles the first.
    bool ClickInTurn(const std::vector<std::string>& patterns) const {
        std::string moves;
        for (const std::string& pattern : patterns) {
            auto w = WaitSteady(pattern);
            if (!w) {
                ADD_FAILURE() << "nothing to click at " << pattern << "\n" << Diagnosis();
                return false;
            }
            moves += " mousemove " + std::to_string(w->CenterX()) + " " + std::to_string(w->CenterY()) +
                     " click 1";
        }
        Xdo(moves.substr(1));
        return true;
    }
    bool DoubleClick(const std::string& pattern) const {
        auto w = WaitSteady(pattern);
        if (!w) return false;
        Xdo("mousemove " + std::to_string(w->CenterX()) + " " + std::to_string(w->CenterY()) +
            " click --repeat 2 --delay 80 1");
        return true;
    }
    // Keys by X key name ("Escape", "Tab", "Return", "F2", "alt+F4"); Type takes text as it stands, a
    // leading "-" included.
    void Key(const std::string& keys) const { Xdo("key --delay 60 " + keys); }
    void Type(const std::string& text) const { Xdo("type --delay 40 -- '" + text + "'"); }

    bool Running() const { return FPid > 0 && waitpid(FPid, nullptr, WNOHANG) == 0; }
    // Waits for the program to end; its exit status, or -1 when it did not end.
    int WaitExit() {
        int status = 0;
        if (!Eventually([&] { return waitpid(FPid, &status, WNOHANG) == FPid; })) return -1;
        FPid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    // A pattern names the window first and then some of the names down to the widget, in order, the last
    // being the widget's own: "frmKtvr08/sp01/BeginEdit" finds
    // "frmKtvr08/pgOption/tsOption1/sp01/RangePanel/BeginEdit".
    static bool Matches(const std::string& path, const std::string& pattern) {
        const std::vector<std::string> p = Split(path), want = Split(pattern);
        if (p.empty() || want.empty() || p.front() != want.front() || p.back() != want.back()) return false;
        if (want.size() == 1) return p.size() == 1;
        size_t at = 1;
        for (size_t i = 1; i + 1 < want.size(); ++i) {
            while (at + 1 < p.size() && p[at] != want[i]) ++at;
            if (at + 1 >= p.size()) return false;
            ++at;
        }
        return p.size() > 1;
    }
    static std::vector<std::string> Split(const std::string& path) {
        std::vector<std::string> parts;
        std::string part;
        std::istringstream in(path);
        while (std::getline(in, part, '/')) parts.push_back(part);
        return parts;
    }
    static std::string Capture(const std::string& command) {
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[512];
            while (fgets(buf, sizeof buf, p)) out += buf;
            pclose(p);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    void Xdo(const std::string& args) const {
        const std::string command = "DISPLAY=" + FDisplay + " xdotool " + args;
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "xdotool failed: " << args;
        // Input is delivered asynchronously; the following checks wait for its effect.
    }
    std::string Ask(const std::string& request = "windows") const {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return {};
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", FSocket.c_str());
        timeval tv{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string out;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            const std::string line = request + "\n";
            (void)!write(fd, line.data(), line.size());
            char buf[8192];
            ssize_t n;
            while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        }
        close(fd);
        return out;
    }
    std::string FDisplay;
    fs::path FDir;
    std::string FSocket;
    pid_t FPid = 0;
};

} // namespace kvx::gui::test
