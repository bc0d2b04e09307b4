// A form shown through the Qt backend (offscreen): the widgets show the model's state, and what a user
// does to the widgets reaches the model's handlers through the runtime's input.
#include "qt/QtBackend.h"
#include "ui/Buttons.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/Grids.h"
#include "ui/ImgList.h"
#include "ui/Input.h"
#include "ui/Menus.h"
#include "ui/Spin.h"
#include "ui/StdCtrls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace rt {
namespace {

// Test form whose handlers append "name.event " to Log, so a test can read which handlers ran and
// in which order.
class TfrmQt : public TForm {
    KVRT_CLASS(TfrmQt, TForm)
public:
    explicit TfrmQt(TComponent* AOwner) : TForm(AOwner) { SetName("frmQt"); }
    std::string Log;
    void Changed(TObject* sender) { Log += static_cast<TComponent*>(sender)->Name() + ".change "; }
    void Clicked(TObject* sender) { Log += static_cast<TComponent*>(sender)->Name() + ".click "; }
    // Frees the sender's parent from inside the sender's own handler, so the backend must survive
    // losing the clicked widget's parent in the middle of the event.
    void FreeParent(TObject* sender) { static_cast<TControl*>(sender)->Parent()->Free(); }
    // Fills the rectangle from (0,0) to (20,10) with red, so a pixel inside it is red and one
    // beyond it is not.
    void PaintBox(TObject* sender) {
        TCanvas* c = static_cast<TPaintBox*>(sender)->Canvas();
        c->Brush()->SetColor(clRed);
        c->FillRect(Rect(0, 0, 20, 10));
    }
};
KVRT_PUBLISHED(TfrmQt) {}

// Each test gets a fresh Qt backend and a form holding a label, an edit, a check box, a button, a
// combo, a list, a group box and a three-page page control. Nothing is shown until the test calls
// Show.
class QtBackend : public ::testing::Test {
protected:
    // With overwrite set to 0, a platform the caller already chose is kept; otherwise Qt runs
    // offscreen with no display.
    static void SetUpTestSuite() { setenv("QT_QPA_PLATFORM", "offscreen", 0); }
    void SetUp() override {
        // The backend is installed before the form exists, so every control is made under it.
        SetBackend(CreateQtBackend());
        // With no owner, the form belongs to the TOwnedPtr and is freed in TearDown.
        form.reset(New<TfrmQt>(nullptr));
        form->SetBounds(10, 20, 400, 300);
        form->SetCaption("报表选项");
        label = Add<TLabel>("lbName", 8, 8, 60, 16);
        // The '&' marks an accelerator; the QLabel is expected to show "Name" without it.
        label->SetCaption("&Name");
        edit = Add<TEdit>("edName", 80, 8, 120, 21);
        edit->SetText("甲乙");
        edit->OnChange = Handler<&TfrmQt::Changed>(form.get());
        check = Add<TCheckBox>("cbAll", 8, 40, 100, 17);
        check->SetCaption("All");
        check->SetChecked(true);
        check->OnClick = Handler<&TfrmQt::Clicked>(form.get());
        button = Add<TButton>("btOk", 300, 260, 75, 25);
        button->SetCaption("OK");
        button->OnClick = Handler<&TfrmQt::Clicked>(form.get());
        combo = Add<TComboBox>("cmbKind", 8, 70, 120, 21);
        combo->SetStyle(csDropDownList);
        combo->Items()->SetCommaText("day,month,year");
        // Index 1 selects "month", which the widget's currentIndex must show.
        combo->SetItemIndex(1);
        combo->OnChange = Handler<&TfrmQt::Changed>(form.get());
        list = Add<TListBox>("lbItems", 140, 70, 100, 80);
        list->Items()->SetCommaText("a,b,c");
        group = Add<TGroupBox>("gbBox", 250, 40, 140, 100);
        group->SetCaption("Group");
        pages = Add<TPageControl>("pcPages", 8, 160, 280, 90);
        for (const char* caption : {"One", "Two", "Three"}) {
            auto* page = New<TTabSheet>(form.get());
            page->SetPageControl(pages);
            page->SetCaption(caption);
        }
        // Tab 1 is hidden but its page stays in the control, so the tab bar still counts three
        // tabs.
        pages->Pages(1)->SetTabVisible(false);
    }
    void TearDown() override {
        // The form, and with it every control's widget, goes before the backend is removed, so the
        // widgets are torn down while their backend is still installed.
        form.reset();
        SetBackend(nullptr);
    }
    // Makes a control owned by the form, names it and places it in the form's client area at the
    // given bounds.
    template <class T> T* Add(const char* name, int l, int t, int w, int h) {
        auto* c = New<T>(form.get());
        c->SetName(name);
        c->SetParent(form.get());
        c->SetBounds(l, t, w, h);
        return c;
    }
    // Returns the control's Qt peer cast to the expected class. It records a failure when there is
    // no peer and yields nullptr when the peer is of another class.
    template <class W> W* Widget(TControl* c) {
        QWidget* w = QtWidget(*c);
        EXPECT_NE(w, nullptr) << c->Name();
        return dynamic_cast<W*>(w);
    }
    // sendEvent delivers at once, so the widget and the model's handlers have run when this
    // returns.
    static void Send(QWidget* w, QEvent::Type type, int key, const QString& text = {}) {
        QKeyEvent e(type, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &e);
    }
    // One keystroke: a press then a release, where text is what the key types.
    static void Press(QWidget* w, int key, const QString& text = {}) {
        Send(w, QEvent::KeyPress, key, text);
        Send(w, QEvent::KeyRelease, key, text);
    }
    // A left click, by default in the middle of the widget.
    static void MouseClick(QWidget* w, QPointF at = {-1, -1}) {
        // The default (-1,-1) is replaced by the centre; for example, a 75 by 25 button is clicked
        // at (37.5, 12.5).
        if (at.x() < 0) at = QPointF(w->width() / 2.0, w->height() / 2.0);
        const QPointF global = w->mapToGlobal(at);
        // The press reports the left button both as the cause and as held; the release holds no
        // button.
        QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &up);
    }
    // The controls below are owned by the form, so these raw pointers dangle once TearDown frees
    // it.
    TOwnedPtr<TfrmQt> form;
    TLabel* label = nullptr;
    TEdit* edit = nullptr;
    TCheckBox* check = nullptr;
    TButton* button = nullptr;
    TComboBox* combo = nullptr;
    TListBox* list = nullptr;
    TGroupBox* group = nullptr;
    TPageControl* pages = nullptr;
};

