#include "qt/QtPrivate.h"

#include "ui/ComCtrls.h"
#include "ui/ImgList.h"
#include "ui/Input.h"

#include <QPainter>
#include <QProgressBar>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>

namespace rt::qtui {

namespace {

// Page controls: a tab bar over the area where the pages (controls of their own) lie. Tabs of pages
// with TabVisible off are hidden; a click on a tab goes to the runtime, which picks the page.
class TPageControlPeer : public TQtItemsPeer {
public:
    explicit TPageControlPeer(TPageControl& pages) : TQtItemsPeer(pages, new QWidget), FPages(pages) {
        FTabs = new QTabBar(Widget());
        FTabs->setDrawBase(true);
        FTabs->setExpanding(false);
        FTabs->setFocusPolicy(Qt::NoFocus); // keys go to the page control through the runtime
        FTabs->installEventFilter(this);
        // The focus of the page control is the tab bar's, which frames the active tab.
        Widget()->setFocusProxy(FTabs);
        QObject::connect(FTabs, &QTabBar::tabBarClicked, this, [this](int index) {
            if (index >= 0) Act([this, index] { input::SelectTab(&FPages, index); });
        });
    }
    void Created() override {
        TQtPeer::Created();
        Resync();
    }
    void SetBounds(int left, int top, int width, int height) override {
        TQtPeer::SetBounds(left, top, width, height);
        FTabs->setGeometry(0, 0, std::max(0, width), FTabs->sizeHint().height());
    }
    void StyleChanged() override { Resync(); }
    // The tab bar takes no focus of its own accord (keys reach the page control through the runtime),
    // only when the model gives it.
    void SetFocus() override {
        FTabs->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        FTabs->setFocus(Qt::OtherFocusReason);
    }
    void SetSelection(int start, int) override {
        QSignalBlocker block(FTabs);
        FTabs->setCurrentIndex(start);
    }

protected:
    void Resync() override {
        QSignalBlocker block(FTabs);
        while (FTabs->count() > FPages.PageCount()) FTabs->removeTab(FTabs->count() - 1);
        for (int i = 0; i < FPages.PageCount(); ++i) {
            TTabSheet* page = FPages.Pages(i);
            if (i >= FTabs->count()) FTabs->addTab(QString());
            FTabs->setTabText(i, Q(page->Caption()));
            FTabs->setTabVisible(i, page->TabVisible());
        }
        FTabs->setCurrentIndex(FPages.ActivePageIndex());
        FTabs->setGeometry(0, 0, Widget()->width(), FTabs->sizeHint().height());
        FTabs->raise();
    }

private:
    TPageControl& FPages;
    QTabBar* FTabs = nullptr;
};

// List views: a tree widget without branches; report style shows the columns and their header.
class TListViewPeer : public TQtItemsPeer {
public:
    explicit TListViewPeer(TCustomListView& view)
        : TQtItemsPeer(view, new TFocusFramedView<QTreeWidget>), FView(view) {
        Tree()->setRootIsDecorated(false);
        WatchViewport(Tree()->viewport());
        QObject::connect(Tree(), &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item, int) {
            const int row = Tree()->indexOfTopLevelItem(item);
            Act([this, row] { input::ChooseItem(&FView, row); });
        });
    }
    void Created() override {
        TQtPeer::Created();
        Resync();
    }
    void StyleChanged() override { Resync(); }
    void SetSelection(int start, int) override {
        QSignalBlocker block(Tree());
        Tree()->setCurrentItem(start >= 0 && start < Tree()->topLevelItemCount() ? Tree()->topLevelItem(start)
                                                                                 : nullptr);
    }
    // Items inserted, deleted or changed one at a time touch their own rows of the tree, not the whole
    // tree; a notice that does not fit the tree's rows shows the list again.
    void ItemsInserted(int index, int count) override {
        if (index < 0 || count < 0 || index > Tree()->topLevelItemCount() ||
            FView.Items()->Count() != Tree()->topLevelItemCount() + count)
            return Resync();
        QSignalBlocker block(Tree());
        for (int i = index; i < index + count; ++i)
            Tree()->insertTopLevelItem(i, new QTreeWidgetItem(Texts(i)));
        SetSelection(FView.ItemIndex(), 0);
    }
    void ItemsDeleted(int index, int count) override {
        if (index < 0 || count < 0 || index + count > Tree()->topLevelItemCount() ||
            FView.Items()->Count() != Tree()->topLevelItemCount() - count)
            return Resync();
        QSignalBlocker block(Tree());
        for (int i = 0; i < count; ++i) delete Tree()->takeTopLevelItem(index);
        SetSelection(FView.ItemIndex(), 0);
    }
    void ItemChanged(int index) override {
        if (index < 0 || index >= Tree()->topLevelItemCount() ||
            FView.Items()->Count() != Tree()->topLevelItemCount())
            return Resync();
        QSignalBlocker block(Tree());
        QTreeWidgetItem* row = Tree()->topLevelItem(index);
        const QStringList texts = Texts(index);
        for (int c = 0; c < Tree()->columnCount(); ++c)
            row->setText(c, c < texts.size() ? texts[c] : QString());
    }

protected:
    void Resync() override {
        QSignalBlocker block(Tree());
        const bool report = FView.ViewStyle() == vsReport;
        const int columns = report ? std::max(1, FView.Columns()->Count()) : 1;
        Tree()->setColumnCount(columns);
        Tree()->setHeaderHidden(!report || !FView.ShowColumnHeaders());
        QStringList headers;
        for (int c = 0; report && c < FView.Columns()->Count(); ++c) {
            headers << Q(FView.Columns()->Items(c)->Caption());
            Tree()->setColumnWidth(c, FView.Columns()->Items(c)->Width());
        }
        if (!headers.isEmpty()) Tree()->setHeaderLabels(headers);
        Tree()->clear();
        for (int i = 0; i < FView.Items()->Count(); ++i)
            Tree()->addTopLevelItem(new QTreeWidgetItem(Texts(i)));
        SetSelection(FView.ItemIndex(), 0);
    }
    bool TakesDoubleClicks() const override { return true; }

private:
    // The texts of item i for the tree's columns: the caption, then as many sub-items as fit.
    QStringList Texts(int i) const {
        TListItem* item = FView.Items()->Item(i);
        QStringList texts{Q(item->Caption())};
        TStringsObject* subItems = item->SubItems();
        for (int c = 1; c < Tree()->columnCount() && c - 1 < subItems->Count(); ++c)
            texts << Q(subItems->Get(c - 1));
        return texts;
    }
    QTreeWidget* Tree() const { return static_cast<QTreeWidget*>(Widget()); }
    TCustomListView& FView;
};

// Progress bars: range and position come with StyleChanged.
class TProgressBarPeer : public TQtPeer {
public:
    explicit TProgressBarPeer(TProgressBar& bar) : TQtPeer(bar, new QProgressBar), FBar(bar) {
        static_cast<QProgressBar*>(Widget())->setTextVisible(false);
    }
    void Created() override {
        TQtPeer::Created();
        StyleChanged();
    }
    void StyleChanged() override {
        auto* w = static_cast<QProgressBar*>(Widget());
        w->setRange(FBar.Min(), std::max(FBar.Min(), FBar.Max()));
        w->setValue(std::clamp(FBar.Position(), w->minimum(), w->maximum()));
    }

private:
    TProgressBar& FBar;
};

// Status bars: the panels side by side (the last one takes the rest), or the simple text.
class TStatusBarWidget : public QWidget {
public:
    explicit TStatusBarWidget(TStatusBar& bar) : FBar(bar) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ToQColor(FBar.Color()));
        p.setFont(ToQFont(*FBar.Font()));
        auto panel = [&](const QRect& r, const std::string& text, TAlignment alignment) {
            Shade(p, r, false);
            p.setPen(ToQColor(FBar.Font()->Color()));
            p.drawText(r.adjusted(3, 0, -3, 0), HorizontalAlignment(alignment) | Qt::AlignVCenter, Q(text));
        };
        if (FBar.SimplePanel()) {
            panel(rect().adjusted(0, 2, -1, -1), FBar.SimpleText(), taLeftJustify);
            return;
        }
        TStatusPanels* panels = FBar.Panels();
        int left = 0;
        for (int i = 0; i < panels->Count() && left < width(); ++i) {
            TStatusPanel* item = panels->Items(i);
            const int w = i + 1 == panels->Count() ? width() - left : item->Width();
            panel(QRect(left, 2, std::max(0, w - 2), height() - 3), item->Text(), item->Alignment());
            left += w;
        }
    }

