#include "qt/QtPrivate.h"

#include "ui/Forms.h"
#include "ui/Input.h"
#include "ui/Menus.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace rt::qtui {

namespace {

// The runtime chooses a menu item the user triggered in Qt once the menu is gone, by its path (the
// choice may free the menu).
void ChooseLater(const QString& path) {
    QTimer::singleShot(0, qApp, [path = path.toStdString()] {
        if (auto* item = dynamic_cast<TMenuItem*>(FindComponentByPath(path)))
            Deliver([item] { input::ChooseMenuItem(item); });
    });
}

// Adds the visible items below parent to a Qt menu (or menu bar); every action carries its item's path.
template <class M> void FillMenu(M& menu, TMenuItem* parent, bool chooseOnTrigger) {
    for (int i = 0; parent && i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (!item->Visible()) continue;
        if (item->IsLine()) {
            menu.addSeparator();
            continue;
        }
        if (item->Count() > 0) {
            QMenu* sub = menu.addMenu(Q(item->Caption()));
            sub->setEnabled(item->Enabled());
            FillMenu(*sub, item, chooseOnTrigger);
            continue;
        }
        QAction* action = menu.addAction(Q(item->Caption()));
        action->setEnabled(item->Enabled());
        action->setCheckable(item->Checked());
        action->setChecked(item->Checked());
        action->setData(Q(ComponentPath(item)));
        if (chooseOnTrigger)
            QObject::connect(action, &QAction::triggered, action,
                             [action] { ChooseLater(action->data().toString()); });
    }
}

// Pop-up menus: a QMenu made from the items when the model pops the menu up.
class TPopupMenuPeer : public TMenuPeer {
public:
    explicit TPopupMenuPeer(TMenu& menu) : FMenu(menu) {}
    void Popup(int x, int y) override {
        QMenu menu;
        FillMenu(menu, FMenu.Items(), false);
        if (QAction* chosen = menu.exec(QPoint(x, y))) ChooseLater(chosen->data().toString());
    }

private:
    TMenu& FMenu;
};

// A form's main menu: a menu bar over the form's client area, rebuilt when the items change.
class TMainMenuPeer : public TMenuPeer {
public:
    TMainMenuPeer(TMenu& menu, TCustomForm& form) : FMenu(menu), FBar(new QMenuBar) {
        if (QWidget* window = QtWidget(form)) {
            FBar->setParent(window);
            FBar->setGeometry(0, 0, window->width(), kMenuBarHeight);
            FBar->show();
            FormMenuShown(form);
        }
        Rebuild();
    }
    ~TMainMenuPeer() override {
        if (FBar) FBar->deleteLater();
    }
    void ItemInserted(TMenuItem*, int, TMenuItem*) override { Rebuild(); }
    void ItemDeleted(TMenuItem*, int) override { Rebuild(); }
    void ItemChanged(TMenuItem*) override { Rebuild(); }

private:
    void Rebuild() {
        if (!FBar) return;
        FBar->clear();
        for (QMenu* sub : FBar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) sub->deleteLater();
        FillMenu(*FBar, FMenu.Items(), true);
        if (QWidget* window = FBar->parentWidget()) FBar->resize(window->width(), kMenuBarHeight);
    }
    TMenu& FMenu;
    QPointer<QMenuBar> FBar;
};

} // namespace

std::unique_ptr<TMenuPeer> CreateMenuPeer(TMenu& menu) {
    if (dynamic_cast<TPopupMenu*>(&menu)) return std::make_unique<TPopupMenuPeer>(menu);
    auto* form = dynamic_cast<TCustomForm*>(menu.Owner());
    if (form && form->Menu() == &menu) return std::make_unique<TMainMenuPeer>(menu, *form);
    return nullptr;
}

} // namespace rt::qtui
