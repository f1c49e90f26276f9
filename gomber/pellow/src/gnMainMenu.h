#pragma once

#include <QString>

#include <functional>

class QMenuBar;
class QWidget;

// The control window's menu bar: the program's own menu, File, Window and
// Help, laid out as the program's texts title them, by position.
struct gnMainMenuActions {
    std::function<void()> about, hide, showAll, quit, close, minimize, zoom, toFront, help;
    // The sound driver's item (tag 12345, in the Help menu below the help item): what it does,
    // and its title and whether it is enabled, asked each time the menu opens.
    std::function<void()> installDriver;
    std::function<QString(bool* enabled)> driverState;
};

namespace gnMainMenu {

constexpr int kDriverItemTag = 12345;

QMenuBar* Build(QWidget* parent, const gnMainMenuActions& actions);
// Start-up: every menu's and titled item's text from the key of its place.
void SetTitles(QMenuBar& bar, const std::function<QString(const char*)>& text);

} // namespace gnMainMenu
