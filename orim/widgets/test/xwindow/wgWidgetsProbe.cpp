// A small application whose one window is built from a GUI description of
// widget views loaded from the widget plug-in module; real clicks and keys
// come through the display server (xdotool) and what the window's glass and
// widgets saw is reported as "key=value" lines.
//
//   widgets_probe RESOURCES_FOLDER SCREENSHOT.png [TRACE_NAME]
//
// TRACE_NAME is the trace file's name under the temporary folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include "appkit/akView.h"
#include "eCommon_cocoa_view.h"
#include "eGlass.h"
#include "eSash.h"
#include "eWindow_desktop.h"
#include "wgProbeSupport.h"
#include "zRecord.h"

namespace {

constexpr unsigned kValue = z4CC("valu");

using probe::Pause;
using probe::ProbeApp;
using probe::say;
using probe::Script;
using probe::view_named;
using probe::widget_of;

// Counts the messages of the check box and the commands that reach the window.
class WidgetsGlass : public probe::CommandGlass {
public:
    void InstallHandlers() override {
        liveID = ViewIDByName("live");
        ObserveView(liveID, kValue);
    }
    bool handle_Default(unsigned, zRecord*, zRecord* child0, zRecord*) override {
        if (!child0 || !child0->ExistsID(kValue)) return false;
        Lock()->Begin();
        lastLive = ScreenToData_Checkbox(liveID, false) ? 1 : 0;
        Lock()->End();
        ++liveMessages;
        return true;
    }
    bool HandleCommand(const char* command) override {
        if (onCommand) onCommand(command);
        return CommandGlass::HandleCommand(command);
    }
    int liveID = 0;
    int liveMessages = 0;
    int lastLive = -1;
    std::function<void(const char*)> onCommand;
};

// A check box takes clicks on its box and label only: aim near its left edge.
bool click(QWidget* widget, bool nearLeft = false) {
    if (!widget) return false;
    const QPoint at = widget->mapToGlobal(QPoint(nearLeft ? 8 : widget->width() / 2, widget->height() / 2));
    const std::string command =
        "xdotool mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1";
    return std::system(command.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s RESOURCES_FOLDER SCREENSHOT\n", argv[0]);
        return 2;
    }
    if (const int failed = probe::Boot(argv[1], argc > 3 ? argv[3] : nullptr)) return failed;
    const std::string shotPath = argv[2];
    int result = 0;
    {
        ProbeApp app;
        Script script;
        eWindow_cocoa* window = nullptr;
        WidgetsGlass* glass = nullptr;
        std::thread worker;
        script.AddOpening(app, "widgets", "widgets_gui", window, [&] { return glass = new WidgetsGlass; });
        script.Add("kinds", [&] {
            for (const char* name : {"heading", "line", "live", "take"}) {
                eView* v = view_named(window, name);
                say(std::string("kind_") + name, v ? v->TypeName() : "none");
            }
            QWidget* take = widget_of<QAbstractButton>(window, "take");
            say("take_size",
                take ? std::to_string(take->width()) + "x" + std::to_string(take->height()) : "none");
            say("take_icon", take && !static_cast<QAbstractButton*>(take)->icon().isNull() ? "1" : "0");
            // Without a size in the description the widget's size hint is the minimum.
            if (take) {
                const QSize hint = take->sizeHint().expandedTo(take->minimumSizeHint());
                const zRect& minMax = view_named(window, "take")->MinMax();
                say("take_min_is_hint",
                    minMax.left == hint.width() && minMax.top == hint.height() ? "1" : "0");
            }
            QLabel* heading = widget_of<QLabel>(window, "heading");
            say("heading_font", heading ? heading->font().family().toStdString() + "/" +
                                              std::to_string(heading->font().pixelSize())
                                        : "none");
            say("heading_centred", heading && (heading->alignment() & Qt::AlignHCenter) ? "1" : "0");
            return true;
        });
        // A text that wraps in a column narrower than its one line: fitted, it keeps the column's
        // width and is as tall as the label's lines there, and the button under it moves down.
        script.Add("fit_sentence", [&] {
            glass->Lock()->Begin();
            say("fit", std::to_string(eCommon_cocoa_view::FitHeightToTitle(view_named(window, "sentence"))));
            glass->Lock()->End();
            return true;
        });
        script.Add("sentence_fitted", [&] {
            auto* label = widget_of<QLabel>(window, "sentence");
            eView* sentence = view_named(window, "sentence");
            if (!label || label->height() != sentence->Height()) return false;
            const int lines = label->heightForWidth(label->width());
            say("sentence_width", std::to_string(label->width()));
            say("sentence_wraps", lines > QFontMetrics(label->font()).height() ? "1" : "0");
            say("sentence_holds", label->height() >= lines ? "1" : "0");
            say("under_below",
                view_named(window, "under")->Frame().top > sentence->Frame().bottom ? "1" : "0");
            return true;
        });
        // A click on the check box: the record, the glass and the box's command.
        script.Add("click_live", [&] { return click(widget_of<QAbstractButton>(window, "live"), true); });
        script.Add("live_clicked", [&] {
            if (glass->liveMessages < 1 || glass->count("cmd_live_changed") < 1) return false;
            say("live_record", std::to_string(view_named(window, "live")->AsInt32(kValue, -1)));
            say("live_glass", std::to_string(glass->lastLive));
            return true;
        });
        // A worker turns it off again, quietly, under the window's lock.
        script.Add("worker", [&] {
            say("messages_before", std::to_string(glass->liveMessages));
            worker = std::thread([&] {
                glass->Lock()->Begin();
                glass->DataToScreen_Checkbox(glass->liveID, false);
                glass->Lock()->End();
            });
            return true;
        });
        Pause afterWorker(400);
        script.Add("worker_shown", [&] {
            auto* box = widget_of<QAbstractButton>(window, "live");
            if (!box || box->isChecked()) return false;
            if (worker.joinable()) worker.join();
            return afterWorker();
        });
        script.Add("worker_report", [&] {
            say("messages_after", std::to_string(glass->liveMessages));
            say("live_commands", std::to_string(glass->count("cmd_live_changed")));
            return true;
        });
        // Buttons: a click and the Return key run the command; the ghosted one ignores the click.
        script.Add("click_take", [&] { return click(widget_of<QAbstractButton>(window, "take")); });
        script.Add("take_ran", [&] { return glass->count("cmd_take") == 1; });
        script.Add("return_key", [&] { return std::system("xdotool key Return") == 0; });
        script.Add("return_ran", [&] { return glass->count("cmd_take") == 2; });
        script.Add("click_cut", [&] { return click(widget_of<QAbstractButton>(window, "cut")); });
        script.Add("click_flat", [&] { return click(widget_of<QAbstractButton>(window, "flat")); });
        script.Add("flat_ran", [&] {
            if (glass->count("cmd_flat") != 1) return false;
            say("cut_commands", std::to_string(glass->count("cmd_cut")));
            say("cut_enabled", widget_of<QAbstractButton>(window, "cut")->isEnabled() ? "1" : "0");
            return true;
        });
        // A two-state button: "alt" shows the other title; without another icon it keeps its own.
        script.Add("toggle_titles", [&] {
            auto* toggle = widget_of<QAbstractButton>(window, "toggle");
            if (!toggle) return false;
            say("toggle_off_title", toggle->text().toStdString());
            glass->Lock()->Begin();
            view_named(window, "toggle")->SetBool(z4CC("alt."), true, 2);
            glass->Lock()->End();
            return true;
        });
        script.Add("toggle_on", [&] {
            auto* toggle = widget_of<QAbstractButton>(window, "toggle");
            if (toggle->text().toStdString() != "Stop Recording") return false;
            say("toggle_on_title", toggle->text().toStdString());
            say("toggle_on_icon", toggle->icon().isNull() ? "0" : "1");
            glass->Lock()->Begin();
            view_named(window, "toggle")->SetBool(z4CC("alt."), false, 2);
            glass->Lock()->End();
            return true;
        });
        script.Add("toggle_off_again", [&] {
            auto* toggle = widget_of<QAbstractButton>(window, "toggle");
            if (toggle->text().toStdString() != "Start Recording") return false;
            say("toggle_icon_back", toggle->icon().isNull() ? "0" : "1");
            return true;
        });
        // Hidden through the glass: the widget goes with its view.
        script.Add("hide_record", [&] {
            glass->Lock()->Begin();
            glass->DataToScreen_SetVisibility(glass->ViewIDByName("record"), false);
            glass->Lock()->End();
            return true;
        });
        script.Add("record_hidden", [&] {
            QWidget* box = widget_of<QAbstractButton>(window, "record");
            return box && !box->isVisible();
        });
        script.Add("show_record", [&] {
            say("record_hidden", "1");
            glass->Lock()->Begin();
            glass->DataToScreen_SetVisibility(glass->ViewIDByName("record"), true);
            glass->Lock()->End();
            return true;
        });
        script.Add("record_shown", [&] {
            QWidget* box = widget_of<QAbstractButton>(window, "record");
            return box && box->isVisible();
        });
        // A toggle button: a click puts it down and writes 'valu' 1 before its command runs, the next
        // brings it up with 'valu' 0; a quiet change of 'valu' shows.
        const auto muteValue = [&] {
            glass->Lock()->Begin();
            const int value = view_named(window, "mute")->AsInt32(kValue, -1);
            glass->Lock()->End();
            return value;
        };
        int valueAtCommand = -1;
        script.Add("click_mute", [&] {
            glass->onCommand = [&](const char* command) {
                if (std::string(command) == "cmd_mute")
                    valueAtCommand = view_named(window, "mute")->AsInt32(kValue, -1);
            };
            return click(widget_of<QAbstractButton>(window, "mute"));
        });
        script.Add("mute_down", [&] {
            if (glass->count("cmd_mute") != 1) return false;
            say("mute_value", std::to_string(muteValue()));
            say("mute_value_at_command", std::to_string(valueAtCommand));
            say("mute_checked", widget_of<QAbstractButton>(window, "mute")->isChecked() ? "1" : "0");
            return true;
        });
        script.Add("click_mute_again", [&] { return click(widget_of<QAbstractButton>(window, "mute")); });
        script.Add("mute_up", [&] {
            if (glass->count("cmd_mute") != 2) return false;
            say("mute_value_again", std::to_string(muteValue()));
            say("mute_checked_again", widget_of<QAbstractButton>(window, "mute")->isChecked() ? "1" : "0");
            glass->Lock()->Begin();
            view_named(window, "mute")->SetInt32(kValue, 1, 2);
            glass->Lock()->End();
            return true;
        });
        script.Add("mute_shown_down",
                   [&] { return widget_of<QAbstractButton>(window, "mute")->isChecked(); });
        script.AddShot(app, window, shotPath);
        script.diagnose = [&] {
            if (!window || !glass) return;
            say("live_messages", std::to_string(glass->liveMessages));
            say("live_record", std::to_string(view_named(window, "live")->AsInt32(kValue, -1)));
            auto* box = widget_of<QAbstractButton>(window, "live");
            say("live_checked", box ? std::to_string(box->isChecked()) : "none");
            if (box) {
                const QPoint g = box->mapToGlobal(QPoint(0, 0));
                say("live_geometry", std::to_string(g.x()) + "," + std::to_string(g.y()) + " " +
                                         std::to_string(box->width()) + "x" + std::to_string(box->height()) +
                                         " visible=" + std::to_string(box->isVisible()) +
                                         " enabled=" + std::to_string(box->isEnabled()));
                const QPoint h = box->parentWidget()->mapToGlobal(QPoint(0, 0));
                say("host_geometry", std::to_string(h.x()) + "," + std::to_string(h.y()) + " " +
                                         std::to_string(box->parentWidget()->width()) + "x" +
                                         std::to_string(box->parentWidget()->height()));
            }
            for (const std::string& c : glass->commands)
                say("command", c);
        };
        result = probe::Run(app, script);
        if (worker.joinable()) worker.join();
        say("run", std::to_string(result));
    }
    probe::Shutdown();
    return result;
}