TEST_F(QtBackend, WidgetsShowTheModelsBoundsTextsAndStates) {
    // Before the first Show the edit has no widget.
    EXPECT_EQ(QtWidget(*edit), nullptr); // peers are made when the form is first shown
    form->Show();
    QWidget* window = QtWidget(*form);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("报表选项"));
    // The Qt window has the client size, not the model's outer Width and Height.
    EXPECT_EQ(window->size(), QSize(form->ClientWidth(), form->ClientHeight()));
    for (TControl* c :
         std::initializer_list<TControl*>{label, edit, check, button, combo, list, group, pages}) {
        QWidget* w = QtWidget(*c);
        ASSERT_NE(w, nullptr) << c->Name();
        EXPECT_EQ(w->parentWidget(), window) << c->Name();
        // Each peer sits at the control's model bounds, taken relative to the window.
        EXPECT_EQ(w->geometry(), QRect(c->Left(), c->Top(), c->Width(), c->Height())) << c->Name();
        EXPECT_TRUE(w->isVisible()) << c->Name();
    }
    EXPECT_EQ(Widget<QLabel>(label)->text(), "Name");
    label->SetAlignment(taRightJustify);
    EXPECT_TRUE(Widget<QLabel>(label)->alignment() & Qt::AlignRight);
    EXPECT_EQ(Widget<QLineEdit>(edit)->text(), QString::fromUtf8("甲乙"));
    EXPECT_EQ(Widget<QCheckBox>(check)->checkState(), Qt::Checked);
    EXPECT_EQ(Widget<QPushButton>(button)->text(), "OK");
    EXPECT_EQ(Widget<QGroupBox>(group)->title(), "Group");
    auto* box = Widget<QComboBox>(combo);
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(2), "year");
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(Widget<QListWidget>(list)->count(), 3);
    // The tab bar is found as a child of the page control's widget; the hidden tab is still
    // counted.
    auto* tabs = QtWidget(*pages)->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_FALSE(tabs->isTabVisible(1));
    EXPECT_EQ(tabs->currentIndex(), pages->ActivePageIndex());
    // The active page lies in the page control, at its bounds there.
    TTabSheet* active = pages->ActivePage();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(QtWidget(*active)->parentWidget(), QtWidget(*pages));
    EXPECT_EQ(QtWidget(*active)->geometry(),
              QRect(active->Left(), active->Top(), active->Width(), active->Height()));

    // A control taken out of the form is no window of its own; put back, it shows again.
    group->SetParent(nullptr);
    // Once detached, the widget may be gone or only hidden; either passes.
    EXPECT_FALSE(QtWidget(*group) && QtWidget(*group)->isVisible());
    // A panel with no parent gets a widget when a handle is forced, but that widget must stay
    // hidden rather than show up as a window of its own.
    TOwnedPtr<TPanel> loose(New<TPanel>(nullptr));
    loose->HandleNeeded();
    ASSERT_NE(QtWidget(*loose), nullptr);
    EXPECT_FALSE(QtWidget(*loose)->isVisible());
    group->SetParent(form.get());
    ASSERT_NE(QtWidget(*group), nullptr);
    EXPECT_TRUE(QtWidget(*group)->isVisible());
    EXPECT_EQ(QtWidget(*group)->parentWidget(), window);

    // Later changes of the model follow.
    edit->SetText("new");
    check->SetState(cbGrayed);
    button->SetBounds(200, 250, 90, 30);
    // Inserting at 0 and selecting that row makes the new item Qt's row 0 and its current row.
    list->Items()->Insert(0, "first");
    list->SetItemIndex(0);
    // The combo drops to two items, and Qt's index must match whatever index the model keeps after
    // the delete.
    combo->Items()->Delete(0);
    label->SetVisible(false);
    EXPECT_EQ(Widget<QLineEdit>(edit)->text(), "new");
    EXPECT_EQ(Widget<QCheckBox>(check)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(QtWidget(*button)->geometry(), QRect(200, 250, 90, 30));
    EXPECT_EQ(Widget<QListWidget>(list)->item(0)->text(), "first");
    EXPECT_EQ(Widget<QListWidget>(list)->currentRow(), 0);
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->currentIndex(), combo->ItemIndex());
    EXPECT_FALSE(QtWidget(*label)->isVisible());
}

