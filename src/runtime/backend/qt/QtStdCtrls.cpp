/*
 * Gives the standard controls their Qt widgets and registers each peer class with the backend.
 * Each peer shows the model's state in its widget through its Set and StyleChanged calls. It
 * reports the user's actions through Act, which runs the runtime's input call and then lets Resync
 * bring the widget back to the model's state. Changes the peer makes itself are kept from being
 * reported as the user's by FFromModel or QSignalBlocker. Edits and memos convert positions
 * between the model's character counts and Qt's UTF-16 units.
 */
#include "qt/QtPrivate.h"

#include "ui/Input.h"
#include "ui/Spin.h"
#include "ui/StdCtrls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

namespace rt::qtui {

namespace {

// Positions in a text: characters (the model's count) to UTF-16 units (Qt's) and back.
int Utf16Position(const QString& text, int characters) {
    // Steps one character at a time and takes two units for a surrogate pair: in "a😀b" (units a,
    // high, low, b), 2 characters are 3 units. A count beyond the text stops at its size, and a
    // high surrogate in the last unit counts as one.
    int units = 0;
    for (int i = 0; i < characters && units < text.size(); ++i)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return units;
}
int CharacterPosition(const QString& text, int units) {
    // toUcs4 turns each surrogate pair into one code point, so the first 3 units of "a😀b" give 2
    // characters.
    return static_cast<int>(QStringView(text).left(units).toUcs4().size());
}

class TLabelPeer : public TQtPeer {
public:
    explicit TLabelPeer(TCustomLabel& label) : TQtPeer(label, new QLabel), FLabel(label) {
        // Plain-text format keeps a caption from being read as rich text.
        Label()->setTextFormat(Qt::PlainText);
    }
    void SetText(std::string_view text) override {
        // With ShowAccelChar the "&" marks are taken out of the shown text; otherwise the caption
        // is shown as it is.
        Label()->setText(FLabel.ShowAccelChar() ? PlainCaption(text) : Q(text));
    }
    void Created() override {
        TQtPeer::Created();
        // The style is pushed on creation as well as on each change, so the widget starts out
        // matching the model.
        StyleChanged();
    }
    void StyleChanged() override {
        Label()->setWordWrap(FLabel.WordWrap());
        // The horizontal alignment comes from the model's Alignment and the vertical one from its
        // Layout: tlTop, tlCenter, and anything else as bottom.
        Label()->setAlignment(HorizontalAlignment(FLabel.Alignment()) |
                              (FLabel.Layout() == tlTop      ? Qt::AlignTop
                               : FLabel.Layout() == tlCenter ? Qt::AlignVCenter
                                                             : Qt::AlignBottom));
        SetText(FLabel.Caption());
        // Only an opaque label fills its background with its colour.
        if (FillsBackground()) SetColor(FLabel.Color());
    }

protected:
    bool TakesDoubleClicks() const override { return true; }
    bool FillsBackground() const override { return !FLabel.Transparent(); }

private:
    QLabel* Label() const { return static_cast<QLabel*>(Widget()); }
    TCustomLabel& FLabel;
};

class TGroupBoxPeer : public TQtPeer {
public:
    explicit TGroupBoxPeer(TControl& control) : TQtPeer(control, new QGroupBox) {}
    void SetText(std::string_view text) override { static_cast<QGroupBox*>(Widget())->setTitle(Q(text)); }
};

class TEditPeer : public TQtPeer {
public:
    explicit TEditPeer(TCustomEdit& edit) : TQtPeer(edit, new QLineEdit), FEdit(edit) {
        // Cursor moves and selection changes both report the selection to the model through
        // UserSelected.
        QObject::connect(Line(), &QLineEdit::cursorPositionChanged, this,
                         [this](int, int) { UserSelected(); });
        QObject::connect(Line(), &QLineEdit::selectionChanged, this, [this] { UserSelected(); });
    }
    void Created() override {
        TQtPeer::Created();
        StyleChanged();
    }
    void SetText(std::string_view text) override {
        // FFromModel keeps the cursor signals that setText raises from being reported as the
        // user's selection.
        FFromModel = true;
        // Unchanged text is not set again, because setText moves the cursor to the end and drops
        // the user's selection.
        if (Line()->text() != Q(text)) Line()->setText(Q(text));
        FFromModel = false;
    }
    // The model counts characters, Qt UTF-16 units (two for a character beyond the basic plane).
    void SetSelection(int start, int length) override {
        FFromModel = true;
        const QString text = Line()->text();
        // For example, with start 1 and length 1 in "😀ab", from is 2 units and the end is 3, so
        // the selection is one unit long.
        const int from = Utf16Position(text, start);
        // A length of zero (or less) only places the cursor.
        if (length > 0)
            Line()->setSelection(from, Utf16Position(text, start + length) - from);
        else
            Line()->setCursorPosition(from);
        FFromModel = false;
    }
    void SetReadOnly(bool readOnly) override { Line()->setReadOnly(readOnly); }
    void StyleChanged() override {
        Line()->setReadOnly(FEdit.ReadOnly());
        // Any non-zero password character hides the text with Qt's own mask character, not the
        // model's.
        Line()->setEchoMode(FEdit.PasswordChar() ? QLineEdit::Password : QLineEdit::Normal);
    }

protected:
    void Resync() override {
        // The text comes first because the selection is converted against the widget's current
        // text.
        SetText(FEdit.Text());
        SetSelection(FEdit.SelStart(), FEdit.SelLength());
    }
    bool TakesDoubleClicks() const override { return true; }

private:
    void UserSelected() {
        // Changes the peer makes itself, and any made before the control is created, are not
        // reported.
        if (FFromModel || !FCreated) return;
        const QString text = Line()->text();
        // With no text selected, the selection is the empty one at the cursor.
        const int from = Line()->hasSelectedText() ? Line()->selectionStart() : Line()->cursorPosition();
        const int to = Line()->hasSelectedText() ? Line()->selectionEnd() : from;
        const int start = CharacterPosition(text, from);
        const int length = CharacterPosition(text, to) - start;
        // A selection the model already has is not delivered again; the two connected signals can
        // report the same selection.
        if (start == FEdit.SelStart() && length == FEdit.SelLength()) return;
        // Act delivers the change, then Resync puts the widget back to whatever selection the
        // model kept.
        Act([&] { input::SelectionChanged(&FEdit, start, length); });
    }

protected:
    QLineEdit* Line() const { return static_cast<QLineEdit*>(Widget()); }

private:
    TCustomEdit& FEdit;
};

// Spin edits: the edit with up and down buttons at its right edge. A button click is the user focusing
// the edit and pressing Up or Down, which step the value by Increment.
class TSpinEditPeer : public TEditPeer {
public:
    explicit TSpinEditPeer(TSpinEdit& spin) : TEditPeer(spin), FSpin(spin) {
        for (int i = 0; i < 2; ++i) {
            // The arrows are children of the line edit, so their geometry is relative to it.
            FArrows[i] = new QToolButton(Line());
            FArrows[i]->setArrowType(i == 0 ? Qt::UpArrow : Qt::DownArrow);
            // NoFocus keeps a click on an arrow from taking the keyboard away from the edit.
            FArrows[i]->setFocusPolicy(Qt::NoFocus);
            FArrows[i]->setAutoRaise(true);
            const Word key = i == 0 ? VK_UP : VK_DOWN;
            QObject::connect(FArrows[i], &QToolButton::clicked, this, [this, key] {
                Act([this, key] {
                    // The edit gets the runtime's focus first, so the Up or Down key goes to it as
                    // a keystroke would.
                    if (!FSpin.Focused()) input::Focus(&FSpin);
                    input::PressKey(key);
                });
            });
        }
        // The right text margin keeps the typed text from running under the arrows.
        Line()->setTextMargins(0, 0, kArrowWidth, 0);
    }
    void SetBounds(int left, int top, int width, int height) override {
        TEditPeer::SetBounds(left, top, width, height);
        // Each arrow gets about half the height and at least one pixel: a height of 21 gives the
        // up arrow rows 0 to 9 and the down arrow 11 rows from 10. The arrows stay at x 0 when the
        // edit is narrower than kArrowWidth.
        const int half = std::max(1, height / 2);
        FArrows[0]->setGeometry(std::max(0, width - kArrowWidth), 0, kArrowWidth, half);
        FArrows[1]->setGeometry(std::max(0, width - kArrowWidth), half, kArrowWidth,
                                std::max(1, height - half));
    }

private:
    static constexpr int kArrowWidth = 16;
    TSpinEdit& FSpin;
    QToolButton* FArrows[2] = {};
};

class TMemoPeer : public TQtPeer {
public:
    explicit TMemoPeer(TCustomMemo& memo) : TQtPeer(memo, new QPlainTextEdit), FMemo(memo) {
        // Mouse events arrive at the viewport rather than at the QPlainTextEdit, so the event
        // filter watches the viewport too.
        WatchViewport(Text()->viewport());
    }
    void SetText(std::string_view text) override {
        QString t = Q(text);
        // The model separates lines with CR LF, while Qt's plain text uses LF alone.
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Unchanged text is not set again, because setPlainText resets the cursor and the undo
        // history.
        if (Text()->toPlainText() != t) Text()->setPlainText(t);
    }
    void SetReadOnly(bool readOnly) override { Text()->setReadOnly(readOnly); }
    void Created() override {
        TQtPeer::Created();
        Text()->setReadOnly(FMemo.ReadOnly());
    }
    // The model counts a line break as two characters (CR LF), Qt as one.
    void SetSelection(int start, int length) override {
        QTextCursor cursor = Text()->textCursor();
        // The anchor goes at start and the cursor at the end, so the selection runs forward.
        cursor.setPosition(QtPosition(start));
        cursor.setPosition(QtPosition(start + length), QTextCursor::KeepAnchor);
        Text()->setTextCursor(cursor);
    }

protected:
    void Resync() override {
        SetText(FMemo.Text());
        SetSelection(FMemo.SelStart(), FMemo.SelLength());
    }

private:
    int QtPosition(int modelPosition) const {
        // Converts against the model's text rather than the widget's, since model positions count
        // the CR of each CR LF pair.
        const std::u32string text = Utf8ToU32(FMemo.Text());
        const size_t end = std::min<size_t>(static_cast<size_t>(std::max(0, modelPosition)), text.size());
        int position = 0;
        for (size_t i = 0; i < end; ++i) {
            // In "a\r\nb", model position 3 (before b) gives Qt position 2: a counts one, the CR
            // nothing and the LF one.
            if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue; // CR LF: one break
            position += text[i] > 0xFFFF ? 2 : 1;                                          // UTF-16 units
        }
        // characterCount includes the document's final paragraph separator, so characterCount - 1
        // is the last position; anything past the widget's text is clamped to it.
        return std::min(position, static_cast<int>(Text()->document()->characterCount()) - 1);
    }
    static std::u32string Utf8ToU32(const std::string& utf8) {
        return QString::fromStdString(utf8).toStdU32String();
    }
    QPlainTextEdit* Text() const { return static_cast<QPlainTextEdit*>(Widget()); }
    TCustomMemo& FMemo;
};

class TCheckBoxPeer : public TButtonPeer {
public:
    explicit TCheckBoxPeer(TControl& control) : TButtonPeer(control, new QCheckBox) {
        // Tristate lets Grayed show as partially checked.
        static_cast<QCheckBox*>(Button())->setTristate(true);
    }

protected:
    void ShowState() override {
        QSignalBlocker block(Button());
        static_cast<QCheckBox*>(Button())->setCheckState(FState == TPeerCheck::Checked  ? Qt::Checked
                                                         : FState == TPeerCheck::Grayed ? Qt::PartiallyChecked
                                                                                        : Qt::Unchecked);
    }
};

class TRadioButtonPeer : public TButtonPeer {
public:
    explicit TRadioButtonPeer(TControl& control) : TButtonPeer(control, new QRadioButton) {
        Button()->setAutoExclusive(false); // the model unchecks the others
    }
};

class TComboBoxPeer : public TQtItemsPeer {
public:
    explicit TComboBoxPeer(TCustomComboBox& combo) : TQtItemsPeer(combo, new QComboBox), FCombo(combo) {
        // activated fires only for the user's choice, not for setCurrentIndex, so the handler only
        // ever sees the user's picks.
        QObject::connect(Box(), &QComboBox::activated, this,
                         [this](int index) { Act([this, index] { input::ChooseItem(&FCombo, index); }); });
    }
    void Created() override {
        TQtPeer::Created();
        StyleChanged();
    }
    void StyleChanged() override {
        // csDropDown and csSimple let the user type; any other style gets a box that is not
        // editable.
        const bool editable = FCombo.Style() == csDropDown || FCombo.Style() == csSimple;
        if (Box()->isEditable() != editable) {
            Box()->setEditable(editable);
            // Making the box editable gives it a new line edit, so the event filter is installed
            // each time it becomes editable.
            if (editable) Box()->lineEdit()->installEventFilter(this);
        }
        // After a style change, the items, current index and text are shown again.
        Resync();
    }
    void SetText(std::string_view text) override {
        if (Box()->isEditable()) {
            QSignalBlocker block(Box());
            // Only an editable box shows free text.
            Box()->setEditText(Q(text));
        }
    }
    void SetSelection(int start, int length) override {
        // A box that is not editable takes the start of a zero-length selection as the index of
        // its current item.
        if (length == 0 && !Box()->isEditable()) {
            QSignalBlocker block(Box());
            Box()->setCurrentIndex(start);
        }
    }

protected:
    void Resync() override {
        QSignalBlocker block(Box());
        const QStringList items = Texts(*FCombo.Items());
        QStringList shown;
        for (int i = 0; i < Box()->count(); ++i) shown << Box()->itemText(i);
        // The list is rebuilt only when its texts differ, so a resync does not clear and refill an
        // unchanged list.
        if (shown != items) {
            Box()->clear();
            Box()->addItems(items);
        }
        // An ItemIndex of -1 leaves no item current.
        Box()->setCurrentIndex(FCombo.ItemIndex());
        if (Box()->isEditable()) Box()->setEditText(Q(FCombo.Text()));
    }

private:
    QComboBox* Box() const { return static_cast<QComboBox*>(Widget()); }
    TCustomComboBox& FCombo;
};

class TListBoxPeer : public TQtItemsPeer {
public:
    explicit TListBoxPeer(TCustomListBox& list)
        : TQtItemsPeer(list, new TFocusFramedView<QListWidget>), FList(list) {
        WatchViewport(List()->viewport());
        // itemPressed reports the row on the mouse press; Act makes it the model's choice, and
        // Resync then shows the row the model settled on.
        QObject::connect(List(), &QListWidget::itemPressed, this, [this](QListWidgetItem* item) {
            const int row = List()->row(item);
            Act([this, row] { input::ChooseItem(&FList, row); });
        });
    }
    void Created() override {
        TQtPeer::Created();
        Resync();
    }
    void SetSelection(int start, int) override {
        QSignalBlocker block(List());
        // Only the start is used, since the list shows a single current row.
        List()->setCurrentRow(start);
    }

protected:
    void Resync() override {
        QSignalBlocker block(List());
        const QStringList items = Texts(*FList.Items());
        bool same = List()->count() == items.size();
        // A different count fails at once; otherwise the items are compared until the first
        // difference.
        for (int i = 0; same && i < items.size(); ++i) same = List()->item(i)->text() == items[i];
        if (!same) {
            List()->clear();
            List()->addItems(items);
        }
        // A current row of -1 shows that no row is chosen.
        List()->setCurrentRow(FList.ItemIndex());
    }
    bool TakesDoubleClicks() const override { return true; }

private:
    QListWidget* List() const { return static_cast<QListWidget*>(Widget()); }
    TCustomListBox& FList;
};

} // namespace

TButtonPeer::TButtonPeer(TControl& control, QAbstractButton* button) : TQtPeer(control, button) {
    // The click goes to the runtime; the check the widget shows afterwards comes from the model
    // through SetChecked or Resync, not from Qt's own toggling.
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this] { Act([this] { input::Click(&Control()); }); });
}

