#pragma once

#include "eWidgetView.h"

class QAbstractButton;

// Text that shows the view's "title": "justification" l/c/r (or left,
// center, right), "wraps" to break it over lines.
class eStaticText : public eWidgetView {
public:
    using eWidgetView::eWidgetView;
    const char* TypeName() const override { return "eStaticText"; }

protected:
    QWidget* make_widget(QWidget* parent) override;
    bool watches(unsigned id) const override;
    void data_to_widget(unsigned id) override;
};

// A push button: a click runs its "command" and counts up "clicks"
// ('clks'), a right-click counts up "right_click" ('rClk'), both always told
// to the view's handlers. "icon" names a picture of the resources,
// "borderless" draws it flat, "default_button" / "cancel_button" let Return
// / Escape in its window click it.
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
