#include "appkit/akMenu.h"

#include <QAction>
#include <QEvent>
#include <QFont>
#include <QKeySequence>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "appkit/akApplication.h"
#include "appkit/akEvent.h"
#include "appkit/akScreen.h"
#include "appkit/akWindow.h"

namespace {

akMenu::PopUpResponder gResponder = nullptr;

std::string utf8(const QString& s) {
    QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Titles are shown as written: '&' would otherwise mark a mnemonic.
QString plain(const char* text) {
    QString s = QString::fromUtf8(text ? text : "");
    s.replace(QLatin1Char('&'), QLatin1String("&&"));
    return s;
}

// The toolkit makes a menu's window again after some hides, and types the new
// window only from the attributes that change after it exists: one that kept
// its attributes came up as a normal window, which the window manager and the
// tools that look for menus take it for. Each new window of the menu is told
// its menu types before it maps.
class MenuTypeKeeper : public QObject {
public:
    explicit MenuTypeKeeper(QWidget* menu) : QObject(menu) { menu->installEventFilter(this); }
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::WinIdChange || !target->isWidgetType()) return false;
        auto* menu = static_cast<QWidget*>(target);
        for (Qt::WidgetAttribute type :
             {Qt::WA_X11NetWmWindowTypePopupMenu, Qt::WA_X11NetWmWindowTypeDropDownMenu})
            if (menu->testAttribute(type)) {
                // Only a change makes the toolkit write the window's types.
                menu->setAttribute(type, false);
                menu->setAttribute(type, true);
            }
        return false;
    }
};

} // namespace

akMenuItem::akMenuItem(akMenu* menu, bool separator)
    : fMenu(menu), fAction(new QAction()), fSeparator(separator) {
    fAction->setSeparator(separator);
    QObject::connect(fAction, &QAction::triggered, fAction, [this] { fMenu->item_triggered(this); });
}

akMenuItem::~akMenuItem() {
    release_submenu();
    delete fAction;
}

void akMenuItem::release_submenu() {
    fAction->setMenu(nullptr);
    if (!fSubmenu) return;
    fSubmenu->fSupermenu = nullptr;
    if (fOwnsSubmenu) delete fSubmenu;
    fSubmenu = nullptr;
    fOwnsSubmenu = false;
}

void akMenuItem::SetTitle(const char* utf8) {
    fAction->setText(plain(utf8));
}

std::string akMenuItem::Title() const {
    QString s = fAction->text();
    s.replace(QLatin1String("&&"), QLatin1String("&"));
    return utf8(s);
}

void akMenuItem::SetEnabled(bool enabled) {
    fAction->setEnabled(enabled);
}

bool akMenuItem::IsEnabled() const {
    return fAction->isEnabled();
}

void akMenuItem::SetState(bool on) {
    fAction->setCheckable(on || fAction->isCheckable());
    fAction->setChecked(on);
}

bool akMenuItem::State() const {
    return fAction->isChecked();
}

void akMenuItem::SetBold(bool bold) {
    QFont font = fAction->font();
    font.setBold(bold);
    fAction->setFont(font);
}

bool akMenuItem::IsBold() const {
    return fAction->font().bold();
}

void akMenuItem::SetKeyEquivalent(const char* key, unsigned modifierFlags) {
    if (!key || !*key) {
        fAction->setShortcut(QKeySequence());
        return;
    }
    QString text;
    if (modifierFlags & akModifierCommand) text += "Ctrl+";
    if (modifierFlags & akModifierOption) text += "Alt+";
    if (modifierFlags & akModifierControl) text += "Meta+";
    if (modifierFlags & akModifierShift) text += "Shift+";
    static const struct {
        unsigned char code;
        const char* name;
    } kNamed[] = {{3, "Enter"}, {8, "Backspace"}, {9, "Tab"}, {13, "Return"}, {27, "Esc"},
                  {28, "Left"}, {29, "Right"},    {30, "Up"}, {31, "Down"},   {127, "Del"}};
    QString name = QString::fromUtf8(key).toUpper();
    for (const auto& n : kNamed)
        if (strlen(key) == 1 && static_cast<unsigned char>(key[0]) == n.code) name = QLatin1String(n.name);
    text += name;
    fAction->setShortcut(QKeySequence(text));
}

void akMenuItem::SetSubmenu(akMenu* submenu) {
    if (fSubmenu == submenu) {
        fOwnsSubmenu = submenu != nullptr;
        return;
    }
    release_submenu();
    fSubmenu = submenu;
    fOwnsSubmenu = submenu != nullptr;
    if (submenu) {
        submenu->fSupermenu = fMenu;
        fAction->setMenu(submenu->fMenu);
    }
}

void akMenuItem::SetSubmenuNotOwned(akMenu* submenu) {
    SetSubmenu(submenu);
    fOwnsSubmenu = false;
}

void akMenuItem::PerformAction() {
    fMenu->item_triggered(this);
}

akMenu::akMenu(const char* title) : fMenu(new QMenu()) {
    new MenuTypeKeeper(fMenu);
    SetTitle(title);
    QObject::connect(fMenu, &QMenu::aboutToShow, fMenu, [this] {
        if (fDelegate) fDelegate->MenuNeedsUpdate(this);
    });
}

akMenu::~akMenu() {
    // Out of the item that shows it, when that item does not own it.
    if (akMenuItem* holder = SupermenuItem()) {
        holder->fAction->setMenu(nullptr);
        holder->fSubmenu = nullptr;
        holder->fOwnsSubmenu = false;
    }
    RemoveAllItems();
    delete fMenu;
}

