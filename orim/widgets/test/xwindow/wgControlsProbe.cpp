// A small application whose one window holds the value, meter, range and
// container widget views of the widget plug-in module. Real drags, wheel
// turns, clicks and keys come through the display server (xdotool); what
// the glass, the records and the widgets saw is reported as "key=value" lines.
//
//   controls_probe RESOURCES_FOLDER SCREENSHOT.png
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QWidget>

#include "appkit/akView.h"
#include "bDecibelConverter.h"
#include "eCommon_cocoa_view.h"
#include "eDataGlass.h"
#include "eGlass.h"
#include "eSash.h"
#include "eScrollView_pi.h"
#include "eTabView_pi.h"
#include "eWindow_desktop.h"
#include "ewAudioMeter_XI.h"
#include "ewRangeSlider_XI.h"
#include "ewTransport_XI.h"
#include "zObserverRouterBase.h"
#include "zGUIAccessor.h"
#include "wgProbeSupport.h"
#include "zRecord.h"

namespace {

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kDecibels = z4CC("dBvl");
constexpr unsigned kTrackBegin = z4CC("trkB");
constexpr unsigned kTrackEnd = z4CC("trkE");
constexpr unsigned kSelectedMin = z4CC("sMIN");
constexpr unsigned kSelectedMax = z4CC("sMAX");
constexpr unsigned kCurrentTab = z4CC("cTab");
// The meter repaints at most once in this many milliseconds.
constexpr int ewFrameMs = 16;

using probe::Pause;
using probe::ProbeApp;
using probe::say;
using probe::Script;

std::string num(double v) {
    char text[64];
    snprintf(text, sizeof text, "%.6g", v);
    return text;
}

class ControlsGlass;

// Counts one kind of message of one view.
class Count : public zObserverRouterBase {
public:
    Count(std::map<std::string, int>& counts, std::string key) : fCounts(counts), fKey(std::move(key)) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        ++fCounts[fKey];
        return true;
    }

private:
    std::map<std::string, int>& fCounts;
    std::string fKey;
};

class ControlsGlass : public eGlass {
public:
    void InstallHandlers() override {
        const std::pair<const char*, unsigned> watched[] = {
            {"level", kValue},    {"level", kTrackBegin},  {"level", kTrackEnd},    {"stepped", kValue},
            {"tall", kValue},     {"volume", kDecibels},   {"volume", kTrackBegin}, {"volume", kTrackEnd},
            {"media", kValue},    {"media", kSelectedMin}, {"media", kSelectedMax}, {"media", kTrackBegin},
            {"media", kTrackEnd}, {"tabs", kCurrentTab},
        };
        for (const auto& [view, variable] : watched) {
            const char id[5] = {char(variable >> 24), char(variable >> 16), char(variable >> 8),
                                char(variable), 0};
            AddViewHandler(new Count(counts, std::string(view) + "." + id), view, variable);
        }
    }
    bool HandleCommand(const char* command) override {
        ++counts[std::string("command.") + (command ? command : "")];
        return true;
    }
    int count(const std::string& key) { return counts[key]; }
    std::map<std::string, int> counts;
};

// A scale of its own: -60 dB at the bottom, +6 dB at the top, linear between.
class LinearScale : public bDecibelConverter {
public:
    float SliderToDecibel(float s) override { return -60.0f + 66.0f * s; }
    float DecibelToSlider(float d) override { return (d + 60.0f) / 66.0f; }
};

bool xdo(const std::string& args) {
    return std::system(("xdotool " + args).c_str()) == 0;
}

std::string at(const QPoint& p) {
    return std::to_string(p.x()) + " " + std::to_string(p.y());
}

// A press at one point, moves through the others, a release at the last.
bool drag(const std::vector<QPoint>& points) {
    std::string args = "mousemove --sync " + at(points.front()) + " mousedown 1";
    for (size_t i = 1; i < points.size(); ++i)
        args += " sleep 0.05 mousemove --sync " + at(points[i]);
    return xdo(args + " sleep 0.05 mouseup 1");
}