TEST_F(QtBackend, QtKeysAndClicksReachTheModelsHandlers) {
    form->Show();
    auto* line = Widget<QLineEdit>(edit);
    MouseClick(line); // the click moves the runtime's focus into the edit
    EXPECT_EQ(form->ActiveControl(), edit);
    // Selecting all makes the first key replace the text: "x" replaces it, "y" is added and
    // Backspace removes it. That gives three edits and three OnChange calls.
    edit->SelectAll();
    Press(line, Qt::Key_X, "x");
    Press(line, Qt::Key_Y, "y");
    Press(line, Qt::Key_Backspace);
    EXPECT_EQ(edit->Text(), "x");
    EXPECT_EQ(line->text(), "x");
    EXPECT_EQ(form->Log, "edName.change edName.change edName.change ");
    // A character beyond the basic plane is one character in the model and two units in Qt.
    edit->SetText("\xF0\xA0\x80\x80"
                  "b"); // U+20000, b
    // Model positions count characters, so start 1 lies after U+20000. Qt counts that character as
    // two UTF-16 units, so its selection starts at unit 2 and holds "b".
    edit->SetSelStart(1);
    edit->SetSelLength(1);
    EXPECT_EQ(line->selectedText(), "b");
    line->setCursorPosition(2); // the user puts the caret before "b"
    // Qt's position 2 maps back to model position 1, with an empty selection.
    EXPECT_EQ(edit->SelStart(), 1);
    EXPECT_EQ(edit->SelLength(), 0);

    form->Log.clear();
    MouseClick(Widget<QCheckBox>(check), QPointF(6, 8)); // on the box
    // The click turns the box from checked to unchecked and runs cbAll's OnClick once. The button
    // click then adds btOk's entry.
    EXPECT_FALSE(check->Checked());
    EXPECT_EQ(Widget<QCheckBox>(check)->checkState(), Qt::Unchecked);
    MouseClick(QtWidget(*button));
    EXPECT_EQ(form->Log, "cbAll.click btOk.click ");

    // Choosing an item, a tab; a disabled control takes no click.
    emit Widget<QComboBox>(combo)->activated(2);
    EXPECT_EQ(combo->ItemIndex(), 2);
    auto* tabs = QtWidget(*pages)->findChild<QTabBar*>();
    // A click on tab 2 makes page 2 active in the model, and the tab bar's current tab follows.
    emit tabs->tabBarClicked(2);
    EXPECT_EQ(pages->ActivePageIndex(), 2);
    EXPECT_EQ(tabs->currentIndex(), 2);
    form->Log.clear();
    button->SetEnabled(false);
    // A disabled model control disables its widget.
    EXPECT_FALSE(QtWidget(*button)->isEnabled());
    check->SetEnabled(false);
    emit Widget<QCheckBox>(check)->clicked(true); // a stray signal: the model refuses, the widget follows
    // No handler ran, and the widget is put back to the model's Unchecked.
    EXPECT_EQ(form->Log, "");
    EXPECT_EQ(Widget<QCheckBox>(check)->checkState(), Qt::Unchecked);

    // The window's close box asks the model, which hides the form.
    QtWidget(*form)->close();
    // Closing the Qt window hides the form in the model as well as in Qt.
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(QtWidget(*form)->isVisible());
}

TEST_F(QtBackend, AWindowResizedOrMovedInQtResizesOrMovesTheForm) {
    int resized = 0;
    // A local TObject gives OnResize a member handler that counts the calls through a pointer.
    struct TWatch : TObject {
        int* Count;
        void Resize(TObject*) { ++*Count; }
    } watch;
    watch.Count = &resized;
    form->OnResize = Handler<&TWatch::Resize>(&watch);
    form->Show();
    QWidget* window = QtWidget(*form);
    // The border is the outer size minus the client size; the model's Width and Height include it.
    const int borderW = form->Width() - form->ClientWidth();
    const int borderH = form->Height() - form->ClientHeight();
    // These calls act as the user; processEvents delivers the resize and move events to the
    // backend.
    window->resize(500, 350);
    window->move(30, 40);
    QCoreApplication::processEvents();
    // Qt's size is the client area, so the model's Width becomes 500 plus the border, and Left and
    // Top take the window's position.
    EXPECT_EQ(form->ClientWidth(), 500);
    EXPECT_EQ(form->ClientHeight(), 350);
    EXPECT_EQ(form->Width(), 500 + borderW);
    EXPECT_EQ(form->Height(), 350 + borderH);
    EXPECT_EQ(form->Left(), 30);
    EXPECT_EQ(form->Top(), 40);
    EXPECT_GE(resized, 1);
    // The model's own change shows without being reported back.
    resized = 0;
    // Setting the bounds from the model resizes the window and runs OnResize exactly once, so the
    // backend does not report its own change back as a second resize.
    form->SetBounds(10, 20, 400, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(form->ClientWidth(), form->ClientHeight()));
    EXPECT_EQ(form->Width(), 400);
    EXPECT_EQ(resized, 1);
}

