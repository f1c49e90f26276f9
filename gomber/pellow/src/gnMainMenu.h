#pragma once

#include <functional>

class QMenuBar;
class QString;
class QWidget;

// The control window's menu bar: the program's own menu, File, Window and
// Help, laid out as the program's texts title them, by position.
struct gnMainMenuActions {
    std::function<void()> about, hide, showAll, quit, close, minimize, zoom, toFront, help;
};

namespace gnMainMenu {

QMenuBar* Build(QWidget* parent, const gnMainMenuActions& actions);
// Start-up: every menu's and titled item's text from the key of its place.
void SetTitles(QMenuBar& bar, const std::function<QString(const char*)>& text);

} // namespace gnMainMenu
