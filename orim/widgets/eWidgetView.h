#pragma once

#include <memory>

#include "eCommon_cocoa_view.h"

class QWidget;

// The base of the standard widget views: a framework view whose native half
// is one Qt widget, hosted in an akView that follows the view's frame,
// visibility and ghosting. A kind supplies three things:
//
//   make_widget(parent)  the widget, made on the main thread when the window
//                        opens; the host owns it. Connect its edit signals
//                        here and answer them through write_back/run_command.
//   watches(id)          whether a variable of the view shows in the widget.
//   data_to_widget(id)   record -> widget for that variable (0: every one),
//                        always on the main thread with the widget's signals
//                        blocked, so a value shown never echoes back.
//
// A watched variable written on another thread (under the window's GUI lock)
// reaches the widget later on the main thread. "font_id" picks the widget's
// font; without "min_width"/"min_height" (or "width"/"height") the widget's
// size hint is the view's minimum size.
//
// A new kind: a class deriving from this one (eWidgetKinds.h shows four),
// and one line in the kind table of eWidgetsPlugin.cpp naming its element
// tag; the module then offers it to the GUI description store.
class eWidgetView : public eCommon_cocoa_view {
public:
    eWidgetView(ePurse* purse, const zRecord& element);
    ~eWidgetView() override;

    // The widget while the window is open, else null. Main thread only.
    QWidget* Widget() const;

    // eCommon_cocoa_view
    void Mac_InsetRect(const zRect& frame, zRect& nativeFrame) override { nativeFrame = frame; }
    void destroyCocoaView() override;
    void CreateControl(akWindow* window, akView* parent, const zRect& frame, const char* title) override;
    void GhostedChanged() override;
    void calculate_os_widget_min_max(zRect& minMax) override;
    int DataToWidget() override;

protected:
    virtual QWidget* make_widget(QWidget* parent) = 0;
    // The base watches "title" ('titl') and "font_id"; the host shows "tip".
    virtual bool watches(unsigned id) const;
    virtual void data_to_widget(unsigned id) = 0;

    // A user edit: writes the value under the GUI lock, always telling the
    // view's handlers (so every edit reaches the glass), then runs the
    // view's "command" when it has one. Main thread.
    void write_back(unsigned id, int value);
    // Routes the view's "command" like a menu command (the window's glasses
    // first). Main thread.
    void run_command();
    // The localised "title" ("" when none).
    const char* title_text() const;
    // A trace line naming the view, the attribute and the value it did not know.
    void report_bad_value(const char* attribute, const char* value) const;

    void variable_changing(unsigned id, bool before, bool changed) override;

private:
    void show_on_main(unsigned id);
    void apply_font();

    // The widget, watched: the toolkit may free it with its window first.
    struct Hosted;
    std::unique_ptr<Hosted> fHosted;
    // Posted updates run only while the view lives (both checked on the main thread).
    std::shared_ptr<int> fAlive;
};
