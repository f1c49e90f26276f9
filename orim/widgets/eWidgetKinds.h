#pragma once

#include "eWidgetView.h"

class QAbstractButton;

// Text that shows the view's "title": "justification" l/c/r (or left,
// center, right), "wraps" to break it over lines. A text that wraps is at
// least as wide as its longest word, not its one line, and takes its height
// from the description or from eCommon_cocoa_view::FitHeightToTitle.
class eStaticText : public eWidgetView {
public:
    using eWidgetView::eWidgetView;
    const char* TypeName() const override { return "eStaticText"; }
    void calculate_os_widget_min_max(zRect& minMax) override;

protected:
    QWidget* make_widget(QWidget* parent) override;
    bool watches(unsigned id) const override;
    void data_to_widget(unsigned id) override;
};

// A push button: a click runs its "command" and counts up "clicks"
// ('clks'), a right-click counts up "right_click" ('rClk') and a double-click
// "double_click" ('dclk'), all always told to the view's handlers. "icon" names a picture of the resources,
// "borderless" draws it flat, "default_button" / "cancel_button" let Return
// / Escape in its window click it. A "toggle" button stays down from one click
// to the next, its state in 'valu' (0 or 1), written back before the click
// is counted.
class eButton : public eWidgetView {
public:
    using eWidgetView::eWidgetView;
    const char* TypeName() const override { return "eButton"; }

protected:
    QWidget* make_widget(QWidget* parent) override;
    bool watches(unsigned id) const override;
    void data_to_widget(unsigned id) override;
    void count_click(unsigned id);
};

// A check box: 'valu' 0 or 1, written back (and its "command" run) when
// the user clicks it.
class eCheckBox : public eWidgetView {
public:
    using eWidgetView::eWidgetView;
    const char* TypeName() const override { return "eCheckBox"; }

protected:
    QWidget* make_widget(QWidget* parent) override;
    bool watches(unsigned id) const override;
    void data_to_widget(unsigned id) override;
};

// A handle the user drags: pressing writes "track_begin" ('trkB'), each
// move "track_point" ('trkP'), both the mouse's point on the screen (so a
// handle that moves with its drag still measures from where it began),
// always told to the view's handlers. "arrowStyle" "^", "v" or "*" (both)
// draws the way it can be dragged; none draws a plain grip.
class eTrackHandle : public eWidgetView {
public:
    using eWidgetView::eWidgetView;
    const char* TypeName() const override { return "eTrackHandle"; }

protected:
    QWidget* make_widget(QWidget* parent) override;
    bool watches(unsigned id) const override;
    void data_to_widget(unsigned id) override;

private:
    class Grip;
    friend class Grip;
    void write_track(unsigned id, int x, int y);
};

// A line between groups of views: "direction" "h" (the default) or "v".
class eDivider : public eWidgetView {
public:
    using eWidgetView::eWidgetView;
    const char* TypeName() const override { return "eDivider"; }

protected:
    QWidget* make_widget(QWidget* parent) override;
    bool watches(unsigned id) const override;
    void data_to_widget(unsigned id) override;
};
