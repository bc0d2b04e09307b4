/*
 * Puts up the host's Qt windows: a look-up presenter whose three picks run modal dialogs, a list
 * of a user's messages, a jobs window, and the main window with login fields. Each exported entry
 * first makes sure one QApplication exists, then builds its dialog over DialogParent, which is the
 * open modal dialog or else the active window. Every caption is read from gWords when a widget is
 * built, so kvx_host_gui_SetLanguage has to run before a dialog is made for that dialog to appear
 * in that language. The messages and jobs dialogs either run modally or, given a picture path, are
 * drawn into a PNG by ShowOrSave. The jobs window reads and changes jobs only through the
 * callbacks in its actions struct.
 */
#include "HostGui.h"
#include "WindowInspector.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using kvx::host::TLookupRequest;

// Qt needs one application object; the Qt backend normally made it already.
void EnsureApplication() {
    // An application that already exists is used as it is, because a second QApplication must not
    // be made.
    if (QCoreApplication::instance()) return;
    // argc and argv are static because QApplication keeps references to them for its whole life,
    // and locals would dangle once this function returns. The application is never deleted, so it
    // lasts until the process ends.
    static int argc = 1;
    static char name[] = "kvx-host";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Converts by the string's size rather than up to a terminating zero, so bytes after an embedded
// zero are kept and no terminator is needed.
QString Text(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The host's language, set by the program once it knows it.
const kvx::host::gui::THostWords* gWords = &kvx::host::gui::HostWordsOf("CHS");

// The locale of the installation's language: the calendar's month and weekday names follow it.
QLocale InstallationLocale() {
    // The language is told apart by comparing addresses with HostWordsOf's results, so this
    // depends on HostWordsOf returning the same object for the same code. Any other word set gets
    // the simplified Chinese locale.
    if (gWords == &kvx::host::gui::HostWordsOf("ENG"))
        return QLocale(QLocale::English, QLocale::UnitedStates);
    if (gWords == &kvx::host::gui::HostWordsOf("CHT"))
        return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
}

// Takes a pointer to one of THostWords' text members, so a caller names the word, as in
// &THostWords::Ok, and the language is taken from gWords at the moment of the call.
QString Word(const char* kvx::host::gui::THostWords::*word) {
    return QString::fromUtf8(gWords->*word);
}

// A caption without its accelerator ("&Open report", "开启报表(&O)"), for a dialog title.
QString WithoutAccelerator(QString caption) {
    // Tracing "开启报表(&O)": "(&" is found at marked and ")" at marked+3, so the four characters
    // "(&O)" go. "&Open report" has no "(&", so only its '&' is removed by the last step, which
    // drops every remaining ampersand.
    const qsizetype marked = caption.indexOf("(&");
    if (marked >= 0 && caption.indexOf(')', marked) == marked + 3) caption.remove(marked, 4);
    return caption.remove('&');
}

// Dialogs sit over the window the user works in (the report form).
QWidget* DialogParent() {
    // An open modal dialog comes before the active window, so a new dialog stacks above it. When
    // nothing is active the parent is null and the dialog is a top-level window.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}

// The buttons are children of the dialog and are freed with it. Their captions come from the
// host's words rather than Qt's own, and OK and Cancel end exec with Accepted and Rejected.
QDialogButtonBox* OkCancel(QDialog& dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName("lookupButtons");
    buttons->button(QDialogButtonBox::Ok)->setText(Word(&kvx::host::gui::THostWords::Ok));
    buttons->button(QDialogButtonBox::Cancel)->setText(Word(&kvx::host::gui::THostWords::Cancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

// Shows the rows in which some column contains every word of the search text (case-insensitive).
void ApplyFilter(QTableWidget& table, const QString& search) {
    // Empty parts are skipped, so an empty or all-blank search has no words and every row is
    // shown. For example, "ab 12" shows a row with "Abc" in one column and "x12" in another,
    // because each word may match a different column.
    const QStringList words = search.split(' ', Qt::SkipEmptyParts);
    int firstShown = -1;
    for (int r = 0; r < table.rowCount(); ++r) {
        bool shown = true;
        for (const QString& word : words) {
            bool found = false;
            // The column loop stops at the first match, and a cell without an item counts as no
            // match.
            for (int c = 0; c < table.columnCount() && !found; ++c)
                found = table.item(r, c) && table.item(r, c)->text().contains(word, Qt::CaseInsensitive);
            shown = shown && found;
        }
        table.setRowHidden(r, !shown);
        // Remembers the first row still visible, which becomes the offer below.
        if (shown && firstShown < 0) firstShown = r;
    }
    // A hidden row stays out of the answer (deselected through the selection model: the table's own
    // list of selected items skips hidden rows); the first row shown is the offer.
    QItemSelectionModel& selection = *table.selectionModel();
    // selectedRows returns a list by value, so deselecting rows inside this loop does not disturb
    // the iteration.
    for (const QModelIndex& index : selection.selectedRows())
        if (table.isRowHidden(index.row()))
            selection.select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    // The first visible row is made current and selected only when nothing visible is left
    // selected. A row the user picked that still matches therefore keeps its choice while typing
    // narrows the list. When no row matches, nothing is selected.
    if (selection.selectedRows().isEmpty() && firstShown >= 0)
        selection.setCurrentIndex(table.model()->index(firstShown, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The arrow and page keys typed in the search box move through the rows of the table, so that the user
// can search and pick without leaving the keyboard.
class TRowKeys : public QObject {
public:
    // The filter has a parent and is deleted with it. The table pointer is not owned.
    TRowKeys(QTableWidget* table, QObject* parent) : QObject(parent), FTable(table) {}

protected:
    // Only the four row-moving keys are taken. Returning true keeps the search box from handling
    // them as well. Every other key, including Enter and Home, passes to the base filter and
    // reaches the search box as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The same event is sent on to the table at once, so the table moves its current row
            // and selection as if it had the focus.
            QApplication::sendEvent(FTable, event);
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    QTableWidget* FTable;
};

// Each pick builds a modal dialog on the stack, runs exec, reads the answer after exec returns,
// and lets the dialog and its child widgets go when the method ends.
class TQtLookupPresenter : public kvx::host::TLookupPresenter {
public:
    // Answers the indexes of the selected visible rows, sorted. Cancel, Escape or closing the
    // dialog gives an empty list. The indexes match request.Rows because the table keeps the rows'
    // order, and filtering only hides rows, never removes them.
    std::vector<size_t> PickRows(const TLookupRequest& request) override {
        EnsureApplication();
        QDialog dialog(DialogParent());
        dialog.setObjectName("lookupPickList");
        dialog.setWindowTitle(
            Text(request.Title.empty() ? request.Table + " / " + request.Key : request.Title));
        auto* layout = new QVBoxLayout(&dialog);
        auto* search = new QLineEdit(&dialog);
        search->setObjectName("lookupSearch");
        search->setPlaceholderText(Word(&kvx::host::gui::THostWords::Search));
        search->setClearButtonEnabled(true);
        auto* table = new QTableWidget(&dialog);
        table->setObjectName("lookupTable");
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Ctrl and Shift picks of several rows are allowed only when the caller accepts several
        // rows.
        table->setSelectionMode(request.Multiple ? QAbstractItemView::ExtendedSelection
                                                 : QAbstractItemView::SingleSelection);
        table->verticalHeader()->hide();
        // The column count is the largest of the statement's column count and every row's length,
        // so a row longer than Columns still shows all its texts. For example, two columns with
        // rows of 2 and 3 texts give 3 columns.
        size_t columns = request.Columns.size();
        for (const auto& row : request.Rows) columns = std::max(columns, row.size());
        table->setColumnCount(static_cast<int>(columns));
        QStringList headers;
        for (size_t c = 0; c < columns; ++c) {
            // Each header is the caption if one is given, else the column name, else the 1-based
            // position. For example, captions {"", "Name"} with columns {"id"} give the headers
            // "id", "Name" and "3".
            if (c < request.ColumnCaptions.size() && !request.ColumnCaptions[c].empty())
                headers << Text(request.ColumnCaptions[c]);
            else
                headers << (c < request.Columns.size() ? Text(request.Columns[c]) : QString::number(c + 1));
        }
        table->setHorizontalHeaderLabels(headers);
        table->setRowCount(static_cast<int>(request.Rows.size()));
        // Cells past the end of a short row get empty items, so every cell holds an item and
        // ApplyFilter matches them as blank text.
        for (size_t r = 0; r < request.Rows.size(); ++r)
            for (size_t c = 0; c < columns; ++c)
                table->setItem(
                    static_cast<int>(r), static_cast<int>(c),
                    new QTableWidgetItem(c < request.Rows[r].size() ? Text(request.Rows[r][c]) : QString()));
        table->horizontalHeader()->setStretchLastSection(true);
        table->resizeColumnsToContents();
        auto* buttons = OkCancel(dialog);
        layout->addWidget(search);
        layout->addWidget(table);
        layout->addWidget(buttons);

        // Every edit filters the table again with the whole search text.
        QObject::connect(search, &QLineEdit::textChanged, table,
                         [table](const QString& text) { ApplyFilter(*table, text); });
        // Enter in the search box accepts with whatever rows are selected. ApplyFilter keeps the
        // first visible row selected when nothing else is.
        QObject::connect(search, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
        // The key filter is parented to the search box, so it is deleted along with it.
        search->installEventFilter(new TRowKeys(table, search));
        QObject::connect(table, &QTableWidget::itemDoubleClicked, &dialog,
                         [&dialog, table](QTableWidgetItem* item) {
                             // In single selection the double-clicked row becomes the answer. In
                             // extended selection the selection is taken as it stands.
                             if (table->selectionMode() == QAbstractItemView::SingleSelection)
                                 table->selectRow(item->row());
                             dialog.accept();
                         });
        // setText filters through textChanged only when the text actually changes. With an empty
        // filter the text stays empty and nothing is emitted, so the direct call makes sure the
        // first row is offered anyway.
        search->setText(Text(request.Filter));
        ApplyFilter(*table, search->text());
        search->setFocus();
        dialog.resize(560, 380);

        std::vector<size_t> picked;
        // Any ending other than OK, Enter or a double click returns the empty list.
        if (dialog.exec() != QDialog::Accepted) return picked;
        // Hidden rows are skipped here too. The sort puts the answer in row order, whatever order
        // the selection model lists the rows in.
        for (const QModelIndex& index : table->selectionModel()->selectedRows())
            if (!table->isRowHidden(index.row())) picked.push_back(static_cast<size_t>(index.row()));
        std::sort(picked.begin(), picked.end());
        return picked;
    }

    // Shows a calendar that starts on the offered date and answers the selected day as yyyyMMdd,
    // or nothing when the dialog is cancelled.
    std::optional<std::string> PickDate(const std::string& offered) override {
        EnsureApplication();
        QDialog dialog(DialogParent());
        dialog.setObjectName("lookupDate");
        dialog.setWindowTitle(Word(&kvx::host::gui::THostWords::Date));
        auto* layout = new QVBoxLayout(&dialog);
        auto* calendar = new QCalendarWidget(&dialog);
        calendar->setObjectName("lookupCalendar");
        calendar->setLocale(InstallationLocale());
        // The offered text is trimmed and read as yyyyMMdd. Malformed text, or an impossible day
        // such as "20230231", gives an invalid date, and the calendar then starts on today.
        const QDate start = QDate::fromString(Text(offered).trimmed(), "yyyyMMdd");
        calendar->setSelectedDate(start.isValid() ? start : QDate::currentDate());
        // Double-clicking a day, or pressing Enter on one, accepts the dialog with that day.
        QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
        // A year typed into the calendar's year field only turns its page: the chosen day moves along
        // into that year (the page's month), or Enter, which also closes the dialog, would answer the
        // day of the old year.
        if (auto* year = calendar->findChild<QSpinBox*>()) {
            QObject::connect(year, &QSpinBox::editingFinished, calendar, [calendar, year] {
                // For example, with 29 Feb 2020 selected and the page on February, typing 2021
                // gives the month 1 Feb 2021 and the day min(29, 28) = 28, so the answer becomes
                // 20210228. A year the date cannot hold makes the month invalid, and nothing
                // moves.
                const QDate month(year->value(), calendar->monthShown(), 1);
                if (!month.isValid()) return;
                const int day = std::min(calendar->selectedDate().day(), month.daysInMonth());
                calendar->setSelectedDate(QDate(month.year(), month.month(), day));
            });
        }
        layout->addWidget(calendar);
        layout->addWidget(OkCancel(dialog));
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        // The answer is the selected date, not the page that is shown.
        return calendar->selectedDate().toString("yyyyMMdd").toStdString();
    }

    // Lists the phrases with the first one current and answers the current row's index, or nothing
    // on cancel.
    std::optional<size_t> PickPhrase(const std::vector<std::string>& phrases) override {
        EnsureApplication();
        QDialog dialog(DialogParent());
        dialog.setObjectName("lookupPhrases");
        dialog.setWindowTitle(Word(&kvx::host::gui::THostWords::Phrases));
        auto* layout = new QVBoxLayout(&dialog);
        auto* list = new QListWidget(&dialog);
        list->setObjectName("lookupPhraseList");
        for (const std::string& phrase : phrases) list->addItem(Text(phrase));
        // Starting on row 0 lets OK alone answer the first phrase.
        if (list->count() > 0) list->setCurrentRow(0);
        QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog,
                         [&dialog, list](QListWidgetItem* item) {
                             list->setCurrentItem(item);
                             dialog.accept();
                         });
        layout->addWidget(list);
        layout->addWidget(OkCancel(dialog));
        // currentRow is -1 when the list is empty, so OK on no phrases also answers nothing.
        if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
        return static_cast<size_t>(list->currentRow());
    }
};

// The list of a user's system messages: moment, request, run and subject in a table, the body of the
// current message below it.
class TMessagesDialog : public QDialog {
public:
    // Fills one table row per message in the given order. The bodies are copied into a vector held
    // by the body-updating lambda, so the dialog keeps no reference to rows.
    TMessagesDialog(QWidget* parent, const std::string& user,
                    const std::vector<kvx::host::gui::TMessageRow>& rows)
        : QDialog(parent) {
        setObjectName("hostMessagesDialog");
        using W = kvx::host::gui::THostWords;
        setWindowTitle(Word(&W::Messages) + " - " + Text(user));
        auto* layout = new QVBoxLayout(this);
        auto* count =
            new QLabel(rows.empty() ? Word(&W::NoMessages) : Word(&W::UnreadMessages).arg(rows.size()), this);
        count->setObjectName("hostMessagesCount");
        auto* split = new QSplitter(Qt::Vertical, this);
        // Four fixed columns: moment, request, run and subject. The body is not a column but is
        // shown below the table.
        auto* table = new QTableWidget(static_cast<int>(rows.size()), 4, split);
        table->setObjectName("hostMessagesTable");
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->verticalHeader()->hide();
        table->setHorizontalHeaderLabels(
            {Word(&W::Moment), Word(&W::Request), Word(&W::Run), Word(&W::Subject)});
        for (size_t r = 0; r < rows.size(); ++r) {
            const kvx::host::gui::TMessageRow& m = rows[r];
            const QString cells[] = {Text(m.Moment), Text(m.Request), Text(m.Run), Text(m.Subject)};
            for (int c = 0; c < 4; ++c)
                table->setItem(static_cast<int>(r), c, new QTableWidgetItem(cells[c]));
        }
        table->horizontalHeader()->setStretchLastSection(true);
        table->resizeColumnsToContents();
        auto* body = new QPlainTextEdit(split);
        body->setObjectName("hostMessagesBody");
        body->setReadOnly(true);
        split->addWidget(table);
        split->addWidget(body);
        split->setStretchFactor(0, 3);
        split->setStretchFactor(1, 2);
        std::vector<QString> bodies;
        for (const auto& m : rows) bodies.push_back(Text(m.Body));
        // The body follows the current row. A row of -1, or one past the bodies, empties it.
        QObject::connect(table, &QTableWidget::currentCellChanged, body,
                         [body, bodies](int row, int, int, int) {
                             body->setPlainText(row >= 0 && row < static_cast<int>(bodies.size())
                                                    ? bodies[static_cast<size_t>(row)]
                                                    : QString());
                         });
        // The newest message is the one the user came for.
        if (!rows.empty()) table->setCurrentCell(static_cast<int>(rows.size()) - 1, 0);
        // The only button is Close, with the reject role, so Close and Escape end the dialog the
        // same way.
        auto* buttons = new QDialogButtonBox(this);
        buttons->setObjectName("hostMessagesButtons");
        buttons->addButton(Word(&W::Close), QDialogButtonBox::RejectRole);
        QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(count);
        layout->addWidget(split);
        layout->addWidget(buttons);
        resize(760, 440);
    }
};

// Seconds between two readings of the jobs window's lists: KVX_HOST_JOBS_REFRESH (1 to 3600), else 15.
int JobsRefreshSeconds() {
    // atoi gives 0 for text that is not a number, so "abc", "0", "-5" and "5000" all fall back to
    // 15, while "60" gives 60. The upper bound also keeps the millisecond product well within int.
    const char* text = std::getenv("KVX_HOST_JOBS_REFRESH");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds >= 1 && seconds <= 3600 ? seconds : 15;
}

// The user's jobs: a table of the jobs (report, mode, next run, last result, the zone their moments are
// told in, state, main conditions), the runs of the chosen one below it, and the buttons that
// act on the chosen job. What an action did, or why it could not, shows in the line above the buttons;
// the lists are read again after each action and every JobsRefreshSeconds, the chosen job kept chosen.
class TJobsDialog : public QDialog {
public:
    // Keeps its own copy of the user and the actions. Every listing and change goes through
    // FActions with FUser.
    TJobsDialog(QWidget* parent, const std::string& user, const kvx::host::gui::TJobsActions& actions)
        : QDialog(parent), FUser(user), FActions(actions) {
        setObjectName("hostJobsDialog");
        using W = kvx::host::gui::THostWords;
        setWindowTitle(Word(&W::Jobs) + " - " + Text(user));
        auto* layout = new QVBoxLayout(this);
        FCount = new QLabel(this);
        FCount->setObjectName("hostJobsCount");
        auto* split = new QSplitter(Qt::Vertical, this);
        // The eight job headings match the eight cells Reload builds for each job, and the six run
        // headings match the six cells ShowRuns builds. A heading and its cell must be added
        // together.
        FJobs = Table("hostJobsTable",
                      {Word(&W::Request), Word(&W::Report), Word(&W::Mode), Word(&W::NextRun),
                       Word(&W::LastRun), Word(&W::Zone), Word(&W::State), Word(&W::Conditions)},
                      split);
        FRuns = Table("hostJobRunsTable",
                      {Word(&W::Run), Word(&W::Due), Word(&W::Status), Word(&W::Attempts), Word(&W::Ended),
                       Word(&W::ReportOrError)},
                      split);
        split->addWidget(FJobs);
        split->addWidget(FRuns);
        split->setStretchFactor(0, 3);
        split->setStretchFactor(1, 2);
        FNotice = new QLabel(this);
        FNotice->setObjectName("hostJobsNotice");
        FNotice->setWordWrap(true);
        auto* buttons = new QHBoxLayout();
        FPause = Button("hostJobPause", Word(&W::Pause), buttons);
        FResume = Button("hostJobResume", Word(&W::Resume), buttons);
        FRunNow = Button("hostJobRunNow", Word(&W::RunNow), buttons);
        FCancel = Button("hostJobCancel", Word(&W::CancelJob), buttons);
        buttons->addStretch();
        QPushButton* refresh = Button("hostJobsRefresh", Word(&W::Refresh), buttons);
        QPushButton* close = Button("hostJobsClose", Word(&W::Close), buttons);
        layout->addWidget(FCount);
        layout->addWidget(split);
        layout->addWidget(FNotice);
        layout->addLayout(buttons);

        // Choosing another job reads that job's runs and sets which buttons are enabled.
        QObject::connect(FJobs, &QTableWidget::currentCellChanged, this,
                         [this](int row, int, int, int) { ShowRuns(row); });
        QObject::connect(FPause, &QPushButton::clicked, this,
                         [this] { Act(kvx::host::gui::TJobChange::Pause); });
        QObject::connect(FResume, &QPushButton::clicked, this,
                         [this] { Act(kvx::host::gui::TJobChange::Resume); });
        QObject::connect(FRunNow, &QPushButton::clicked, this,
                         [this] { Act(kvx::host::gui::TJobChange::RunNow); });
        // Cancelling first asks, naming the job's request, and only Yes sends the change. Without
        // a chosen row nothing happens.
        QObject::connect(FCancel, &QPushButton::clicked, this, [this] {
            const int row = FJobs->currentRow();
            if (row < 0 || row >= static_cast<int>(FRows.size())) return;
            const QString request = Text(FRows[static_cast<size_t>(row)].Request);
            QMessageBox ask(QMessageBox::Question, WithoutAccelerator(Word(&W::CancelJob)),
                            Word(&W::ConfirmCancel).arg(request), QMessageBox::Yes | QMessageBox::No, this);
            ask.button(QMessageBox::Yes)->setText(Word(&W::Yes));
            ask.button(QMessageBox::No)->setText(Word(&W::No));
            // Yes is the default button, so Enter confirms the cancellation.
            ask.setDefaultButton(QMessageBox::Yes);
            if (ask.exec() == QMessageBox::Yes) Act(kvx::host::gui::TJobChange::Cancel);
        });
        QObject::connect(refresh, &QPushButton::clicked, this, [this] {
            // A manual refresh clears the last notice first. A timed reload leaves it, so the
            // result of an action stays readable.
            FNotice->clear();
            Reload();
        });
        QObject::connect(close, &QPushButton::clicked, this, &QDialog::reject);
        // The lists follow the server on their own; not while a question of this window is open.
        auto* timer = new QTimer(this);
        timer->setObjectName("hostJobsTimer");
        QObject::connect(timer, &QTimer::timeout, this, [this] {
            // While another modal dialog is up, such as the cancel question, the timed reload is
            // skipped, so the rows cannot change under a question about one of them. It runs when
            // nothing is modal or when this dialog is the modal one.
            const QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == this) Reload();
        });
        timer->start(JobsRefreshSeconds() * 1000);
        // The first reading fills the lists before the dialog is shown.
        Reload();
        resize(1100, 520);
    }

private:
    // Builds a read-only table with whole-row single selection, no row numbers and the last column
    // stretched. Its rows are added later by Fill.
    QTableWidget* Table(const char* name, const QStringList& heads, QWidget* parent) {
        auto* table = new QTableWidget(0, static_cast<int>(heads.size()), parent);
        table->setObjectName(name);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->verticalHeader()->hide();
        table->setHorizontalHeaderLabels(heads);
        table->horizontalHeader()->setStretchLastSection(true);
        return table;
    }
    QPushButton* Button(const char* name, const QString& caption, QHBoxLayout* row) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(name);
        // With autoDefault off, no button becomes the default by having the focus, so Enter does
        // not trigger an action such as cancelling a job.
        button->setAutoDefault(false);
        row->addWidget(button);
        return button;
    }
    static QString Code(const std::string& code) {
        // A code such as a status or mode is shown as its word in the current language when
        // CodeWord knows it, and as the raw code otherwise.
        const char* word = kvx::host::gui::CodeWord(*gWords, code);
        return word ? QString::fromUtf8(word) : Text(code);
    }
    static void Fill(QTableWidget* table, const std::vector<QStringList>& rows) {
        // The row count is set first, so each setItem lands in an existing row. Rows beyond the
        // new count are dropped.
        table->setRowCount(static_cast<int>(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                table->setItem(static_cast<int>(r), c, new QTableWidgetItem(rows[r][c]));
        table->resizeColumnsToContents();
    }

    // Reads the jobs again and keeps the chosen one chosen.
    void Reload() {
        using W = kvx::host::gui::THostWords;
        // The chosen job is remembered by its request before FRows is replaced, because Current
        // points into FRows.
        const std::string chosen = Current() ? Current()->Request : std::string();
        std::vector<kvx::host::gui::TJobRow> rows;
        // Without a List callback the window reports "no jobs" as an error. On any error the
        // notice shows it and the list is emptied.
        const std::string error = FActions.List ? FActions.List(FUser, rows) : "no jobs";
        if (!error.empty()) {
            FNotice->setText(Text(error));
            rows.clear();
        }
        FRows = rows;
        std::vector<QStringList> cells;
        for (const auto& j : FRows) {
            // NextRun is followed by Next in parentheses, or "-" when there is no next run.
            const QString next =
                j.NextRun.empty() ? QString("-") : Text(j.NextRun) + " (" + Text(j.Next) + ")";
            QString last = j.LastStatus.empty()
                               ? QString("-")
                               : Code(j.LastStatus) + " " + Text(j.LastEnded) + " (" + Text(j.Last) + ")";
            // Why the last run did not produce (or when it is tried again); a produced one's files stay
            // in its runs.
            if (!j.LastStatus.empty() && j.LastStatus != "done" && !j.LastText.empty())
                last += ": " + Text(j.LastText);
            // The report name is followed by its program in parentheses, or the program alone when
            // there is no report name.
            const QString report =
                j.Report.empty() ? Text(j.Program) : Text(j.Report) + " (" + Text(j.Program) + ")";
            // The state column shows Status for a job that is Over and State otherwise, both
            // through Code.
            cells.push_back({Text(j.Request), report, Code(j.Mode), next, last,
                             j.Zone.empty() ? QString("-") : Text(j.Zone),
                             j.Over ? Code(j.Status) : Code(j.State), Text(j.Conditions)});
        }
        // Signals are blocked while the table is refilled, so currentCellChanged does not call
        // ShowRuns on half-built rows. ShowRuns is called once at the end instead.
        FJobs->blockSignals(true);
        Fill(FJobs, cells);
        FJobs->blockSignals(false);
        FCount->setText(FRows.empty() ? Word(&W::NoJobs) : Word(&W::JobCount).arg(FRows.size()));
        // The row is the remembered job's if it is still listed, else the first. It is -1 when
        // there are no jobs, which ShowRuns treats as none chosen: the runs are emptied and all
        // four action buttons are disabled.
        int row = FRows.empty() ? -1 : 0;
        for (size_t r = 0; r < FRows.size(); ++r)
            if (FRows[r].Request == chosen) row = static_cast<int>(r);
        if (row >= 0) {
            FJobs->blockSignals(true);
            FJobs->setCurrentCell(row, 0);
            FJobs->blockSignals(false);
        }
        ShowRuns(row);
    }

    // Returns a pointer into FRows, which the next Reload invalidates. Callers copy what they need
    // before reloading, as Act does with the request.
    const kvx::host::gui::TJobRow* Current() const {
        const int row = FJobs->currentRow();
        return row >= 0 && row < static_cast<int>(FRows.size()) ? &FRows[static_cast<size_t>(row)] : nullptr;
    }

    // Lists the chosen job's runs, latest first, and enables only the actions that fit the job. A
    // job that is Over takes none. An active job can be paused, run now or cancelled. A job in any
    // other state can be resumed or cancelled.
    void ShowRuns(int row) {
        const kvx::host::gui::TJobRow* job =
            row >= 0 && row < static_cast<int>(FRows.size()) ? &FRows[static_cast<size_t>(row)] : nullptr;
        std::vector<QStringList> cells;
        if (job && FActions.Runs) {
            std::vector<kvx::host::gui::TRunRow> runs;
            const std::string error = FActions.Runs(FUser, job->Request, runs);
            // An error from Runs shows in the notice, and any runs that came back are still
            // listed.
            if (!error.empty()) FNotice->setText(Text(error));
            // The latest first: the one the user came for.
            for (auto r = runs.rbegin(); r != runs.rend(); ++r)
                cells.push_back({Text(r->Run), Text(r->Due), Code(r->Status), Text(r->Attempts),
                                 Text(r->Ended), Text(r->Text)});
        }
        Fill(FRuns, cells);
        const bool open = job && !job->Over;
        FPause->setEnabled(open && job->State == "active");
        FResume->setEnabled(open && job->State != "active");
        FRunNow->setEnabled(open && job->State == "active");
        FCancel->setEnabled(open);
    }

    // Sends the change for the chosen job, then reloads before reporting, so the lists show the
    // effect and the notice set here is the last one written. An error from the change is shown in
    // place of the success text.
    void Act(kvx::host::gui::TJobChange change) {
        using W = kvx::host::gui::THostWords;
        const kvx::host::gui::TJobRow* job = Current();
        if (!job || !FActions.Change) return;
        // The request is copied because Reload replaces FRows and would leave job dangling.
        const std::string request = job->Request;
        std::string run;
        const std::string error = FActions.Change(FUser, request, change, run);
        Reload();
        if (!error.empty()) {
            FNotice->setText(Text(error));
            return;
        }
        const QString number = Text(request);
        switch (change) {
        case kvx::host::gui::TJobChange::Pause:
            FNotice->setText(Word(&W::Paused).arg(number));
            break;
        case kvx::host::gui::TJobChange::Resume:
            FNotice->setText(Word(&W::Resumed).arg(number));
            break;
        case kvx::host::gui::TJobChange::Cancel:
            FNotice->setText(Word(&W::Cancelled).arg(number));
            break;
        case kvx::host::gui::TJobChange::RunNow:
            // RunAdded takes the request and the run text that the change handed back.
            FNotice->setText(Word(&W::RunAdded).arg(number, Text(run)));
            break;
        }
    }

    std::string FUser;
    kvx::host::gui::TJobsActions FActions;
    // The jobs as last read. Row r of FJobs shows FRows[r].
    std::vector<kvx::host::gui::TJobRow> FRows;
    QLabel* FCount;
    QLabel* FNotice;
    QTableWidget* FJobs;
    QTableWidget* FRuns;
    QPushButton* FPause;
    QPushButton* FResume;
    QPushButton* FRunNow;
    QPushButton* FCancel;
};

// Shows a dialog modally, or with a picture file saves it as drawn and closes it; false when the picture
// was not saved.
bool ShowOrSave(QDialog& dialog, const char* picture) {
    // Without a picture path the dialog runs modally, and true is returned whatever its result.
    if (!picture || !*picture) {
        dialog.exec();
        return true;
    }
    // show followed by processEvents lets the dialog lay out and paint once before grab draws it.
    // The dialog is then closed without waiting for the user.
    dialog.show();
    QApplication::processEvents();
    const bool saved = dialog.grab().save(QString::fromUtf8(picture), "PNG");
    dialog.close();
    return saved;
}

} // namespace

extern "C" void kvx_host_gui_SetLanguage(const char* language) {
    // A null language is passed on as an empty code. Only dialogs built after this call, and the
    // calendar's locale, follow the new words.
    gWords = &kvx::host::gui::HostWordsOf(language ? language : "");
}

extern "C" kvx::host::TLookupPresenter* kvx_host_gui_CreatePresenter() {
    // The presenter is allocated with new and not kept here, so the caller owns it.
    EnsureApplication();
    kvx::host::gui::StartWindowInspector();
    return new TQtLookupPresenter();
}

extern "C" bool kvx_host_gui_ShowMessages(const std::string* user,
                                          const std::vector<kvx::host::gui::TMessageRow>* rows,
                                          const char* picture) {
    // A null user or null rows are shown as an empty user and no messages. The messages are only
    // shown here, not marked read.
    EnsureApplication();
    const std::vector<kvx::host::gui::TMessageRow> none;
    TMessagesDialog dialog(DialogParent(), user ? *user : std::string(), rows ? *rows : none);
    return ShowOrSave(dialog, picture);
}

extern "C" bool kvx_host_gui_ShowJobs(const std::string* user, const kvx::host::gui::TJobsActions* jobs,
                                      const char* picture) {
    // Null actions are replaced by a default-constructed TJobsActions.
    EnsureApplication();
    const kvx::host::gui::TJobsActions none;
    TJobsDialog dialog(DialogParent(), user ? *user : std::string(), jobs ? *jobs : none);
    return ShowOrSave(dialog, picture);
}

extern "C" int kvx_host_gui_RunHostWindow(const kvx::host::gui::THostLogin* login,
                                          const kvx::host::gui::TOpenReport* open,
                                          const kvx::host::gui::TInboxActions* inbox,
                                          const kvx::host::gui::TJobsActions* jobs) {
    // Runs the main window in its own event loop until the window is destroyed, then returns 0.
    // Each pointer may be null: the login fields start empty, opening a report does nothing, the
    // inbox reports "no inbox", and the Jobs button and menu entry are hidden.
    EnsureApplication();
    kvx::host::gui::StartWindowInspector();
    using W = kvx::host::gui::THostWords;
    auto* window = new QMainWindow();
    window->setObjectName("hostWindow");
    // Closing the window deletes it, and its destroyed signal ends the loop below.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle("kvx-host");
    auto* central = new QWidget(window);
    auto* layout = new QVBoxLayout(central);
    auto* fields = new QFormLayout();
    // Each field is a line edit prefilled from login and given an object name. The lambdas below
    // read it when they run.
    auto field = [&](const char* name, const QString& label, const std::string& value) {
        auto* edit = new QLineEdit(Text(value), central);
        edit->setObjectName(name);
        fields->addRow(label, edit);
        return edit;
    };
    QLineEdit* user = field("hostUser", Word(&W::User), login ? login->User : std::string());
    QLineEdit* company = field("hostCompany", Word(&W::Company), login ? login->Company : std::string());
    QLineEdit* database = field("hostDatabase", Word(&W::Database), login ? login->Database : std::string());
    auto* openButton = new QPushButton(Word(&W::OpenReport), central);
    openButton->setObjectName("hostOpenReport");
    openButton->setDefault(true);
    auto* messagesButton = new QPushButton(Word(&W::Messages), central);
    messagesButton->setObjectName("hostMessages");
    auto* jobsButton = new QPushButton(Word(&W::Jobs), central);
    jobsButton->setObjectName("hostJobs");
    jobsButton->setVisible(jobs != nullptr);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addStretch();
    buttonRow->addWidget(jobsButton);
    buttonRow->addWidget(messagesButton);
    buttonRow->addWidget(openButton);
    layout->addLayout(fields);
    layout->addLayout(buttonRow);
    window->setCentralWidget(central);

    QMenu* menu = window->menuBar()->addMenu(Word(&W::ReportMenu));
    QAction* openAction = menu->addAction(Word(&W::OpenReport));
    openAction->setObjectName("hostOpenReportAction");
    openAction->setShortcut(QKeySequence::Open);
    QAction* messagesAction = menu->addAction(Word(&W::Messages));
    messagesAction->setObjectName("hostMessagesAction");
    QAction* jobsAction = menu->addAction(Word(&W::Jobs));
    jobsAction->setObjectName("hostJobsAction");
    jobsAction->setVisible(jobs != nullptr);
    menu->addSeparator();
    QAction* quit = menu->addAction(Word(&W::Quit));
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, window, &QWidget::close);

    // The callbacks are copied into the lambdas, which keep them for as long as the window lives.
    const kvx::host::gui::TOpenReport report = open ? *open : kvx::host::gui::TOpenReport();
    auto openReport = [window, user, company, database, report] {
        // The fields are read and trimmed at each click, so edits made after start-up count.
        if (!report) return;
        kvx::host::gui::THostLogin chosen{user->text().trimmed().toStdString(),
                                          company->text().trimmed().toStdString(),
                                          database->text().trimmed().toStdString()};
        // The report callback may run dialogs and events during which the window is closed and
        // deleted. QPointer then becomes null, so the warning is shown only over a living window.
        QPointer<QMainWindow> alive(window);
        const std::string error = report(chosen);
        if (!error.empty() && alive)
            QMessageBox::warning(window, WithoutAccelerator(Word(&W::OpenReport)), Text(error));
    };
    QObject::connect(openButton, &QPushButton::clicked, window, openReport);
    QObject::connect(openAction, &QAction::triggered, window, openReport);

    // The user's unread messages, marked read once the list has been shown.
    const kvx::host::gui::TInboxActions actions = inbox ? *inbox : kvx::host::gui::TInboxActions();
    auto showMessages = [window, user, actions] {
        const std::string who = user->text().trimmed().toStdString();
        const QString title = Word(&W::Messages);
        std::vector<kvx::host::gui::TMessageRow> rows;
        // Without a Read callback the user is warned "no inbox" and no list is shown.
        const std::string error = actions.Read ? actions.Read(who, rows) : "no inbox";
        if (!error.empty()) {
            QMessageBox::warning(window, title, Text(error));
            return;
        }
        QPointer<QMainWindow> alive(window);
        {
            TMessagesDialog dialog(window, who, rows);
            dialog.exec();
        }
        std::vector<int64_t> ids;
        for (const auto& m : rows) ids.push_back(m.Id);
        // With no ids or no Mark callback, nothing is marked and no warning is shown.
        const std::string marked = ids.empty() || !actions.Mark ? std::string() : actions.Mark(who, ids);
        if (!marked.empty() && alive) QMessageBox::warning(window, title, Text(marked));
    };
    QObject::connect(messagesButton, &QPushButton::clicked, window, showMessages);
    QObject::connect(messagesAction, &QAction::triggered, window, showMessages);

    // The user's jobs, for the user the window shows now.
    const kvx::host::gui::TJobsActions jobActions = jobs ? *jobs : kvx::host::gui::TJobsActions();
    auto showJobs = [window, user, jobActions] {
        // The user is read from the field at each opening, so the jobs shown are those of the user
        // typed at that moment.
        TJobsDialog dialog(window, user->text().trimmed().toStdString(), jobActions);
        dialog.exec();
    };
    QObject::connect(jobsButton, &QPushButton::clicked, window, showJobs);
    QObject::connect(jobsAction, &QAction::triggered, window, showJobs);

    // A local event loop rather than QApplication::exec, so this call returns when the window is
    // gone even if the application keeps running.
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    loop.exec();
    return 0;
}