void TButtonPeer::ShowState() {
    QSignalBlocker block(Button());
    // Grayed shows as unchecked on plain buttons; only check boxes show a third state.
    Button()->setChecked(FState == TPeerCheck::Checked);
}

void RegisterStdCtrlsPeers(TBackend& backend) {
    backend.RegisterPeerClass(TCustomLabel::ClassInfo(), Make<TCustomLabel, TLabelPeer>());
    // Make casts the control to the class the peer's constructor takes, so peers that take
    // TControl are registered with TControl.
    backend.RegisterPeerClass(TCustomGroupBox::ClassInfo(), Make<TControl, TGroupBoxPeer>());
    backend.RegisterPeerClass(TCustomEdit::ClassInfo(), Make<TCustomEdit, TEditPeer>());
    backend.RegisterPeerClass(TSpinEdit::ClassInfo(), Make<TSpinEdit, TSpinEditPeer>());
    backend.RegisterPeerClass(TCustomMemo::ClassInfo(), Make<TCustomMemo, TMemoPeer>());
    backend.RegisterPeerClass(TButton::ClassInfo(), [](TControl& control) {
        // TButton gets a plain TButtonPeer with a push button, which needs its own factory because
        // that constructor also takes the widget.
        return std::make_unique<TButtonPeer>(control, new QPushButton);
    });
    backend.RegisterPeerClass(TCustomCheckBox::ClassInfo(), Make<TControl, TCheckBoxPeer>());
    backend.RegisterPeerClass(TRadioButton::ClassInfo(), Make<TControl, TRadioButtonPeer>());
    backend.RegisterPeerClass(TCustomComboBox::ClassInfo(), Make<TCustomComboBox, TComboBoxPeer>());
    backend.RegisterPeerClass(TCustomListBox::ClassInfo(), Make<TCustomListBox, TListBoxPeer>());
}

} // namespace rt::qtui
