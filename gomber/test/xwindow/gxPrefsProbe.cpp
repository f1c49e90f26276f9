// The application with its preferences window open at launch instead of a
// document, for the tests that drive the window on a display server. Each
// page the window shows is written to the trace log, and a moment later where
// the widgets of its controls are on the screen.
#include "HalvaneApp.h"
#include "gxProbeMain.h"

#include <QObject>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QWidget>

#include "appkit/akView.h"
#include "eCommon_cocoa_view.h"

#include "gxPrefsGlass.h"
#include "zTrace.h"

#include <csignal>

namespace {

// Where a slider's handle is drawn, in the slider's own pixels.
QRect handle_of(QSlider* slider) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = slider->orientation();
    option.maximum = slider->maximum();
    option.minimum = slider->minimum();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.upsideDown = slider->orientation() == Qt::Horizontal
                            ? slider->invertedAppearance() != (option.direction == Qt::RightToLeft)
                            : !slider->invertedAppearance();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
}

// "prefs control NAME LEFT TOP WIDTH HEIGHT" in pixels of the window for every
// widget of the page shown, and "prefs handle NAME ..." for a slider's handle.
// Window pixels stay right when the window manager moves the window later.
void trace_controls(eView* view) {
    if (!view) return;
    if (auto* control = dynamic_cast<eCommon_cocoa_view*>(view)) {
        akView* host = control->CocoaView();
        QWidget* widget = host ? host->Widget() : nullptr;
        if (widget && widget->isVisible()) {
            const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
            zTrace::Default()->TraceNote("prefs control %s %d %d %d %d\n", view->Name() ? view->Name() : "",
                                         at.x(), at.y(), widget->width(), widget->height());
            auto* slider = qobject_cast<QSlider*>(widget);
            if (!slider) slider = widget->findChild<QSlider*>();
            if (slider) {
                const QRect handle = handle_of(slider);
                const QPoint corner = slider->mapTo(slider->window(), handle.topLeft());
                zTrace::Default()->TraceNote("prefs handle %s %d %d %d %d\n",
                                             view->Name() ? view->Name() : "", corner.x(), corner.y(),
                                             handle.width(), handle.height());
            }
        }
    }
    for (int i = 0; i < view->ChildCount(); ++i)
        trace_controls(dynamic_cast<eView*>(view->Child(unsigned(i))));
}

class TracingPrefsGlass : public gxPrefsGlass {
public:
    using gxPrefsGlass::gxPrefsGlass;
    bool HandleCommand(const char* command) override {
        const bool handled = gxPrefsGlass::HandleCommand(command);
        if (handled) {
            zTrace::Default()->TraceNote("prefs page: %s\n", ShownCommand());
            TraceControlsSoon();
        }
        return handled;
    }
    // Once the page is laid out; never after the glass is gone.
    void TraceControlsSoon() {
        QTimer::singleShot(500, &fGuard, [this] {
            LockRead();
            trace_controls(ViewByID(ShownPage()));
            UnlockRead();
            zTrace::Default()->TraceNote("prefs controls traced: %s\n", ShownCommand());
        });
    }

private:
    QObject fGuard;
};

class PrefsProbeApp : public HalvaneApp {
public:
    eGlass* make_prefs_glass() override {
        fGlass = new TracingPrefsGlass(Purse(), this, this);
        return fGlass;
    }
    int OpenEmptyDocument(bool) override {
        const int result = OpenPreferences(nullptr);
        if (result == 0 && fGlass) fGlass->TraceControlsSoon();
        zTrace::Default()->TraceNote("prefs window %s\n", result == 0 ? "open" : "failed");
        return result;
    }

private:
    TracingPrefsGlass* fGlass = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    return RunProbeApp(argc, argv, "halvane_prefs_probe.txt",
                       []() -> HalvaneApp* { return new PrefsProbeApp; });
}