private:
    TStatusBar& FBar;
};

class TStatusBarPeer : public TQtPeer {
public:
    explicit TStatusBarPeer(TStatusBar& bar) : TQtPeer(bar, new TStatusBarWidget(bar)) {}
    void SetText(std::string_view) override { Widget()->update(); }
    void ItemsInserted(int, int) override { Widget()->update(); }
    void ItemsDeleted(int, int) override { Widget()->update(); }
    void ItemChanged(int) override { Widget()->update(); }
    void ItemsChanged() override { Widget()->update(); }
    void StyleChanged() override { Widget()->update(); }
};

// Tool buttons: flat buttons of the tool bar; check and drop-down styles stay down as the model says.
class TToolButtonPeer : public TButtonPeer {
public:
    explicit TToolButtonPeer(TToolButton& button) : TButtonPeer(button, new QToolButton), FButton(button) {
        Button()->setCheckable(true);
        Button()->setFocusPolicy(Qt::NoFocus);
        static_cast<QToolButton*>(Button())->setAutoRaise(true);
    }
    void Created() override {
        TButtonPeer::Created();
        StyleChanged();
    }
    // The picture of the button's image index in its tool bar's image list; the caption beside it only
    // when the tool bar shows captions (or there is no picture).
    void StyleChanged() override {
        QIcon icon;
        TToolBar* bar = FButton.ToolBar();
        TCustomImageList* images = bar ? bar->Images() : nullptr;
        if (images && FButton.ImageIndex() >= 0 && FButton.ImageIndex() < images->Count()) {
            TBitmap picture;
            if (images->GetBitmap(FButton.ImageIndex(), &picture)) icon = GlyphIcon(&picture, 1);
        }
        auto* button = static_cast<QToolButton*>(Button());
        button->setIcon(icon);
        if (!icon.isNull()) button->setIconSize(QSize(images->Width(), images->Height()));
        const bool captions = !bar || bar->ShowCaptions() || icon.isNull();
        button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly
                                   : captions    ? Qt::ToolButtonTextUnderIcon
                                                 : Qt::ToolButtonIconOnly);
        ShowDown(FButton.Down());
    }

protected:
    void Resync() override { StyleChanged(); }

private:
    TToolButton& FButton;
};

} // namespace

void RegisterComCtrlsPeers(TBackend& backend) {
    backend.RegisterPeerClass(TPageControl::ClassInfo(), Make<TPageControl, TPageControlPeer>());
    backend.RegisterPeerClass(TCustomListView::ClassInfo(), Make<TCustomListView, TListViewPeer>());
    backend.RegisterPeerClass(TToolButton::ClassInfo(), Make<TToolButton, TToolButtonPeer>());
    backend.RegisterPeerClass(TProgressBar::ClassInfo(), Make<TProgressBar, TProgressBarPeer>());
    backend.RegisterPeerClass(TStatusBar::ClassInfo(), Make<TStatusBar, TStatusBarPeer>());
}

} // namespace rt::qtui
