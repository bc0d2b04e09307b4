/*
 * Answers inspector requests on a Unix socket from within the Qt event loop. StartWindowInspector
 * binds the socket and hooks a QSocketNotifier to it, so each connection is accepted and answered
 * on the GUI thread, between the widgets' own events. Answer reads one request line and either
 * saves a screen picture through GrabScreen or sends the widget listing of DescribeWindows.
 * DescribeWindows and Describe walk visible widgets parents first, and each line goes through
 * Line, with ShownText for the text and Flags for the state letters. The Qt application object
 * must exist before the start call.
 */
#include "WindowInspector.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTabBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWidget>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kvx::host::gui {

namespace {

// Tabs, carriage returns and line feeds would break the one-line, tab-separated format, so they
// become spaces. This works byte by byte on UTF-8 because those bytes never occur inside a
// multi-byte character.
std::string OneLine(const QString& text) {
    std::string s = text.toStdString();
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

// The window test comes first, so a top-level window shows its title even when it is a label or
// button. Widgets of any other kind show "".
QString ShownText(const QWidget& w) {
    if (w.isWindow()) return w.windowTitle();
    if (auto* e = qobject_cast<const QLineEdit*>(&w)) return e->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(&w)) return b->text();
    if (auto* l = qobject_cast<const QLabel*>(&w)) return l->text();
    if (auto* c = qobject_cast<const QComboBox*>(&w)) return c->currentText();
    if (auto* g = qobject_cast<const QGroupBox*>(&w)) return g->title();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(&w)) return p->toPlainText();
    if (auto* t = qobject_cast<const QTextEdit*>(&w)) return t->toPlainText();
    return {};
}

// Letters always come in the order V E F A M C D, e.g. "VEC" for a visible, enabled, checked check
// box without focus. A and M are given only to windows.
std::string Flags(const QWidget& w) {
    std::string f;
    if (w.isVisible()) f += 'V';
    if (w.isEnabled()) f += 'E';
    if (w.hasFocus()) f += 'F';
    if (w.isWindow() && w.isActiveWindow()) f += 'A';
    if (w.isWindow() && w.isModal()) f += 'M';
    if (auto* b = qobject_cast<const QAbstractButton*>(&w); b && b->isChecked()) f += 'C';
    if (auto* e = qobject_cast<const QLineEdit*>(&w); e && e->isReadOnly()) f += 'D';
    return f;
}

// Fields: path, class, x, y, width, height, flags, text, ending in one line feed.
void Line(std::string& out, const std::string& path, const char* cls, QRect r, const std::string& flags,
          const QString& text) {
    out += path + '\t' + cls + '\t' + std::to_string(r.x()) + '\t' + std::to_string(r.y()) + '\t' +
           std::to_string(r.width()) + '\t' + std::to_string(r.height()) + '\t' + flags + '\t' +
           OneLine(text) + '\n';
}

// A hidden widget is skipped with all its children. An unnamed widget writes no line of its own
// and passes its parent's path on, so the chain frm, unnamed box, BeginEdit gives "frm/BeginEdit".
void Describe(const QWidget& w, const std::string& parentPath, std::string& out) {
    if (!w.isVisible()) return;
    const std::string name = w.objectName().toStdString();
    const std::string path = name.empty() ? parentPath : parentPath.empty() ? name : parentPath + '/' + name;
    if (!name.empty()) {
        const QRect r(w.mapToGlobal(QPoint(0, 0)), w.size());
        Line(out, path, w.metaObject()->className(), r, Flags(w), ShownText(w));
    }
    // Tabs are listed even when the bar itself has no name, then under the parent's path, e.g.
    // "frm#0". Their rectangles are in bar coordinates and are mapped to the screen.
    if (auto* bar = qobject_cast<const QTabBar*>(&w)) {
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            Line(out, path + '#' + std::to_string(i), "tab",
                 QRect(bar->mapToGlobal(tab.topLeft()), tab.size()),
                 std::string(bar->isTabVisible(i) ? "V" : "") + (bar->isTabEnabled(i) ? "E" : "") +
                     (bar->currentIndex() == i ? "C" : ""),
                 bar->tabText(i));
        }
    }
    // The rows of lists, trees and tables: "<path>#<row>", the row's texts joined with " | ".
    auto row = [&](int i, QRect r, const QWidget* viewport, bool selected, const QString& text) {
        // Item rectangles are in viewport coordinates, hence the mapping through the viewport. An
        // invalid rectangle (a table row with no first item) gets no V.
        Line(out, path + '#' + std::to_string(i), "row", QRect(viewport->mapToGlobal(r.topLeft()), r.size()),
             std::string(r.isValid() ? "V" : "") + (selected ? "C" : ""), text);
    };
    // Only top-level items of a tree are listed; their children are not.
    if (auto* tree = qobject_cast<const QTreeWidget*>(&w)) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree->topLevelItem(i);
            QStringList texts;
            for (int c = 0; c < item->columnCount(); ++c) texts << item->text(c);
            row(i, tree->visualItemRect(item), tree->viewport(), item->isSelected(), texts.join(" | "));
        }
    } else if (auto* list = qobject_cast<const QListWidget*>(&w)) {
        for (int i = 0; i < list->count(); ++i)
            row(i, list->visualItemRect(list->item(i)), list->viewport(), list->item(i)->isSelected(),
                list->item(i)->text());
    } else if (auto* table = qobject_cast<const QTableWidget*>(&w)) {
        // Hidden table rows are skipped but the others keep their real index, so numbers may have
        // gaps. Missing cells join as empty texts, e.g. "a |  | c".
        for (int i = 0; i < table->rowCount(); ++i) {
            if (table->isRowHidden(i)) continue;
            QStringList texts;
            for (int c = 0; c < table->columnCount(); ++c)
                texts << (table->item(i, c) ? table->item(i, c)->text() : QString());
            QTableWidgetItem* first = table->item(i, 0);
            row(i, first ? table->visualItemRect(first) : QRect(), table->viewport(),
                first && first->isSelected(), texts.join(" | "));
        }
    }
    // Children that are windows themselves are left out here, since they appear in the top-level
    // walk.
    for (QObject* child : w.children())
        if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow()) Describe(*cw, path, out);
}

