#include "eWidgetChoices.h"

#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QThread>

#include <cstring>
#include <strings.h>

#include "eApp.h"
#include "eDialog.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "zStringID.h"

namespace {

constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kText = z4CC("text");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kMenuID = z4CC("mnID");
constexpr unsigned kSubCommand = z4CC("sbcm");
constexpr unsigned kItemCommand = z4CC("cmd.");
constexpr char kQuiet = 2;

unsigned id_of(const char* name) {
    return unsigned(zStringID::ID(name));
}

bool on_main_thread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QString localised(const char* key) {
    const char* text = key && *key ? ePatois::Lookup(key) : nullptr;
    return QString::fromUtf8(text ? text : (key ? key : ""));
}

// The user's text into 'text', the view's handlers always told, then its command.
void write_text(eView& view, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    view.GUI_LockWrite();
    view.SetCString(kText, utf8.constData(), 1);
    const char* command = view.ExistsID(kItemCommand) ? view.AsCString(kItemCommand, "") : "";
    if (command && *command) view.TouchVariable(kItemCommand, false);
    view.GUI_UnlockWrite();
}

} // namespace

// ---- eWidgetItems

void eWidgetItems::Load(const zRecord& view) {
    fItems.MakeEmpty();
    const char* menu = view.AsCString(kMenuID, "");
    fMissing = "";
    if (menu && *menu) {
        eApp* app = eDialog::App();
        zRecord found;
        // The name goes into a path: a quote would change what the path selects.
        const bool plain = !std::strchr(menu, '\'') && !std::strchr(menu, ']');
        zString path;
        if (plain) path.sprintf(ePhoenix::kMenuPath, menu);
        if (plain && app && app->Phoenix() && app->Phoenix()->NewMenu(path.Str(), found) == 0)
            fItems.Copy(found, true, false);
        else
            fMissing = menu;
        return;
    }
    static const unsigned kItems = id_of("items");
    const char* list = view.AsCString(kItems, "");
    eMenuRecord menuRecord(fItems);
    for (const char* at = list; at && *at;) {
        const char* end = std::strchr(at, '|');
        const std::string key(at, end ? size_t(end - at) : std::strlen(at));
        menuRecord.Item_Add(key.c_str(), false, "", nullptr);
        at = end ? end + 1 : nullptr;
    }
}

void eWidgetItems::Set(const zRecord& items) {
    if (&items == &fItems) return;
    fItems.Copy(items, true, false);
}

const zRecord* eWidgetItems::Item(int index) const {
    return index >= 0 && index < Count() ? fItems.Child(unsigned(index)) : nullptr;
}

bool eWidgetItems::IsSeparator(int index) const {
    const zRecord* item = Item(index);
    const char* title = item ? item->AsCString(kTitle, "") : "";
    return title && std::strcmp(title, "---") == 0;
}

bool eWidgetItems::IsDimmed(int index) const {
    return eMenuRecord(const_cast<zRecord&>(fItems)).Item_Dimmed(index, false);
}

QString eWidgetItems::Title(int index) const {
    const zRecord* item = Item(index);
    return localised(item ? item->AsCString(kTitle, "") : "");
}

int eWidgetItems::Find(const char* title, bool ignoreCase) const {
    if (!title) return -1;
    const QString wanted = QString::fromUtf8(title);
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int i = 0; i < Count(); ++i) {
        if (IsSeparator(i)) continue;
        char buffer[64];
        const char* key = Item(i)->AsCString(kTitle, "", &buffer);
        const bool same = ignoreCase ? strcasecmp(key, title) == 0 : std::strcmp(key, title) == 0;
        if (same || Title(i).compare(wanted, cs) == 0) return i;
    }
    return -1;
}

int eWidgetItems::RunMenu(QWidget* at, int current) const {
    QMenu menu(at);
    for (int i = 0; i < Count(); ++i) {
        if (IsSeparator(i)) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(Title(i));
        action->setData(i);
        action->setEnabled(!IsDimmed(i));
        const bool checked = Item(i)->AsBool(z4CC("chk."), false);
        action->setCheckable(checked);
        action->setChecked(checked);
        if (i == current) menu.setActiveAction(action);
    }
    const QPoint where = at ? at->mapToGlobal(QPoint(0, at->height())) : QCursor::pos();
    QAction* chosen = menu.exec(where);
    return chosen ? chosen->data().toInt() : -1;
}

// ---- eChoiceSupport