bool click_at(const QPoint& p) {
    return xdo("mousemove --sync " + at(p) + " click 1");
}

// The middle of a slider's knob, on the screen.
QPoint knob_of(QSlider* slider) {
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->sliderPosition();
    opt.sliderValue = slider->value();
    opt.singleStep = slider->singleStep();
    opt.pageStep = slider->pageStep();
    opt.tickPosition = slider->tickPosition();
    opt.upsideDown =
        slider->orientation() == Qt::Vertical ? !slider->invertedAppearance() : slider->invertedAppearance();
    opt.subControls = QStyle::SC_All;
    const QRect knob =
        slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
    return slider->mapToGlobal(knob.center());
}

template <class W> W* only() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* found = dynamic_cast<W*>(w)) return found;
    return nullptr;
}

QScrollBar* bar_of(Qt::Orientation orientation) {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* bar = dynamic_cast<QScrollBar*>(w); bar && bar->orientation() == orientation) return bar;
    return nullptr;
}

// The middle of a scroll bar's knob, on the screen.
QPoint knob_of(QScrollBar* bar) {
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.pageStep = bar->pageStep();
    opt.singleStep = bar->singleStep();
    opt.subControls = QStyle::SC_All;
    const QRect knob =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
    return bar->mapToGlobal(knob.center());
}

