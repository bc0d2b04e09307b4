// The windows of kvx-host --gui (libkvx_host_gui.so) under the offscreen platform: the look-up dialogs
// driven as a user would drive them, and the host window's buttons.
#include "HostGui.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using kvx::host::TLookupPresenter;
using kvx::host::TLookupRequest;

// The host window on the screen, or null (the test fails then).
QMainWindow* ShownHostWindow() {
    // The first visible top-level widget named hostWindow is returned. qobject_cast gives null if
    // that widget is not a QMainWindow.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "hostWindow" && w->isVisible()) return qobject_cast<QMainWindow*>(w);
    ADD_FAILURE() << "no host window";
    return nullptr;
}

// Runs action on the modal dialog that the next call opens, once its event loop runs. A dialog that
// does not turn up fails the test instead of leaving it waiting.
void WhenDialogOpens(std::function<void(QDialog&)> action) {
    // A zero-delay single shot only queues the lambda. It runs once an event loop processes
    // events, which is the modal dialog's own loop started by the blocking call that follows. So
    // this must be called before that call. The action is copied into the lambda, and an ASSERT
    // inside it returns only from the action.
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog open";
            return;
        }
        action(*dialog);
    });
}

void Press(QDialog& dialog, QDialogButtonBox::StandardButton which) {
    // The button box is found by its object name. ASSERT_NE can only return from this void helper,
    // so a missing box records a failure and leaves the dialog open.
    auto* buttons = dialog.findChild<QDialogButtonBox*>("lookupButtons");
    ASSERT_NE(buttons, nullptr);
    buttons->button(which)->click();
}

// The filter hides rows instead of removing them, so rowCount stays at the full count. The indices
// of the rows not hidden come back in ascending order.
std::vector<int> ShownRows(const QTableWidget& table) {
    std::vector<int> rows;
    for (int r = 0; r < table.rowCount(); ++r)
        if (!table.isRowHidden(r)) rows.push_back(r);
    return rows;
}

class HostWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh presenter comes for each test, and the unique_ptr takes ownership of what
        // kvx_host_gui_CreatePresenter returns.
        Presenter.reset(kvx_host_gui_CreatePresenter());
        Request.Table = "CMSMB";
        Request.Key = "01";
        Request.Columns = {"MB001", "MB002"};
        // The rows are chosen so that searches split them. "1" matches "01" and "11" but not "02"
        // or "A7", and "厂" matches the first three but not "Steel Works".
        Request.Rows = {{"01", "一厂"}, {"02", "二厂"}, {"11", "十一厂"}, {"A7", "Steel Works"}};
    }
    std::unique_ptr<TLookupPresenter> Presenter;
    TLookupRequest Request;
};

