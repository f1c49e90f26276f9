#include "gnMainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>

#include <vector>

namespace {

// Which text titles which place: the menu, and its item (-1: the menu itself).
struct Place {
    int menu, item;
    const char* key;
};
constexpr Place kTitles[] = {
    {0, -1, "gn_menu_gwt"},
    {0, 0, "gn_menu_about"},
    {0, 4, "gn_menu_services"},
    {0, 6, "gn_menu_hide_glimmerpost"},
    {0, 7, "gn_menu_hide_others"},
    {0, 8, "gn_menu_show_all"},
    {0, 10, "gn_menu_quit_glimmerpost"},
    {1, -1, "gn_menu_file"},
    {1, 0, "gn_menu_close"},
    {2, -1, "gn_window"},
    {2, 0, "gn_menu_minimize"},
    {2, 1, "gn_menu_zoom"},
    {2, 3, "gn_menu_to_front"},
    {3, -1, "gn_menu_help"},
    {3, 0, "gn_menu_glimmerpost_help"},
};

QAction* item(QMenu* menu, const std::function<void()>& action) {
    QAction* a = menu->addAction(QString());
    if (action)
        QObject::connect(a, &QAction::triggered, menu, [action] { action(); });
    else
        a->setEnabled(false);
    return a;
}

} // namespace

namespace gnMainMenu {

QMenuBar* Build(QWidget* parent, const gnMainMenuActions& actions) {
    auto* bar = new QMenuBar(parent);
    bar->setObjectName("GlimmerpostMainMenu");
    // Separators keep their places: the titles go by position.
    auto menu = [bar](const char* name) {
        QMenu* m = bar->addMenu(QString());
        m->setObjectName(name);
        m->setSeparatorsCollapsible(false);
        return m;
    };
    QMenu* program = menu("applicationMenu");
    item(program, actions.about);
    program->addSeparator();
    // No preferences and no services on this desktop: the places stay, dimmed.
    item(program, nullptr)->setText("Preferences…");
    program->addSeparator();
    item(program, nullptr);
    program->addSeparator();
    item(program, actions.hide);
    item(program, nullptr);
    item(program, actions.showAll);
    program->addSeparator();
    item(program, actions.quit);
    item(menu("fileMenu"), actions.close);
    QMenu* window = menu("windowMenu");
    item(window, actions.minimize);
    item(window, actions.zoom);
    window->addSeparator();
    item(window, actions.toFront);
    QMenu* help = menu("helpMenu");
    item(help, actions.help);
    help->addSeparator();
    QAction* driver = item(help, actions.installDriver);
    driver->setData(kDriverItemTag);
    // Titled and enabled from the driver's state whenever the menu opens.
    const auto validate = [driver, state = actions.driverState] {
        bool enabled = false;
        driver->setText(state ? state(&enabled) : QString());
        driver->setEnabled(enabled && state);
    };
    QObject::connect(help, &QMenu::aboutToShow, driver, validate);
    validate();
    return bar;
}

void SetTitles(QMenuBar& bar, const std::function<QString(const char*)>& text) {
    std::vector<QMenu*> menus;
    for (QAction* a : bar.actions())
        if (a->menu()) menus.push_back(a->menu());
    for (const Place& p : kTitles) {
        if (p.menu >= int(menus.size())) continue;
        QMenu* m = menus[size_t(p.menu)];
        if (p.item < 0) {
            m->setTitle(text(p.key));
            continue;
        }
        const QList<QAction*> items = m->actions();
        if (p.item < items.size() && !items[p.item]->isSeparator()) items[p.item]->setText(text(p.key));
    }
}

} // namespace gnMainMenu