// Property widgets built at run time: reads the slider back on every change.
class PropertiesGlass : public eDynamicGlass {
public:
    using eDynamicGlass::eDynamicGlass;
    void ScreenToData() override {
        ++reads;
        last = ScreenToData_Slider(ViewIDByName("gain"), -1);
    }
    int reads = 0;
    float last = -1;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s RESOURCES_FOLDER SCREENSHOT\n", argv[0]);
        return 2;
    }
    if (const int failed = probe::Boot(argv[1], nullptr)) return failed;
    const std::string shotPath = argv[2];
    int result = 0;
    ewAudioMeter_XI* meter = nullptr;
    ewRangeSlider_XI* range = nullptr;
    auto* scale = new LinearScale;
    {
        ProbeApp app;
        Script script;
        eWindow_cocoa* window = nullptr;
        ControlsGlass* glass = nullptr;
        std::thread worker;
        Pause pause(300);

        auto view = [&](const char* name) { return window->Sash()->ViewFindByName(name); };
        auto id = [&](const char* name) { return glass->ViewIDByName(name); };
        // The Qt widget inside a widget view's host.
        auto widget = [&](const char* name) -> QWidget* {
            auto* v = dynamic_cast<eCommon_cocoa_view*>(view(name));
            akView* host = v ? v->CocoaView() : nullptr;
            return host ? host->Widget()->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly)
                        : nullptr;
        };
        auto slider = [&](const char* name) { return static_cast<QSlider*>(widget(name)); };
        auto value = [&](const char* name, unsigned variable) {
            glass->Lock()->Begin();
            const double v = view(name)->AsDouble(variable, -12345);
            glass->Lock()->End();
            return v;
        };
        auto under_lock = [&](std::function<void()> change) {
            glass->Lock()->Begin();
            change();
            glass->Lock()->End();
        };
        auto later = [&](std::function<void()> work) {
            if (worker.joinable()) worker.join();
            worker = std::thread(std::move(work));
        };

        script.AddOpening(app, "controls", "controls_gui", window, [&] { return glass = new ControlsGlass; });
        script.Add("kinds", [&] {
            for (const char* name : {"level", "volume", "meter", "media", "done", "tabs", "scroller"})
                say(std::string("kind_") + name, view(name) ? view(name)->TypeName() : "none");
            say("level_position", std::to_string(slider("level")->value()));
            say("tall_vertical", slider("tall")->orientation() == Qt::Vertical ? "1" : "0");
            return true;
        });

        // ---- sliders: a drag to the end, the keyboard, the wheel, a quiet set
        script.Add("drag_level", [&] {
            QSlider* s = slider("level");
            const QPoint from = knob_of(s);
            const QPoint end = s->mapToGlobal(QPoint(s->width() + 40, s->height() / 2));
            return drag({from, from + QPoint(30, 0), end});
        });
        script.Add("level_dragged", [&] {
            if (glass->count("level.trkE") < 1) return false;
            say("level_after_drag", num(value("level", kValue)));
            say("level_drag_messages", glass->count("level.valu") > 0 ? "1" : "0");
            say("level_track", std::to_string(glass->count("level.trkB")) + "/" +
                                   std::to_string(glass->count("level.trkE")));
            say("level_commands", glass->count("command.cmd_level") > 0 ? "1" : "0");
            return true;
        });
        script.Add("home_key", [&] { return xdo("key Home"); });
        script.Add("home_done", [&] {
            if (value("level", kValue) != 0) return false;
            say("level_after_home", "0");
            return true;
        });
        script.Add("wheel_level", [&] {
            QSlider* s = slider("level");
            return xdo("mousemove --sync " + at(s->mapToGlobal(QPoint(s->width() / 2, s->height() / 2))) +
                       " click 4");
        });
        script.Add("wheel_done", [&] {
            if (!(value("level", kValue) > 0)) return false;
            say("level_wheel_up", "1");
            return true;
        });
        script.Add("quiet_level", [&] {
            const int before = glass->count("level.valu");
            under_lock([&] { glass->DataToScreen_Slider(id("level"), 7.5f); });
            say("level_quiet_position", std::to_string(slider("level")->value()));
            say("level_quiet_messages", std::to_string(glass->count("level.valu") - before));
            return true;
        });

        // A slider that writes only when let go snaps to its marks.
        QPoint steppedEnd;
        script.Add("press_stepped", [&] {
            QSlider* s = slider("stepped");
            const QPoint from = knob_of(s);
            steppedEnd = s->mapToGlobal(QPoint(s->width() * 6 / 10, s->height() / 2));
            return xdo("mousemove --sync " + at(from) + " mousedown 1 sleep 0.05 mousemove --sync " +
                       at(from + QPoint(20, 0)) + " sleep 0.05 mousemove --sync " + at(steppedEnd));
        });
        script.Add("stepped_held", [&] {
            if (!pause()) return false;
            say("stepped_during_drag", num(value("stepped", kValue)));
            say("stepped_messages_during_drag", std::to_string(glass->count("stepped.valu")));
            return xdo("mouseup 1");
        });
        script.Add("stepped_released", [&] {
            if (glass->count("stepped.valu") < 1) return false;
            const double v = value("stepped", kValue);
            say("stepped_after_release", num(v));
            say("stepped_on_mark", std::fabs(v * 4 - std::round(v * 4)) < 1e-6 && v > 0 ? "1" : "0");
            return true;
        });
        script.Add("drag_tall", [&] {
            QSlider* s = slider("tall");
            const QPoint from = knob_of(s);
            return drag({from, from - QPoint(0, 20), s->mapToGlobal(QPoint(s->width() / 2, -40))});
        });
        script.Add("tall_dragged", [&] {
            if (value("tall", kValue) != 1) return false;
            say("tall_after_drag", "1");
            return true;
        });

        // ---- the volume slider on a caller's decibel scale
        ewTransport_XI* transport = nullptr;
        script.Add("transport_scale", [&] {
            void* out = nullptr;
            say("transport_interface",
                std::to_string(view("volume")->QueryInterface(ewTransport_XI::kName, &out)));
            transport = static_cast<ewTransport_XI*>(out);
            if (!transport) return true;
            transport->SetDecibelConverter(scale);
            say("scale_refs_held", std::to_string(scale->RefCount()));
            under_lock([&] { view("volume")->SetFloat(kDecibels, 0.0f, 2); });
            say("volume_position_0db", std::to_string(slider("volume")->value()));
            return true;
        });
        script.Add("drag_volume", [&] {
            QSlider* s = slider("volume");
            const QPoint from = knob_of(s);
            return drag(
                {from, from + QPoint(0, 20), s->mapToGlobal(QPoint(s->width() / 2, s->height() + 40))});
        });
        script.Add("volume_dragged", [&] {
            if (glass->count("volume.trkE") < 1) return false;
            say("volume_after_drag", num(value("volume", kDecibels)));
            say("volume_messages", glass->count("volume.dBvl") > 0 ? "1" : "0");
            say("volume_track", std::to_string(glass->count("volume.trkB")) + "/" +
                                    std::to_string(glass->count("volume.trkE")));
            // Back to the standard scale: the caller's converter is let go.
            transport->SetDecibelConverter(nullptr);
            say("scale_refs_after", std::to_string(scale->RefCount()));
            under_lock([&] { view("volume")->SetFloat(kDecibels, 0.0f, 2); });
            say("volume_position_0db_standard", std::to_string(slider("volume")->value()));
            return true;
        });
        script.Add("drag_volume_down", [&] {
            QSlider* s = slider("volume");
            const QPoint from = knob_of(s);
            return drag(
                {from, from + QPoint(0, 20), s->mapToGlobal(QPoint(s->width() / 2, s->height() + 40))});
        });
        script.Add("volume_floor", [&] {
            if (glass->count("volume.trkE") < 2) return false;
            say("volume_floor", num(value("volume", kDecibels)));
            transport->Release();
            // Above 0 dB one step of the travel covers 5.4 times as many decibels.
            under_lock([&] { view("volume")->SetFloat(kDecibels, 5.4f, 2); });
            say("volume_position_5_4db", std::to_string(slider("volume")->value()));
            return true;
        });
        script.Add("drag_volume_up", [&] {
            QSlider* s = slider("volume");
            const QPoint from = knob_of(s);
            return drag({from, from - QPoint(0, 20), s->mapToGlobal(QPoint(s->width() / 2, -40))});
        });
        script.Add("volume_top", [&] {
            if (glass->count("volume.trkE") < 3) return false;
            const double top = value("volume", kDecibels);
            say("volume_top", num(top));
            say("volume_top_is_6db", std::fabs(top - 20 * std::log10(1 / 0.88) * 5.4) < 1e-3 ? "1" : "0");
            return true;
        });

        // ---- the meter: a flood of levels from a worker
        int paintsBefore = 0;
        QElapsedTimer flood;
        script.Add("meter_flood", [&] {
            void* out = nullptr;
            say("meter_interface",
                std::to_string(view("meter")->QueryInterface(ewAudioMeter_XI::kName, &out)));
            meter = static_cast<ewAudioMeter_XI*>(out);
            if (!meter) return true;
            meter->Reset();
            paintsBefore = widget("meter")->property("paints").toInt();
            flood.start();
            // Levels as fast as a thread can send them, for a good many frames.
            later([&] {
                QElapsedTimer sending;
                sending.start();
                for (int i = 0; sending.elapsed() < 400; ++i)
                    meter->SetLevel(i == 10000, float(i % 100) / 100.0f);
                meter->SetLevel(false, 0.5f);
            });
            return true;
        });
        script.Add("meter_shown", [&] {
            QWidget* w = widget("meter");
            if (!meter || w->property("painted_level").toDouble() != 0.5 ||
                !w->property("painted_clip").toBool())
                return false;
            if (worker.joinable()) worker.join();
            return pause();
        });
        script.Add("meter_report", [&] {
            QWidget* w = widget("meter");
            const qint64 ms = flood.elapsed();
            const int paints = w->property("paints").toInt() - paintsBefore;
            // At least the last level is painted; a busy machine may paint no more
            // than that, an idle one never more than once a frame.
            say("meter_paints_within_frames", paints >= 1 && paints <= ms / ewFrameMs + 2 ? "1" : "0");
            say("meter_paints", std::to_string(paints) + " in " + std::to_string(ms) + " ms");
            say("meter_peak", num(w->property("painted_peak").toDouble()));
            return click_at(w->mapToGlobal(QPoint(w->width() / 2, w->height() / 2)));
        });
        script.Add("meter_clicked", [&] {
            if (widget("meter")->property("painted_clip").toBool()) return false;
            say("meter_clip_after_click", "0");
            later([&] { meter->SetLevel(true, 1.7f); });
            return true;
        });
        script.Add("meter_high", [&] {
            QWidget* w = widget("meter");
            if (w->property("painted_level").toDouble() != 1.0 || !w->property("painted_clip").toBool())
                return false;
            say("meter_high_clamped", "1");
            later([&] { meter->SetLevel(false, -85714.0f); });
            return true;
        });
        script.Add("meter_low", [&] {
            if (widget("meter")->property("painted_level").toDouble() != 0.0) return false;
            say("meter_low_clamped", "1");
            later([&] { meter->Reset(); });
            return true;
        });
        script.Add("meter_reset", [&] {
            QWidget* w = widget("meter");
            if (w->property("painted_peak").toDouble() != 0.0 || w->property("painted_clip").toBool())
                return false;
            say("meter_reset", "1");
            return true;
        });

        // ---- the range slider: quiet and reported sets, mark and head drags, modes, keys
        auto range_x = [&](double v) {
            QWidget* w = widget("media");
            return w->mapToGlobal(QPoint(int(std::lround(7 + (w->width() - 14) * v / 10e6)), 0)).x();
        };
        auto range_y = [&](bool marks) {
            QWidget* w = widget("media");
            return w->mapToGlobal(QPoint(0, marks ? w->height() * 3 / 4 : 3)).y();
        };
        script.Add("range_set", [&] {
            void* out = nullptr;
            say("range_interface",
                std::to_string(view("media")->QueryInterface(ewRangeSlider_XI::kName, &out)));
            range = static_cast<ewRangeSlider_XI*>(out);
            if (!range) return true;
            under_lock([&] {
                range->SetMin(0, 1);
                range->SetMax(10e6, 1);
                range->SetSelectedMin(2e6, 1);
                range->SetSelectedMax(8e6, 1);
                range->SetValue(5e6, 1);
            });
            say("range_quiet_messages",
                std::to_string(glass->count("media.valu") + glass->count("media.sMIN") +
                               glass->count("media.sMAX")));
            say("range_read", num(range->Min()) + "," + num(range->Max()) + "," + num(range->SelectedMin()) +
                                  "," + num(range->SelectedMax()) + "," + num(range->Value()));
            under_lock([&] { range->SetValue(3e6, 0); });
            return true;
        });
        script.Add("range_reported", [&] {
            if (glass->count("media.valu") < 1) return false;
            say("range_reported_messages", std::to_string(glass->count("media.valu")));
            return true;
        });
        script.Add("drag_out_mark", [&] {
            const int y = range_y(true);
            return drag({QPoint(range_x(8e6), y), QPoint(range_x(9e6), y), QPoint(range_x(12e6), y)});
        });
        script.Add("out_dragged", [&] {
            if (glass->count("media.trkE") < 1) return false;
            say("range_out_after_drag", num(range->SelectedMax()));
            say("range_head_after_out_drag", num(range->Value()));
            say("range_track", std::to_string(glass->count("media.trkB")) + "/" +
                                   std::to_string(glass->count("media.trkE")));
            under_lock([&] { range->SetLockToSelection(1); });
            return true;
        });
        script.Add("drag_locked_head", [&] {
            const int y = range_y(false);
            const int left = std::max(0, widget("media")->mapToGlobal(QPoint(0, 0)).x() - 3);
            return drag({QPoint(range_x(3e6), y), QPoint(range_x(2.5e6), y), QPoint(left, y)});
        });
        script.Add("locked_head_dragged", [&] {
            if (glass->count("media.trkE") < 2) return false;
            say("range_locked_head", num(range->Value()));
            under_lock([&] { range->SetLockToSelection(0); });
            return xdo("key Right");
        });
        script.Add("range_key", [&] {
            if (range->Value() == 2e6) return false;
            say("range_after_right_key", num(range->Value()));
            under_lock([&] { range->SetHeadTracksSelection(1); });
            return true;
        });
        script.Add("drag_in_mark", [&] {
            const int y = range_y(true);
            return drag({QPoint(range_x(2e6), y), QPoint(range_x(3e6), y), QPoint(range_x(4e6), y)});
        });
        script.Add("in_dragged", [&] {
            if (glass->count("media.trkE") < 3) return false;
            const double in = range->SelectedMin();
            say("range_in_near_4s", std::fabs(in - 4e6) <= 0.1e6 ? "1" : "0");
            say("range_head_follows_in", range->Value() == in ? "1" : "0");
            say("range_in_messages", glass->count("media.sMIN") > 0 ? "1" : "0");
            return true;
        });

        // ---- a slider the dynamic glass builds: its range and value come from the glass
        PropertiesGlass* properties = nullptr;
        script.Add("properties", [&] {
            properties = new PropertiesGlass(*app.Purse());
            window->EmbedGlass(properties);
            zRecord widgets;
            zGUIAccessor(widgets).SetSlider("gain", "Gain", 2, 4, 3);
            properties->DynGUI_build(*app.Phoenix(), *view("props"), widgets);
            QSlider* gain = view("gain") ? slider("gain") : nullptr;
            say("gain_slider", gain ? "1" : "0");
            if (!gain) return true;
            // The parameter's range as a fraction: 3 of 2..4 is half-way along.
            say("gain_position", std::to_string(gain->value()));
            return true;
        });
        script.Add("drag_gain", [&] {
            QSlider* s = slider("gain");
            const QPoint from = knob_of(s);
            return drag(
                {from, from + QPoint(30, 0), s->mapToGlobal(QPoint(s->width() + 40, s->height() / 2))});
        });
        script.Add("gain_dragged", [&] {
            if (properties->last != 1) return false;
            say("gain_read_back", num(properties->last));
            return true;
        });

        // ---- progress bars, changed from a worker
        script.Add("progress", [&] {
            auto* done = static_cast<QProgressBar*>(widget("done"));
            auto* busy = static_cast<QProgressBar*>(widget("busy"));
            say("done_value", std::to_string(done->value()) + "/" + std::to_string(done->maximum()));
            say("busy_indeterminate", busy->minimum() == 0 && busy->maximum() == 0 ? "1" : "0");
            later([&] {
                under_lock([&] {
                    view("done")->SetFloat(kValue, 0.75f);
                    view("busy")->SetFloat(kValue, 0.5f);
                    view("busy")->SetBool("indeterminate", false);
                });
            });
            return true;
        });
        script.Add("progress_changed", [&] {
            auto* done = static_cast<QProgressBar*>(widget("done"));
            auto* busy = static_cast<QProgressBar*>(widget("busy"));
            if (done->value() != 750 || busy->maximum() == 0) return false;
            // A queue meter with nothing to measure (its empty value) is empty; level 3 of 5 fills it to 600.
            auto* queue = static_cast<QProgressBar*>(widget("queue"));
            say("queue_idle", std::to_string(queue->value()));
            under_lock([&] { view("queue")->SetInt32(kValue, 3); });
            say("queue_level_3", std::to_string(queue->value()));
            under_lock([&] { view("queue")->SetInt32(kValue, 6); });
            say("queue_idle_again", std::to_string(queue->value()));
            say("busy_determinate_value",
                std::to_string(busy->value()) + "/" + std::to_string(busy->maximum()));
            return true;
        });

        // ---- tabs
        script.Add("tabs", [&] {
            QTabBar* bar = only<QTabBar>();
            say("tab_count", bar ? std::to_string(bar->count()) : "none");
            if (!bar) return true;
            say("tab_titles", bar->tabText(0).toStdString() + "," + bar->tabText(1).toStdString());
            say("tab_a_shown", widget("in_a")->isVisible() ? "1" : "0");
            say("tab_b_shown", widget("in_b")->isVisible() ? "1" : "0");
            const int barBottom = bar->mapTo(bar->window(), QPoint(0, bar->height())).y();
            const int contentTop = widget("in_a")->mapTo(bar->window(), QPoint(0, 0)).y();
            say("tab_content_below_bar", contentTop >= barBottom ? "1" : "0");
            return click_at(bar->mapToGlobal(bar->tabRect(1).center()));
        });
        script.Add("tab_clicked", [&] {
            if (value("tabs", kCurrentTab) != 1 || glass->count("tabs.cTab") < 1) return false;
            say("tab_messages", std::to_string(glass->count("tabs.cTab")));
            say("tab_b_shown_after_click", widget("in_b")->isVisible() ? "1" : "0");
            say("tab_a_shown_after_click", widget("in_a")->isVisible() ? "1" : "0");
            auto* tabs = dynamic_cast<eTabView_pi*>(view("tabs"));
            under_lock([&] { tabs->SetCurrentTab(0); });
            say("tab_bar_follows_record", only<QTabBar>()->currentIndex() == 0 ? "1" : "0");
            say("tab_a_shown_after_set", widget("in_a")->isVisible() ? "1" : "0");
            under_lock([&] { tabs->SetUserCanSeeTab(0, false); });
            QTabBar* bar = only<QTabBar>();
            say("tabs_after_hiding_first",
                std::to_string(bar->count()) + ":" + bar->tabText(0).toStdString() + ":" +
                    std::to_string(tabs->CurrentTab()) + ":" + std::to_string(bar->currentIndex()));
            // A worker offers the first tab again: the bar follows on the main thread.
            later([&, tabs] { under_lock([&] { tabs->SetUserCanSeeTab(0, true); }); });
            return true;
        });
        script.Add("tab_offered_again", [&] {
            QTabBar* bar = only<QTabBar>();
            if (bar->count() != 2) return false;
            say("tabs_after_worker",
                std::to_string(bar->count()) + ":" + std::to_string(bar->currentIndex()));
            return true;
        });

        // ---- the scroll view: wheel, bar drag, clipping
        int row0Top = 0;
        auto scroll_y = [&] { return dynamic_cast<eScrollView_pi*>(view("scroller"))->ScrollY(); };
        auto row_top = [&](const char* row) { return widget(row)->mapToGlobal(QPoint(0, 0)).y(); };
        script.Add("scroll_wheel", [&] {
            row0Top = row_top("row0");
            say("row7_clipped", widget("row7")->visibleRegion().isEmpty() ? "1" : "0");
            QScrollBar* bar = bar_of(Qt::Vertical);
            say("scroll_bar", bar && bar->isVisible() && bar->maximum() > 0 ? "1" : "0");
            QWidget* list = widget("row3");
            return xdo("mousemove --sync " + at(list->mapToGlobal(QPoint(40, 5))) + " click 5");
        });
        script.Add("scroll_wheeled", [&] {
            if (scroll_y() >= 0) return false;
            say("wheel_scroll", std::to_string(scroll_y()));
            say("row_moved_with_scroll", row_top("row0") - row0Top == scroll_y() ? "1" : "0");
            say("bar_follows_wheel", bar_of(Qt::Vertical)->value() == -scroll_y() ? "1" : "0");
            return true;
        });
        script.Add("drag_scroll_bar", [&] {
            QScrollBar* bar = bar_of(Qt::Vertical);
            const QPoint from = knob_of(bar);
            return drag(
                {from, from + QPoint(0, 10), bar->mapToGlobal(QPoint(bar->width() / 2, bar->height() + 60))});
        });
        script.Add("scroll_bar_dragged", [&] {
            QScrollBar* bar = bar_of(Qt::Vertical);
            if (bar->value() != bar->maximum()) return false;
            eView* list = view("list");
            const eView* scroller = view("scroller");
            zRect visible;
            dynamic_cast<eScrollView_pi*>(view("scroller"))->visible_rect(scroller->Frame(), visible);
            say("scroll_end_meets_visible_end", list->Frame().bottom == visible.bottom ? "1" : "0");
            say("row7_shown_at_end", !widget("row7")->visibleRegion().isEmpty() ? "1" : "0");
            return xdo("mousemove --sync " + at(widget("row5")->mapToGlobal(QPoint(40, 5))) +
                       " click --repeat 12 --delay 30 4");
        });
        script.Add("scrolled_back", [&] {
            if (scroll_y() != 0) return false;
            say("wheel_back_to_top", "1");
            say("row0_back", row_top("row0") == row0Top ? "1" : "0");
            // A worker scrolls to the end: the bar and the rows follow on the main thread.
            later([&] {
                under_lock([&] {
                    auto* scroller = dynamic_cast<eScrollView_pi*>(view("scroller"));
                    zRect visible;
                    scroller->visible_rect(scroller->Frame(), visible);
                    scroller->ScrollTo(0,
                                       visible.bottom - view("list")->Frame().bottom + scroller->ScrollY());
                });
            });
            return true;
        });
        script.Add("worker_scrolled", [&] {
            QScrollBar* bar = bar_of(Qt::Vertical);
            // The bar and the rows are moved by separate events: a busy loop may show one first.
            if (bar->value() != bar->maximum() || scroll_y() == 0 || row_top("row0") - row0Top != scroll_y())
                return false;
            say("worker_scroll_rows_follow", "1");
            return true;
        });
        // Sideways: the wheel of a view that only scrolls sideways, then its bar.
        auto scroll_x = [&] { return dynamic_cast<eScrollView_pi*>(view("wide"))->ScrollX(); };
        script.Add("wheel_wide", [&] {
            say("wide_bar", bar_of(Qt::Horizontal) && bar_of(Qt::Horizontal)->maximum() > 0 ? "1" : "0");
            return xdo("mousemove --sync " + at(widget("col1")->mapToGlobal(QPoint(20, 5))) + " click 5");
        });
        script.Add("wide_wheeled", [&] {
            if (scroll_x() >= 0) return false;
            say("wide_wheel_scroll", std::to_string(scroll_x()));
            QScrollBar* bar = bar_of(Qt::Horizontal);
            const QPoint from = knob_of(bar);
            return drag(
                {from, from + QPoint(10, 0), bar->mapToGlobal(QPoint(bar->width() + 60, bar->height() / 2))});
        });
        script.Add("wide_dragged", [&] {
            QScrollBar* bar = bar_of(Qt::Horizontal);
            if (bar->value() != bar->maximum()) return false;
            zRect visible;
            dynamic_cast<eScrollView_pi*>(view("wide"))->visible_rect(view("wide")->Frame(), visible);
            say("wide_end_meets_visible_end", view("columns")->Frame().right == visible.right ? "1" : "0");
            return true;
        });

        // Something to see on the meter: a level under a held peak, and the clip mark.
        script.Add("meter_for_shot", [&] {
            meter->SetLevel(true, 0.7f);
            meter->SetLevel(false, 0.55f);
            return true;
        });
        script.Add("meter_shows",
                   [&] { return widget("meter")->property("painted_level").toDouble() == double(0.55f); });
        script.AddShot(app, window, shotPath);
        script.diagnose = [&] {
            if (!glass) return;
            for (const auto& [key, n] : glass->counts)
                say("count." + key, std::to_string(n));
            for (const char* name : {"level", "stepped", "tall"})
                if (view(name)) say(std::string("value.") + name, num(value(name, kValue)));
            if (range)
                say("range_now",
                    num(range->SelectedMin()) + "," + num(range->SelectedMax()) + "," + num(range->Value()));
            say("scroll_y", std::to_string(dynamic_cast<eScrollView_pi*>(view("scroller"))->ScrollY()));
        };
        result = probe::Run(app, script);
        if (worker.joinable()) worker.join();
        say("run", std::to_string(result));
    }
    // The views are gone: their interfaces still answer, and change nothing.
    if (meter) {
        meter->SetLevel(true, 0.5f);
        meter->Reset();
        meter->Release();
    }
    if (range) {
        range->SetValue(1, 0);
        say("late_range_value", num(range->Value()));
        range->Release();
    }
    say("scale_refs_at_end", std::to_string(scale->RefCount()));
    scale->Release();
    probe::Shutdown();
    return result;
}