TEST_F(HostWindowsTest, PickListFiltersAsTheUserTypesAndAnswersTheChosenRow) {
    // Each search text with the rows it leaves (any column, any case, every word) and the row OK then
    // answers: the first one shown.
    struct Case {
        const char* Search;
        std::vector<int> Shown;
    };
    // "works a7" keeps row 3 because each word may match a different column, regardless of case.
    // The empty search shows every row, and each case leaves at least one row, so front() below is
    // valid.
    for (const Case& c : std::vector<Case>{
             {"十一", {2}}, {"steel", {3}}, {"1", {0, 2}}, {"works a7", {3}}, {"", {0, 1, 2, 3}}}) {
        SCOPED_TRACE(c.Search);
        std::vector<int> shown;
        WhenDialogOpens([&](QDialog& dialog) {
            auto* search = dialog.findChild<QLineEdit*>("lookupSearch");
            auto* table = dialog.findChild<QTableWidget*>("lookupTable");
            ASSERT_TRUE(search && table);
            EXPECT_EQ(table->rowCount(), 4);
            search->setText("x"); // a search that hides every row first: the offer must follow the text
            search->setText(QString::fromUtf8(c.Search));
            shown = ShownRows(*table);
            Press(dialog, QDialogButtonBox::Ok);
        });
        // PickRows blocks in the dialog's loop, and the queued action runs inside it. shown is
        // filled by reference and is read only after PickRows returns.
        const std::vector<size_t> picked = Presenter->PickRows(Request);
        EXPECT_EQ(shown, c.Shown);
        EXPECT_EQ(picked, std::vector<size_t>{static_cast<size_t>(c.Shown.front())});
    }

    // The arrow keys typed in the search box move through the rows shown.
    WhenDialogOpens([](QDialog& dialog) {
        auto* search = dialog.findChild<QLineEdit*>("lookupSearch");
        search->setText("1"); // rows 0 and 2
        // With rows 0 and 2 shown, hidden row 1 is skipped. The last Down leaves row 2 current, so
        // OK answers 2. The text staying "1" shows that the keys move the rows instead of being
        // typed.
        for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(search, &press);
        }
        EXPECT_EQ(search->text(), "1");
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(Presenter->PickRows(Request), std::vector<size_t>{2});

    // Nothing left to pick: OK answers nothing.
    WhenDialogOpens([](QDialog& dialog) {
        // "zzz" hides every row, so OK has no first shown row to fall back on.
        dialog.findChild<QLineEdit*>("lookupSearch")->setText("zzz");
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(Presenter->PickRows(Request).empty());
}

TEST_F(HostWindowsTest, PickListStartsWithTheOfferedSearchAndPicksByDoubleClickOrSeveralRows) {
    // The request's filter is put into the search box and applied before the user types. "0"
    // leaves "01" and "02".
    Request.Filter = "0";
    WhenDialogOpens([](QDialog& dialog) {
        auto* table = dialog.findChild<QTableWidget*>("lookupTable");
        EXPECT_EQ(dialog.findChild<QLineEdit*>("lookupSearch")->text(), "0");
        EXPECT_EQ(ShownRows(*table), (std::vector<int>{0, 1}));
        // The signal is emitted directly instead of simulating mouse clicks. A double-click
        // accepts the dialog with that item's row.
        emit table->itemDoubleClicked(table->item(1, 1));
    });
    EXPECT_EQ(Presenter->PickRows(Request), std::vector<size_t>{1});

    // A multiple selection answers every chosen row still shown, in row order.
    Request.Filter.clear();
    Request.Multiple = true;
    WhenDialogOpens([](QDialog& dialog) {
        auto* table = dialog.findChild<QTableWidget*>("lookupTable");
        EXPECT_EQ(table->selectionMode(), QAbstractItemView::ExtendedSelection);
        // Every row is selected, and the search then hides row 3. A selected row that is hidden is
        // left out of the answer.
        table->selectAll();
        dialog.findChild<QLineEdit*>("lookupSearch")->setText("厂"); // hides the fourth row
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(Presenter->PickRows(Request), (std::vector<size_t>{0, 1, 2}));
}

// The window is titled with the look-up's caption and heads its columns with their captions; what the
// request does not name keeps the table and key, the column name, or the column's number.
TEST_F(HostWindowsTest, PickListShowsTheLookUpsCaptionAndColumnCaptions) {
    struct Case {
        std::string Title;
        std::vector<std::string> Captions;
        QString ShownTitle;
        QStringList Headers;
    };
    // An empty title falls back to "table / key", and an empty caption falls back to the column's
    // name. An empty caption list leaves every header at its column name.
    const Case cases[] = {
        {"工厂", {"工厂编号", "工厂名称"}, "工厂", {"工厂编号", "工厂名称"}},
        {"", {"", "Name"}, "CMSMB / 01", {"MB001", "Name"}},
        {"Factories", {}, "Factories", {"MB001", "MB002"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ShownTitle.toStdString());
        Request.Title = c.Title;
        Request.ColumnCaptions = c.Captions;
        QString title;
        QStringList headers;
        WhenDialogOpens([&](QDialog& dialog) {
            title = dialog.windowTitle();
            auto* table = dialog.findChild<QTableWidget*>("lookupTable");
            for (int i = 0; i < table->columnCount(); ++i) headers << table->horizontalHeaderItem(i)->text();
            Press(dialog, QDialogButtonBox::Cancel);
        });
        // The answer is ignored. Cancel is pressed, and only the title and headers read in the
        // dialog are checked.
        Presenter->PickRows(Request);
        EXPECT_EQ(title, c.ShownTitle);
        EXPECT_EQ(headers, c.Headers);
    }
}

TEST_F(HostWindowsTest, CancelAnswersNothingChosen) {
    WhenDialogOpens([](QDialog& dialog) {
        // A row selected before Cancel is still not answered.
        dialog.findChild<QTableWidget*>("lookupTable")->selectRow(2);
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_TRUE(Presenter->PickRows(Request).empty());

    WhenDialogOpens([](QDialog& dialog) { Press(dialog, QDialogButtonBox::Cancel); });
    // PickDate and PickPhrase answer std::nullopt when the dialog ends without acceptance.
    // reject() covers the same paths as Escape and the close box.
    EXPECT_EQ(Presenter->PickDate("20240115"), std::nullopt);

    WhenDialogOpens([](QDialog& dialog) { dialog.reject(); }); // Escape or the window's close box
    EXPECT_EQ(Presenter->PickPhrase({"a", "b"}), std::nullopt);
}

TEST_F(HostWindowsTest, CalendarStartsAtTheOfferedDateAndAnswersTheChosenOne) {
    QDate started;
    WhenDialogOpens([&](QDialog& dialog) {
        auto* calendar = dialog.findChild<QCalendarWidget*>("lookupCalendar");
        ASSERT_NE(calendar, nullptr);
        started = calendar->selectedDate();
        calendar->setSelectedDate(QDate(2024, 2, 29));
        Press(dialog, QDialogButtonBox::Ok);
    });
    // The chosen date comes back as yyyyMMdd text, and the calendar starts at the offered date
    // parsed in that same format.
    EXPECT_EQ(Presenter->PickDate("20240115"), "20240229");
    EXPECT_EQ(started, QDate(2024, 1, 15));

    // An offered text that is no date starts at today; accepting it answers today.
    for (const char* offered : {"", "2024x115", "20241345"}) {
        SCOPED_TRACE(offered);
        WhenDialogOpens([&](QDialog& dialog) {
            started = dialog.findChild<QCalendarWidget*>("lookupCalendar")->selectedDate();
            Press(dialog, QDialogButtonBox::Ok);
        });
        const auto picked = Presenter->PickDate(offered);
        EXPECT_EQ(started, QDate::currentDate());
        EXPECT_EQ(picked, QDate::currentDate().toString("yyyyMMdd").toStdString());
    }
}

// The calendar names its months and weekdays in the installation's language.
TEST_F(HostWindowsTest, CalendarNamesMonthsAndWeekdaysInTheInstallationsLanguage) {
    const struct {
        const char* Language;
        const char* January;
        const char* Monday;
    } cases[] = {{"CHS", "一月", "星期一"}, {"CHT", "1月", "星期一"}, {"ENG", "January", "Monday"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Language);
        // The language is set outside the presenter and stays in force after this test. It is put
        // back to CHS at the end, so later tests see that language.
        kvx_host_gui_SetLanguage(c.Language);
        QLocale shown;
        WhenDialogOpens([&](QDialog& dialog) {
            shown = dialog.findChild<QCalendarWidget*>("lookupCalendar")->locale();
            Press(dialog, QDialogButtonBox::Cancel);
        });
        Presenter->PickDate("20240115");
        // In QLocale, month 1 is January and day 1 is Monday.
        EXPECT_EQ(shown.monthName(1, QLocale::LongFormat).toStdString(), c.January);
        EXPECT_EQ(shown.dayName(1, QLocale::LongFormat).toStdString(), c.Monday);
    }
    kvx_host_gui_SetLanguage("CHS");
}

TEST_F(HostWindowsTest, PhraseListAnswersThePickedPhrase) {
    WhenDialogOpens([](QDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>("lookupPhraseList");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 3);
        // The first phrase starts as the current one.
        EXPECT_EQ(list->currentRow(), 0);
        // A double-click on the third item accepts it, so the answer is the index 2.
        emit list->itemDoubleClicked(list->item(2));
    });
    EXPECT_EQ(Presenter->PickPhrase({"第一句", "第二句", "第三句"}), 2u);

    WhenDialogOpens([](QDialog& dialog) { Press(dialog, QDialogButtonBox::Ok); });
    // With no phrases there is no current row, so OK still answers nothing.
    EXPECT_EQ(Presenter->PickPhrase({}), std::nullopt);
}

TEST(HostWindowTest, OpensTheReportWithTheLoginItShowsAndEndsWhenClosed) {
    std::vector<kvx::host::gui::THostLogin> opened;
    const kvx::host::gui::TOpenReport open = [&](const kvx::host::gui::THostLogin& login) {
        opened.push_back(login);
        return std::string();
    };
    const kvx::host::gui::THostLogin login{"DS", "KVX001", "/tmp/host.db"};
    // This is queued before RunHostWindow starts its loop and runs once that loop is running. Both
    // the button and the menu action open the report, so the callback must run twice.
    QTimer::singleShot(0, [] {
        QMainWindow* window = ShownHostWindow();
        if (!window) return;
        EXPECT_EQ(window->findChild<QLineEdit*>("hostUser")->text(), "DS");
        EXPECT_EQ(window->findChild<QLineEdit*>("hostDatabase")->text(), "/tmp/host.db");
        // The spaces around the company are trimmed before the login reaches the callback.
        window->findChild<QLineEdit*>("hostCompany")->setText("  KVX002 ");
        window->findChild<QPushButton*>("hostOpenReport")->click();
        window->findChild<QAction*>("hostOpenReportAction")->trigger();
        // Closing the window ends RunHostWindow's loop, which then returns 0.
        window->close();
    });
    EXPECT_EQ(kvx_host_gui_RunHostWindow(&login, &open, nullptr, nullptr), 0);
    ASSERT_EQ(opened.size(), 2u);
    for (const auto& o : opened) {
        EXPECT_EQ(o.User, "DS");
        EXPECT_EQ(o.Company, "KVX002");
        EXPECT_EQ(o.Database, "/tmp/host.db");
    }
}

TEST(HostWindowTest, AReportThatCannotOpenIsReportedAndTheWindowStays) {
    const kvx::host::gui::TOpenReport open = [](const kvx::host::gui::THostLogin&) {
        // A non-empty string returned by the callback is an error, and an empty string, as in the
        // test above, is success.
        return std::string("/nowhere/host.db:0: unable to open database file");
    };
    const kvx::host::gui::THostLogin login{"DS", "KVX001", "/nowhere/host.db"};
    QString shown;
    QTimer::singleShot(0, [&shown] {
        QMainWindow* window = ShownHostWindow();
        if (!window) return;
        // click() below opens a modal message box and blocks in its loop, where this queued action
        // runs. So the visibility check only runs after the box is closed.
        WhenDialogOpens([&shown](QDialog& box) {
            if (auto* message = qobject_cast<QMessageBox*>(&box)) shown = message->text();
            box.reject();
        });
        window->findChild<QPushButton*>("hostOpenReport")->click();
        EXPECT_TRUE(window->isVisible());
        window->close();
    });
    EXPECT_EQ(kvx_host_gui_RunHostWindow(&login, &open, nullptr, nullptr), 0);
    EXPECT_EQ(shown, "/nowhere/host.db:0: unable to open database file");
}

// The "系统讯息" button and menu entry: the unread messages of the user in the field, listed (the newest
// current, its body below), marked read once the list is closed; a failure is shown and marks nothing.
TEST(HostWindowTest, TheMessageListShowsTheUsersMessagesAndMarksThemOnceClosed) {
    std::vector<std::string> readFor;
    std::vector<std::vector<int64_t>> marked;
    bool fail = false;
    kvx::host::gui::TInboxActions inbox;
    // Read fills rows and returns an error text, where empty means success. Each row starts with
    // its id, and the table's fourth column shows the subject.
    inbox.Read = [&](const std::string& user, std::vector<kvx::host::gui::TMessageRow>& rows) {
        readFor.push_back(user);
        if (fail) return std::string("the application server localhost:7311 cannot be reached");
        rows = {{11, "2026-12-13 08:00:00", "20261213000001", "1", "报表作业已完成", "正文一"},
                {12, "2026-12-13 09:00:00", "20261213000002", "1", "报表作业失败", "正文二"}};
        return std::string();
    };
    inbox.Mark = [&](const std::string&, const std::vector<int64_t>& ids) {
        marked.push_back(ids);
        return std::string();
    };
    const kvx::host::gui::THostLogin login{"DS", "KVX001", "/tmp/host.db"};
    QStringList subjects;
    QString body, error;
    QTimer::singleShot(0, [&] {
        QMainWindow* window = ShownHostWindow();
        if (!window) return;
        // The user field is trimmed, so both Read calls receive "ZHANGW".
        window->findChild<QLineEdit*>("hostUser")->setText(" ZHANGW ");
        WhenDialogOpens([&](QDialog& list) {
            auto* table = list.findChild<QTableWidget*>("hostMessagesTable");
            ASSERT_NE(table, nullptr);
            for (int r = 0; r < table->rowCount(); ++r) subjects << table->item(r, 3)->text();
            body = list.findChild<QPlainTextEdit*>("hostMessagesBody")->toPlainText();
            // Mark has not run while the list is still open.
            EXPECT_TRUE(marked.empty()); // not before the user has seen the list
            list.reject();
        });
        window->findChild<QPushButton*>("hostMessages")->click();
        // From here Read fails. Its error text is shown in a message box, and Mark is not called
        // again.
        fail = true;
        WhenDialogOpens([&](QDialog& box) {
            if (auto* message = qobject_cast<QMessageBox*>(&box)) error = message->text();
            box.reject();
        });
        window->findChild<QAction*>("hostMessagesAction")->trigger();
        window->close();
    });
    EXPECT_EQ(kvx_host_gui_RunHostWindow(&login, nullptr, &inbox, nullptr), 0);
    EXPECT_EQ(readFor, (std::vector<std::string>{"ZHANGW", "ZHANGW"}));
    EXPECT_EQ(subjects, (QStringList{"报表作业已完成", "报表作业失败"}));
    // The body shown is the second message's, which is the current row when the list opens.
    EXPECT_EQ(body, "正文二");
    ASSERT_EQ(marked.size(), 1u);
    // Both ids are marked read in a single call, made after the first list closed.
    EXPECT_EQ(marked[0], (std::vector<int64_t>{11, 12}));
    EXPECT_EQ(error, "the application server localhost:7311 cannot be reached");
}

} // namespace
