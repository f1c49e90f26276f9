#pragma once

#include "eWidgetView.h"

class QString;

// A one-line text field over 'text'. The text is written back (the view's
// handlers always told, then its "command" run) when the user presses
// Return or leaves the field after changing it; a glass that sends such a
// value only on request keeps it until then. "text_limit" caps the length,
// "editable" 0 makes it read-only, "numeric" takes only a whole number,
// "password" hides what is typed; "initial_focus" gives it the keyboard
// with its text selected when its window opens (a question's answer).
// "continuous" writes the text back at every change the user types. 'focu'
// is 1 while the field has the keyboard and 0 once it lost it, its handlers
// told of each change.
class eTextField : public eWidgetView {
public:
    using eWidgetView::eWidgetView;
    const char* TypeName() const override { return "eTextField"; }

protected:
    QWidget* make_widget(QWidget* parent) override;
    bool watches(unsigned id) const override;
    void data_to_widget(unsigned id) override;
    virtual bool is_secret() const;

private:
    void commit(const QString& text);
    void report_focus(bool gained);
};

// A text field whose characters are never shown.
class ePasswordField : public eTextField {
public:
    using eTextField::eTextField;
    const char* TypeName() const override { return "ePasswordField"; }

protected:
    bool is_secret() const override { return true; }
};