eChoiceSupport::eChoiceSupport(eView& view)
    : fView(view), fOwnCommand(view.AsCString(kItemCommand, "")), fAlive(std::make_shared<int>(0)) {
    fItems.Load(view);
}

eChoiceSupport::~eChoiceSupport() = default;

int eChoiceSupport::Offer(const char* name, void** out) {
    if (out) *out = nullptr;
    if (!name || std::strcmp(name, ePopup_XI::kName) != 0) return -1;
    if (out) *out = static_cast<ePopup_XI*>(this);
    return 0;
}

void eChoiceSupport::SetItems(const zRecord& items) {
    fItems.Set(items);
    items_changed();
}

void eChoiceSupport::items_changed() {
    if (on_main_thread()) {
        items_to_widget();
        return;
    }
    // Set under the window's lock on another thread: shown later on the main thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    std::weak_ptr<int> alive = fAlive;
    QMetaObject::invokeMethod(
        app,
        [this, alive] {
            if (alive.expired()) return;
            fView.GUI_LockRead();
            items_to_widget();
            fView.GUI_UnlockRead();
        },
        Qt::QueuedConnection);
}

const zRecord* eChoiceSupport::CurrentItem() {
    return fItems.Item(fView.AsInt32(kSelected, -1));
}

int eChoiceSupport::PopupNow() {
    if (!on_main_thread()) return -1;
    const int chosen = fItems.RunMenu(menu_anchor(), fView.AsInt32(kSelected, -1));
    if (chosen >= 0) Choose(chosen, true);
    return chosen;
}

void eChoiceSupport::CopyItems(zRecord& out) {
    out.MakeEmpty();
    out.Copy(fItems.Record(), true, false);
}

int eChoiceSupport::FindItemByTitle(const char* title, bool ignoreCase) {
    return fItems.Find(title, ignoreCase);
}

int eChoiceSupport::SelectItem(int index) {
    if (!fItems.Item(index) || fItems.IsSeparator(index)) return -1;
    fView.SetInt32(kSelected, index, kQuiet);
    return 0;
}

void eChoiceSupport::Choose(int index, bool itemCommandFirst) {
    // The items may be replaced by another thread holding the lock.
    fView.GUI_LockWrite();
    const zRecord* item = fItems.Item(index);
    if (item && !fItems.IsSeparator(index) && !fItems.IsDimmed(index)) {
        const zString command = item->AsCString(kItemCommand, "");
        fView.SetCString(kSubCommand, command.Str(), kQuiet);
        fView.SetInt32(kSelected, index, 1);
        const zString& route =
            (itemCommandFirst || !fOwnCommand.Length()) && command.Length() ? command : fOwnCommand;
        if (route.Length()) {
            fView.SetCString(kItemCommand, route.Str(), kQuiet);
            fView.TouchVariable(kItemCommand, false);
        }
    }
    fView.GUI_UnlockWrite();
}

// ---- ePopup

ePopup::ePopup(ePurse* purse, const zRecord& element)
    : eWidgetView(purse, element), eChoiceSupport(static_cast<eView&>(*this)) {}

QWidget* ePopup::make_widget(QWidget* parent) {
    if (MissingMenu()) report_bad_value("menu_id", MissingMenu());
    auto* combo = new QComboBox(parent);
    QObject::connect(combo, &QComboBox::activated, [this](int index) { Choose(index, false); });
    return combo;
}

bool ePopup::watches(unsigned id) const {
    return id == kSelected || id == kSubCommand || eWidgetView::watches(id);
}

void ePopup::items_to_widget() {
    auto* combo = static_cast<QComboBox*>(Widget());
    if (!combo) return;
    const QSignalBlocker quiet(combo);
    combo->clear();
    const eWidgetItems& items = Items();
    for (int i = 0; i < items.Count(); ++i) {
        if (items.IsSeparator(i)) {
            combo->insertSeparator(i);
            continue;
        }
        combo->addItem(items.Title(i));
        if (items.IsDimmed(i))
            if (auto* model = qobject_cast<QStandardItemModel*>(combo->model()))
                model->item(i)->setEnabled(false);
    }
    data_to_widget(ExistsID(kSubCommand) ? kSubCommand : kSelected);
}

