#include "eWidgetText.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QString>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

constexpr unsigned kText = z4CC("text");
constexpr unsigned kTextLimit = z4CC("tLim");
constexpr unsigned kEditable = z4CC("edit");
constexpr unsigned kPassword = z4CC("pass");
constexpr unsigned kNumeric = z4CC("numb");
constexpr unsigned kFocus = z4CC("focu");

void take_focus_when_shown(QLineEdit* field, int triesLeft) {
    QTimer::singleShot(50, field, [field, triesLeft] {
        if (field->isVisible() && field->window()->isActiveWindow()) {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        } else if (triesLeft > 0) {
            take_focus_when_shown(field, triesLeft - 1);
        }
    });
}

// Tells the field when it gains and loses the keyboard.
class FocusWatch : public QObject {
public:
    FocusWatch(QObject* parent, std::function<void(bool)> told) : QObject(parent), fTold(std::move(told)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        // Only a move of the keyboard inside the window counts: another window coming to the front (a
        // panel the field's glass opened) or a menu over it leaves the field where it was.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                fTold(event->type() == QEvent::FocusIn);
        }
        return false;
    }

private:
    std::function<void(bool)> fTold;
};

} // namespace

QWidget* eTextField::make_widget(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    // Return and leaving the field both end an edit; a "continuous" field hands on every change as
    // it is typed.
    QObject::connect(field, &QLineEdit::editingFinished, [this, field] { commit(field->text()); });
    if (AsBool("continuous", false))
        QObject::connect(field, &QLineEdit::textEdited, [this](const QString& text) { commit(text); });
    field->installEventFilter(new FocusWatch(field, [this](bool gained) { report_focus(gained); }));
    // The field takes the keys once its window is shown and active (the
    // window manager activates it a little after it appears).
    if (AsBool("initial_focus", false)) take_focus_when_shown(field, 100);
    return field;
}

bool eTextField::is_secret() const {
    return AsBool(kPassword, false);
}

bool eTextField::watches(unsigned id) const {
    return id == kText || id == kTextLimit || id == kEditable || id == kPassword || id == kNumeric ||
           eWidgetView::watches(id);
}

void eTextField::data_to_widget(unsigned id) {
    auto* field = static_cast<QLineEdit*>(Widget());
    if (id == 0 || id == kTextLimit) {
        const int limit = AsInt32(kTextLimit, 0);
        field->setMaxLength(limit > 0 ? limit : 32767);
    }
    if (id == 0 || id == kEditable) field->setReadOnly(!AsBool(kEditable, true));
    if (id == 0 || id == kNumeric) {
        const QValidator* old = field->validator();
        field->setValidator(AsBool(kNumeric, false)
                                ? new QRegularExpressionValidator(QRegularExpression("-?[0-9]*"), field)
                                : nullptr);
        delete old;
    }
    if (id == 0 || id == kPassword) field->setEchoMode(is_secret() ? QLineEdit::Password : QLineEdit::Normal);
    char buffer[64];
    const QString text = QString::fromUtf8(AsCString(kText, "", &buffer));
    // Rewriting an unchanged text would move the user's cursor.
    if (field->text() != text) field->setText(text);
}

void eTextField::report_focus(bool gained) {
    // Told to the handlers only: the field's command is for its text.
    GUI_LockWrite();
    SetInt32(kFocus, gained ? 1 : 0, 1);
    GUI_UnlockWrite();
}

void eTextField::commit(const QString& text) {
    char buffer[64];
    GUI_LockRead();
    const bool same = QString::fromUtf8(AsCString(kText, "", &buffer)) == text;
    GUI_UnlockRead();
    if (same) return;
    const QByteArray utf8 = text.toUtf8();
    GUI_LockWrite();
    SetCString(kText, utf8.constData(), 1);
    GUI_UnlockWrite();
    run_command();
}
