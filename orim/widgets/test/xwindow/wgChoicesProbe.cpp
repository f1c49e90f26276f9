// A small application whose one window holds the choice and text widget
// views (pop-ups, a bin button, radio groups, text fields, a combo box)
// loaded from the widget plug-in module; real clicks and keys come through
// the display server (xdotool) and what the window's glass, the records and
// the widgets saw is reported as "key=value" lines.
//
//   choices_probe RESOURCES_FOLDER SCREENSHOT.png TRACE_NAME
//
// TRACE_NAME is the trace file's name under the temporary folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QWidget>

#include "appkit/akView.h"
#include "appkit/akWindow.h"
#include "eCommon_cocoa_view.h"
#include "eGlass.h"
#include "eSash.h"
#include "eWindow_desktop.h"
#include "graphics/grImage.h"
#include "wgProbeSupport.h"
#include "zRecord.h"

namespace {

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kText = z4CC("text");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kFocus = z4CC("focu");

using probe::Pause;
using probe::ProbeApp;
using probe::say;
using probe::Script;
using probe::view_named;
using probe::widget_of;

// Counts the messages of the watched views by variable, and the commands.
class ChoicesGlass : public probe::CommandGlass {
public:
    void InstallHandlers() override {
        for (const char* name : {"format", "rate", "bin"})
            ObserveView(ViewIDByName(name), kSelected);
        ObserveView(ViewIDByName("quality"), kValue);
        for (const char* name : {"title_field", "secret", "server", "live_field"})
            ObserveView(ViewIDByName(name), kText);
        ObserveView(ViewIDByName("live_field"), kFocus);
    }
    bool handle_Default(unsigned, zRecord*, zRecord* child0, zRecord*) override {
        if (!child0) return false;
        bool mine = false;
        for (unsigned id : {kSelected, kValue, kText, kFocus})
            if (child0->ExistsID(id)) {
                ++messages[id];
                mine = true;
            }
        return mine;
    }
    std::map<unsigned, int> messages;
};

bool click_at(const QPoint& at) {
    const std::string command =
        "xdotool mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1";
    return std::system(command.c_str()) == 0;
}

bool click(QWidget* widget, int x = -1) {
    if (!widget || !widget->isVisible()) return false;
    return click_at(widget->mapToGlobal(QPoint(x < 0 ? widget->width() / 2 : x, widget->height() / 2)));
}

bool keys(const std::string& args) {
    return std::system(("xdotool " + args).c_str()) == 0;
}

// Clicks a row of an open combo box's list.
bool click_row(QComboBox* combo, int row) {
    QAbstractItemView* list = combo ? combo->view() : nullptr;
    if (!list || !list->isVisible()) return false;
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    // Near the row's left end: the list may be wider than the window that shows it.
    return click_at(list->viewport()->mapToGlobal(QPoint(rect.left() + 12, rect.center().y())));
}

// Opens a combo box's list with a click (again when a click was lost) until
// it has shown for a while: it is placed after it shows, and it takes a
// release within the double-click time of opening for the opening click.
class OpenList {
public:
    bool operator()(QComboBox* combo, int x = -1) {
        if (!combo) return false;
        if (combo->view()->isVisible()) {
            if (!fShown.isValid()) fShown.start();
            return fShown.elapsed() > QApplication::doubleClickInterval() + 400;
        }
        fShown.invalidate();
        if (!fTimer.isValid() || fTimer.elapsed() > 1500) {
            fTimer.start();
            click(combo, x);
        }
        return false;
    }

private:
    QElapsedTimer fTimer, fShown;
};

std::string text_of(eView* view, unsigned id) {
    char buffer[64];
    return view ? view->AsCString(id, "(none)", &buffer) : "(none)";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s RESOURCES_FOLDER SCREENSHOT TRACE_NAME\n", argv[0]);
        return 2;
    }
    if (const int failed = probe::Boot(argv[1], argv[3])) return failed;
    const std::string shotPath = argv[2];
    int result = 0;
    {
        ProbeApp app;
        Script script;
        eWindow_cocoa* window = nullptr;
        ChoicesGlass* glass = nullptr;
        std::thread worker;
        auto join = [&] {
            if (worker.joinable()) worker.join();
        };
        auto id_of = [&](const char* name) { return glass->ViewIDByName(name); };
        script.AddOpening(app, "choices", "choices_gui", window, [&] { return glass = new ChoicesGlass; });
        script.Add("kinds", [&] {
            for (const char* name : {"format", "rate", "bin", "quality", "title_field", "secret", "server"}) {
                eView* v = view_named(window, name);
                say(std::string("kind_") + name, v ? v->TypeName() : "none");
            }
            // The pop-up's items: localised titles, the separator kept in place, the dimmed one disabled.
            auto* format = widget_of<QComboBox>(window, "format");
            std::string items;
            for (int i = 0; format && i < format->count(); ++i)
                items += (i ? "|" : "") + format->itemText(i).toStdString();
            say("format_items", items);
            say("format_separator",
                format && format->itemData(2, Qt::AccessibleDescriptionRole).toString() == "separator" ? "1"
                                                                                                       : "0");
            auto* model = format ? qobject_cast<QStandardItemModel*>(format->model()) : nullptr;
            say("format_4k_enabled", model ? std::to_string(model->item(3)->isEnabled()) : "none");
            say("format_shown", format ? format->currentText().toStdString() : "none");
            // The radio group: items from the menu, 'valu' from the description.
            std::string radios;
            if (QWidget* box =
                    view_named(window, "quality") ? widget_of<QWidget>(window, "quality") : nullptr)
                for (QRadioButton* r : box->findChildren<QRadioButton*>())
                    radios +=
                        (radios.empty() ? "" : "|") + r->text().toStdString() + (r->isChecked() ? "*" : "");
            say("quality_radios", radios);
            auto* title = widget_of<QLineEdit>(window, "title_field");
            say("title_shown", title ? title->text().toStdString() : "none");
            auto* secret = widget_of<QLineEdit>(window, "secret");
            say("secret_hidden", secret && secret->echoMode() == QLineEdit::Password ? "1" : "0");
            auto* quoted = widget_of<QComboBox>(window, "quoted_menu");
            say("quoted_menu_items", quoted ? std::to_string(quoted->count()) : "none");
            auto* bin = widget_of<QAbstractButton>(window, "bin");
            say("bin_icon", bin && !bin->icon().isNull() && bin->text().isEmpty() ? "1" : "0");
            auto* server = widget_of<QComboBox>(window, "server");
            say("server_shown", server ? server->currentText().toStdString() : "none");
            return true;
        });

        // A real choice in the pop-up: the record, the glass and the item's command.
        OpenList openFormat, openRate, openServer, openShared;
        script.Add("open_format", [&] { return openFormat(widget_of<QComboBox>(window, "format")); });
        script.Add("pick_1080", [&] { return click_row(widget_of<QComboBox>(window, "format"), 1); });
        script.Add("format_picked", [&] {
            if (glass->count("cmd_fmt_1080") < 1 || glass->messages[kSelected] < 1) return false;
            say("format_record", std::to_string(view_named(window, "format")->AsInt32(kSelected, -9)));
            say("format_after_pick", widget_of<QComboBox>(window, "format")->currentText().toStdString());
            say("format_sub_command", text_of(view_named(window, "format"), z4CC("sbcm")));
            return true;
        });
        // The glass reads it back and selects by command from a worker, quietly.
        script.Add("format_glass", [&] {
            say("sele_before_worker", std::to_string(glass->messages[kSelected]));
            worker = std::thread([&] {
                glass->Lock()->Begin();
                zString command;
                say("format_cmd_read",
                    glass->ScreenToData_PopupCmd(id_of("format"), "none", command, nullptr));
                char buffer[64];
                say("format_title_read",
                    glass->ScreenToData_PopupTitle(id_of("format"), "none", kTitle, &buffer));
                // By the item's command, as a preferences glass does through 'sbcm'.
                glass->ViewByID(id_of("format"))->SetCString(z4CC("sbcm"), "cmd_fmt_720", 2);
                glass->Lock()->End();
            });
            return true;
        });
        script.Add("format_quiet", [&] {
            auto* format = widget_of<QComboBox>(window, "format");
            if (!format || format->currentIndex() != 0) return false;
            join();
            return true;
        });
        script.Add("format_by_title", [&] {
            glass->Lock()->Begin();
            glass->DataToScreen_PopupByCmd(id_of("format"), "cmd_none", nullptr);
            say("format_unknown_command", std::to_string(glass->ScreenToData_Popup(id_of("format"), -9)));
            say("title_search_localised",
                std::to_string(glass->DataToScreen_PopupTitle(id_of("format"), "1080p", false)));
            say("title_search_caseless",
                std::to_string(glass->DataToScreen_PopupTitle(id_of("format"), "4K", true)));
            say("title_search_missing",
                std::to_string(glass->DataToScreen_PopupTitle(id_of("format"), "8k", false)));
            say("format_after_titles", std::to_string(glass->ScreenToData_Popup(id_of("format"), -9)));
            glass->Lock()->End();
            return true;
        });

        // Items set by the glass on another thread reach the widget.
        script.Add("rate_items", [&] {
            worker = std::thread([&] {
                zRecord items;
                for (const char* rate : {"25", "50", "60"}) {
                    auto* item = new zRecord("item");
                    item->SetCString(kTitle, rate);
                    items.AddChild(item);
                }
                glass->Lock()->Begin();
                say("rate_init", std::to_string(glass->Init_Popup("rate", items) == id_of("rate")));
                say("rate_by_int", std::to_string(glass->DataToScreen_PopupIntTitle(id_of("rate"), 50)));
                say("rate_int_read", std::to_string(glass->ScreenToData_PopupIntTitle(id_of("rate"), -1)));
                zRecord current;
                const int copied = glass->ScreenToData_CopyCurrentPopupItem(id_of("rate"), current);
                say("rate_copy", std::to_string(copied) + "/" + current.AsCString(kTitle, ""));
                glass->Lock()->End();
            });
            return true;
        });
        script.Add("rate_shown", [&] {
            auto* rate = widget_of<QComboBox>(window, "rate");
            if (!rate || rate->count() != 3 || rate->currentText() != "50") return false;
            join();
            say("sele_after_worker", std::to_string(glass->messages[kSelected]));
            // New items leave the widget filling its view.
            say("rate_fills_view", rate->size() == rate->parentWidget()->size() ? "1" : "0");
            return true;
        });
        // An item without a command runs the pop-up's own.
        script.Add("open_rate", [&] { return openRate(widget_of<QComboBox>(window, "rate")); });
        // This one by the keyboard.
        script.Add("pick_60", [&] { return keys("key Down") && keys("key Return"); });
        script.Add("rate_picked", [&] {
            if (glass->count("cmd_rate") < 1) return false;
            say("rate_record", std::to_string(view_named(window, "rate")->AsInt32(kSelected, -9)));
            return true;
        });

        // Items sharing one command: the one picked stays shown when the
        // glass then changes another setting of the pop-up quietly.
        script.Add("open_shared", [&] { return openShared(widget_of<QComboBox>(window, "shared")); });
        script.Add("pick_swipe", [&] { return click_row(widget_of<QComboBox>(window, "shared"), 2); });
        script.Add("shared_picked", [&] {
            eView* shared = view_named(window, "shared");
            if (glass->count("cmd_shared") < 1 || !shared || shared->AsInt32(kSelected, -9) != 2)
                return false;
            glass->Lock()->Begin();
            shared->SetCString(kTitle, "Swipe", 2);
            glass->Lock()->End();
            return true;
        });
        script.Add("shared_shown", [&] {
            say("shared_after_title", widget_of<QComboBox>(window, "shared")->currentText().toStdString());
            return true;
        });

        // The bin button: a click runs its command; a menu popped up on it
        // by the glass sends the chosen item's command and keeps its own.
        script.Add("click_bin", [&] { return click(widget_of<QAbstractButton>(window, "bin")); });
        script.Add("bin_clicked", [&] { return glass->count("cmd_bin") == 1; });
        script.Add("bin_menu", [&] {
            zRecord items;
            const char* entries[][3] = {{"add_video", "cmd_add_video", ""},
                                        {"---", "", ""},
                                        {"add_picture", "cmd_add_picture", ""},
                                        {"add_blank", "cmd_add_blank", "1"}};
            for (auto& e : entries) {
                auto* item = new zRecord("item");
                item->SetCString(kTitle, e[0]);
                if (*e[1]) item->SetCString(kCommand, e[1]);
                if (*e[2]) item->SetBool(z4CC("dim."), true);
                items.AddChild(item);
            }
            // Once the menu is open: what it shows, then a click on "Add picture".
            auto* poll = new QTimer;
            QObject::connect(poll, &QTimer::timeout, [poll] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu || !menu->isVisible()) return;
                poll->stop();
                std::string shown;
                QAction* target = nullptr;
                for (QAction* a : menu->actions()) {
                    shown += (shown.empty() ? "" : "|") +
                             (a->isSeparator() ? std::string("---") : a->text().toStdString()) +
                             (a->isEnabled() ? "" : "(off)");
                    if (a->text() == "Add picture") target = a;
                }
                say("bin_menu_items", shown);
                if (target) click_at(menu->mapToGlobal(menu->actionGeometry(target).center()));
                poll->deleteLater();
            });
            poll->start(50);
            glass->DoPopupNowOnButton("bin", items, true);
            glass->Lock()->Begin();
            say("bin_command_kept", text_of(view_named(window, "bin"), kCommand));
            say("bin_record", std::to_string(view_named(window, "bin")->AsInt32(kSelected, -9)));
            glass->Lock()->End();
            return true;
        });
        script.Add("bin_chosen", [&] {
            if (glass->count("cmd_add_picture") != 1) return false;
            say("bin_blank_commands", std::to_string(glass->count("cmd_add_blank")));
            return true;
        });

        // The radio group: a click on the third button, then a quiet change from a worker.
        script.Add("click_high", [&] {
            QWidget* box = widget_of<QWidget>(window, "quality");
            auto radios = box ? box->findChildren<QRadioButton*>() : QList<QRadioButton*>();
            return radios.size() == 3 && click(radios[2], 8);
        });
        script.Add("high_picked", [&] {
            if (glass->messages[kValue] < 1) return false;
            say("quality_record", std::to_string(view_named(window, "quality")->AsInt32(kValue, -9)));
            say("valu_before_worker", std::to_string(glass->messages[kValue]));
            worker = std::thread([&] {
                glass->Lock()->Begin();
                view_named(window, "quality")->SetInt32(kValue, 0, 2);
                glass->Lock()->End();
            });
            return true;
        });
        script.Add("low_shown", [&] {
            QWidget* box = widget_of<QWidget>(window, "quality");
            auto radios = box->findChildren<QRadioButton*>();
            if (!radios[0]->isChecked() || radios[2]->isChecked()) return false;
            join();
            say("valu_after_worker", std::to_string(glass->messages[kValue]));
            return true;
        });

        // Text: Return writes it back; so does leaving the field.
        script.Add("click_title", [&] { return click(widget_of<QLineEdit>(window, "title_field")); });
        script.Add("type_title", [&] {
            return keys("key --clearmodifiers End type --delay 30 ' A'") && keys("key Return");
        });
        script.Add("title_returned", [&] {
            if (glass->count("cmd_title") < 1) return false;
            say("title_record", text_of(view_named(window, "title_field"), kText));
            say("text_messages_return", std::to_string(glass->messages[kText]));
            return true;
        });
        script.Add("type_more", [&] { return keys("type --delay 30 'X'"); });
        script.Add("click_secret", [&] { return click(widget_of<QLineEdit>(window, "secret")); });
        script.Add("title_left", [&] {
            if (glass->count("cmd_title") < 2) return false;
            say("title_record_left", text_of(view_named(window, "title_field"), kText));
            return true;
        });
        script.Add("type_secret", [&] { return keys("type --delay 30 'hunter2xyz'") && keys("key Tab"); });
        script.Add("secret_left", [&] {
            if (text_of(view_named(window, "secret"), kText) != "hunter2xyz") return false;
            say("secret_record_ok", "1");
            say("secret_widget_shows", widget_of<QLineEdit>(window, "secret")->displayText().toStdString());
            return true;
        });

        // A whole number of at most three digits: letters never arrive.
        script.Add("click_count", [&] { return click(widget_of<QLineEdit>(window, "count")); });
        script.Add("type_count", [&] { return keys("type --delay 30 '1x2-b34'") && keys("key Return"); });
        script.Add("count_typed", [&] {
            if (text_of(view_named(window, "count"), kText) == "(none)") return false;
            say("count_record", text_of(view_named(window, "count"), kText));
            return true;
        });

        // A continuous field hands on each change as it is typed, and tells when it gains and loses the
        // keyboard, without running its command for that.
        script.Add("click_live", [&] { return click(widget_of<QLineEdit>(window, "live_field")); });
        script.Add("live_focused", [&] {
            // The glass hears of it a moment after the record changed.
            if (view_named(window, "live_field")->AsInt32(kFocus, -1) != 1 || glass->messages[kFocus] < 1)
                return false;
            say("live_focus_messages_in", std::to_string(glass->messages[kFocus]));
            return true;
        });
        script.Add("type_live", [&] { return keys("type --delay 30 'ab'"); });
        script.Add("live_typed", [&] {
            // Each change's command reaches the glass a moment after the record has it.
            if (text_of(view_named(window, "live_field"), kText) != "ab" || glass->count("cmd_live") < 2)
                return false;
            say("live_record_typing", "ab");
            say("live_commands_typing", std::to_string(glass->count("cmd_live")));
            return true;
        });
        script.Add("leave_live", [&] { return click(widget_of<QLineEdit>(window, "count")); });
        script.Add("live_left", [&] {
            if (view_named(window, "live_field")->AsInt32(kFocus, -1) != 0 || glass->messages[kFocus] < 2)
                return false;
            say("live_focus_messages_out", std::to_string(glass->messages[kFocus]));
            say("live_commands_left", std::to_string(glass->count("cmd_live")));
            return true;
        });

        // The combo box: a suggestion picked from its list, then a typed text.
        script.Add("open_server", [&] {
            auto* server = widget_of<QComboBox>(window, "server");
            return openServer(server, server ? server->width() - 8 : 0);
        });
        script.Add("pick_beta", [&] { return click_row(widget_of<QComboBox>(window, "server"), 1); });
        script.Add("beta_picked", [&] {
            if (text_of(view_named(window, "server"), kText) != "beta") return false;
            say("server_picked", "beta");
            return true;
        });
        script.Add("type_server", [&] {
            auto* server = widget_of<QComboBox>(window, "server");
            return click(server, 20) && keys("key ctrl+a") && keys("type --delay 30 'gamma'") &&
                   keys("key Return");
        });
        script.Add("gamma_typed", [&] {
            if (text_of(view_named(window, "server"), kText) != "gamma") return false;
            say("server_typed", "gamma");
            say("server_items_after", std::to_string(widget_of<QComboBox>(window, "server")->count()));
            return true;
        });

        script.AddShot(app, window, shotPath);
        script.diagnose = [&] {
            if (!window || !glass) return;
            for (auto& [id, n] : glass->messages)
                say("messages_" + std::to_string(id), std::to_string(n));
            for (const std::string& c : glass->commands)
                say("command", c);
            for (const char* name : {"title_field", "secret", "server"})
                say(std::string("record_") + name, text_of(view_named(window, name), kText));
            for (const char* name : {"format", "rate", "server"})
                if (auto* combo = widget_of<QComboBox>(window, name))
                    say(std::string("combo_") + name, std::to_string(combo->currentIndex()) + " list " +
                                                          std::to_string(combo->view()->isVisible()));
            if (grImage* shot = window->NativeWindow()->CreateScreenImage()) {
                grImageWriteToFile(shot, grImageFilePNG, shotPath.c_str());
                grImageRelease(shot);
            }
        };
        result = probe::Run(app, script);
        join();
        say("run", std::to_string(result));
    }
    probe::Shutdown();
    return result;
}