TEST_F(QtBackend, AClickWhoseHandlerFreesTheButtonsPanelTakesItsWidgetsAway) {
    auto* panel = Add<TPanel>("pnlTemp", 8, 100, 200, 60);
    auto* inner = New<TButton>(form.get());
    inner->SetName("btFree");
    inner->SetParent(panel);
    inner->SetBounds(8, 8, 75, 25);
    inner->OnClick = Handler<&TfrmQt::FreeParent>(form.get());
    form->Show();
    // A QPointer turns null when its widget is deleted, so the test can watch the deletion without
    // holding a dangling pointer.
    QPointer<QWidget> panelWidget = QtWidget(*panel);
    QPointer<QWidget> buttonWidget = QtWidget(*inner);
    ASSERT_TRUE(panelWidget && buttonWidget);
    // The button's handler frees the panel that holds the button, during the button's own click.
    MouseClick(buttonWidget);
    EXPECT_EQ(form->FindComponent("pnlTemp"), nullptr);
    // Right after the click the panel's widget may already be deleted or only hidden; deletion may
    // be deferred.
    EXPECT_TRUE(panelWidget.isNull() || !panelWidget->isVisible());
    // Running the pending deferred deletions must remove both the panel's widget and the button's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(panelWidget.isNull());
    EXPECT_TRUE(buttonWidget.isNull());
}

TEST_F(QtBackend, MessageBoxesAndModalFormsRunInQtsLoop) {
    // A message box is a QMessageBox; the "user" answers it with the button captioned No.
    QTimer user;
    QString shownText;
    // With interval 0 the timer fires inside the loop the message box runs. The lambda returns
    // until a QMessageBox is the active modal widget, then clicks the button captioned No.
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        shownText = box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "No") b->click();
    });
    // Started before the blocking call, the timer only fires once MessageBox has entered its loop.
    user.start(0);
    EXPECT_EQ(MessageBox(0, "Save the options?", "Options", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(shownText, "Save the options?");
    user.stop();

    // A message dialog is a modal form of the runtime, shown in Qt; its No button is clicked in Qt.
    QTimer clicker;
    // The lambda does nothing until the runtime's active form is a TMessageForm whose No button
    // has a visible widget, so early ticks are harmless.
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<TMessageForm*>(Screen->ActiveForm());
        if (!dialog) return;
        if (TButton* no = dialog->FindButton(mrNo))
            if (QWidget* w = QtWidget(*no); w && w->isVisible()) MouseClick(w);
    });
    clicker.start(0);
    EXPECT_EQ(MessageDlg("Discard the changes?", mtConfirmation, {mbYes, mbNo}), mrNo);
    clicker.stop();

    // A modal form ends when the user clicks its OK button.
    button->SetModalResult(mrOk);
    QTimer click;
    // Single shot, so the OK button is clicked only once.
    click.setSingleShot(true);
    bool modalInQt = false;
    QObject::connect(&click, &QTimer::timeout, [&] {
        // Records whether Qt treats the form as its modal widget while ShowModal is running.
        modalInQt = QApplication::activeModalWidget() == QtWidget(*form);
        MouseClick(QtWidget(*button));
    });
    click.start(0);
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_TRUE(modalInQt);
    // Once ShowModal returns, the window is no longer modal and is hidden.
    EXPECT_EQ(QtWidget(*form)->windowModality(), Qt::NonModal);
    EXPECT_FALSE(QtWidget(*form)->isVisible());
}

