#include "appkit/akToolbar.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QToolBar>

#include "appkit/akWindow.h"

struct akToolbar::Holder {
    QPointer<QToolBar> bar;
};

akToolbarItem::akToolbarItem(akToolbar* toolbar, std::string identifier)
    : fToolbar(toolbar), fIdentifier(std::move(identifier)), fAction(new QAction()) {
    QObject::connect(fAction, &QAction::triggered, fAction, [this] { fToolbar->clicked(this); });
}

akToolbarItem::~akToolbarItem() {
    delete fAction;
}

void akToolbarItem::SetLabel(const char* utf8) {
    fAction->setText(QString::fromUtf8(utf8 ? utf8 : ""));
}

std::string akToolbarItem::Label() const {
    return fAction->text().toStdString();
}

bool akToolbarItem::SetImageFile(const char* path) {
    QPixmap pixmap;
    if (!path || !*path || !pixmap.load(QString::fromUtf8(path), "PNG")) return false;
    fAction->setIcon(QIcon(pixmap));
    return true;
}

bool akToolbarItem::HasImage() const {
    return !fAction->icon().isNull();
}

void akToolbarItem::SetEnabled(bool enabled) {
    fAction->setEnabled(enabled);
}

bool akToolbarItem::IsEnabled() const {
    return fAction->isEnabled();
}

void akToolbarItem::PerformClick() {
    fAction->trigger();
}

akToolbar::akToolbar(const char* identifier)
    : fIdentifier(identifier ? identifier : ""), fHolder(new Holder) {}

akToolbar::~akToolbar() {
    for (akToolbarItem* item : fItems)
        delete item;
    // A bar never handed to a window is still ours.
    if (fHolder->bar && !fHolder->bar->parent()) delete fHolder->bar.data();
}

void akToolbar::InstallInWindow(akWindow* window) {
    if (!window) return;
    auto* bar = new QToolBar();
    bar->setObjectName(QString::fromUtf8(fIdentifier.c_str()));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setMovable(false);
    fHolder->bar = bar;
    if (fDelegate)
        for (const std::string& id : fDelegate->DefaultItemIdentifiers(this)) {
            auto* item = new akToolbarItem(this, id);
            if (!fDelegate->PrepareItem(this, item)) {
                delete item;
                continue;
            }
            fItems.push_back(item);
            bar->addAction(item->fAction);
        }
    window->SetToolBarWidget(bar);
}

void akToolbar::SetSelectedItemIdentifier(const char* identifier) {
    fSelected = identifier ? identifier : "";
    for (akToolbarItem* item : fItems) {
        item->fAction->setCheckable(true);
        item->fAction->setChecked(item->fIdentifier == fSelected);
    }
}

std::string akToolbar::SelectedItemIdentifier() const {
    return fSelected;
}

QToolBar* akToolbar::Widget() const {
    return fHolder->bar;
}

void akToolbar::clicked(akToolbarItem* item) {
    // A selected item stays pressed; the others spring back.
    if (!fSelected.empty()) SetSelectedItemIdentifier(fSelected.c_str());
    if (fDelegate) fDelegate->ItemClicked(this, item);
}