// The "@modal" line, when there is one, comes first. Its flags are only V and its text is the
// object name, not the title.
std::string DescribeWindows() {
    std::string out;
    // The window Qt treats as modal now (it takes all input): a pseudo-widget "@modal".
    if (QWidget* modal = QApplication::activeModalWidget()) {
        const QRect r(modal->mapToGlobal(QPoint(0, 0)), modal->size());
        Line(out, "@modal", modal->metaObject()->className(), r, modal->isVisible() ? "V" : "",
             modal->objectName());
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) {
            // A window without a name still shows under its class name, so a test can find message boxes.
            const std::string name = top->objectName().isEmpty() ? top->metaObject()->className()
                                                                 : top->objectName().toStdString();
            const QRect r(top->mapToGlobal(QPoint(0, 0)), top->size());
            Line(out, name, top->metaObject()->className(), r, Flags(*top), ShownText(*top));
            for (QObject* child : top->children())
                if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow()) Describe(*cw, name, out);
        }
    return out;
}

// "grab <file>": what the screen shows of the active window, frame included (the whole screen when no
// window is active), as a PNG file; what was done, as one line.
std::string GrabScreen(const std::string& file) {
    // A rectangle of width and height -1 asks grabWindow for the whole screen. The picture is
    // taken from window 0, the screen itself, so popups over the active window are in it.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (file.empty() || !screen) return "not saved: no file or no screen\n";
    QRect area(0, 0, -1, -1);
    if (QWidget* active = QApplication::activeWindow()) area = active->frameGeometry();
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return shot.save(QString::fromStdString(file), "PNG") ? "saved " + file + "\n"
                                                          : "not saved: " + file + "\n";
}

// Answers one client: reads its request line (briefly), writes the description or the grab's outcome,
// closes.
void Answer(int client) {
    // Waits up to one second for the request and reads once, at most 1024 bytes; a timeout, an
    // empty line or any text not starting with "grab " gets the listing.
    char buf[1024];
    std::string request;
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 1000) > 0)
        if (const ssize_t n = ::read(client, buf, sizeof buf); n > 0)
            request.assign(buf, static_cast<size_t>(n));
    // For "grab /tmp/a.png\r\n" the request becomes "grab /tmp/a.png" and the file "/tmp/a.png".
    request = request.substr(0, request.find_first_of("\r\n"));
    const std::string text =
        request.rfind("grab ", 0) == 0 ? GrabScreen(request.substr(5)) : DescribeWindows();
    size_t sent = 0;
    // send may write part of the text, so the loop resumes at the offset and retries on EINTR.
    // MSG_NOSIGNAL keeps a client that has left from raising SIGPIPE.
    while (sent < text.size()) {
        const ssize_t n = ::send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::close(client);
}

} // namespace

void StartWindowInspector() {
    static bool started = false;
    const char* path = std::getenv("KVX_INSPECT_SOCKET");
    // The Qt application is needed as the notifier's parent and event loop.
    if (started || !path || !*path || !QCoreApplication::instance()) return;
    sockaddr_un addr{};
    // sun_path must hold the path and its terminating NUL.
    if (std::strlen(path) >= sizeof addr.sun_path) return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path);
    ::unlink(path);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return;
    }
    // Set only after bind and listen succeed, so a failed start can be tried again.
    started = true;
    // The listening socket stays open and the notifier lives as long as the application.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [fd] {
        // Each activation accepts one connection and answers it before returning, so the windows
        // wait meanwhile.
        const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) Answer(client);
    });
}

} // namespace kvx::host::gui