// A modal form opened over a modal form, then closed: Qt's modal window is the outer form again, so the
// outer one takes input (a window left in Qt's list of modal windows blocks every other for good).
TEST_F(QtBackend, ClosingANestedModalFormGivesInputBackToTheFormBelow) {
    TOwnedPtr<TfrmQt> inner(New<TfrmQt>(nullptr));
    inner->SetName("frmInner");
    inner->SetBounds(40, 40, 200, 100);
    auto* innerOk = New<TButton>(inner.get());
    innerOk->SetParent(inner.get());
    innerOk->SetBounds(8, 8, 75, 25);
    innerOk->SetModalResult(mrOk);
    button->SetModalResult(mrOk);
    QWidget* outerWindow = nullptr;
    QWidget* modalAfterInner = nullptr;
    // This runs inside the outer ShowModal's loop. There the inner ShowModal runs its own loop,
    // and the nested single shot clicks the inner OK button.
    QTimer::singleShot(0, [&] {
        outerWindow = QtWidget(*form);
        QTimer::singleShot(0, [&] { MouseClick(QtWidget(*innerOk)); });
        EXPECT_EQ(inner->ShowModal(), mrOk);
        // Taken after the inner form has closed but while the outer form is still modal.
        modalAfterInner = QApplication::activeModalWidget();
        MouseClick(QtWidget(*button));
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(modalAfterInner, outerWindow);
    // After both forms end, Qt has no modal widget left.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Freeing a form takes its widgets away once the runtime's loop runs again, without Qt's own loop.
TEST_F(QtBackend, FreedFormsLeaveNoWidgetsBehind) {
    form->Show();
    // One pass first, so the baseline counts the widgets of the shown form.
    Application->ProcessMessages();
    const auto before = QApplication::allWidgets().size();
    for (int i = 0; i < 3; ++i) {
        // The TOwnedPtr frees each form at the end of its pass; its widgets must go at the next
        // ProcessMessages.
        TOwnedPtr<TfrmQt> other(New<TfrmQt>(nullptr));
        other->SetName("frmOther");
        for (int c = 0; c < 20; ++c) {
            auto* edit = New<TEdit>(other.get());
            edit->SetParent(other.get());
            edit->SetBounds(8, 8 + c * 24, 100, 21);
        }
        other->Show();
        Application->ProcessMessages();
        // More than 20 above the baseline: the 20 edits plus the window.
        EXPECT_GT(QApplication::allWidgets().size(), before + 20);
    }
    Application->ProcessMessages();
    // Every freed form's widgets are gone, so the count is back at the baseline.
    EXPECT_EQ(QApplication::allWidgets().size(), before);
}

// Items inserted, deleted or changed one at a time change their own rows: the other rows stay the same
// objects, so a list filled row by row does not build the whole tree again for every row.
TEST_F(QtBackend, ListViewItemsChangeTheirOwnRowsOfTheTree) {
    auto* view = Add<TListView>("lvRows", 8, 8, 200, 100);
    view->SetViewStyle(vsReport);
    for (const char* caption : {"Code", "Name"}) view->Columns()->Add()->SetCaption(caption);
    for (const char* code : {"01", "03"})
        view->Items()->Insert(view->Items()->Count(), code, {std::string("n") + code});
    form->Show();
    auto* tree = Widget<QTreeWidget>(view);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // Kept so the test can check that these rows stay the same objects after the later edits.
    QTreeWidgetItem* first = tree->topLevelItem(0);
    QTreeWidgetItem* last = tree->topLevelItem(1);
    auto rows = [&] {
        std::vector<std::string> texts;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            texts.push_back(tree->topLevelItem(i)->text(0).toStdString() + "/" +
                            tree->topLevelItem(i)->text(1).toStdString());
        return texts;
    };

    view->Items()->Insert(1, "02", {"n02"});
    EXPECT_EQ(rows(), (std::vector<std::string>{"01/n01", "02/n02", "03/n03"}));
    // Item 2 ("03") is selected before item 1 is deleted. It then sits at index 1 and is still the
    // tree's current item.
    view->Items()->Item(2)->SetSelected(true);
    // Only row 0's first column changes, to "00".
    view->Items()->Item(0)->SetCaption("00");
    view->Items()->Delete(1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"00/n01", "03/n03"}));
    EXPECT_EQ(tree->topLevelItem(0), first);
    EXPECT_EQ(tree->topLevelItem(1), last);
    EXPECT_EQ(tree->currentItem(), last); // the selected item, wherever it went
    view->Items()->Clear();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

TEST_F(QtBackend, ListViewsShowColumnsAndItemsAndToolButtonsStayDown) {
    auto* view = Add<TListView>("lvRows", 8, 8, 200, 100);
    view->SetViewStyle(vsReport);
    for (const char* caption : {"Code", "Name"}) {
        TListColumn* column = view->Columns()->Add();
        column->SetCaption(caption);
        column->SetWidth(80);
    }
    for (const char* code : {"01", "02"}) {
        TListItem* item = view->Items()->Add();
        item->SetCaption(code);
        item->SubItems()->Add(std::string("item ") + code);
    }
    auto* bar = Add<TToolBar>("tbMain", 0, 0, 200, 26);
    auto* tool = New<TToolButton>(form.get());
    tool->SetName("tbBold");
    tool->SetParent(bar);
    // A tbsCheck button latches: one click leaves it down in the model and checked in Qt.
    tool->SetStyle(tbsCheck);
    tool->OnClick = Handler<&TfrmQt::Clicked>(form.get());
    form->Show();

    auto* tree = Widget<QTreeWidget>(view);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->headerItem()->text(1), "Name");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "02");
    EXPECT_EQ(tree->topLevelItem(1)->text(1), "item 02");
    // Emitted as a press on row 1; the model's ItemIndex and Qt's current item both follow.
    emit tree->itemPressed(tree->topLevelItem(1), 0);
    EXPECT_EQ(view->ItemIndex(), 1);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));
    view->Items()->Delete(0);
    EXPECT_EQ(tree->topLevelItemCount(), 1);

    auto* button = Widget<QToolButton>(tool);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parentWidget(), QtWidget(*bar));
    MouseClick(button);
    EXPECT_TRUE(tool->Down());
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(form->Log, "tbBold.click ");
}

// A tool button shows the picture of its image index in the tool bar's image list; without captions on
// the tool bar the picture stands alone.
TEST_F(QtBackend, ToolButtonsShowTheirPictureFromTheToolBarsImageList) {
    auto* images = New<TImageList>(form.get());
    images->SetWidth(16);
    images->SetHeight(16);
    TBitmap picture;
    picture.SetWidth(16);
    picture.SetHeight(16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) picture.SetPixel(x, y, x > 3 && x < 12 ? clRed : clWhite);
    images->Add(&picture);
    auto* bar = Add<TToolBar>("tbMain", 0, 0, 200, 26);
    bar->SetImages(images);
    auto* withPicture = New<TToolButton>(form.get());
    withPicture->SetName("tbSave");
    withPicture->SetParent(bar);
    withPicture->SetCaption("Save");
    withPicture->SetImageIndex(0);
    auto* outOfRange = New<TToolButton>(form.get());
    outOfRange->SetName("tbOpen");
    outOfRange->SetParent(bar);
    outOfRange->SetCaption("Open");
    // Index 5 lies beyond the list's single picture, so this button gets no icon.
    outOfRange->SetImageIndex(5);
    form->Show();

    auto* saved = Widget<QToolButton>(withPicture);
    EXPECT_FALSE(saved->icon().isNull());
    // With a picture the caption is hidden; the button without one shows its caption instead.
    EXPECT_EQ(saved->toolButtonStyle(), Qt::ToolButtonIconOnly);
    auto* opened = Widget<QToolButton>(outOfRange);
    EXPECT_TRUE(opened->icon().isNull());
    EXPECT_EQ(opened->toolButtonStyle(), Qt::ToolButtonTextOnly);
}