void ePopup::data_to_widget(unsigned id) {
    auto* combo = static_cast<QComboBox*>(Widget());
    if (id == 0) {
        items_to_widget();
        return;
    }
    int selected = AsInt32(kSelected, -1);
    // A glass may name the item by its command instead ('sbcm'). Items may
    // share one command: a selected item that has it already is the one named.
    const char* command = AsCString(kSubCommand, "");
    const zRecord* current = Items().Item(selected);
    const bool named = current && command && std::strcmp(current->AsCString(kItemCommand, ""), command) == 0;
    if ((id == kSubCommand || (id != kSelected && ExistsID(kSubCommand))) && !named) {
        for (int i = 0; command && *command && i < Items().Count(); ++i)
            if (std::strcmp(Items().Item(i)->AsCString(kItemCommand, ""), command) == 0) {
                selected = i;
                break;
            }
    }
    combo->setCurrentIndex(selected >= 0 && selected < combo->count() ? selected : -1);
}

// ---- eHalvaneBinButton

eHalvaneBinButton::eHalvaneBinButton(ePurse* purse, const zRecord& element)
    : eButton(purse, element), eChoiceSupport(static_cast<eView&>(*this)) {}

QWidget* eHalvaneBinButton::make_widget(QWidget* parent) {
    if (MissingMenu()) report_bad_value("menu_id", MissingMenu());
    auto* button = static_cast<QPushButton*>(eButton::make_widget(parent));
    button->setFocusPolicy(Qt::NoFocus);
    // A bin's "+" cell shows its sign at a size that fills the cell.
    button->setIconSize(QSize(32, 32));
    return button;
}

// ---- eRadioGroup

eRadioGroup::eRadioGroup(ePurse* purse, const zRecord& element) : eWidgetView(purse, element) {
    fItems.Load(*this);
}

QWidget* eRadioGroup::make_widget(QWidget* parent) {
    if (fItems.MissingMenu()) report_bad_value("menu_id", fItems.MissingMenu());
    auto* box = new QWidget(parent);
    const char* direction = AsCString(kDirection, "v");
    if (std::strcmp(direction, "h") != 0 && std::strcmp(direction, "v") != 0)
        report_bad_value("direction", direction);
    auto* layout = new QBoxLayout(
        std::strcmp(direction, "h") == 0 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    for (int i = 0; i < fItems.Count(); ++i) {
        if (fItems.IsSeparator(i)) continue;
        auto* button = new QRadioButton(fItems.Title(i), box);
        button->setEnabled(!fItems.IsDimmed(i));
        group->addButton(button, i);
        layout->addWidget(button);
    }
    QObject::connect(group, &QButtonGroup::idClicked, [this](int index) { write_back(kValue, index); });
    return box;
}

bool eRadioGroup::watches(unsigned id) const {
    return id == kValue || eWidgetView::watches(id);
}

void eRadioGroup::data_to_widget(unsigned) {
    QWidget* box = Widget();
    auto* group = box->findChild<QButtonGroup*>();
    if (!group) return;
    const QSignalBlocker quiet(group);
    QAbstractButton* on = group->button(AsInt32(kValue, -1));
    if (on) {
        on->setChecked(true);
        return;
    }
    // No item has that index: none is on.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    group->setExclusive(true);
}

// ---- eComboBox

eComboBox::eComboBox(ePurse* purse, const zRecord& element) : eWidgetView(purse, element) {
    fItems.Load(*this);
}

QWidget* eComboBox::make_widget(QWidget* parent) {
    if (fItems.MissingMenu()) report_bad_value("menu_id", fItems.MissingMenu());
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    for (int i = 0; i < fItems.Count(); ++i) {
        if (fItems.IsSeparator(i)) {
            combo->insertSeparator(combo->count());
            continue;
        }
        combo->addItem(fItems.Title(i));
    }
    QObject::connect(combo, &QComboBox::activated,
                     [this, combo](int index) { commit(combo->itemText(index)); });
    QObject::connect(combo->lineEdit(), &QLineEdit::editingFinished,
                     [this, combo] { commit(combo->currentText()); });
    return combo;
}

void eComboBox::commit(const QString& text) {
    char buffer[64];
    GUI_LockRead();
    const QString stored = QString::fromUtf8(AsCString(kText, "", &buffer));
    GUI_UnlockRead();
    if (text == stored) return;
    write_text(*this, text);
}

bool eComboBox::watches(unsigned id) const {
    return id == kText || eWidgetView::watches(id);
}

void eComboBox::data_to_widget(unsigned) {
    auto* combo = static_cast<QComboBox*>(Widget());
    char buffer[64];
    const QString text = QString::fromUtf8(AsCString(kText, "", &buffer));
    if (combo->currentText() != text) combo->setEditText(text);
}
