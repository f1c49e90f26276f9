#include "eWidgetView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QThread>
#include <QWidget>

#include "appkit/akView.h"
#include "clMacFont.h"
#include "graphics/grFontPrivate.h"
#include "zStringID.h"
#include "zTrace.h"

namespace {

constexpr unsigned kTitle = z4CC("titl");

unsigned id_of(const char* name) {
    return unsigned(zStringID::ID(name));
}

bool on_main_thread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Keeps the hosted widget filling its host whatever size the host is given.
class FillHost : public QObject {
public:
    FillHost(QWidget* host, QWidget* child) : QObject(host), fChild(child) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && fChild)
            fChild->setGeometry(0, 0, static_cast<QWidget*>(watched)->width(),
                                static_cast<QWidget*>(watched)->height());
        return false;
    }

private:
    QPointer<QWidget> fChild;
};

} // namespace

struct eWidgetView::Hosted {
    QPointer<QWidget> widget;
};

eWidgetView::eWidgetView(ePurse* purse, const zRecord& element)
    : eCommon_cocoa_view(purse, element), fHosted(std::make_unique<Hosted>()),
      fAlive(std::make_shared<int>(0)) {}

QWidget* eWidgetView::Widget() const {
    return fHosted->widget.data();
}

// A window that never closed properly leaves the widget alive: it must not call into this view.
eWidgetView::~eWidgetView() {
    destroyCocoaView();
}

void eWidgetView::CreateControl(akWindow* window, akView* parent, const zRect&, const char*) {
    auto* host = new akView(akRect(), true);
    QWidget* hostWidget = host->Widget();
    QWidget* widget = make_widget(hostWidget);
    fHosted->widget = widget;
    if (widget) {
        widget->setGeometry(hostWidget->rect());
        hostWidget->installEventFilter(new FillHost(hostWidget, widget));
    }
    setCocoaView(host);
    MacControl().SetMacControl(host, parent, window);
    MacControl().SetGhosted(IsGhosted(true));
    MacControl().SetVisible(IsVisible(true));
    if (!widget) return;
    apply_font();
    {
        const QSignalBlocker quiet(widget);
        data_to_widget(0);
    }
    widget->show();
}

void eWidgetView::destroyCocoaView() {
    // The host (and the widget with it) is freed later: its signals must not reach this view.
    if (QWidget* widget = Widget()) {
        widget->disconnect();
        for (QObject* inner : widget->findChildren<QObject*>())
            inner->disconnect();
    }
    fHosted->widget = nullptr;
}

bool eWidgetView::watches(unsigned id) const {
    static const unsigned kFont = id_of(kFontIDName);
    static const unsigned kTitleName = id_of("title");
    return id == kTitle || id == kTitleName || id == kFont;
}

const char* eWidgetView::title_text() const {
    return TitleText(this);
}

void eWidgetView::variable_changing(unsigned id, bool before, bool changed) {
    eCommon_cocoa_view::variable_changing(id, before, changed);
    if (before || !changed || !watches(id)) return;
    show_on_main(id);
}

void eWidgetView::show_on_main(unsigned id) {
    if (on_main_thread()) {
        QWidget* widget = Widget();
        if (!widget) return;
        static const unsigned kFont = id_of(kFontIDName);
        const QSignalBlocker quiet(widget);
        if (id == kFont)
            apply_font();
        else
            data_to_widget(id);
        return;
    }
    // The writer holds the window's GUI lock: the widget is shown from the record later, on the main thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    std::weak_ptr<int> alive = fAlive;
    QMetaObject::invokeMethod(
        app,
        [this, alive, id] {
            if (alive.expired()) return;
            GUI_LockRead();
            show_on_main(id);
            GUI_UnlockRead();
        },
        Qt::QueuedConnection);
}

void eWidgetView::GhostedChanged() {
    if (on_main_thread()) {
        eCommon_cocoa_view::GhostedChanged();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    std::weak_ptr<int> alive = fAlive;
    QMetaObject::invokeMethod(
        app,
        [this, alive] {
            if (!alive.expired()) eCommon_cocoa_view::GhostedChanged();
        },
        Qt::QueuedConnection);
}

void eWidgetView::apply_font() {
    clMacFont* font = nullptr;
    if (QWidget* widget = Widget(); widget && GetControlFontStyleRec(this, font) == 0)
        widget->setFont(font->Font()->font);
}

void eWidgetView::calculate_os_widget_min_max(zRect& minMax) {
    QWidget* widget = Widget();
    if (!widget) return;
    const QSize hint = widget->sizeHint().expandedTo(widget->minimumSizeHint());
    if (!ExistsID(kMinWidth) && !ExistsID(kWidth) && hint.width() > 0) minMax.left = hint.width();
    if (!ExistsID(kMinHeight) && !ExistsID(kHeight) && hint.height() > 0) minMax.top = hint.height();
}

int eWidgetView::DataToWidget() {
    QWidget* widget = Widget();
    if (!widget || !on_main_thread()) return -1;
    const QSignalBlocker quiet(widget);
    data_to_widget(0);
    return 0;
}

void eWidgetView::write_back(unsigned id, int value) {
    GUI_LockWrite();
    SetInt32(id, value, 1);
    GUI_UnlockWrite();
    run_command();
}

void eWidgetView::run_command() {
    GUI_LockWrite();
    const char* command = ExistsID(kCommand) ? AsCString(kCommand, "") : "";
    if (command && *command) TouchVariable(kCommand, false);
    GUI_UnlockWrite();
}

void eWidgetView::report_bad_value(const char* attribute, const char* value) const {
    zTrace::Default()->TraceNote("%s \"%s\": unknown %s \"%s\", left at its default\n", TypeName(),
                                 Name() ? Name() : "", attribute ? attribute : "", value ? value : "");
}