TEST_F(QtBackend, APopUpMenuShowsAsAQtMenuAndTheChosenItemRunsItsHandler) {
    auto* popup = New<TPopupMenu>(form.get());
    popup->SetName("pmList");
    for (const char* name : {"miFirst", "miSecond"}) {
        auto* item = New<TMenuItem>(form.get());
        item->SetName(name);
        // The '&' stays in the QAction text, as the shown list expects.
        item->SetCaption(std::string("&") + name);
        item->OnClick = Handler<&TfrmQt::Clicked>(form.get());
        popup->Items()->Add(item);
    }
    list->SetPopupMenu(popup);
    form->Show();
    // The "user" picks the second entry with the keyboard once Qt shows the menu.
    QStringList shown;
    QTimer user;
    // Once Qt shows the popup, the lambda records the action texts and presses Down twice, then
    // Return. The first Down highlights the first entry and the second Down highlights the second,
    // so Return picks miSecond.
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions()) shown << a->text();
        for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}) Press(menu, key);
    });
    user.start(0);
    QWidget* target = QtWidget(*list);
    // A context-menu event at (5,5) in the list's coordinates. sendEvent blocks while the menu
    // runs and returns after the choice.
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target, &e);
    user.stop();
    EXPECT_EQ(shown, (QStringList{"&miFirst", "&miSecond"}));
    // The menu was popped up exactly once.
    EXPECT_EQ(popup->PopupCount(), 1);
    Application->ProcessMessages(); // the choice arrives once the menu is gone
    EXPECT_EQ(form->Log, "miSecond.click ");
}

TEST_F(QtBackend, AMainMenuIsAMenuBarAboveTheClientAreaAndItsItemsRunTheirHandlers) {
    auto* menu = New<TMainMenu>(form.get());
    menu->SetName("mmMain");
    auto* file = New<TMenuItem>(form.get());
    file->SetName("miFile");
    file->SetCaption("&File");
    menu->Items()->Add(file);
    auto* open = New<TMenuItem>(form.get());
    open->SetName("miOpen");
    open->SetCaption("&Open");
    open->OnClick = Handler<&TfrmQt::Clicked>(form.get());
    file->Add(open);
    form->SetMenu(menu);
    form->Show();
    QWidget* window = QtWidget(*form);
    auto* bar = window->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), "&File");
    // The client area lies below the bar: the window is that much taller and the controls lower.
    const int barHeight = window->height() - form->ClientHeight();
    EXPECT_GT(barHeight, 0);
    // Controls keep their model coordinates relative to the client area, so in Qt they sit lower
    // by the bar's height.
    EXPECT_EQ(QtWidget(*edit)->geometry(),
              QRect(edit->Left(), edit->Top() + barHeight, edit->Width(), edit->Height()));
    QMenu* sub = bar->actions()[0]->menu();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->actions().size(), 1);
    // trigger() makes the choice without opening the menu.
    sub->actions()[0]->trigger();
    Application->ProcessMessages(); // the choice arrives once the menu is gone
    EXPECT_EQ(form->Log, "miOpen.click ");
    // New items show.
    auto* exit = New<TMenuItem>(form.get());
    exit->SetName("miExit");
    exit->SetCaption("E&xit");
    file->Add(exit);
    // An item added after Show appears in the existing submenu, which now holds two actions.
    ASSERT_NE(bar->actions()[0]->menu(), nullptr);
    EXPECT_EQ(bar->actions()[0]->menu()->actions().size(), 2);
}

TEST_F(QtBackend, TypingIntoAMemoKeepsQtsCaretWhereTheModelHasIt) {
    auto* memo = Add<TMemo>("meNotes", 8, 100, 200, 80);
    form->Show();
    auto* text = Widget<QPlainTextEdit>(memo);
    ASSERT_NE(text, nullptr);
    // The click goes to the viewport, the part of a QPlainTextEdit that takes mouse input.
    MouseClick(text->viewport());
    EXPECT_EQ(form->ActiveControl(), memo);
    Press(text, Qt::Key_A, "a");
    // The model stores Return as CR LF; Qt shows a single newline.
    Press(text, Qt::Key_Return, "\r");
    Press(text, QChar(0x4E2D).unicode(), QString(QChar(0x4E2D))); // a CJK character
    EXPECT_EQ(memo->Text(), "a\r\n中");
    EXPECT_EQ(text->toPlainText(), QString::fromUtf8("a\n中"));
    // Model: "a" is 1, CR LF is 2 and the CJK character is 1, giving 4. Qt has "a", a newline and
    // the character, giving 3.
    EXPECT_EQ(memo->SelStart(), 4); // the model counts CR LF as two
    EXPECT_EQ(text->textCursor().position(), 3);
    memo->SetSelStart(0);
    memo->SetSelLength(1);
    // The model's first character maps to Qt's first, so "a" is selected in Qt.
    EXPECT_EQ(text->textCursor().selectedText(), "a");
}