akMenuItem* akMenu::SupermenuItem() const {
    if (!fSupermenu) return nullptr;
    for (akMenuItem* item : fSupermenu->fItems)
        if (item->fSubmenu == this) return item;
    return nullptr;
}

void akMenu::SetFontBold(bool bold) {
    QFont font = fMenu->font();
    font.setBold(bold);
    fMenu->setFont(font);
}

void akMenu::SetFont(const char* family, double size, bool bold, bool italic) {
    QFont font = fMenu->font();
    if (family && *family) font.setFamily(QString::fromUtf8(family));
    if (size > 0) font.setPointSizeF(size);
    font.setBold(bold);
    font.setItalic(italic);
    fMenu->setFont(font);
}

std::string akMenu::FontFamily() const {
    return fMenu->font().family().toStdString();
}

double akMenu::FontSize() const {
    return fMenu->font().pointSizeF();
}

bool akMenu::SendToFirstResponder(const char* selector) {
    if (!selector || !*selector) return false;
    std::string name(selector);
    if (!name.empty() && name.back() == ':') name.pop_back();
    if (name == "terminate") {
        if (akApplication* app = akApplication::Shared()) {
            app->Terminate();
            return true;
        }
        return false;
    }
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* w = focus; w; w = w->parentWidget())
        if (QMetaObject::invokeMethod(w, name.c_str())) return true;
    return false;
}

struct akMenuBar::Holder {
    QPointer<QMenuBar> bar;
};

akMenuBar::akMenuBar() : fHolder(new Holder) {
    fHolder->bar = new QMenuBar();
    // The window shows its own bar, also where the desktop has a global one.
    fHolder->bar->setNativeMenuBar(false);
}

akMenuBar::~akMenuBar() {
    // A bar never handed to a window is still ours.
    if (fHolder->bar && !fHolder->bar->parent()) delete fHolder->bar.data();
}

void akMenuBar::AddMenu(akMenu* menu) {
    if (menu && fHolder->bar) fHolder->bar->addMenu(menu->NativeMenu());
}

void akMenuBar::RemoveAllMenus() {
    if (fHolder->bar) fHolder->bar->clear();
}

int akMenuBar::MenuCount() const {
    return fHolder->bar ? int(fHolder->bar->actions().size()) : 0;
}

void akMenuBar::InstallInWindow(akWindow* window) {
    if (window && fHolder->bar) window->SetMenuBarWidget(fHolder->bar);
}

bool akMenuBar::IsInWindow(const akWindow* window) const {
    return window && fHolder->bar && fHolder->bar->window() == window->Widget();
}

QMenuBar* akMenuBar::Widget() const {
    return fHolder->bar;
}

void akMenu::SetTitle(const char* utf8) {
    fMenu->setTitle(plain(utf8));
}

std::string akMenu::Title() const {
    QString s = fMenu->title();
    s.replace(QLatin1String("&&"), QLatin1String("&"));
    return utf8(s);
}

akMenuItem* akMenu::InsertItem(int index, const char* title) {
    index = std::clamp(index, 0, ItemCount());
    auto* item = new akMenuItem(this, false);
    item->SetTitle(title);
    QAction* before = index < ItemCount() ? fItems[size_t(index)]->fAction : nullptr;
    fMenu->insertAction(before, item->fAction);
    fItems.insert(fItems.begin() + index, item);
    return item;
}

akMenuItem* akMenu::InsertSeparator(int index) {
    index = std::clamp(index, 0, ItemCount());
    auto* item = new akMenuItem(this, true);
    QAction* before = index < ItemCount() ? fItems[size_t(index)]->fAction : nullptr;
    fMenu->insertAction(before, item->fAction);
    fItems.insert(fItems.begin() + index, item);
    return item;
}

void akMenu::RemoveItemAt(int index) {
    if (index < 0 || index >= ItemCount()) return;
    akMenuItem* item = fItems[size_t(index)];
    fItems.erase(fItems.begin() + index);
    fMenu->removeAction(item->fAction);
    if (fChosen == item) fChosen = nullptr;
    delete item;
}

void akMenu::RemoveAllItems() {
    while (!fItems.empty())
        RemoveItemAt(ItemCount() - 1);
}

akMenuItem* akMenu::ItemAt(int index) const {
    if (index < 0 || index >= ItemCount()) return nullptr;
    return fItems[size_t(index)];
}

int akMenu::IndexOfItem(const akMenuItem* item) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i] == item) return int(i);
    return -1;
}

void akMenu::item_triggered(akMenuItem* item) {
    // The choice is noted at the top of the menu tree, where the pop-up runs.
    akMenu* top = this;
    while (top->fSupermenu)
        top = top->fSupermenu;
    top->fChosen = item;
    akApplication* app = akApplication::Shared();
    if (app)
        app->SendAction(item, item->fTarget);
    else if (item->fTarget)
        item->fTarget->PerformAction(item);
}

akMenuItem* akMenu::PopUp(akMenuItem* positioned, const akPoint& screenLocation) {
    fChosen = nullptr;
    if (gResponder) {
        akMenuItem* answer = gResponder(*this, screenLocation);
        if (answer && answer->IsEnabled() && !answer->IsSeparator() && !answer->Submenu())
            answer->PerformAction();
        return fChosen;
    }
    if (fItems.empty()) return nullptr;
    if (!positioned) positioned = fItems.front();
    QPoint at(int(std::lround(screenLocation.x)),
              int(std::lround(akScreen::FirstScreenHeight() - screenLocation.y)));
    fMenu->exec(at, positioned->fAction);
    return fChosen;
}

void akMenu::SetPopUpResponderForTesting(PopUpResponder responder) {
    gResponder = responder;
}