TEST_F(QtBackend, TheButtonsOfASpinEditStepItsValueLikeTheUpAndDownKeys) {
    auto* spin = Add<TSpinEdit>("seCopies", 8, 100, 80, 21);
    spin->SetMinValue(1);
    spin->SetMaxValue(3);
    spin->SetValue(2);
    spin->OnChange = Handler<&TfrmQt::Changed>(form.get());
    form->Show();
    auto* line = Widget<QLineEdit>(spin);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "2");
    // The two arrows are QToolButton children of the line edit. Their order is not assumed, so the
    // up arrow is picked by its arrow type.
    QList<QToolButton*> arrows = line->findChildren<QToolButton*>();
    ASSERT_EQ(arrows.size(), 2);
    QToolButton* up = arrows[0]->arrowType() == Qt::UpArrow ? arrows[0] : arrows[1];
    QToolButton* down = up == arrows[0] ? arrows[1] : arrows[0];
    MouseClick(up);
    EXPECT_EQ(form->ActiveControl(), spin); // the click focuses the edit first
    EXPECT_EQ(spin->Value(), 3);
    EXPECT_EQ(line->text(), "3");
    MouseClick(up); // already at MaxValue
    EXPECT_EQ(spin->Value(), 3);
    // From 3, three down clicks give 2, then 1, then stay at MinValue 1.
    MouseClick(down);
    MouseClick(down);
    MouseClick(down);
    EXPECT_EQ(spin->Value(), 1);
    EXPECT_EQ(line->text(), "1");
    EXPECT_NE(form->Log.find("seCopies.change"), std::string::npos);
}

TEST_F(QtBackend, AStringGridDrawsFixedCellsTheCurrentCellAndFollowsCellChanges) {
    auto* grid = Add<TStringGrid>("sgRows", 8, 8, 200, 100);
    grid->SetColCount(3);
    grid->SetRowCount(3);
    grid->SetDefaultColWidth(50);
    grid->SetDefaultRowHeight(20);
    form->Show();
    QWidget* w = QtWidget(*grid);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), QRect(8, 8, 200, 100));
    // Each call grabs a fresh rendering of the grid.
    auto pixel = [&](int x, int y) { return w->grab().toImage().pixelColor(x, y); };
    // The low byte of ColorToRGB is red, the next green and the third blue.
    auto rgb = [](TColor c) {
        const int32_t v = ColorToRGB(c);
        return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
    };
    // With 50 by 20 cells, (3,3) lies in cell (0,0), (55,25) in cell (1,1) and (106,46) in cell
    // (2,2).
    EXPECT_EQ(pixel(3, 3), rgb(clBtnFace));     // the fixed corner cell
    EXPECT_EQ(pixel(55, 25), rgb(clHighlight)); // the current cell (1,1)
    EXPECT_EQ(pixel(106, 46), rgb(clWindow));   // another cell
    QImage before = w->grab().toImage();
    // Putting text into cell (2,2) must change the rendering.
    grid->SetCells(2, 2, "WWWW");
    EXPECT_NE(w->grab().toImage(), before); // the text shows
}

// Column 0 with an edit button, column 1 with check boxes.
class TQtEditorGrid : public TStringGrid {
    KVRT_CLASS(TQtEditorGrid, TStringGrid)
public:
    explicit TQtEditorGrid(TComponent* AOwner) : TStringGrid(AOwner) {}
    TEditStyle GetEditStyle(int col, int) override { return col == 0 ? esEllipsis : esSimple; }
    // checked comes from "Y" for any cell, but only column 1 below row 0 is a check cell.
    bool IsCheckCell(int col, int row, bool& checked) override {
        checked = Cells(col, row) == "Y";
        return col == 1 && row > 0;
    }
    int Buttons = 0;

protected:
    void EditButtonClick() override { ++Buttons; }
    // "Y" becomes "N"; any other text, empty included, becomes "Y".
    void ToggleCheckCell(int col, int row) override {
        SetCells(col, row, Cells(col, row) == "Y" ? "N" : "Y");
    }
};
KVRT_PUBLISHED(TQtEditorGrid) {}

TEST_F(QtBackend, AGridsClicksMoveTheCellToggleCheckBoxesAndPressTheEditButton) {
    auto* grid = Add<TQtEditorGrid>("sgEdit", 8, 8, 200, 100);
    grid->SetColCount(2);
    grid->SetRowCount(3);
    // With no fixed columns, column 0 can be edited with its ellipsis button.
    grid->SetFixedCols(0);
    grid->SetDefaultColWidth(50);
    grid->SetDefaultRowHeight(20);
    // goEditing is added to the options so the cells' edit styles come into play.
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    form->Show();
    QWidget* w = QtWidget(*grid);
    ASSERT_NE(w, nullptr);
    // (76,52) gives column 76/50 = 1 and row 52/20 = 2. It is a check cell, so the click makes it
    // current and turns its empty text into "Y".
    MouseClick(w, QPointF(76, 52)); // cell (1, 2): current, ticked
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->Cells(1, 2), "Y");
    // (10,31) is column 0, row 1, in the text part, so the row moves and no button is pressed.
    MouseClick(w, QPointF(10, 31)); // cell (0, 1): its text part
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->Buttons, 0);
    // (45,31) is still column 0, row 1, but near the right edge of the 50-pixel cell, where the
    // ellipsis button is.
    MouseClick(w, QPointF(45, 31)); // the edit button at its right
    EXPECT_EQ(grid->Buttons, 1);
}

TEST_F(QtBackend, ProgressAndStatusBarsShowTheModelsState) {
    auto* progress = Add<TProgressBar>("pbJob", 8, 100, 200, 16);
    progress->SetMax(10);
    progress->SetPosition(4);
    auto* status = Add<TStatusBar>("sbInfo", 0, 280, 400, 20);
    TStatusPanel* first = status->Panels()->Add();
    first->SetWidth(100);
    first->SetText("WWWWWW");
    status->Panels()->Add();
    form->Show();
    auto* bar = Widget<QProgressBar>(progress);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), 10);
    EXPECT_EQ(bar->value(), 4);
    progress->SetPosition(7);
    EXPECT_EQ(bar->value(), 7);
    // The status bar draws its panels' texts: the first panel changes when its text does.
    QWidget* w = QtWidget(*status);
    // The first panel is 100 pixels wide. Clearing its text must change x 0 to 100, while the
    // region from x 110, in the second panel, stays the same.
    const QImage before = w->grab().toImage();
    first->SetText("");
    const QImage after = w->grab().toImage();
    EXPECT_NE(before.copy(0, 0, 100, 20), after.copy(0, 0, 100, 20));
    EXPECT_EQ(before.copy(110, 0, 200, 20), after.copy(110, 0, 200, 20));
}

TEST_F(QtBackend, ABitmapButtonShowsTheFirstImageOfItsGlyphWithTheCornerColourTransparent) {
    auto* bit = Add<TBitBtn>("btGlyph", 8, 100, 90, 25);
    TOwnedPtr<TBitmap> glyph(New<TBitmap>());
    glyph->SetSize(32, 16); // two images of 16 by 16
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            glyph->SetPixel(x, y, x >= 16 ? clBlue : (y == 15 || x == 0) ? clOlive : clRed);
    // Two glyphs split the 32-pixel-wide bitmap into two 16 by 16 images.
    bit->SetNumGlyphs(2);
    bit->SetGlyph(glyph.get());
    form->Show();
    auto* button = Widget<QPushButton>(bit);
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(button->icon().isNull());
    const QImage image = button->icon().pixmap(QSize(16, 16)).toImage();
    ASSERT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(image.pixelColor(8, 8), QColor(Qt::red));
    // The bottom-left pixel is olive, so olive turns transparent wherever it appears, such as
    // (0,15) and (0,3), while the red centre stays opaque.
    EXPECT_EQ(image.pixelColor(0, 15).alpha(), 0);
    EXPECT_EQ(image.pixelColor(0, 3).alpha(), 0);
    // The second image is the disabled button's picture.
    const QImage disabled = button->icon().pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    EXPECT_EQ(disabled.pixelColor(8, 8), QColor(Qt::blue));
}

// The darkest pixel of a widget as it is drawn now (0 black .. 255 white): its text, where it shows one.
int Darkest(QWidget* w) {
    const QImage image = w->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// A disabled control shows its text gray whatever its font's colour, and dark again once enabled.
TEST_F(QtBackend, DisabledControlsShowGrayText) {
    auto* bit = Add<TBitBtn>("btBit", 8, 100, 90, 25);
    bit->SetCaption("Notify");
    auto* radio = Add<TRadioButton>("rbOne", 110, 100, 100, 17);
    radio->SetCaption("One");
    label->Font()->SetColor(clBlack);
    edit->SetText("Wide");
    form->Show();
    edit->SetSelStart(0); // its text not selected, which would show it light on the highlight
    edit->SetSelLength(0);
    const std::vector<TControl*> controls{button, bit, check, radio, label, group, edit};
    for (TControl* c : controls) {
        SCOPED_TRACE(c->Name());
        QWidget* w = QtWidget(*c);
        ASSERT_NE(w, nullptr);
        const int enabled = Darkest(w);
        c->SetEnabled(false);
        const int disabled = Darkest(w);
        // Enabled text must be dark (below 80) and disabled text gray (above 100). Enabling again
        // must give back the same darkest value.
        EXPECT_LT(enabled, 80);
        EXPECT_GT(disabled, 100);
        c->SetEnabled(true);
        EXPECT_EQ(Darkest(w), enabled);
    }
}

// The control the model focuses shows the focus as the style draws it for keyboard focus: a button, a
// check box and a list, however the focus came (a program, Tab, a click).
TEST_F(QtBackend, TheFocusedControlShowsItsFocus) {
    list->SetItemIndex(0);
    form->Show();
    QWidget* window = QtWidget(*form);
    // The window is made active so Qt gives its widgets keyboard focus and the style draws it.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
    for (TWinControl* c : std::vector<TWinControl*>{button, check, list}) {
        SCOPED_TRACE(c->Name());
        QWidget* w = QtWidget(*c);
        // Focus goes to the edit first, so each control is grabbed unfocused before it takes
        // focus.
        edit->SetFocus();
        const QImage unfocused = w->grab().toImage();
        c->SetFocus();
        ASSERT_TRUE(w->hasFocus());
        // The rendering must change once the control has focus.
        EXPECT_NE(w->grab().toImage(), unfocused);
    }
}

TEST_F(QtBackend, SelfDrawnControlsPaintWithAQPainter) {
    auto* box = Add<TPaintBox>("pb", 300, 150, 40, 40);
    box->OnPaint = Handler<&TfrmQt::PaintBox>(form.get());
    form->Show();
    // The paint box sits at (300,150), so its red fill covers x 300 to 319 and y 150 to 159.
    // (305,155) lies inside it and (330,175) outside.
    const QImage image = QtWidget(*form)->grab().toImage();
    EXPECT_EQ(image.pixelColor(305, 155), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(330, 175), QColor(Qt::red)); // outside what was filled
}

} // namespace
} // namespace rt
